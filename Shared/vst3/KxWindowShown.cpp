// On Linux, the framework's own Xlib (loaded at run time) and its connection to the display.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "KxWindowShown.h"

namespace kx
{

#if JUCE_LINUX || JUCE_BSD

namespace
{

constexpr int deepestNesting = 32;   // a host nests its windows a few deep; a loop ends here

// A property of 32-bit items, as Xlib hands them (in longs), or empty.
std::vector<long> longsOf (::Display* display, ::Window window, Atom property, Atom type)
{
    juce::XWindowSystemUtilities::GetXProperty prop (display, window, property, 0, 64, false, type);

    if (! prop.success || prop.actualFormat != 32 || prop.actualType != type || prop.data == nullptr)
        return {};

    auto const* data = juce::unalignedPointerCast<long const*> (prop.data);
    return { data, data + prop.numItems };
}

// The window holding WM_STATE from this one up (below the manager's frame, or a child of the
// root where the manager adds no frame), and its state; 0 when there is none.
std::pair<::Window, std::vector<long>> managedTopLevel (::Display* display, ::Window window, Atom wmState)
{
    auto* x = juce::X11Symbols::getInstance();

    for (int depth = 0; depth < deepestNesting && window != 0; ++depth)
    {
        if (auto state = longsOf (display, window, wmState, wmState); ! state.empty())
            return { window, std::move (state) };

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;

        if (x->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return {};

        if (children != nullptr)
            x->xFree (children);

        window = parent == root ? 0 : parent;
    }

    return {};
}

} // namespace

bool WindowShown::check (juce::ComponentPeer const& peer)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* x = juce::X11Symbols::getInstance();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return true;

    juce::XWindowSystemUtilities::ScopedXLock const lock;
    auto const window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();

    if (window == 0)
        return true;

    if (window != own)
    {
        own = window;
        looked = false;
    }

    // Unviewable: this window or one that holds it is unmapped (a window manager unmaps what it
    // minimises or moves to another workspace, a host what it hides).
    XWindowAttributes attributes {};

    if (x->xGetWindowAttributes (display, window, &attributes) == 0)
        return true;

    if (attributes.map_state != IsViewable)
        return false;

    // A compositing window manager keeps a minimised window mapped and says so only in the
    // properties of the top-level window it manages.
    static Atom const wmState = x->xInternAtom (display, "WM_STATE", False);
    static Atom const netState = x->xInternAtom (display, "_NET_WM_STATE", False);
    static Atom const hidden = x->xInternAtom (display, "_NET_WM_STATE_HIDDEN", False);

    std::vector<long> state;

    if (looked && topLevel != 0)
        state = longsOf (display, (::Window) topLevel, wmState, wmState);

    auto const nowMs = juce::Time::getMillisecondCounter();

    if (state.empty() && (! looked || topLevel != 0 || nowMs - lookedAtMs >= 1000))
    {
        auto found = managedTopLevel (display, window, wmState);
        topLevel = (juce::pointer_sized_uint) found.first;
        state = std::move (found.second);
        looked = true;
        lookedAtMs = nowMs;
    }

    if (state.empty())
        return true;   // no window manager: a mapped window shows

    if (state[0] != NormalState)   // iconic or withdrawn
        return false;

    auto const net = longsOf (display, (::Window) topLevel, netState, XA_ATOM);
    return std::find (net.begin(), net.end(), (long) hidden) == net.end();
}

#else

bool WindowShown::check (juce::ComponentPeer const&)
{
    return true;
}

#endif

} // namespace kx

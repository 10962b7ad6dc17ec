/*
 * Plays the source side of an XDND drag against the window under a screen point and reports how
 * that window reacted. dropLink opens its own connection, finds the target, takes ownership of the
 * drag selection, then sends an enter, up to three positions and either a drop or a leave. Between
 * these messages Source::await polls the connection, and it is there that the target's requests
 * for the link are answered. The exchange runs on the calling thread and blocks it until the
 * target has answered or a wait has run out.
 */
#include "LinkDrop.h"

// Xlib's macros (None, Bool, Status...) collide with the framework's names: kept to this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace e2e
{
namespace
{

// The highest version spoken here. A target that declares 4 is entered with 4, one that declares 6
// with 5.
constexpr long protocolVersion = 5;
// Limits each single wait, not the whole drag: three positions and a drop can together hold the
// caller for close to 20 seconds.
constexpr auto answerLimit = std::chrono::seconds (5);

struct Atoms
{
    // False lets the server create a name that no client has interned yet.
    explicit Atoms (Display* d)
        : aware (XInternAtom (d, "XdndAware", False)),
          enter (XInternAtom (d, "XdndEnter", False)),
          position (XInternAtom (d, "XdndPosition", False)),
          status (XInternAtom (d, "XdndStatus", False)),
          leave (XInternAtom (d, "XdndLeave", False)),
          drop (XInternAtom (d, "XdndDrop", False)),
          finished (XInternAtom (d, "XdndFinished", False)),
          selection (XInternAtom (d, "XdndSelection", False)),
          copy (XInternAtom (d, "XdndActionCopy", False)),
          targets (XInternAtom (d, "TARGETS", False)),
          uriList (XInternAtom (d, "text/uri-list", False)),
          utf8 (XInternAtom (d, "UTF8_STRING", False)),
          plain (XInternAtom (d, "text/plain;charset=utf-8", False))
    {
    }

    Atom aware, enter, position, status, leave, drop, finished, selection, copy, targets, uriList, utf8, plain;
};

// The drop-aware window deepest under the point, with the protocol version it declares.
std::optional<std::pair<Window, long>> dropTargetAt (Display* display, Atoms const& atoms, int x, int y)
{
    // Overwritten by each deeper aware window on the way down, so an aware top-level window counts
    // only when nothing aware lies beneath it at the point.
    std::optional<std::pair<Window, long>> found;
    auto const root = DefaultRootWindow (display);

    // Goes down from the root one child at a time. At the innermost window the translation reports
    // child 0, which ends the loop.
    for (Window window = root, child = 0; window != 0; window = child)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        // Xlib hands out 32-bit property items as longs, even where a long has 64 bits, hence the
        // cast.
        if (XGetWindowProperty (display, window, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success
            && type == XA_ATOM && count == 1 && data != nullptr)
            found.emplace (window, *reinterpret_cast<long*> (data));

        // Xlib may have allocated data even if the type did not match, so this does not depend on
        // the test above.
        if (data != nullptr)
            XFree (data);

        int wx = 0, wy = 0;
        child = 0;

        if (! XTranslateCoordinates (display, root, window, x, y, &wx, &wy, &child))
            break;
    }

    return found;
}

// The drag's sending end. Its window owns the selection and is the address for the target's
// answers. dropLink fills the members in declaration order, and target must be set before send is
// called.
struct Source
{
    Display* display;
    Atoms atoms;
    Window window;
    Window target = 0;
    std::string uri;

    // Sends one XDND message. The first data word is our window, without which the target could
    // not address its answer; the other four depend on the message type.
    void send (Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event {};
        auto& m = event.xclient;
        m.type = ClientMessage;
        m.display = display;
        m.window = target;
        m.message_type = type;
        m.format = 32;
        m.data.l[0] = (long) window;
        m.data.l[1] = l1;
        m.data.l[2] = l2;
        m.data.l[3] = l3;
        m.data.l[4] = l4;
        // With an empty event mask the server delivers to the client that created the target
        // window, whatever events that client selected.
        XSendEvent (display, target, False, NoEventMask, &event);
        XFlush (display);
    }

    // Hands the link to the drop target in whichever of our forms it asks for.
    void answer (XSelectionRequestEvent const& request)
    {
        XEvent reply {};
        auto& n = reply.xselection;
        n.type = SelectionNotify;
        n.display = display;
        n.requestor = request.requestor;
        n.selection = request.selection;
        n.target = request.target;
        n.time = request.time;
        // An old requestor may name no property; by the ICCCM convention the target atom then
        // serves as the property's name.
        n.property = request.property != 0 ? request.property : request.target;

        if (request.target == atoms.targets)
        {
            // Format 32 data is passed as an array of longs, which is what Atom is, so the array
            // can go out as it stands.
            Atom const offered[] { atoms.targets, atoms.uriList, atoms.utf8, atoms.plain };
            XChangeProperty (display, request.requestor, n.property, XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<unsigned char const*> (offered), 4);
        }
        else if (request.target == atoms.uriList || request.target == atoms.utf8 || request.target == atoms.plain)
        {
            // A text/uri-list ends each line with CR LF, while the plain text forms get the bare
            // link.
            auto const text = request.target == atoms.uriList ? uri + "\r\n" : uri;
            XChangeProperty (display, request.requestor, n.property, request.target, 8, PropModeReplace,
                             reinterpret_cast<unsigned char const*> (text.data()), (int) text.size());
        }
        else
        {
            // Property 0 tells the requestor that the conversion was refused. The reply still goes
            // out, as the requestor would otherwise wait for it.
            n.property = 0;
        }

        // Sent after the property is written, because this event is what makes the requestor read
        // it.
        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
        XFlush (display);
    }

    // Serves the target's requests until it sends `type`; its first data word, or nothing in time.
    std::optional<long> await (Atom type)
    {
        auto const end = std::chrono::steady_clock::now() + answerLimit;

        while (std::chrono::steady_clock::now() < end)
        {
            // XNextEvent blocks on an empty queue, so it is called only when an event is pending;
            // that keeps the time limit in force. Events of other kinds are dropped, such as a
            // late status while finished is awaited.
            while (XPending (display) > 0)
            {
                XEvent event {};
                XNextEvent (display, &event);

                // The target may ask for the link while it considers a position or only after the
                // drop; both are served here, as await runs in both phases.
                if (event.type == SelectionRequest)
                    answer (event.xselectionrequest);
                else if (event.type == ClientMessage && event.xclient.message_type == type)
                    return event.xclient.data.l[1];
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return std::nullopt;
    }

    // A server time stamp, as a real drag carries the time of the press that began it.
    Time now()
    {
        // Must come before the property change, or the server would not report that change to us.
        XSelectInput (display, window, PropertyChangeMask);
        unsigned char const nothing = 0;
        // Appending zero bytes leaves the property's content alone but still raises a
        // PropertyNotify, which carries the server's time.
        XChangeProperty (display, window, XA_STRING, XA_STRING, 8, PropModeAppend, &nothing, 0);
        XEvent event {};
        XWindowEvent (display, window, PropertyChangeMask, &event);
        return event.xproperty.time;
    }
};

} // namespace

Drop dropLink (int x, int y, std::string const& uri)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return Drop::notDelivered;

    // The window is never mapped: it only has to exist to own the selection and receive events.
    Source source { display, Atoms (display), XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0), 0, uri };
    auto result = Drop::notDelivered;

    if (auto const target = dropTargetAt (display, source.atoms, x, y))
    {
        source.target = target->first;
        auto const version = std::min (target->second, protocolVersion);
        auto const time = source.now();
        // Ownership comes before the enter message, since the target may request the link as soon
        // as it knows of the drag.
        XSetSelectionOwner (display, source.atoms.selection, source.window, time);

        // The version goes in the top byte, so 5 becomes 0x05000000. Bit 0 stays clear, which says
        // that there are no more types than the three listed in this message.
        source.send (source.atoms.enter, version << 24, (long) source.atoms.uriList, (long) source.atoms.utf8, (long) source.atoms.plain);

        // A few moves over the target, as a hand gives them, then the drop where it accepts.
        std::optional<long> accepted;

        for (int step = 0; step < 3; ++step)
        {
            // The steps go to x - 2, x and x + 2, with x in the upper 16 bits and y in the lower:
            // at the middle step (100, 50) is sent as 6553650.
            source.send (source.atoms.position, 0, ((long) (x - 2 + 2 * step) << 16) | (long) y, (long) time, (long) source.atoms.copy);
            accepted = source.await (source.atoms.status);

            // A target that stays silent leaves the result at notDelivered, and neither drop nor
            // leave is sent.
            if (! accepted.has_value())
                break;
        }

        // Bit 0 of the status word says whether the target would accept a drop. Only the answer to
        // the last position decides.
        if (accepted.has_value() && (*accepted & 1) != 0)
        {
            source.send (source.atoms.drop, 0, (long) time, 0, 0);

            // Without a finished message in time the result stays notDelivered, although the drop
            // was sent.
            if (source.await (source.atoms.finished).has_value())
                result = Drop::dropped;
        }
        else if (accepted.has_value())
        {
            // Tells the target that the drag is over, so that it does not go on waiting for a
            // position or a drop.
            source.send (source.atoms.leave, 0, 0, 0, 0);
            result = Drop::refused;
        }
    }

    // Destroying the window also gives up the selection it owned.
    XDestroyWindow (display, source.window);
    XCloseDisplay (display);
    return result;
}

} // namespace e2e

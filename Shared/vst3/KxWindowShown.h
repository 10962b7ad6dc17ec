#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

// Whether the window a peer draws into can be seen: false when it, or the top-level window that
// holds it, is unmapped, minimised (WM_STATE iconic, or _NET_WM_STATE_HIDDEN) or withdrawn. The
// framework sees this only for its own top-level windows; an editor embedded in a host's window
// learns it here. True wherever the platform tells nothing. Message thread.
//
// The top-level window is looked for once and kept, so that a check costs three requests to the
// window system; it is looked for again when the peer's window changes, when the one kept stops
// being a managed top-level, after forget(), and at most once a second while none was found (a
// window manager may not have taken the host's window yet).
class WindowShown
{
public:
    bool check (juce::ComponentPeer const& peer);

    // The windows holding the editor may have changed.
    void forget() noexcept { looked = false; }

private:
    juce::pointer_sized_uint own = 0;        // the peer's window the top-level was found for
    juce::pointer_sized_uint topLevel = 0;   // the window holding WM_STATE; 0: none found
    bool looked = false;
    juce::uint32 lookedAtMs = 0;
};

} // namespace kx

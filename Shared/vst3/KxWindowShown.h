#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

// Whether the window a peer draws into can be seen: false when it, or the top-level window that
// holds it, is unmapped, minimised (WM_STATE iconic, or _NET_WM_STATE_HIDDEN) or withdrawn. The
// framework sees this only for its own top-level windows; an editor embedded in a host's window
// learns it here. True wherever the platform tells nothing. Message thread.
bool windowShown (juce::ComponentPeer const& peer);

} // namespace kx

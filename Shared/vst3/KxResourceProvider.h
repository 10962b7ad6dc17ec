#pragma once

#include "KxConfig.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace kx
{

// The MIME type the web view is told for a file name, by its ending (any letter case).
juce::String mimeTypeFor (juce::String const& fileName);

// Answers one request of the web view from the description's resource table: the file named by
// the last part of the path (a query dropped, "index.html" for none), or nothing when the table
// has no file of exactly that name. Keeps no state, so any thread may call it.
std::optional<juce::WebBrowserComponent::Resource> findWebResource (Config const& description,
                                                                    juce::String const& path);

} // namespace kx

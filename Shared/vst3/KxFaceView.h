#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace kx
{

// The editor's web view. It shows the embedded face and nothing else: a link followed, a script's
// change of address or a dropped link or file would otherwise replace the face with a page the
// bridge then serves, and such a page could move parameters and store text in the user's project.
// No page or frame leaves the resource provider's root, no new window opens, and a page that
// fails to load is not replaced by an error page (itself another address).
class FaceView : public juce::WebBrowserComponent
{
public:
    using juce::WebBrowserComponent::WebBrowserComponent;

    // True for an address inside the resource provider's root, whose pages are the face's own.
    static bool isFaceAddress (juce::String const& url, juce::String const& root = getResourceProviderRoot());

    // False when the web view's process did not start: it will show nothing, ever.
    bool isRunning() const;

    // False when the web view's process found no web engine on this system (only that process
    // ever loads one: never the host's).
    bool hasWebEngine() const;

    bool pageAboutToLoad (juce::String const& url) override;
    void newWindowAttemptingToLoad (juce::String const& url) override;
    bool pageLoadHadNetworkError (juce::String const& errorInfo) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceView)
};

} // namespace kx

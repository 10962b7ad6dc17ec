#include "KxFaceView.h"

namespace kx
{

bool FaceView::isFaceAddress (juce::String const& url, juce::String const& root)
{
    // The root ends with "/", so the prefix fixes scheme and host exactly.
    return root.endsWithChar ('/') && url.startsWith (root);
}

bool FaceView::isRunning() const
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework's Linux web view starts its process as it is made, and shows that process's
    // window as its one child: without it, nothing was started.
    return getNumChildComponents() > 0;
   #else
    return true;
   #endif
}

bool FaceView::hasWebEngine() const
{
   #if JUCE_LINUX || JUCE_BSD
    return ! getProperties().contains (webEngineMissingProperty);
   #else
    return true;
   #endif
}

bool FaceView::pageAboutToLoad (juce::String const& url)
{
    return isFaceAddress (url);
}

void FaceView::newWindowAttemptingToLoad (juce::String const&)
{
    // Refused: no window opens and the face stays.
}

bool FaceView::pageLoadHadNetworkError (juce::String const&)
{
    return false;   // the framework's error page would be a navigation away from the face
}

} // namespace kx

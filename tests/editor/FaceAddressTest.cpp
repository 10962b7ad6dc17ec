#include "Shared/vst3/KxFaceView.h"

#include <gtest/gtest.h>

TEST (FaceAddress, OnlyAddressesInsideTheProvidersRootAreTheFaces)
{
    juce::String const root ("juce://juce.backend/");

    struct Case { char const* url; bool face; };
    Case const cases[] {
        { "juce://juce.backend/", true },
        { "juce://juce.backend/index.html?rate=48000#top", true },
        { "juce://juce.backend/fonts/Italiana-n400.woff2", true },
        { "juce://juce.backend", false },                 // no root path: not what the view loads
        { "juce://juce.backend.example.com/", false },    // another host that merely begins the same
        { "juce://juce.backend@example.com/", false },
        { "JUCE://JUCE.BACKEND/", false },
        { "https://juce.backend/", false },
        { "about:blank", false },
        { "data:text/html,<p>elsewhere</p>", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };

    for (auto const& c : cases)
        EXPECT_EQ (kx::FaceView::isFaceAddress (c.url, root), c.face) << c.url;

    // A platform without a provider root has no face address at all.
    EXPECT_FALSE (kx::FaceView::isFaceAddress ("anything", {}));
    EXPECT_FALSE (kx::FaceView::isFaceAddress ("", {}));
}

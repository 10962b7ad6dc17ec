/*
 * Checks how a path requested by the page becomes bytes and a MIME type. Most cases run
 * findWebResource on a four-entry table, which fixtureConfig() plugs into a description through
 * the same name list and two callbacks that a real table uses. The font test takes the plugin's
 * own description instead, and the MIME rules are also tested alone.
 */
#include "Shared/vst3/KxResourceProvider.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// A small table standing in for the generated one: file names with their bytes.
struct FixtureFile { char const* name; char const* file; char const* bytes; };

// The identifier and the file name differ on purpose, since requests carry file names while bytes
// are fetched by identifier. The bytes must hold no zero, because their length is taken with
// strlen.
FixtureFile const fixtureFiles[] {
    { "LOGO_PNG", "LOGO.PNG", "png" },
    { "index_html", "index.html", "<!doctype html>" },
    { "kxlite_css", "kx-lite.css", "body{}" },
    { "notes", "notes", "plain" },
};

// The description keeps a pointer to this array, so it has to outlive every config made from it.
char const* const fixtureNames[] { "LOGO_PNG", "index_html", "kxlite_css", "notes" };

// Sets size on both paths: the length for a known name, and 0 with a null pointer for an unknown
// one.
char const* fixtureBytes (char const* name, int& size)
{
    for (auto const& f : fixtureFiles)
        if (std::strcmp (f.name, name) == 0)
            return size = (int) std::strlen (f.bytes), f.bytes;

    return size = 0, nullptr;
}

char const* fixtureFileName (char const* name)
{
    for (auto const& f : fixtureFiles)
        if (std::strcmp (f.name, name) == 0)
            return f.file;

    return nullptr;
}

kx::Config fixtureConfig()
{
    kx::Config config;
    config.resourceNames = fixtureNames;
    // Must match the length of fixtureNames, which is passed as a bare pointer and carries no
    // count.
    config.resourceCount = 4;
    config.getResource = fixtureBytes;
    config.getResourceFilename = fixtureFileName;
    return config;
}

// The length is passed explicitly because the data carries no terminating zero to stop at.
std::string text (juce::WebBrowserComponent::Resource const& resource)
{
    return { reinterpret_cast<char const*> (resource.data.data()), resource.data.size() };
}

} // namespace

TEST (ResourceProvider, ServesFilesByTheLastPartOfThePath)
{
    struct Case { char const* path; char const* bytes; char const* mime; };
    // The query is cut off, then only the part after the last slash counts:
    // "/some/folder/kx-lite.css" looks up "kx-lite.css". An empty remainder means index.html.
    Case const cases[] {
        { "/", "<!doctype html>", "text/html" },
        { "", "<!doctype html>", "text/html" },
        { "/?rate=48000", "<!doctype html>", "text/html" },
        { "/index.html?x=1&y=2", "<!doctype html>", "text/html" },
        { "/some/folder/kx-lite.css", "body{}", "text/css" },
        { "kx-lite.css", "body{}", "text/css" },
        { "/LOGO.PNG", "png", "image/png" },                     // the ending's case does not matter
        { "/notes", "plain", "application/octet-stream" },
    };

    auto const config = fixtureConfig();

    for (auto const& c : cases)
    {
        auto const resource = kx::findWebResource (config, c.path);
        ASSERT_TRUE (resource.has_value()) << c.path;
        EXPECT_EQ (text (*resource), c.bytes) << c.path;
        EXPECT_EQ (resource->mimeType, c.mime) << c.path;
    }
}

TEST (ResourceProvider, AnswersNothingForNamesNotExactlyInTheTable)
{
    auto const config = fixtureConfig();

    // File names match case and all, even though the MIME type ignores the case of the ending.
    // "/index" shows that a mere beginning of a name is not enough.
    for (auto const* path : { "/Index.html", "/logo.png", "/kx-lite.CSS", "/missing.js", "/index" })
        EXPECT_FALSE (kx::findWebResource (config, path).has_value()) << path;

    EXPECT_FALSE (kx::findWebResource (kx::Config {}, "/").has_value());   // a description without a table
}

TEST (ResourceProvider, ServesTheEditionsFontsUnderTheirThreeNames)
{
    auto const config = kx::describePlugin();
    auto const regular = kx::findWebResource (config, "/Montserrat-n400.woff2");
    ASSERT_TRUE (regular.has_value());
    // A real font is far larger than this, so an empty or stub entry fails here.
    EXPECT_GT (regular->data.size(), 1000u);

    for (auto const* path : { "/Montserrat-n500.woff2", "/fonts/Montserrat-n600.woff2" })
    {
        auto const weight = kx::findWebResource (config, path);
        ASSERT_TRUE (weight.has_value()) << path;
        // All three weights hold the same bytes, so a page can ask for each under its own name.
        EXPECT_EQ (weight->data, regular->data) << path;
        EXPECT_EQ (weight->mimeType, "font/woff2") << path;
    }

    EXPECT_FALSE (kx::findWebResource (config, "/kx-missing.js").has_value());
}

TEST (ResourceProvider, MimeTypesFollowTheEndingInAnyCase)
{
    struct Case { char const* name; char const* mime; };
    // Only listed endings get a type of their own: "jpg" is known, while "jpeg" and "woff" fall
    // back to plain bytes. "html" without a dot has no ending.
    Case const cases[] {
        { "a.html", "text/html" },     { "a.HTML", "text/html" },        { "a.css", "text/css" },
        { "a.js", "text/javascript" }, { "a.Js", "text/javascript" },    { "a.woff2", "font/woff2" },
        { "a.png", "image/png" },      { "a.svg", "image/svg+xml" },     { "a.jpg", "image/jpeg" },
        { "a.json", "application/json" }, { "a.woff", "application/octet-stream" },
        { "a.jpeg", "application/octet-stream" }, { "html", "application/octet-stream" },
        { "", "application/octet-stream" },
    };

    for (auto const& c : cases)
        EXPECT_EQ (kx::mimeTypeFor (c.name), c.mime) << c.name;
}

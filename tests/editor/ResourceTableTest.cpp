/*
 * Compares the page files built into the binary with the files they were made from. The first test
 * fixes the table's names and order, the second checks the contents of each entry against the
 * disk, and the third checks that near misses find nothing. Only sourceOf knows where a file lies,
 * so a page file that moves needs a change there, and a new one needs a line in the expected
 * table.
 */
#include <KxWeb.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <iterator>

namespace
{

// Given by the build: __FILE__ is relative to the build folder when the compiler cache rewrites paths.
juce::File const repository { KX_REPOSITORY };
juce::File const pageFolder { KX_PAGE_FOLDER };

// Where each page file comes from in the repository.
juce::File sourceOf (juce::String const& fileName)
{
    // The build folder holds these, so the comparison is with the build's own output and not with
    // a file in the repository.
    if (fileName.endsWith (".wasm"))     // built from the board's sources
        return pageFolder.getChildFile (fileName);
    if (fileName == "Italiana-n400.woff2")
        return repository.getChildFile ("node_modules/@fontsource/italiana/files/italiana-latin-400-normal.woff2");

    // All three weights come from the same variable font file, so their three entries hold
    // identical bytes.
    if (fileName.startsWith ("Montserrat-n"))
        return repository.getChildFile ("node_modules/@fontsource-variable/montserrat/files/montserrat-latin-wght-normal.woff2");

    // The first folder that has the file wins, so a name present in both is taken from Shared/web.
    for (auto const* folder : { "Shared/web", "tandrel" })
        if (auto const file = repository.getChildFile (folder).getChildFile (fileName); file.existsAsFile())
            return file;

    // Returned whether or not the file exists. A file found nowhere then shows up as a failed load
    // in the test, with its name.
    return repository.getChildFile ("tandrel/lite").getChildFile (fileName);
}

} // namespace

TEST (ResourceTable, ListsEveryPageFileInByteOrderOfItsName)
{
    struct Expected { char const* name; char const* file; };
    // The order is that of the file names, not of the identifiers: "-" sorts before ".", so
    // lumenor-audio.js comes before lumenor.js, although "lumenor_js" would come first by
    // identifier. Capitals sort before small letters. An identifier is the file name without its
    // hyphens and with "_" for the dot.
    Expected const expected[] {
        { "Italianan400_woff2", "Italiana-n400.woff2" },     { "Montserratn400_woff2", "Montserrat-n400.woff2" },
        { "Montserratn500_woff2", "Montserrat-n500.woff2" }, { "Montserratn600_woff2", "Montserrat-n600.woff2" },
        { "index_html", "index.html" },                      { "kxframes_js", "kx-frames.js" },
        { "kxhost_js", "kx-host.js" },                       { "kxlite_css", "kx-lite.css" },
        { "kxlite_js", "kx-lite.js" },                       { "kxmotion_js", "kx-motion.js" },
        { "kxscene_js", "kx-scene.js" },                     { "kxwindow_js", "kx-window.js" },                   { "lumenoraudio_js", "lumenor-audio.js" },
        { "lumenorworklet_js", "lumenor-worklet.js" },       { "lumenor_js", "lumenor.js" },
        { "tandrelboardsimd_wasm", "tandrel-board-simd.wasm" }, { "tandrelboard_wasm", "tandrel-board.wasm" },
        { "tandreldsp_js", "tandrel-dsp.js" },               { "tandrellite_css", "tandrel-lite.css" },
        { "tandrellite_js", "tandrel-lite.js" },
    };

    // Must stop the test on a mismatch, as the loop indexes the table by the length of the
    // expected list.
    ASSERT_EQ (KxWeb::namedResourceListSize, (int) std::size (expected));

    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        EXPECT_STREQ (KxWeb::namedResourceList[i], expected[i].name) << "entry " << i;
        EXPECT_STREQ (KxWeb::originalFilenames[i], expected[i].file) << "entry " << i;
        EXPECT_STREQ (KxWeb::getNamedResourceOriginalFilename (expected[i].name), expected[i].file);
    }

    // The addresses are compared, not the contents: a lookup by name has to return the very data
    // the named variable points to.
    int size = 0;
    EXPECT_EQ (KxWeb::getNamedResource ("kxhost_js", size), KxWeb::kxhost_js);   // the named pointer is the entry
}

TEST (ResourceTable, HoldsEveryFileByteForByte)
{
    for (int i = 0; i < KxWeb::namedResourceListSize; ++i)
    {
        auto const fileName = juce::String (KxWeb::originalFilenames[i]);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (sourceOf (fileName).loadFileAsData (onDisk)) << fileName;

        // Starts at -1, which as a size_t is larger than any file, so a lookup that leaves the
        // size unset fails the comparison below.
        int size = -1;
        auto const* bytes = KxWeb::getNamedResource (KxWeb::namedResourceList[i], size);

        ASSERT_NE (bytes, nullptr) << fileName;
        // Sizes first, and as an assertion: memcmp reads the length of the file on disk from both
        // sides and would run past a shorter entry.
        ASSERT_EQ ((size_t) size, onDisk.getSize()) << fileName;
        EXPECT_EQ (std::memcmp (bytes, onDisk.getData(), onDisk.getSize()), 0) << fileName;
    }
}

TEST (ResourceTable, FindsNothingForNamesOutsideTheTable)
{
    // Besides null and the empty name, these are the file name in place of the identifier, a wrong
    // capital, one character too few and one too many. A lookup that compared only a prefix or
    // ignored case would find something here.
    for (auto const* name : { (char const*) nullptr, "", "index.html", "Index_html", "index_htm", "index_html_" })
    {
        // Starts at a value other than 0, to show that a failed lookup resets the size itself.
        int size = 123;
        EXPECT_EQ (KxWeb::getNamedResource (name, size), nullptr) << (name ? name : "(null)");
        EXPECT_EQ (size, 0) << (name ? name : "(null)");
        EXPECT_EQ (KxWeb::getNamedResourceOriginalFilename (name), nullptr) << (name ? name : "(null)");
    }
}

/*
 * Keeps a user's presets as one JSON file each in a single folder, and holds the readable ones in
 * memory as a sorted list. Reading goes through a bounded, link-refusing file read, then the
 * preset parser, and a file that fails either is skipped with a reason instead of stopping the
 * rest. The folder is the authority: a successful save or delete changes the disk first and then
 * rebuilds the list from it. Saving and deleting report back in text, where an empty string means
 * success.
 */
#include "KxUserPresets.h"

#include "KxPresetFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx
{
namespace
{

// Counts the characters kept from the name, before trimming and before ".json" is added.
constexpr int maxFileNameLength = 64;

// Only a plain file of at most the size of a preset is read, and never more than that many bytes
// of it, whatever it grows to meanwhile. A link is not followed: the folder is the user's own.
juce::String readBounded (juce::File const& file, juce::String& text)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the file type
    // check below then turns such a pipe away.
    auto const fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? "a link, not a preset file" : "cannot be read";

    // Asks about the open descriptor, not the path, so the file checked is the very one read even
    // if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return "not a plain file";
    }

    constexpr auto limit = presetFormat::maxEntryBytes;
    // One byte beyond the limit, so that a file of exactly the limit passes while a longer one
    // fills the extra byte and is recognised as too large.
    juce::MemoryBlock bytes ((size_t) limit + 1);
    size_t size = 0;
    while (size < bytes.getSize())
    {
        auto const n = ::read (fd, static_cast<char*> (bytes.getData()) + size, bytes.getSize() - size);
        if (n <= 0)
            break;
        size += (size_t) n;
    }
    ::close (fd);

    if (size > (size_t) limit)
        return "larger than " + juce::String (limit / 1024) + " KiB";

    auto const* data = static_cast<char const*> (bytes.getData());
    // The validity test stops at a zero byte, as would the string made from the data, so an
    // embedded zero is looked for separately; otherwise the text after it would be dropped
    // silently.
    if (! juce::CharPointer_UTF8::isValidString (data, (int) size) || std::find (data, data + size, '\0') != data + size)
        return "not UTF-8 text";

    text = juce::String::fromUTF8 (data, (int) size);
    return {};
}

} // namespace

UserPresets::UserPresets (juce::File folderToUse, std::vector<ParamSpec> const& paramsToUse, juce::String bypass,
                          juce::StringArray reservedNames)
    : folder (std::move (folderToUse)), params (paramsToUse), bypassId (std::move (bypass)), reserved (std::move (reservedNames))
{
}

// With XDG_DATA_HOME set to /data, the path "A/B" gives /data/A/B; with it unset,
// ~/.local/share/A/B.
juce::File UserPresets::folderFor (juce::String const& relativePath)
{
    auto const xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // A relative XDG_DATA_HOME counts as unset, as XDG-aware programs treat it.
    auto const base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg)
                                                        : juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                              .getChildFile (".local/share");
    return base.getChildFile (relativePath);
}

// Dots and slashes are dropped along with everything else outside the short list, so a name cannot
// lead out of the folder: "../Pad 2" becomes "Pad 2.json". A name with nothing left gives an empty
// string, which save() refuses.
juce::String UserPresets::fileNameFor (juce::String const& name)
{
    juce::String kept;
    for (auto p = name.getCharPointer(); ! p.isEmpty() && kept.length() < maxFileNameLength; ++p)
    {
        auto const c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_')
            kept += juce::String::charToString (c);
    }

    kept = kept.trim();
    return kept.isEmpty() ? juce::String() : kept + ".json";
}

// Returns the reason for a failure and leaves `preset` untouched then; an empty string means it
// was filled. The user mark is set here, whatever the file says.
juce::String UserPresets::read (juce::File const& file, std::vector<ParamSpec> const& params, juce::String const& bypassId,
                                Preset& preset)
{
    juce::String text;
    if (auto const problem = readBounded (file, text); problem.isNotEmpty())
        return problem;

    auto parsed = presetFormat::parseEntry (text, params, bypassId);
    if (! parsed.ok())
        return parsed.error;

    preset = std::move (parsed.presets.front());
    preset.user = true;
    return {};
}

std::vector<Preset> const& UserPresets::reload()
{
    list.clear();
    problems.clear();

    if (folder == juce::File() || ! folder.isDirectory())
        return list;

    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.json");
    // Sorted by path so that, of two files holding the same preset name, the same one wins on
    // every reload.
    std::sort (files.begin(), files.end());

    for (auto const& file : files)
    {
        Preset preset;
        auto problem = read (file, params, bypassId, preset);

        // Names in the user's list must match exactly to clash, but reserved names clash
        // regardless of case.
        if (problem.isEmpty() && std::any_of (list.begin(), list.end(), [&] (auto const& p) { return p.name == preset.name; }))
            problem = "a second preset named \"" + preset.name + "\"";
        else if (problem.isEmpty() && reserved.contains (preset.name, true))
            problem = "\"" + preset.name + "\" is the name of a preset that comes with the plug-in";

        if (problem.isNotEmpty())
        {
            auto const line = file.getFileName() + ": " + problem;
            problems.add (line);
            // `problems` is rebuilt on each reload, while `logged` outlives it: a bad file is
            // written to the log once per path, not again each time the folder is read.
            if (logged.insert (file.getFullPathName()).second)
                juce::Logger::writeToLog ("Preset skipped: " + line);
            continue;
        }

        list.push_back (std::move (preset));
    }

    // Natural order puts "Pad 2" before "Pad 10".
    std::sort (list.begin(), list.end(), [] (auto const& a, auto const& b) { return a.name.compareNatural (b.name) < 0; });
    return list;
}

juce::String UserPresets::save (Preset const& preset)
{
    auto const fileName = fileNameFor (preset.name);
    if (folder == juce::File())
        return "This edition keeps no user presets";
    if (fileName.isEmpty())
        return "A preset's name needs a letter or a digit";

    if (! folder.createDirectory())
        return "Could not make the folder " + folder.getFullPathName();

    auto const target = folder.getChildFile (fileName);
    // A rename would replace a link itself with the new file, so this is settled before anything
    // is written.
    if (target.isDirectory() || target.isSymbolicLink())
        return "Could not save: " + fileName + " is not a preset file";

    // Written whole and flushed beside its place, then renamed: a reader finds the old file or
    // the new one, never a part.
    auto const temporary = folder.getChildFile ("." + fileName + ".saving");
    auto const text = presetFormat::entryText (preset, params, bypassId);
    auto const* bytes = text.toRawUTF8();
    auto const size = text.getNumBytesAsUTF8();

    // The leading dot and the ".saving" ending keep this file out of the "*.json" search, and
    // O_TRUNC lets a leftover from an interrupted save be reused.
    auto const fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return "Could not save the preset in " + folder.getFullPathName();

    size_t written = 0;
    while (written < size)
    {
        auto const n = ::write (fd, bytes + written, size - written);
        if (n <= 0)
            break;
        written += (size_t) n;
    }
    // Flushed before the rename, so the new name does not come to stand for data still unwritten.
    // The close runs whether or not the writing succeeded, and its own failure counts too.
    auto const complete = written == size && ::fsync (fd) == 0;
    auto const closed = ::close (fd) == 0;

    if (! complete || ! closed || std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return "Could not save the preset in " + folder.getFullPathName();
    }

    reload();
    return {};
}

juce::String UserPresets::remove (juce::String const& name)
{
    // Only a preset in the current list can be deleted; a name belonging to a skipped file or a
    // factory preset is refused unless a listed preset has it too.
    auto const found = std::find_if (list.begin(), list.end(), [&] (auto const& p) { return p.name == name; });
    if (found == list.end())
        return "No user preset of that name";

    // The file that holds it: its own name's, or another if it was saved under a name that
    // cleans to something else, so every file is read again to find it.
    auto files = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.json");
    for (auto const& file : files)
    {
        Preset preset;
        if (read (file, params, bypassId, preset).isEmpty() && preset.name == name)
        {
            if (! file.deleteFile())
                return "Could not delete " + file.getFullPathName();
            reload();
            return {};
        }
    }

    // The preset was listed but no file holds it any longer, so the list is brought back in line
    // with the folder.
    reload();
    return "No user preset of that name";
}

} // namespace kx

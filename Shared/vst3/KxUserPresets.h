#pragma once

#include "KxParamSpec.h"
#include "KxPreset.h"

#include <set>
#include <vector>

namespace kx
{

// The user's presets: one file per preset in a folder, each in the format of one entry of a
// preset set (KxPresetFormat.h). Message thread only.
class UserPresets
{
public:
    // `folder` is where the files live; empty: the edition keeps no user presets. `bypassId` is the
    // host's switch, which no preset file carries. A file of one of the `reserved` names (the
    // factory presets', in any case) is skipped.
    UserPresets (juce::File folder, std::vector<ParamSpec> const& params, juce::String bypassId,
                 juce::StringArray reserved = {});

    // The folder under the user's data folder ($XDG_DATA_HOME, else ~/.local/share).
    static juce::File folderFor (juce::String const& relativePath);

    // The file name for a preset's name: letters, digits, space, '-' and '_' kept, the rest
    // dropped, at most 64 characters, ".json" added. Empty when nothing is left.
    static juce::String fileNameFor (juce::String const& name);

    // Reads every preset file again, by name. A file that is broken or not a plain file is
    // skipped and written to the log once, with its reason.
    std::vector<Preset> const& reload();
    std::vector<Preset> const& presets() const noexcept { return list; }

    // One file, as reload reads it: its preset, or the reason it is none.
    static juce::String read (juce::File const& file, std::vector<ParamSpec> const& params, juce::String const& bypassId,
                              Preset& preset);

    // Writes the preset complete beside its file, then renames it into place. The reason on failure.
    juce::String save (Preset const& preset);
    juce::String remove (juce::String const& name);

    juce::File const& location() const noexcept { return folder; }
    juce::StringArray const& skipped() const noexcept { return problems; }   // since the last reload

private:
    juce::File folder;
    std::vector<ParamSpec> params;
    juce::String bypassId;
    juce::StringArray reserved;
    std::vector<Preset> list;
    juce::StringArray problems;
    std::set<juce::String> logged;   // each broken file is named once
};

} // namespace kx

#pragma once

#include "Renderer.h"
#include "TestAudio.h"

#include <cstring>
#include <vector>

// sox, a reader of its own to compare the render tool's reader with, and the dry render of a file.
namespace soxpeer
{

inline bool sox (juce::StringArray args)
{
    args.insert (0, "sox");
    juce::ChildProcess child;
    if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    child.readAllProcessOutput();
    return child.waitForProcessToFinish (60000) && child.getExitCode() == 0;
}

inline bool installed() { return sox ({ "--version" }); }

// How sox decodes a file: interleaved 32-bit floats.
inline std::vector<float> decoded (testaudio::Folder const& folder, juce::String const& name)
{
    EXPECT_TRUE (sox ({ "-V1", folder.path (name), "-t", "f32", "-e", "floating-point", folder.path ("decoded.f32") })) << name;
    juce::MemoryBlock raw;
    folder.file ("decoded.f32").loadFileAsData (raw);
    std::vector<float> v (raw.getSize() / sizeof (float));
    std::memcpy (v.data(), raw.getData(), v.size() * sizeof (float));
    return v;
}

// The dry render of a file, left and right interleaved (a mono file gives both the same).
inline std::vector<float> rendered (testaudio::Folder const& folder, juce::String const& name)
{
    render::Options o;
    o.input = folder.path (name);
    o.output = folder.path ("out.wav");
    o.settings = { { "mix", "0" } };
    o.noTail = true;
    auto const outcome = render::run (o);
    EXPECT_TRUE (outcome.ok()) << name << ": " << outcome.error;

    auto const out = testaudio::readAudio (folder.file ("out.wav"));
    std::vector<float> v;
    for (int i = 0; i < out.samples.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            v.push_back (out.samples.getSample (ch, i));
    return v;
}

} // namespace soxpeer

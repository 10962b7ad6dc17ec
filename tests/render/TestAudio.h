/*
 * Makes, loads and compares the audio files of the render tests inside one temporary folder. A
 * test keeps a Folder, fills a buffer with noise, stores it with writeWav, lets the renderer work
 * on the paths, then loads the result with readAudio and looks for a mismatch with
 * firstDifference. The noise depends only on its arguments, so a run can be repeated. The folder
 * and its contents are deleted with the Folder object.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

// Small audio files for the render tests, in a folder of their own that goes away afterwards.
namespace testaudio
{

struct Audio
{
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    juce::AudioBuffer<float> samples;
};

// Noise at half scale, different on every channel.
inline juce::AudioBuffer<float> noise (int channels, int length, juce::int64 seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, random.nextFloat() - 0.5f);
    return b;
}

// A failed assertion leaves only this function; the calling test carries on.
inline void writeWav (juce::File const& file, juce::AudioBuffer<float> const& audio, double rate, int bits = 32)
{
    // FileOutputStream opens an existing file at its end, so old content has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it exists, while a null writer leaves it with us, so the
    // release must follow the check.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// A file that cannot be opened as audio gives rate 0 and an empty buffer.
inline Audio readAudio (juce::File const& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio a;
    if (reader == nullptr)
        return a;
    a.rate = reader->sampleRate;
    a.bits = (int) reader->bitsPerSample;
    a.isFloat = reader->usesFloatingPointData;
    a.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&a.samples, 0, a.samples.getNumSamples(), 0, true, true);
    return a;
}

// The first sample where two channels differ by more than `tolerance`, or -1.
inline int firstDifference (float const* a, float const* b, int length, float tolerance = 0.0f)
{
    for (int i = 0; i < length; ++i)
        if (std::abs (a[i] - b[i]) > tolerance)
            return i;
    return -1;
}

class Folder
{
public:
    Folder()
        : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("kx-render-test", "", false))
    {
        dir.createDirectory();
    }

    ~Folder() { dir.deleteRecursively(); }

    juce::File file (juce::String const& name) const { return dir.getChildFile (name); }
    juce::String path (juce::String const& name) const { return file (name).getFullPathName(); }

    // Every entry, hidden ones included: a failed render must leave no temporary file either.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (auto const& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
            result.add (f.getFileName());
        // Sorted, so that lists taken before and after a render compare equal whatever order the
        // file system returns.
        result.sort (false);
        return result;
    }

private:
    juce::File dir;
};

} // namespace testaudio

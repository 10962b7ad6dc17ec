#include "Renderer.h"
#include "TestAudio.h"

#include <cmath>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr double eighth = 0.25;     // seconds at 120 BPM

class Transport : public ::testing::Test
{
protected:
    testaudio::Folder folder;

    // A steady level through the tremolo alone, so that the output is its gain.
    juce::AudioBuffer<float> tremolo (double startBar, juce::String const& rateHz = "4")
    {
        juce::AudioBuffer<float> level (2, (int) (1.5 * rate));
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (level.getWritePointer (ch), 0.5f, level.getNumSamples());
        testaudio::writeWav (folder.file ("in.wav"), level, rate);

        render::Options o;
        o.input = folder.path ("in.wav");
        o.output = folder.path ("out.wav");
        o.board = o.quiet = o.noTail = true;
        o.settings = { { "chOn", "0" }, { "trOn", "1" }, { "trDepth", "100" }, { "trRate", rateHz }, { "sync", "1" } };
        o.bpm = 120.0;
        o.play = true;
        o.startBar = startBar;
        auto const outcome = render::run (o);
        EXPECT_TRUE (outcome.ok()) << outcome.error;
        return testaudio::readAudio (folder.file ("out.wav")).samples;
    }

    // Where the gain is lowest in each stretch of an eighth note, past the first 50 ms (while
    // the effect fades in), as seconds of the song.
    static std::vector<double> minima (juce::AudioBuffer<float> const& out, double startBar)
    {
        std::vector<double> found;
        auto const* g = out.getReadPointer (0);
        int const span = (int) (eighth * rate);
        for (int from = (int) (0.05 * rate); from + span <= out.getNumSamples(); from += span)
        {
            int low = from;
            for (int i = from; i < from + span; ++i)
                if (g[i] < g[low])
                    low = i;
            // A low at the stretch's edge may belong to the next one: only true minima count.
            if (low > from && low < from + span - 1)
                found.push_back ((startBar - 1.0) * 2.0 + low / rate);
        }
        return found;
    }
};

// At 120 BPM a tremolo synced to 1/8 has its lowest point three quarters into every eighth note
// (its wave is a sine that starts on the beat), late by about half a millisecond through its edge smoothing: wherever the
// song starts, the lows fall there, up to the last bar --bar accepts.
TEST_F (Transport, SyncedTremoloLowsFallOnTheSameBeatWhereverTheSongStarts)
{
    for (double const bar : { 1.0, 3.6, render::highestBar })
    {
        auto const lows = minima (tremolo (bar), bar);
        ASSERT_GE (lows.size(), 4u) << "bar " << bar;
        for (double const t : lows)
        {
            double const into = std::fmod (t, eighth);
            EXPECT_NEAR (into, 0.75 * eighth + 0.0005, 0.001) << "bar " << bar << ", low at " << t << " s of the song";
        }
    }
}

} // namespace

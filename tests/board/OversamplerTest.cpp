#include "BoardRig.h"

#include "tandrel/dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using boardtest::amplitudeAt;
using boardtest::FS;                // the rate; the curve works at four times it
using tandrel::dsp::Oversampler;

constexpr int N = 4800;             // 0.1 s: whole periods of every multiple of 10 Hz, at both rates

std::vector<double> tone (double hz, double rate, int n)
{
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = std::sin (2.0 * std::numbers::pi * hz * i / rate);
    return x;
}

// A second of warm-up and then N samples at the rate, through `up` in the largest steps it takes.
std::vector<double> up (std::vector<double> const& x)
{
    Oversampler os;
    std::vector<double> y (4 * x.size());
    for (size_t o = 0; o < x.size(); o += Oversampler::MAX)
        os.up (x.data() + o, (int) std::min<size_t> (Oversampler::MAX, x.size() - o), y.data() + 4 * o);
    return y;
}

std::vector<double> down (std::vector<double> const& x4)
{
    Oversampler os;
    std::vector<double> y (x4.size() / 4);
    for (size_t o = 0; o < y.size(); o += Oversampler::MAX)
        os.down (x4.data() + 4 * o, (int) std::min<size_t> (Oversampler::MAX, y.size() - o), y.data() + o);
    return y;
}

double dB (double a) { return 20.0 * std::log10 (a); }

// The two half-band stages are Kaiser designs (73 taps a side with beta 9, then 15 with beta 8):
// across the audio band, up to 0.4 of the rate, together flat to 1e-4 and every image or alias at
// least 80 dB down (the first stage alone 100 dB). A tap out of place anywhere (two swapped, a side
// paired with the wrong sample) costs tens of dB or a ripple of several per cent.
TEST (Oversampler, UpKeepsTheToneFlatAndItsImagesEightyDecibelsDown)
{
    for (double const f : { 1000.0, 10000.0, 19000.0 })
    {
        auto const y = up (tone (f, FS, 2 * N));
        size_t const from = 4 * N;      // past the filters' histories
        EXPECT_NEAR (amplitudeAt (y, f, from, 4 * N, 4 * FS), 1.0, 1e-4) << f << " Hz";
        for (double const image : { FS - f, FS + f, 2 * FS - f })
            EXPECT_LT (dB (amplitudeAt (y, image, from, 4 * N, 4 * FS)), -80.0) << f << " Hz, image at " << image;
    }
}

TEST (Oversampler, DownKeepsTheAudioBandFlatAndFoldsNothingBackIntoIt)
{
    struct Case { double f, heard; };
    Case const cases[] = {
        { 10000.0, 10000.0 },       // in the band: through unchanged
        { 19000.0, 19000.0 },
        { 38000.0, 10000.0 },       // above the rate's half: would fold onto 10 kHz
        { 58000.0, 10000.0 },
        { 86000.0, 10000.0 },
    };
    for (auto const& c : cases)
    {
        auto const y = down (tone (c.f, 4 * FS, 8 * N));
        double const a = amplitudeAt (y, c.heard, N, N);
        if (c.f == c.heard)
            EXPECT_NEAR (a, 1.0, 1e-4) << c.f << " Hz";
        else
            EXPECT_LT (dB (a), -80.0) << c.f << " Hz folding onto " << c.heard;
    }
}

} // namespace

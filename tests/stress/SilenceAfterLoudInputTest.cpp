// Silence after loud input must cost what silence costs. The board's feedback loops decay towards
// zero (the flanger's line at -95 % feedback for seconds), and once their values reach the
// denormal range every operation on them takes the processor's slow path, many times slower.
// The audio callback therefore has the hardware flush denormals for its whole duration, whatever
// mode the host left it in, and gives the host's mode back on return. The processor's sticky
// flags tell whether any operation met a denormal operand, whatever the clock says.

#include "support/HostRig.h"
#include "tandrel/FxParams.h"

#include <gtest/gtest.h>

#include <vector>

#if defined (__SSE2__)
  #include <xmmintrin.h>
#endif

namespace
{

#if defined (__SSE2__)

constexpr unsigned DENORMAL_OPERAND = 1u << 1;          // MXCSR's DE flag
constexpr unsigned FLAGS = 0x3f;
constexpr unsigned FLUSHING = (1u << 15) | (1u << 6);   // FTZ and DAZ

// Every effect on, the loops at their longest-ringing settings.
void ringOut (kx::ShellProcessor& processor)
{
    auto set = [&processor] (int position, float plain)
    {
        auto* parameter = processor.parameters().getParameter (fxp::list()[(size_t) position].id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    for (int on : { fxp::ocOn, fxp::phOn, fxp::flOn, fxp::chOn, fxp::vbOn, fxp::trOn, fxp::roOn })
        set (on, 1.0f);
    set (fxp::ocSub2, 50.0f);
    set (fxp::ocUp, 50.0f);
    set (fxp::phFeedback, 95.0f);
    set (fxp::flFeedback, -95.0f);
    set (fxp::phStages, 3.0f);
    set (fxp::chMode, 1.0f);
    set (fxp::trType, 2.0f);
    set (fxp::roSpeed, 1.0f);
}

TEST (SilenceAfterLoudInput, TheCallbackMeetsNoDenormalsAndKeepsTheHostsMode)
{
    constexpr double fs = 48000.0;
    constexpr int n = 512;
    auto processor = hostRig::makeProcessor (hostRig::Board::full);
    ringOut (*processor);
    hostRig::prepare (*processor, fs, n);

    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    juce::Random noise (1);

    // A host that leaves flushing off.
    auto const saved = _mm_getcsr();
    auto const hostMode = saved & ~(FLUSHING | FLAGS);
    _mm_setcsr (hostMode);

    for (int block = 0; block < (int) (2.0 * fs) / n; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, noise.nextFloat() * 2.0f - 1.0f);
        processor->processBlock (buffer, midi);
    }

    // Ten seconds of silence: the longest tail rings out and everything comes to rest.
    int slowBlocks = 0, modeChanges = 0;
    for (int block = 0; block < (int) (10.0 * fs) / n; ++block)
    {
        buffer.clear();
        _mm_setcsr (hostMode);
        processor->processBlock (buffer, midi);
        auto const after = _mm_getcsr();
        slowBlocks += (after & DENORMAL_OPERAND) != 0 ? 1 : 0;
        modeChanges += (after & ~FLAGS) != (hostMode & ~FLAGS) ? 1 : 0;
    }
    _mm_setcsr (saved);

    EXPECT_EQ (slowBlocks, 0);
    EXPECT_EQ (modeChanges, 0);
}

#endif

} // namespace

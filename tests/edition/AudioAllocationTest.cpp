// The audio callback of the real edition must not allocate. Only allocations made on the test's own
// thread while it is inside processBlock are counted, so the framework's other threads do not
// disturb the figure.

#include "Shared/vst3/KxShell.h"
#include "support/AudioAllocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{

TEST (AudioAllocation, ProcessBlockAllocatesNothingWithEveryEffectMoving)
{
    if (! audioAllocations::counted)
        GTEST_SKIP() << "allocations are not counted under a sanitizer";

    kx::ShellProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& tree = processor.parameters();
    auto set = [&tree] (char const* id, float plain)
    {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    for (auto const* on : { "chOn", "phOn", "trOn" })
        set (on, 1.0f);

    juce::AudioBuffer<float> storage (2, 512);
    juce::MidiBuffer midi;
    int const sizes[] { 512, 300, 128, 1, 511, 64, 17, 512 };

    // Make sure the counter sees what it should (through volatile pointers, which the compiler
    // may not optimise away with the allocations).
    audioAllocations::taken();
    {
        audioAllocations::Counting const counting;
        int* volatile number = new int (1);
        delete number;
        void* volatile bytes = std::malloc (16);
        std::free (bytes);
    }
    ASSERT_EQ (audioAllocations::taken(), 2);

    int t = 0;
    for (int block = 0; block < 600; ++block)
    {
        int const n = sizes[block % 8];
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                storage.setSample (c, i, 0.4f * std::sin (0.031f * (float) (t + i) + (float) c));
        t += n;
        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, n);

        set ("chMix", (float) (block % 101));
        set ("phMix", (float) ((block * 7) % 101));
        set ("trDepth", (float) ((block * 3) % 101));
        set ("mix", (float) ((block * 11) % 101));
        set ("bypass", (block / 40) % 2 == 1 ? 1.0f : 0.0f);
        if (block % 97 == 50)
            set ("phOn", block % 2 == 0 ? 0.0f : 1.0f);

        audioAllocations::Counting const counting;
        processor.processBlock (buffer, midi);
    }
    EXPECT_EQ (audioAllocations::taken(), 0);
}

} // namespace

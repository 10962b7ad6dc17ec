// Whatever the page sends: the bridge must act on good messages, ignore the rest, keep every
// parameter a number in its range, ask only for sane editor sizes, and send records that are valid
// JSON with nothing but finite numbers in them, while the sound stays finite.
//
// Input: one byte choosing the description (bit 0: the edition or the full board); the rest is
// lines, each handed to the bridge as one message (its JSON when it parses, else the line as a
// string). After each message the audio thread's work for one short block and a display tick run.

#include "FuzzInput.h"
#include "PageLines.h"
#include "PageView.h"
#include "Promises.h"

#include "support/HostRig.h"
#include "Shared/vst3/KxBridge.h"

#include <cmath>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (std::uint8_t const* data, std::size_t size)
{
    fuzz::Input in (data, size);
    auto const choices = in.take<std::uint8_t>();
    auto const rest = in.bytes (size);

    auto processor = hostRig::makeProcessor ((choices & 1) != 0 ? hostRig::Board::full : hostRig::Board::edition);
    constexpr int n = 64;
    processor->prepareToPlay (48000.0, n);
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;

    fuzz::PageView view;
    {
        kx::Bridge bridge (*processor, view);
        auto const lines = fuzz::pageLines (rest);

        int t = 0;
        for (auto const& line : lines)
        {
            auto const parsed = juce::JSON::parse (line);
            bridge.receive (parsed.isVoid() ? juce::var (line) : parsed);
            fuzz::requireParametersInRange (*processor);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.03f * (float) (t + i)));
            t += n;
            processor->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    fuzz::require (std::abs (buffer.getSample (c, i)) < 100.0f, "finite sound");

            bridge.tick (40.0 * (double) t / 64.0);   // a tick after each message, 40 ms apart
        }

        bridge.endGestures();
        fuzz::require (bridge.openGestures().isEmpty(), "no gesture left open");
    }
    return 0;
}

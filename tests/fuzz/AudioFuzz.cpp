// Anything a host can hand the audio callback: samples that are not numbers, infinite, denormal or
// huge; blocks of 0 to 8192 samples whatever was announced; every parameter moved every block,
// now and then to a value no careful host would send; a transport with any tempo and position; and
// prepare called again in the middle. Every sample out must be a number of sane size.
//
// Input: one byte choosing the description (bit 0: the edition or the full board) and the sample
// rate, two bytes for the block size announced to prepare; then blocks while bytes remain:
//   two bytes    the block's size, modulo 8193
//   one byte     bit 0: prepare again first, at the rate in bits 1-3; bit 4: a transport, whose
//                tempo (8 bytes), position (8 bytes) and playing flag (1 byte) follow
//   per parameter two bytes: below 0xff00 a normalised value, else the raw bits of the float
//                that the next four bytes hold
//   one byte     k, then k raw floats per channel, repeated over the whole block (none: silence)

#include "FuzzInput.h"
#include "Promises.h"

#include "support/HostRig.h"
#include "Shared/vst3/KxShell.h"

#include <array>
#include <cmath>
#include <memory>

namespace
{

constexpr std::array<double, 8> RATES { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 8000.0 };
constexpr int MAX_BLOCK = 8192;
constexpr int MAX_BLOCKS = 48;

// Cleaned input never exceeds 64 and the output level adds at most 24 dB; the effects' own gains
// are a few times at most. Anything past this is a fault, unless the input itself was as loud: a
// bypass gives back the input as it came (the shell's crossfade after prepare, while bypassed).
constexpr float BOUND = 1.0e5f;

struct PlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

float parameterValue (fuzz::Input& in)
{
    auto const code = in.take<std::uint16_t>();
    if (code < 0xff00)
        return (float) code / (float) 0xfeff;
    return in.take<float>();
}

void fill (juce::AudioBuffer<float>& buffer, int n, fuzz::Input& in)
{
    auto const k = (int) in.take<std::uint8_t>();
    for (int c = 0; c < 2; ++c)
    {
        std::array<float, 256> pattern {};
        for (int j = 0; j < k; ++j)
            pattern[(size_t) j] = in.take<float>();

        auto* out = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            out[i] = k > 0 ? pattern[(size_t) (i % k)] : 0.0f;
    }
}

// What a finding needs to be understood: where the sample was and the settings in force.
void reportBadSample (kx::ShellProcessor& processor, int block, int channel, int index, float value)
{
    std::fprintf (stderr, "block %d, channel %d, sample %d: %g; settings:", block, channel, index, (double) value);
    for (auto const& param : processor.description().params)
        std::fprintf (stderr, " %s=%g", param.id.toRawUTF8(), (double) processor.parameters().getRawParameterValue (param.id)->load());
    std::fprintf (stderr, "\n");
    fuzz::require (false, "every sample out a number of sane size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (std::uint8_t const* data, std::size_t size)
{
    fuzz::Input in (data, size);
    auto const head = in.take<std::uint8_t>();
    auto const announced = 1 + in.take<std::uint16_t>() % MAX_BLOCK;

    auto processor = hostRig::makeProcessor ((head & 1) != 0 ? hostRig::Board::full : hostRig::Board::edition);
    PlayHead playHead;
    processor->setPlayHead (&playHead);

    auto prepare = [&processor] (double rate, int blockSize)
    {
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    };
    prepare (RATES[(size_t) (head >> 1) % RATES.size()], announced);

    auto const& parameters = processor->getParameters();
    juce::AudioBuffer<float> storage (2, MAX_BLOCK);
    juce::MidiBuffer midi;
    float loudestInput = 0.0f;

    for (int block = 0; block < MAX_BLOCKS && in.remaining() > 0; ++block)
    {
        auto const n = (int) (in.take<std::uint16_t>() % (MAX_BLOCK + 1));
        auto const flags = in.take<std::uint8_t>();

        if ((flags & 1) != 0)
            prepare (RATES[(size_t) (flags >> 1) % RATES.size()], announced);

        if ((flags & 16) != 0)
        {
            juce::AudioPlayHead::PositionInfo position;
            position.setBpm (in.take<double>());
            position.setPpqPosition (in.take<double>());
            position.setIsPlaying ((in.take<std::uint8_t>() & 1) != 0);
            playHead.position = position;
        }

        for (auto* parameter : parameters)
        {
            auto const value = parameterValue (in);
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
        }

        fill (storage, n, in);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                if (auto const x = std::abs (storage.getSample (c, i)); std::isfinite (x))
                    loudestInput = std::max (loudestInput, x);

        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, n);
        processor->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                if (auto const y = std::abs (buffer.getSample (c, i)); ! (y < BOUND || y <= loudestInput))
                    reportBadSample (*processor, block, c, i, buffer.getSample (c, i));

        fuzz::require (std::isfinite (processor->peak.load()) && std::isfinite (processor->rms.load()),
                       "the meters numbers");
    }

    processor->setPlayHead (nullptr);
    return 0;
}

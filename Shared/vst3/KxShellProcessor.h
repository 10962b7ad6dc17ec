#pragma once

#include "KxConfig.h"
#include "KxUserPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace kx
{

// The message thread held from the start of a processor's destruction to its very end. A host
// may destroy its plug-in on a thread of its own while the framework's message thread is inside
// the processor's timers (its own and the parameter tree's): stopping a timer does not wait for a
// callback already running. As the processor's first base it is destroyed last, after every
// member and base that such a callback could touch.
struct MessageThreadHeldForTeardown
{
    std::optional<juce::MessageManagerLock> messageThreadHeld;
};

// The processor the host talks to, the same for every edition: it builds the host parameters from
// the edition's description, feeds the engine each block with a parameter snapshot and the
// transport, and measures what comes out. It makes no sound of its own.
class ShellProcessor : private MessageThreadHeldForTeardown, public juce::AudioProcessor, private juce::Timer
{
public:
    ShellProcessor();                       // the edition's own description
    explicit ShellProcessor (Config description);
    ~ShellProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout (Config const& description);

    juce::String const getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;   // a factory preset
    juce::String const getProgramName (int index) override;
    void changeProgramName (int, juce::String const&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (void const* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (BusesLayout const& layouts) const override;

    // Read by the editor (and the tests).
    Config const& description() const noexcept { return config; }
    juce::AudioProcessorValueTreeState& parameters() noexcept { return apvts; }
    Engine& soundEngine() noexcept { return *engine; }
    juce::String faceStoredText() const;
    void setFaceStoredText (juce::String const& text);   // cut to 8000 code points

    std::atomic<float> peak { 0.0f };        // largest |output| since the editor last took it
    std::atomic<float> rms { 0.0f };         // RMS of the last block
    std::atomic<float> hostBpm { 120.0f };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> hostHasPosition { false };
    std::atomic<double> hostPpq { 0.0 };
    std::atomic<int> stateGeneration { 0 };  // raised by one per loaded state
    std::atomic<double> editorScale { 0.0 }; // 0 until an editor stores one

    // Presets (message thread). Every one the edition has: the factory ones in their order, then
    // the user's by name.
    std::vector<Preset> allPresets() const;
    // Loads the preset of that name as a host's change of every parameter but the bypass (the
    // host's own switch), each in its own gesture; false when there is none.
    bool loadPreset (juce::String const& name);
    void applyPreset (Preset const& preset);
    // The current settings as the user preset `name`, which becomes the loaded one. The reason
    // when refused, else empty. Both read the folder again.
    juce::String saveUserPreset (juce::String const& name);
    juce::String deleteUserPreset (juce::String const& name);
    void reloadUserPresets();
    UserPresets const& userPresets() const noexcept { return userPresetFolder; }
    juce::String loadedPresetName() const;
    bool presetModified() const noexcept { return presetMoved.load(); }   // a parameter moved since it loaded

    std::atomic<int> presetListGeneration { 0 };   // raised by one each time the list changes

    static constexpr int maxFaceTextLength = 8000;
    static constexpr int maxStateSize = 1 << 20;   // bytes in the largest state loaded; ours < 100 KB

private:
    friend struct ShellProcessorTestAccess;   // lets the tests run the timer's work directly

    static constexpr char const* stateTag = "KXPLUGIN";
    static constexpr char const* presetKey = "preset";   // the loaded preset's name in a state

    ShellProcessor (Config busesSource, Config description);
    static BusesProperties busesFor (Config const& description);
    void timerCallback() override;
    void copyValues (float* into) const noexcept;
    std::vector<float> freshSnapshot() const;
    bool bypassSwitchedOn() const noexcept;
    HostInfo readTransport();
    bool copySidechain (juce::AudioBuffer<float> const& buffer, int numSamples);
    void delayUntouched (juce::AudioBuffer<float> const& buffer, int channels, int numSamples) noexcept;
    void crossfadeAndMeasure (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept;
    void presetsAfterStateLoad (juce::String const& name);
    void markLoaded (juce::String const& name, std::vector<float> const& values);
    bool presetsLeaveAlone (size_t index) const noexcept;

    // Notes a host's or the page's move of a parameter away from what the loaded preset gave
    // it. Called on whatever thread moves the parameter, the audio thread too: atomics only.
    struct PresetWatch : juce::AudioProcessorParameter::Listener
    {
        explicit PresetWatch (ShellProcessor& p) : owner (p) {}
        void parameterValueChanged (int index, float normalised) override;
        void parameterGestureChanged (int, bool) override {}
        ShellProcessor& owner;
    };

    Config config;
    juce::AudioProcessorValueTreeState apvts;
    std::unique_ptr<Engine> engine;
    std::vector<std::atomic<float>*> values;
    std::vector<float> snapshot;
    juce::AudioParameterBool* bypassParam = nullptr;
    int bypassIndex = -1;
    juce::CriticalSection faceLock;
    juce::String faceText;
    juce::AudioBuffer<float> dry, side, delayLine;
    int delayPos = 0;
    float bypassGain = 0.0f;
    float bypassStep = 0.001f;
    std::atomic<bool> prepared { false };

    UserPresets userPresetFolder;
    juce::CriticalSection presetLock;   // guards presetName; never taken on the audio thread
    juce::String presetName;
    std::unique_ptr<std::atomic<float>[]> presetTargets;   // the loaded preset's values, normalised
    std::atomic<bool> presetMoved { false };
    PresetWatch presetWatch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellProcessor)
};

} // namespace kx

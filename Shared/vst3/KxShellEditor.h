#pragma once

#include "KxBridge.h"
#include "KxFaceView.h"
#include "KxShellProcessor.h"
#include "KxWindowShown.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace kx
{

// The plug-in's editor: one web view showing the embedded page, covering the whole editor, and a
// timer that sends the page the state record up to thirty times a second while it can be seen,
// and only watches for it to be seen again while it cannot. It keeps the designed aspect ratio,
// stores its scale on the processor, and resizes itself when the page asks.
class ShellEditor : public juce::AudioProcessorEditor,
                    private juce::Timer,
                    private juce::ComponentListener,
                    private BridgeView
{
public:
    explicit ShellEditor (ShellProcessor& processor);
    ~ShellEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void broughtToFront() override;

    // Builds and emits one state record (a full one with the rarely changing fields).
    void sendState (bool full);

    static constexpr juce::uint32 backgroundColour = 0xff050506;

    // Where the web view keeps its data on Windows: one folder per host application. On Linux its
    // data lives in memory only, and nothing is written.
    static juce::File webDataFolder();

private:
    void timerCallback() override;
    void componentBroughtToFront (juce::Component& component) override;
    void emit (juce::Identifier const& eventId, juce::var const& payload) override;
    void resizeTo (int width, int height) override;
    void openFaceOnceShown();
    void followVisibility();
    void watchTopLevel();

    ShellProcessor& processor;
    Bridge bridge { processor, *this };
    juce::String notice;             // in place of the face: no web view, or it did not start
    std::unique_ptr<FaceView> web;   // made once the editor is first on screen
    WindowShown windowShown;
    juce::Component::SafePointer<juce::Component> watchedTop;   // the window the editor sits in
    int ticksSinceCheck = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellEditor)
};

} // namespace kx

#include "KxShellEditor.h"

#include "KxBrokenPipes.h"
#include "KxEditorSizing.h"
#include "KxResourceProvider.h"

namespace kx
{
namespace
{

// What to install when the web view's process finds no web engine. It loads WebKitGTK and its
// companions by their unversioned names, which only the development packages provide.
constexpr char const* missingWebViewText =
    "The page needs WebKitGTK: install the package libwebkit2gtk-4.1-dev";

// When the web view's own process did not start (a system that refuses to run it, no memory left):
// the editor says so and the host runs on without it.
constexpr char const* webViewFailedText = "The page could not start: the system did not run its web view's process";

// While the page can be seen the timer ticks at the pace the page asks records at (a tick it
// would skip only wakes the application), within these bounds; and it looks at the window system
// (several requests to the X server) about every 100 ms, which stops the page well within 200 ms of
// its window's going.
constexpr int fastestTickMs = 1000 / Bridge::mostRecordsPerSecond;
constexpr int checkEveryMs = 100;

// Out of sight the timer only looks whether the window shows again. The framework's callbacks say
// at once when the host shows the editor or maps the framework's own window again; only a host's
// window restored under a compositing window manager waits for this.
constexpr int hiddenTickMs = 250;

} // namespace

juce::File ShellEditor::webDataFolder()
{
    auto const host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Kexon Audio")
        .getChildFile ("WebView")
        .getChildFile (editorSizing::webDataFolderName (host));
}

ShellEditor::ShellEditor (ShellProcessor& processorToShow)
    : juce::AudioProcessorEditor (processorToShow), processor (processorToShow)
{
    // Read before anything resizes the editor: every resize stores a scale.
    auto const storedScale = processor.editorScale.load();

    auto const width = processor.description().editorWidth;
    auto const height = processor.description().editorHeight;

    setResizable (true, false);

    // An LV2 host sizes the window as the user drags it and never asks the plug-in: the editor
    // takes the host's shape as it is (any a screen can show), else it would outgrow the window
    // and lose its edges; the page fits the face inside. Elsewhere the host asks the constrainer
    // first, and the window keeps the face's aspect. The editor's own requests (the page's size
    // menu) have the face's aspect everywhere, so an LV2 host that honours them follows it too.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
    {
        setResizeLimits (1, 1, 16 * width, 16 * height);
    }
    else
    {
        setResizeLimits (2 * width / 5, 2 * height / 5, 2 * width, 2 * height);
        getConstrainer()->setFixedAspectRatio ((double) width / (double) height);
    }

    std::optional<juce::Rectangle<int>> userArea;

    if (auto const* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    auto const size = editorSizing::scaledSize (width, height, editorSizing::opening (storedScale, userArea, width, height));
    setSize (size.x, size.y);

    startTimer (fastestTickMs);
}

void ShellEditor::parentHierarchyChanged()
{
    windowShown.forget();
    watchTopLevel();
    openFaceOnceShown();
    followVisibility();
}

// The framework tells the window that holds the editor when the window system maps it again (a
// minimised window restored); the editor need not wait for its next look.
void ShellEditor::watchTopLevel()
{
    auto* top = getTopLevelComponent();

    if (top == watchedTop.getComponent())
        return;

    if (watchedTop != nullptr)
        watchedTop->removeComponentListener (this);

    watchedTop = top;

    if (top != nullptr && top != this)
        top->addComponentListener (this);
}

void ShellEditor::componentBroughtToFront (juce::Component&)
{
    if (! bridge.isShown())
        followVisibility();
}

void ShellEditor::broughtToFront()
{
    componentBroughtToFront (*this);
}

void ShellEditor::visibilityChanged()
{
    openFaceOnceShown();
    followVisibility();
}

// Out of sight, the page draws nothing and gets no records. The framework tells us when the host
// hides the editor or minimises a window of the framework's own; a host's window minimised, or
// moved to another workspace, only its window system tells.
void ShellEditor::followVisibility()
{
    if (web == nullptr)
        return;

    auto const* peer = getPeer();
    auto const shown = isShowing() && peer != nullptr && windowShown.check (*peer);
    bridge.setShown (shown);
    ticksSinceCheck = 0;

    auto const pace = juce::jlimit (fastestTickMs, checkEveryMs, (int) std::floor (bridge.recordGapMs()));

    if (auto const period = shown ? pace : hiddenTickMs; getTimerInterval() != period)
        startTimer (period);
}

// The web view starts its engine's processes as it is made, so it is made only once the editor is
// on screen: a host (or the LV2 helper that writes the plug-in's description) may make an editor
// just to ask about it, and must not pay for a web engine, or need a display, for that.
void ShellEditor::openFaceOnceShown()
{
    if (web != nullptr || notice.isNotEmpty() || ! isShowing())
        return;

    ignoreBrokenPipes();

    auto const folder = webDataFolder();
   #if JUCE_WINDOWS
    folder.createDirectory();   // without it the web view uses the platform's own folder
   #endif

    auto const& description = processor.description();
    auto const options =
        juce::WebBrowserComponent::Options()
            .withBackend (juce::WebBrowserComponent::Options::Backend::webview2)
            .withWinWebView2Options (juce::WebBrowserComponent::Options::WinWebView2()
                                         .withUserDataFolder (folder)
                                         .withBackgroundColour (juce::Colour (backgroundColour)))
            .withNativeIntegrationEnabled()
            .withKeepPageLoadedWhenBrowserIsHidden()
            .withResourceProvider ([&description] (juce::String const& path)
                                   { return findWebResource (description, path); })
            .withEventListener ("kx", [this] (juce::var const& message) { bridge.receive (message); });

    web = std::make_unique<FaceView> (options);

    if (! web->isRunning())
    {
        notice = web->hasWebEngine() ? webViewFailedText : missingWebViewText;
        web.reset();
        repaint();
        return;
    }

    web->setBounds (getLocalBounds());
    addAndMakeVisible (*web);
    web->goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

ShellEditor::~ShellEditor()
{
    stopTimer();

    if (watchedTop != nullptr && watchedTop != this)
        watchedTop->removeComponentListener (this);

    bridge.endGestures();   // no gesture may stay open in the host
    web.reset();
}

void ShellEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));

    if (notice.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffb3ab98));
        g.setFont (juce::FontOptions (15.0f));
        g.drawFittedText (notice, getLocalBounds().reduced (16), juce::Justification::centred, 1);
    }
}

void ShellEditor::resized()
{
    if (web != nullptr)
        web->setBounds (getLocalBounds());

    if (getWidth() >= editorSizing::narrowestStored)
        processor.editorScale.store (editorSizing::faceScale (getWidth(), getHeight(),
                                                              processor.description().editorWidth,
                                                              processor.description().editorHeight));
}

void ShellEditor::timerCallback()
{
    if (web == nullptr)
        return;

    if (! bridge.isShown() || ++ticksSinceCheck >= juce::jmax (1, checkEveryMs / getTimerInterval()))
        followVisibility();

    bridge.tick (juce::Time::getMillisecondCounterHiRes());
}

void ShellEditor::sendState (bool full)
{
    if (web != nullptr)
        bridge.sendState (full);
}

void ShellEditor::emit (juce::Identifier const& eventId, juce::var const& payload)
{
    if (web == nullptr)
        return;

   #if JUCE_LINUX || JUCE_BSD
    // The framework's Linux web view passes every script to its child process with a length
    // counted in characters rather than bytes, so one character beyond ASCII (in the face's text)
    // would break the channel for good. The record goes the way the framework's emit call sends
    // it, as the same script, but with its JSON held to ASCII by escapes.
    if (! web->isVisible())
        return;

    auto const json = juce::JSON::toString (payload, juce::JSON::FormatOptions()
                                                         .withSpacing (juce::JSON::Spacing::none)
                                                         .withEncoding (juce::JSON::Encoding::ascii));
    auto const quoted = json.replace ("\\", "\\\\").replace ("'", "\\'").quoted ('\'');
    // Every script is answered, in order; a handler keeps the answers matched to their scripts.
    web->evaluateJavascript ("window.__JUCE__.backend.emitByBackend(" + eventId.toString().quoted() + ", " + quoted + ");",
                             [] (juce::WebBrowserComponent::EvaluationResult) {});
   #else
    web->emitEventIfBrowserIsVisible (eventId, payload);
   #endif
}

void ShellEditor::resizeTo (int width, int height)
{
    setSize (width, height);   // past the constrainer: the page's sizes are its own
}

} // namespace kx

#include "AppWindow.h"
#include "LinkDrop.h"
#include "MessageThread.h"
#include "PointerInput.h"
#include "ScreenCapture.h"

#include "Shared/vst3/KxShellEditor.h"
#include "Shared/vst3/KxShellProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <utility>
#include <vector>

namespace
{

constexpr int chMixIndex = 1, phOnIndex = 2;
constexpr int pageLimitMs = 30000;   // a cold web view takes a few seconds to start
constexpr int stepLimitMs = 5000;    // each step is over within a few 33 ms ticks

// What the host hears, in order: a gesture's "begin", each "change", its "end".
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("change", index); }
    void audioProcessorChanged (juce::AudioProcessor*, ChangeDetails const&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }

    // What happened to one parameter.
    juce::StringArray of (int index)
    {
        std::lock_guard<std::mutex> const guard (lock);
        juce::StringArray kinds;

        for (auto const& [kind, parameter] : events)
            if (parameter == index)
                kinds.add (kind);

        return kinds;
    }

private:
    void add (char const* kind, int index)
    {
        std::lock_guard<std::mutex> const guard (lock);
        events.emplace_back (kind, index);
    }

    std::mutex lock;
    std::vector<std::pair<char const*, int>> events;
};

// Listens to the records as the page gets them.
constexpr char const* probeScript = R"(
    window.kxProbe = { records: 0, ui: null };
    window.__JUCE__.backend.addEventListener('kxState', function (d) {
        kxProbe.records++;
        if (typeof d.ui === 'string') kxProbe.ui = d.ui;
    });
    true)";

// The centre of an element in the page's viewport, and the face's scale: [x, y, scale].
juce::String placeScript (char const* selector)
{
    return juce::String (R"((function () {
        var r = document.querySelector('SELECTOR').getBoundingClientRect();
        var z = parseFloat(getComputedStyle(document.getElementById('app')).zoom) || 1;
        return [r.left + r.width / 2, r.top + r.height / 2, z];
    })())").replace ("SELECTOR", selector);
}

juce::String pickSizeScript (char const* mode)
{
    return juce::String (R"((function () {
        var menu = document.getElementById('winSize');
        menu.value = 'MODE';
        menu.dispatchEvent(new Event('change'));
        return menu.value;
    })())").replace ("MODE", mode);
}

void savePng (e2e::Screen const& screen, juce::File const& file)
{
    juce::Image image (juce::Image::RGB, screen.width, screen.height, false);

    {
        juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x)
            {
                auto const p = screen.pixels[(size_t) (y * screen.width + x)];
                bits.setPixelColour (x, y, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
            }
    }

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace

// One window with the edition's editor for the whole suite: the web view takes seconds to start.
class EditorPage : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        {
            skipReason = "no X display (run it under xvfb-run)";
            return;
        }

        e2e::onMessageThread ([]
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            processor = std::make_unique<kx::ShellProcessor>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

            processor->setRateAndBufferSizeDetails (48000.0, 256);
            processor->prepareToPlay (48000.0, 256);
            processor->addListener (&host);

            editor = dynamic_cast<kx::ShellEditor*> (processor->createEditorIfNeeded());
            // Laid out before it reaches the screen: the web view's process learns where its
            // window sits when it is embedded, and would place pointer events by a stale origin
            // if the editor moved inside the window afterwards.
            window = std::make_unique<juce::DocumentWindow> ("Lumenor Tandrel Lite", juce::Colours::black,
                                                             juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                                                             false);
            window->setContentOwned (editor, true);
            window->setTopLeftPosition (40, 40);
            window->addToDesktop();
            window->setVisible (true);

            for (auto* child : editor->getChildren())
                if (auto* browser = dynamic_cast<juce::WebBrowserComponent*> (child))
                    web = browser;
        });

        if (editor == nullptr)
            skipReason = "the processor made no kx::ShellEditor";
        else if (web == nullptr)
            skipReason = "no web view on this machine (WebKitGTK missing)";
    }

    static void TearDownTestSuite()
    {
        e2e::onMessageThread ([]
        {
            if (processor != nullptr)
                processor->removeListener (&host);

            window = nullptr;   // deletes the editor first
            processor = nullptr;
        });
    }

    void SetUp() override
    {
        if (skipReason.isNotEmpty())
            GTEST_SKIP() << skipReason;

        // The page has attached ("ready") and handled its first record.
        if (! pageIsLive.has_value())
            pageIsLive = e2e::waitUntil ([] { return evaluate ("!!(window.KXHost && KXHost.started)") == juce::var (true); },
                                         pageLimitMs)
                         && evaluate (probeScript) == juce::var (true);

        ASSERT_TRUE (*pageIsLive) << "the page never announced itself or never got a record";
    }

    // Every run leaves a picture of the screen, one per test, under the build tree.
    void TearDown() override
    {
        if (skipReason.isNotEmpty())
            return;

        juce::Thread::sleep (300);   // the last change painted

        if (auto const screen = e2e::captureScreen())
            savePng (*screen, juce::File (KX_SCREENSHOT_DIR).getChildFile (juce::String ("editor-")
                              + testing::UnitTest::GetInstance()->current_test_info()->name() + ".png"));
    }

    // The script's result, or void after an error or when the page does not answer in time.
    static juce::var evaluate (juce::String const& script)
    {
        struct Answer
        {
            juce::WaitableEvent done;
            juce::var value;
        };

        auto const answer = std::make_shared<Answer>();

        e2e::onMessageThread ([&]
        {
            web->evaluateJavascript (script, [answer] (juce::WebBrowserComponent::EvaluationResult result)
            {
                if (auto const* value = result.getResult())
                    answer->value = *value;

                answer->done.signal();
            });
        });

        return answer->done.wait (stepLimitMs) ? answer->value : juce::var();
    }

    static bool pageSays (juce::String const& script)
    {
        return e2e::waitUntil ([&] { return evaluate (script) == juce::var (true); }, stepLimitMs);
    }

    // The face is still the page shown, the very document the suite started with (its probe is
    // there), records keep reaching it (the engine is silent here: the heartbeat, one a second),
    // and a setting moved on it reaches the host.
    static void expectTheFaceInPlace (char const* after, float mix)
    {
        auto const records = evaluate ("kxProbe.records");
        ASSERT_TRUE (records.isInt() || records.isDouble()) << after << ": the face's document is gone";
        EXPECT_TRUE (pageSays ("location.href.indexOf(" + juce::WebBrowserComponent::getResourceProviderRoot().quoted()
                               + ") === 0 && kxProbe.records >= " + juce::String ((int) records + 2)))
            << after << ": " << evaluate ("location.href").toString();
        evaluate ("KXHost.set('mix', " + juce::String (mix) + "); true");
        EXPECT_TRUE (e2e::waitUntil ([&] { return std::abs (plain ("mix") - mix) < 0.001f; }, stepLimitMs))
            << after << ": mix " << plain ("mix");
    }

    static float plain (char const* id)
    {
        return processor->parameters().getRawParameterValue (id)->load();
    }

    static void setOnHost (char const* id, float value)
    {
        e2e::onMessageThread ([&]
        {
            auto* p = processor->parameters().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        });
    }

    static juce::Rectangle<int> editorBounds()
    {
        return e2e::readOnMessageThread ([] { return editor->getBounds(); });
    }

    static inline std::unique_ptr<kx::ShellProcessor> processor;
    static inline std::unique_ptr<juce::DocumentWindow> window;
    static inline kx::ShellEditor* editor = nullptr;
    static inline juce::WebBrowserComponent* web = nullptr;
    static inline HostLog host;
    static inline juce::String skipReason;
    static inline std::optional<bool> pageIsLive;
};

TEST_F (EditorPage, ShowsTheEditionsControlsFedByTheRecords)
{
    EXPECT_TRUE (pageSays ("kxProbe.records >= 3"));   // records keep coming: a heartbeat a second while silent
    EXPECT_EQ (evaluate ("document.querySelectorAll('.liteKnob').length"), juce::var (4));
    EXPECT_EQ (evaluate ("document.querySelector('.liteKnob[data-id=chMix]').getAttribute('aria-valuetext')"),
               juce::var ("45 %"));
    EXPECT_EQ (evaluate ("KXHost.sr"), juce::var (48000));
    EXPECT_EQ (editorBounds().getWidth() * 560, editorBounds().getHeight() * 900);   // the designed aspect ratio
}

TEST_F (EditorPage, ADragAndAClickOnTheFaceMoveTheHostParameters)
{
    auto const knob = evaluate (placeScript (".liteKnob[data-id=chMix] svg"));
    auto const button = evaluate (placeScript (".liteSwitch[data-id=phOn] button"));
    ASSERT_TRUE (knob.isArray() && button.isArray()) << juce::JSON::toString (knob, true);

    auto const origin = e2e::readOnMessageThread ([] { return editor->getScreenPosition(); });
    auto const x = origin.x + juce::roundToInt ((double) knob[0]), y = origin.y + juce::roundToInt ((double) knob[1]);
    auto const scale = (double) knob[2];
    auto const rise = juce::roundToInt (36 * scale);   // a fifth of the travel: 180 CSS pixels are all of it

    // A user's drag up on the chorus mix knob, then a click on the phaser's switch.
    ASSERT_TRUE (e2e::pressPointer (x, y));
    e2e::movePointer (x, y - rise / 2);
    e2e::movePointer (x, y - rise);
    e2e::releasePointer (x, y - rise);
    e2e::clickPointer (origin.x + juce::roundToInt ((double) button[0]), origin.y + juce::roundToInt ((double) button[1]));

    auto const expected = 45.0f + (float) (100.0 * rise / scale / 180.0);
    EXPECT_TRUE (e2e::waitUntil ([&] { return std::abs (plain ("chMix") - expected) < 0.01f && plain ("phOn") > 0.5f; },
                                 stepLimitMs))
        << "chMix " << plain ("chMix") << " (" << expected << " expected), phOn " << plain ("phOn");

    // The drag is framed by one gesture; the switch is a bare change.
    auto const drag = host.of (chMixIndex);
    ASSERT_GE (drag.size(), 3) << drag.joinIntoString (" ");
    EXPECT_EQ (drag[0], "begin");
    EXPECT_EQ (drag[drag.size() - 1], "end");
    EXPECT_EQ (drag.indexOf ("begin", false, 1), -1);
    EXPECT_EQ (drag.indexOf ("end"), drag.size() - 1);
    EXPECT_EQ (host.of (phOnIndex), juce::StringArray ("change"));

    EXPECT_TRUE (pageSays ("document.querySelector('.liteKnob[data-id=chMix]').getAttribute('aria-valuetext') === '"
                           + juce::String (juce::roundToInt (expected)) + " %'"));
}

TEST_F (EditorPage, HostChangesMoveTheFace)
{
    setOnHost ("trDepth", 25.0f);
    setOnHost ("bypass", 1.0f);

    EXPECT_TRUE (pageSays ("Math.abs(Number(document.querySelector('.liteKnob[data-id=trDepth]')"
                           ".getAttribute('aria-valuenow')) - 25) < 0.01"));
    EXPECT_TRUE (pageSays ("document.getElementById('litePower').textContent === 'Off'"));

    setOnHost ("bypass", 0.0f);
    EXPECT_TRUE (pageSays ("document.getElementById('litePower').textContent === 'On'"));
}

TEST_F (EditorPage, TheSizeMenuResizesTheEditorAndStoresItsScale)
{
    EXPECT_EQ (evaluate (pickSizeScript ("1.25")), juce::var ("1.25"));
    EXPECT_TRUE (e2e::waitUntil ([] { return editorBounds().getWidth() == 1125 && editorBounds().getHeight() == 700; },
                                 stepLimitMs))
        << editorBounds().toString();
    EXPECT_DOUBLE_EQ (processor->editorScale.load(), 1.25);

    // The page is scaled to the larger editor as a whole.
    EXPECT_TRUE (pageSays ("Math.abs(parseFloat(getComputedStyle(document.getElementById('app')).zoom) - 1.25) < 0.01"));

    // The host's own resizes: the web view follows; a sliver of an editor stores no scale.
    struct Resize { int width, height; double scale; };
    for (auto const& r : { Resize { 1350, 840, 1.5 }, Resize { 40, 25, 1.5 }, Resize { 700, 436, 700.0 / 900.0 } })
    {
        auto const webBounds = e2e::readOnMessageThread ([&] { editor->setSize (r.width, r.height); return web->getBounds(); });
        EXPECT_EQ (webBounds, juce::Rectangle<int> (0, 0, r.width, r.height));
        EXPECT_DOUBLE_EQ (processor->editorScale.load(), r.scale) << r.width;
    }

    EXPECT_EQ (evaluate (pickSizeScript ("1")), juce::var ("1"));   // and back, for the next run
    EXPECT_TRUE (e2e::waitUntil ([] { return editorBounds().getWidth() == 900 && editorBounds().getHeight() == 560; },
                                 stepLimitMs))
        << editorBounds().toString();
}

TEST_F (EditorPage, ALoadedStateBringsItsFaceTextToThePage)
{
    juce::MemoryBlock saved;
    auto const text = juce::String::fromUTF8 ("{\"note\":\"saved face \xe2\x9c\x93\"}");

    e2e::onMessageThread ([&]
    {
        kx::ShellProcessor other;
        other.setFaceStoredText (text);
        other.getStateInformation (saved);
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
    });

    // Compared inside the page: an answer holding the text would cross the web view's Linux
    // channel, which loses its way on text beyond ASCII (the reason for the check mark).
    auto const literal = juce::JSON::toString (text, juce::JSON::FormatOptions().withEncoding (juce::JSON::Encoding::ascii));
    EXPECT_TRUE (pageSays ("kxProbe.ui === " + literal)) << evaluate ("encodeURIComponent(kxProbe.ui)").toString();
}

TEST_F (EditorPage, TheFaceStaysWhateverThePageTriesToOpen)
{
    // Each would leave the face for a page of its own, which the bridge would then serve.
    char const* const attempts[] {
        "location.href = 'data:text/html,<title>elsewhere</title>'",
        "location.replace('about:blank')",
        "window.open('data:text/html,elsewhere', '_self')",
        "window.open('data:text/html,elsewhere')",   // the framework opens no window on Linux as it is
        "document.body.insertAdjacentHTML('beforeend', '<a id=kxAway target=_top href=\"data:text/html,away\">x</a>');"
        " document.getElementById('kxAway').click()",
        "var f = document.createElement('iframe'); f.src = 'data:text/html,framed'; document.body.appendChild(f);"
        " f.addEventListener('load', function () { kxProbe.framed = ! f.contentDocument || f.contentDocument.URL !== 'about:blank'; })",
    };

    auto mix = 30.0f;

    for (auto const* attempt : attempts)
    {
        evaluate (juce::String (attempt) + "; true");
        expectTheFaceInPlace (attempt, mix += 5.0f);
    }

    EXPECT_NE (evaluate ("kxProbe.framed"), juce::var (true)) << "a frame loaded another page";
    evaluate ("document.querySelectorAll('iframe, #kxAway').forEach(function (e) { e.remove(); }); true");
}

TEST_F (EditorPage, ADroppedLinkLeavesTheFaceInPlace)
{
    ASSERT_EQ (evaluate ("window.kxDrags = 0; addEventListener('dragover', function () { kxDrags++; }); true"), juce::var (true));

    auto const centre = e2e::readOnMessageThread ([] { return editor->getScreenBounds().getCentre(); });
    auto const drop = e2e::dropLink (centre.x, centre.y, "data:text/html,<title>dropped</title>");

    EXPECT_NE (drop, e2e::Drop::notDelivered);
    EXPECT_GT ((int) evaluate ("kxDrags"), 0) << "the drag never reached the page";
    expectTheFaceInPlace ("a dropped link", 64.0f);
}

TEST_F (EditorPage, TextBeyondAsciiFromThePageArrivesWholeAndTheChannelKeepsWorking)
{
    // Two, three and four bytes in UTF-8.
    auto const text = juce::String::fromUTF8 ("Cr\xc3\xa8me \xe2\x9c\x93 \xf0\x9d\x84\x9e");
    auto const literal = juce::JSON::toString (text, juce::JSON::FormatOptions().withEncoding (juce::JSON::Encoding::ascii));

    evaluate ("KXHost.saveUi(" + literal + "); true");
    EXPECT_TRUE (e2e::waitUntil ([&] { return processor->faceStoredText() == text; }, stepLimitMs))
        << processor->faceStoredText().toRawUTF8();

    expectTheFaceInPlace ("a text beyond ASCII", 71.0f);
}

// Out of sight, the page draws nothing and gets no records: the window minimised (by the window
// manager, as a user does) or the editor hidden by its host. Shown again, both start at once.
TEST_F (EditorPage, OutOfSightThePageDrawsNothingAndGetsNoRecords)
{
    if (! e2e::windowManagerRunning())
        GTEST_SKIP() << "no window manager to minimise with (the test e2e-window-manager runs one)";

    auto const windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint)
                                        e2e::readOnMessageThread ([] { return window->getWindowHandle(); }));
    auto const xdotool = [&] (char const* command)
    {
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { "xdotool", command, windowId }));
        process.waitForProcessToFinish (stepLimitMs);
    };
    // The page's scene frames and the records it got so far.
    auto const counts = [] { return juce::JSON::toString (evaluate ("[TandrelLite.frames.frames, kxProbe.records]")); };
    auto const moving = [&] (juce::String const& since)
    {
        auto const now = juce::JSON::parse (counts()), then = juce::JSON::parse (since);
        return (int) now[0] > (int) then[0] && (int) now[1] > (int) then[1];
    };

    struct Way
    {
        char const* name;
        std::function<void()> hide, show;
    };

    Way const ways[] {
        { "minimised", [&] { xdotool ("windowminimize"); }, [&] { xdotool ("windowactivate"); } },
        { "hidden by the host", [] { e2e::onMessageThread ([] { editor->setVisible (false); }); },
                                [] { e2e::onMessageThread ([] { editor->setVisible (true); }); } },
    };

    for (auto const& way : ways)
    {
        auto const before = counts();
        EXPECT_TRUE (e2e::waitUntil ([&] { return moving (before); }, stepLimitMs)) << way.name << ": nothing moved before";

        way.hide();
        juce::Thread::sleep (200);   // stopped within 200 ms...
        auto const hidden = counts();
        juce::Thread::sleep (1500);  // ...for good: the scene's calm frames and the heartbeat would show here
        EXPECT_EQ (counts(), hidden) << way.name;

        way.show();
        EXPECT_TRUE (e2e::waitUntil ([&] { return moving (hidden); }, stepLimitMs)) << way.name << ": nothing after showing again";
    }
}

// On a screen of scale 2 (the test e2e-scale-2 makes one) the window takes twice the editor's size
// in the display's pixels, and the page draws its scene for them: a canvas of twice its CSS size.
TEST_F (EditorPage, AtScaleTwoTheWindowAndTheSceneHaveTwiceThePixels)
{
    if (juce::SystemStats::getEnvironmentVariable ("KX_E2E_SCALE", {}) != "2")
        GTEST_SKIP() << "the display has scale 1 here (the test e2e-scale-2 runs this at 2)";

    auto const scale = e2e::readOnMessageThread ([] { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale; });
    ASSERT_EQ (scale, 2.0) << "the display's scale did not reach the framework";

    auto const [logical, handle] = e2e::readOnMessageThread ([]
    {
        return std::make_pair (window->getBounds(), (unsigned long) (juce::pointer_sized_uint) window->getWindowHandle());
    });
    auto const shown = e2e::windowArea (handle);
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->width, 2 * logical.getWidth());
    EXPECT_EQ (shown->height, 2 * logical.getHeight());

    // [device pixel ratio, the scene's backing store, its CSS size], at the face's own size (100 %).
    EXPECT_EQ (evaluate (pickSizeScript ("1")), juce::var ("1"));
    EXPECT_TRUE (pageSays (R"((function () {
        var c = document.getElementById('scene'), r = c.getBoundingClientRect();
        return devicePixelRatio === 2 && r.width > 100 && c.width === Math.round(2 * r.width) && c.height === Math.round(2 * r.height);
    })())"))
        << juce::JSON::toString (evaluate (R"((function () {
               var c = document.getElementById('scene'), r = c.getBoundingClientRect();
               return [devicePixelRatio, c.width, c.height, r.width, r.height];
           })())"));
}

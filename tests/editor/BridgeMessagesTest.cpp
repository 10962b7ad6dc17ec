/*
 * Feeds kx::Bridge the messages of the user interface and checks what comes out on its other
 * sides: the processor's parameters and stored text, the host's listener, the engine, and the
 * events and sizes given to the fake view. The table-driven tests build a new EditionRig for each
 * case, so no gesture or value carries over. Tests that must outlive the bridge or need a
 * different processor put the pieces together themselves.
 */
#include "BridgeRig.h"

#include <gtest/gtest.h>

#include <limits>

using namespace bridgeRig;

namespace
{

// The listener reports parameters by their place in host order. The 5 and 6 used further down are
// trDepth and mix.
constexpr int chMixIndex = 1;

// The edition's processor with a bridge on a fake view; the host listens to the processor.
struct EditionRig
{
    EditionRig() { processor.addListener (&host); }
    // Runs before the members are destroyed, so the host no longer hears what the bridge does on
    // its way out.
    ~EditionRig() { processor.removeListener (&host); }

    kx::ShellProcessor processor;
    HostListener host;
    FakeView view;
    // Declared last and therefore destroyed first, while the processor and view it was given still
    // exist.
    kx::Bridge bridge { processor, view };
};

// Builds a message directly, for values such as NaN and infinity that JSON text cannot express.
juce::var message (char const* type, juce::var value, char const* id = "chMix")
{
    auto* o = new juce::DynamicObject();
    // The var takes a counted reference at once, so the object is owned while its properties are
    // filled in and after the return.
    juce::var const m (o);
    o->setProperty ("t", type);
    o->setProperty ("id", id);
    o->setProperty ("v", value);
    return m;
}

} // namespace

// Out-of-range numbers are limited, not refused: 250 becomes 100 and -20 becomes 0. A boolean
// counts as 1 or 0 in plain units, so true sets chMix to 1 %, not to its maximum. The order of the
// keys does not matter.
TEST (BridgeMessages, SetAcceptsNumbersAndBooleansClampedToTheRange)
{
    struct Case { char const* json; char const* id; float expected; };
    Case const cases[] {
        { R"({"t":"set","id":"chMix","v":250})", "chMix", 100.0f },
        { R"({"t":"set","id":"chMix","v":-20})", "chMix", 0.0f },
        { R"({"t":"set","id":"chMix","v":33})", "chMix", 33.0f },
        { R"({"t":"set","id":"chMix","v":62.5})", "chMix", 62.5f },
        { R"({"t":"set","id":"chMix","v":true})", "chMix", 1.0f },
        { R"({"t":"set","id":"mix","v":false})", "mix", 0.0f },
        { R"({"t":"set","id":"bypass","v":true})", "bypass", 1.0f },
        { R"({"v":1,"id":"phOn","t":"set"})", "phOn", 1.0f },
    };

    for (auto const& c : cases)
    {
        EditionRig rig;
        rig.bridge.receive (json (c.json));
        EXPECT_FLOAT_EQ (plain (rig.processor, c.id), c.expected) << c.json;
        // Exactly one, so a value sent twice would fail too.
        EXPECT_EQ (rig.host.changes.size(), 1u) << c.json;   // the host hears of it
        EXPECT_TRUE (rig.host.begun.empty()) << c.json;      // a bare "set" opens no gesture
    }

    EditionRig rig;
    rig.bridge.receive (json (R"({"t":"set","id":"chMix","v":250})"));
    ASSERT_EQ (rig.host.changes.size(), 1u);
    // The host receives the value normalised: 250 is limited to 100, the top of the range, and
    // arrives as 1.0.
    EXPECT_EQ (rig.host.changes[0], std::make_pair (chMixIndex, 1.0f));
}

TEST (BridgeMessages, SetIgnoresWrongValuesAndUnknownIds)
{
    auto const nan = std::numeric_limits<double>::quiet_NaN();
    auto const inf = std::numeric_limits<double>::infinity();
    // 65 characters that begin with a real id, so matching only the start of the id would wrongly
    // hit chMix.
    auto const longId = juce::String ("chMix") + juce::String::repeatedString ("x", 60);

    // Types and ids are matched exactly, including case and a trailing space. Text is not
    // converted, so "50" is refused although the number 50 would do.
    juce::var const ignored[] {
        json (R"({"t":"set","id":"chMix","v":"50"})"),
        json (R"({"t":"set","id":"chMix","v":null})"),
        json (R"({"t":"set","id":"chMix","v":[50]})"),
        json (R"({"t":"set","id":"chMix","v":{"x":50}})"),
        json (R"({"t":"set","id":"chMix"})"),
        json (R"({"t":"set","id":"chmix","v":50})"),
        json (R"({"t":"set","v":50})"),
        json (R"({"t":"Set","id":"chMix","v":50})"),
        json (R"({"t":"set ","id":"chMix","v":50})"),
        message ("set", nan),
        message ("set", inf),
        message ("set", -inf),
        message ("set", 50, longId.toRawUTF8()),
    };

    for (auto const& m : ignored)
    {
        EditionRig rig;
        rig.bridge.receive (m);
        // 45 is the default. The empty change list adds that the parameter was not even set again
        // to the same value.
        EXPECT_FLOAT_EQ (plain (rig.processor, "chMix"), 45.0f) << juce::JSON::toString (m, true);
        EXPECT_TRUE (rig.host.changes.empty()) << juce::JSON::toString (m, true);
    }
}

// Only an object whose "t" is a known type counts. The word "ready" on its own, inside an array or
// under another key must not start the bridge.
TEST (BridgeMessages, MalformedPayloadsAreIgnoredWithoutAnswer)
{
    juce::var const payloads[] {
        json (R"("ready")"), json (R"([{"t":"ready"}])"), json ("42"), json ("true"), juce::var(),
        json (R"({"t":"unknown"})"), json (R"({"type":"ready"})"), json ("{}"),
    };

    for (auto const& p : payloads)
    {
        EditionRig rig;
        rig.bridge.receive (p);
        // A bridge that had taken the payload for "ready" would send its state here, so the empty
        // view shows that it did not.
        rig.bridge.sendState (true);
        EXPECT_FALSE (rig.bridge.isReady()) << juce::JSON::toString (p, true);
        EXPECT_TRUE (rig.view.emitted.empty()) << juce::JSON::toString (p, true);
        EXPECT_TRUE (rig.view.sizes.empty()) << juce::JSON::toString (p, true);
    }
}

TEST (BridgeMessages, GesturesOpenOncePerIdAndCloseOnlyWhenOpen)
{
    struct Case
    {
        // Sent in this order to one bridge. begun and ended count what the host heard, and open
        // lists the ids still held afterwards.
        std::vector<char const*> messages;
        int begun, ended;
        juce::StringArray open;
    };

    // A second grab of an open id is not passed on: two grabs and one release give the host one
    // begin and one end. Unlike "set", "grab" wants a real boolean, so 1 and "true" do nothing.
    Case const cases[] {
        { { R"({"t":"grab","id":"chMix","v":true})" }, 1, 0, { "chMix" } },
        { { R"({"t":"grab","id":"chMix","v":true})", R"({"t":"grab","id":"chMix","v":true})",
            R"({"t":"grab","id":"chMix","v":false})" }, 1, 1, {} },
        { { R"({"t":"grab","id":"chMix","v":false})" }, 0, 0, {} },
        { { R"({"t":"grab","id":"chMix","v":true})", R"({"t":"grab","id":"chMix","v":false})",
            R"({"t":"grab","id":"chMix","v":false})" }, 1, 1, {} },
        { { R"({"t":"grab","id":"chMix","v":true})", R"({"t":"grab","id":"mix","v":true})",
            R"({"t":"grab","id":"chMix","v":false})" }, 2, 1, { "mix" } },
        { { R"({"t":"grab","id":"chMix","v":1})", R"({"t":"grab","id":"chMix","v":"true"})" }, 0, 0, {} },
        { { R"({"t":"grab","id":"nowhere","v":true})" }, 0, 0, {} },
    };

    for (auto const& c : cases)
    {
        EditionRig rig;

        for (auto const* m : c.messages)
            rig.bridge.receive (json (m));

        auto const label = juce::StringArray (c.messages.data(), (int) c.messages.size()).joinIntoString (" ");
        EXPECT_EQ ((int) rig.host.begun.size(), c.begun) << label;
        EXPECT_EQ ((int) rig.host.ended.size(), c.ended) << label;
        EXPECT_EQ (rig.bridge.openGestures(), c.open) << label;
    }
}

// Builds its own parts because the listener has to stay attached while the bridge is destroyed,
// which EditionRig does not allow.
TEST (BridgeMessages, GesturesLeftOpenAreEndedWhenTheBridgeGoes)
{
    kx::ShellProcessor processor;
    HostListener host;
    processor.addListener (&host);

    {
        // The inner scope ends the bridge first and the view after it, while processor and host
        // live on.
        FakeView view;
        kx::Bridge bridge (processor, view);
        bridge.receive (json (R"({"t":"grab","id":"chMix","v":true})"));
        bridge.receive (json (R"({"t":"grab","id":"mix","v":true})"));
        bridge.receive (json (R"({"t":"grab","id":"mix","v":false})"));
        bridge.receive (json (R"({"t":"grab","id":"trDepth","v":true})"));
        // Only mix has been released by a message so far.
        EXPECT_EQ (host.ended, std::vector<int> { 6 });
    }

    EXPECT_EQ (host.begun, (std::vector<int> { chMixIndex, 6, 5 }));
    // The two gestures left open, chMix and trDepth, are ended after mix, and mix is not ended a
    // second time.
    EXPECT_EQ (host.ended, (std::vector<int> { 6, chMixIndex, 5 }));
    processor.removeListener (&host);
}

TEST (BridgeMessages, UiStoresTheFirst8000CodePointsOfAText)
{
    EditionRig rig;
    // A limit counted in bytes would show: 8000 bytes hold only 4000 of these characters.
    auto const accented = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 9000);   // two bytes each

    rig.bridge.receive (message ("ui", accented));
    EXPECT_EQ (rig.processor.faceStoredText(), accented.substring (0, 8000));
    EXPECT_EQ (rig.processor.faceStoredText().length(), 8000);

    // A number or a missing value is not a text, so the stored one must stay.
    rig.bridge.receive (json (R"({"t":"ui","v":42})"));
    rig.bridge.receive (json (R"({"t":"ui"})"));
    EXPECT_EQ (rig.processor.faceStoredText().length(), 8000);

    rig.bridge.receive (json (R"({"t":"ready"})"));
    // Ready is answered with a single event, which hands the stored text back under "ui".
    ASSERT_EQ (rig.view.emitted.size(), 1u);
    EXPECT_EQ (rig.view.emitted[0].second["ui"].toString(), accented.substring (0, 8000));

    rig.bridge.receive (json (R"({"t":"ui","v":""})"));
    EXPECT_TRUE (rig.processor.faceStoredText().isEmpty());
}

TEST (BridgeMessages, MsgHandsAnyValueToTheEngineUnchanged)
{
    kx::ShellProcessor processor (mixedKinds());
    FakeView view;
    kx::Bridge bridge (processor, view);

    bridge.receive (json (R"({"t":"msg","v":{"cmd":"load","data":[1,2.5,3]}})"));
    bridge.receive (json (R"({"t":"msg","v":"text"})"));
    // A message without a value is still passed on, as a void var, whereas "set" ignores one.
    bridge.receive (json (R"({"t":"msg"})"));

    auto const& got = engineOf (processor).messages;
    ASSERT_EQ (got.size(), 3u);
    EXPECT_EQ (juce::JSON::toString (got[0], true), R"({"cmd": "load", "data": [1, 2.5, 3]})");
    EXPECT_EQ (got[1], juce::var ("text"));
    EXPECT_TRUE (got[2].isVoid());
}

// The designed size is 900 by 560, so 1.25 gives 1125 by 700. The factor is held between 0.5 and
// 4: 0.1 gives 450 by 280, and both 10 and infinity give 3600 by 2240.
TEST (BridgeMessages, ZoomResizesToTheDesignedSizeTimesALimitedFactor)
{
    auto const inf = std::numeric_limits<double>::infinity();
    auto const nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { juce::var message; std::vector<juce::Point<int>> sizes; };
    // Infinity can be limited like any large number, but NaN has no place in the range and is
    // ignored. Booleans, which "set" accepts, are refused here.
    Case const cases[] {
        { json (R"({"t":"zoom","v":1.25})"), { { 1125, 700 } } },
        { json (R"({"t":"zoom","v":0.1})"), { { 450, 280 } } },
        { json (R"({"t":"zoom","v":2})"), { { 1800, 1120 } } },
        { json (R"({"t":"zoom","v":10})"), { { 3600, 2240 } } },
        { message ("zoom", inf), { { 3600, 2240 } } },
        { json (R"({"t":"zoom","v":true})"), {} },
        { json (R"({"t":"zoom","v":"1.5"})"), {} },
        { json (R"({"t":"zoom"})"), {} },
        { message ("zoom", nan), {} },
    };

    for (auto const& c : cases)
    {
        EditionRig rig;
        rig.bridge.receive (c.message);
        // An empty list means that the view was not asked to resize at all.
        EXPECT_EQ (rig.view.sizes, c.sizes) << juce::JSON::toString (c.message, true);
    }
}

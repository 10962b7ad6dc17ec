#include "KxBridge.h"

#include "KxEditorSizing.h"

#include <cmath>

namespace kx
{
namespace
{

// The page's JSON numbers arrive as integers when whole, as doubles otherwise.
bool isNumber (juce::var const& v) noexcept
{
    // A bool does not count as a number, so "set" has to admit it separately and "zoom" refuses
    // it.
    return v.isInt() || v.isInt64() || v.isDouble();
}

int indexOf (Config const& description, juce::String const& id)
{
    for (size_t i = 0; i < description.params.size(); ++i)
        if (description.params[i].id == id)
            return (int) i;

    return -1;
}

} // namespace

Bridge::Bridge (ShellProcessor& processorToUse, BridgeView& viewToUse)
    : processor (processorToUse), view (viewToUse)
{
}

Bridge::~Bridge()
{
    endGestures();
}

void Bridge::receive (juce::var const& message)
{
    if (! message.isObject())
        return;

    auto const type = message.getProperty ("t", {}).toString();
    auto const id = message.getProperty ("id", {}).toString().substring (0, maxIdLength);
    auto const value = message.getProperty ("v", {});

    if (type == "ready")
    {
        // A page that loads again may come after the user's folder changed.
        if (processor.description().userPresetFolder != juce::File())
            processor.reloadUserPresets();

        ready = true;
        sendState (true);
    }
    else if (type == "set")
    {
        if (isNumber (value) || value.isBool())
            set (id, value);
    }
    else if (type == "grab")
    {
        if (value.isBool())
            grab (id, (bool) value);
    }
    else if (type == "ui")
    {
        if (value.isString())
            processor.setFaceStoredText (value.toString());
    }
    else if (type == "msg")
    {
        processor.soundEngine().message (value);
    }
    else if (type == "zoom")
    {
        if (isNumber (value))
            zoom ((double) value);
    }
    else if (type == "preset")
    {
        if (value.isString())
            processor.loadPreset (value.toString());
    }
    else if (type == "presetSave" || type == "presetDelete")
    {
        if (value.isString() && processor.description().hasPresets())
        {
            auto const name = value.toString().substring (0, 256);
            note = type == "presetSave" ? processor.saveUserPreset (name) : processor.deleteUserPreset (name);
        }
    }
    else if (type == "pace")
    {
        if (isNumber (value))
            pace ((double) value);
    }
}

void Bridge::pace (double perSecond)
{
    // The page draws at its own rate, and records faster than that only cost it work.
    if (std::isnan (perSecond))
        return;

    gapMs = 1000.0 / juce::jlimit (1.0, (double) mostRecordsPerSecond, perSecond);
}

void Bridge::setShown (bool shouldShow)
{
    if (shouldShow == shown)
        return;

    shown = shouldShow;
    sentAny = false;   // shown again: the next tick sends, whatever changed

    if (ready)
        view.emit ("kxShow", shown);
}

void Bridge::set (juce::String const& id, juce::var const& value)
{
    auto const& description = processor.description();
    // The id must be in the description, which supplies the range for the limits below, as well as
    // among the processor's parameters.
    auto const index = indexOf (description, id);

    if (index < 0)
        return;

    auto const x = value.isBool() ? ((bool) value ? 1.0 : 0.0) : (double) value;

    // The limits below would let a NaN through, as it compares false with both ends. Infinities
    // are dropped here too, not held at an end.
    if (! std::isfinite (x))
        return;

    auto* parameter = processor.parameters().getParameter (id);

    if (parameter == nullptr)
        return;

    auto const& param = description.params[(size_t) index];
    // Limited as a double, before the narrowing to float. With a range of -12 to 12, a request of
    // 30 becomes 12.
    auto const plain = (float) juce::jlimit ((double) param.min, (double) param.max, x);
    auto const normalised = parameter->convertTo0to1 (plain);

    // A drag is framed by the page's own "grab" messages; a click or a key step is a bare "set".
    parameter->setValue (normalised);
    // setValue by itself notifies no listener; this call passes the change on.
    parameter->sendValueChangedMessageToListeners (normalised);
}

void Bridge::grab (juce::String const& id, bool on)
{
    // The description is not consulted here, but an unknown id stops below and so never enters the
    // list of open gestures.
    auto* parameter = processor.parameters().getParameter (id);

    if (parameter == nullptr)
        return;

    // A gesture is opened at most once per id, and only an open one is closed.
    if (grabbed.contains (id))
    {
        if (! on)
        {
            grabbed.removeString (id);
            parameter->endChangeGesture();
        }
    }
    else if (on)
    {
        grabbed.add (id);
        parameter->beginChangeGesture();
    }
}

void Bridge::zoom (double factor)
{
    auto const z = editorSizing::zoom (factor);

    if (! z.has_value())
        return;

    auto const& description = processor.description();
    // The factor applies to the designed size, not the current one, so repeated requests do not
    // add up: 900 by 660 at 1.5 is 1350 by 990 each time.
    auto const size = editorSizing::scaledSize (description.editorWidth, description.editorHeight, *z);
    view.resizeTo (size.x, size.y);
}

void Bridge::endGestures()
{
    for (auto const& id : grabbed)
        if (auto* parameter = processor.parameters().getParameter (id))
            parameter->endChangeGesture();

    // Emptied so that a second call, such as the destructor's, does not end the same gesture
    // twice.
    grabbed.clear();
}

void Bridge::tick (double nowMs)
{
    auto const generation = processor.stateGeneration.load();

    if (! ready)
    {
        lastGeneration = generation;   // the page gets a full record when it announces itself
        lastPresetList = processor.presetListGeneration.load();
        return;
    }

    if (! shown)
        return;   // a state loaded meanwhile reaches the page, whole, once it shows

    // A quarter of a tick early counts as on time: the timer's ticks come a little late or early.
    auto const quarterTick = 8.0;

    if (sentAny && nowMs - lastSentAt < gapMs - quarterTick)
        return;   // the peaks and counters keep gathering for the next record

    auto const presetList = processor.presetListGeneration.load();
    auto const full = generation != lastGeneration || presetList != lastPresetList;
    lastGeneration = generation;
    lastPresetList = presetList;
    auto const record = stateRecord (full);
    auto const same = sameness (record);

    if (sentAny && ! full && same.isNotEmpty() && same == lastSameness && nowMs - lastSentAt < heartbeatMs - quarterTick)
        return;

    lastSameness = same;
    lastSentAt = nowMs;
    sentAny = true;
    view.emit ("kxState", record);
}

// A record of silence says the same as the last one when its values do: the engine's moving
// parts (phases, counters) matter to the page only while there is sound. Empty for a record with
// sound, which is always new.
juce::String Bridge::sameness (juce::var const& record)
{
    auto const& x = record["x"];
    auto const quiet = [] (juce::var const& v) { return ! v.isVoid() && (double) v == 0.0; };
    auto const silent = x["live"] == juce::var (false)
                        || ((double) record["peak"] == 0.0 && quiet (x["inPk"]) && quiet (x["outPk"]));

    if (! silent)
        return {};

    auto* still = new juce::DynamicObject();
    juce::var const copy (still);

    // The fields of every record but the report: a full one says the same as a partial one after it.
    for (auto const& property : record.getDynamicObject()->getProperties())
        if (! juce::StringArray { "x", "ui", "sr", "standalone", "presets" }.contains (property.name.toString()))
            still->setProperty (property.name, property.value);

    return juce::JSON::toString (copy, true);
}

void Bridge::sendState (bool full)
{
    if (! ready)
        return;

    sentAny = false;   // the next tick compares with nothing: the page may have reloaded
    view.emit ("kxState", stateRecord (full));
}

juce::var Bridge::parameterValues() const
{
    auto* p = new juce::DynamicObject();

    for (auto const& param : processor.description().params)
    {
        auto const* raw = processor.parameters().getRawParameterValue (param.id);
        auto const value = raw != nullptr ? raw->load() : 0.0f;

        // Rounded, not truncated: a stored 1.9999 is choice 2, where a plain cast would give 1.
        if (param.isChoice())
            p->setProperty (param.id, (int) std::lround (value));
        else if (param.isSwitch())
            p->setProperty (param.id, value > 0.5f);
        else
            p->setProperty (param.id, (double) value);
    }

    return p;
}

juce::var Bridge::presetList() const
{
    juce::Array<juce::var> list;

    for (auto const& preset : processor.allPresets())
    {
        auto* entry = new juce::DynamicObject();
        list.add (juce::var (entry));
        entry->setProperty ("name", preset.name);
        entry->setProperty ("group", preset.group);
        entry->setProperty ("user", preset.user);
    }

    return list;
}

juce::var Bridge::stateRecord (bool full)
{
    auto const p = parameterValues();

    auto* report = new juce::DynamicObject();
    juce::var const x (report);
    processor.soundEngine().report (*report);

    auto* record = new juce::DynamicObject();
    juce::var const result (record);

    record->setProperty ("p", p);
    record->setProperty ("x", x);
    record->setProperty ("peak", (double) processor.peak.exchange (0.0f));
    record->setProperty ("rms", (double) processor.rms.load());
    record->setProperty ("clip", 1.0);   // the web view covers the whole editor
    record->setProperty ("bpm", (double) processor.hostBpm.load());
    record->setProperty ("playing", processor.hostPlaying.load());
    record->setProperty ("ppq", processor.hostPpq.load());
    record->setProperty ("hasPos", processor.hostHasPosition.load());

    auto const presets = processor.description().hasPresets();
    if (presets)
    {
        auto* loaded = new juce::DynamicObject();
        record->setProperty ("preset", juce::var (loaded));
        loaded->setProperty ("name", processor.loadedPresetName());
        loaded->setProperty ("modified", processor.presetModified());
    }

    if (full)
    {
        record->setProperty ("ui", processor.faceStoredText());
        record->setProperty ("sr", processor.getSampleRate());
        record->setProperty ("standalone", processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone);

        if (presets)
            record->setProperty ("presets", presetList());
    }

    // A refused save or delete is told once.
    if (presets && note.isNotEmpty())
    {
        record->setProperty ("presetNote", note);
        note.clear();
    }

    return result;
}

} // namespace kx

/*
 * Reads preset text into checked presets and writes a preset back as text. Reading goes through
 * readJson, which tests size and nesting before parsing, then readEntry, which checks the keys,
 * fills in base values and sends each setting through valueOf. Each step returns its complaint as
 * a string, empty when all is well, and the first complaint ends the reading. A value sits at the
 * same index as its parameter, which both reading and writing rely on.
 */
#include "KxPresetFormat.h"

#include <cmath>
#include <set>

namespace kx::presetFormat
{
namespace
{

// A set nests four deep ({ "presets": [ { "settings": { } } ] }), an entry two. The framework's
// reader recurses once per level, so deeper text is refused before it is read.
int nestingDepth (juce::String const& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    // Brackets count only outside strings: {"a":"[["} has a depth of 1, not 3.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto const c = *p;

        if (inString)
        {
            // The character after a backslash is passed over; otherwise an escaped quote would end
            // the string early and brackets later in it would be counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            deepest = juce::jmax (deepest, ++depth);
        else if (c == '}' || c == ']')
            --depth;
    }

    return deepest;
}

bool isNumber (juce::var const& v) noexcept
{
    // A boolean is no number here, so true is refused for a knob or a choice; the switch branch of
    // valueOf tests for it separately.
    return v.isInt() || v.isInt64() || v.isDouble();
}

juce::String shown (juce::var const& v)
{
    return v.isString() ? "\"" + v.toString() + "\"" : juce::JSON::toString (v, true);
}

// The plain value of one setting, or the reason it is none.
juce::String valueOf (ParamSpec const& param, juce::var const& v, float& plain)
{
    auto const what = param.id + " " + shown (v).substring (0, 40);

    if (param.isSwitch())
    {
        if (v.isBool())
            plain = (bool) v ? 1.0f : 0.0f;
        else if (isNumber (v) && ((double) v == 0.0 || (double) v == 1.0))
            plain = (float) (double) v;
        else
            return what + " is not a switch's 0 or 1";
        return {};
    }

    if (param.isChoice())
    {
        if (v.isString())
        {
            // The label must match exactly, case included.
            auto const index = param.choices.indexOf (v.toString());
            if (index < 0)
                return what + " is none of " + param.choices.joinIntoString (", ");
            plain = (float) index;
            return {};
        }

        // Only whole indices within the list pass: with three choices 0, 1 and 2 are taken, while
        // 1.5, -1 and 3 are refused.
        auto const x = isNumber (v) ? (double) v : -1.0;
        if (! isNumber (v) || x != std::floor (x) || x < 0.0 || x >= (double) param.choices.size())
            return what + " is neither a label nor an index of " + param.choices.joinIntoString (", ");
        plain = (float) x;
        return {};
    }

    if (! isNumber (v))
        return what + " is not a number";

    // Narrowed before the range test so that both sides are floats: a minimum of 0.1 is stored
    // slightly above the double 0.1, and comparing in double would refuse the limit itself.
    auto const x = (float) (double) v;
    if (! std::isfinite (x) || x < param.min || x > param.max)
        return what + " is outside " + juce::String (param.min) + " to " + juce::String (param.max);
    plain = x;
    return {};
}

juce::String readEntry (juce::var const& entry, std::vector<ParamSpec> const& params, juce::String const& bypassId,
                        Preset& preset)
{
    auto* object = entry.getDynamicObject();
    if (object == nullptr || entry.isArray())
        return "not an object";

    for (auto const& property : object->getProperties())
        if (! juce::StringArray { "name", "group", "settings" }.contains (property.name.toString()))
            return "unknown key \"" + property.name.toString().substring (0, 40) + "\"";

    // A missing key reads as an empty var, so one test covers both an absent name and one of the
    // wrong type.
    auto const& name = entry["name"];
    if (! name.isString())
        return "no \"name\" text";
    if (auto const problem = nameProblem (name.toString()); problem.isNotEmpty())
        return problem;

    auto const& group = entry["group"];
    // Unlike the name, the group may be empty, and its length is taken before trimming, so outer
    // spaces count.
    if (! group.isString() || group.toString().length() > maxNameLength)
        return "no \"group\" text of at most " + juce::String (maxNameLength) + " characters";

    auto* settings = entry["settings"].getDynamicObject();
    if (settings == nullptr || entry["settings"].isArray())
        return "no \"settings\" object";

    // Set only once name and group have passed. parseSet quotes the name if it is there, so an
    // entry that fails earlier is known by its number alone.
    preset.name = name.toString().trim();
    preset.group = group.toString().trim();
    // Fills every slot first, so a setting the file leaves out keeps its default, or off for a
    // switch.
    preset.values = baseValues (params);

    for (auto const& setting : settings->getProperties())
    {
        auto const id = setting.name.toString();
        size_t i = 0;
        while (i < params.size() && params[i].id != id)
            ++i;
        if (i == params.size())
            return "unknown setting \"" + id.substring (0, 40) + "\"";
        if (id == bypassId)
            return "\"" + id + "\" is the host's switch, which a preset leaves alone";
        if (auto const problem = valueOf (params[i], setting.value, preset.values[i]); problem.isNotEmpty())
            return problem;
    }

    return {};
}

// The text as JSON within its size and depth, or the reason it is not.
juce::String readJson (juce::String const& text, int maxBytes, int maxDepth, juce::var& parsed)
{
    // Counted in UTF-8 bytes, not characters, and tested first so that the depth scan and the
    // parser only meet text of bounded size.
    if ((int) text.getNumBytesAsUTF8() > maxBytes)
        return "larger than " + juce::String (maxBytes / 1024) + " KiB";
    if (nestingDepth (text) > maxDepth)
        return "nested deeper than a preset file";

    auto const result = juce::JSON::parse (text, parsed);
    if (result.failed())
        return "not JSON: " + result.getErrorMessage().upToFirstOccurrenceOf ("\n", false, false);
    return {};
}

Parsed failed (juce::String const& why)
{
    Parsed p;
    p.error = why;
    return p;
}

} // namespace

juce::String nameProblem (juce::String const& name)
{
    // Outer whitespace is dropped before the tests, as readEntry does when it stores the name: a
    // tab at the end passes, one in the middle is refused.
    auto const trimmed = name.trim();
    if (trimmed.isEmpty())
        return "a preset needs a name";
    if (trimmed.length() > maxNameLength)
        return "a preset's name has at most " + juce::String (maxNameLength) + " characters";
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return "a preset's name holds no control characters";
    return {};
}

std::vector<float> baseValues (std::vector<ParamSpec> const& params)
{
    std::vector<float> values;
    for (auto const& param : params)
        values.push_back (param.isSwitch() ? 0.0f : param.defaultValue);
    return values;
}

Parsed parseSet (juce::String const& text, std::vector<ParamSpec> const& params, juce::String const& bypassId)
{
    juce::var parsed;
    if (auto const problem = readJson (text, maxSetBytes, 4, parsed); problem.isNotEmpty())
        return failed (problem);

    auto* top = parsed.getDynamicObject();
    auto const* list = parsed["presets"].getArray();
    if (top == nullptr || list == nullptr || top->getProperties().size() != 1)
        return failed ("not an object holding only a \"presets\" list");

    Parsed out;
    std::set<juce::String> names;

    for (int i = 0; i < list->size(); ++i)
    {
        Preset preset;
        auto const problem = readEntry (list->getReference (i), params, bypassId, preset);
        // Built after readEntry so that it can carry the name, and counted from 1: a bad knob
        // value in the second entry gives: preset 2 ("Warm"): gain "x" is not a number.
        auto const label = "preset " + juce::String (i + 1)
                         + (preset.name.isNotEmpty() ? " (\"" + preset.name + "\")" : juce::String()) + ": ";

        if (problem.isNotEmpty())
            return failed (label + problem);
        // Names are compared trimmed and with case: "Warm" and "Warm " clash, "Warm" and "warm" do
        // not.
        if (! names.insert (preset.name).second)
            return failed (label + "a second preset of that name");
        out.presets.push_back (std::move (preset));
    }

    return out;
}

Parsed parseEntry (juce::String const& text, std::vector<ParamSpec> const& params, juce::String const& bypassId)
{
    juce::var parsed;
    if (auto const problem = readJson (text, maxEntryBytes, 2, parsed); problem.isNotEmpty())
        return failed (problem);

    Parsed out;
    out.presets.emplace_back();
    // The entry is filled in place; on a problem failed() returns a fresh result, so a half-filled
    // preset never reaches the caller.
    if (auto const problem = readEntry (parsed, params, bypassId, out.presets.back()); problem.isNotEmpty())
        return failed (problem);
    return out;
}

juce::String entryText (Preset const& preset, std::vector<ParamSpec> const& params, juce::String const& bypassId)
{
    auto* settings = new juce::DynamicObject();
    // The var takes shared ownership of the raw object, which frees it once the last var holding
    // it is gone.
    juce::var const settingsVar (settings);

    for (size_t i = 0; i < params.size() && i < preset.values.size(); ++i)
    {
        auto const& param = params[i];
        auto const v = preset.values[i];

        if (param.id == bypassId)
            continue;
        // Rounded, then limited to the list: with three choices 1.6 and 7 both give the label at
        // index 2. Written as a label, the choice is found again by its text even if the list's
        // order changes.
        if (param.isChoice())
            settings->setProperty (param.id, param.choices[juce::jlimit (0, param.choices.size() - 1, (int) std::lround (v))]);
        else if (param.isSwitch())
            settings->setProperty (param.id, v > 0.5f ? 1 : 0);
        else
            settings->setProperty (param.id, (double) v);
    }

    auto* entry = new juce::DynamicObject();
    juce::var const entryVar (entry);
    entry->setProperty ("name", preset.name);
    entry->setProperty ("group", preset.group);
    entry->setProperty ("settings", settingsVar);
    return juce::JSON::toString (entryVar) + "\n";
}

} // namespace kx::presetFormat

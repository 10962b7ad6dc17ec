/*
 * Turns an id and a typed value into a parameter's index and the plain number to set. Switches
 * take fixed words, choices take a label or an index, and the rest take a number, which is limited
 * to the parameter's range. An error means the value must not be used; a warning means it was
 * limited and can be.
 */
#include "ParamAssignment.h"

#include "NumberText.h"

#include <algorithm>

namespace render
{
namespace
{

juce::String validIds (std::vector<kx::ParamSpec> const& params)
{
    juce::StringArray ids;
    for (auto const& p : params)
        ids.add (p.id);
    return ids.joinIntoString (", ");
}

} // namespace

Assignment assign (std::vector<kx::ParamSpec> const& params, juce::String const& id, juce::String const& text)
{
    Assignment a;
    auto const found = std::find_if (params.begin(), params.end(), [&id] (auto const& p) { return p.id == id; });
    if (found == params.end())
    {
        a.error = "unknown parameter \"" + id + "\"; valid ids: " + validIds (params);
        return a;
    }

    auto const& param = *found;
    // Set before the text is examined, so a valid index can come together with an error.
    a.index = (int) std::distance (params.begin(), found);
    auto const word = text.trim().toLowerCase();

    if (param.isSwitch())
    {
        if (word == "1" || word == "on" || word == "true")
            a.plain = 1.0f;
        else if (word == "0" || word == "off" || word == "false")
            a.plain = 0.0f;
        else
            a.error = id + " is a switch: expected 0, 1, on, off, true or false, got \"" + text + "\"";
        return a;
    }

    // A label wins over an index: labels such as "4" or "12" are what a user means by them.
    auto lowest = param.min, highest = param.max;
    if (param.isChoice())
    {
        for (int i = 0; i < param.choices.size(); ++i)
            if (param.choices[i].trim().toLowerCase() == word)
            {
                a.plain = (float) i;
                return a;
            }
        // From here an index is treated like a number with its own range. The maximum keeps the
        // limits in order when the list of choices is empty.
        lowest = 0.0f;
        highest = (float) juce::jmax (0, param.choices.size() - 1);
    }

    auto const number = parseNumber (text);
    if (! number)
    {
        a.error = param.isChoice()
                      ? id + " expects one of " + param.choices.joinIntoString (", ") + " or an index, got \"" + text + "\""
                      : id + " expects a number, got \"" + text + "\"";
        return a;
    }

    auto const value = *number;
    // Checked before limiting, so "1.5" is an error and is not rounded to a neighbouring choice.
    if (param.isChoice() && value != std::floor (value))
    {
        a.error = id + " expects a whole index, got \"" + text + "\"";
        return a;
    }

    // Compared as the float the parameter holds, so that typing a bound such as 0.02 is no
    // excursion past the float nearest to it.
    auto const typed = (float) value;
    // With three choices, "5" that matches no label is limited to index 2 and gives a warning, as
    // does "-1", which becomes 0.
    a.plain = juce::jlimit (lowest, highest, typed);
    // An exact comparison is right here: jlimit returns the typed value itself unless it lies
    // outside the limits.
    if (a.plain != typed)
        a.warning = id + "=" + text.trim() + " is outside " + juce::String (lowest) + " to "
                  + juce::String (highest) + "; using " + juce::String (a.plain);
    return a;
}

} // namespace render

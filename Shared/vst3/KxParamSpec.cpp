/*
 * Builds choice entries and settles which mapping an entry really uses, turning a code or unit
 * that does not suit its range into linear.
 */
#include "KxParamSpec.h"

namespace kx
{

ParamSpec ParamSpec::pick (juce::String const& id, juce::String const& name,
                           juce::StringArray const& choices, int unused)
{
    juce::ignoreUnused (unused);

    ParamSpec s;
    s.id = id;
    s.name = name;
    s.kind = choice;
    s.choices = choices;
    s.min = 0.0f;
    // Five choices give 0..4; with one or none the maximum stays 1, so the range is never empty.
    s.max = (float) juce::jmax (1, choices.size() - 1);
    s.defaultValue = 0.0f;
    return s;
}

int ParamSpec::mapping() const
{
    int code = mappingCode;

    if (code == fromUnit)
    {
        auto const u = unit.trim().toLowerCase();

        if (u == "hz" || u == "khz")
            code = logarithmic;
        else if (u == "ms" || u == "s" || u == "sec")
            code = time;
        else if (u == "db")
            code = decibel;
        else
            code = linear;
    }

    // A logarithmic spread needs a range that stays above zero.
    if (code == logarithmic && ! (min > 0.0f && max > min))
        code = linear;

    // Choices and switches are linear too, whatever code or unit they carry.
    if (kind != continuous || ! (max > min))
        return linear;

    return code;
}

} // namespace kx

/*
 * Turns the settings table into host parameters, one for each entry and in table order, so a
 * parameter's index is also its position in the board's settings array.
 */
#include "FxParams.h"

namespace fxp
{
namespace
{

int mappingOf (Spread s)
{
    using M = kx::ParamSpec::Mapping;
    switch (s)
    {
        case Spread::logarithmic: return M::logarithmic;
        case Spread::time: return M::time;
        case Spread::decibel: return M::decibel;
        // Leaves the switch for the return below, which also catches a value outside the enum.
        case Spread::linear: break;
    }
    return M::linear;
}

kx::ParamSpec paramOf (Setting const& s)
{
    if (s.kind == Kind::pick)
    {
        juce::StringArray labels;
        for (int i = 0; i < s.labelCount; ++i)
            labels.add (s.labels[(size_t) i]);
        return kx::ParamSpec::pick (s.id, s.name, labels);
    }

    kx::ParamSpec param;
    param.id = s.id;
    // Knob names may hold bytes beyond ASCII, such as the U+2212 minus in the octave levels, hence
    // the explicit decoding.
    param.name = juce::String::fromUTF8 (s.name);
    if (s.kind == Kind::toggle)
    {
        param.kind = kx::ParamSpec::toggle;
        param.defaultValue = s.def;
        return param;
    }
    param.kind = kx::ParamSpec::continuous;
    param.min = s.min;
    param.max = s.max;
    param.defaultValue = s.def;
    param.unit = s.unit;
    param.mappingCode = mappingOf (s.spread);
    return param;
}

} // namespace

std::vector<kx::ParamSpec> list()
{
    std::vector<kx::ParamSpec> params;
    params.reserve (SETTINGS.size());
    for (auto const& s : SETTINGS)
        params.push_back (paramOf (s));
    return params;
}

} // namespace fxp

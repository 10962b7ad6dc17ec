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
        case Spread::linear: break;
    }
    return M::linear;
}

kx::ParamSpec specOf (Setting const& s)
{
    if (s.kind == Kind::pick)
    {
        juce::StringArray labels;
        for (int i = 0; i < s.labelCount; ++i)
            labels.add (s.labels[(size_t) i]);
        return kx::ParamSpec::pick (s.id, s.name, labels);
    }

    kx::ParamSpec spec;
    spec.id = s.id;
    spec.name = juce::String::fromUTF8 (s.name);
    if (s.kind == Kind::toggle)
    {
        spec.kind = kx::ParamSpec::toggle;
        spec.defaultValue = s.def;
        return spec;
    }
    spec.kind = kx::ParamSpec::continuous;
    spec.min = s.min;
    spec.max = s.max;
    spec.defaultValue = s.def;
    spec.unit = s.unit;
    spec.mappingCode = mappingOf (s.spread);
    return spec;
}

} // namespace

std::vector<kx::ParamSpec> list()
{
    std::vector<kx::ParamSpec> specs;
    specs.reserve (SETTINGS.size());
    for (auto const& s : SETTINGS)
        specs.push_back (specOf (s));
    return specs;
}

} // namespace fxp

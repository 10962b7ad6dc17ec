#pragma once

#include "Promises.h"

#include "Shared/vst3/KxBridge.h"

#include <cmath>

namespace fuzz
{

// The editor as the bridge sees it, holding the bridge to its promises towards the page: only
// state records go out, each valid JSON with nothing but finite numbers in it, and the editor is
// asked only for sane sizes. Writing and reading back every record as JSON is the slowest part of
// a message: a target may leave it to the last record, with `everyRecordAsJson` false.
struct PageView : kx::BridgeView
{
    explicit PageView (bool everyRecordAsJson = true) : jsonEach (everyRecordAsJson) {}

    void emit (juce::Identifier const& eventId, juce::var const& payload) override
    {
        require (eventId.toString() == "kxState", "only state records go to the page");
        requireFiniteNumbers (payload);
        last = payload;

        if (jsonEach)
            requireJson (payload);
    }

    // The last record sent, if any, is valid JSON.
    void requireLastAsJson() const
    {
        if (! last.isVoid())
            requireJson (last);
    }

    static void requireJson (juce::var const& record)
    {
        auto const text = juce::JSON::toString (record, true);
        require (juce::JSON::parse (text).isObject(), "a record is valid JSON");
    }

    void resizeTo (int width, int height) override
    {
        require (width > 0 && height > 0 && width < 20000 && height < 20000, "a sane editor size");
    }

    static void requireFiniteNumbers (juce::var const& v)
    {
        if (v.isDouble())
            require (std::isfinite ((double) v), "numbers in a record are finite");
        if (auto* object = v.getDynamicObject())
            for (auto const& property : object->getProperties())
                requireFiniteNumbers (property.value);
        if (auto* array = v.getArray())
            for (auto const& item : *array)
                requireFiniteNumbers (item);
    }

private:
    bool jsonEach;
    juce::var last;
};

} // namespace fuzz

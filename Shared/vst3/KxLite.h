#pragma once

#include <functional>
#include <vector>

namespace kx
{

// An edition's recipe for driving a larger engine: a value for every one of the engine's settings,
// and links that carry each of the edition's parameters into them.
struct Lite
{
    struct Link
    {
        int index = 0;                                 // edition parameter in the snapshot
        std::function<void (float, float*)> write;     // (value, engine settings)
    };

    std::vector<float> fixed;
    std::vector<Link> links;

    void link (int index, std::function<void (float, float*)> write);
    void link (int index, int position);               // copies the value to that setting unchanged
    void hold (int position, float value);             // ignored beyond the list

    // The engine's full settings for the edition's parameter values: fixed values, then links.
    void build (float const* params, float* settings) const;
};

} // namespace kx

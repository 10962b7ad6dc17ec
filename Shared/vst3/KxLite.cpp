/*
 * Expands an edition's few parameters into a larger engine's settings: link() and hold() set up
 * the recipe, then build() applies it without changing it.
 */
#include "KxLite.h"

#include <algorithm>

namespace kx
{

void Lite::link (int index, std::function<void (float, float*)> write)
{
    links.push_back ({ index, std::move (write) });
}

void Lite::link (int index, int position)
{
    link (index, [position] (float value, float* settings) { settings[position] = value; });
}

void Lite::hold (int position, float value)
{
    if (position >= 0 && (size_t) position < fixed.size())
        fixed[(size_t) position] = value;
}

void Lite::build (float const* params, float* settings) const
{
    std::copy (fixed.begin(), fixed.end(), settings);
    if (params == nullptr)   // an edition without parameters has nothing to link
        return;
    // Links run in the order added; where two write one setting, the later wins.
    for (auto const& l : links)
        l.write (params[l.index], settings);
}

} // namespace kx

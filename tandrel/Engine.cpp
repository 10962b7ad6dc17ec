/*
 * Puts the board behind the shell's interface: tail length passes straight through, and the report
 * becomes properties, the first value as an int.
 */
#include "Engine.h"

namespace tandrel
{

Engine::Engine() : kx::fx::Processor (board) {}

double Engine::tailSeconds (float const* settings) const
{
    return board.tailSeconds (settings);
}

void Engine::extra (juce::DynamicObject& out)
{
    auto const values = board.report();
    out.setProperty (Board::REPORT_KEYS[0], (int) values[0]);
    for (size_t i = 1; i < values.size(); ++i)
        out.setProperty (Board::REPORT_KEYS[i], (double) values[i]);
}

} // namespace tandrel

#pragma once

#include "Board.h"

#include "../Shared/vst3/KxFxProcessor.h"

#include <initializer_list>

namespace tandrel
{

namespace detail
{
// Comes first among the engine's bases, so that the board exists before the frame's adapter.
struct BoardHolder
{
    Board board;
};
} // namespace detail

// The board as the shell sees it: the engine interface over the board, with the board's report
// under the page's keys.
class Engine : private detail::BoardHolder, public kx::fx::Processor
{
public:
    Engine();

    static constexpr double TAIL_MAX = Board::TAIL_MAX;

    double tailSeconds (float const* settings) const override;

    // See Board::leaveOut.
    void leaveOut (std::initializer_list<int> switches) noexcept { board.leaveOut (switches); }

protected:
    void extra (juce::DynamicObject& out) override;
};

} // namespace tandrel

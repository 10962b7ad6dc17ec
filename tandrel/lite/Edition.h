#pragma once

#include "../../Shared/vst3/KxConfig.h"
#include "../../Shared/vst3/KxLite.h"

// "Lumenor Tandrel Lite": the full board behind eight host parameters.
namespace tandrel::lite
{

// The edition as the shell sees it: its eight parameters, its page and its engine.
kx::Config edition();

// The edition's recipe for the board: every setting at the list's default, the effects this
// edition does not offer and tempo sync held off, and the eight host parameters linked in order.
kx::Lite recipe();

} // namespace tandrel::lite

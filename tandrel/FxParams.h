#pragma once

#include "../Shared/vst3/KxParamSpec.h"

#include <vector>

// The full board's settings: one list, in a fixed order. The board reads its settings array by
// these positions, never by id.
namespace fxp
{

enum Pos : int
{
    ocSub1, ocSub2, ocUp, ocDry,
    phRate, phDepth, phCentre, phFeedback, phMix,
    flRate, flDepth, flManual, flFeedback, flMix,
    chRate, chDepth, chTone, chMix,
    vbRate, vbDepth, vbRise,
    trRate, trDepth, trShape,
    roDrive, roBalance, roDist,
    tempo, mix, out,
    phStages, chMode, trType, roSpeed,
    ocOn, phOn, flOn, chOn, vbOn, trOn, roOn,
    sync, bypass,
    count
};

static_assert (count == 43);

// A new copy of the 43 entries, in position order.
std::vector<kx::ParamSpec> list();

} // namespace fxp

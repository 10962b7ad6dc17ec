/*
 * Builds the small edition by narrowing the full board rather than having an engine of its own.
 * The recipe gives the board's settings fixed values and links eight of them to host parameters by
 * index; the description lists those eight parameters for the host. Both lists must keep the same
 * order, or a host knob would move another setting.
 */
#include "Edition.h"

#include "../Engine.h"
#include "../FxParams.h"

#include "../../Shared/vst3/KxLiteEngine.h"

#include <KxWeb.h>   // generated from the edition's page folder at build time

namespace tandrel::lite
{
namespace
{

// The board's effects the edition leaves out: their switches are held off for good.
constexpr std::initializer_list<int> LEFT_OUT { fxp::ocOn, fxp::flOn, fxp::vbOn, fxp::roOn };

// The edition's engine: the board driven through the recipe.
std::unique_ptr<kx::Engine> makeEngine()
{
    auto board = std::make_unique<tandrel::Engine>();
    // Done while the concrete board is still at hand, before the engine takes ownership of it.
    board->leaveOut (LEFT_OUT);
    return std::make_unique<kx::LiteEngine> (recipe(), std::move (board));
}

} // namespace

kx::Lite recipe()
{
    kx::Lite recipe;
    // One value per setting in the list's order, so an fxp position is also an index here.
    for (auto const& param : fxp::list())
        recipe.fixed.push_back (param.defaultValue);

    for (int off : LEFT_OUT)
        recipe.hold (off, 0.0f);
    recipe.hold (fxp::sync, 0.0f);

    // Host parameter index first, board position second: parameter 3 drives fxp::phMix, the fourth
    // entry in edition().
    recipe.link (0, fxp::chOn);
    recipe.link (1, fxp::chMix);
    recipe.link (2, fxp::phOn);
    recipe.link (3, fxp::phMix);
    recipe.link (4, fxp::trOn);
    recipe.link (5, fxp::trDepth);
    recipe.link (6, fxp::mix);
    recipe.link (7, fxp::bypass);
    return recipe;
}

kx::Config edition()
{
    kx::Config c;
    c.editorHeight = 560;

    auto const board = fxp::list();
    struct Exposed { int position; char const* name; };
    for (auto [position, name] : { Exposed { fxp::chOn, "Chorus" }, Exposed { fxp::chMix, "Chorus mix" },
                                   Exposed { fxp::phOn, "Phaser" }, Exposed { fxp::phMix, "Phaser mix" },
                                   Exposed { fxp::trOn, "Tremolo" }, Exposed { fxp::trDepth, "Tremolo depth" },
                                   Exposed { fxp::mix, "Mix" }, Exposed { fxp::bypass, "Bypass" } })
    {
        // A copy of the board's own entry: only the name changes, while id, range and default stay
        // the same.
        auto param = board[(size_t) position];
        param.name = name;
        c.params.push_back (std::move (param));
    }

    c.engineBypass = true;
    c.resourceNames = KxWeb::namedResourceList;
    c.resourceCount = KxWeb::namedResourceListSize;
    c.getResource = KxWeb::getNamedResource;
    c.getResourceFilename = KxWeb::getNamedResourceOriginalFilename;
    c.engineFactory = makeEngine;
    return c;
}

} // namespace tandrel::lite

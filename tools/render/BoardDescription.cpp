#include "BoardDescription.h"

#include "tandrel/Engine.h"
#include "tandrel/FxParams.h"

namespace render
{

kx::Config boardDescription()
{
    kx::Config c;
    c.params = fxp::list();
    c.engineBypass = true;   // the board glides its own `bypass` setting
    c.engineFactory = [] { return std::unique_ptr<kx::Engine> (std::make_unique<tandrel::Engine>()); };
    return c;
}

} // namespace render

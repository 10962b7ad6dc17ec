#include "Descriptions.h"

// The edition this test program links: two parameters and a recording engine.
kx::Config kx::describePlugin()
{
    return descriptions::effect ({ descriptions::knob ("level", 0, 100, 50, "%"), descriptions::toggle ("bypass") });
}

// The edition a program of "Lumenor Tandrel" (its application, VST3 and LV2) is made of.

#include "Edition.h"

kx::Config kx::describePlugin()
{
    return tandrel::full::edition();
}

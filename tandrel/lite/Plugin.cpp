// The edition a program of "Lumenor Tandrel Lite" (its application, VST3 and LV2) is made of.

#include "Edition.h"

kx::Config kx::describePlugin()
{
    return tandrel::lite::edition();
}

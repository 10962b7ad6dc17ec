#pragma once

// The plug-in shell: one processor for every edition, configured by the edition's description.
#include "KxConfig.h"
#include "KxEngine.h"
#include "KxHostInfo.h"
#include "KxParamSpec.h"
#include "KxShellProcessor.h"

#pragma once

// The effect frame that every effect engine of the series is built on.
#include "KxEngine.h"
#include "KxFxFrame.h"
#include "KxFxProcessor.h"

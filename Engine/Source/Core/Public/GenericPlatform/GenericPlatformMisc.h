#pragma once

// FGenericPlatformMisc lives with its platform alias.
#include "HAL/PlatformMisc.h"

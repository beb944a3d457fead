#pragma once

// UAimOffsetBlendSpaceFactory1D is declared with the other animation asset factories.
#include "Factories/AnimationAssetFactories.h"

#pragma once

// UAimOffsetBlendSpaceFactoryNew is declared with the other animation asset factories.
#include "Factories/AnimationAssetFactories.h"

#pragma once

// UAnimSequenceFactory is declared with the other animation asset factories.
#include "Factories/AnimationAssetFactories.h"

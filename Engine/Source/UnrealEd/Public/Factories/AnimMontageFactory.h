#pragma once

// UAnimMontageFactory is declared with the other animation asset factories.
#include "Factories/AnimationAssetFactories.h"

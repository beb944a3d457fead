#pragma once

// UMaterialInstanceConstantFactoryNew is declared with the other material factories.
#include "Factories/MaterialFactoryNew.h"

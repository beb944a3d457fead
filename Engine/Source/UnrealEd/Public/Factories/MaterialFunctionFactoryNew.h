#pragma once

// UMaterialFunctionFactoryNew is declared with the other material factories.
#include "Factories/MaterialFactoryNew.h"

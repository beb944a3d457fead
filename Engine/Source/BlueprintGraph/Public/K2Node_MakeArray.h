#pragma once

#include "K2Node_MakeContainer.h"

#pragma once

#include "AnimGraphNodes.h"

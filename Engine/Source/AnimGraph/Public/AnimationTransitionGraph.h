#pragma once

#include "AnimationGraph.h"

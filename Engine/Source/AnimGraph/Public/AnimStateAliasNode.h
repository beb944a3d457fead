#pragma once

#include "AnimStateNodes.h"

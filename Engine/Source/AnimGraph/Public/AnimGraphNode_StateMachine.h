#pragma once

#include "AnimGraphNode_StateMachineBase.h"

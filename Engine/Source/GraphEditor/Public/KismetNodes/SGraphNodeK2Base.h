#pragma once

#include "SGraphNode.h"

/** The base of the widgets of Blueprint (K2) nodes. */
class SGraphNodeK2Base : public SGraphNode
{
};

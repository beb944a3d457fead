#pragma once

#include "CoreMinimal.h"
#include "Animation/BlendSpace.h"

/** A two-axis blend space of additive aim poses (yaw and pitch). */
class UAimOffsetBlendSpace : public UBlendSpace
{
	DECLARE_CLASS(UAimOffsetBlendSpace, UBlendSpace)
public:
	UAimOffsetBlendSpace() = default;
};

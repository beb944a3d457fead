#pragma once

#include "CoreMinimal.h"
#include "Animation/BlendSpace1D.h"

/** A one-axis blend space of additive aim poses. */
class UAimOffsetBlendSpace1D : public UBlendSpace1D
{
	DECLARE_CLASS(UAimOffsetBlendSpace1D, UBlendSpace1D)
public:
	UAimOffsetBlendSpace1D() = default;
};

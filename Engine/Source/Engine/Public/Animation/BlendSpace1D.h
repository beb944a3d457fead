#pragma once

#include "CoreMinimal.h"
#include "Animation/BlendSpace.h"

/** A blend space with one axis (x); samples keep y at 0. */
class UBlendSpace1D : public UBlendSpace
{
	DECLARE_CLASS(UBlendSpace1D, UBlendSpace)
public:
	UBlendSpace1D() = default;

	bool bScaleAnimation = false;

	virtual int32 GetNumAxes() const override { return 1; }
};

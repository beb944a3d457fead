#pragma once

#include "CoreMinimal.h"

/** What an anim sequence's source data holds, read-only. */
class IAnimationDataModel
{
public:
	virtual ~IAnimationDataModel() = default;

	virtual int32 GetNumberOfFrames() const = 0;
	/** Frames plus one: a key at each frame boundary. */
	virtual int32 GetNumberOfKeys() const = 0;
	virtual int32 GetNumBoneTracks() const = 0;
	virtual int32 GetNumberOfFloatCurves() const = 0;
	virtual int32 GetFrameRate() const = 0;
	virtual float GetPlayLength() const = 0;
};

#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimCompositeBase.h"

/** Sequences played one after another on a single track. */
class UAnimComposite : public UAnimCompositeBase
{
	DECLARE_CLASS(UAnimComposite, UAnimCompositeBase)
public:
	UAnimComposite() = default;

	FAnimTrack AnimationTrack;

	/** The track's length (the stored length while the track is empty). */
	virtual float GetPlayLength() const override;
};

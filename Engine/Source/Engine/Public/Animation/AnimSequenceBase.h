#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimationAsset.h"
#include "Animation/AnimTypes.h"

class IAnimationDataModel;
class UAnimDataModel;

/** A sequence that plays over time: it has a length, a rate scale, notifies and notify tracks. */
class UAnimSequenceBase : public UAnimationAsset
{
	DECLARE_CLASS(UAnimSequenceBase, UAnimationAsset)
public:
	UAnimSequenceBase() = default;

	TArray<FAnimNotifyEvent> Notifies;
	TArray<FAnimNotifyTrack> AnimNotifyTracks;
	/** Length in seconds when nothing else decides it (see GetPlayLength). */
	float SequenceLength = 0.0f;
	float RateScale = 1.0f;
	bool bLoop = false;
	/** Source data; only anim sequences have one. */
	UAnimDataModel* DataModel = nullptr;

	virtual float GetPlayLength() const override { return SequenceLength; }
	void SetPlayLength(float NewLength) { SequenceLength = NewLength; }

	/** The data model, or nullptr when the sequence has none. */
	IAnimationDataModel* GetDataModel() const;

	/** Makes the first notify track ("1", white) when there is none. */
	void InitializeNotifyTrack();
	/** Orders the notifies by trigger time (stable for equal times). */
	void SortNotifies();
	/** Rebuilds each track's notify list after the notify list changed; a notify on a missing track moves to the last one. */
	void RefreshCacheData();
	/** Finds the notify indices whose name matches (letter case ignored). */
	void GetNotifyIndicesByName(FName NotifyName, TArray<int32>& OutIndices) const;
};

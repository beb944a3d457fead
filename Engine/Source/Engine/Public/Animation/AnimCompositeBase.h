#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimSequenceBase.h"

/** One piece of a track: a part of an animation, played at a rate, a number of times. */
struct FAnimSegment
{
	DECLARE_STRUCT(FAnimSegment)

	UAnimSequenceBase* AnimReference = nullptr;
	/** Where the segment starts in its track. */
	float StartPos = 0.0f;
	float AnimStartTime = 0.0f;
	float AnimEndTime = 0.0f;
	float AnimPlayRate = 1.0f;
	int32 LoopingCount = 1;

	UAnimSequenceBase* GetAnimReference() const { return AnimReference; }
	/** With bInitialize the segment plays the whole animation once at rate 1. */
	void SetAnimReference(UAnimSequenceBase* InAnimReference, bool bInitialize = false);
	/** Rate of the segment times the animation's rate scale; a rate of (nearly) zero counts as 1. */
	float GetValidPlayRate() const;
	/** Seconds the segment takes in its track. */
	float GetLength() const;
	float GetEndPos() const { return StartPos + GetLength(); }
	bool IsIncluded(float InTime) const { return InTime >= StartPos && InTime < GetEndPos(); }
};

/** A row of segments. */
struct FAnimTrack
{
	DECLARE_STRUCT(FAnimTrack)

	TArray<FAnimSegment> AnimSegments;

	/** End of the last segment. */
	float GetLength() const;
	/** Puts the segments end to end from 0, in order. */
	void LayoutSegments();
	/** The segment playing at the time, or INDEX_NONE. */
	int32 GetSegmentIndexAtTime(float InTime) const;
	bool IsEmpty() const { return AnimSegments.Num() == 0; }
};

/** Sequences built from segments of other sequences. */
class UAnimCompositeBase : public UAnimSequenceBase
{
	DECLARE_CLASS(UAnimCompositeBase, UAnimSequenceBase)
public:
	UAnimCompositeBase() = default;
};

/*
 * Registers the segment and track structs and the abstract composite base with reflection, and
 * computes their timing. A segment plays AnimStartTime to AnimEndTime of one sequence,
 * LoopingCount times, at a combined rate. LayoutSegments places segments end to end by setting
 * each StartPos.
 */
#include "Animation/AnimCompositeBase.h"

#include "UObject/UnrealType.h"

IMPLEMENT_STRUCT(FAnimSegment, TEXT("/Script/Engine"))
void FAnimSegment::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("AnimReference"), &FAnimSegment::AnimReference);
	R.Property(TEXT("StartPos"), &FAnimSegment::StartPos);
	R.Property(TEXT("AnimStartTime"), &FAnimSegment::AnimStartTime);
	R.Property(TEXT("AnimEndTime"), &FAnimSegment::AnimEndTime);
	R.Property(TEXT("AnimPlayRate"), &FAnimSegment::AnimPlayRate);
	R.Property(TEXT("LoopingCount"), &FAnimSegment::LoopingCount);
}

void FAnimSegment::SetAnimReference(UAnimSequenceBase* InAnimReference, bool bInitialize)
{
	AnimReference = InAnimReference;
	// With bInitialize and a sequence, the segment covers the whole sequence once at rate 1;
	// otherwise only the reference changes.
	if (bInitialize && AnimReference)
	{
		AnimStartTime = 0.0f;
		AnimEndTime = AnimReference->GetPlayLength();
		AnimPlayRate = 1.0f;
		LoopingCount = 1;
	}
}

float FAnimSegment::GetValidPlayRate() const
{
	const float SeqPlayRate = AnimReference ? AnimReference->RateScale : 1.0f;
	const float FinalPlayRate = SeqPlayRate * AnimPlayRate;
	// A combined rate near zero would make GetLength divide by zero, so it falls back to 1.
	return FMath::Abs(FinalPlayRate) <= 1.e-8f ? 1.0f : FinalPlayRate;
}

float FAnimSegment::GetLength() const
{
	// Example: 2 loops of 0 to 1.5 at rate -0.5 last 2 * 1.5 / 0.5 = 6; the absolute value keeps
	// reverse play from giving a negative length.
	return ((float)LoopingCount * (AnimEndTime - AnimStartTime)) / FMath::Abs(GetValidPlayRate());
}

IMPLEMENT_STRUCT(FAnimTrack, TEXT("/Script/Engine"))
void FAnimTrack::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("AnimSegments"), &FAnimTrack::AnimSegments);
}

float FAnimTrack::GetLength() const
{
	float TotalLength = 0.0f;
	for (const FAnimSegment& Segment : AnimSegments)
	{
		// Takes the furthest end rather than a sum, so overlapping or unordered segments still
		// give the track's true extent.
		TotalLength = FMath::Max(TotalLength, Segment.GetEndPos());
	}
	return TotalLength;
}

void FAnimTrack::LayoutSegments()
{
	float RunningTime = 0.0f;
	for (FAnimSegment& Segment : AnimSegments)
	{
		// Each StartPos is the sum of lengths before it: lengths 2 and 3 give starts 0 and 2.
		Segment.StartPos = RunningTime;
		RunningTime += Segment.GetLength();
	}
}

int32 FAnimTrack::GetSegmentIndexAtTime(float InTime) const
{
	for (int32 Index = 0; Index < AnimSegments.Num(); ++Index)
	{
		// Segments are checked in array order, and the first match wins.
		if (AnimSegments[Index].IsIncluded(InTime))
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

IMPLEMENT_CLASS(UAnimCompositeBase, TEXT("/Script/Engine"), CLASS_Abstract)
void UAnimCompositeBase::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimLinkableElement.h"
#include "Math/Color.h"

class UAnimNotify;
class UAnimNotifyState;

/**
 * One notify of a sequence: a named event, or one that runs a notify object, or a state notify
 * with a duration and an end link. Its trigger time is its link's time plus an offset.
 */
struct FAnimNotifyEvent : public FAnimLinkableElement
{
	DECLARE_STRUCT(FAnimNotifyEvent)

	float TriggerTimeOffset = 0.0f;
	float EndTriggerTimeOffset = 0.0f;
	float TriggerWeightThreshold = 0.00001f;
	FName NotifyName;
	UAnimNotify* Notify = nullptr;
	UAnimNotifyState* NotifyStateClass = nullptr;
	float Duration = 0.0f;
	FAnimLinkableElement EndLink;
	float NotifyTriggerChance = 1.0f;
	int32 TrackIndex = 0;
	FLinearColor NotifyColor = FLinearColor(1.0f, 1.0f, 0.5f, 1.0f);

	float GetTriggerTime() const;
	float GetEndTriggerTime() const;
	/** The state notify's length; 0 for a notify that has no state object. */
	float GetDuration() const;
	void SetDuration(float NewDuration);
	/** Moves the event (and keeps a state notify's end the same duration behind). */
	void SetTime(float NewTime, EAnimLinkMethod ReferenceFrame = EAnimLinkMethod::Absolute);

	bool operator<(const FAnimNotifyEvent& Other) const;
};

/** One row of the notify editor. */
struct FAnimNotifyTrack
{
	DECLARE_STRUCT(FAnimNotifyTrack)

	FAnimNotifyTrack() = default;
	FAnimNotifyTrack(FName InTrackName, FLinearColor InTrackColor)
		: TrackName(InTrackName)
		, TrackColor(InTrackColor)
	{
	}

	FName TrackName;
	FLinearColor TrackColor = FLinearColor::White;
	/** Indices into the sequence's notify list, rebuilt by RefreshCacheData (not saved). */
	TArray<int32> NotifyIndices;
};

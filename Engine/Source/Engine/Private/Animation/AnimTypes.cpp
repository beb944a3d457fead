/*
 * Registers the notify event and notify track structs and derives a notify's trigger window from
 * its linked start time. A state notify, one with NotifyStateClass set, spans Duration, and
 * EndLink is moved to start plus Duration whenever the time or duration is set. Other notifies end
 * where they start.
 */
#include "Animation/AnimTypes.h"

#include "Animation/AnimNotifies/AnimNotify.h"
#include "Animation/AnimNotifies/AnimNotifyState.h"
#include "Animation/AnimSequenceBase.h"
#include "UObject/UnrealType.h"

IMPLEMENT_STRUCT(FAnimNotifyEvent, TEXT("/Script/Engine"))
void FAnimNotifyEvent::StaticRegisterFields(FStructRegistrar& R)
{
	FAnimLinkableElement::RegisterLinkableFields<FAnimNotifyEvent>(R);
	R.Property(TEXT("TriggerTimeOffset"), &FAnimNotifyEvent::TriggerTimeOffset);
	R.Property(TEXT("EndTriggerTimeOffset"), &FAnimNotifyEvent::EndTriggerTimeOffset);
	R.Property(TEXT("TriggerWeightThreshold"), &FAnimNotifyEvent::TriggerWeightThreshold);
	R.Property(TEXT("NotifyName"), &FAnimNotifyEvent::NotifyName);
	R.Property(TEXT("Notify"), &FAnimNotifyEvent::Notify, CPF_InstancedReference);
	R.Property(TEXT("NotifyStateClass"), &FAnimNotifyEvent::NotifyStateClass, CPF_InstancedReference);
	R.Property(TEXT("Duration"), &FAnimNotifyEvent::Duration);
	R.Property(TEXT("EndLink"), &FAnimNotifyEvent::EndLink);
	R.Property(TEXT("NotifyTriggerChance"), &FAnimNotifyEvent::NotifyTriggerChance);
	R.Property(TEXT("TrackIndex"), &FAnimNotifyEvent::TrackIndex);
	R.Property(TEXT("NotifyColor"), &FAnimNotifyEvent::NotifyColor);
}

float FAnimNotifyEvent::GetTriggerTime() const
{
	return GetTime() + TriggerTimeOffset;
}

float FAnimNotifyEvent::GetEndTriggerTime() const
{
	if (NotifyStateClass == nullptr)
	{
		return GetTriggerTime();
	}
	// E.g. start 1.0, trigger offset 0.01, duration 0.5 and end offset -0.01 give an end of 1.5.
	return GetTriggerTime() + GetDuration() + EndTriggerTimeOffset;
}

float FAnimNotifyEvent::GetDuration() const
{
	// Duration counts only for state notifies; others report 0 whatever is stored.
	return NotifyStateClass ? Duration : 0.0f;
}

void FAnimNotifyEvent::SetDuration(float NewDuration)
{
	Duration = NewDuration;
	EndLink.SetTime(GetTime() + Duration);
}

void FAnimNotifyEvent::SetTime(float NewTime, EAnimLinkMethod ReferenceFrame)
{
	FAnimLinkableElement::SetTime(NewTime, ReferenceFrame);
	EndLink.SetTime(NewTime + Duration, ReferenceFrame);
}

bool FAnimNotifyEvent::operator<(const FAnimNotifyEvent& Other) const
{
	const float ATime = GetTriggerTime();
	const float BTime = Other.GetTriggerTime();
	// Nearly equal trigger times fall back to track index, so notifies at the same moment sort by
	// track.
	if (FMath::IsNearlyEqual(ATime, BTime))
	{
		return TrackIndex < Other.TrackIndex;
	}
	return ATime < BTime;
}

IMPLEMENT_STRUCT(FAnimNotifyTrack, TEXT("/Script/Engine"))
void FAnimNotifyTrack::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("TrackName"), &FAnimNotifyTrack::TrackName);
	R.Property(TEXT("TrackColor"), &FAnimNotifyTrack::TrackColor);
	// The per-track index list is transient and is rebuilt by RefreshCacheData, not saved.
	R.Property(TEXT("NotifyIndices"), &FAnimNotifyTrack::NotifyIndices, CPF_Transient);
}

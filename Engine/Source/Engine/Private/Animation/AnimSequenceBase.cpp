/*
 * Registers the shared sequence fields and keeps notify tracks in step with the notify list:
 * RefreshCacheData rebuilds each track's index list from the events' track indices.
 */
#include "Animation/AnimSequenceBase.h"

#include "Animation/AnimData/AnimDataModel.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UAnimSequenceBase, TEXT("/Script/Engine"), CLASS_Abstract)
void UAnimSequenceBase::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Notifies"), &UAnimSequenceBase::Notifies, CPF_Edit);
	R.Property(TEXT("AnimNotifyTracks"), &UAnimSequenceBase::AnimNotifyTracks);
	R.Property(TEXT("SequenceLength"), &UAnimSequenceBase::SequenceLength);
	R.Property(TEXT("RateScale"), &UAnimSequenceBase::RateScale, CPF_Edit);
	R.Property(TEXT("bLoop"), &UAnimSequenceBase::bLoop, CPF_Edit);
	R.Property(TEXT("DataModel"), &UAnimSequenceBase::DataModel, CPF_InstancedReference);
}

IAnimationDataModel* UAnimSequenceBase::GetDataModel() const
{
	return DataModel;
}

void UAnimSequenceBase::InitializeNotifyTrack()
{
	if (AnimNotifyTracks.Num() == 0)
	{
		// Only an empty track list gets this default track, named 1 and white.
		AnimNotifyTracks.Add(FAnimNotifyTrack(FName(TEXT("1")), FLinearColor::White));
	}
}

void UAnimSequenceBase::SortNotifies()
{
	// Orders by FAnimNotifyEvent::operator<, which compares trigger time and then track index.
	Notifies.StableSort();
}

void UAnimSequenceBase::RefreshCacheData()
{
	if (Notifies.Num() > 0)
	{
		InitializeNotifyTrack();
	}
	for (FAnimNotifyTrack& Track : AnimNotifyTracks)
	{
		Track.NotifyIndices.Reset();
	}
	for (int32 Index = 0; Index < Notifies.Num(); ++Index)
	{
		FAnimNotifyEvent& Event = Notifies[Index];
		if (!AnimNotifyTracks.IsValidIndex(Event.TrackIndex))
		{
			// With notifies present there is at least one track, so clamping always lands on a
			// real track, e.g. index 3 with one track becomes 0.
			Event.TrackIndex = FMath::Clamp(Event.TrackIndex, 0, AnimNotifyTracks.Num() - 1);
		}
		AnimNotifyTracks[Event.TrackIndex].NotifyIndices.Add(Index);
	}
}

void UAnimSequenceBase::GetNotifyIndicesByName(FName NotifyName, TArray<int32>& OutIndices) const
{
	for (int32 Index = 0; Index < Notifies.Num(); ++Index)
	{
		if (Notifies[Index].NotifyName == NotifyName)
		{
			// Appends to OutIndices without clearing it first.
			OutIndices.Add(Index);
		}
	}
}

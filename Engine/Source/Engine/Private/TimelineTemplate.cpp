/*
 * Registers the timeline track struct and the timeline template class with their fields, builds a
 * template's name from a timeline variable's name, and adds named tracks to the template. AddTrack
 * chooses one of four track lists by a kind word. It refuses any name already used in any of the
 * four lists, so a track name is unique across every kind of track.
 */
#include "Engine/TimelineTemplate.h"

#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_STRUCT(FTTTrackBase, TEXT("/Script/Engine"))
void FTTTrackBase::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("TrackName"), &FTTTrackBase::TrackName);
	R.Property(TEXT("bIsExternalCurve"), &FTTTrackBase::bIsExternalCurve);
	R.Property(TEXT("CurveObject"), &FTTTrackBase::CurveObject);
}

IMPLEMENT_CLASS(UTimelineTemplate, TEXT("/Script/Engine"), CLASS_None)
void UTimelineTemplate::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("TimelineLength"), &UTimelineTemplate::TimelineLength);
	R.Property(TEXT("bAutoPlay"), &UTimelineTemplate::bAutoPlay);
	R.Property(TEXT("bLoop"), &UTimelineTemplate::bLoop);
	R.Property(TEXT("bReplicated"), &UTimelineTemplate::bReplicated);
	R.Property(TEXT("bIgnoreTimeDilation"), &UTimelineTemplate::bIgnoreTimeDilation);
	R.Property(TEXT("TimelineGuid"), &UTimelineTemplate::TimelineGuid);
	R.Property(TEXT("VariableName"), &UTimelineTemplate::VariableName);
	R.Property(TEXT("EventTracks"), &UTimelineTemplate::EventTracks);
	R.Property(TEXT("FloatTracks"), &UTimelineTemplate::FloatTracks);
	R.Property(TEXT("VectorTracks"), &UTimelineTemplate::VectorTracks);
	R.Property(TEXT("LinearColorTracks"), &UTimelineTemplate::LinearColorTracks);
}

FString UTimelineTemplate::TimelineVariableNameToTemplateName(FName Name)
{
	// A variable named Timeline0 gives the template name Timeline0_Template.
	return Name.ToString() + TEXT("_Template");
}

bool UTimelineTemplate::AddTrack(const FString& Kind, FName TrackName)
{
	// The name check runs before the kind is looked at, so a taken name fails even when Kind is an
	// unknown word.
	for (const TArray<FTTTrackBase>* Tracks : {&EventTracks, &FloatTracks, &VectorTracks, &LinearColorTracks})
	{
		if (Tracks->ContainsByPredicate([TrackName](const FTTTrackBase& Track) { return Track.TrackName == TrackName; }))
		{
			return false;
		}
	}
	// Any word other than the four kinds leaves Target null, and the add is refused below.
	TArray<FTTTrackBase>* Target = Kind == TEXT("Event") ? &EventTracks : Kind == TEXT("Float") ? &FloatTracks : Kind == TEXT("Vector") ? &VectorTracks : Kind == TEXT("LinearColor") ? &LinearColorTracks : nullptr;
	if (Target == nullptr || TrackName.IsNone())
	{
		return false;
	}
	// Modify runs only once every check has passed, so a refused add never reaches it.
	Modify();
	FTTTrackBase Track;
	Track.TrackName = TrackName;
	Target->Add(Track);
	return true;
}

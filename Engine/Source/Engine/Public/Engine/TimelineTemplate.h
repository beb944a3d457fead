#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/** One track of a timeline: its name (the output pin it gives the timeline node) and curve. */
struct FTTTrackBase
{
	DECLARE_STRUCT(FTTTrackBase)

	FName TrackName;
	bool bIsExternalCurve = false;
	/** The curve asset the track reads, or the curve object kept with the timeline. */
	UObject* CurveObject = nullptr;
};

/** The data of a Blueprint's timeline: length, play settings and tracks. Kept in UBlueprint::Timelines. */
class UTimelineTemplate : public UObject
{
	DECLARE_CLASS(UTimelineTemplate, UObject)
public:
	UTimelineTemplate() = default;

	float TimelineLength = 5.0f;
	bool bAutoPlay = false;
	bool bLoop = false;
	bool bReplicated = false;
	bool bIgnoreTimeDilation = false;
	FGuid TimelineGuid;
	FName VariableName;
	TArray<FTTTrackBase> EventTracks;
	TArray<FTTTrackBase> FloatTracks;
	TArray<FTTTrackBase> VectorTracks;
	TArray<FTTTrackBase> LinearColorTracks;

	/** "Timeline_0" -> "Timeline_0_Template". */
	static FString TimelineVariableNameToTemplateName(FName Name);
	/** Adds a track of the given kind ("Event", "Float", "Vector", "LinearColor"); false for an unknown kind or a name in use. */
	bool AddTrack(const FString& Kind, FName TrackName);
};

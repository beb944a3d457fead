#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimData/IAnimationDataModel.h"
#include "UObject/Object.h"
#include "UObject/Class.h"

/** The keys of one bone (the stand-in keeps the bone only; poses are never evaluated). */
struct FBoneAnimationTrack
{
	DECLARE_STRUCT(FBoneAnimationTrack)

	FName Name;
};

/** A named float curve with its keys as (time, value) pairs. */
struct FFloatCurve
{
	DECLARE_STRUCT(FFloatCurve)

	FName CurveName;
	TArray<float> KeyTimes;
	TArray<float> KeyValues;
};

/** The source data of an anim sequence: frame count and rate, bone tracks and curves. */
class UAnimDataModel : public UObject, public IAnimationDataModel
{
	DECLARE_CLASS(UAnimDataModel, UObject)
public:
	UAnimDataModel() = default;

	int32 NumberOfFrames = 0;
	int32 FrameRate = 30;
	TArray<FBoneAnimationTrack> BoneAnimationTracks;
	TArray<FFloatCurve> FloatCurves;

	virtual int32 GetNumberOfFrames() const override { return NumberOfFrames; }
	virtual int32 GetNumberOfKeys() const override { return NumberOfFrames + 1; }
	virtual int32 GetNumBoneTracks() const override { return BoneAnimationTracks.Num(); }
	virtual int32 GetNumberOfFloatCurves() const override { return FloatCurves.Num(); }
	virtual int32 GetFrameRate() const override { return FrameRate; }
	virtual float GetPlayLength() const override;

	// Editing (what the engine's data controller does)

	void SetFrameRate(int32 InFrameRate);
	void SetNumberOfFrames(int32 InNumberOfFrames);
	/** False when the bone has a track already. */
	bool AddBoneTrack(FName BoneName);
	/** False when a curve of that name exists. */
	bool AddFloatCurve(FName CurveName);
};

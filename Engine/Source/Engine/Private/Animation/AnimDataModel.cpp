/*
 * Holds an animation's raw frame count, frame rate, bone tracks and float curves, and registers
 * them with the bone track and curve structs for reflection. Play length is derived from frame
 * count and rate. The setters clamp their input, and the add methods reject a name already in use,
 * so names added through them appear once.
 */
#include "Animation/AnimData/AnimDataModel.h"

#include "UObject/UnrealType.h"

IMPLEMENT_STRUCT(FBoneAnimationTrack, TEXT("/Script/Engine"))
void FBoneAnimationTrack::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("Name"), &FBoneAnimationTrack::Name);
}

IMPLEMENT_STRUCT(FFloatCurve, TEXT("/Script/Engine"))
void FFloatCurve::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("CurveName"), &FFloatCurve::CurveName);
	R.Property(TEXT("KeyTimes"), &FFloatCurve::KeyTimes);
	R.Property(TEXT("KeyValues"), &FFloatCurve::KeyValues);
}

IMPLEMENT_CLASS(UAnimDataModel, TEXT("/Script/Engine"), CLASS_None)
void UAnimDataModel::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("NumberOfFrames"), &UAnimDataModel::NumberOfFrames);
	R.Property(TEXT("FrameRate"), &UAnimDataModel::FrameRate);
	R.Property(TEXT("BoneAnimationTracks"), &UAnimDataModel::BoneAnimationTracks);
	R.Property(TEXT("FloatCurves"), &UAnimDataModel::FloatCurves);
}

float UAnimDataModel::GetPlayLength() const
{
	// Seconds equal frames divided by rate, e.g. 60 frames at 30 fps gives 2.0. A rate of zero or
	// below yields 0 instead of being divided by.
	return FrameRate > 0 ? (float)NumberOfFrames / (float)FrameRate : 0.0f;
}

void UAnimDataModel::SetFrameRate(int32 InFrameRate)
{
	// Rates below 1 become 1, so a rate set here never makes GetPlayLength return 0 for lack of a
	// rate.
	FrameRate = FMath::Max(InFrameRate, 1);
}

void UAnimDataModel::SetNumberOfFrames(int32 InNumberOfFrames)
{
	// Negative counts become 0.
	NumberOfFrames = FMath::Max(InNumberOfFrames, 0);
}

bool UAnimDataModel::AddBoneTrack(FName BoneName)
{
	// A bone that already has a track returns false and leaves the array unchanged; the same rule
	// applies to curves below.
	if (BoneAnimationTracks.ContainsByPredicate([&BoneName](const FBoneAnimationTrack& Track) { return Track.Name == BoneName; }))
	{
		return false;
	}
	FBoneAnimationTrack Track;
	Track.Name = BoneName;
	BoneAnimationTracks.Add(Track);
	return true;
}

bool UAnimDataModel::AddFloatCurve(FName CurveName)
{
	if (FloatCurves.ContainsByPredicate([&CurveName](const FFloatCurve& Curve) { return Curve.CurveName == CurveName; }))
	{
		return false;
	}
	FFloatCurve Curve;
	Curve.CurveName = CurveName;
	FloatCurves.Add(Curve);
	return true;
}

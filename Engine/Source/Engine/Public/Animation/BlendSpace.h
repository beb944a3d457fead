#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimationAsset.h"
#include "Math/Vector.h"

class UAnimSequence;

/** One axis of a blend space. */
struct FBlendParameter
{
	DECLARE_STRUCT(FBlendParameter)

	FString DisplayName = TEXT("None");
	float Min = 0.0f;
	float Max = 100.0f;
	int32 GridNum = 4;
	bool bSnapToGrid = false;
	bool bWrapInput = false;

	float GetRange() const { return Max - Min; }
};

/** An animation placed at a position of the blend space. */
struct FBlendSample
{
	DECLARE_STRUCT(FBlendSample)

	FBlendSample() = default;
	FBlendSample(UAnimSequence* InAnim, const FVector& InValue)
		: Animation(InAnim)
		, SampleValue(InValue)
	{
	}

	UAnimSequence* Animation = nullptr;
	FVector SampleValue;
	float RateScale = 1.0f;
	/** Set by ValidateSampleData. */
	bool bIsValid = false;
};

/**
 * Animations placed on a grid of up to three axes (two are used here). A sample must lie within
 * the axes' ranges and never on the position of another sample.
 */
class UBlendSpace : public UAnimationAsset
{
	DECLARE_CLASS(UBlendSpace, UAnimationAsset)
public:
	UBlendSpace();

	/** Axes x, y and z (reflected as "BlendParameters", three entries). */
	FBlendParameter BlendParameters[3];
	TArray<FBlendSample> SampleData;

	/** How many axes the blend space uses: 2, or 1 for the 1D kinds. */
	virtual int32 GetNumAxes() const { return 2; }

	const FBlendParameter& GetBlendParameter(int32 Index) const;
	const FBlendSample& GetBlendSample(int32 SampleIndex) const;
	const TArray<FBlendSample>& GetBlendSamples() const { return SampleData; }
	int32 GetNumberOfBlendSamples() const { return SampleData.Num(); }
	bool IsValidBlendSampleIndex(int32 SampleIndex) const { return SampleData.IsValidIndex(SampleIndex); }

	/** The new sample's index, or INDEX_NONE when the position is out of range or taken. */
	int32 AddSample(UAnimSequence* AnimationSequence, const FVector& SampleValue);
	int32 AddSample(const FVector& SampleValue) { return AddSample(nullptr, SampleValue); }
	/** Moves a sample; false for a bad index, an out-of-range position or one another sample holds. */
	bool EditSampleValue(int32 BlendSampleIndex, const FVector& NewValue);
	bool ReplaceSampleAnimation(int32 BlendSampleIndex, UAnimSequence* AnimationSequence);
	bool DeleteSample(int32 BlendSampleIndex);
	/** Marks each sample valid or not (animation set, inside the axes, position not taken by an earlier sample); true when all are valid. */
	bool ValidateSampleData();

	bool IsSampleWithinBounds(const FVector& SampleValue) const;
	/** Whether a sample other than IgnoreIndex sits at that position. */
	bool IsTooCloseToExistingSamplePoint(const FVector& SampleValue, int32 IgnoreIndex) const;
};

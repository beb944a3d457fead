/*
 * Registers blend space parameters, samples and the blend space classes, and enforces where
 * samples may sit. A position is read per axis up to GetNumAxes. It must lie within each axis's
 * Min and Max, and may not match another sample within SamplePositionTolerance on every used axis.
 * Adding and moving samples apply both tests and fail without change. ValidateSampleData reruns
 * them over the whole list and records each result in the sample's transient bIsValid flag.
 */
#include "Animation/BlendSpace.h"

#include "Animation/AimOffsetBlendSpace.h"
#include "Animation/AimOffsetBlendSpace1D.h"
#include "Animation/AnimSequence.h"
#include "Animation/BlendSpace1D.h"
#include "UObject/UnrealType.h"

namespace
{
	// Positions closer than this on every used axis are the same position.
	constexpr double SamplePositionTolerance = 1.e-4;

	double AxisValue(const FVector& Value, int32 Axis)
	{
		// Axis 0 reads X, 1 reads Y, and any other value reads Z.
		return Axis == 0 ? Value.X : (Axis == 1 ? Value.Y : Value.Z);
	}
}

IMPLEMENT_STRUCT(FBlendParameter, TEXT("/Script/Engine"))
void FBlendParameter::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("DisplayName"), &FBlendParameter::DisplayName);
	R.Property(TEXT("Min"), &FBlendParameter::Min);
	R.Property(TEXT("Max"), &FBlendParameter::Max);
	R.Property(TEXT("GridNum"), &FBlendParameter::GridNum);
	R.Property(TEXT("bSnapToGrid"), &FBlendParameter::bSnapToGrid);
	R.Property(TEXT("bWrapInput"), &FBlendParameter::bWrapInput);
}

IMPLEMENT_STRUCT(FBlendSample, TEXT("/Script/Engine"))
void FBlendSample::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("Animation"), &FBlendSample::Animation);
	R.Property(TEXT("SampleValue"), &FBlendSample::SampleValue);
	R.Property(TEXT("RateScale"), &FBlendSample::RateScale);
	R.Property(TEXT("bIsValid"), &FBlendSample::bIsValid, CPF_Transient);
}

IMPLEMENT_CLASS(UBlendSpace, TEXT("/Script/Engine"), CLASS_None)
void UBlendSpace::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("BlendParameters"), &UBlendSpace::BlendParameters, CPF_Edit);
	R.Property(TEXT("SampleData"), &UBlendSpace::SampleData, CPF_Edit);
}

UBlendSpace::UBlendSpace()
{
	for (FBlendParameter& Parameter : BlendParameters)
	{
		// Each parameter's display name starts as the text None.
		Parameter.DisplayName = TEXT("None");
	}
}

const FBlendParameter& UBlendSpace::GetBlendParameter(int32 Index) const
{
	// Only indices 0 to 2 pass the check.
	check(Index >= 0 && Index < 3);
	return BlendParameters[Index];
}

const FBlendSample& UBlendSpace::GetBlendSample(int32 SampleIndex) const
{
	check(SampleData.IsValidIndex(SampleIndex));
	return SampleData[SampleIndex];
}

bool UBlendSpace::IsSampleWithinBounds(const FVector& SampleValue) const
{
	for (int32 Axis = 0; Axis < GetNumAxes(); ++Axis)
	{
		const double Value = AxisValue(SampleValue, Axis);
		// Bounds are widened by the tolerance, e.g. with Max 100 a value of 100.00005 passes and
		// 100.001 fails.
		if (Value < (double)BlendParameters[Axis].Min - SamplePositionTolerance || Value > (double)BlendParameters[Axis].Max + SamplePositionTolerance)
		{
			return false;
		}
	}
	return true;
}

bool UBlendSpace::IsTooCloseToExistingSamplePoint(const FVector& SampleValue, int32 IgnoreIndex) const
{
	for (int32 Index = 0; Index < SampleData.Num(); ++Index)
	{
		if (Index == IgnoreIndex)
		{
			continue;
		}
		bool bSame = true;
		// Two positions clash only when every used axis is within tolerance. Axes beyond
		// GetNumAxes are not compared, so where it returns 1, differing Y values still clash.
		for (int32 Axis = 0; Axis < GetNumAxes() && bSame; ++Axis)
		{
			bSame = FMath::Abs(AxisValue(SampleData[Index].SampleValue, Axis) - AxisValue(SampleValue, Axis)) <= SamplePositionTolerance;
		}
		if (bSame)
		{
			return true;
		}
	}
	return false;
}

int32 UBlendSpace::AddSample(UAnimSequence* AnimationSequence, const FVector& SampleValue)
{
	// Returns INDEX_NONE for an out-of-bounds or clashing position; otherwise it returns the new
	// sample's index in SampleData.
	if (!IsSampleWithinBounds(SampleValue) || IsTooCloseToExistingSamplePoint(SampleValue, INDEX_NONE))
	{
		return INDEX_NONE;
	}
	return SampleData.Add(FBlendSample(AnimationSequence, SampleValue));
}

bool UBlendSpace::EditSampleValue(int32 BlendSampleIndex, const FVector& NewValue)
{
	// The sample's own current position is skipped, so a move within tolerance of where it was is
	// allowed.
	if (!SampleData.IsValidIndex(BlendSampleIndex) || !IsSampleWithinBounds(NewValue) || IsTooCloseToExistingSamplePoint(NewValue, BlendSampleIndex))
	{
		return false;
	}
	SampleData[BlendSampleIndex].SampleValue = NewValue;
	return true;
}

bool UBlendSpace::ReplaceSampleAnimation(int32 BlendSampleIndex, UAnimSequence* AnimationSequence)
{
	if (!SampleData.IsValidIndex(BlendSampleIndex))
	{
		return false;
	}
	SampleData[BlendSampleIndex].Animation = AnimationSequence;
	return true;
}

bool UBlendSpace::DeleteSample(int32 BlendSampleIndex)
{
	if (!SampleData.IsValidIndex(BlendSampleIndex))
	{
		return false;
	}
	// Later samples shift down one index.
	SampleData.RemoveAt(BlendSampleIndex);
	return true;
}

bool UBlendSpace::ValidateSampleData()
{
	bool bAllValid = true;
	for (int32 Index = 0; Index < SampleData.Num(); ++Index)
	{
		FBlendSample& Sample = SampleData[Index];
		// A sample fails when it has no animation, lies out of bounds, or clashes with any earlier
		// sample. The first of two clashing samples stays valid, e.g. samples at 0.5 and 0.50005
		// mark only the second invalid.
		bool bValid = Sample.Animation != nullptr && IsSampleWithinBounds(Sample.SampleValue);
		for (int32 Earlier = 0; Earlier < Index && bValid; ++Earlier)
		{
			bool bSame = true;
			for (int32 Axis = 0; Axis < GetNumAxes() && bSame; ++Axis)
			{
				bSame = FMath::Abs(AxisValue(SampleData[Earlier].SampleValue, Axis) - AxisValue(Sample.SampleValue, Axis)) <= SamplePositionTolerance;
			}
			bValid = !bSame;
		}
		Sample.bIsValid = bValid;
		bAllValid &= bValid;
	}
	return bAllValid;
}

IMPLEMENT_CLASS(UBlendSpace1D, TEXT("/Script/Engine"), CLASS_None)
void UBlendSpace1D::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("bScaleAnimation"), &UBlendSpace1D::bScaleAnimation, CPF_Edit);
}

IMPLEMENT_CLASS(UAimOffsetBlendSpace, TEXT("/Script/Engine"), CLASS_None)
void UAimOffsetBlendSpace::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UAimOffsetBlendSpace1D, TEXT("/Script/Engine"), CLASS_None)
void UAimOffsetBlendSpace1D::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

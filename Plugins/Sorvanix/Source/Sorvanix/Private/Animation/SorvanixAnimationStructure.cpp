/*
 * Builds a JSON description of an animation asset and reads number keys from operation objects for
 * the animation tools. DescribeAnimationAsset checks the asset's class in a fixed order: montage,
 * composite, blend space, then sequence. It passes the shared output object to the matching
 * Describe helper, which writes that kind's fields into it. It then adds a notifies array for any
 * sequence-based asset. ReadFloat and ReadInt sort a key into absent, valid or invalid. They
 * refuse a number that would not fit the target type instead of clamping it.
 */
#include "SorvanixAnimationTools.h"

#include "Animation/AnimComposite.h"
#include "Animation/AnimData/IAnimationDataModel.h"
#include "Animation/AnimMontage.h"
#include "Animation/AnimNotifies/AnimNotify.h"
#include "Animation/AnimNotifies/AnimNotifyState.h"
#include "Animation/AnimSequence.h"
#include "Animation/BlendSpace.h"
#include "Animation/BlendSpace1D.h"
#include "Animation/Skeleton.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixValueText.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Templates/Casts.h"

#include <limits>

namespace
{
	using FJsonArray = TArray<TSharedPtr<FJsonValue>>;

	FString AnimationPathOrNone(const UObject* Animation)
	{
		// Segments and samples without an animation still get a string field, "(none)", so every
		// entry has the same shape.
		return Animation ? Animation->GetPathName() : FString(TEXT("(none)"));
	}

	void AddSkeleton(FJsonObject& Out, const UAnimationAsset* Asset)
	{
		// The skeleton key is left out, not written empty, when the asset has no skeleton.
		if (const USkeleton* Skeleton = Asset->GetSkeleton())
		{
			Out.SetStringField(TEXT("skeleton"), Skeleton->GetPathName());
		}
	}

	// The index is the segment's position in its track. With bFull false only index, animation and
	// start_pos are written: montage callers pass true and composite callers pass false.
	TSharedPtr<FJsonValue> DescribeSegment(const FAnimSegment& Segment, int32 Index, bool bFull)
	{
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetNumberField(TEXT("index"), Index);
		Out->SetStringField(TEXT("animation"), AnimationPathOrNone(Segment.GetAnimReference()));
		Out->SetNumberField(TEXT("start_pos"), Segment.StartPos);
		if (bFull)
		{
			Out->SetNumberField(TEXT("anim_start"), SorvanixValueText::ForJson(Segment.AnimStartTime));
			Out->SetNumberField(TEXT("anim_end"), SorvanixValueText::ForJson(Segment.AnimEndTime));
			Out->SetNumberField(TEXT("play_rate"), SorvanixValueText::ForJson(Segment.AnimPlayRate));
			Out->SetNumberField(TEXT("loop_count"), Segment.LoopingCount);
		}
		return MakeShared<FJsonValueObject>(Out);
	}

	FJsonArray DescribeTrack(const FAnimTrack& Track, bool bFull)
	{
		FJsonArray Segments;
		for (int32 Index = 0; Index < Track.AnimSegments.Num(); ++Index)
		{
			Segments.Add(DescribeSegment(Track.AnimSegments[Index], Index, bFull));
		}
		return Segments;
	}

	void DescribeMontage(FJsonObject& Out, const UAnimMontage* Montage)
	{
		Out.SetStringField(TEXT("kind"), TEXT("montage"));
		// The montage's kind, length and skeleton come first, then one entry per slot track with
		// its fully described segments, then the sections.
		Out.SetNumberField(TEXT("length"), Montage->GetPlayLength());
		AddSkeleton(Out, Montage);
		Out.SetStringField(TEXT("sync_group"), Montage->SyncGroup.ToString());
		Out.SetNumberField(TEXT("sync_slot_index"), Montage->SyncSlotIndex);
		FJsonArray Slots;
		for (const FSlotAnimationTrack& Track : Montage->SlotAnimTracks)
		{
			const TSharedPtr<FJsonObject> Slot = MakeShared<FJsonObject>();
			Slot->SetStringField(TEXT("slot"), Track.SlotName.ToString());
			Slot->SetArrayField(TEXT("segments"), DescribeTrack(Track.AnimTrack, true));
			Slots.Add(MakeShared<FJsonValueObject>(Slot));
		}
		Out.SetArrayField(TEXT("slots"), MoveTemp(Slots));
		FJsonArray Sections;
		for (const FCompositeSection& Section : Montage->CompositeSections)
		{
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("name"), Section.SectionName.ToString());
			Entry->SetNumberField(TEXT("start_time"), SorvanixValueText::ForJson(Section.GetTime()));
			// A section with no link reports an empty string rather than the text FName gives for
			// None.
			Entry->SetStringField(TEXT("next_section"), Section.NextSectionName.IsNone() ? FString() : Section.NextSectionName.ToString());
			Sections.Add(MakeShared<FJsonValueObject>(Entry));
		}
		Out.SetArrayField(TEXT("sections"), MoveTemp(Sections));
	}

	void DescribeComposite(FJsonObject& Out, const UAnimComposite* Composite)
	{
		Out.SetStringField(TEXT("kind"), TEXT("composite"));
		Out.SetNumberField(TEXT("length"), Composite->GetPlayLength());
		AddSkeleton(Out, Composite);
		Out.SetArrayField(TEXT("segments"), DescribeTrack(Composite->AnimationTrack, false));
	}

	void DescribeBlendSpace(FJsonObject& Out, const UBlendSpace* BlendSpace)
	{
		// A 1D blend space is told apart by its class and is described with one axis and x-only
		// samples. Any other blend space is described with two axes, labelled x and y.
		const bool bOneD = BlendSpace->IsA(UBlendSpace1D::StaticClass());
		Out.SetStringField(TEXT("kind"), TEXT("blendspace"));
		AddSkeleton(Out, BlendSpace);
		Out.SetNumberField(TEXT("dimensions"), bOneD ? 1 : 2);
		FJsonArray Axes;
		// For a 1D space only axis 0 is read, so its only entry is labelled x.
		for (int32 Axis = 0; Axis < (bOneD ? 1 : 2); ++Axis)
		{
			const FBlendParameter& Parameter = BlendSpace->GetBlendParameter(Axis);
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("axis"), Axis == 0 ? TEXT("x") : TEXT("y"));
			Entry->SetStringField(TEXT("name"), Parameter.DisplayName);
			Entry->SetNumberField(TEXT("min"), SorvanixValueText::ForJson(Parameter.Min));
			Entry->SetNumberField(TEXT("max"), SorvanixValueText::ForJson(Parameter.Max));
			Entry->SetNumberField(TEXT("grid_divisions"), Parameter.GridNum);
			Axes.Add(MakeShared<FJsonValueObject>(Entry));
		}
		Out.SetArrayField(TEXT("axes"), MoveTemp(Axes));
		FJsonArray Samples;
		// Samples keep their stored order, and the index written is that position.
		for (int32 Index = 0; Index < BlendSpace->GetNumberOfBlendSamples(); ++Index)
		{
			const FBlendSample& Sample = BlendSpace->GetBlendSample(Index);
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetNumberField(TEXT("index"), Index);
			Entry->SetStringField(TEXT("animation"), AnimationPathOrNone(Sample.Animation));
			Entry->SetNumberField(TEXT("x"), Sample.SampleValue.X);
			if (!bOneD)
			{
				Entry->SetNumberField(TEXT("y"), Sample.SampleValue.Y);
			}
			Samples.Add(MakeShared<FJsonValueObject>(Entry));
		}
		Out.SetArrayField(TEXT("samples"), MoveTemp(Samples));
	}

	void DescribeSequence(FJsonObject& Out, const UAnimSequence* Sequence)
	{
		Out.SetStringField(TEXT("kind"), TEXT("sequence"));
		Out.SetNumberField(TEXT("length"), Sequence->GetPlayLength());
		AddSkeleton(Out, Sequence);
		// Frame, key, bone-track and curve counts are written only when the sequence has a data
		// model. Otherwise only kind, length and skeleton appear.
		if (const IAnimationDataModel* Model = Sequence->GetDataModel())
		{
			Out.SetNumberField(TEXT("frames"), Model->GetNumberOfFrames());
			Out.SetNumberField(TEXT("keys"), Model->GetNumberOfKeys());
			Out.SetNumberField(TEXT("bone_tracks"), Model->GetNumBoneTracks());
			Out.SetNumberField(TEXT("float_curves"), Model->GetNumberOfFloatCurves());
		}
	}

	TSharedPtr<FJsonValue> DescribeNotify(const FAnimNotifyEvent& Event, int32 Index)
	{
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetNumberField(TEXT("index"), Index);
		Out->SetNumberField(TEXT("time"), SorvanixValueText::ForJson(Event.GetTriggerTime()));
		Out->SetNumberField(TEXT("duration"), SorvanixValueText::ForJson(Event.GetDuration()));
		Out->SetNumberField(TEXT("track"), Event.TrackIndex);
		// Exactly one of notify_class, notify_state_class or name is written. An instanced notify
		// is checked first, then a notify-state class, and the notify's name is the fallback.
		if (Event.Notify)
		{
			Out->SetStringField(TEXT("notify_class"), SorvanixAnimationTools::GetClassShortName(Event.Notify));
		}
		else if (Event.NotifyStateClass)
		{
			Out->SetStringField(TEXT("notify_state_class"), SorvanixAnimationTools::GetClassShortName(Event.NotifyStateClass));
		}
		else
		{
			Out->SetStringField(TEXT("name"), Event.NotifyName.ToString());
		}
		return MakeShared<FJsonValueObject>(Out);
	}
}

namespace SorvanixAnimationTools
{
	EKeyRead ReadFloat(const FJsonObject& Keys, const TCHAR* Key, float& OutValue)
	{
		// A key that is present must hold a number ("abc", true, null or [1] are not read as 0).
		const TSharedPtr<FJsonValue> Value = Keys.TryGetField(Key);
		if (!Value.IsValid())
		{
			return EKeyRead::Absent;
		}
		// Bounding the double by the float's largest magnitude keeps the cast below from
		// overflowing to infinity; 1e39 is refused. A value in range is rounded to the nearest
		// float, so 0.1 is not stored exactly.
		const double FloatMax = (double)std::numeric_limits<float>::max();
		double Number = 0.0;
		FString Error;
		if (!SorvanixToolArgs::ReadNumberValue(Value, Key, -FloatMax, FloatMax, Number, Error))
		{
			return EKeyRead::Invalid;
		}
		OutValue = (float)Number;
		return EKeyRead::Valid;
	}

	EKeyRead ReadInt(const FJsonObject& Keys, const TCHAR* Key, int32& OutValue)
	{
		const TSharedPtr<FJsonValue> Value = Keys.TryGetField(Key);
		if (!Value.IsValid())
		{
			return EKeyRead::Absent;
		}
		double Number = 0.0;
		FString Error;
		if (!SorvanixToolArgs::ReadNumberValue(Value, Key, -1.0e300, 1.0e300, Number, Error))
		{
			return EKeyRead::Invalid;
		}
		// Truncates toward zero through int64: 3.9 becomes 3 and -2.7 becomes -2. The clamp to
		// plus or minus 9e18 keeps the int64 cast in range for inputs up to 1e300. Example:
		// 2147483647.9 cuts to 2147483647 and is valid, while 3e9 cuts to 3000000000 and is
		// refused as Invalid.
		const double Cut = FMath::IsFinite(Number) ? (double)(int64)FMath::Clamp(Number, -9.0e18, 9.0e18) : 0.0;
		if (!FMath::IsFinite(Number) || Cut < (double)std::numeric_limits<int32>::min() || Cut > (double)std::numeric_limits<int32>::max())
		{
			return EKeyRead::Invalid;
		}
		OutValue = (int32)Cut;
		return EKeyRead::Valid;
	}

	FString MakeInvalidNumberMessage(const TCHAR* Key)
	{
		return FString::Printf(TEXT("'%s' must be a finite number within its range"), Key);
	}

	FString GetClassShortName(const UObject* Object)
	{
		// A null object gives an empty string.
		return Object ? Object->GetClass()->GetName() : FString();
	}

	TSharedPtr<FJsonValue> MakeStringArray(const TArray<FString>& Strings)
	{
		return MakeShared<FJsonValueArray>(FSorvanixModule::ToJsonStrings(Strings));
	}

	// Asset must be non-null, since its path is read before any cast. Only one kind's fields are
	// added because the checks form an else-if chain.
	TSharedPtr<FJsonObject> DescribeAnimationAsset(const UObject* Asset)
	{
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("asset"), Asset->GetPathName());
		Out->SetStringField(TEXT("class"), GetClassShortName(Asset));
		if (const UAnimMontage* Montage = Cast<UAnimMontage>(Asset))
		{
			DescribeMontage(*Out, Montage);
		}
		else if (const UAnimComposite* Composite = Cast<UAnimComposite>(Asset))
		{
			DescribeComposite(*Out, Composite);
		}
		else if (const UBlendSpace* BlendSpace = Cast<UBlendSpace>(Asset))
		{
			DescribeBlendSpace(*Out, BlendSpace);
		}
		else if (const UAnimSequence* Sequence = Cast<UAnimSequence>(Asset))
		{
			DescribeSequence(*Out, Sequence);
		}
		// Montages, composites and sequences get a notifies array, empty when they have none.
		// Blend spaces are not sequence-based and get no notifies key.
		if (const UAnimSequenceBase* SequenceBase = Cast<UAnimSequenceBase>(Asset))
		{
			FJsonArray Notifies;
			for (int32 Index = 0; Index < SequenceBase->Notifies.Num(); ++Index)
			{
				Notifies.Add(DescribeNotify(SequenceBase->Notifies[Index], Index));
			}
			Out->SetArrayField(TEXT("notifies"), MoveTemp(Notifies));
		}
		return Out;
	}
}

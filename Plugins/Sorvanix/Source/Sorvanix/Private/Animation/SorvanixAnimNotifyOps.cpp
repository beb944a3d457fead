/*
 * Carries out the notify and blend-space operations of a manage_animation batch on one sequence or
 * blend space each. Every public function reads its keys through FAnimAssetOperation and runs its
 * checks before it changes the asset. On a refused key or value it returns false through Op.Fail.
 * On success it calls Op.Succeed first and then appends its result keys to Op.Record, since
 * Succeed starts that record. The notify operations only set Op.bNotifiesChanged and leave sorting
 * to the batch. The blend-space operations call ValidateSampleData after each change.
 */
#include "SorvanixAnimationBatch.h"

#include "Animation/AnimNotifies/AnimNotify.h"
#include "Animation/AnimNotifies/AnimNotifyState.h"
#include "Animation/AnimSequence.h"
#include "Animation/AnimSequenceBase.h"
#include "Animation/BlendSpace.h"
#include "Animation/BlendSpace1D.h"
#include "Animation/Skeleton.h"
#include "Assets/SorvanixClassLookup.h"
#include "Dom/JsonObject.h"
#include "Shell/SorvanixNameRules.h"
#include "Shell/SorvanixUtils.h"
#include "Shell/SorvanixValueText.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	/** More notify tracks than a sequence editor shows are taken for a slip, not made by the thousand. */
	constexpr int32 MaxNotifyTrackIndex = 99;

	/** A class of the name or path that derives from AnimNotify or AnimNotifyState, or null. */
	UClass* ResolveNotifyClass(const FString& Text)
	{
		// The name lookup comes first and loading by path second. A class found either way but
		// derived from neither notify base gives null, the same as no class at all.
		UClass* Class = ResolveClassByName(Text);
		if (Class == nullptr)
		{
			Class = LoadClass<UObject>(nullptr, *Text);
		}
		if (Class && (Class->IsChildOf(UAnimNotify::StaticClass()) || Class->IsChildOf(UAnimNotifyState::StaticClass())))
		{
			return Class;
		}
		return nullptr;
	}

	void EnsureNotifyTrack(UAnimSequenceBase* Sequence, int32 TrackIndex)
	{
		// Tracks are appended one at a time and named by their 1-based position until TrackIndex
		// exists. Example: with one track and TrackIndex 3, tracks "2", "3" and "4" are added,
		// giving indices 0 to 3.
		Sequence->InitializeNotifyTrack();
		while (TrackIndex >= Sequence->AnimNotifyTracks.Num())
		{
			Sequence->AnimNotifyTracks.Add(FAnimNotifyTrack(FName(*FString::FromInt(Sequence->AnimNotifyTracks.Num() + 1)), FLinearColor::White));
		}
	}

	FString NameWithout(const UClass* Class, const TCHAR* Prefix)
	{
		// Removes every occurrence of the prefix, ignoring case. For example,
		// "AnimNotifyState_Trail" becomes "Trail".
		return Class->GetName().Replace(Prefix, TEXT(""), ESearchCase::IgnoreCase);
	}

	/** The keys of add_notify, read and checked before anything changes. */
	struct FNotifyRequest
	{
		float Time = 0.0f;
		float Duration = 0.0f;
		int32 Track = 0;
		FString Name;
		FString ClassText;
		UClass* Class = nullptr;
	};

	// Absent time, duration and track stay 0. A negative track is clamped to 0 rather than
	// refused, while a track above 99 fails. Time must lie within 0 and the play length,
	// inclusive. A false from a Read call has already failed the operation.
	bool ReadNotifyRequest(FAnimAssetOperation& Op, const UAnimSequenceBase* Sequence, FNotifyRequest& Out)
	{
		if (!Op.ReadFloat(TEXT("time"), Out.Time) || !Op.ReadFloat(TEXT("duration"), Out.Duration) || !Op.ReadInt(TEXT("track"), Out.Track))
		{
			return false;
		}
		Out.Track = FMath::Max(Out.Track, 0);
		if (Out.Track > MaxNotifyTrackIndex)
		{
			return Op.Fail(TEXT("INVALID_VALUE"), FString::Printf(TEXT("'track' must be at most %d"), MaxNotifyTrackIndex));
		}
		const float Length = Sequence->GetPlayLength();
		if (Out.Time < 0.0f || Out.Time > Length)
		{
			return Op.Fail(TEXT("INVALID_VALUE"), FString::Printf(TEXT("'time' must lie within the sequence (0 to %g s)"), Length));
		}
		if (Out.Duration < 0.0f)
		{
			return Op.Fail(TEXT("INVALID_VALUE"), TEXT("'duration' must not be negative"));
		}
		Out.Name = Op.Keys.GetStringField(TEXT("name"));
		Out.ClassText = Op.Keys.GetStringField(TEXT("notify_class"));
		// The name is checked only for a named notify. When a class is given, BindNotify derives
		// the name from the class and ignores "name".
		const FString Unfit = Out.ClassText.IsEmpty() ? SorvanixNameRules::WhyNotValueName(Out.Name) : FString();
		if (!Unfit.IsEmpty())
		{
			return Op.Fail(TEXT("INVALID_NAME"), FString::Printf(TEXT("Invalid 'name' '%s': %s"), *SorvanixUtils::EscapeControlCharacters(Out.Name), *Unfit));
		}
		if (Out.ClassText.IsEmpty())
		{
			// A named notify has no length: a duration kept nowhere would be lost work reported as done.
			return Out.Duration > 0.0f
				? Op.Fail(TEXT("NOTIFY_CLASS_MISMATCH"), TEXT("duration>0 requires a UAnimNotifyState class in 'notify_class' (e.g. AnimNotifyState_Trail); a named notify has no length"))
				: true;
		}
		Out.Class = ResolveNotifyClass(Out.ClassText);
		if (Out.Class == nullptr)
		{
			return Op.Fail(TEXT("NOTIFY_CLASS_NOT_FOUND"),
				FString::Printf(TEXT("Could not resolve notify class '%s' (must derive from AnimNotify or AnimNotifyState)"), *Out.ClassText));
		}
		// A state class with duration 0 passes; BindNotify then gives it a duration of 0.1 s.
		const bool bState = Out.Class->IsChildOf(UAnimNotifyState::StaticClass());
		if (!bState && Out.Duration > 0.0f)
		{
			return Op.Fail(TEXT("NOTIFY_CLASS_MISMATCH"), FString::Printf(TEXT("duration>0 requires a UAnimNotifyState class; '%s' is a UAnimNotify"), *Out.ClassText));
		}
		return true;
	}

	/** Fills the event's object and name from the resolved class (or the plain name, registered with the skeleton). */
	void BindNotify(FAnimAssetOperation& Op, UAnimSequenceBase* Sequence, const FNotifyRequest& Request, FAnimNotifyEvent& Event)
	{
		// With no class, the name is registered with the skeleton when the operation has one, with
		// Modify called first. Either way, the event carries just the name.
		if (Request.Class == nullptr)
		{
			if (Op.Skeleton)
			{
				Op.Skeleton->Modify();
				Op.Skeleton->AddNewAnimationNotify(FName(*Request.Name));
			}
			Event.NotifyName = FName(*Request.Name);
			return;
		}
		if (Request.Class->IsChildOf(UAnimNotifyState::StaticClass()))
		{
			// The state object is created inside the sequence. The end link sits at trigger time
			// plus duration, for example a time of 1.0 with duration 0 ends at 1.1.
			Event.NotifyStateClass = NewObject<UAnimNotifyState>(Sequence, Request.Class, NAME_None, RF_Transactional);
			Event.NotifyName = FName(*NameWithout(Request.Class, TEXT("AnimNotifyState_")));
			Event.SetDuration(Request.Duration > 0.0f ? Request.Duration : 0.1f);
			Event.EndLink.Link(Sequence, Event.GetTriggerTime() + Event.GetDuration());
			return;
		}
		Event.Notify = NewObject<UAnimNotify>(Sequence, Request.Class, NAME_None, RF_Transactional);
		Event.NotifyName = FName(*NameWithout(Request.Class, TEXT("AnimNotify_")));
	}

	// Without a time, every notify of that name is removed. With a time, only those within 0.01 s
	// of it are removed, for example 0.49 to 0.51 for time 0.5. Returns the count.
	int32 RemoveNotifiesByName(TArray<FAnimNotifyEvent>& Notifies, FName Name, bool bTimeGiven, float Time)
	{
		return Notifies.RemoveAll([&](const FAnimNotifyEvent& Event)
			{
				return Event.NotifyName == Name && (!bTimeGiven || FMath::Abs(Event.GetTriggerTime() - Time) <= 0.01f);
			});
	}

	/** Writes only the keys present; false when the property is missing or the axis index is not one of the three. */
	bool SetBlendParameter(UBlendSpace* BlendSpace, int32 AxisIndex, const FJsonObject& Keys, float Min, float Max, int32 GridDivisions)
	{
		// Min and Max are always written, because callers pass the current values when the keys
		// are absent. Name, grid divisions, snap and wrap change only when their keys are present.
		// A grid_divisions of 0 becomes 1.
		if (AxisIndex > 2 || BlendSpace->GetClass()->FindPropertyByName(FName(TEXT("BlendParameters"))) == nullptr)
		{
			return false;
		}
		FBlendParameter& Parameter = BlendSpace->BlendParameters[AxisIndex];
		if (Keys.HasField(TEXT("name")))
		{
			Parameter.DisplayName = Keys.GetStringField(TEXT("name"));
		}
		Parameter.Min = Min;
		Parameter.Max = Max;
		if (Keys.HasField(TEXT("grid_divisions")))
		{
			Parameter.GridNum = FMath::Max(GridDivisions, 1);
		}
		bool bFlag = false;
		if (Keys.TryGetBoolField(TEXT("snap"), bFlag))
		{
			Parameter.bSnapToGrid = bFlag;
		}
		if (Keys.TryGetBoolField(TEXT("wrap"), bFlag))
		{
			Parameter.bWrapInput = bFlag;
		}
		return true;
	}

	// Used to force the y coordinate to 0 for one-dimensional blend spaces.
	bool IsOneD(const UBlendSpace* BlendSpace)
	{
		return BlendSpace->IsA(UBlendSpace1D::StaticClass());
	}

	// An absent "index" leaves -1, which fails as out of range.
	bool ReadSampleIndex(FAnimAssetOperation& Op, const UBlendSpace* BlendSpace, int32& OutIndex)
	{
		OutIndex = -1;
		if (!Op.ReadInt(TEXT("index"), OutIndex))
		{
			return false;
		}
		if (!BlendSpace->IsValidBlendSampleIndex(OutIndex))
		{
			return Op.Fail(TEXT("INDEX_OUT_OF_RANGE"), FString::Printf(TEXT("sample index %d out of range"), OutIndex));
		}
		return true;
	}
}

namespace SorvanixAnimNotifyOps
{
	// The notify is linked and timed and its track set before BindNotify, because a state notify's
	// end link is computed from the trigger time. The name recorded is the event's own name, so it
	// is class-derived when a class was given.
	bool AddNotify(FAnimAssetOperation& Op, UAnimSequenceBase* Sequence)
	{
		FNotifyRequest Request;
		if (!ReadNotifyRequest(Op, Sequence, Request))
		{
			return false;
		}
		EnsureNotifyTrack(Sequence, Request.Track);
		FAnimNotifyEvent Event;
		Event.Link(Sequence, Request.Time);
		Event.SetTime(Request.Time);
		Event.TrackIndex = Request.Track;
		BindNotify(Op, Sequence, Request, Event);
		Sequence->Notifies.Add(Event);
		Op.bNotifiesChanged = true;
		Op.Succeed();
		Op.Record.SetStringField(TEXT("name"), Event.NotifyName.ToString());
		Op.Record.SetNumberField(TEXT("time"), SorvanixValueText::ForJson(Event.GetTriggerTime()));
		if (Event.NotifyStateClass)
		{
			Op.Record.SetNumberField(TEXT("duration"), SorvanixValueText::ForJson(Event.GetDuration()));
		}
		return true;
	}

	bool RemoveNotify(FAnimAssetOperation& Op, UAnimSequenceBase* Sequence)
	{
		int32 Index = 0;
		bool bIndexGiven = false;
		float Time = 0.0f;
		bool bTimeGiven = false;
		// An index, when given, takes precedence, and name and time are ignored.
		if (!Op.ReadInt(TEXT("index"), Index, &bIndexGiven) || !Op.ReadFloat(TEXT("time"), Time, &bTimeGiven))
		{
			return false;
		}
		if (bIndexGiven)
		{
			if (!Sequence->Notifies.IsValidIndex(Index))
			{
				return Op.Fail(TEXT("INDEX_OUT_OF_RANGE"), FString::Printf(TEXT("notify index %d out of range"), Index));
			}
			Sequence->Notifies.RemoveAt(Index);
			Op.bNotifiesChanged = true;
			Op.Succeed();
			Op.Record.SetNumberField(TEXT("removed_index"), Index);
			return true;
		}
		const FString Name = Op.Keys.GetStringField(TEXT("name"));
		const int32 Removed = RemoveNotifiesByName(Sequence->Notifies, FName(*Name), bTimeGiven, Time);
		if (Removed == 0)
		{
			return Op.Fail(TEXT("NOTIFY_NOT_FOUND"), FString::Printf(TEXT("No notify named '%s'%s"), *Name, bTimeGiven ? TEXT(" at that time") : TEXT("")));
		}
		Op.bNotifiesChanged = true;
		Op.Succeed();
		Op.Record.SetNumberField(TEXT("removed"), Removed);
		return true;
	}

	// Any "axis" other than "y" (compared ignoring case) addresses x, including an absent one.
	// Values start from the current parameter, so for example giving only a max below the current
	// min fails as INVALID_RANGE.
	bool SetAxis(FAnimAssetOperation& Op, UBlendSpace* BlendSpace)
	{
		const FString Axis = Op.Keys.GetStringField(TEXT("axis"));
		const bool bY = Axis.Equals(TEXT("y"), ESearchCase::IgnoreCase);
		if (bY && IsOneD(BlendSpace))
		{
			return Op.Fail(TEXT("INVALID_AXIS"), TEXT("1D blend spaces have only an x axis"));
		}
		const int32 AxisIndex = bY ? 1 : 0;
		const FBlendParameter& Current = BlendSpace->GetBlendParameter(AxisIndex);
		float Min = Current.Min;
		float Max = Current.Max;
		int32 GridDivisions = Current.GridNum;
		if (!Op.ReadFloat(TEXT("min"), Min) || !Op.ReadFloat(TEXT("max"), Max) || !Op.ReadInt(TEXT("grid_divisions"), GridDivisions))
		{
			return false;
		}
		if (Min >= Max)
		{
			return Op.Fail(TEXT("INVALID_RANGE"), FString::Printf(TEXT("Axis minimum must be below its maximum (got min %g, max %g)"), Min, Max));
		}
		if (!SetBlendParameter(BlendSpace, AxisIndex, Op.Keys, Min, Max, GridDivisions))
		{
			return Op.Fail(TEXT("AXIS_SET_FAILED"), TEXT("Failed to set blend-space axis"));
		}
		BlendSpace->ValidateSampleData();
		Op.Succeed();
		Op.Record.SetStringField(TEXT("axis"), Axis);
		return true;
	}

	// An empty path fails without any load attempt. The skeleton check runs only when both the
	// operation and the animation have a skeleton. For a 1D blend space, y is stored as 0.
	bool AddSample(FAnimAssetOperation& Op, UBlendSpace* BlendSpace)
	{
		float X = 0.0f;
		float Y = 0.0f;
		if (!Op.ReadFloat(TEXT("x"), X) || !Op.ReadFloat(TEXT("y"), Y))
		{
			return false;
		}
		UAnimSequence* Animation = nullptr;
		{
			const FString Path = Op.Keys.GetStringField(TEXT("animation"));
			Animation = Path.IsEmpty() ? nullptr : LoadObject<UAnimSequence>(nullptr, *Path);
			if (Animation == nullptr)
			{
				return Op.Fail(TEXT("ANIM_NOT_FOUND"), FString::Printf(TEXT("animation not found: '%s'"), *Path));
			}
			if (Op.Skeleton && Animation->GetSkeleton() && !Op.Skeleton->IsCompatibleForEditor(Animation->GetSkeleton()))
			{
				return Op.Fail(TEXT("SKELETON_MISMATCH"), FString::Printf(TEXT("'%s' uses an incompatible skeleton"), *Path));
			}
		}
		const int32 Index = BlendSpace->AddSample(Animation, FVector(X, IsOneD(BlendSpace) ? 0.0f : Y, 0.0f));
		if (Index == INDEX_NONE)
		{
			return Op.Fail(TEXT("SAMPLE_REJECTED"), TEXT("Blend space rejected the sample (out of axis range, or duplicate position)"));
		}
		BlendSpace->ValidateSampleData();
		Op.Succeed();
		Op.Record.SetNumberField(TEXT("index"), Index);
		return true;
	}

	// An absent or invalid index was already refused by ReadSampleIndex, so GetBlendSample is read
	// only for a valid index.
	bool EditSample(FAnimAssetOperation& Op, UBlendSpace* BlendSpace)
	{
		int32 Index = -1;
		if (!ReadSampleIndex(Op, BlendSpace, Index))
		{
			return false;
		}
		// A coordinate that is not given keeps its current value.
		const FVector Current = BlendSpace->GetBlendSample(Index).SampleValue;
		float X = (float)Current.X;
		float Y = (float)Current.Y;
		if (!Op.ReadFloat(TEXT("x"), X) || !Op.ReadFloat(TEXT("y"), Y))
		{
			return false;
		}
		if (!BlendSpace->EditSampleValue(Index, FVector(X, IsOneD(BlendSpace) ? 0.0f : Y, 0.0f)))
		{
			return Op.Fail(TEXT("EDIT_REJECTED"), TEXT("Blend space rejected the new sample position"));
		}
		BlendSpace->ValidateSampleData();
		Op.Succeed();
		Op.Record.SetNumberField(TEXT("index"), Index);
		return true;
	}

	// The sample index is checked for range before deletion is attempted, and the record reports
	// the index that was given.
	bool RemoveSample(FAnimAssetOperation& Op, UBlendSpace* BlendSpace)
	{
		int32 Index = -1;
		if (!ReadSampleIndex(Op, BlendSpace, Index))
		{
			return false;
		}
		if (!BlendSpace->DeleteSample(Index))
		{
			return Op.Fail(TEXT("DELETE_FAILED"), TEXT("Failed to delete sample"));
		}
		BlendSpace->ValidateSampleData();
		Op.Succeed();
		Op.Record.SetNumberField(TEXT("removed_index"), Index);
		return true;
	}
}

/*
 * Runs a batch of edit operations on one animation asset for the manage_animation HTTP request.
 * HandleManageAnimation validates the request through CheckAnimationRequest, opens one editor
 * transaction, and lets RunOperations give each operation object a record and an
 * FAnimAssetOperation. RunAction sends each action by name to montage, notify or blend-space
 * handlers, which fail the operation through Fail or fill its record after Succeed. Failures are
 * counted into the batch, and an action's return value says whether it changed the asset. At the
 * end the asset is saved when anything changed, or the transaction is cancelled. Notifies are
 * sorted once after the whole batch.
 */
#include "SorvanixAnimationBatch.h"

#include "Animation/AnimComposite.h"
#include "Animation/AnimMontage.h"
#include "Animation/AnimSequence.h"
#include "Animation/BlendSpace.h"
#include "Animation/Skeleton.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "GraphEditing/SorvanixEditing.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixNameRules.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

using SorvanixAnimationTools::EKeyRead;

// Each call counts one failure, so an operation must fail at most once for the succeeded and
// failed counters to add up to the operation count.
void MarkAnimOpFailed(int32& FailedCount, FJsonObject& Record, const TCHAR* Code, const FString& Message)
{
	Record.SetBoolField(TEXT("success"), false);
	Record.SetStringField(TEXT("error_code"), Code);
	Record.SetStringField(TEXT("error"), Message);
	++FailedCount;
}

// Succeed only sets the flag. Handlers add their result fields to Record after calling it.
bool FAnimAssetOperation::Succeed()
{
	Record.SetBoolField(TEXT("success"), true);
	return true;
}

bool FAnimAssetOperation::Fail(const TCHAR* Code, const FString& Message)
{
	MarkAnimOpFailed(FailedCount, Record, Code, Message);
	return false;
}

// Absent leaves Out at the caller's default and returns true. Invalid fails the operation and
// returns false. bOutPresent is true only for a valid key, so callers can tell a given value from
// a default.
bool FAnimAssetOperation::ReadFloat(const TCHAR* Key, float& Out, bool* bOutPresent)
{
	const EKeyRead Read = SorvanixAnimationTools::ReadFloat(Keys, Key, Out);
	if (bOutPresent)
	{
		*bOutPresent = Read == EKeyRead::Valid;
	}
	return Read == EKeyRead::Invalid ? Fail(TEXT("INVALID_VALUE"), SorvanixAnimationTools::MakeInvalidNumberMessage(Key)) : true;
}

bool FAnimAssetOperation::ReadInt(const TCHAR* Key, int32& Out, bool* bOutPresent)
{
	const EKeyRead Read = SorvanixAnimationTools::ReadInt(Keys, Key, Out);
	if (bOutPresent)
	{
		*bOutPresent = Read == EKeyRead::Valid;
	}
	return Read == EKeyRead::Invalid ? Fail(TEXT("INVALID_VALUE"), SorvanixAnimationTools::MakeInvalidNumberMessage(Key)) : true;
}

namespace
{
	FName ReadName(const FAnimAssetOperation& Op, const TCHAR* Key)
	{
		// An absent or empty key gives NAME_None. The text is not validated because it is only
		// used to look up names that already exist.
		return FName(*Op.Keys.GetStringField(Key));
	}

	/** A name the operation stores (Refused: characters that would break how it is addressed); fails with INVALID_NAME. */
	bool ReadNewName(FAnimAssetOperation& Op, const TCHAR* Key, const TCHAR* Refused, FName& OutName)
	{
		const FString Text = Op.Keys.GetStringField(Key);
		const FString Unfit = SorvanixNameRules::WhyNotValueName(Text, Refused);
		if (!Unfit.IsEmpty())
		{
			return Op.Fail(TEXT("INVALID_NAME"), FString::Printf(TEXT("Invalid '%s' '%s': %s"), Key, *SorvanixUtils::EscapeControlCharacters(Text), *Unfit));
		}
		OutName = FName(*Text);
		return true;
	}

	/** Adds a slot track to the montage and registers the slot with the skeleton, as the montage editor does. */
	FSlotAnimationTrack& AddSlotTrack(FAnimAssetOperation& Op, UAnimMontage* Montage, FName SlotName)
	{
		// The skeleton is null when the asset has none. Then only the montage gains the slot.
		if (Op.Skeleton)
		{
			Op.Skeleton->Modify();
			Op.Skeleton->RegisterSlotNode(SlotName);
		}
		return Montage->AddSlot(SlotName);
	}

	bool AddSlotTrackOp(FAnimAssetOperation& Op, UAnimMontage* Montage)
	{
		FName SlotName;
		// A slot is addressed as "Group.Slot".
		if (!ReadNewName(Op, TEXT("slot_name"), TEXT("."), SlotName))
		{
			return false;
		}
		// A duplicate slot is refused before anything is changed.
		if (Montage->FindSlotTrack(SlotName))
		{
			return Op.Fail(TEXT("SLOT_EXISTS"), FString::Printf(TEXT("Slot '%s' already exists"), *SlotName.ToString()));
		}
		AddSlotTrack(Op, Montage, SlotName);
		Op.Succeed();
		Op.Record.SetStringField(TEXT("slot"), SlotName.ToString());
		return true;
	}

	/** The animation a segment or sample names, checked against the target skeleton; null after failing the operation. */
	UAnimSequence* LoadCompatibleAnimation(FAnimAssetOperation& Op)
	{
		const FString Path = Op.Keys.GetStringField(TEXT("animation"));
		// An empty path skips the load and is reported as not found.
		UAnimSequence* Animation = Path.IsEmpty() ? nullptr : LoadObject<UAnimSequence>(nullptr, *Path);
		if (Animation == nullptr)
		{
			Op.Fail(TEXT("ANIM_NOT_FOUND"), FString::Printf(TEXT("animation not found: '%s'"), *Path));
			return nullptr;
		}
		// The compatibility check is skipped when either skeleton is missing, so such an animation
		// is accepted.
		if (Op.Skeleton && Animation->GetSkeleton() && !Op.Skeleton->IsCompatibleForEditor(Animation->GetSkeleton()))
		{
			Op.Fail(TEXT("SKELETON_MISMATCH"), FString::Printf(TEXT("'%s' uses an incompatible skeleton"), *Path));
			return nullptr;
		}
		return Animation;
	}

	/** The segment keys read into a new segment of Animation; false after failing the operation. */
	bool BuildSegment(FAnimAssetOperation& Op, UAnimSequence* Animation, FAnimSegment& OutSegment)
	{
		OutSegment.SetAnimReference(Animation, true);
		const float Length = Animation->GetPlayLength();
		// Defaults: the whole animation at rate 1, played once. Each of the four keys is optional.
		float StartTime = 0.0f;
		float EndTime = Length;
		float PlayRate = 1.0f;
		int32 LoopCount = 1;
		FString Ignored;
		if (!Op.ReadFloat(TEXT("start_time"), StartTime) || !Op.ReadFloat(TEXT("end_time"), EndTime)
			|| !Op.ReadFloat(TEXT("play_rate"), PlayRate) || !Op.ReadInt(TEXT("loop_count"), LoopCount))
		{
			return false;
		}
		// Example with a 2.0-second animation: 0.5 to 2.0 passes, 1.0 to 1.0 is refused as empty,
		// and 0 to 2.5 runs past the end.
		if (!(StartTime >= 0.0f && StartTime < EndTime && EndTime <= Length))
		{
			return Op.Fail(TEXT("INVALID_RANGE"),
				FString::Printf(TEXT("Segment times must satisfy 0 <= start_time < end_time <= %g (the animation's length); got %g to %g"), Length, StartTime, EndTime));
		}
		// A rate of 0 never ends the segment and a negative one plays it backwards from its end: neither lays out.
		if (!(PlayRate > 0.0f))
		{
			return Op.Fail(TEXT("INVALID_VALUE"), FString::Printf(TEXT("'play_rate' must be greater than 0 (got %g)"), PlayRate));
		}
		double LoopNumber = 0.0;
		// ReadInt has already truncated 2.5 to 2, so the key is read again as a double to refuse
		// fractions. A missing key makes ReadNumber return false and skips the check.
		if (SorvanixToolArgs::ReadNumber(Op.Keys, TEXT("loop_count"), -1.0e300, 1.0e300, LoopNumber, Ignored) && LoopNumber != FMath::FloorToDouble(LoopNumber))
		{
			return Op.Fail(TEXT("INVALID_VALUE"), FString::Printf(TEXT("'loop_count' must be a whole number (got %.17g)"), LoopNumber));
		}
		OutSegment.AnimStartTime = StartTime;
		OutSegment.AnimEndTime = EndTime;
		OutSegment.AnimPlayRate = PlayRate;
		// A loop count of 0 or less is stored as 1.
		OutSegment.LoopingCount = FMath::Max(LoopCount, 1);
		return true;
	}

	/** The track a montage segment operation names; null after failing the operation. bOutCreateDefault asks for "DefaultSlot". */
	FAnimTrack* ChooseMontageTrack(FAnimAssetOperation& Op, UAnimMontage* Montage, bool bAllowDefault, FName& OutSlot, bool& bOutCreateDefault)
	{
		// Four cases. A named slot must exist. With no slot named, the first slot track is used
		// when defaults are allowed and one exists. If none exists, "DefaultSlot" is reported for
		// the caller to create. With no slot named and defaults not allowed, the operation fails.
		OutSlot = ReadName(Op, TEXT("slot"));
		bOutCreateDefault = false;
		if (!OutSlot.IsNone())
		{
			if (FSlotAnimationTrack* Track = Montage->FindSlotTrack(OutSlot))
			{
				return &Track->AnimTrack;
			}
		}
		else if (bAllowDefault && Montage->SlotAnimTracks.Num() > 0)
		{
			OutSlot = Montage->SlotAnimTracks[0].SlotName;
			return &Montage->SlotAnimTracks[0].AnimTrack;
		}
		else if (bAllowDefault)
		{
			bOutCreateDefault = true;
			OutSlot = FAnimSlotGroup::DefaultSlotName;
			return nullptr;
		}
		// The message shows the raw key text, which is empty when the slot was not named.
		Op.Fail(TEXT("SLOT_NOT_FOUND"), FString::Printf(TEXT("slot '%s' not found"), *Op.Keys.GetStringField(TEXT("slot"))));
		return nullptr;
	}

	bool AddSegmentOp(FAnimAssetOperation& Op)
	{
		UAnimMontage* Montage = Cast<UAnimMontage>(Op.Asset);
		UAnimSequence* Animation = LoadCompatibleAnimation(Op);
		if (Animation == nullptr)
		{
			return false;
		}
		FAnimSegment Segment;
		int32 InsertAt = INDEX_NONE;
		bool bInsertGiven = false;
		if (!BuildSegment(Op, Animation, Segment) || !Op.ReadInt(TEXT("insert_at"), InsertAt, &bInsertGiven))
		{
			return false;
		}
		FName Slot;
		bool bCreateDefault = false;
		// A null Montage here means a composite, since RunMontageAction admits only montages and
		// composites for segment actions.
		FAnimTrack* Track = Montage ? ChooseMontageTrack(Op, Montage, true, Slot, bCreateDefault) : &CastChecked<UAnimComposite>(Op.Asset)->AnimationTrack;
		if (Track == nullptr && !bCreateDefault)
		{
			return false;
		}
		// The default slot is created only after the animation and every key have passed their
		// checks, so a failed operation adds no track.
		if (bCreateDefault)
		{
			Track = &AddSlotTrack(Op, Montage, Slot).AnimTrack;
		}
		// insert_at is clamped into the track: with 3 segments, 99 appends at 3 and -5 inserts at
		// 0. Without the key the segment is appended.
		const int32 Index = bInsertGiven ? FMath::Clamp(InsertAt, 0, Track->AnimSegments.Num()) : Track->AnimSegments.Num();
		Track->AnimSegments.Insert(Segment, Index);
		// LayoutSegments recomputes the segments' start positions, so the start_pos reported is
		// the one after layout.
		Track->LayoutSegments();
		Op.Succeed();
		Op.Record.SetNumberField(TEXT("index"), Index);
		if (Montage)
		{
			Op.Record.SetStringField(TEXT("slot"), Slot.ToString());
		}
		Op.Record.SetNumberField(TEXT("start_pos"), Track->AnimSegments[Index].StartPos);
		return true;
	}

	bool RemoveSegmentOp(FAnimAssetOperation& Op)
	{
		UAnimMontage* Montage = Cast<UAnimMontage>(Op.Asset);
		FName Slot;
		bool bCreateDefault = false;
		FAnimTrack* Track = Montage ? ChooseMontageTrack(Op, Montage, false, Slot, bCreateDefault) : &CastChecked<UAnimComposite>(Op.Asset)->AnimationTrack;
		// The -1 default makes a missing index fail as out of range. On an empty track the message
		// reads "(0..-1)".
		int32 Index = -1;
		if (Track == nullptr || !Op.ReadInt(TEXT("index"), Index))
		{
			return false;
		}
		if (!Track->AnimSegments.IsValidIndex(Index))
		{
			return Op.Fail(TEXT("INDEX_OUT_OF_RANGE"), FString::Printf(TEXT("segment index %d out of range (0..%d)"), Index, Track->AnimSegments.Num() - 1));
		}
		Track->AnimSegments.RemoveAt(Index);
		Track->LayoutSegments();
		Op.Succeed();
		Op.Record.SetNumberField(TEXT("removed_index"), Index);
		return true;
	}

	/** A section link must name a section of the montage: a link to nothing plays nothing. */
	bool CheckNextSection(FAnimAssetOperation& Op, UAnimMontage* Montage, const FString& Next)
	{
		// Names are matched as FNames, not as the raw text.
		if (Montage->GetSectionIndex(FName(*Next)) != INDEX_NONE)
		{
			return true;
		}
		return Op.Fail(TEXT("SECTION_NOT_FOUND"), FString::Printf(TEXT("next_section '%s' is not a section of this montage"), *SorvanixUtils::EscapeControlCharacters(Next)));
	}

	bool AddSectionOp(FAnimAssetOperation& Op, UAnimMontage* Montage)
	{
		FName Name;
		if (!ReadNewName(Op, TEXT("name"), TEXT(""), Name))
		{
			return false;
		}
		float StartTime = 0.0f;
		if (!Op.ReadFloat(TEXT("start_time"), StartTime))
		{
			return false;
		}
		// A section starts inside the montage: one outside it could never be reached.
		if (StartTime < 0.0f || StartTime > Montage->GetPlayLength())
		{
			return Op.Fail(TEXT("INVALID_VALUE"), FString::Printf(TEXT("'start_time' must be between 0 and the montage's length %s (got %s)"),
				*FString::SanitizeFloat(Montage->GetPlayLength()), *FString::SanitizeFloat(StartTime)));
		}
		if (Montage->IsValidSectionName(Name))
		{
			return Op.Fail(TEXT("SECTION_EXISTS"), FString::Printf(TEXT("A section named '%s' already exists"), *Name.ToString()));
		}
		const FString Next = Op.Keys.GetStringField(TEXT("next_section"));
		// A link to the new section's own name is accepted without lookup, because that section
		// does not exist yet. All checks run before AddAnimCompositeSection, so a failure leaves
		// the montage unchanged.
		if (!Next.IsEmpty() && FName(*Next) != Name && !CheckNextSection(Op, Montage, Next))
		{
			return false;
		}
		// The returned index is used to set the link on the section just added.
		const int32 Index = Montage->AddAnimCompositeSection(Name, StartTime);
		if (!Next.IsEmpty())
		{
			Montage->GetAnimCompositeSection(Index).NextSectionName = FName(*Next);
		}
		Op.Succeed();
		Op.Record.SetStringField(TEXT("section"), Name.ToString());
		Op.Record.SetNumberField(TEXT("index"), Index);
		return true;
	}

	bool SetSectionNextOp(FAnimAssetOperation& Op, UAnimMontage* Montage)
	{
		const FName Name = ReadName(Op, TEXT("section"));
		const int32 Index = Montage->GetSectionIndex(Name);
		if (Index == INDEX_NONE)
		{
			return Op.Fail(TEXT("SECTION_NOT_FOUND"), FString::Printf(TEXT("Section not found: '%s'"), *Name.ToString()));
		}
		const FString Next = Op.Keys.GetStringField(TEXT("next_section"));
		if (!Next.IsEmpty() && !CheckNextSection(Op, Montage, Next))
		{
			return false;
		}
		// An empty next_section clears the link.
		Montage->GetAnimCompositeSection(Index).NextSectionName = Next.IsEmpty() ? NAME_None : FName(*Next);
		Op.Succeed();
		Op.Record.SetStringField(TEXT("section"), Name.ToString());
		Op.Record.SetStringField(TEXT("next_section"), Next);
		return true;
	}

	bool RemoveSectionOp(FAnimAssetOperation& Op, UAnimMontage* Montage)
	{
		const FName Name = ReadName(Op, TEXT("name"));
		const int32 Index = Montage->GetSectionIndex(Name);
		if (Index == INDEX_NONE)
		{
			return Op.Fail(TEXT("SECTION_NOT_FOUND"), FString::Printf(TEXT("Section not found: '%s'"), *Name.ToString()));
		}
		Montage->DeleteAnimCompositeSection(Index);
		// A link to a section that is gone would play nothing; the sections that led to it now end there.
		TArray<FString> Unlinked;
		// This loop runs after the deletion, so it visits only the remaining sections. The record
		// lists the ones whose link was cleared.
		for (int32 Other = 0; Other < Montage->CompositeSections.Num(); ++Other)
		{
			FCompositeSection& Section = Montage->GetAnimCompositeSection(Other);
			if (Section.NextSectionName == Name)
			{
				Section.NextSectionName = NAME_None;
				Unlinked.Add(Section.SectionName.ToString());
			}
		}
		Op.Succeed();
		Op.Record.SetStringField(TEXT("removed_section"), Name.ToString());
		if (Unlinked.Num() > 0)
		{
			Op.Record.SetArrayField(TEXT("unlinked_sections"), FSorvanixModule::ToJsonStrings(Unlinked));
		}
		return true;
	}

	bool SetSyncGroupOp(FAnimAssetOperation& Op, UAnimMontage* Montage)
	{
		// slot_index defaults to the current value. An absent or empty group leaves Group as
		// NAME_None, which clears the sync group.
		int32 SlotIndex = Montage->SyncSlotIndex;
		if (!Op.ReadInt(TEXT("slot_index"), SlotIndex))
		{
			return false;
		}
		FName Group;
		if (!Op.Keys.GetStringField(TEXT("group")).IsEmpty() && !ReadNewName(Op, TEXT("group"), TEXT(""), Group))
		{
			return false;
		}
		Montage->SyncGroup = Group;
		Montage->SyncSlotIndex = SlotIndex;
		Op.Succeed();
		Op.Record.SetStringField(TEXT("sync_group"), Montage->SyncGroup.ToString());
		Op.Record.SetNumberField(TEXT("sync_slot_index"), Montage->SyncSlotIndex);
		return true;
	}

	bool IsOneOf(const FString& Action, std::initializer_list<const TCHAR*> Names)
	{
		for (const TCHAR* Name : Names)
		{
			// Action names match without regard to case, as in every comparison in this dispatch.
			if (Action.Equals(Name, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	bool RunMontageAction(FAnimAssetOperation& Op, const FString& Action)
	{
		UAnimMontage* Montage = Cast<UAnimMontage>(Op.Asset);
		const bool bSegmentAction = IsOneOf(Action, {TEXT("add_segment"), TEXT("remove_segment")});
		// Segment actions also accept composites. Every other montage action needs a montage.
		if (Montage == nullptr && !(bSegmentAction && Op.Asset->IsA(UAnimComposite::StaticClass())))
		{
			return Op.Fail(TEXT("WRONG_ASSET_TYPE"),
				FString::Printf(TEXT("'%s' applies to a montage (this asset is a %s)"), *Action, *SorvanixAnimationTools::GetClassShortName(Op.Asset)));
		}
		if (Action.Equals(TEXT("add_slot_track"), ESearchCase::IgnoreCase)) { return AddSlotTrackOp(Op, Montage); }
		if (Action.Equals(TEXT("add_segment"), ESearchCase::IgnoreCase)) { return AddSegmentOp(Op); }
		if (Action.Equals(TEXT("remove_segment"), ESearchCase::IgnoreCase)) { return RemoveSegmentOp(Op); }
		if (Action.Equals(TEXT("add_section"), ESearchCase::IgnoreCase)) { return AddSectionOp(Op, Montage); }
		if (Action.Equals(TEXT("set_section_next"), ESearchCase::IgnoreCase)) { return SetSectionNextOp(Op, Montage); }
		if (Action.Equals(TEXT("remove_section"), ESearchCase::IgnoreCase)) { return RemoveSectionOp(Op, Montage); }
		// Only set_sync_group reaches this line, because RunAction sends only the listed names
		// here.
		return SetSyncGroupOp(Op, Montage);
	}

	bool RunNotifyAction(FAnimAssetOperation& Op, const FString& Action)
	{
		UAnimSequenceBase* Sequence = Cast<UAnimSequenceBase>(Op.Asset);
		if (Sequence == nullptr)
		{
			return Op.Fail(TEXT("WRONG_ASSET_TYPE"), TEXT("notify ops apply to anim sequences and montages"));
		}
		// Any action other than add_notify removes; RunAction passes only these two names.
		return Action.Equals(TEXT("add_notify"), ESearchCase::IgnoreCase) ? SorvanixAnimNotifyOps::AddNotify(Op, Sequence)
			: SorvanixAnimNotifyOps::RemoveNotify(Op, Sequence);
	}

	bool RunBlendSpaceAction(FAnimAssetOperation& Op, const FString& Action)
	{
		UBlendSpace* BlendSpace = Cast<UBlendSpace>(Op.Asset);
		if (BlendSpace == nullptr)
		{
			return Op.Fail(TEXT("WRONG_ASSET_TYPE"),
				FString::Printf(TEXT("'%s' applies to a blend space (this asset is a %s)"), *Action, *SorvanixAnimationTools::GetClassShortName(Op.Asset)));
		}
		if (Action.Equals(TEXT("set_axis"), ESearchCase::IgnoreCase)) { return SorvanixAnimNotifyOps::SetAxis(Op, BlendSpace); }
		if (Action.Equals(TEXT("add_sample"), ESearchCase::IgnoreCase)) { return SorvanixAnimNotifyOps::AddSample(Op, BlendSpace); }
		if (Action.Equals(TEXT("edit_sample"), ESearchCase::IgnoreCase)) { return SorvanixAnimNotifyOps::EditSample(Op, BlendSpace); }
		// Only remove_sample reaches this fall-through.
		return SorvanixAnimNotifyOps::RemoveSample(Op, BlendSpace);
	}

	/** Runs one action; true when it succeeded and changed the asset. */
	bool RunAction(FAnimAssetOperation& Op, const FString& Action)
	{
		// "get" succeeds but returns false, so a batch of reads never saves or leaves an undo
		// step.
		if (Action.Equals(TEXT("get"), ESearchCase::IgnoreCase))
		{
			Op.Succeed();
			Op.Record.SetObjectField(TEXT("structure"), SorvanixAnimationTools::DescribeAnimationAsset(Op.Asset));
			return false;
		}
		if (IsOneOf(Action, {TEXT("add_slot_track"), TEXT("add_segment"), TEXT("remove_segment"), TEXT("add_section"),
				TEXT("set_section_next"), TEXT("remove_section"), TEXT("set_sync_group")}))
		{
			return RunMontageAction(Op, Action);
		}
		if (IsOneOf(Action, {TEXT("add_notify"), TEXT("remove_notify")}))
		{
			return RunNotifyAction(Op, Action);
		}
		if (IsOneOf(Action, {TEXT("set_axis"), TEXT("add_sample"), TEXT("edit_sample"), TEXT("remove_sample")}))
		{
			return RunBlendSpaceAction(Op, Action);
		}
		return Op.Fail(TEXT("UNKNOWN_ACTION"), FString::Printf(TEXT("Unknown action: '%s'"), *Action));
	}

	/** The batch's counters and records. */
	struct FAnimBatch
	{
		// Succeeded and Failed count operations, and every element adds to exactly one of them.
		int32 Succeeded = 0;
		int32 Failed = 0;
		TArray<TSharedPtr<FJsonValue>> Results;
		// bChanged is set only by operations that succeeded and reported a change.
		// bNotifiesChanged is written by the notify handlers through each FAnimAssetOperation.
		bool bChanged = false;
		bool bNotifiesChanged = false;
	};

	void RunOperations(UObject* Asset, const TArray<TSharedPtr<FJsonValue>>& Operations, FAnimBatch& Batch)
	{
		// Assets that are not animation assets get a null skeleton, which skips slot registration
		// and the skeleton compatibility check.
		UAnimationAsset* AnimAsset = Cast<UAnimationAsset>(Asset);
		for (const TSharedPtr<FJsonValue>& Element : Operations)
		{
			const TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
			Batch.Results.Add(MakeShared<FJsonValueObject>(Record));
			const TSharedPtr<FJsonObject>* Keys = nullptr;
			// Elements that are not JSON objects, including null ones, fail with BAD_OPERATION
			// without reaching RunAction.
			if (!Element.IsValid() || !Element->TryGetObject(Keys) || Keys == nullptr || !Keys->IsValid())
			{
				// Every element gets a record, so the two counters add up to the number of operations.
				Record->SetStringField(TEXT("action"), FString());
				MarkAnimOpFailed(Batch.Failed, *Record, TEXT("BAD_OPERATION"), TEXT("Each operation must be a JSON object"));
				continue;
			}
			const FString Action = (*Keys)->GetStringField(TEXT("action"));
			Record->SetStringField(TEXT("action"), Action);
			// The operation is bound to the batch's failure counter and notifies flag, so Fail
			// counts straight into Batch.Failed.
			FAnimAssetOperation Op{Asset, AnimAsset ? AnimAsset->GetSkeleton() : nullptr, **Keys, *Record, Batch.Failed, Batch.bNotifiesChanged};
			// Success is judged by whether the failure count moved, not by RunAction's result,
			// which is false for a successful "get".
			const int32 FailedBefore = Batch.Failed;
			const bool bChanged = RunAction(Op, Action);
			if (Batch.Failed == FailedBefore)
			{
				++Batch.Succeeded;
				Batch.bChanged |= bChanged;
			}
		}
	}

	bool IsSupportedAsset(const UObject* Asset)
	{
		// UAnimSequenceBase covers montages, composites and sequences. UBlendSpace covers its 1D
		// and aim-offset subclasses.
		return Asset->IsA(UAnimSequenceBase::StaticClass()) || Asset->IsA(UBlendSpace::StaticClass());
	}

	/** The request checks in their order; the asset, or null after answering with the failure envelope. */
	UObject* CheckAnimationRequest(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete, TSharedPtr<FJsonObject>& Body,
		const TArray<TSharedPtr<FJsonValue>>*& OutOperations)
	{
		// Checks run in order: valid JSON body (400), a non-empty asset path (400), a loadable
		// asset (404), a supported class (400), a non-empty operations array (400), and last the
		// editable scope.
		Body = FSorvanixModule::ParseRequestBody(Request);
		if (!Body.IsValid())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
			return nullptr;
		}
		FString Path;
		if (!Body->TryGetStringField(TEXT("asset"), Path) || Path.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'asset' field is required"), {});
			return nullptr;
		}
		UObject* Asset = SorvanixUtils::LoadAssetAtPath(UObject::StaticClass(), Path);
		if (Asset == nullptr)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("ASSET_NOT_FOUND"), FString::Printf(TEXT("Animation asset not found: %s"), *Path),
				{TEXT("Pass the full path to a montage, composite, anim sequence, or blend space."), TEXT("Create it first with create_asset.")});
			return nullptr;
		}
		if (!IsSupportedAsset(Asset))
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("UNSUPPORTED_ASSET"),
				FString::Printf(TEXT("manage_animation does not support '%s' (a %s)"), *Path, *SorvanixAnimationTools::GetClassShortName(Asset)),
				{TEXT("Supported: AnimMontage, AnimComposite, AnimSequence, BlendSpace (and 1D / aim offset variants).")});
			return nullptr;
		}
		if (!Body->TryGetArrayField(TEXT("operations"), OutOperations) || OutOperations == nullptr || OutOperations->Num() == 0)
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'operations' must be a non-empty array"), {});
			return nullptr;
		}
		// Only this last check decides the answer through SorvanixEditing; every earlier refusal
		// is sent here.
		return SorvanixEditing::CheckEditableScope(Asset, OnComplete) ? Asset : nullptr;
	}
}

bool FSorvanixModule::HandleManageAnimation(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	TSharedPtr<FJsonObject> Body;
	const TArray<TSharedPtr<FJsonValue>>* Operations = nullptr;
	UObject* Asset = CheckAnimationRequest(Request, OnComplete, Body, Operations);
	if (Asset == nullptr)
	{
		// The request counts as handled on every path, whether it was answered with an error or a
		// result.
		return true;
	}
	SorvanixAutoSave::FDirtiedPackages Dirtied;
	// The transaction and Modify come before any operation, so all changes in the batch form one
	// undo step.
	SorvanixEditing::FEditTransaction Transaction(NSLOCTEXT("Sorvanix", "ManageAnimation", "Sorvan: Manage Animation"), Asset);
	Asset->Modify();
	FAnimBatch Batch;
	RunOperations(Asset, *Operations, Batch);

	UAnimSequenceBase* Sequence = Cast<UAnimSequenceBase>(Asset);
	// Notifies are sorted and caches refreshed once, after the whole batch, rather than after each
	// notify operation.
	if (Batch.bNotifiesChanged && Sequence)
	{
		Sequence->SortNotifies();
		Sequence->RefreshCacheData();
	}
	const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("asset"), Asset->GetPathName());
	Data->SetNumberField(TEXT("operations_succeeded"), Batch.Succeeded);
	Data->SetNumberField(TEXT("operations_failed"), Batch.Failed);
	Data->SetArrayField(TEXT("results"), MoveTemp(Batch.Results));
	// One successful change is enough to save, even when other operations in the batch failed.
	// Their failures stay in the results.
	if (Batch.bChanged)
	{
		Asset->PostEditChange();
		Asset->MarkPackageDirty();
		SorvanixEditing::SaveAndReport(Asset, Dirtied, *Data);
	}
	else
	{
		// Reads and failed operations leave neither an undo step nor an unsaved-changes mark.
		Transaction.Cancel();
	}
	// The success envelope is sent even when some or all operations failed. Per-operation outcomes
	// are in results and the two counters.
	SendSuccess(OnComplete, Data);
	return true;
}

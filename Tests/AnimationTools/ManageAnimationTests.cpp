// The animation-asset tool on fresh montages, composites, sequences and blend spaces of the sample
// skeleton: request checks, the batch and its records, the montage layout, notifies and blend spaces.

#include "AnimToolsTestWorld.h"

#include "Animation/AnimComposite.h"
#include "Animation/AnimMontage.h"
#include "Animation/AnimSequence.h"
#include "Animation/BlendSpace.h"
#include "Animation/BlendSpace1D.h"
#include "Animation/SorvanixAnimationTools.h"
#include "Animation/Skeleton.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "SorvanTestContent.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace AnimToolsTest;

namespace
{
	// Serializes the asset's description as condensed JSON so its whole state can be compared as
	// one string before and after an operation.
	FString Describe(const UObject* Asset)
	{
		FString Text;
		FJsonSerializer::Serialize(SorvanixAnimationTools::DescribeAnimationAsset(Asset).ToSharedRef(),
			TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	FString Ops(const TCHAR* Operation)
	{
		// Wraps one operation object into a one-element operations array, e.g. {"action":"get"}
		// becomes [{"action":"get"}].
		return FString::Printf(TEXT("[%s]"), Operation);
	}

	/** A montage of the sample skeleton with a slot "UpperBody" holding one 1 s segment, and sections "Start" and "End", saved. */
	struct FMontageFixture
	{
		// Members initialize in declaration order, so Skeleton is loaded before OneSecond and
		// Montage use it; moving these fields would hand them an uninitialized pointer.
		USkeleton* Skeleton = SampleSkeleton();
		UAnimSequence* OneSecond = MakeSequence(TEXT("AS_One"), Skeleton, 1.0f);
		UAnimMontage* Montage = MakeAnimAsset<UAnimMontage>(TEXT("AM_Fixture"), Skeleton);

		// Besides the slot and sections, the constructor adds one "Footstep" notify at time 0; the
		// montage's length comes to 1 s from its single segment, and saving leaves its package not
		// dirty for the dirty-flag checks.
		FMontageFixture()
		{
			FSlotAnimationTrack& Track = Montage->AddSlot(FName(TEXT("UpperBody")));
			FAnimSegment Segment;
			Segment.SetAnimReference(OneSecond, true);
			Track.AnimTrack.AnimSegments.Add(Segment);
			Montage->AddAnimCompositeSection(FName(TEXT("Start")), 0.0f);
			Montage->AddAnimCompositeSection(FName(TEXT("End")), 0.5f);
			FAnimNotifyEvent Event;
			Event.Link(Montage, 0.0f);
			Event.NotifyName = FName(TEXT("Footstep"));
			Montage->Notifies.Add(Event);
			check(SorvanTestContent::SaveAssetPackage(Montage));
		}
	};

	// One operation expected to fail with Code; Error is compared only when it is non-empty.
	struct FFailureCase
	{
		FString Operation;
		const TCHAR* Code;
		/** Empty: the message is not compared. */
		FString Error;
	};
}

// Request-level failures (bad JSON, missing fields, unknown or unsupported asset, empty
// operations, a path outside /Game/) give a non-200 status and an error object rather than
// per-operation records.
TEST(ManageAnimation, RequestFailuresCarryTheirStatusAndCode)
{
	// Loading the skeleton brings up the world and sample content before the outside asset is made
	// and before the cases name /Game/Characters assets.
	const USkeleton* Skeleton = SampleSkeleton();
	(void)Skeleton;
	// The asset exists but lives under /Engine/, so it is refused with 403 OUT_OF_SCOPE rather
	// than 404.
	const UObject* Outside = SorvanTestContent::MakeAssetInPackage(TEXT("/Engine/AnimToolsTests/AM_Outside"), UAnimMontage::StaticClass());
	struct FCase
	{
		FString Body;
		int32 Status;
		const TCHAR* Code;
		FString Message;
	};
	// The not-found case has no "operations" field yet expects 404, while the empty-array case
	// names an existing montage so that only the operations check can fail.
	const FCase Cases[] = {
		{TEXT("not json"), 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON")},
		{TEXT(R"({"operations":[{"action":"get"}]})"), 400, TEXT("MISSING_FIELD"), TEXT("'asset' field is required")},
		{TEXT(R"({"asset":"/Game/Nope/AM_Nope.AM_Nope"})"), 404, TEXT("ASSET_NOT_FOUND"), TEXT("Animation asset not found: /Game/Nope/AM_Nope.AM_Nope")},
		{TEXT(R"({"asset":"/Game/Characters/SKM_Mannequin.SKM_Mannequin","operations":[{"action":"get"}]})"), 400, TEXT("UNSUPPORTED_ASSET"),
			TEXT("manage_animation does not support '/Game/Characters/SKM_Mannequin.SKM_Mannequin' (a SkeletalMesh)")},
		{TEXT(R"({"asset":"/Game/Characters/AM_JumpLand.AM_JumpLand","operations":[]})"), 400, TEXT("MISSING_FIELD"), TEXT("'operations' must be a non-empty array")},
		{FString::Printf(TEXT(R"({"asset":"%s","operations":[{"action":"get"}]})"), *Outside->GetPathName()), 403, TEXT("OUT_OF_SCOPE"),
			TEXT("Only /Game/ assets can be edited (got '/Engine/AnimToolsTests/AM_Outside')")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Case.Body));
		const FReply Reply = ManageAnimation(Case.Body);
		EXPECT_EQ(Reply.Status, Case.Status);
		EXPECT_TEXT_EQ(Text(Reply.Error(), TEXT("error_code")), Case.Code);
		EXPECT_TEXT_EQ(Text(Reply.Error(), TEXT("message")), Case.Message);
	}
}

// Each case is a valid request holding one bad operation: the status stays 200, the batch counts 0
// succeeded and 1 failed, and the montage's description, notify track count, dirty flag and undo
// depth all stay as they were.
TEST(ManageAnimation, FailedOperationsLeaveTheAssetUnchangedUnmarkedAndUnsaved)
{
	FMontageFixture Fixture;
	// The skeleton is made with a null skeleton of its own, giving a 1 s sequence on a skeleton
	// other than the montage's, which add_segment must refuse.
	UAnimSequence* OtherSkeletonAnim = MakeSequence(TEXT("AS_Other"), MakeAnimAsset<USkeleton>(TEXT("SK_Other"), nullptr), 1.0f);
	const FString One = Fixture.OneSecond->GetPathName();
	// Slot and section names clash without regard to case ("upperbody" against "UpperBody",
	// "start" against "Start"). Ranges are measured against the 1 s animation (start 0.8 past end
	// 0.5, end 1.5, start -0.5) and the 1 s montage (section at 5 or -1); with one segment the
	// valid indices are 0..0.
	const FFailureCase Cases[] = {
		{TEXT(R"({"action":"add_slot_track","slot_name":"upperbody"})"), TEXT("SLOT_EXISTS"), TEXT("Slot 'upperbody' already exists")},
		{FString::Printf(TEXT(R"({"action":"add_segment","slot":"Nope","animation":"%s"})"), *One), TEXT("SLOT_NOT_FOUND"), TEXT("slot 'Nope' not found")},
		{TEXT(R"({"action":"add_segment","animation":"/Game/Nope/AS_X.AS_X"})"), TEXT("ANIM_NOT_FOUND"), TEXT("animation not found: '/Game/Nope/AS_X.AS_X'")},
		{FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s"})"), *OtherSkeletonAnim->GetPathName()), TEXT("SKELETON_MISMATCH"),
			FString::Printf(TEXT("'%s' uses an incompatible skeleton"), *OtherSkeletonAnim->GetPathName())},
		{FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","start_time":0.8,"end_time":0.5})"), *One), TEXT("INVALID_RANGE"), FString()},
		{FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","end_time":1.5})"), *One), TEXT("INVALID_RANGE"), FString()},
		{FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","start_time":-0.5})"), *One), TEXT("INVALID_RANGE"), FString()},
		{FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","loop_count":1e12})"), *One), TEXT("INVALID_VALUE"), FString()},
		// A segment plays forwards, a whole number of times.
		{FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","play_rate":0})"), *One), TEXT("INVALID_VALUE"), TEXT("'play_rate' must be greater than 0 (got 0)")},
		{FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","play_rate":-1.5})"), *One), TEXT("INVALID_VALUE"), TEXT("'play_rate' must be greater than 0 (got -1.5)")},
		{FString::Printf(TEXT(R"({"action":"add_segment","animation":"%s","loop_count":2.5})"), *One), TEXT("INVALID_VALUE"), TEXT("'loop_count' must be a whole number (got 2.5)")},
		{TEXT(R"({"action":"remove_segment","slot":"UpperBody","index":1})"), TEXT("INDEX_OUT_OF_RANGE"), TEXT("segment index 1 out of range (0..0)")},
		{TEXT(R"({"action":"remove_segment","index":0})"), TEXT("SLOT_NOT_FOUND"), TEXT("slot '' not found")},
		{TEXT(R"({"action":"add_section","name":"start","start_time":0.2})"), TEXT("SECTION_EXISTS"), TEXT("A section named 'start' already exists")},
		{TEXT(R"({"action":"add_section","name":"Past","start_time":5})"), TEXT("INVALID_VALUE"), TEXT("'start_time' must be between 0 and the montage's length 1.0 (got 5.0)")},
		{TEXT(R"({"action":"add_section","name":"Before","start_time":-1})"), TEXT("INVALID_VALUE"), TEXT("'start_time' must be between 0 and the montage's length 1.0 (got -1.0)")},
		// Every number form that is not a number is refused with its key named, never read as 0.
		{TEXT(R"({"action":"add_section","name":"Text","start_time":"abc"})"), TEXT("INVALID_VALUE"), TEXT("'start_time' must be a finite number within its range")},
		{TEXT(R"({"action":"add_section","name":"Flag","start_time":true})"), TEXT("INVALID_VALUE"), TEXT("'start_time' must be a finite number within its range")},
		{TEXT(R"({"action":"add_section","name":"Null","start_time":null})"), TEXT("INVALID_VALUE"), TEXT("'start_time' must be a finite number within its range")},
		{TEXT(R"({"action":"add_section","name":"List","start_time":[1]})"), TEXT("INVALID_VALUE"), TEXT("'start_time' must be a finite number within its range")},
		{TEXT(R"({"action":"add_section","name":"Huge","start_time":"1e999"})"), TEXT("INVALID_VALUE"), TEXT("'start_time' must be a finite number within its range")},
		{TEXT(R"({"action":"add_section","name":"Big","start_time":1e39})"), TEXT("INVALID_VALUE"), TEXT("'start_time' must be a finite number within its range")},
		{TEXT(R"({"action":"set_section_next","section":"Nope"})"), TEXT("SECTION_NOT_FOUND"), TEXT("Section not found: 'Nope'")},
		// A link names a section the montage has.
		{TEXT(R"({"action":"set_section_next","section":"Start","next_section":"Nope"})"), TEXT("SECTION_NOT_FOUND"), TEXT("next_section 'Nope' is not a section of this montage")},
		{TEXT(R"({"action":"add_section","name":"Mid","start_time":0.5,"next_section":"Nope"})"), TEXT("SECTION_NOT_FOUND"), TEXT("next_section 'Nope' is not a section of this montage")},
		{TEXT(R"({"action":"remove_section","name":"Nope"})"), TEXT("SECTION_NOT_FOUND"), TEXT("Section not found: 'Nope'")},
		{TEXT(R"({"action":"add_notify","time":0.2,"notify_class":"StaticMesh","track":5})"), TEXT("NOTIFY_CLASS_NOT_FOUND"),
			TEXT("Could not resolve notify class 'StaticMesh' (must derive from AnimNotify or AnimNotifyState)")},
		{TEXT(R"({"action":"add_notify","notify_class":"AnimNotify_PlaySound","duration":0.5,"track":5})"), TEXT("NOTIFY_CLASS_MISMATCH"),
			TEXT("duration>0 requires a UAnimNotifyState class; 'AnimNotify_PlaySound' is a UAnimNotify")},
		{TEXT(R"({"action":"add_notify","name":"Late","time":7})"), TEXT("INVALID_VALUE"), FString()},
		{TEXT(R"({"action":"add_notify","name":"Steps","time":0.2,"duration":0.3})"), TEXT("NOTIFY_CLASS_MISMATCH"),
			TEXT("duration>0 requires a UAnimNotifyState class in 'notify_class' (e.g. AnimNotifyState_Trail); a named notify has no length")},
		{TEXT(R"({"action":"add_notify","notify_class":"AnimNotifyState_Trail","time":0.2,"duration":-0.3})"), TEXT("INVALID_VALUE"), TEXT("'duration' must not be negative")},
		{TEXT(R"({"action":"remove_notify","index":1})"), TEXT("INDEX_OUT_OF_RANGE"), TEXT("notify index 1 out of range")},
		{TEXT(R"({"action":"remove_notify","name":"Footstep","time":0.02})"), TEXT("NOTIFY_NOT_FOUND"), TEXT("No notify named 'Footstep' at that time")},
		{TEXT(R"({"action":"set_axis","axis":"x"})"), TEXT("WRONG_ASSET_TYPE"), TEXT("'set_axis' applies to a blend space (this asset is a AnimMontage)")},
		{TEXT(R"({"action":"bogus"})"), TEXT("UNKNOWN_ACTION"), TEXT("Unknown action: 'bogus'")},
		{TEXT(R"({})"), TEXT("UNKNOWN_ACTION"), TEXT("Unknown action: ''")},
	};
	const FString Before = Describe(Fixture.Montage);
	const int32 TracksBefore = Fixture.Montage->AnimNotifyTracks.Num();
	for (const FFailureCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Case.Operation));
		const FReply Reply = AnimationOps(Fixture.Montage, Ops(*Case.Operation));
		// Stops at the first non-200 reply, since the checks below read the reply's data and
		// records.
		ASSERT_EQ(Reply.Status, 200);
		EXPECT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 0);
		EXPECT_EQ(DataNumber(Reply, TEXT("operations_failed")), 1);
		EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error_code")), Case.Code);
		if (!Case.Error.IsEmpty())
		{
			EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error")), Case.Error);
		}
		EXPECT_TEXT_EQ(Describe(Fixture.Montage), Before);
		EXPECT_EQ(Fixture.Montage->AnimNotifyTracks.Num(), TracksBefore);
		// The package must stay clean and no transaction may be recorded, so a failed operation
		// neither marks nor makes an undo step.
		EXPECT_FALSE(Fixture.Montage->GetOutermost()->IsDirty());
		EXPECT_EQ(GetUndoDepth(), 0);
	}
}

// Three add_segment calls on a fresh montage with no slot named land in "DefaultSlot", which the
// skeleton then also holds; insert_at places the third segment, and start positions are recomputed
// so the segments lie end to end.
TEST(ManageAnimation, SegmentsLieEndToEndInTrackOrder)
{
	USkeleton* Skeleton = SampleSkeleton();
	const FString A = MakeSequence(TEXT("AS_A"), Skeleton, 1.0f)->GetPathName();
	const FString B = MakeSequence(TEXT("AS_B"), Skeleton, 2.0f)->GetPathName();
	const FString N = MakeSequence(TEXT("AS_N"), Skeleton, 0.5f)->GetPathName();
	struct FCase
	{
		const TCHAR* InsertAt;
		const TCHAR* Order;
		const TCHAR* Starts;
	};
	// With lengths A 1 s, B 2 s and N 0.5 s: insert_at 1 gives A N B starting at 0, 1, 1.5; 99
	// lands at the end, giving A B N at 0, 1, 3; -3 lands at the front, giving N A B at 0, 0.5,
	// 1.5.
	const FCase Cases[] = {
		{TEXT(",\"insert_at\":1"), TEXT("A N B"), TEXT("0 1 1.5")},
		{TEXT(",\"insert_at\":99"), TEXT("A B N"), TEXT("0 1 3")},
		{TEXT(",\"insert_at\":-3"), TEXT("N A B"), TEXT("0 0.5 1.5")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.InsertAt));
		// A fresh montage per case keeps one case's segments out of the next.
		UAnimMontage* Montage = MakeAnimAsset<UAnimMontage>(TEXT("AM_Layout"), Skeleton);
		const FReply Reply = AnimationOps(Montage, FString::Printf(TEXT(R"([{"action":"add_segment","animation":"%s"},{"action":"add_segment","animation":"%s"},)"
			R"({"action":"add_segment","animation":"%s"%s}])"), *A, *B, *N, Case.InsertAt));
		ASSERT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 3) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("slot")), TEXT("DefaultSlot"));
		EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("slot")), TEXT("DefaultSlot"));
		EXPECT_TRUE(Skeleton->ContainsSlotName(FName(TEXT("DefaultSlot"))));
		TArray<FString> Order;
		TArray<FString> Starts;
		for (const FAnimSegment& Segment : Montage->SlotAnimTracks[0].AnimTrack.AnimSegments)
		{
			// Takes the single letter after "AS_", e.g. "AS_N_7" gives "N".
			Order.Add(Segment.GetAnimReference()->GetName().Mid(3, 1));
			// With no minimum fractional digits, 1.0 prints as "1" and 1.5 as "1.5", matching the
			// expected text.
			Starts.Add(FString::SanitizeFloat(Segment.StartPos, 0));
		}
		EXPECT_TEXT_EQ(FString::Join(Order, TEXT(" ")), Case.Order);
		EXPECT_TEXT_EQ(FString::Join(Starts, TEXT(" ")), Case.Starts);
	}

	// N is inserted in front of B at rate 2 with loop_count 0, then removed by index 0, so B alone
	// remains and moves back to start at 0.
	UAnimMontage* Montage = MakeAnimAsset<UAnimMontage>(TEXT("AM_Remove"), Skeleton);
	const FReply Reply = AnimationOps(Montage, FString::Printf(TEXT(R"([{"action":"add_slot_track","slot_name":"UpperBody"},)"
		R"({"action":"add_segment","slot":"UpperBody","animation":"%s"},{"action":"add_segment","slot":"UpperBody","animation":"%s","insert_at":0,"play_rate":2,"loop_count":0},)"
		R"({"action":"remove_segment","slot":"UpperBody","index":0}])"), *B, *N));
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 4) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_EQ(Number(Result(Reply, 2), TEXT("start_pos")), 0);
	EXPECT_EQ(Number(Result(Reply, 3), TEXT("removed_index")), 0);
	ASSERT_EQ(Montage->SlotAnimTracks[0].AnimTrack.AnimSegments.Num(), 1);
	EXPECT_EQ(Montage->SlotAnimTracks[0].AnimTrack.AnimSegments[0].StartPos, 0.0f);
}

// A 1 s animation at play_rate 2 played 3 times lasts 1 / 2 × 3 = 1.5 s, so the second segment
// starts at 1.5; its loop_count 0 is stored as LoopingCount 1. A composite's records carry no
// "slot".
TEST(ManageAnimation, SegmentLengthFollowsRateAndLoops)
{
	USkeleton* Skeleton = SampleSkeleton();
	UAnimComposite* Composite = MakeAnimAsset<UAnimComposite>(TEXT("AC_Rate"), Skeleton);
	const FString A = MakeSequence(TEXT("AS_Rate"), Skeleton, 1.0f)->GetPathName();
	const FReply Reply = AnimationOps(Composite, FString::Printf(TEXT(R"([{"action":"add_segment","animation":"%s","play_rate":2,"loop_count":3},)"
		R"({"action":"add_segment","animation":"%s","loop_count":0}])"), *A, *A));
	ASSERT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 2) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_FALSE(Result(Reply)->HasField(TEXT("slot")));
	EXPECT_FLOAT_EQ(Composite->AnimationTrack.AnimSegments[0].GetLength(), 1.5f);
	EXPECT_EQ(Composite->AnimationTrack.AnimSegments[1].LoopingCount, 1);
	EXPECT_FLOAT_EQ(Composite->AnimationTrack.AnimSegments[1].StartPos, 1.5f);
}

TEST(ManageAnimation, SectionsAndSyncGroupReadBackThroughGet)
{
	FMontageFixture Fixture;
	// Record order: 0 add_section, 1 clear Start's link, 2 link End to Start, 3 remove Start, 4
	// set sync group, 5 get, 6 set_sync_group with no group. Action names match without case, and
	// the record echoes the action as sent.
	const FReply Reply = AnimationOps(Fixture.Montage, TEXT(R"([{"action":"ADD_SECTION","name":"Loop","start_time":0.25,"next_section":"Loop"},)"
		R"({"action":"set_section_next","section":"Start"},{"action":"set_section_next","section":"End","next_section":"Start"},)"
		R"({"action":"remove_section","name":"Start"},{"action":"set_sync_group","group":"Locomotion","slot_index":2},)"
		R"({"action":"get"},{"action":"set_sync_group"}])"));
	ASSERT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 7) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("action")), TEXT("ADD_SECTION"));
	// set_section_next without next_section clears the link and reports it as an empty string.
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("next_section")), TEXT(""));
	// A set_sync_group with no group clears the group, reported as "None"; the get at index 5 ran
	// before it and still shows "Locomotion".
	EXPECT_TEXT_EQ(Text(Result(Reply, 6), TEXT("sync_group")), TEXT("None"));
	// Removing "Start" lists "End" as unlinked, since End pointed to it.
	EXPECT_TEXT_EQ(FString::Join(SorvanTestHandlers::GetStrings(Result(Reply, 3), TEXT("unlinked_sections")), TEXT(",")), TEXT("End"));
	const TSharedPtr<FJsonObject> Structure = Result(Reply, 5)->GetObjectField(TEXT("structure"));
	EXPECT_TEXT_EQ(Text(Structure, TEXT("kind")), TEXT("montage"));
	EXPECT_TEXT_EQ(Text(Structure, TEXT("sync_group")), TEXT("Locomotion"));
	EXPECT_EQ(Number(Structure, TEXT("sync_slot_index")), 2);
	TArray<FString> Sections;
	for (const TSharedPtr<FJsonValue>& Value : Structure->GetArrayField(TEXT("sections")))
	{
		Sections.Add(Text(Value->AsObject(), TEXT("name")) + TEXT(">") + Text(Value->AsObject(), TEXT("next_section")));
	}
	// "End" no longer leads to the removed section.
	EXPECT_TEXT_EQ(FString::Join(Sections, TEXT(" ")), TEXT("Loop>Loop End>"));
}

// A batch of reads, or one whose only edit fails, leaves the package clean with no undo step; a
// batch with one successful edit leaves the package clean too, with exactly one undo step. In no
// case does the reply carry "saved".
TEST(ManageAnimation, OnlyABatchThatChangedTheAssetMarksAndSavesIt)
{
	struct FCase
	{
		const TCHAR* Operations;
		bool bSaved;
	};
	const FCase Cases[] = {
		{TEXT(R"([{"action":"get"},{"action":"get"}])"), false},
		{TEXT(R"([{"action":"get"},{"action":"remove_section","name":"Nope"}])"), false},
		{TEXT(R"([{"action":"add_section","name":"Mid","start_time":0.3},{"action":"remove_section","name":"Nope"}])"), true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Operations));
		// A new fixture per case empties the undo history the previous case left, so the depth
		// counts only this batch.
		FMontageFixture Fixture;
		UPackage* Package = Fixture.Montage->GetOutermost();
		const FReply Reply = AnimationOps(Fixture.Montage, Case.Operations);
		ASSERT_EQ(Reply.Status, 200);
		EXPECT_FALSE(Reply.Data()->HasField(TEXT("saved")));
		EXPECT_FALSE(Package->IsDirty());
		EXPECT_EQ(GetUndoDepth(), Case.bSaved ? 1 : 0);
		if (Case.bSaved)
		{
			ASSERT_TRUE(Undo());
			// Undoing the single step removes "Mid", back to the fixture's two sections, so one
			// step covers the batch's edit.
			EXPECT_EQ(Fixture.Montage->GetNumSections(), 2);
		}
	}
}

namespace
{
	FString SkeletonFileText()
	{
		FString Text;
		// Reads the skeleton's package file from disk, so tests check what was written rather than
		// the in-memory object.
		FFileHelper::LoadFileToString(Text, *FPackageName::LongPackageNameToFilename(SampleSkeleton()->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension()));
		return Text;
	}
}

// A notify by a new name and a slot track change the montage's skeleton too: both packages are
// saved with the edit, or the one left unsaved is named in the reply.
TEST(ManageAnimation, TheSkeletonANotifyOrSlotChangesIsSavedOrNamed)
{
	FMontageFixture Fixture;
	UPackage* SkeletonPackage = Fixture.Skeleton->GetOutermost();
	const FString SkeletonName = SkeletonPackage->GetName();
	// A notify with a new name and a new slot both register on the skeleton, so its package is
	// saved beside the montage and listed under "also_saved".
	const FReply Reply = AnimationOps(Fixture.Montage, TEXT(R"([{"action":"add_notify","name":"SavedStep","time":0.25},{"action":"add_slot_track","slot_name":"SavedSlot"}])"));
	ASSERT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 2) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_FALSE(Reply.Data()->HasField(TEXT("saved"))) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Reply.Data(), TEXT("also_saved")), TArray<FString>({SkeletonName}));
	EXPECT_FALSE(SkeletonPackage->IsDirty());
	const FString Saved = SkeletonFileText();
	EXPECT_TEXT_CONTAINS(Saved, TEXT("SavedStep"));
	EXPECT_TEXT_CONTAINS(Saved, TEXT("SavedSlot"));

	// The skeleton's file cannot be written: the montage is saved, the skeleton named as not.
	const FString SkeletonFile = FPackageName::LongPackageNameToFilename(SkeletonName, FPackageName::GetAssetPackageExtension());
	// Making the file read-only makes the skeleton's save fail; permissions are restored right
	// after the request, before any ASSERT can return and leave the file locked.
	ASSERT_EQ(::chmod(TCHAR_TO_UTF8(*SkeletonFile), 0444), 0);
	const FReply Refused = AnimationOps(Fixture.Montage, TEXT(R"([{"action":"add_slot_track","slot_name":"LockedSlot"}])"));
	::chmod(TCHAR_TO_UTF8(*SkeletonFile), 0644);
	// The failed save shows as "saved" false with "save_error" and "packages_to_save" naming the
	// skeleton package, which stays dirty while the montage is saved.
	ASSERT_TRUE(Refused.Data()->HasField(TEXT("saved"))) << TCHAR_TO_UTF8(*Refused.Body);
	EXPECT_FALSE(Refused.Data()->GetBoolField(TEXT("saved")));
	EXPECT_TEXT_CONTAINS(Refused.Data()->GetStringField(TEXT("save_error")), SkeletonName);
	EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Refused.Data(), TEXT("packages_to_save")), TArray<FString>({SkeletonName}));
	EXPECT_TRUE(SkeletonPackage->IsDirty());
	EXPECT_FALSE(Fixture.Montage->GetOutermost()->IsDirty());
	EXPECT_FALSE(SkeletonFileText().Contains(TEXT("LockedSlot")));
}

TEST(ManageAnimation, EveryElementOfTheOperationsGetsARecord)
{
	FMontageFixture Fixture;
	// The non-object elements 1 and "get" each get a BAD_OPERATION record in their place and the
	// batch goes on, so the third element still succeeds and there are three records.
	const FReply Reply = AnimationOps(Fixture.Montage, TEXT(R"([1, "get", {"action":"get"}])"));
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 1);
	EXPECT_EQ(DataNumber(Reply, TEXT("operations_failed")), 2);
	ASSERT_EQ(Results(Reply).Num(), 3);
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error_code")), TEXT("BAD_OPERATION"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("error_code")), TEXT("BAD_OPERATION"));
}

TEST(ManageAnimation, NotifiesByNameClassAndStateClass)
{
	FMontageFixture Fixture;
	UAnimMontage* Montage = Fixture.Montage;
	// A state class given without duration gets 0.1. A name-only notify on track 3 needs four
	// tracks, named "1" to "4"; track -2 ends on track 0. When notify_class is given, the name is
	// ignored and the record names the class without its prefix, e.g. "AnimNotify_PlaySound"
	// becomes "PlaySound".
	const FReply Reply = AnimationOps(Montage, TEXT(R"([{"action":"add_notify","name":"Footstep","time":0.5,"track":3},)"
		R"({"action":"add_notify","name":"Ignored","notify_class":"AnimNotify_PlaySound","time":0.25,"track":-2},)"
		R"({"action":"add_notify","notify_class":"AnimNotifyState_Trail","time":0.1},)"
		R"({"action":"add_notify","name":"Footstep","time":0.9},{"action":"get"}])"));
	ASSERT_EQ(DataNumber(Reply, TEXT("operations_succeeded")), 5) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("name")), TEXT("PlaySound"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 2), TEXT("name")), TEXT("Trail"));
	EXPECT_NEAR(Number(Result(Reply, 2), TEXT("duration")), 0.1, 1e-6);
	EXPECT_FALSE(Result(Reply)->HasField(TEXT("duration")));
	EXPECT_TRUE(Fixture.Skeleton->AnimationNotifies.Contains(FName(TEXT("Footstep"))));
	TArray<FString> Tracks;
	for (const FAnimNotifyTrack& Track : Montage->AnimNotifyTracks)
	{
		Tracks.Add(Track.TrackName.ToString());
	}
	EXPECT_TEXT_EQ(FString::Join(Tracks, TEXT(" ")), TEXT("1 2 3 4"));
	// "get" sees the list before the final sort: appended notifies last.
	const TArray<TSharedPtr<FJsonValue>> Listed = Result(Reply, 4)->GetObjectField(TEXT("structure"))->GetArrayField(TEXT("notifies"));
	ASSERT_EQ(Listed.Num(), 5);
	EXPECT_TEXT_EQ(Text(Listed[2]->AsObject(), TEXT("notify_class")), TEXT("AnimNotify_PlaySound"));
	EXPECT_FALSE(Listed[2]->AsObject()->HasField(TEXT("name")));
	EXPECT_TEXT_EQ(Text(Listed[3]->AsObject(), TEXT("notify_state_class")), TEXT("AnimNotifyState_Trail"));
	EXPECT_EQ(Number(Listed[1]->AsObject(), TEXT("track")), 3);
	EXPECT_EQ(Number(Listed[2]->AsObject(), TEXT("track")), 0);
	// After the batch the list is sorted by time.
	for (int32 Index = 1; Index < Montage->Notifies.Num(); ++Index)
	{
		EXPECT_LE(Montage->Notifies[Index - 1].GetTriggerTime(), Montage->Notifies[Index].GetTriggerTime());
	}

	struct FRemoveCase
	{
		const TCHAR* Operation;
		const TCHAR* Key;
		int32 Value;
	};
	// After the sort: Footstep 0, Trail 0.1, PlaySound 0.25, Footstep 0.5, Footstep 0.9. Time
	// 0.505 matches the 0.5 notify; "footstep" without time removes both remaining Footsteps
	// without regard to case; the class-derived name removes PlaySound; index 0 then removes
	// Trail, leaving none.
	const FRemoveCase Removals[] = {
		{TEXT(R"({"action":"remove_notify","name":"Footstep","time":0.505})"), TEXT("removed"), 1},
		{TEXT(R"({"action":"remove_notify","name":"footstep"})"), TEXT("removed"), 2},
		{TEXT(R"({"action":"remove_notify","name":"PlaySound"})"), TEXT("removed"), 1},
		{TEXT(R"({"action":"remove_notify","index":0})"), TEXT("removed_index"), 0},
	};
	for (const FRemoveCase& Case : Removals)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Operation));
		const FReply Removed = AnimationOps(Montage, Ops(Case.Operation));
		EXPECT_EQ(Number(Result(Removed), Case.Key), Case.Value) << TCHAR_TO_UTF8(*Removed.Body);
	}
	EXPECT_EQ(Montage->Notifies.Num(), 0);
	// Removing notifies does not unregister the name from the skeleton.
	EXPECT_TRUE(Fixture.Skeleton->AnimationNotifies.Contains(FName(TEXT("Footstep"))));
}

TEST(ManageAnimation, BlendSpaceAxesAndSamples)
{
	USkeleton* Skeleton = SampleSkeleton();
	UBlendSpace* BlendSpace = MakeAnimAsset<UBlendSpace>(TEXT("BS_Test"), Skeleton);
	UBlendSpace1D* OneD = MakeAnimAsset<UBlendSpace1D>(TEXT("BS_Test1D"), Skeleton);
	const FString Walk = MakeSequence(TEXT("AS_Walk"), Skeleton, 1.0f)->GetPathName();
	const FString Other = MakeSequence(TEXT("AS_Alien"), MakeAnimAsset<USkeleton>(TEXT("SK_Alien"), nullptr), 1.0f)->GetPathName();

	// Record order: 0 x axis, 1 a "z" edit setting max 900, 2 y with min equal to max, 3 Walk at x
	// 300, 4 the other skeleton's sequence, 5 Walk again at x 300, 6 edit of sample 0, 7 remove at
	// -1, 8 get.
	const FReply Reply = AnimationOps(BlendSpace, FString::Printf(TEXT(R"([{"action":"set_axis","axis":"x","name":"Speed","min":0,"max":600,"grid_divisions":0},)"
		R"({"action":"set_axis","axis":"z","max":900},{"action":"set_axis","axis":"y","min":50,"max":50},)"
		R"({"action":"add_sample","animation":"%s","x":300},{"action":"add_sample","animation":"%s","x":100},)"
		R"({"action":"add_sample","animation":"%s","x":300},{"action":"edit_sample","index":0,"y":40},)"
		R"({"action":"remove_sample","index":-1},{"action":"get"}])"), *Walk, *Other, *Walk));
	// Null means the operation succeeded, compared as an empty error_code.
	const TCHAR* const Expected[] = {nullptr, nullptr, TEXT("INVALID_RANGE"), nullptr, TEXT("SKELETON_MISMATCH"), TEXT("SAMPLE_REJECTED"), nullptr,
		TEXT("INDEX_OUT_OF_RANGE"), nullptr};
	for (int32 Index = 0; Index < UE_ARRAY_COUNT(Expected); ++Index)
	{
		SCOPED_TRACE(Index);
		EXPECT_TEXT_EQ(Text(Result(Reply, Index), TEXT("error_code")), Expected[Index] ? Expected[Index] : TEXT(""));
	}
	EXPECT_TEXT_EQ(Text(Result(Reply, 7), TEXT("error")), TEXT("sample index -1 out of range"));
	// A partial axis edit keeps what it does not name; the y axis kept its range.
	const FBlendParameter& X = BlendSpace->GetBlendParameter(0);
	EXPECT_TEXT_EQ(X.DisplayName, TEXT("Speed"));
	EXPECT_EQ(X.Min, 0.0f);
	EXPECT_EQ(X.Max, 900.0f);
	// grid_divisions 0 is stored as 1.
	EXPECT_EQ(X.GridNum, 1);
	EXPECT_EQ(BlendSpace->GetBlendParameter(1).Max, 100.0f);
	ASSERT_EQ(BlendSpace->GetNumberOfBlendSamples(), 1);
	EXPECT_EQ(BlendSpace->GetBlendSample(0).SampleValue.X, 300.0);
	EXPECT_EQ(BlendSpace->GetBlendSample(0).SampleValue.Y, 40.0);
	const TSharedPtr<FJsonObject> Structure = Result(Reply, 8)->GetObjectField(TEXT("structure"));
	EXPECT_EQ(Number(Structure, TEXT("dimensions")), 2);
	EXPECT_FALSE(Structure->HasField(TEXT("notifies")));

	// The 1D space refuses a y axis but takes a sample given y 70, keeping only x, so the sample
	// has no "y" and the structure shows one axis.
	const FReply OneDReply = AnimationOps(OneD, FString::Printf(TEXT(R"([{"action":"set_axis","axis":"y","min":0,"max":10},)"
		R"({"action":"add_sample","animation":"%s","x":20,"y":70},{"action":"get"}])"), *Walk));
	EXPECT_TEXT_EQ(Text(Result(OneDReply), TEXT("error")), TEXT("1D blend spaces have only an x axis"));
	EXPECT_EQ(Number(Result(OneDReply, 1), TEXT("index")), 0);
	const TSharedPtr<FJsonObject> OneDStructure = Result(OneDReply, 2)->GetObjectField(TEXT("structure"));
	EXPECT_EQ(Number(OneDStructure, TEXT("dimensions")), 1);
	ASSERT_EQ(OneDStructure->GetArrayField(TEXT("axes")).Num(), 1);
	EXPECT_FALSE(OneDStructure->GetArrayField(TEXT("samples"))[0]->AsObject()->HasField(TEXT("y")));
}

// The sample sequence describes as kind "sequence" with frames and its skeleton path; a montage
// without a skeleton omits "skeleton" and names an empty segment's animation "(none)"; a sequence
// made by MakeSequence has no "frames".
TEST(ManageAnimation, SequenceStructureAndGoneAnimations)
{
	USkeleton* Skeleton = SampleSkeleton();
	const FReply Sample = ManageAnimation(TEXT(R"({"asset":"/Game/Characters/AS_Walk.AS_Walk","operations":[{"action":"get"}]})"));
	const TSharedPtr<FJsonObject> Structure = Result(Sample)->GetObjectField(TEXT("structure"));
	EXPECT_TEXT_EQ(Text(Structure, TEXT("kind")), TEXT("sequence"));
	EXPECT_TRUE(Structure->HasField(TEXT("frames")));
	EXPECT_TEXT_EQ(Text(Structure, TEXT("skeleton")), TEXT("/Game/Characters/SK_Mannequin.SK_Mannequin"));

	// A null skeleton means MakeAnimAsset sets none on the montage.
	UAnimMontage* Montage = MakeAnimAsset<UAnimMontage>(TEXT("AM_Gone"), nullptr);
	FAnimSegment Segment;
	Montage->AddSlot(FName(TEXT("DefaultSlot"))).AnimTrack.AnimSegments.Add(Segment);
	const TSharedPtr<FJsonObject> Gone = SorvanixAnimationTools::DescribeAnimationAsset(Montage);
	EXPECT_FALSE(Gone->HasField(TEXT("skeleton")));
	EXPECT_TEXT_EQ(Text(Gone->GetArrayField(TEXT("slots"))[0]->AsObject()->GetArrayField(TEXT("segments"))[0]->AsObject(), TEXT("animation")), TEXT("(none)"));
	UAnimSequence* Bare = MakeSequence(TEXT("AS_Bare"), Skeleton, 1.0f);
	EXPECT_FALSE(SorvanixAnimationTools::DescribeAnimationAsset(Bare)->HasField(TEXT("frames")));
}

/*
 * Tests the editor-facing rules of the animation asset classes on assets built by the
 * AnimationTest helpers. It covers skeleton compatibility, slot and notify registration, montage
 * segment and section layout, blend space samples and axes, sequence notifies, and a
 * save-and-reload round trip. Each test makes its assets in fresh packages named by
 * UniquePackageName, so no asset carries over between tests. The table-driven tests loop over
 * FCase arrays and tag each failed expectation with the case's label or position so the failing
 * row can be found.
 */
#include "AnimationTestEnvironment.h"

#include "Animation/AimOffsetBlendSpace1D.h"
#include "Animation/AnimMontage.h"
#include "Animation/AnimNotifies/AnimNotify.h"
#include "Animation/AnimNotifies/AnimNotifyState.h"
#include "Animation/AnimSequence.h"
#include "Animation/AnimData/AnimDataModel.h"
#include "Animation/BlendSpace1D.h"
#include "Animation/Skeleton.h"
#include "AssetRegistry/AssetData.h"
#include "Engine/SkeletalMesh.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace AnimationTest;

namespace
{
	// Builds one montage segment over [Start, End] of Anim. SetAnimReference with true first
	// initialises the segment from the animation (the whole clip, as the Whole check shows), and
	// the fields set after it override those values.
	FAnimSegment MakeSegment(UAnimSequenceBase* Anim, float Start, float End, float Rate = 1.0f, int32 Loops = 1)
	{
		FAnimSegment Segment;
		Segment.SetAnimReference(Anim, true);
		Segment.AnimStartTime = Start;
		Segment.AnimEndTime = End;
		Segment.AnimPlayRate = Rate;
		Segment.LoopingCount = Loops;
		return Segment;
	}
}

// Which skeleton's assets a target skeleton accepts, in the three forms tools ask it.
TEST(SkeletonCompatibility, TableOverPointerPathAndRegistryTag)
{
	USkeleton* Target = MakeSkeleton(TEXT("SK_Target"));
	USkeleton* Listed = MakeSkeleton(TEXT("SK_Listed"));
	USkeleton* Stranger = MakeSkeleton(TEXT("SK_Stranger"));
	USkeleton* ListsTarget = MakeSkeleton(TEXT("SK_ListsTarget"));
	// Compatibility is one-way. Target lists Listed, while ListsTarget lists Target, and the
	// fourth case expects that to give Target nothing.
	Target->AddCompatibleSkeleton(Listed);
	ListsTarget->AddCompatibleSkeleton(Target);

	struct FCase
	{
		const TCHAR* Label;
		USkeleton* AssetSkeleton;
		bool bExpected;
	};
	const FCase Cases[] = {
		{TEXT("same skeleton"), Target, true},
		{TEXT("listed by the target"), Listed, true},
		{TEXT("unrelated"), Stranger, false},
		{TEXT("lists the target, not listed by it"), ListsTarget, false},
		{TEXT("no skeleton"), nullptr, false},
	};
	for (const FCase& Case : Cases)
	{
		// A sequence is made even for the null case, so the registry form also sees an asset with
		// no skeleton.
		UAnimSequence* Anim = MakeSequence(TEXT("A_Compat"), Case.AssetSkeleton, 10);
		const FAssetData Data(Anim);
		EXPECT_EQ(Target->IsCompatibleForEditor(Case.AssetSkeleton), Case.bExpected) << TCHAR_TO_UTF8(Case.Label);
		// The FAssetData form reads the asset's Skeleton registry tag rather than the pointer, so
		// the tag's text is printed when it disagrees.
		EXPECT_EQ(Target->IsCompatibleForEditor(Data), Case.bExpected) << TCHAR_TO_UTF8(Case.Label) << " tag " << TCHAR_TO_UTF8(*Data.GetTagValueRef(TEXT("Skeleton")));
		// There is no path string for a missing skeleton, so the null case checks only the pointer
		// and tag forms.
		if (Case.AssetSkeleton)
		{
			EXPECT_EQ(Target->IsCompatibleForEditor(Case.AssetSkeleton->GetPathName()), Case.bExpected) << TCHAR_TO_UTF8(Case.Label);
		}
	}

	// The mesh records its skeleton under the same tag.
	USkeletalMesh* Mesh = MakeAsset<USkeletalMesh>(UniquePackageName(TEXT("SKM_Hero")));
	// The mesh uses Listed, which Target accepts and Stranger does not.
	Mesh->SetSkeleton(Listed);
	EXPECT_TRUE(Target->IsCompatibleForEditor(FAssetData(Mesh)));
	EXPECT_FALSE(Stranger->IsCompatibleForEditor(FAssetData(Mesh)));
}

TEST(SkeletonSlots, RegisterOnceInDefaultGroupAndMoveBetweenGroups)
{
	USkeleton* Skeleton = MakeSkeleton(TEXT("SK_Slots"));
	// A new skeleton already holds the default slot, so adding UpperBody brings the default group
	// to two names.
	EXPECT_TRUE(Skeleton->ContainsSlotName(FAnimSlotGroup::DefaultSlotName));
	Skeleton->RegisterSlotNode(TEXT("UpperBody"));
	// FName compares case-insensitively, so this second spelling registers nothing new.
	Skeleton->RegisterSlotNode(TEXT("upperbody"));
	const FAnimSlotGroup* Default = Skeleton->FindAnimSlotGroup(FAnimSlotGroup::DefaultGroupName);
	ASSERT_NE(Default, nullptr);
	EXPECT_EQ(Default->SlotNames.Num(), 2);

	// Moving the slot to a new group takes it out of the default group, leaving only the default
	// slot there.
	Skeleton->SetSlotGroupName(TEXT("UpperBody"), TEXT("Upper"));
	EXPECT_TEXT_EQ(Skeleton->GetSlotGroupName(TEXT("UpperBody")), FName(TEXT("Upper")));
	EXPECT_EQ(Skeleton->FindAnimSlotGroup(FAnimSlotGroup::DefaultGroupName)->SlotNames.Num(), 1);
	// Registering a slot that already exists leaves it in the group it was moved to.
	Skeleton->RegisterSlotNode(TEXT("UpperBody"));
	EXPECT_TEXT_EQ(Skeleton->GetSlotGroupName(TEXT("UpperBody")), FName(TEXT("Upper")));

	Skeleton->AddNewAnimationNotify(TEXT("Footstep"));
	// Notify names also clash regardless of case, so only one entry is added.
	Skeleton->AddNewAnimationNotify(TEXT("FOOTSTEP"));
	EXPECT_EQ(Skeleton->AnimationNotifies.Num(), 1);
}

// Segment lengths follow (end - start) * loops / |rate scale * play rate|, a zero rate counting as 1.
TEST(MontageSegments, LengthTableAndEndToEndLayout)
{
	USkeleton* Skeleton = MakeSkeleton(TEXT("SK_Seg"));
	UAnimSequence* Normal = MakeSequence(TEXT("A_Normal"), Skeleton, 60);
	UAnimSequence* Fast = MakeSequence(TEXT("A_Fast"), Skeleton, 60);
	Fast->RateScale = 2.0f;

	struct FCase
	{
		UAnimSequence* Anim;
		float Start, End, Rate;
		int32 Loops;
		float Expected;
	};
	// Traced through the formula: row 1 gives (1 - 0) * 3 / |1 * 2| = 1.5; row 3 gives 1 / |-0.5|
	// = 2; row 4 has rate 0 counted as 1, so 1 * 2 = 2; Fast gives 1 / |2 * 1| = 0.5.
	const FCase Cases[] = {
		{Normal, 0.0f, 1.0f, 2.0f, 3, 1.5f},
		{Normal, 0.5f, 1.5f, 1.0f, 1, 1.0f},
		{Normal, 0.0f, 1.0f, -0.5f, 1, 2.0f},
		{Normal, 0.0f, 1.0f, 0.0f, 2, 2.0f},
		{Fast, 0.0f, 1.0f, 1.0f, 1, 0.5f},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_FLOAT_EQ(MakeSegment(Case.Anim, Case.Start, Case.End, Case.Rate, Case.Loops).GetLength(), Case.Expected);
	}

	// Initialising a segment plays the whole animation once.
	FAnimSegment Whole;
	Whole.SetAnimReference(Normal, true);
	// MakeSequence uses 30 frames per second, so 60 frames end at 2 s.
	EXPECT_FLOAT_EQ(Whole.AnimEndTime, 2.0f);

	UAnimMontage* Montage = MakeAsset<UAnimMontage>(UniquePackageName(TEXT("AM_Seg")));
	FAnimTrack& Track = Montage->AddSlot(TEXT("UpperBody")).AnimTrack;
	Track.AnimSegments.Add(MakeSegment(Normal, 0.0f, 1.0f));
	Track.AnimSegments.Add(MakeSegment(Normal, 0.0f, 2.0f));
	// This stale StartPos of 17 must be overwritten by LayoutSegments, which the checks below
	// confirm.
	Track.AnimSegments[1].StartPos = 17.0f;
	Track.AnimSegments.Insert(MakeSegment(Normal, 0.0f, 0.5f), 1);
	// Segments are placed end to end in array order. Lengths 1, 0.5 and 2 give starts 0, 1 and 1.5
	// and a play length of 3.5.
	Track.LayoutSegments();
	EXPECT_FLOAT_EQ(Track.AnimSegments[0].StartPos, 0.0f);
	EXPECT_FLOAT_EQ(Track.AnimSegments[1].StartPos, 1.0f);
	EXPECT_FLOAT_EQ(Track.AnimSegments[2].StartPos, 1.5f);
	EXPECT_FLOAT_EQ(Montage->GetPlayLength(), 3.5f);
	// Removing the 0.5 s segment pulls the 2 s segment back to start at 1.0, so time 1.2 falls in
	// index 1.
	Track.AnimSegments.RemoveAt(1);
	Track.LayoutSegments();
	EXPECT_FLOAT_EQ(Track.AnimSegments[1].StartPos, 1.0f);
	EXPECT_EQ(Track.GetSegmentIndexAtTime(1.2f), 1);

	// Slot names match regardless of case. The montage holds only UpperBody, so DefaultSlot is not
	// valid here.
	EXPECT_TRUE(Montage->IsValidSlot(TEXT("upperbody")));
	EXPECT_FALSE(Montage->IsValidSlot(TEXT("DefaultSlot")));
	// The returned pointer addresses the track stored in SlotAnimTracks, not a copy.
	EXPECT_EQ(Montage->GetAnimationData(TEXT("UpperBody")), &Montage->SlotAnimTracks[0].AnimTrack);
}

TEST(MontageSections, AddSortsByTimeRefusesTakenNamesAndDeleteKeepsLinks)
{
	UAnimMontage* Montage = MakeAsset<UAnimMontage>(UniquePackageName(TEXT("AM_Sections")));
	// The play length bounds where the last section ends.
	Montage->SetPlayLength(3.0f);
	// Sections stay sorted by time. Loop first gets index 0, then Start at 0 s takes index 0 and
	// pushes Loop to index 1.
	EXPECT_EQ(Montage->AddAnimCompositeSection(TEXT("Loop"), 1.0f), 0);
	EXPECT_EQ(Montage->AddAnimCompositeSection(TEXT("Start"), 0.0f), 0);
	EXPECT_TEXT_EQ(Montage->GetSectionName(1), FName(TEXT("Loop")));
	// The name clashes with Loop regardless of case, so this add is refused even though its time
	// is free.
	EXPECT_EQ(Montage->AddAnimCompositeSection(TEXT("loop"), 2.0f), INDEX_NONE);
	EXPECT_EQ(Montage->AddAnimCompositeSection(TEXT("End"), 2.5f), 2);
	EXPECT_FLOAT_EQ(Montage->CompositeSections[1].GetTime(), 1.0f);
	// A montage's sections link to the montage itself.
	EXPECT_EQ(Montage->CompositeSections[1].GetLinkedSequence(), Montage);

	float Start = 0.0f;
	float End = 0.0f;
	// A section ends where the next one begins, so Loop runs from 1 to 2.5. The last section ends
	// at the play length, 3.
	Montage->GetSectionStartAndEndTime(1, Start, End);
	EXPECT_FLOAT_EQ(Start, 1.0f);
	EXPECT_FLOAT_EQ(End, 2.5f);
	Montage->GetSectionStartAndEndTime(2, Start, End);
	EXPECT_FLOAT_EQ(End, 3.0f);

	// Both links name Loop. After Loop is deleted, Start's link is expected to keep the removed
	// name.
	Montage->CompositeSections[0].NextSectionName = TEXT("Loop");
	Montage->CompositeSections[1].NextSectionName = TEXT("Loop");
	EXPECT_TRUE(Montage->DeleteAnimCompositeSection(1));
	// An index past the end deletes nothing and returns false.
	EXPECT_FALSE(Montage->DeleteAnimCompositeSection(5));
	EXPECT_EQ(Montage->GetNumSections(), 2);
	EXPECT_TEXT_EQ(Montage->CompositeSections[0].NextSectionName, FName(TEXT("Loop")));
	// End moves from index 2 to index 1 once Loop is gone.
	EXPECT_EQ(Montage->GetSectionIndex(TEXT("End")), 1);
}

// A sample needs a free position inside the axes; 1D blend spaces look at x only.
TEST(BlendSpaceSamples, AddEditDeleteRulesTable)
{
	USkeleton* Skeleton = MakeSkeleton(TEXT("SK_BS"));
	UAnimSequence* Anim = MakeSequence(TEXT("A_BS"), Skeleton, 30);
	UBlendSpace* Space = MakeAsset<UBlendSpace>(UniquePackageName(TEXT("BS_2D")));
	UBlendSpace1D* Line = MakeAsset<UAimOffsetBlendSpace1D>(UniquePackageName(TEXT("AO_1D")));
	// Raising the x maximum to 600 lets the 1D space accept x = 600 and refuse x = 601.
	Line->BlendParameters[0].Max = 600.0f;

	struct FCase
	{
		UBlendSpace* Target;
		FVector Position;
		int32 ExpectedIndex;
	};
	// For the 2D space, the expected results admit x = 100 but not 100.5, refuse y = -1, and
	// refuse a point 0.00001 from the sample at (50, 50). For the 1D space, y = 40 lands on the
	// taken x = 300, since only x is compared.
	const FCase Adds[] = {
		{Space, FVector(50.0, 50.0, 0.0), 0},
		{Space, FVector(50.0, 50.0, 0.0), INDEX_NONE},
		{Space, FVector(50.0, 50.00001, 0.0), INDEX_NONE},
		{Space, FVector(100.0, 0.0, 0.0), 1},
		{Space, FVector(100.5, 0.0, 0.0), INDEX_NONE},
		{Space, FVector(0.0, -1.0, 0.0), INDEX_NONE},
		{Line, FVector(300.0, 0.0, 0.0), 0},
		{Line, FVector(300.0, 40.0, 0.0), INDEX_NONE},
		{Line, FVector(600.0, 0.0, 0.0), 1},
		{Line, FVector(601.0, 0.0, 0.0), INDEX_NONE},
	};
	for (const FCase& Case : Adds)
	{
		EXPECT_EQ(Case.Target->AddSample(Anim, Case.Position), Case.ExpectedIndex) << Case.Position.X << "," << Case.Position.Y;
	}
	// Only two of the six 2D adds succeed.
	EXPECT_EQ(Space->GetNumberOfBlendSamples(), 2);

	// Moving sample 1 onto sample 0's spot fails. Keeping its own spot succeeds, so a sample does
	// not clash with itself. x = 200 lies outside the axis.
	EXPECT_FALSE(Space->EditSampleValue(1, FVector(50.0, 50.0, 0.0)));
	EXPECT_TRUE(Space->EditSampleValue(1, FVector(100.0, 0.0, 0.0)));
	EXPECT_FALSE(Space->EditSampleValue(1, FVector(200.0, 0.0, 0.0)));
	EXPECT_TRUE(Line->EditSampleValue(0, FVector(450.0, 0.0, 0.0)));
	// Index 7 does not exist, so the edit fails.
	EXPECT_FALSE(Space->EditSampleValue(7, FVector(10.0, 10.0, 0.0)));
	EXPECT_FALSE(Space->IsValidBlendSampleIndex(-1));
	// With two samples, index 2 is out of range.
	EXPECT_FALSE(Space->DeleteSample(2));

	// Validation marks a sample without animation, and one pushed outside a shrunk axis.
	EXPECT_EQ(Space->AddSample(FVector(10.0, 10.0, 0.0)), 2);
	// Shrinking the x maximum to 60 leaves sample 0 (x = 50) inside and pushes sample 1 (x = 100)
	// outside.
	Space->BlendParameters[0].Max = 60.0f;
	EXPECT_FALSE(Space->ValidateSampleData());
	EXPECT_TRUE(Space->GetBlendSample(0).bIsValid);
	EXPECT_FALSE(Space->GetBlendSample(1).bIsValid);
	EXPECT_FALSE(Space->GetBlendSample(2).bIsValid);
	// The first delete removes old sample 1. The old sample 2 shifts into index 1, and the second
	// delete removes it, leaving only the valid sample.
	EXPECT_TRUE(Space->DeleteSample(1));
	EXPECT_TRUE(Space->DeleteSample(1));
	EXPECT_TRUE(Space->ValidateSampleData());
}

TEST(BlendSpaceAxes, ReflectedBlendParametersHaveThreeEntriesWritableThroughTheProperty)
{
	UBlendSpace* Space = MakeAsset<UBlendSpace>(UniquePackageName(TEXT("BS_Axes")));
	// Reflection describes BlendParameters as a fixed array. ArrayDim 3 means three entries exist
	// even for a 2D space.
	FStructProperty* Property = CastField<FStructProperty>(UBlendSpace::StaticClass()->FindPropertyByName(TEXT("BlendParameters")));
	ASSERT_NE(Property, nullptr);
	EXPECT_EQ(Property->ArrayDim, 3);
	EXPECT_EQ(Property->Struct, FBlendParameter::StaticStruct());
	// Index 1 addresses the second entry inside Space's own memory, so GetBlendParameter(1) sees
	// these writes.
	FBlendParameter* Entry = Property->ContainerPtrToValuePtr<FBlendParameter>(Space, 1);
	Entry->DisplayName = TEXT("Direction");
	Entry->Min = -180.0f;
	EXPECT_TEXT_EQ(Space->GetBlendParameter(1).DisplayName, FString(TEXT("Direction")));
	EXPECT_FLOAT_EQ(Space->GetBlendParameter(1).Min, -180.0f);
	// The axis count depends on the class, not on the three-entry array: 2 for the 2D space and 1
	// for the 1D space.
	EXPECT_EQ(Space->GetNumAxes(), 2);
	EXPECT_EQ(MakeAsset<UBlendSpace1D>(UniquePackageName(TEXT("BS_1D")))->GetNumAxes(), 1);
}

TEST(SequenceNotifies, TrackInitSortAndStateDurations)
{
	USkeleton* Skeleton = MakeSkeleton(TEXT("SK_Notify"));
	UAnimSequence* Anim = MakeSequence(TEXT("A_Notify"), Skeleton, 60);
	Anim->InitializeNotifyTrack();
	// A second call still leaves one track, named "1".
	Anim->InitializeNotifyTrack();
	ASSERT_EQ(Anim->AnimNotifyTracks.Num(), 1);
	EXPECT_TEXT_EQ(Anim->AnimNotifyTracks[0].TrackName, FName(TEXT("1")));

	// The events are N0 at 1.5 s on track 1, and N1 at 0.25 s, N2 at 1.5 s and N3 at 0.0 s on
	// track 0.
	const float Times[] = {1.5f, 0.25f, 1.5f, 0.0f};
	const int32 Tracks[] = {1, 0, 0, 0};
	// A second track is added so event N0's track index 1 exists.
	Anim->AnimNotifyTracks.Add(FAnimNotifyTrack(TEXT("2"), FLinearColor::White));
	for (int32 Index = 0; Index < 4; ++Index)
	{
		FAnimNotifyEvent Event;
		Event.Link(Anim, Times[Index]);
		Event.TrackIndex = Tracks[Index];
		Event.NotifyName = FName(*FString::Printf(TEXT("N%d"), Index));
		Anim->Notifies.Add(Event);
	}
	Anim->SortNotifies();
	// Order is by time. The two events at 1.5 s come out as N2 (track 0) before N0 (track 1),
	// against their insertion order.
	const TCHAR* Expected[] = {TEXT("N3"), TEXT("N1"), TEXT("N2"), TEXT("N0")};
	for (int32 Index = 0; Index < 4; ++Index)
	{
		EXPECT_TEXT_EQ(Anim->Notifies[Index].NotifyName, FName(Expected[Index]));
	}
	// Rebuilds each track's NotifyIndices from the events' TrackIndex: three events on track 0 and
	// one on track 1.
	Anim->RefreshCacheData();
	EXPECT_EQ(Anim->AnimNotifyTracks[0].NotifyIndices.Num(), 3);
	EXPECT_EQ(Anim->AnimNotifyTracks[1].NotifyIndices.Num(), 1);

	FAnimNotifyEvent& Plain = Anim->Notifies[0];
	Plain.Duration = 0.7f;
	// Without a state class the event is a plain notify and reports no duration, whatever Duration
	// holds.
	EXPECT_FLOAT_EQ(Plain.GetDuration(), 0.0f);
	Plain.NotifyStateClass = NewObject<UAnimNotifyState_Trail>(Anim);
	Plain.SetDuration(0.5f);
	// SetTime after SetDuration moves the end link along with the start: 0.25 + 0.5 = 0.75.
	Plain.SetTime(0.25f);
	EXPECT_FLOAT_EQ(Plain.GetDuration(), 0.5f);
	EXPECT_FLOAT_EQ(Plain.EndLink.GetTime(), 0.75f);
	EXPECT_FLOAT_EQ(Plain.GetEndTriggerTime(), 0.75f);
	// The expected names are the class names without their UAnimNotifyState_ or UAnimNotify_ part.
	EXPECT_TEXT_EQ(Plain.NotifyStateClass->GetNotifyName(), FString(TEXT("Trail")));
	EXPECT_TEXT_EQ(NewObject<UAnimNotify_PlaySound>(Anim)->GetNotifyName(), FString(TEXT("PlaySound")));
}

// Everything tools edit must come back from the package file unchanged.
TEST(AnimationAssetFiles, MontageBlendSpaceAndSequenceSurviveSaveAndReload)
{
	USkeleton* Skeleton = MakeSkeleton(TEXT("SK_Disk"));
	// The skeleton is saved with its slot before anything else, so the assets saved later refer to
	// a skeleton that exists on disk.
	Skeleton->RegisterSlotNode(TEXT("UpperBody"));
	ASSERT_TRUE(Save(Skeleton));
	UAnimSequence* Anim = MakeSequence(TEXT("A_Disk"), Skeleton, 45);
	// A bone track and a float curve give the data model content whose count must survive the
	// round trip.
	Anim->GetOrCreateDataModel()->AddBoneTrack(TEXT("pelvis"));
	Anim->GetOrCreateDataModel()->AddFloatCurve(TEXT("Speed"));
	FAnimNotifyEvent Event;
	Event.Link(Anim, 0.5f);
	// The state object is outered to Anim, so it is saved in Anim's package. After reload, its
	// outer must be the loaded sequence.
	Event.NotifyStateClass = NewObject<UAnimNotifyState_Trail>(Anim, NAME_None, RF_Transactional);
	Event.NotifyName = TEXT("Trail");
	Event.SetDuration(0.25f);
	Event.TrackIndex = 0;
	Anim->InitializeNotifyTrack();
	Anim->Notifies.Add(Event);
	// The path is kept because Anim's package is unloaded before the sequence is loaded back.
	const FString AnimPath = Anim->GetPathName();
	ASSERT_TRUE(Save(Anim));

	UAnimMontage* Montage = MakeAsset<UAnimMontage>(UniquePackageName(TEXT("AM_Disk")));
	Montage->SetSkeleton(Skeleton);
	FSlotAnimationTrack& Slot = Montage->AddSlot(TEXT("UpperBody"));
	// One 1.5 s segment of Anim, looping twice.
	Slot.AnimTrack.AnimSegments.Add(MakeSegment(Anim, 0.0f, 1.5f, 1.0f, 2));
	Montage->AddAnimCompositeSection(TEXT("Start"), 0.0f);
	Montage->AddAnimCompositeSection(TEXT("Loop"), 1.0f);
	Montage->CompositeSections[1].NextSectionName = TEXT("Loop");
	Montage->SyncGroup = TEXT("Locomotion");
	Montage->SyncSlotIndex = 2;

	UBlendSpace1D* Space = MakeAsset<UBlendSpace1D>(UniquePackageName(TEXT("BS_Disk")));
	Space->SetSkeleton(Skeleton);
	Space->BlendParameters[0].DisplayName = TEXT("Speed");
	Space->BlendParameters[0].Max = 600.0f;
	Space->BlendParameters[0].GridNum = 6;
	ASSERT_EQ(Space->AddSample(Anim, FVector(300.0, 0.0, 0.0)), 0);

	// Anim is still loaded here, so the reloaded segment's reference resolves to that same object.
	UAnimMontage* LoadedMontage = Cast<UAnimMontage>(SaveAndReload(Montage));
	UBlendSpace1D* LoadedSpace = Cast<UBlendSpace1D>(SaveAndReload(Space));
	ASSERT_NE(LoadedMontage, nullptr);
	ASSERT_NE(LoadedSpace, nullptr);
	EXPECT_NE(LoadedMontage, Montage);
	ASSERT_EQ(LoadedMontage->SlotAnimTracks.Num(), 1);
	const FAnimSegment& Segment = LoadedMontage->SlotAnimTracks[0].AnimTrack.AnimSegments[0];
	EXPECT_EQ(Segment.GetAnimReference(), Anim);
	EXPECT_EQ(Segment.LoopingCount, 2);
	EXPECT_FLOAT_EQ(Segment.AnimEndTime, 1.5f);
	ASSERT_EQ(LoadedMontage->CompositeSections.Num(), 2);
	EXPECT_TEXT_EQ(LoadedMontage->CompositeSections[1].NextSectionName, FName(TEXT("Loop")));
	EXPECT_FLOAT_EQ(LoadedMontage->CompositeSections[1].GetTime(), 1.0f);
	EXPECT_EQ(LoadedMontage->CompositeSections[1].GetLinkedSequence(), LoadedMontage);
	EXPECT_TEXT_EQ(LoadedMontage->SyncGroup, FName(TEXT("Locomotion")));
	EXPECT_EQ(LoadedMontage->SyncSlotIndex, 2);
	// The skeleton was never unloaded, so the reloaded montage points at the same skeleton object.
	EXPECT_EQ(LoadedMontage->GetSkeleton(), Skeleton);
	EXPECT_TEXT_EQ(LoadedSpace->GetBlendParameter(0).DisplayName, FString(TEXT("Speed")));
	EXPECT_EQ(LoadedSpace->GetBlendParameter(0).GridNum, 6);
	ASSERT_EQ(LoadedSpace->GetNumberOfBlendSamples(), 1);
	EXPECT_DOUBLE_EQ(LoadedSpace->GetBlendSample(0).SampleValue.X, 300.0);

	// Anim is unloaded only now, after the montage and blend space have reloaded against the
	// in-memory sequence.
	UnloadPackage(Anim->GetPackage());
	UAnimSequence* LoadedAnim = LoadObject<UAnimSequence>(nullptr, *AnimPath);
	ASSERT_NE(LoadedAnim, nullptr);
	ASSERT_NE(LoadedAnim->GetDataModel(), nullptr);
	EXPECT_EQ(LoadedAnim->GetDataModel()->GetNumberOfFrames(), 45);
	// 45 frames have 46 keys, one at each frame boundary. The play length is 45 / 30 = 1.5 s.
	EXPECT_EQ(LoadedAnim->GetDataModel()->GetNumberOfKeys(), 46);
	EXPECT_EQ(LoadedAnim->GetDataModel()->GetNumBoneTracks(), 1);
	EXPECT_EQ(LoadedAnim->GetDataModel()->GetNumberOfFloatCurves(), 1);
	EXPECT_FLOAT_EQ(LoadedAnim->GetPlayLength(), 1.5f);
	ASSERT_EQ(LoadedAnim->Notifies.Num(), 1);
	const FAnimNotifyEvent& LoadedEvent = LoadedAnim->Notifies[0];
	ASSERT_NE(LoadedEvent.NotifyStateClass, nullptr);
	EXPECT_TRUE(LoadedEvent.NotifyStateClass->IsA<UAnimNotifyState_Trail>());
	EXPECT_EQ(LoadedEvent.NotifyStateClass->GetOuter(), LoadedAnim);
	EXPECT_FLOAT_EQ(LoadedEvent.GetTriggerTime(), 0.5f);
	EXPECT_FLOAT_EQ(LoadedEvent.GetDuration(), 0.25f);
	EXPECT_EQ(LoadedAnim->AnimNotifyTracks.Num(), 1);
}

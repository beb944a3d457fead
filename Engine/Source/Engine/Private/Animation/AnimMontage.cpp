/*
 * Defines a montage's slot tracks and named composite sections, their reflection, and the queries
 * and edits on them. Slot and section lookups by name return the first match. Sections are
 * re-sorted by start time after each add, and a section ends at the next later section start or at
 * the montage length. After text load, each repeated slot or section name is logged, since name
 * lookups only reach the first copy.
 */
#include "Animation/AnimMontage.h"

#include "Misc/OutputDevice.h"
#include "UObject/UnrealType.h"

IMPLEMENT_STRUCT(FSlotAnimationTrack, TEXT("/Script/Engine"))
void FSlotAnimationTrack::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("SlotName"), &FSlotAnimationTrack::SlotName);
	R.Property(TEXT("AnimTrack"), &FSlotAnimationTrack::AnimTrack);
}

IMPLEMENT_STRUCT(FCompositeSection, TEXT("/Script/Engine"))
void FCompositeSection::StaticRegisterFields(FStructRegistrar& R)
{
	FAnimLinkableElement::RegisterLinkableFields<FCompositeSection>(R);
	R.Property(TEXT("SectionName"), &FCompositeSection::SectionName);
	R.Property(TEXT("NextSectionName"), &FCompositeSection::NextSectionName);
}

namespace
{
	/** Tells Warn each item whose name an earlier item has (letter case aside, as names compare). */
	template <typename TItem, typename TNameOf>
	void TellNamesGivenTwice(const UObject* Owner, const TCHAR* Kind, const TArray<TItem>& Items, TNameOf NameOf, FOutputDevice* Warn)
	{
		// Maps each name seen to its first spelling; a later item whose name is already a key is
		// logged instead of added.
		TMap<FName, FString> First;
		for (const TItem& Item : Items)
		{
			const FName Name = NameOf(Item);
			if (const FString* Earlier = First.Find(Name))
			{
				Warn->Logf(ELogVerbosity::Display, TEXT("%s: two %s share the name %s (written %s and %s); the tools find only the first and refuse to make a second"),
					*Owner->GetPathName(), Kind, **Earlier, **Earlier, *Name.ToString());
			}
			else
			{
				First.Add(Name, Name.ToString());
			}
		}
	}
}

void UAnimMontage::PostLoadPackageText(FOutputDevice* Warn)
{
	Super::PostLoadPackageText(Warn);
	TellNamesGivenTwice(this, TEXT("slot tracks"), SlotAnimTracks, [](const FSlotAnimationTrack& Track) { return Track.SlotName; }, Warn);
	TellNamesGivenTwice(this, TEXT("sections"), CompositeSections, [](const FCompositeSection& Section) { return Section.SectionName; }, Warn);
}

IMPLEMENT_CLASS(UAnimMontage, TEXT("/Script/Engine"), CLASS_None)
void UAnimMontage::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("CompositeSections"), &UAnimMontage::CompositeSections, CPF_Edit);
	R.Property(TEXT("SlotAnimTracks"), &UAnimMontage::SlotAnimTracks, CPF_Edit);
	R.Property(TEXT("SyncGroup"), &UAnimMontage::SyncGroup, CPF_Edit);
	R.Property(TEXT("SyncSlotIndex"), &UAnimMontage::SyncSlotIndex, CPF_Edit);
	R.Property(TEXT("BlendInTime"), &UAnimMontage::BlendInTime, CPF_Edit);
	R.Property(TEXT("BlendOutTime"), &UAnimMontage::BlendOutTime, CPF_Edit);
}

float UAnimMontage::GetPlayLength() const
{
	float Length = 0.0f;
	bool bAnySegment = false;
	for (const FSlotAnimationTrack& Track : SlotAnimTracks)
	{
		bAnySegment |= !Track.AnimTrack.IsEmpty();
		Length = FMath::Max(Length, Track.AnimTrack.GetLength());
	}
	// Length is the longest track. If no track has a segment, the stored SequenceLength is used
	// instead, e.g. one empty track with SequenceLength 2.5 gives 2.5.
	return bAnySegment ? Length : SequenceLength;
}

FSlotAnimationTrack& UAnimMontage::AddSlot(FName SlotName)
{
	// No name check is made, so a repeated slot name adds a second track that name lookups never
	// reach.
	const int32 NewIndex = SlotAnimTracks.AddDefaulted();
	SlotAnimTracks[NewIndex].SlotName = SlotName;
	return SlotAnimTracks[NewIndex];
}

bool UAnimMontage::IsValidSlot(FName InSlotName) const
{
	return GetAnimationData(InSlotName) != nullptr;
}

const FAnimTrack* UAnimMontage::GetAnimationData(FName InSlotName) const
{
	for (const FSlotAnimationTrack& Track : SlotAnimTracks)
	{
		if (Track.SlotName == InSlotName)
		{
			return &Track.AnimTrack;
		}
	}
	return nullptr;
}

FSlotAnimationTrack* UAnimMontage::FindSlotTrack(FName InSlotName)
{
	return SlotAnimTracks.FindByPredicate([&InSlotName](const FSlotAnimationTrack& Track) { return Track.SlotName == InSlotName; });
}

int32 UAnimMontage::AddAnimCompositeSection(FName InSectionName, float StartTime)
{
	// A name already in use returns INDEX_NONE and adds nothing.
	if (GetSectionIndex(InSectionName) != INDEX_NONE)
	{
		return INDEX_NONE;
	}
	FCompositeSection NewSection;
	NewSection.SectionName = InSectionName;
	NewSection.Link(this, StartTime);
	CompositeSections.Add(NewSection);
	SortAnimCompositeSectionByPos();
	// Sorting may move the new section, so its index is found again by name, e.g. adding at 1.0 to
	// sections at 0 and 2 returns 1.
	return GetSectionIndex(InSectionName);
}

bool UAnimMontage::DeleteAnimCompositeSection(int32 SectionIndex)
{
	if (!CompositeSections.IsValidIndex(SectionIndex))
	{
		return false;
	}
	// Later sections shift down one index and keep their order, so no re-sort is needed.
	CompositeSections.RemoveAt(SectionIndex);
	return true;
}

int32 UAnimMontage::GetSectionIndex(FName InSectionName) const
{
	for (int32 Index = 0; Index < CompositeSections.Num(); ++Index)
	{
		if (CompositeSections[Index].SectionName == InSectionName)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

FName UAnimMontage::GetSectionName(int32 SectionIndex) const
{
	return CompositeSections.IsValidIndex(SectionIndex) ? CompositeSections[SectionIndex].SectionName : NAME_None;
}

void UAnimMontage::GetSectionStartAndEndTime(int32 SectionIndex, float& OutStartTime, float& OutEndTime) const
{
	OutStartTime = 0.0f;
	// These defaults are what an invalid index gets: the whole montage, from 0 to its play length.
	OutEndTime = GetPlayLength();
	if (!CompositeSections.IsValidIndex(SectionIndex))
	{
		return;
	}
	OutStartTime = CompositeSections[SectionIndex].GetTime();
	// The end is the earliest start strictly after this one, e.g. starts 0, 1.5 and 3 in a 4 s
	// montage give section 1 the range 1.5 to 3 and the last section 3 to 4. A section sharing
	// this start time does not end it.
	for (const FCompositeSection& Other : CompositeSections)
	{
		const float OtherStart = Other.GetTime();
		if (OtherStart > OutStartTime && OtherStart < OutEndTime)
		{
			OutEndTime = OtherStart;
		}
	}
}

void UAnimMontage::SortAnimCompositeSectionByPos()
{
	// Stable, so sections with equal start times keep their relative order.
	CompositeSections.StableSort([](const FCompositeSection& A, const FCompositeSection& B) { return A.GetTime() < B.GetTime(); });
}

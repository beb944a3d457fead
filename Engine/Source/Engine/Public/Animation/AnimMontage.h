#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimCompositeBase.h"

/** A montage track bound to a slot of the animation graph. */
struct FSlotAnimationTrack
{
	DECLARE_STRUCT(FSlotAnimationTrack)

	FName SlotName;
	FAnimTrack AnimTrack;
};

/** A named part of a montage starting at a time; NextSectionName is where playback goes after it. */
struct FCompositeSection : public FAnimLinkableElement
{
	DECLARE_STRUCT(FCompositeSection)

	FName SectionName;
	FName NextSectionName;
};

/**
 * Slot tracks of segments, cut into sections that can chain and loop, with an optional sync
 * group.
 */
class UAnimMontage : public UAnimCompositeBase
{
	DECLARE_CLASS(UAnimMontage, UAnimCompositeBase)
public:
	UAnimMontage() = default;

	TArray<FCompositeSection> CompositeSections;
	TArray<FSlotAnimationTrack> SlotAnimTracks;
	FName SyncGroup;
	int32 SyncSlotIndex = 0;
	float BlendInTime = 0.25f;
	float BlendOutTime = 0.25f;

	/** The longest slot track (the stored length while every track is empty). */
	virtual float GetPlayLength() const override;

	// Slots

	/** Appends a track for the slot (names are not checked: see IsValidSlot). */
	FSlotAnimationTrack& AddSlot(FName SlotName);
	bool IsValidSlot(FName InSlotName) const;
	/** The track of the slot, or nullptr. */
	const FAnimTrack* GetAnimationData(FName InSlotName) const;
	FSlotAnimationTrack* FindSlotTrack(FName InSlotName);
	int32 GetNumSlots() const { return SlotAnimTracks.Num(); }

	// Sections

	/** Adds a section at the time; sections stay sorted by time. Returns its index, INDEX_NONE for a taken name. */
	int32 AddAnimCompositeSection(FName InSectionName, float StartTime);
	bool DeleteAnimCompositeSection(int32 SectionIndex);
	int32 GetSectionIndex(FName InSectionName) const;
	FName GetSectionName(int32 SectionIndex) const;
	bool IsValidSectionIndex(int32 SectionIndex) const { return CompositeSections.IsValidIndex(SectionIndex); }
	bool IsValidSectionName(FName InSectionName) const { return GetSectionIndex(InSectionName) != INDEX_NONE; }
	int32 GetNumSections() const { return CompositeSections.Num(); }
	FCompositeSection& GetAnimCompositeSection(int32 SectionIndex) { return CompositeSections[SectionIndex]; }
	/** Start and end of a section: it ends where the next section (in time) starts, or at the montage's end. */
	void GetSectionStartAndEndTime(int32 SectionIndex, float& OutStartTime, float& OutEndTime) const;
	/** Orders the sections by start time (stable). */
	void SortAnimCompositeSectionByPos();

	FName GetGroupName() const { return SyncGroup; }

	/** Tells Warn of slot tracks or sections that share one name: the tools find only the first and refuse to make a second. */
	virtual void PostLoadPackageText(FOutputDevice* Warn) override;
};

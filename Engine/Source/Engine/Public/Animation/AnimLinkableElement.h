#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

class UAnimSequenceBase;

/** How a linked element keeps its time when the segments of a montage move. */
enum class EAnimLinkMethod : uint8
{
	Absolute,
	Relative,
	Proportional,
};
DECLARE_ENUM(EAnimLinkMethod)

/**
 * Something placed at a time of a sequence (a notify, a section). In a montage it is also bound
 * to the segment of a slot track that plays at that time. The stand-in keeps the absolute time.
 */
struct FAnimLinkableElement
{
	DECLARE_STRUCT(FAnimLinkableElement)

	UAnimSequenceBase* LinkedSequence = nullptr;
	int32 SlotIndex = 0;
	int32 SegmentIndex = INDEX_NONE;
	EAnimLinkMethod LinkMethod = EAnimLinkMethod::Absolute;
	/** Seconds from the start of the linked sequence. */
	float LinkValue = 0.0f;

	/** Binds the element to a sequence at an absolute time (and, in a montage, to the segment playing then on the slot). */
	void Link(UAnimSequenceBase* AnimObject, float AbsTime, int32 InSlotIndex = 0);
	float GetTime(EAnimLinkMethod ReferenceFrame = EAnimLinkMethod::Absolute) const;
	void SetTime(float NewTime, EAnimLinkMethod ReferenceFrame = EAnimLinkMethod::Absolute);
	int32 GetSlotIndex() const { return SlotIndex; }
	int32 GetSegmentIndex() const { return SegmentIndex; }
	UAnimSequenceBase* GetLinkedSequence() const { return LinkedSequence; }

	/** Registers these fields on a struct derived from this one. */
	template <typename TOwner>
	static void RegisterLinkableFields(FStructRegistrar& R)
	{
		R.Property(TEXT("LinkedSequence"), static_cast<UAnimSequenceBase* TOwner::*>(&FAnimLinkableElement::LinkedSequence));
		R.Property(TEXT("SlotIndex"), static_cast<int32 TOwner::*>(&FAnimLinkableElement::SlotIndex));
		R.Property(TEXT("SegmentIndex"), static_cast<int32 TOwner::*>(&FAnimLinkableElement::SegmentIndex));
		R.Property(TEXT("LinkMethod"), static_cast<EAnimLinkMethod TOwner::*>(&FAnimLinkableElement::LinkMethod));
		R.Property(TEXT("LinkValue"), static_cast<float TOwner::*>(&FAnimLinkableElement::LinkValue));
	}
};

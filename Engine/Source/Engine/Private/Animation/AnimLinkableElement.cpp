/*
 * Registers the link-method enum and the linkable element struct, whose fields come from a shared
 * RegisterLinkableFields template that derived structs also call. Linking stores the target
 * sequence, slot and an absolute time, and time reads and writes use that stored value.
 */
#include "Animation/AnimLinkableElement.h"

#include "Animation/AnimMontage.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

IMPLEMENT_ENUM(EAnimLinkMethod, TEXT("/Script/Engine"), UEnum::ECppForm::Namespaced, {{TEXT("Absolute"), 0}, {TEXT("Relative"), 1}, {TEXT("Proportional"), 2}})

IMPLEMENT_STRUCT(FAnimLinkableElement, TEXT("/Script/Engine"))
void FAnimLinkableElement::StaticRegisterFields(FStructRegistrar& R)
{
	RegisterLinkableFields<FAnimLinkableElement>(R);
}

void FAnimLinkableElement::Link(UAnimSequenceBase* AnimObject, float AbsTime, int32 InSlotIndex)
{
	LinkedSequence = AnimObject;
	SlotIndex = InSlotIndex;
	LinkMethod = EAnimLinkMethod::Absolute;
	LinkValue = AbsTime;
	// Stays INDEX_NONE unless the object is a montage with a slot track at InSlotIndex; only then
	// is the segment under AbsTime looked up.
	SegmentIndex = INDEX_NONE;
	if (const UAnimMontage* Montage = Cast<UAnimMontage>(AnimObject))
	{
		if (Montage->SlotAnimTracks.IsValidIndex(InSlotIndex))
		{
			SegmentIndex = Montage->SlotAnimTracks[InSlotIndex].AnimTrack.GetSegmentIndexAtTime(AbsTime);
		}
	}
}

float FAnimLinkableElement::GetTime(EAnimLinkMethod ReferenceFrame) const
{
	// Only absolute times are kept; other reference frames read the same value.
	(void)ReferenceFrame;
	return LinkValue;
}

void FAnimLinkableElement::SetTime(float NewTime, EAnimLinkMethod ReferenceFrame)
{
	(void)ReferenceFrame;
	LinkValue = NewTime;
}

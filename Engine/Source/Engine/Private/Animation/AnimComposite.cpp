/*
 * Registers UAnimComposite and its AnimationTrack property with reflection, and reports its play
 * length.
 */
#include "Animation/AnimComposite.h"

#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UAnimComposite, TEXT("/Script/Engine"), CLASS_None)
void UAnimComposite::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("AnimationTrack"), &UAnimComposite::AnimationTrack);
}

float UAnimComposite::GetPlayLength() const
{
	// An empty track falls back to the stored SequenceLength.
	return AnimationTrack.IsEmpty() ? SequenceLength : AnimationTrack.GetLength();
}

/*
 * Registers the anim instance's fields: the current skeleton as transient, so it is not saved, and
 * the slot names.
 */
#include "Animation/AnimInstance.h"

#include "Animation/Skeleton.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UAnimInstance, TEXT("/Script/Engine"), CLASS_None)
void UAnimInstance::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("CurrentSkeleton"), &UAnimInstance::CurrentSkeleton, CPF_Transient);
	R.Property(TEXT("SlotNames"), &UAnimInstance::SlotNames);
}

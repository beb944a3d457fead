/*
 * Registers the abstract notify state base and two state classes, each creatable inline, with
 * their editable settings. A state's display name is its class name minus the AnimNotifyState_
 * text.
 */
#include "Animation/AnimNotifies/AnimNotifyState.h"

#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UAnimNotifyState, TEXT("/Script/Engine"), CLASS_Abstract | CLASS_EditInlineNew)
void UAnimNotifyState::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

FString UAnimNotifyState::GetNotifyName() const
{
	// For example AnimNotifyState_Trail yields Trail; every occurrence of the text is removed,
	// wherever it sits in the name.
	return GetClass()->GetName().Replace(TEXT("AnimNotifyState_"), TEXT(""));
}

IMPLEMENT_CLASS(UAnimNotifyState_Trail, TEXT("/Script/Engine"), CLASS_EditInlineNew)
void UAnimNotifyState_Trail::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("PSTemplate"), &UAnimNotifyState_Trail::PSTemplate, CPF_Edit);
	R.Property(TEXT("FirstSocketName"), &UAnimNotifyState_Trail::FirstSocketName, CPF_Edit);
	R.Property(TEXT("SecondSocketName"), &UAnimNotifyState_Trail::SecondSocketName, CPF_Edit);
}

IMPLEMENT_CLASS(UAnimNotifyState_TimedParticleEffect, TEXT("/Script/Engine"), CLASS_EditInlineNew)
void UAnimNotifyState_TimedParticleEffect::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("PSTemplate"), &UAnimNotifyState_TimedParticleEffect::PSTemplate, CPF_Edit);
	R.Property(TEXT("SocketName"), &UAnimNotifyState_TimedParticleEffect::SocketName, CPF_Edit);
	R.Property(TEXT("bDestroyAtEnd"), &UAnimNotifyState_TimedParticleEffect::bDestroyAtEnd, CPF_Edit);
}

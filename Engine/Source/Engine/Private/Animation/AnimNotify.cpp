/*
 * Registers the abstract notify base and two notify classes, all creatable inline in the editor,
 * and marks each concrete notify's settings as editable. A notify's display name is its class name
 * with the AnimNotify_ text removed.
 */
#include "Animation/AnimNotifies/AnimNotify.h"

#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UAnimNotify, TEXT("/Script/Engine"), CLASS_Abstract | CLASS_EditInlineNew)
void UAnimNotify::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

FString UAnimNotify::GetNotifyName() const
{
	// Replace removes every occurrence, so a class named AnimNotify_PlaySound shows as PlaySound;
	// a name without the text is returned unchanged.
	return GetClass()->GetName().Replace(TEXT("AnimNotify_"), TEXT(""));
}

IMPLEMENT_CLASS(UAnimNotify_PlaySound, TEXT("/Script/Engine"), CLASS_EditInlineNew)
void UAnimNotify_PlaySound::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Sound"), &UAnimNotify_PlaySound::Sound, CPF_Edit);
	R.Property(TEXT("VolumeMultiplier"), &UAnimNotify_PlaySound::VolumeMultiplier, CPF_Edit);
	R.Property(TEXT("PitchMultiplier"), &UAnimNotify_PlaySound::PitchMultiplier, CPF_Edit);
	R.Property(TEXT("bFollow"), &UAnimNotify_PlaySound::bFollow, CPF_Edit);
	R.Property(TEXT("AttachName"), &UAnimNotify_PlaySound::AttachName, CPF_Edit);
}

IMPLEMENT_CLASS(UAnimNotify_PlayParticleEffect, TEXT("/Script/Engine"), CLASS_EditInlineNew)
void UAnimNotify_PlayParticleEffect::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("PSTemplate"), &UAnimNotify_PlayParticleEffect::PSTemplate, CPF_Edit);
	R.Property(TEXT("Attached"), &UAnimNotify_PlayParticleEffect::Attached, CPF_Edit);
	R.Property(TEXT("SocketName"), &UAnimNotify_PlayParticleEffect::SocketName, CPF_Edit);
}

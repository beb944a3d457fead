/*
 * Registers the animation Blueprint's saved fields for reflection, along with its generated class,
 * which adds no fields of its own.
 */
#include "Animation/AnimBlueprint.h"

IMPLEMENT_CLASS(UAnimBlueprint, TEXT("/Script/Engine"), CLASS_None)
void UAnimBlueprint::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("TargetSkeleton"), &UAnimBlueprint::TargetSkeleton);
	R.Property(TEXT("bIsTemplate"), &UAnimBlueprint::bIsTemplate);
}

IMPLEMENT_CLASS(UAnimBlueprintGeneratedClass, TEXT("/Script/Engine"), CLASS_None)
void UAnimBlueprintGeneratedClass::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

// PostInitProperties calls this when a loading Blueprint makes its waiting generated class, so an
// animation Blueprint's class is built as this type.
UClass* UAnimBlueprint::GetBlueprintClassType() const
{
	return UAnimBlueprintGeneratedClass::StaticClass();
}

#include "Animation/AnimBlueprint.h"
#include "WidgetBlueprint.h"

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

IMPLEMENT_CLASS(UWidgetBlueprint, TEXT("/Script/UMGEditor"), CLASS_None)
void UWidgetBlueprint::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UWidgetBlueprintGeneratedClass, TEXT("/Script/UMG"), CLASS_None)
void UWidgetBlueprintGeneratedClass::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

UClass* UAnimBlueprint::GetBlueprintClassType() const
{
	return UAnimBlueprintGeneratedClass::StaticClass();
}

UClass* UWidgetBlueprint::GetBlueprintClassType() const
{
	return UWidgetBlueprintGeneratedClass::StaticClass();
}

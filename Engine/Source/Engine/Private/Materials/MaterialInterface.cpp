#include "Materials/MaterialInterface.h"

#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

IMPLEMENT_ENUM(EMaterialDomain, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("MD_Surface"), 0}, {TEXT("MD_DeferredDecal"), 1}, {TEXT("MD_LightFunction"), 2},
	{TEXT("MD_Volume"), 3}, {TEXT("MD_PostProcess"), 4}, {TEXT("MD_UI"), 5}, {TEXT("MD_RuntimeVirtualTexture"), 6}})

IMPLEMENT_CLASS(UMaterialInterface, TEXT("/Script/Engine"), CLASS_Abstract)
void UMaterialInterface::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UMaterial, TEXT("/Script/Engine"), CLASS_None)
void UMaterial::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("MaterialDomain"), &UMaterial::MaterialDomain, CPF_Edit | CPF_AssetRegistrySearchable);
}

IMPLEMENT_CLASS(UMaterialInstance, TEXT("/Script/Engine"), CLASS_Abstract)
void UMaterialInstance::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Parent"), &UMaterialInstance::Parent, CPF_Edit | CPF_AssetRegistrySearchable);
}

UMaterial* UMaterialInstance::GetBaseMaterial()
{
	// Walk the parent chain; a chain that loops back on itself has no base material.
	TSet<UMaterialInterface*> Seen;
	UMaterialInterface* Current = Parent;
	while (Current && !Seen.Contains(Current))
	{
		Seen.Add(Current);
		if (UMaterial* Material = Cast<UMaterial>(Current))
		{
			return Material;
		}
		const UMaterialInstance* Instance = Cast<UMaterialInstance>(Current);
		Current = Instance ? Instance->Parent : nullptr;
	}
	return nullptr;
}

IMPLEMENT_CLASS(UMaterialInstanceConstant, TEXT("/Script/Engine"), CLASS_None)
void UMaterialInstanceConstant::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

/*
 * Registers the Texture2D class and its ImportedSize property, and adds a Dimensions tag to the
 * tags the parent class gives the asset registry.
 */
#include "Engine/Texture2D.h"

#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UTexture2D, TEXT("/Script/Engine"), CLASS_None)
void UTexture2D::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("ImportedSize"), &UTexture2D::ImportedSize, CPF_Edit);
}

void UTexture2D::GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const
{
	Super::GetAssetRegistryTags(OutTags);
	// An ImportedSize of 512 by 256 gives the tag value "512x256".
	OutTags.Add(FAssetRegistryTag(FName(TEXT("Dimensions")), FString::Printf(TEXT("%dx%d"), ImportedSize.X, ImportedSize.Y), FAssetRegistryTag::TT_Dimensional));
}

/*
 * Registers the data table's editable row-struct field and publishes that struct's path as an
 * asset registry tag.
 */
#include "Engine/DataTable.h"

#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UDataTable, TEXT("/Script/Engine"), CLASS_None)
void UDataTable::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("RowStruct"), &UDataTable::RowStruct, CPF_Edit);
}

void UDataTable::GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const
{
	Super::GetAssetRegistryTags(OutTags);
	// A table with no row struct still gets the tag, with an empty value.
	OutTags.Add(FAssetRegistryTag(FName(TEXT("RowStructure")), RowStruct ? RowStruct->GetPathName() : FString(), FAssetRegistryTag::TT_Alphabetical));
}

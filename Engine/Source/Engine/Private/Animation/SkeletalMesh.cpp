/*
 * Registers the mesh's Skeleton reference as editable and as a searchable asset registry tag.
 */
#include "Engine/SkeletalMesh.h"

#include "Animation/Skeleton.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(USkeletalMesh, TEXT("/Script/Engine"), CLASS_None)
void USkeletalMesh::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Skeleton"), &USkeletalMesh::Skeleton, CPF_Edit | CPF_AssetRegistrySearchable);
}

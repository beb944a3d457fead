#include "Animation/AnimationAsset.h"

#include "Animation/Skeleton.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UAnimationAsset, TEXT("/Script/Engine"), CLASS_Abstract)
void UAnimationAsset::StaticRegisterFields(FClassRegistrar& R)
{
	// The registry tag "Skeleton" is how tools match assets to skeletons without loading them.
	R.Property(TEXT("Skeleton"), &UAnimationAsset::Skeleton, CPF_Edit | CPF_AssetRegistrySearchable);
}

/*
 * Recognizes add-node menu entries that spawn animation-asset nodes, and checks such an asset
 * against the Animation Blueprint's target skeleton. When the two do not match, it writes a
 * message for the model. The asset data returned by the first function is what the second one
 * takes.
 */
#include "GraphEditing/SorvanixAnimAssetFilters.h"

#include "Animation/AnimBlueprint.h"
#include "Animation/AnimationAsset.h"
#include "Animation/Skeleton.h"
#include "BlueprintAssetNodeSpawner.h"
#include "Templates/Casts.h"

FAssetData SorvanixAnimAssetFilters::IsAnimAssetNodeSpawner(const UBlueprintNodeSpawner* Spawner, bool& bOutIsAnimAsset)
{
	// Cleared first, so every early return reports "not an animation asset".
	bOutIsAnimAsset = false;
	const UBlueprintAssetNodeSpawner* AssetSpawner = Cast<UBlueprintAssetNodeSpawner>(Spawner);
	if (AssetSpawner == nullptr || !AssetSpawner->GetAssetData().IsValid())
	{
		return FAssetData();
	}
	const UClass* AssetClass = AssetSpawner->GetAssetData().GetClass();
	if (AssetClass == nullptr || !AssetClass->IsChildOf(UAnimationAsset::StaticClass()))
	{
		return FAssetData();
	}
	bOutIsAnimAsset = true;
	return AssetSpawner->GetAssetData();
}

bool SorvanixAnimAssetFilters::CheckAnimAssetSkeleton(const UAnimBlueprint* AnimBlueprint, const FAssetData& Asset, FString& OutMessage)
{
	// Missing data passes: with nothing to compare, nothing is rejected.
	if (!Asset.IsValid() || AnimBlueprint == nullptr || AnimBlueprint->TargetSkeleton == nullptr)
	{
		return true;
	}
	// The tag name tells the skeleton which asset-data tag to read the asset's skeleton from.
	if (AnimBlueprint->TargetSkeleton->IsCompatibleForEditor(Asset, TEXT("Skeleton")))
	{
		return true;
	}
	FString AssetSkeleton;
	// Used only for the message; an absent or empty tag is shown as "(unknown)".
	if (!Asset.GetTagValue(FName(TEXT("Skeleton")), AssetSkeleton) || AssetSkeleton.IsEmpty())
	{
		AssetSkeleton = TEXT("(unknown)");
	}
	OutMessage = FString::Printf(TEXT("Skeleton mismatch: asset '%s' uses skeleton '%s' but this Animation Blueprint targets '%s'. Pick an asset built for the compatible skeleton."),
		*Asset.AssetName.ToString(), *AssetSkeleton, *AnimBlueprint->TargetSkeleton->GetName());
	return false;
}

#pragma once

#include "CoreMinimal.h"
#include "AssetRegistry/AssetData.h"

class UAnimBlueprint;
class UBlueprintNodeSpawner;

/** Keeps animation-asset offers of the add-node menu to those that fit the edited Animation Blueprint's skeleton. */
namespace SorvanixAnimAssetFilters
{
	/** The asset of an asset-player spawner of an animation asset (bOutIsAnimAsset set); an empty record otherwise. */
	FAssetData IsAnimAssetNodeSpawner(const UBlueprintNodeSpawner* Spawner, bool& bOutIsAnimAsset);

	/** False, with a reason for the model in OutMessage, when the asset was made for a skeleton the Blueprint does not target. */
	bool CheckAnimAssetSkeleton(const UAnimBlueprint* AnimBlueprint, const FAssetData& Asset, FString& OutMessage);
}

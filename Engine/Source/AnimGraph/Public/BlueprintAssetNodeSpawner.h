#pragma once

#include "CoreMinimal.h"
#include "AssetRegistry/AssetData.h"
#include "BlueprintNodeSpawner.h"

/** An add-node action bound to one asset: the node it places is set up to use that asset. */
class UBlueprintAssetNodeSpawner : public UBlueprintNodeSpawner
{
	DECLARE_CLASS(UBlueprintAssetNodeSpawner, UBlueprintNodeSpawner)
public:
	UBlueprintAssetNodeSpawner() = default;

	static UBlueprintAssetNodeSpawner* Create(TSubclassOf<UEdGraphNode> NodeClass, const FAssetData& AssetData, UObject* Outer = nullptr, FCustomizeNodeDelegate PostSpawnDelegate = FCustomizeNodeDelegate());

	const FAssetData& GetAssetData() const { return AssetData; }
	virtual FString GetSignatureText() const override;

private:
	FAssetData AssetData;
};

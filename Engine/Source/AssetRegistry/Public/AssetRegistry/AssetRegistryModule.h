#pragma once

#include "AssetRegistry/IAssetRegistry.h"
#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

/** The module "AssetRegistry": owns the registry and scans the mounted content at start-up. */
class FAssetRegistryModule : public IModuleInterface
{
public:
	virtual void StartupModule() override;
	virtual void ShutdownModule() override;

	/** The registry (scanning the content on first use). */
	IAssetRegistry& Get() const;
	static IAssetRegistry& GetRegistry();

	/** Editor code tells the registry about changes it made. */
	static void AssetCreated(UObject* NewAsset);
	static void AssetDeleted(UObject* DeletedAsset);
	static void AssetRenamed(const UObject* RenamedAsset, const FString& OldObjectPath);
	static void PackageDeleted(UPackage* DeletedPackage);
};

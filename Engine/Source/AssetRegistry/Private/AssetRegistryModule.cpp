#include "AssetRegistry/AssetRegistryModule.h"

#include "AssetRegistryImpl.h"
#include "Modules/ModuleManager.h"

namespace
{
	/**
	 * Made in the static's initialiser: the registry binds to the object delegates while it is
	 * made, so they finish construction first and are destroyed after it at exit. The first search
	 * runs after, since it may ask for the registry again.
	 */
	FAssetRegistryImpl& RegistryInstance()
	{
		static TUniquePtr<FAssetRegistryImpl> Instance = MakeUnique<FAssetRegistryImpl>();
		static bool bSearched = false;
		if (!bSearched)
		{
			bSearched = true;
			Instance->SearchAllAssets(true);
		}
		return *Instance;
	}
}

IAssetRegistry* IAssetRegistry::Get()
{
	return &RegistryInstance();
}

IAssetRegistry& IAssetRegistry::GetChecked()
{
	return *Get();
}

void FAssetRegistryModule::StartupModule()
{
	IAssetRegistry::Get();
}

void FAssetRegistryModule::ShutdownModule()
{
}

IAssetRegistry& FAssetRegistryModule::Get() const
{
	return *IAssetRegistry::Get();
}

IAssetRegistry& FAssetRegistryModule::GetRegistry()
{
	return *IAssetRegistry::Get();
}

void FAssetRegistryModule::AssetCreated(UObject* NewAsset)
{
	GetRegistry().AssetCreated(NewAsset);
}

void FAssetRegistryModule::AssetDeleted(UObject* DeletedAsset)
{
	GetRegistry().AssetDeleted(DeletedAsset);
}

void FAssetRegistryModule::AssetRenamed(const UObject* RenamedAsset, const FString& OldObjectPath)
{
	GetRegistry().AssetRenamed(RenamedAsset, OldObjectPath);
}

void FAssetRegistryModule::PackageDeleted(UPackage* DeletedPackage)
{
	GetRegistry().PackageDeleted(DeletedPackage);
}

IMPLEMENT_MODULE(FAssetRegistryModule, AssetRegistry)

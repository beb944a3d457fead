#include "AssetRegistry/AssetRegistryModule.h"

#include "AssetRegistryImpl.h"
#include "Modules/ModuleManager.h"

namespace
{
	TUniquePtr<FAssetRegistryImpl>& RegistryInstance()
	{
		static TUniquePtr<FAssetRegistryImpl> Instance;
		return Instance;
	}
}

IAssetRegistry* IAssetRegistry::Get()
{
	TUniquePtr<FAssetRegistryImpl>& Instance = RegistryInstance();
	if (!Instance.IsValid())
	{
		Instance = MakeUnique<FAssetRegistryImpl>();
		Instance->SearchAllAssets(true);
	}
	return Instance.Get();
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

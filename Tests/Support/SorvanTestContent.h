#pragma once

// Scratch project content for test worlds (header-only).
#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "SorvanTestTempDir.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

#include <deque>
#include <filesystem>

namespace SorvanTestContent
{
	/**
	 * Makes a fresh folder named after Prefix in the temporary folder, mounts its "Content" as "/Game/" and
	 * returns that path. The folder is removed when the test program ends.
	 */
	inline FString MountScratchGameContent(const char* Prefix)
	{
		static std::deque<FSorvanScopedTempDir> Folders;
		const FSorvanScopedTempDir& Folder = Folders.emplace_back(Prefix);
		check(Folder.IsValid());
		const FString ContentDir = Folder.Path / TEXT("Content");
		IFileManager::Get().MakeDirectory(*ContentDir, true);
		FPackageName::RegisterMountPoint(TEXT("/Game/"), ContentDir);
		return ContentDir;
	}

	/**
	 * Mounts the source tree's engine content as "/Engine/" and the demo project's content as
	 * "/Game/" (its Blueprints use the engine's macro libraries, so both roots are needed).
	 */
	inline void MountSourceContent(const FString& SourceDir)
	{
		FPackageName::RegisterMountPoint(TEXT("/Engine/"), SourceDir / TEXT("Engine/Content"));
		FPackageName::RegisterMountPoint(TEXT("/Game/"), SourceDir / TEXT("Samples/DemoProject/Content"));
	}

	/**
	 * Mounts the source tree's engine content as "/Engine/" and a fresh scratch copy of the demo
	 * project's content as "/Game/" (named after Prefix), so tests may change and save the samples.
	 */
	inline FString MountScratchSampleContent(const FString& SourceDir, const char* Prefix)
	{
		FPackageName::RegisterMountPoint(TEXT("/Engine/"), SourceDir / TEXT("Engine/Content"));
		const FString ContentDir = MountScratchGameContent(Prefix);
		std::filesystem::copy(std::filesystem::path(TCHAR_TO_UTF8(*(SourceDir / TEXT("Samples/DemoProject/Content")))),
			std::filesystem::path(TCHAR_TO_UTF8(*ContentDir)), std::filesystem::copy_options::recursive);
		return ContentDir;
	}

	/** Creates PackageName and, in it, a public standalone asset of Class named after the package. */
	inline UObject* MakeAssetInPackage(const FString& PackageName, UClass* Class)
	{
		UPackage* Package = CreatePackage(*PackageName);
		check(Package);
		return NewObject<UObject>(Package, Class, FName(*FPackageName::GetLongPackageAssetName(PackageName)), RF_Public | RF_Standalone | RF_Transactional);
	}

	/** Saves the asset's package to the file its name maps to. */
	inline bool SaveAssetPackage(UObject* Asset)
	{
		UPackage* Package = Asset->GetPackage();
		const FString Filename = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
		FSavePackageArgs Args;
		return UPackage::SavePackage(Package, Asset, *Filename, Args);
	}
}

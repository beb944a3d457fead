#pragma once

// Scratch project content for test worlds (header-only).
#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "SorvanTestTempDir.h"

#include <deque>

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
}

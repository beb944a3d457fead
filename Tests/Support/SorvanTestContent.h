#pragma once

// Scratch project content for test worlds (header-only).
#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

#include <cstdio>
#include <stdlib.h>

namespace SorvanTestContent
{
	/** Makes a fresh folder under /tmp named after Prefix, mounts its "Content" as "/Game/" and returns that path. */
	inline FString MountScratchGameContent(const char* Prefix)
	{
		char Template[256];
		std::snprintf(Template, sizeof(Template), "/tmp/%s-XXXXXX", Prefix);
		const char* Made = mkdtemp(Template);
		check(Made != nullptr);
		const FString ContentDir = FString(Made) / TEXT("Content");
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

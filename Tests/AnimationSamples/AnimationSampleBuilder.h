#pragma once

#include "CoreMinimal.h"

/**
 * Builds the demo project's character animation content under /Game/Characters through the editor
 * API (asset classes, the action database, the animation schemas, compile) and saves it as package
 * files. Kept so the committed content can be regenerated; tests only load what it wrote.
 */
namespace AnimationSampleBuilder
{
	/** The package folder of the content. */
	extern const TCHAR* const PackagePath;

	/** Asset names in build order: skeleton, mesh, sequences, blend space, montage, Animation Blueprint. */
	const TArray<FString>& GetAssetNames();

	/** Object path of an asset of the list ("/Game/Characters/Name.Name"). */
	FString GetObjectPath(const FString& AssetName);

	/** Creates every asset and saves it; the Animation Blueprint must compile without any message. */
	bool BuildCharacterContent(FString& OutError);

	/** Unloads the packages written above, loads each again, rebuilds the Blueprint's nodes, compiles it and saves all. */
	bool ResaveAsLoaded(FString& OutError);
}

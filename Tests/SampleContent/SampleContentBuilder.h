#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UPackage;
class UObject;

/**
 * Builds the engine's standard macro libraries and the demo project's Blueprints through the
 * editor API (schema, action database, compile) and saves them as package files. Kept so the
 * committed content can be regenerated; tests only load what it wrote.
 */
namespace SampleContentBuilder
{
	/** Mounts "/Engine/" on EngineContentDir and "/Game/" on GameContentDir and loads the class catalogue. */
	void InitializeWorld(const FString& EngineContentDir, const FString& GameContentDir);

	/** Creates StandardMacros, ActorMacros and ActorComponentMacros under /Engine/EditorBlueprintResources and saves them. */
	bool BuildMacroLibraries(FString& OutError);

	/** Adds the macros the committed libraries lack to them (their other graphs and GUIDs stay) and saves them. */
	bool BuildMissingMacros(FString& OutError);

	/** Creates the demo Blueprints under /Game/Blueprints and saves them. */
	bool BuildDemoBlueprints(FString& OutError);

	/** Creates the user enumeration, the user structure and the child of BP_DemoActor (which must be built) and saves them. */
	bool BuildInheritanceAndTypes(FString& OutError);

	/** Creates and saves only the demo Blueprints added last (GetNewDemoBlueprintNames), leaving the others as committed. */
	bool BuildNewDemoBlueprints(FString& OutError);
	const TArray<FString>& GetNewDemoBlueprintNames();

	/**
	 * Unloads every package written above, loads each again, rebuilds every node, compiles and
	 * saves it, so the committed files are exactly what loading, refreshing, compiling and saving
	 * them produces.
	 */
	bool ResaveAsLoaded(FString& OutError, const TArray<FString>* OnlyDemoBlueprints = nullptr);

	/** Names of the demo Blueprints, in build order. */
	const TArray<FString>& GetDemoBlueprintNames();
	/** Names of the demo project's user enumeration and structure. */
	const TArray<FString>& GetDemoTypeNames();

	/** Saves the package of an asset to the file its name maps to. */
	bool SaveAsset(UObject* Asset, FString& OutError);
}

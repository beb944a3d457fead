#include "SampleContentBuilder.h"

#include "BlueprintActionDatabase.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

#include <cstdio>

/**
 * Regenerates the standard macro libraries (Engine/Content/EditorBlueprintResources) and the demo
 * project's Blueprints (Samples/DemoProject/Content/Blueprints). Run it from the build folder;
 * the files it writes are committed. With "--resave" it only loads, compiles and saves the
 * committed files (their GUIDs stay), to bring them to the current package form; with "--add-new"
 * it builds the user types and the child Blueprint when their files are missing, leaving the
 * committed Blueprints as they are, then re-saves.
 */
int main(int ArgC, char** ArgV)
{
	const FString Mode = ArgC > 1 ? FString(ArgV[1]) : FString();
	const bool bResaveOnly = Mode == TEXT("--resave") || Mode == TEXT("--add-new");
	const FString SourceDir(SORVAN_SOURCE_DIR);
	SampleContentBuilder::InitializeWorld(SourceDir / TEXT("Engine/Content"), SourceDir / TEXT("Samples/DemoProject/Content"));
	FString Error;
	if (!bResaveOnly && !SampleContentBuilder::BuildMacroLibraries(Error))
	{
		std::fprintf(stderr, "macro libraries: %s\n", (const char*)FTCHARToUTF8(*Error).Get());
		return 1;
	}
	if (!bResaveOnly && !SampleContentBuilder::BuildDemoBlueprints(Error))
	{
		std::fprintf(stderr, "demo Blueprints: %s\n", (const char*)FTCHARToUTF8(*Error).Get());
		return 1;
	}
	const bool bChildMissing = !FPackageName::DoesPackageExist(TEXT("/Game/Blueprints/BP_DemoChildActor"));
	if ((Mode.IsEmpty() || (Mode == TEXT("--add-new") && bChildMissing)) && !SampleContentBuilder::BuildInheritanceAndTypes(Error))
	{
		std::fprintf(stderr, "user types and child Blueprint: %s\n", (const char*)FTCHARToUTF8(*Error).Get());
		return 1;
	}
	if (!SampleContentBuilder::ResaveAsLoaded(Error))
	{
		std::fprintf(stderr, "re-save: %s\n", (const char*)FTCHARToUTF8(*Error).Get());
		return 1;
	}
	std::printf("sample content written\n");
	return 0;
}

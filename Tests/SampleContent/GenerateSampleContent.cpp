#include "SampleContentBuilder.h"

#include "BlueprintActionDatabase.h"
#include "Misc/Paths.h"

#include <cstdio>

/**
 * Regenerates the standard macro libraries (Engine/Content/EditorBlueprintResources) and the demo
 * project's Blueprints (Samples/DemoProject/Content/Blueprints). Run it from the build folder;
 * the files it writes are committed. With "--resave" it only loads, compiles and saves the
 * committed files (their GUIDs stay), to bring them to the current package form.
 */
int main(int ArgC, char** ArgV)
{
	const bool bResaveOnly = ArgC > 1 && FString(ArgV[1]) == TEXT("--resave");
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
	if (!SampleContentBuilder::ResaveAsLoaded(Error))
	{
		std::fprintf(stderr, "re-save: %s\n", (const char*)FTCHARToUTF8(*Error).Get());
		return 1;
	}
	std::printf("sample content written\n");
	return 0;
}

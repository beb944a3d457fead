#include "SampleContentBuilder.h"

#include "BlueprintActionDatabase.h"
#include "Misc/Paths.h"

#include <cstdio>

/**
 * Regenerates the standard macro libraries (Engine/Content/EditorBlueprintResources) and the demo
 * project's Blueprints (Samples/DemoProject/Content/Blueprints). Run it from the build folder;
 * the files it writes are committed.
 */
int main()
{
	const FString SourceDir(SORVAN_SOURCE_DIR);
	SampleContentBuilder::InitializeWorld(SourceDir / TEXT("Engine/Content"), SourceDir / TEXT("Samples/DemoProject/Content"));
	FString Error;
	if (!SampleContentBuilder::BuildMacroLibraries(Error))
	{
		std::fprintf(stderr, "macro libraries: %s\n", (const char*)FTCHARToUTF8(*Error).Get());
		return 1;
	}
	if (!SampleContentBuilder::BuildDemoBlueprints(Error))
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

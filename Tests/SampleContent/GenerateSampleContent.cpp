#include "SampleContentBuilder.h"

#include "BlueprintActionDatabase.h"
#include "Misc/Paths.h"

#include <cstdio>
#include <cstring>

/**
 * Regenerates the standard macro libraries (Engine/Content/EditorBlueprintResources) and the demo
 * project's Blueprints and user types (Samples/DemoProject/Content/Blueprints). Run it from the
 * build folder; the files it writes are committed. With --new-only it writes only the demo
 * Blueprints added last and leaves every committed asset as it is; with --new-macros it adds the
 * macros the committed libraries lack to them; with --resave it only loads,
 * rebuilds every node, compiles and saves the committed files (their GUIDs stay), to bring them
 * to the current package form and the pins nodes make today.
 */
int main(int argc, char** argv)
{
	const bool bResaveOnly = argc > 1 && std::strcmp(argv[1], "--resave") == 0;
	const FString SourceDir(SORVAN_SOURCE_DIR);
	SampleContentBuilder::InitializeWorld(SourceDir / TEXT("Engine/Content"), SourceDir / TEXT("Samples/DemoProject/Content"));
	FString Error;
	if (argc > 1 && std::strcmp(argv[1], "--new-only") == 0)
	{
		if (!SampleContentBuilder::BuildNewDemoBlueprints(Error) || !SampleContentBuilder::ResaveAsLoaded(Error, &SampleContentBuilder::GetNewDemoBlueprintNames()))
		{
			std::fprintf(stderr, "new demo Blueprints: %s\n", (const char*)FTCHARToUTF8(*Error).Get());
			return 1;
		}
		std::printf("new sample content written\n");
		return 0;
	}
	if (argc > 1 && std::strcmp(argv[1], "--new-macros") == 0)
	{
		if (!SampleContentBuilder::BuildMissingMacros(Error))
		{
			std::fprintf(stderr, "new macros: %s\n", (const char*)FTCHARToUTF8(*Error).Get());
			return 1;
		}
		std::printf("new macros written\n");
		return 0;
	}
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
	if (!bResaveOnly && !SampleContentBuilder::BuildInheritanceAndTypes(Error))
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

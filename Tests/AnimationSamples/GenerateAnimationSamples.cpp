#include "AnimationSampleBuilder.h"
#include "SampleContentBuilder.h"

#include "Misc/Paths.h"

#include <cstdio>

/**
 * Regenerates the demo project's character animation content (Samples/DemoProject/Content/Characters).
 * Run it from the build folder; the files it writes are committed. With "--resave" it only
 * loads, rebuilds every node, compiles and saves the committed files, to bring them to the
 * current package form and the pins nodes make today.
 */
int main(int ArgC, char** ArgV)
{
	const bool bResaveOnly = ArgC > 1 && FString(ArgV[1]) == TEXT("--resave");
	const FString SourceDir(SORVAN_SOURCE_DIR);
	SampleContentBuilder::InitializeWorld(SourceDir / TEXT("Engine/Content"), SourceDir / TEXT("Samples/DemoProject/Content"));
	FString Error;
	if (!bResaveOnly && !AnimationSampleBuilder::BuildCharacterContent(Error))
	{
		std::fprintf(stderr, "character content: %s\n", (const char*)FTCHARToUTF8(*Error).Get());
		return 1;
	}
	if (!AnimationSampleBuilder::ResaveAsLoaded(Error))
	{
		std::fprintf(stderr, "re-save: %s\n", (const char*)FTCHARToUTF8(*Error).Get());
		return 1;
	}
	std::printf("character content written\n");
	return 0;
}

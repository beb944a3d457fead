#include "Containers/StringConv.h"
#include "EditorHost.h"

#include <cstdio>

int main(int ArgC, char** ArgV)
{
	if (ArgC > 2)
	{
		std::fprintf(stderr, "Usage: SorvanixEditor [ProjectDir]\n");
		return EEditorHostExit::BadProject;
	}
	// Installed first: a signal during start-up still ends the host cleanly.
	FEditorHost::InstallSignalHandlers();

	const FString ProjectDir = ArgC == 2 ? FString(ArgV[1]) : FEditorHost::DefaultProjectDir();
	FEditorHost Host(ProjectDir);
	FString Error;
	if (!Host.ValidateProject(Error))
	{
		std::fprintf(stderr, "SorvanixEditor: %s\n", reinterpret_cast<const char*>(FTCHARToUTF8(*Error).Get()));
		return EEditorHostExit::BadProject;
	}
	return Host.Run();
}

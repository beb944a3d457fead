// A process that applies an update and is killed part way through, as the editor would be by a crash:
//   UpdateApplyCrashChild <StagedDir> <PluginDir> <Step>
// It sends itself SIGKILL just before the Step-th step of the apply (a file move, or recording the end).

#include "Containers/StringConv.h"
#include "Updates/SorvanixUpdater.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int ArgC, char** ArgV)
{
	if (ArgC != 4)
	{
		std::fprintf(stderr, "Usage: UpdateApplyCrashChild <StagedDir> <PluginDir> <Step>\n");
		return 2;
	}
	const FString StagedDir = UTF8_TO_TCHAR(ArgV[1]);
	const FString PluginDir = UTF8_TO_TCHAR(ArgV[2]);
	const int KillAtStep = std::atoi(ArgV[3]);
	int Steps = 0;
	SorvanixUpdater::SetBeforeApplyStepHookForTesting([&Steps, KillAtStep]()
		{
			if (++Steps == KillAtStep)
			{
				std::raise(SIGKILL);
			}
		});
	FString Error;
	const bool bApplied = SorvanixUpdater::ApplyStagedFiles(StagedDir, PluginDir, Error);
	std::fprintf(stderr, "The apply ended without being killed (%s)\n", bApplied ? "applied" : "failed");
	return 3;
}

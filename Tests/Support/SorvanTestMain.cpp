// The main of every test program. The program's project is a scratch folder of its own, removed when
// the program exits: what a suite saves never lands in the build tree, where a later run, or a run
// beside it, would read it back as its own.
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace
{
	const char* const InheritedProjectVariable = "SORVAN_TEST_PROGRAM_PROJECT";

	/**
	 * A death test's child runs this main again. It takes its parent's project, as a forked child
	 * would, rather than make a folder it could not remove when it dies as the test means it to.
	 */
	FString ProgramProject()
	{
		const char* Inherited = std::getenv(InheritedProjectVariable);
		if (!GTEST_FLAG_GET(internal_run_death_test).empty() && Inherited != nullptr && *Inherited != '\0')
		{
			return UTF8_TO_TCHAR(Inherited);
		}
		const FString Project = SorvanTestTempDir::ProgramScratch() + TEXT("/Project/");
		std::error_code Error;
		std::filesystem::create_directories(TCHAR_TO_UTF8(*Project), Error);
		::setenv(InheritedProjectVariable, TCHAR_TO_UTF8(*Project), 1);
		return Project;
	}
}

int main(int ArgC, char** ArgV)
{
	testing::InitGoogleTest(&ArgC, ArgV);
	FPaths::SetProjectDir(ProgramProject());
	return RUN_ALL_TESTS();
}

// Checks the test programs' shared main: what a suite saves goes to a project of the program's own.
#include "SorvanTestEnvironment.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <cstdlib>
#include <filesystem>

TEST(FTestProgramTest, WhatASuiteSavesStaysOutOfItsWorkingFolder)
{
	const std::filesystem::path WorkingFolder = std::filesystem::current_path();
	const std::filesystem::path Project = TCHAR_TO_UTF8(*FPaths::ProjectDir());
	EXPECT_NE(std::filesystem::weakly_canonical(Project), std::filesystem::weakly_canonical(WorkingFolder));
	EXPECT_EQ(Project.string().rfind(std::filesystem::temp_directory_path().string(), 0), 0u) << Project;

	const bool bHadSaved = std::filesystem::exists(WorkingFolder / "Saved");
	const FString File = FPaths::ProjectSavedDir() + TEXT("Sorvanix/diff_state.json");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{}"), *File));
	EXPECT_TRUE(std::filesystem::exists(Project / "Saved/Sorvanix/diff_state.json"));
	EXPECT_EQ(std::filesystem::exists(WorkingFolder / "Saved"), bHadSaved);
}

TEST(FTestProgramTest, APortOneRunClaimsIsTakenForRunsWithATemporaryFolderOfTheirOwn)
{
	// Stress runs side by side each have a TMPDIR of their own and share the machine's ports.
	const FSorvanScopedTempDir FirstRun("sorvan-run-a");
	const FSorvanScopedTempDir SecondRun("sorvan-run-b");
	FScopedEnvironment Temporary("TMPDIR", FirstRun.Native);
	const int Port = SorvanTestNet::FindFreePort();
	ASSERT_GT(Port, 0);
	Temporary.Set("TMPDIR", SecondRun.Native);
	EXPECT_FALSE(SorvanTestNet::TryClaimPort(Port));
}

TEST(FTestProgramDeathTest, ADeathTestsChildLeavesNoScratchFolderBehind)
{
	// The child runs main again and dies without running destructors: a scratch folder of its own
	// would stay in its temporary folder.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const FSorvanScopedTempDir ChildTemporary("sorvan-child-temp");
	FScopedEnvironment Temporary("TMPDIR", ChildTemporary.Native);
	EXPECT_DEATH(std::abort(), "");
	// The child runs this test from its start too, so its own copy of the folder above is in there.
	for (const auto& Entry : std::filesystem::directory_iterator(ChildTemporary.Native))
	{
		EXPECT_NE(Entry.path().filename().string().rfind("sorvan-test-", 0), 0u) << "a program scratch left behind: " << Entry.path();
	}
}

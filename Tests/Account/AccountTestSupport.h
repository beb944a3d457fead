#pragma once

#include "ModuleShellTestSupport.h"

#include "Misc/Paths.h"
#include "Shell/SorvanixServerAuth.h"

namespace AccountTest
{
	/** A scratch home and project, a free port, and a fresh request token, for tests that start the module. */
	class FModuleOnScratchProjectTest : public ModuleShellTest::FModuleShellTest
	{
	protected:
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			Env.Set("SORVANIX_PORT", std::to_string(ModuleShellTest::FindFreePort()));
			SorvanixServerAuth::ResetForTesting();
			OldProjectDir = FPaths::ProjectDir();
			FPaths::SetProjectDir(Home / TEXT("Project/"));
		}

		void TearDown() override
		{
			FPaths::SetProjectDir(OldProjectDir);
			SorvanixServerAuth::ResetForTesting();
			FModuleShellTest::TearDown();
		}

		FString OldProjectDir;
	};
}

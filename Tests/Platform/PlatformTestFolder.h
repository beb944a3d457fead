#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Containers/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A fresh folder per test, with a non-ASCII name so every path the code touches carries one. Removed
// afterwards with the standard library, independent of the code under test.
class FPlatformTestFolder : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string Pattern = (std::filesystem::temp_directory_path() / "plat-тест-試験-XXXXXX").string();
		ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
		RootNative = Pattern;
		Root = FString(UTF8_TO_TCHAR(RootNative.c_str()));
	}

	void TearDown() override
	{
		std::error_code Error;
		// Read-only folders would stop the removal; restore rights first.
		for (auto It = std::filesystem::recursive_directory_iterator(RootNative, Error);
			!Error && It != std::filesystem::recursive_directory_iterator(); It.increment(Error))
		{
			if (It->is_directory(Error) && !It->is_symlink(Error))
			{
				std::filesystem::permissions(It->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Error);
			}
		}
		std::filesystem::remove_all(RootNative, Error);
	}

	// Path of a child of the test folder, as engine text.
	FString Path(const char* Relative) const
	{
		return Root + TEXT("/") + FString(UTF8_TO_TCHAR(Relative));
	}

	std::string NativePath(const char* Relative) const
	{
		return RootNative + "/" + Relative;
	}

	void WriteRaw(const char* Relative, const std::vector<uint8>& Bytes) const
	{
		const std::filesystem::path File(NativePath(Relative));
		std::filesystem::create_directories(File.parent_path());
		std::ofstream Out(File, std::ios::binary | std::ios::trunc);
		Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
	}

	std::vector<uint8> ReadRaw(const char* Relative) const
	{
		std::ifstream In(NativePath(Relative), std::ios::binary);
		return std::vector<uint8>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
	}

	bool ExistsNative(const char* Relative) const
	{
		std::error_code Error;
		return std::filesystem::exists(std::filesystem::symlink_status(NativePath(Relative), Error));
	}

	std::string RootNative;
	FString Root;
};

inline std::vector<uint8> Bytes(const std::string& Text)
{
	return std::vector<uint8>(Text.begin(), Text.end());
}

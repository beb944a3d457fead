#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Containers/StringConv.h"
#include "SorvanTestTempDir.h"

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
		RootNative = SorvanTestTempDir::MakeUnique("plat-тест-試験");
		ASSERT_FALSE(RootNative.empty());
		Root = FString(UTF8_TO_TCHAR(RootNative.c_str()));
	}

	void TearDown() override
	{
		SorvanTestTempDir::RemoveTree(RootNative);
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

// Built twice: against a payload made from Fixtures/Config (SORVAN_EXPECT_PAYLOAD 1) and against a
// payload made without assets (SORVAN_EXPECT_PAYLOAD 0), the two build modes of the module.
#include "Shell/SorvanixEmbeddedConfig.h"

#include "Containers/StringConv.h"
#include "Misc/FileHelper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
	// Directory the payload build is made from; its files give the expected texts and are the
	// disk-fallback source.
	const FString FixtureDir = FString(SORVAN_TEST_DIR) / TEXT("Fixtures/Config");

	// Reads a fixture's raw bytes in binary mode so line endings stay as stored; a missing file
	// gives an empty string.
	std::string ReadFixture(const char* Name)
	{
		std::ifstream In(std::string(SORVAN_TEST_DIR) + "/Fixtures/Config/" + Name, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
	}

	// Every asset name the module may carry; only the build without a payload checks that none of
	// them loads.
	const TCHAR* const AllNames[] = {TEXT("system_prompt.txt"), TEXT("system_prompt_errors.txt"), TEXT("system_prompt_tips.txt"),
		TEXT("compact_prompt.txt"), TEXT("tools_core.json"), TEXT("tools_extended.json"), TEXT("tools_project.json"),
		TEXT("tools_material.json"), TEXT("tools_widget.json"), TEXT("tools_discovery.json"), TEXT("ui.html")};
}

TEST(EmbeddedConfig, NameHashIsFnv1aOfUtf8)
{
	// Empty and null names both hash to the FNV-1a 32-bit offset basis, since no bytes are mixed
	// in.
	EXPECT_EQ(EmbeddedConfig::HashName(TEXT("")), 2166136261u);
	EXPECT_EQ(EmbeddedConfig::HashName(nullptr), 2166136261u);
	EXPECT_EQ(EmbeddedConfig::HashName(TEXT("a")), 0xe40c292cu);
	EXPECT_EQ(EmbeddedConfig::HashName(TEXT("foobar")), 0xbf9cf968u);
	// Non-ASCII names hash their UTF-8 bytes: "é" is C3 A9.
	uint32 Expected = 2166136261u;
	for (const uint8 Byte : {0xC3, 0xA9})
	{
		// Each byte is XORed in and then multiplied by the FNV prime, wrapping at 32 bits.
		Expected = (Expected ^ Byte) * 16777619u;
	}
	EXPECT_EQ(EmbeddedConfig::HashName(TEXT("\u00e9")), Expected);
}

TEST(EmbeddedConfig, UnknownNameIsNeverCarried)
{
	FString Text = TEXT("untouched");
	// A failed lookup leaves the output string as it was.
	EXPECT_FALSE(EmbeddedConfig::TryLoad(TEXT("definitely_not_a_real_config_file.txt"), Text));
	EXPECT_EQ(ToUtf8(Text), "untouched");
}

TEST(EmbeddedConfig, DiskFallbackReadsTheGivenFile)
{
	FString Text;
	// Not in the fixture payload: always from disk.
	EXPECT_FALSE(EmbeddedConfig::TryLoad(TEXT("notes.txt"), Text));
	ASSERT_TRUE(EmbeddedConfig::LoadWithDiskFallback(TEXT("notes.txt"), FixtureDir / TEXT("notes.txt"), Text));
	EXPECT_EQ(ToUtf8(Text), "not an asset of the module\n");
	// Neither the payload nor the fixture directory supplies system_prompt_tips.txt, so the
	// fallback reports failure in both builds.
	EXPECT_FALSE(EmbeddedConfig::LoadWithDiskFallback(TEXT("system_prompt_tips.txt"), FixtureDir / TEXT("system_prompt_tips.txt"), Text));

	// ui.html comes out the same whichever source supplies it.
	ASSERT_TRUE(EmbeddedConfig::LoadWithDiskFallback(TEXT("ui.html"), FixtureDir / TEXT("ui.html"), Text));
	EXPECT_EQ(ToUtf8(Text), ReadFixture("ui.html"));
}

#if SORVAN_EXPECT_PAYLOAD

TEST(EmbeddedConfig, PayloadBuildCarriesFixtureTexts)
{
	EXPECT_TRUE(EmbeddedConfig::IsEmbeddedBuild());
	struct FCase
	{
		const TCHAR* Name;
		std::string Expected;
	};
	// compact_prompt.txt is an empty asset that still counts as present, and tools_widget.json
	// checks that non-ASCII text decodes from UTF-8.
	const FCase Cases[] = {
		{TEXT("system_prompt.txt"), ReadFixture("system_prompt.txt")},
		{TEXT("ui.html"), ReadFixture("ui.html")},
		{TEXT("compact_prompt.txt"), ""},
		{TEXT("tools_core.json"), "[{\"name\": \"read_blueprint\"}]"},
		{TEXT("tools_widget.json"), "[\"\u00e4\"]"},
	};
	for (const FCase& Case : Cases)
	{
		// Starting from stale text shows that a successful load replaces the output instead of
		// appending to it.
		FString Text = TEXT("stale");
		ASSERT_TRUE(EmbeddedConfig::TryLoad(Case.Name, Text)) << ToUtf8(Case.Name);
		EXPECT_EQ(ToUtf8(Text), Case.Expected) << ToUtf8(Case.Name);
	}
	FString Prompt;
	ASSERT_TRUE(EmbeddedConfig::TryLoad(TEXT("system_prompt.txt"), Prompt));
	EXPECT_TRUE(Prompt.StartsWith(TEXT("## identity")));
}

TEST(EmbeddedConfig, NamesMatchExactlyAndMissingAssetsAreAbsent)
{
	FString Text;
	// Lookup needs the exact name: a change of case, a trailing space, or a fixture file that is
	// not a module asset all miss.
	EXPECT_FALSE(EmbeddedConfig::TryLoad(TEXT("System_Prompt.txt"), Text));
	EXPECT_FALSE(EmbeddedConfig::TryLoad(TEXT("system_prompt.txt "), Text));
	EXPECT_FALSE(EmbeddedConfig::TryLoad(TEXT("system_prompt_tips.txt"), Text));
	EXPECT_FALSE(EmbeddedConfig::TryLoad(TEXT("notes.txt"), Text));
}

TEST(EmbeddedConfig, StoredBytesAreScrambled)
{
	const std::string Plain = ReadFixture("ui.html");
	const FEmbeddedAsset* Found = nullptr;
	// Finds the asset by its name hash; if several matched, the loop would keep the last one.
	for (int32 Index = 0; Index < EmbeddedConfigPayload::NumAssets; ++Index)
	{
		if (EmbeddedConfigPayload::Assets[Index].NameHash == EmbeddedConfig::HashName(TEXT("ui.html")))
		{
			Found = &EmbeddedConfigPayload::Assets[Index];
		}
	}
	ASSERT_NE(Found, nullptr);
	ASSERT_EQ(Found->Size, static_cast<int32>(Plain.size()));
	// The stored data has the plain file's size, yet the markup tag does not appear in it, so the
	// bytes are transformed before storage and TryLoad restores them.
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(Found->Data), Found->Size).find("<html>"), std::string::npos);
}

#else

TEST(EmbeddedConfig, BuildWithoutPayloadCarriesNothing)
{
	EXPECT_FALSE(EmbeddedConfig::IsEmbeddedBuild());
	for (const TCHAR* Name : AllNames)
	{
		FString Text = TEXT("untouched");
		EXPECT_FALSE(EmbeddedConfig::TryLoad(Name, Text)) << ToUtf8(Name);
		EXPECT_EQ(ToUtf8(Text), "untouched");
	}
}

#endif

/*
 * Exercises FFileHelper's saving and loading of text and bytes inside the per-test folder of the
 * FPlatformTestFolder fixture. Each test writes through FFileHelper, compares the raw bytes on
 * disk with ReadRaw, or plants raw bytes with WriteRaw, and then loads them back. Together they
 * cover the bytes each encoding option writes, byte-order-mark detection on load, appending,
 * folder creation, refusal on read-only files and folders, and line splitting.
 */
#include "PlatformTestFolder.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"

#include <sys/stat.h>

using EEncoding = FFileHelper::EEncodingOptions;

namespace
{
	// The Cyrillic letters and the euro sign lie beyond Latin-1, so AutoDetect must write this
	// text as UTF-16 rather than one byte per character.
	const char* const MixedUtf8 = "Привет €";

	// Each TCHAR is written low byte first. This matches UTF-16LE only for characters inside the
	// BMP, which is all that MixedUtf8 holds.
	std::vector<uint8> Utf16Le(const FString& Text)
	{
		std::vector<uint8> Out;
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			Out.push_back(static_cast<uint8>(Text[Index] & 0xFF));
			Out.push_back(static_cast<uint8>(Text[Index] >> 8));
		}
		return Out;
	}

	// A is taken by value, so the copy is extended and returned while the caller's vector stays
	// untouched.
	std::vector<uint8> Concat(std::vector<uint8> A, const std::vector<uint8>& B)
	{
		A.insert(A.end(), B.begin(), B.end());
		return A;
	}
}

using FFileHelperTest = FPlatformTestFolder;

TEST_F(FFileHelperTest, SaveWritesTheBytesOfEachEncodingAndLoadsThemBack)
{
	const FString Mixed = UTF8_TO_TCHAR(MixedUtf8);
	struct FCase
	{
		const char* Name;
		FString Text;
		EEncoding Encoding;
		std::vector<uint8> Expected;
	};
	// AutoDetect keeps pure ASCII one byte per character, and wide text gets FF FE followed by
	// UTF-16LE. ForceUnicode does the same even for ASCII: "ab" becomes FF FE 61 00 62 00.
	// ForceUTF8 prefixes EF BB BF, and the WithoutBOM form writes the bare UTF-8.
	const std::vector<FCase> Cases = {
		{"auto-ascii.txt", TEXT("plain\r\ntext"), EEncoding::AutoDetect, Bytes("plain\r\ntext")},
		{"auto-wide.txt", Mixed, EEncoding::AutoDetect, Concat({0xFF, 0xFE}, Utf16Le(Mixed))},
		{"unicode.txt", TEXT("ab"), EEncoding::ForceUnicode, {0xFF, 0xFE, 'a', 0, 'b', 0}},
		{"utf8-bom.txt", Mixed, EEncoding::ForceUTF8, Concat({0xEF, 0xBB, 0xBF}, Bytes(MixedUtf8))},
		{"utf8.txt", Mixed, EEncoding::ForceUTF8WithoutBOM, Bytes(MixedUtf8)},
		// A character beyond the BMP travels as one four-byte sequence, not as two surrogates.
		{"astral.txt", UTF8_TO_TCHAR("x😀"), EEncoding::ForceUTF8WithoutBOM, Bytes("x😀")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Case.Text, *Path(Case.Name), Case.Encoding));
		EXPECT_EQ(ReadRaw(Case.Name), Case.Expected);
		FString Loaded;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Loaded, *Path(Case.Name)));
		// Comparing as UTF-8 strings makes a failed round trip print readable text.
		EXPECT_EQ(ToUtf8(Loaded), ToUtf8(Case.Text));
	}

	// One byte per character: Latin-1 characters keep their code, others become '?'.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(UTF8_TO_TCHAR("é€"), *Path("ansi.txt"), EEncoding::ForceAnsi));
	// é is U+00E9 and is written as the single byte E9. € is U+20AC, which has no Latin-1 code, so
	// it becomes '?'.
	EXPECT_EQ(ReadRaw("ansi.txt"), (std::vector<uint8>{0xE9, '?'}));
}

TEST_F(FFileHelperTest, LoadHonoursEachByteOrderMark)
{
	struct FCase
	{
		const char* Name;
		std::vector<uint8> Raw;
		const char* ExpectedUtf8;
	};
	// With FF FE the bytes 1F 04 form U+041F, "П". With FE FF the same character comes as 04 1F. A
	// UTF-8 mark is dropped, and unmarked bytes are read as UTF-8. An empty file loads as an empty
	// string and still succeeds. The lone lead byte C3 becomes U+FFFD, encoded EF BF BD.
	const std::vector<FCase> Cases = {
		{"le.txt", {0xFF, 0xFE, 'A', 0x00, 0x1F, 0x04}, "AП"},
		{"be.txt", {0xFE, 0xFF, 0x00, 'A', 0x04, 0x1F}, "AП"},
		{"bom8.txt", {0xEF, 0xBB, 0xBF, 0xD0, 0x9F, 'x'}, "Пx"},
		{"plain8.txt", {0xD0, 0x9F, 'x'}, "Пx"},
		{"empty.txt", {}, ""},
		// Broken UTF-8 never stops the load.
		{"broken.txt", {'a', 0xC3}, "a\xEF\xBF\xBD"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		WriteRaw(Case.Name, Case.Raw);
		// Pre-filling with "stale" proves that the load replaces the string; the empty-file case
		// would otherwise still hold "stale".
		FString Loaded = TEXT("stale");
		ASSERT_TRUE(FFileHelper::LoadFileToString(Loaded, *Path(Case.Name)));
		EXPECT_EQ(ToUtf8(Loaded), Case.ExpectedUtf8);
	}
	FString Missing;
	EXPECT_FALSE(FFileHelper::LoadFileToString(Missing, *Path("nope.txt")));
	TArray<uint8> MissingBytes;
	EXPECT_FALSE(FFileHelper::LoadFileToArray(MissingBytes, *Path("nope.txt")));
}

TEST_F(FFileHelperTest, AppendAddsToTheFileAndWritesTheMarkOnlyAtTheStart)
{
	// Neither the non-ASCII folder nor the file exists yet, so the first append must create both.
	const FString File = Path("журнал/day.jsonl");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("a\n"), *File, EEncoding::ForceUTF8WithoutBOM, nullptr, FILEWRITE_Append));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(UTF8_TO_TCHAR("ü\n"), *File, EEncoding::ForceUTF8WithoutBOM, nullptr, FILEWRITE_Append));
	EXPECT_EQ(ReadRaw("журнал/day.jsonl"), Bytes("a\nü\n"));

	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *Path("bom.txt"), EEncoding::ForceUTF8, nullptr, FILEWRITE_Append));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("y"), *Path("bom.txt"), EEncoding::ForceUTF8, nullptr, FILEWRITE_Append));
	// With ForceUTF8 the mark EF BB BF is written only while the file is new; the second append
	// adds just 'y'.
	EXPECT_EQ(ReadRaw("bom.txt"), (std::vector<uint8>{0xEF, 0xBB, 0xBF, 'x', 'y'}));

	// Without the append flag the file is replaced.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("z"), *File, EEncoding::ForceUTF8WithoutBOM));
	EXPECT_EQ(ReadRaw("журнал/day.jsonl"), Bytes("z"));
}

TEST_F(FFileHelperTest, SaveCreatesFoldersAndFailsOnReadOnlyFiles)
{
	TArray<uint8> Data;
	Data.Add(1);
	Data.Add(0);
	Data.Add(255);
	// All three missing folders on the path, one with a non-ASCII name, are created by the save.
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Data, *Path("a/б/c/data.bin")));
	EXPECT_EQ(ReadRaw("a/б/c/data.bin"), (std::vector<uint8>{1, 0, 255}));

	WriteRaw("locked.txt", Bytes("old"));
	// The POSIX mode 0444 makes the file read-only, so both saves below must fail and leave "old"
	// in place.
	ASSERT_EQ(chmod(NativePath("locked.txt").c_str(), 0444), 0);
	EXPECT_FALSE(FFileHelper::SaveStringToFile(TEXT("new"), *Path("locked.txt")));
	EXPECT_FALSE(FFileHelper::SaveArrayToFile(Data, *Path("locked.txt")));
	EXPECT_EQ(ReadRaw("locked.txt"), Bytes("old"));
	// FILEWRITE_EvenIfReadOnly lets the save overwrite the read-only file.
	EXPECT_TRUE(FFileHelper::SaveStringToFile(TEXT("new"), *Path("locked.txt"), EEncoding::AutoDetect, nullptr, FILEWRITE_EvenIfReadOnly));
	EXPECT_EQ(ReadRaw("locked.txt"), Bytes("new"));

	// A folder in the way of the file.
	std::filesystem::create_directories(NativePath("dir.txt"));
	EXPECT_FALSE(FFileHelper::SaveStringToFile(TEXT("x"), *Path("dir.txt")));
	// FILEWRITE_NoReplaceExisting writes a file that does not yet exist but refuses the second
	// save, so the file keeps "x".
	EXPECT_TRUE(FFileHelper::SaveStringToFile(TEXT("x"), *Path("new.txt"), EEncoding::AutoDetect, nullptr, FILEWRITE_NoReplaceExisting));
	EXPECT_FALSE(FFileHelper::SaveStringToFile(TEXT("y"), *Path("new.txt"), EEncoding::AutoDetect, nullptr, FILEWRITE_NoReplaceExisting));
	EXPECT_EQ(ReadRaw("new.txt"), Bytes("x"));
}

TEST_F(FFileHelperTest, LinesKeepEmptyLinesAndEveryLineEnd)
{
	// CRLF, LF and a lone CR each end a line, and the empty line between the two CRLFs is kept.
	// The final LF does not add an empty last entry.
	WriteRaw("lines.txt", Bytes("one\r\n\r\ntwo\nthree\rfour\n"));
	TArray<FString> Lines;
	ASSERT_TRUE(FFileHelper::LoadFileToStringArray(Lines, *Path("lines.txt")));
	std::vector<std::string> Got;
	for (const FString& Line : Lines)
	{
		Got.push_back(ToUtf8(Line));
	}
	EXPECT_EQ(Got, (std::vector<std::string>{"one", "", "two", "three", "four"}));

	TArray<FString> Out;
	Out.Add(UTF8_TO_TCHAR("α"));
	Out.Add(TEXT(""));
	Out.Add(TEXT("b"));
	ASSERT_TRUE(FFileHelper::SaveStringArrayToFile(Out, *Path("out.txt"), EEncoding::ForceUTF8WithoutBOM));
	// Every entry is followed by "\n", the last one included, and an empty entry becomes a blank
	// line.
	EXPECT_EQ(ReadRaw("out.txt"), Bytes("α\n\nb\n"));
	// A missing file makes LoadFileToStringArray return false.
	EXPECT_FALSE(FFileHelper::LoadFileToStringArray(Lines, *Path("missing.txt")));
}

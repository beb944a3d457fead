/*
 * Tests FZipArchiveReader against archives built with libzip in a temporary folder that the
 * fixture creates in SetUp and removes in TearDown. The archives are read through a file handle or
 * a path. The tests check listing and reading entries, rejecting damaged or non-zip input,
 * refusing entries whose declared size is false or huge, and streaming an entry in chunks.
 * FMemoryFileHandle serves a byte vector as an IFileHandle, and each reader gets a newly allocated
 * one. PatchUncompressedSizes rewrites header fields to build archives that lie about entry sizes.
 */
#include "FileUtilities/ZipArchiveReader.h"
#include "Containers/StringConv.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// An IFileHandle over bytes in memory, so the reader's handle path is tested on its own.
	class FMemoryFileHandle : public IFileHandle
	{
	public:
		// The bytes are taken by value and moved in; the position starts at 0.
		explicit FMemoryFileHandle(std::vector<uint8> InBytes) : Bytes(std::move(InBytes)) {}

		int64 Tell() override { return Position; }
		bool Seek(int64 NewPosition) override
		{
			// A position equal to the size, the end, is allowed; a negative one or one past the
			// end fails and leaves the position unchanged.
			if (NewPosition < 0 || NewPosition > int64(Bytes.size()))
			{
				return false;
			}
			Position = NewPosition;
			return true;
		}
		// A negative offset counts back from the end: -22 on 100 bytes seeks to 78.
		bool SeekFromEnd(int64 Offset) override { return Seek(int64(Bytes.size()) + Offset); }
		bool Read(uint8* Destination, int64 Count) override
		{
			// A read that would pass the end fails whole and copies nothing, rather than returning
			// fewer bytes.
			if (Count < 0 || Position + Count > int64(Bytes.size()))
			{
				return false;
			}
			std::memcpy(Destination, Bytes.data() + Position, size_t(Count));
			Position += Count;
			return true;
		}
		// The handle is read-only: writes fail, while Flush reports success.
		bool Write(const uint8*, int64) override { return false; }
		bool Flush(const bool) override { return true; }
		int64 Size() override { return int64(Bytes.size()); }

	private:
		std::vector<uint8> Bytes;
		int64 Position = 0;
	};

	struct FEntry
	{
		std::string Name;
		std::string Data;
	};

	std::vector<uint8> ReadAll(const fs::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		return std::vector<uint8>(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
	}

	void WriteAll(const fs::path& Path, const std::vector<uint8>& Bytes)
	{
		std::ofstream Stream(Path, std::ios::binary | std::ios::trunc);
		Stream.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
	}

	// Full paths of every file and folder beneath Folder, recursively, so two listings can be
	// compared for anything added.
	std::set<std::string> Listing(const fs::path& Folder)
	{
		std::set<std::string> Names;
		for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder))
		{
			Names.insert(Entry.path().string());
		}
		return Names;
	}

	std::string BytesToString(const TArray<uint8>& Bytes)
	{
		// The length is passed explicitly, so zero bytes inside the data are kept.
		return std::string(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num()));
	}

	// Overwrites the declared uncompressed size of every entry, in local and central headers alike.
	void PatchUncompressedSizes(std::vector<uint8>& Zip, uint32 NewSize)
	{
		auto Put = [&Zip](size_t At, uint32 Value)
		{
			for (int32 Byte = 0; Byte < 4; ++Byte)
			{
				Zip[At + Byte] = uint8(Value >> (8 * Byte));
			}
		};
		// Every offset is scanned for the two header signatures, and the bound keeps each
		// four-byte write inside the vector.
		for (size_t At = 0; At + 46 <= Zip.size(); ++At)
		{
			if (Zip[At] == 'P' && Zip[At + 1] == 'K' && Zip[At + 2] == 3 && Zip[At + 3] == 4)
			{
				Put(At + 22, NewSize);
			}
			else if (Zip[At] == 'P' && Zip[At + 1] == 'K' && Zip[At + 2] == 1 && Zip[At + 3] == 2)
			{
				Put(At + 24, NewSize);
			}
		}
	}

	class ZipArchiveReaderTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Root = SorvanTestTempDir::MakeUnique("CoreCryptoZip");
			// ASSERT in SetUp stops the test if no unique folder could be made.
			ASSERT_FALSE(Root.empty());
			Work = Root / "work";
			// Archives go in a work subfolder, so a file appearing beside it under Root is seen by
			// Listing.
			fs::create_directories(Work);
		}

		void TearDown() override
		{
			SorvanTestTempDir::RemoveTree(Root);
		}

		fs::path WriteZip(const std::string& FileName, const std::vector<FEntry>& Entries, bool bAddFolderEntry)
		{
			const fs::path Path = Work / FileName;
			int Error = 0;
			zip_t* Archive = zip_open(Path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Error);
			EXPECT_NE(Archive, nullptr);
			if (bAddFolderEntry)
			{
				EXPECT_GE(zip_dir_add(Archive, "docs", ZIP_FL_ENC_UTF_8), 0);
			}
			for (const FEntry& Entry : Entries)
			{
				// The source points at Entry.Data without copying; Entries outlives zip_close,
				// which writes the archive.
				zip_source_t* Source = zip_source_buffer(Archive, Entry.Data.data(), Entry.Data.size(), 0);
				EXPECT_GE(zip_file_add(Archive, Entry.Name.c_str(), Source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0);
			}
			EXPECT_EQ(zip_close(Archive), 0);
			return Path;
		}

		fs::path Root;
		fs::path Work;
	};
}

TEST_F(ZipArchiveReaderTest, ListsAndReadsEveryEntryInMemoryOnly)
{
	// A short entry, a 70003-byte entry, one with a UTF-8 name, and "../x", whose name points
	// above the archive's folder.
	const std::vector<FEntry> Entries = {
		{"readme.txt", "hello"},
		{"docs/data.bin", std::string(70000, 'z') + "end"},
		{"\xe5\x90\x8d\xe5\x89\x8d/\xc3\xbc\x62\x65r.txt", "non-ascii name"},
		{"../x", "escape attempt"},
	};
	const fs::path ZipPath = WriteZip("archive.zip", Entries, true);
	const std::set<std::string> RootBefore = Listing(Root);
	const std::vector<uint8> ZipBytes = ReadAll(ZipPath);

	// The same archive through a file handle and through a path.
	for (int32 Variant = 0; Variant < 2; ++Variant)
	{
		SCOPED_TRACE(Variant == 0 ? "file handle" : "file path");
		// Variant 0 reads the bytes through a memory handle, variant 1 reads the file by path.
		const FZipArchiveReader Reader = Variant == 0
			? FZipArchiveReader(static_cast<IFileHandle*>(new FMemoryFileHandle(ZipBytes)))
			: FZipArchiveReader(FromUtf8(ZipPath.string()));
		ASSERT_TRUE(Reader.IsValid());

		const TArray<FString> Names = Reader.GetFileNames();
		// Five names: the folder entry plus the four files.
		ASSERT_EQ(Names.Num(), 5);
		EXPECT_EQ(ToUtf8(Names[0]), "docs/");
		for (size_t Index = 0; Index < Entries.size(); ++Index)
		{
			EXPECT_EQ(ToUtf8(Names[int32(Index) + 1]), Entries[Index].Name);
			TArray<uint8> Data;
			ASSERT_TRUE(Reader.TryReadFile(Names[int32(Index) + 1], Data)) << Entries[Index].Name;
			EXPECT_EQ(BytesToString(Data), Entries[Index].Data);
		}
		EXPECT_EQ(Names[3].Len(), 11); // decoded from UTF-8: two CJK letters, "/", u-umlaut, "ber.txt"

		TArray<uint8> Data;
		// Data holds one byte beforehand, so its being empty after the call shows a failed read
		// clears the output. Lookup is case sensitive, so "README.TXT" is not found.
		Data.Add(1);
		EXPECT_FALSE(Reader.TryReadFile(FString(TEXT("README.TXT")), Data));
		EXPECT_EQ(Data.Num(), 0);
		EXPECT_FALSE(Reader.TryReadFile(FString(TEXT("missing.txt")), Data));
	}

	// Reading "../x" produced bytes only: nothing appeared beside or above the work folder.
	EXPECT_EQ(Listing(Root), RootBefore);
	// No file named x was written at Root or in the work folder.
	EXPECT_FALSE(fs::exists(Root / "x"));
	EXPECT_FALSE(fs::exists(Work / "x"));
}

TEST_F(ZipArchiveReaderTest, DamagedOrForeignFilesAreNotValid)
{
	const fs::path Good = WriteZip("good.zip", {{"a.txt", std::string(5000, 'a')}}, false);
	const std::vector<uint8> GoodBytes = ReadAll(Good);

	// An empty file, plain text, and the first half of a good archive, which lacks the directory
	// that zip keeps at the end.
	const std::vector<std::vector<uint8>> BadFiles = {
		{},
		{'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'},
		std::vector<uint8>(GoodBytes.begin(), GoodBytes.begin() + GoodBytes.size() / 2),
	};
	for (size_t Index = 0; Index < BadFiles.size(); ++Index)
	{
		SCOPED_TRACE(Index);
		const fs::path Path = Work / ("bad" + std::to_string(Index) + ".zip");
		WriteAll(Path, BadFiles[Index]);
		for (int32 Variant = 0; Variant < 2; ++Variant)
		{
			const FZipArchiveReader Reader = Variant == 0
				? FZipArchiveReader(static_cast<IFileHandle*>(new FMemoryFileHandle(BadFiles[Index])))
				: FZipArchiveReader(FromUtf8(Path.string()));
			EXPECT_FALSE(Reader.IsValid());
			EXPECT_EQ(Reader.GetFileNames().Num(), 0);
			TArray<uint8> Data;
			EXPECT_FALSE(Reader.TryReadFile(FString(TEXT("a.txt")), Data));
		}
	}
	// A null handle and a missing path are both invalid.
	EXPECT_FALSE(FZipArchiveReader(static_cast<IFileHandle*>(nullptr)).IsValid());
	EXPECT_FALSE(FZipArchiveReader(FromUtf8((Work / "no-such.zip").string())).IsValid());

	// Damaged entry data: the directory still reads, the entry does not.
	std::vector<uint8> Flipped = GoodBytes;
	// The local header's fixed part is 30 bytes, followed by the name and extra field, whose
	// lengths sit at 26 and 28: for "a.txt" with an extra field of E bytes, data starts at 35 + E.
	const size_t DataStart = 30 + (Flipped[26] | (Flipped[27] << 8)) + (Flipped[28] | (Flipped[29] << 8));
	// Only entry data is changed, so the directory still reads and the reader is valid.
	Flipped[DataStart + 2] ^= 0xFF;
	const FZipArchiveReader Reader(static_cast<IFileHandle*>(new FMemoryFileHandle(Flipped)));
	ASSERT_TRUE(Reader.IsValid());
	TArray<uint8> Data;
	EXPECT_FALSE(Reader.TryReadFile(FString(TEXT("a.txt")), Data));
	EXPECT_EQ(Data.Num(), 0);
}

TEST_F(ZipArchiveReaderTest, EntriesThatLieAboutTheirSizeOrAreHugeAreRefused)
{
	// 200000 zero bytes compress to a small entry.
	const fs::path Path = WriteZip("bomb.zip", {{"bomb.bin", std::string(200000, '\0')}}, false);
	const std::vector<uint8> Original = ReadAll(Path);

	// 10 is below the real size; 0x80000000 is 2^31, one more than the largest int32.
	const uint32 DeclaredSizes[] = {10, 0x80000000u};
	for (uint32 Declared : DeclaredSizes)
	{
		SCOPED_TRACE(Declared);
		std::vector<uint8> Patched = Original;
		PatchUncompressedSizes(Patched, Declared);
		const FZipArchiveReader Reader(static_cast<IFileHandle*>(new FMemoryFileHandle(Patched)));
		ASSERT_TRUE(Reader.IsValid());
		TArray<uint8> Data;
		EXPECT_FALSE(Reader.TryReadFile(FString(TEXT("bomb.bin")), Data));
		// A refused entry leaves the output empty.
		EXPECT_EQ(Data.Num(), 0);
	}

	// Unpatched, the same entry reads in full.
	const FZipArchiveReader Reader(static_cast<IFileHandle*>(new FMemoryFileHandle(Original)));
	TArray<uint8> Data;
	ASSERT_TRUE(Reader.TryReadFile(FString(TEXT("bomb.bin")), Data));
	EXPECT_EQ(Data.Num(), 200000);
}

// Chunk by chunk: a consumer sees the entry as it inflates and can stop it early, so a caller that
// counts never holds more than a chunk; a lying size is refused here too.
TEST_F(ZipArchiveReaderTest, ReadsAnEntryInChunksAndStopsWhenTheConsumerDoes)
{
	// One MiB of zeros, enough to need several chunks.
	const std::string Zeros(1 << 20, '\0');
	const fs::path Path = WriteZip("chunks.zip", {{"zeros.bin", Zeros}}, false);
	const FZipArchiveReader Reader(static_cast<IFileHandle*>(new FMemoryFileHandle(ReadAll(Path))));
	ASSERT_TRUE(Reader.IsValid());

	int64 Total = 0;
	int32 Chunks = 0;
	// Returning true asks for more: the total equals the entry size, and more than one chunk shows
	// the entry was streamed.
	EXPECT_TRUE(Reader.TryReadFileInChunks(FString(TEXT("zeros.bin")), [&](const uint8*, int64 Count) { Total += Count; ++Chunks; return true; }));
	EXPECT_EQ(Total, int64(Zeros.size()));
	EXPECT_GT(Chunks, 1);

	int64 Seen = 0;
	// The consumer returns false once it has seen 100000 bytes. The call then reports failure, and
	// the total stays below the full size.
	EXPECT_FALSE(Reader.TryReadFileInChunks(FString(TEXT("zeros.bin")), [&](const uint8*, int64 Count) { Seen += Count; return Seen < 100000; }));
	EXPECT_GE(Seen, 100000);
	EXPECT_LT(Seen, int64(Zeros.size()));
	// An entry that is not in the archive makes the call fail.
	EXPECT_FALSE(Reader.TryReadFileInChunks(FString(TEXT("missing.bin")), [](const uint8*, int64) { return true; }));

	std::vector<uint8> Lying = ReadAll(Path);
	// The declared size is 10; at most 64 × 1024 = 65536 bytes reach the consumer before the lie
	// is refused.
	PatchUncompressedSizes(Lying, 10);
	const FZipArchiveReader Patched(static_cast<IFileHandle*>(new FMemoryFileHandle(Lying)));
	int64 Delivered = 0;
	EXPECT_FALSE(Patched.TryReadFileInChunks(FString(TEXT("zeros.bin")), [&](const uint8*, int64 Count) { Delivered += Count; return true; }));
	EXPECT_LE(Delivered, 64 * 1024);
}

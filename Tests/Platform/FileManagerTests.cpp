/*
 * Exercises the engine file manager and platform-file layer against a real temporary folder with
 * non-ASCII names, covering extension and wildcard search, recursive search, ordered directory
 * walks, move, copy, delete, directory creation and removal, sizes, time stamps, stat data and raw
 * handles. Each test starts from the tree that FFileManagerTest::SetUp writes. Every file in that
 * tree holds its own relative path as bytes, so a read-back shows which file was moved or copied.
 * Outcomes are checked through the engine API and also with the standard library (ExistsNative,
 * ReadRaw, chmod), independent of the code under test.
 */
#include "PlatformTestFolder.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"

#include <algorithm>
#include <sys/stat.h>

namespace
{
	// Sorts its by-value copy, so an expected list written in any order compares equal to a sorted
	// search result.
	std::vector<std::string> Sorted(std::vector<std::string> Items)
	{
		std::sort(Items.begin(), Items.end());
		return Items;
	}

	// Converts each found name to UTF-8 before sorting, so order is by byte value, matching the
	// std::string expectations.
	std::vector<std::string> Sorted(const TArray<FString>& Names)
	{
		std::vector<std::string> Result;
		for (const FString& Name : Names)
		{
			Result.push_back(ToUtf8(Name));
		}
		std::sort(Result.begin(), Result.end());
		return Result;
	}
}

// A small tree with non-ASCII names:
//   Папка 文件/файл.md, Папка 文件/NOTE.MDC, Папка 文件/readme.txt,
//   Папка 文件/深い/x.md, Папка 文件/深い/еще/y.md
class FFileManagerTest : public FPlatformTestFolder
{
protected:
	// The base SetUp must run first because it creates the root folder that WriteRaw writes under.
	// Each file's content is its own relative path, so for example x.md is exactly as long as the
	// UTF-8 bytes of "Папка 文件/深い/x.md".
	void SetUp() override
	{
		FPlatformTestFolder::SetUp();
		for (const char* File : {"Папка 文件/файл.md", "Папка 文件/NOTE.MDC", "Папка 文件/readme.txt", "Папка 文件/深い/x.md", "Папка 文件/深い/еще/y.md"})
		{
			WriteRaw(File, Bytes(File));
		}
	}

	// Process-wide file manager singleton shared by every test.
	IFileManager& Files = IFileManager::Get();
};

TEST_F(FFileManagerTest, FindsFilesByExtensionAndWildcard)
{
	const FString Folder = Path("Папка 文件");
	TArray<FString> Found;
	Files.FindFiles(Found, *Folder, TEXT("md"));
	// A bare "md" matches only that extension, not "MDC". Results are bare names without the
	// folder, and subfolders are not searched.
	EXPECT_EQ(Sorted(Found), (std::vector<std::string>{"файл.md"}));

	// Further searches add to the list; extensions compare without letter case.
	Files.FindFiles(Found, *Folder, TEXT("*.mdc"));
	EXPECT_EQ(Sorted(Found), (std::vector<std::string>{"NOTE.MDC", "файл.md"}));

	TArray<FString> All;
	// Files only, directories excluded.
	Files.FindFiles(All, *(Folder / TEXT("*")), true, false);
	EXPECT_EQ(Sorted(All), (std::vector<std::string>{"NOTE.MDC", "readme.txt", "файл.md"}));

	TArray<FString> Dirs;
	Files.FindFiles(Dirs, *(Folder / TEXT("*")), false, true);
	// Only the immediate child folder is listed, not the nested one below it.
	EXPECT_EQ(Sorted(Dirs), (std::vector<std::string>{"深い"}));

	TArray<FString> Pattern;
	Files.FindFiles(Pattern, *(Folder / TEXT("????.md")), true, false);
	EXPECT_EQ(Sorted(Pattern), (std::vector<std::string>{"файл.md"}));
}

TEST_F(FFileManagerTest, FindsFilesRecursivelyWithFullPaths)
{
	const FString Folder = Path("Папка 文件");
	TArray<FString> Found;
	// The seeded entry is absent from the expected list, so the recursive search must empty the
	// array before filling it.
	Found.Add(TEXT("cleared"));
	Files.FindFilesRecursive(Found, *Folder, TEXT("*.md"), true, false);
	// Unlike FindFiles, results carry the full path.
	EXPECT_EQ(Sorted(Found), Sorted({ToUtf8(Folder) + "/深い/x.md", ToUtf8(Folder) + "/深い/еще/y.md", ToUtf8(Folder) + "/файл.md"}));

	TArray<FString> Dirs;
	// A trailing slash on the start folder must not produce a doubled separator in the results.
	Files.FindFilesRecursive(Dirs, *(Folder + TEXT("/")), TEXT("*"), false, true);
	EXPECT_EQ(Sorted(Dirs), Sorted({ToUtf8(Folder) + "/深い", ToUtf8(Folder) + "/深い/еще"}));

	TArray<FString> None;
	// A missing start folder yields an empty list rather than an error.
	Files.FindFilesRecursive(None, *Path("missing"), TEXT("*"), true, true);
	EXPECT_EQ(None.Num(), 0);
}

TEST_F(FFileManagerTest, WalksDepthFirstInNameOrderAndStopsOnRequest)
{
	IPlatformFile& Platform = FPlatformFileManager::Get().GetPlatformFile();
	const FString Folder = Path("Папка 文件");
	std::vector<std::string> Visited;
	EXPECT_TRUE(Platform.IterateDirectoryRecursively(*Folder, [&](const TCHAR* Entry, bool bIsDirectory)
	{
		// Strips the root and its slash, then marks directories with a trailing "/". Each folder
		// must be reported before its contents.
		Visited.push_back(ToUtf8(FString(Entry).RightChop(Folder.Len() + 1)) + (bIsDirectory ? "/" : ""));
		return true;
	}));
	// Names come in byte order: uppercase "N" sorts before "r", and Cyrillic sorts before CJK.
	EXPECT_EQ(Visited, (std::vector<std::string>{"NOTE.MDC", "readme.txt", "файл.md", "深い/", "深い/x.md", "深い/еще/", "深い/еще/y.md"}));

	int32 Count = 0;
	// The visitor returns false on its second call (++Count becomes 2 and 2 < 2 fails), which
	// stops the walk and makes the call return false.
	EXPECT_FALSE(Platform.IterateDirectory(*Folder, [&](const TCHAR*, bool) { return ++Count < 2; }));
	EXPECT_EQ(Count, 2);
	EXPECT_FALSE(Platform.IterateDirectory(*Path("missing"), [](const TCHAR*, bool) { return true; }));
}

TEST_F(FFileManagerTest, MoveAndCopyCreateFoldersAndRespectReplaceAndReadOnly)
{
	const FString Source = Path("Папка 文件/файл.md");
	const FString Moved = Path("新/目录/файл-2.md");
	// Move creates the missing parent folders of the target.
	ASSERT_TRUE(Files.Move(*Moved, *Source));
	EXPECT_FALSE(ExistsNative("Папка 文件/файл.md"));
	EXPECT_EQ(ReadRaw("新/目录/файл-2.md"), Bytes("Папка 文件/файл.md"));

	// Replace refused, then refused for a read-only target, then forced.
	const FString Other = Path("Папка 文件/readme.txt");
	// With replace off, an existing target makes the move fail.
	EXPECT_FALSE(Files.Move(*Moved, *Other, false));
	ASSERT_EQ(chmod(NativePath("新/目录/файл-2.md").c_str(), 0444), 0);
	// By default a read-only target is refused, and the source stays in place.
	EXPECT_FALSE(Files.Move(*Moved, *Other));
	EXPECT_TRUE(Files.FileExists(*Other));
	// The fourth argument permits overwriting the read-only target.
	EXPECT_TRUE(Files.Move(*Moved, *Other, true, true));
	EXPECT_EQ(ReadRaw("新/目录/файл-2.md"), Bytes("Папка 文件/readme.txt"));
	EXPECT_FALSE(Files.Move(*Path("absent"), *Path("also-absent")));

	const FString Copy = Path("копия/x.md");
	// Copy also creates the target's parent folder and leaves the source in place.
	EXPECT_EQ(Files.Copy(*Copy, *Path("Папка 文件/深い/x.md")), static_cast<uint32>(COPY_OK));
	EXPECT_EQ(ReadRaw("копия/x.md"), Bytes("Папка 文件/深い/x.md"));
	EXPECT_TRUE(ExistsNative("Папка 文件/深い/x.md"));
	// With replace off, the existing copy blocks the operation.
	EXPECT_EQ(Files.Copy(*Copy, *Path("Папка 文件/NOTE.MDC"), false), static_cast<uint32>(COPY_Fail));
	// Copying a file onto itself must not truncate it.
	EXPECT_EQ(Files.Copy(*Copy, *Copy), static_cast<uint32>(COPY_Fail));
	EXPECT_EQ(ReadRaw("копия/x.md"), Bytes("Папка 文件/深い/x.md"));
	EXPECT_EQ(Files.Copy(*Path("копия/y"), *Path("absent")), static_cast<uint32>(COPY_Fail));
}

TEST_F(FFileManagerTest, DeleteHonoursReadOnlyAndRequireExists)
{
	const FString File = Path("Папка 文件/NOTE.MDC");
	ASSERT_EQ(chmod(NativePath("Папка 文件/NOTE.MDC").c_str(), 0444), 0);
	EXPECT_TRUE(Files.IsReadOnly(*File));
	// Read-only files are refused unless the third argument is set.
	EXPECT_FALSE(Files.Delete(*File));
	EXPECT_TRUE(ExistsNative("Папка 文件/NOTE.MDC"));
	EXPECT_TRUE(Files.Delete(*File, false, true));
	EXPECT_FALSE(ExistsNative("Папка 文件/NOTE.MDC"));

	// Deleting a missing file succeeds unless the second argument requires it to exist.
	EXPECT_TRUE(Files.Delete(*File));
	EXPECT_FALSE(Files.Delete(*File, true));
	// A folder is not a file.
	EXPECT_FALSE(Files.Delete(*Path("Папка 文件/深い")));
	EXPECT_TRUE(ExistsNative("Папка 文件/深い"));
}

TEST_F(FFileManagerTest, DirectoryTreesAreMadeAndRemovedWithoutFollowingLinks)
{
	// The second argument builds every missing level.
	EXPECT_TRUE(Files.MakeDirectory(*Path("один/два/три"), true));
	EXPECT_TRUE(Files.DirectoryExists(*Path("один/два/три")));
	// An existing folder, given with a trailing slash, still counts as success.
	EXPECT_TRUE(Files.MakeDirectory(*Path("один/два/три/")));
	// Without the tree flag a missing parent fails, and nothing is left behind.
	EXPECT_FALSE(Files.MakeDirectory(*Path("x/y/z")));
	EXPECT_FALSE(Files.DirectoryExists(*Path("x")));

	// A read-only file, a read-only folder and a link to a folder outside the tree.
	WriteRaw("outside/keep.txt", Bytes("keep"));
	WriteRaw("Папка 文件/深い/еще/locked.txt", Bytes("x"));
	ASSERT_EQ(chmod(NativePath("Папка 文件/深い/еще/locked.txt").c_str(), 0444), 0);
	// Mode 0555 removes write permission, so the entries inside this folder cannot be unlinked
	// without changing its mode first.
	ASSERT_EQ(chmod(NativePath("Папка 文件/深い/еще").c_str(), 0555), 0);
	std::filesystem::create_directory_symlink(NativePath("outside"), NativePath("Папка 文件/link"));

	// A non-tree delete of a non-empty folder fails.
	EXPECT_FALSE(Files.DeleteDirectory(*Path("Папка 文件")));
	EXPECT_TRUE(Files.DeleteDirectory(*Path("Папка 文件"), true, true));
	EXPECT_FALSE(ExistsNative("Папка 文件"));
	// The link was removed, not followed: the folder outside the tree keeps its file.
	EXPECT_EQ(ReadRaw("outside/keep.txt"), Bytes("keep"));

	// Same rule as Delete: a missing folder succeeds unless it is required to exist.
	EXPECT_TRUE(Files.DeleteDirectory(*Path("Папка 文件")));
	EXPECT_FALSE(Files.DeleteDirectory(*Path("Папка 文件"), true));
}

TEST_F(FFileManagerTest, SizesTimesAndHandles)
{
	const FString File = Path("Папка 文件/深い/x.md");
	EXPECT_EQ(Files.FileSize(*File), static_cast<int64>(std::string("Папка 文件/深い/x.md").size()));
	// Both a folder and a missing path report -1.
	EXPECT_EQ(Files.FileSize(*Path("Папка 文件")), -1);
	EXPECT_EQ(Files.FileSize(*Path("missing")), -1);

	const FDateTime Stamp(2024, 2, 29, 13, 45, 30);
	ASSERT_TRUE(Files.SetTimeStamp(*File, Stamp));
	EXPECT_EQ(Files.GetTimeStamp(*File).GetTicks(), Stamp.GetTicks());
	// A missing file reports the minimum date rather than failing.
	EXPECT_EQ(Files.GetTimeStamp(*Path("missing")).GetTicks(), FDateTime::MinValue().GetTicks());
	const FFileStatData Stat = Files.GetStatData(*Path("Папка 文件/深い"));
	EXPECT_TRUE(Stat.bIsValid);
	EXPECT_TRUE(Stat.bIsDirectory);
	EXPECT_FALSE(Files.GetStatData(*Path("missing")).bIsValid);

	IPlatformFile& Platform = FPlatformFileManager::Get().GetPlatformFile();
	{
		// Scoped, so the handle is released before the file is read back.
		std::unique_ptr<IFileHandle> Writer(Platform.OpenWrite(*Path("h.bin")));
		ASSERT_TRUE(Writer);
		const uint8 Data[] = {1, 2, 3, 4, 5};
		ASSERT_TRUE(Writer->Write(Data, 5));
		EXPECT_EQ(Writer->Tell(), 5);
	}
	std::unique_ptr<IFileHandle> Reader(Platform.OpenRead(*Path("h.bin")));
	ASSERT_TRUE(Reader);
	EXPECT_EQ(Reader->Size(), 5);
	// After seeking to offset 3, the two-byte read returns the last two bytes, 4 and 5, and a
	// further read past the end fails.
	ASSERT_TRUE(Reader->Seek(3));
	uint8 Tail[2] = {};
	ASSERT_TRUE(Reader->Read(Tail, 2));
	EXPECT_EQ(Tail[0], 4);
	EXPECT_EQ(Tail[1], 5);
	EXPECT_FALSE(Reader->Read(Tail, 1));
	EXPECT_EQ(Platform.OpenRead(*Path("Папка 文件")), nullptr);

	// The append writer creates the missing "arch" folder; the new file holds only the one byte.
	std::unique_ptr<FArchive> Archive(Files.CreateFileWriter(*Path("arch/a.bin"), FILEWRITE_Append));
	ASSERT_TRUE(Archive);
	uint8 Byte = 7;
	Archive->Serialize(&Byte, 1);
	EXPECT_TRUE(Archive->Close());
	EXPECT_EQ(ReadRaw("arch/a.bin"), (std::vector<uint8>{7}));
}

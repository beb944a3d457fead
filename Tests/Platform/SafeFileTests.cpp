/*
 * Tests the SafeFile layer against a temporary folder holding hard cases: fifos, sockets, a link
 * to a device, sparse multi-gigabyte files, symbolic links that leave a folder, and hard links to
 * files outside it. Each test builds its tree with WriteRaw and the Hostile helpers. It then calls
 * a SafeFile read, window, write, append, delete, make-folder or list function and checks both the
 * returned bool and the error left in FSafeFileStatus. Most tests end by reading the raw bytes of
 * the files outside the folder to show that nothing there changed.
 */
#include "PlatformTestFolder.h"

#include "HAL/PlatformFileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/SafeFile.h"
#include "SorvanTestFaultyFolder.h"
#include "SorvanTestHostileFiles.h"

namespace Hostile = SorvanTestHostileFiles;

namespace
{
	// 3 × 1024³ = 3221225472 bytes, more than a signed 32-bit count can hold, so the Size checks
	// also show that the size is carried as a 64-bit value.
	constexpr long long HugeSize = 3ll * 1024 * 1024 * 1024;
}

// Fixture over FPlatformTestFolder; Path, NativePath, WriteRaw, ReadRaw and ExistsNative all
// address the same per-test folder.
class FSafeFileTest : public FPlatformTestFolder
{
protected:
	/**
	 * A project folder holding what a handed-over folder may hold: a link to a folder outside, a link
	 * to a file outside, a second name (hard link) of a file outside, and a file and a folder of its own.
	 */
	void MakeLinksOut()
	{
		WriteRaw("root/f", Bytes("in"));
		WriteRaw("root/d/g", Bytes("in-d"));
		WriteRaw("out/f", Bytes("OUT"));
		WriteRaw("out/a/x", Bytes("OUT-a"));
		WriteRaw("out/secret", Bytes("SECRET"));
		// Link targets are relative to the link's own folder, so "../out/a" stored in root/la
		// names out/a.
		ASSERT_TRUE(Hostile::MakeLink("../out/a", NativePath("root/la")));
		ASSERT_TRUE(Hostile::MakeLink("../out/f", NativePath("root/lf")));
		// The hard link's name lies inside root and it is no symbolic link, so nothing in the path
		// itself shows that its data is shared with out/secret.
		ASSERT_TRUE(Hostile::MakeHardLink(NativePath("out/secret"), NativePath("root/hard")));
	}
};

// Every kind of file a folder may hold in a file's place, read through the layer and through the
// engine's whole-file loader: only regular files are read, and nothing blocks.
TEST_F(FSafeFileTest, ReadsOnlyRegularFilesWithinTheirFolderAndCap)
{
	WriteRaw("in/plain.txt", Bytes("hello"));
	WriteRaw("out/secret.txt", Bytes("secret"));
	// Fifo, socket, device and folder all carry a ".txt" name, so a check on the name alone would
	// take them for text files.
	ASSERT_TRUE(Hostile::MakeFifo(NativePath("in/fifo.txt")));
	ASSERT_TRUE(Hostile::MakeSocket(NativePath("in/sock.txt")));
	// Reading /dev/zero never reaches an end, so this case must be refused by type rather than
	// read up to the cap.
	ASSERT_TRUE(Hostile::MakeLink("/dev/zero", NativePath("in/device.txt")));
	// Far above the 1 MiB cap passed below, so this case must end in TooLarge.
	ASSERT_TRUE(Hostile::MakeSparse(NativePath("in/huge.txt"), HugeSize));
	// Two links leave "in", one directly and one through a second link; two others stay inside,
	// one through a chain. A chain has to be judged by where it finally lands, not by its first
	// hop.
	ASSERT_TRUE(Hostile::MakeLink("../out/secret.txt", NativePath("in/link-out.txt")));
	ASSERT_TRUE(Hostile::MakeLink("link-out.txt", NativePath("in/link-to-link-out.txt")));
	ASSERT_TRUE(Hostile::MakeLink("plain.txt", NativePath("in/link-in.txt")));
	ASSERT_TRUE(Hostile::MakeLink("link-in.txt", NativePath("in/link-to-link-in.txt")));
	// A folder whose name looks like a file.
	std::filesystem::create_directories(NativePath("in/folder.txt"));
	// Kept alive until the test ends, across every case that touches the fifo.
	const Hostile::FFifoUnblocker Unblocker(NativePath("in/fifo.txt"));

	// One path under the test folder, the error it must give, and the text it must yield; failures
	// expect an empty string, so a refused read must leave Text empty.
	struct FCase
	{
		const char* Name;
		ESafeFileError Expected;
		const char* Text;
	};
	const FCase Cases[] = {
		{"in/plain.txt", ESafeFileError::None, "hello"},
		{"in/link-in.txt", ESafeFileError::None, "hello"},
		{"in/link-to-link-in.txt", ESafeFileError::None, "hello"},
		{"in/fifo.txt", ESafeFileError::NotRegular, ""},
		{"in/sock.txt", ESafeFileError::NotRegular, ""},
		{"in/device.txt", ESafeFileError::NotRegular, ""},
		{"in/folder.txt", ESafeFileError::NotRegular, ""},
		{"in/huge.txt", ESafeFileError::TooLarge, ""},
		{"in/link-out.txt", ESafeFileError::Outside, ""},
		{"in/link-to-link-out.txt", ESafeFileError::Outside, ""},
		{"in/missing.txt", ESafeFileError::Missing, ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FString Text;
		FSafeFileStatus Status;
		// A 1 MiB cap, and "in" as the folder the opened file must lie in.
		const bool bRead = SafeFile::LoadFileToString(Text, Path(Case.Name), 1024 * 1024, &Status, Path("in"));
		// A read succeeds exactly when the status says None.
		EXPECT_EQ(bRead, Case.Expected == ESafeFileError::None);
		EXPECT_EQ(Status.Error, Case.Expected);
		EXPECT_TEXT_EQ(Text, UTF8_TO_TCHAR(Case.Text));

		// The engine's loaders refuse what is not a regular file, without blocking on it.
		TArray<uint8> Loaded;
		// Only the not-regular cases are also given to the engine's own loaders; OpenRead
		// returning null shows the platform file layer refuses them as well.
		const bool bSpecial = Case.Expected == ESafeFileError::NotRegular;
		if (bSpecial)
		{
			EXPECT_FALSE(FFileHelper::LoadFileToArray(Loaded, *Path(Case.Name)));
			EXPECT_EQ(FPlatformFileManager::Get().GetPlatformFile().OpenRead(*Path(Case.Name)), nullptr);
		}
	}

	FSafeFileStatus Huge;
	TArray<uint8> Bytes;
	// A 1 KiB cap. Size still reports the file's real length although the read fails.
	ASSERT_FALSE(SafeFile::LoadFileToArray(Bytes, Path("in/huge.txt"), 1024, &Huge));
	EXPECT_EQ(Huge.Size, HugeSize);
	// The description carries both numbers: 3221225472 is HugeSize, 1024 the cap.
	EXPECT_TEXT_EQ(Huge.Describe(), TEXT("3221225472 bytes, over the cap of 1024 bytes"));
	FSafeFileStatus Fifo;
	// The result is not checked here; only the status text matters.
	SafeFile::LoadFileToArray(Bytes, Path("in/fifo.txt"), 1024, &Fifo);
	EXPECT_TEXT_EQ(Fifo.Describe(), TEXT("not a regular file"));

	// Without a folder to stay in, a link is read as the file it names.
	FString Secret;
	// No folder argument, so there is no confinement and the link is followed to out/secret.txt.
	EXPECT_TRUE(SafeFile::LoadFileToString(Secret, Path("in/link-out.txt"), 1024));
	EXPECT_TEXT_EQ(Secret, TEXT("secret"));
}

// The layer reads what the kernel opens: a ".." after a folder link leaves the link's target, a file
// followed by "/" or "/." is no file, and a file with another name is not taken for one inside.
TEST_F(FSafeFileTest, AReadUnderAFolderJudgesTheFileTheKernelOpens)
{
	MakeLinksOut();
	// Expected and Text describe a read confined to root.
	struct FCase
	{
		const char* Name;
		ESafeFileError Expected;
		const char* Text;
		/** What a read without a folder gives: the file the kernel opens. */
		const char* Unconfined;
	};
	// "root/la/../f": the kernel first enters out/a through the link, so ".." gives out and it
	// opens out/f, whereas cutting the text first would give root/f. "root/d/../f" stays inside
	// because d is a real folder. A trailing "/", "/." or "/.." after a regular file makes the
	// kernel refuse the path, so these report Missing.
	const FCase Cases[] = {
		{"root/f", ESafeFileError::None, "in", "in"},
		{"root/./f", ESafeFileError::None, "in", "in"},
		{"root/d/../f", ESafeFileError::None, "in", "in"},
		{"root/la/../f", ESafeFileError::Outside, "", "OUT"},
		{"root/la/x", ESafeFileError::Outside, "", "OUT-a"},
		{"root/lf", ESafeFileError::Outside, "", "OUT"},
		{"root/hard", ESafeFileError::HardLinked, "", "SECRET"},
		{"root/f/", ESafeFileError::Missing, "", ""},
		{"root/f/.", ESafeFileError::Missing, "", ""},
		{"root/d/g/..", ESafeFileError::Missing, "", ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FString Text;
		FSafeFileStatus Status;
		EXPECT_EQ(SafeFile::LoadFileToString(Text, Path(Case.Name), 1024, &Status, Path("root")), Case.Expected == ESafeFileError::None);
		EXPECT_EQ(Status.Error, Case.Expected);
		EXPECT_TEXT_EQ(Text, UTF8_TO_TCHAR(Case.Text));
		TArray<uint8> Window;
		// A window read from offset 0 follows the same confinement as a whole-file read.
		EXPECT_EQ(SafeFile::ReadWindow(Window, Path(Case.Name), 0, 1024, nullptr, Path("root")), Case.Expected == ESafeFileError::None);
		FString Unconfined;
		// The result is ignored; for the Missing cases Unconfined stays empty, matching "".
		SafeFile::LoadFileToString(Unconfined, Path(Case.Name), 1024);
		EXPECT_TEXT_EQ(Unconfined, UTF8_TO_TCHAR(Case.Unconfined));
		// IsInside judges where the name resolves, so the hard link counts as inside; only the
		// read refuses it, as HardLinked.
		const bool bInside = Case.Expected == ESafeFileError::None || Case.Expected == ESafeFileError::HardLinked;
		EXPECT_EQ(SafeFile::IsInside(Path(Case.Name), Path("root")), bInside);
	}
	// RealPath resolves the link before the "..", as the kernel does, so both paths name out/f.
	EXPECT_TEXT_EQ(SafeFile::RealPath(Path("root/la/../f")), SafeFile::RealPath(Path("out/f")));
	// A path the kernel cannot open has no real path, which is returned as an empty string.
	EXPECT_TRUE(SafeFile::RealPath(Path("root/f/")).IsEmpty());
	// False for a path that passes through a link or names no file; "root/./d/g" shows that a "."
	// alone does no harm.
	EXPECT_FALSE(SafeFile::IsReachedWithoutLinks(Path("root/la/../f"), Path("root")));
	EXPECT_FALSE(SafeFile::IsReachedWithoutLinks(Path("root/f/."), Path("root")));
	EXPECT_TRUE(SafeFile::IsReachedWithoutLinks(Path("root/./d/g"), Path("root")));
}

// Writes, appends, deletes and new folders under a root: a path whose meaning depends on a link
// before a "..", or that can name only a folder, is refused, and nothing outside changes; a file
// with another name is never appended to.
TEST_F(FSafeFileTest, WritesUnderARootRefuseWhatTheKernelWouldTakeElsewhere)
{
	MakeLinksOut();
	// Root confines every write below; files outside it and links below it are refused.
	SafeFile::FWriteOptions Options;
	Options.Root = Path("root");
	// A one-byte payload for the appends.
	const uint8 Line[] = {'x'};
	struct FCase
	{
		const char* Name;
		ESafeFileError Expected;
	};
	// Writes are stricter than reads: "root/d/../f" is refused even though d is a real folder,
	// because any ".." after a name under the root is refused. Paths that can name only a folder
	// give NotRegular.
	const FCase Cases[] = {
		{"root/la/../f", ESafeFileError::Outside},
		{"root/d/../f", ESafeFileError::Outside},
		{"root/f/", ESafeFileError::NotRegular},
		{"root/f/.", ESafeFileError::NotRegular},
		{"root/d/..", ESafeFileError::NotRegular},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSafeFileStatus Save;
		EXPECT_FALSE(SafeFile::SaveStringToFile(TEXT("new"), Path(Case.Name), &Save, Options));
		EXPECT_EQ(Save.Error, Case.Expected);
		FSafeFileStatus Append;
		EXPECT_FALSE(SafeFile::AppendToFile(Path(Case.Name), Line, 1, &Append, Options));
		EXPECT_EQ(Append.Error, Case.Expected);
		FSafeFileStatus Delete;
		// The last argument lets a read-only file be deleted, so the refusals here come from the
		// path and not from permissions.
		EXPECT_FALSE(SafeFile::DeleteFile(Path(Case.Name), &Delete, Path("root"), true));
		EXPECT_EQ(Delete.Error, Case.Expected);
	}
	// Without a root the kernel's meaning holds: a folder-only path is still no file to write.
	FSafeFileStatus Unrooted;
	EXPECT_FALSE(SafeFile::AppendToFile(Path("root/f/"), Line, 1, &Unrooted));
	EXPECT_EQ(Unrooted.Error, ESafeFileError::NotRegular);
	// A null status and an empty root are both accepted; an empty root means no confinement.
	EXPECT_FALSE(SafeFile::DeleteFile(Path("root/f/."), nullptr, FString(), true));

	// With and without a root, an append to a file with a second name is refused.
	for (const SafeFile::FWriteOptions& Appending : {Options, SafeFile::FWriteOptions()})
	{
		FSafeFileStatus Hard;
		EXPECT_FALSE(SafeFile::AppendToFile(Path("root/hard"), Line, 1, &Hard, Appending));
		EXPECT_EQ(Hard.Error, ESafeFileError::HardLinked);
		EXPECT_TEXT_EQ(Hard.Describe(), TEXT("a file with more than one name (a hard link)"));
	}
	FSafeFileStatus Folder;
	// 0700 is the mode for new folders; the list of created folders is not wanted here.
	EXPECT_FALSE(SafeFile::MakeDirectories(Path("root/la/../new"), Path("root"), 0700, nullptr, &Folder));
	EXPECT_EQ(Folder.Error, ESafeFileError::Outside);
	EXPECT_FALSE(ExistsNative("root/new"));
	EXPECT_FALSE(ExistsNative("out/new"));

	// Every file, inside and outside, still holds what MakeLinksOut wrote.
	EXPECT_EQ(ReadRaw("root/f"), Bytes("in"));
	EXPECT_EQ(ReadRaw("out/f"), Bytes("OUT"));
	EXPECT_EQ(ReadRaw("out/secret"), Bytes("SECRET"));

	// A root written another way (through a link to it, or a ".." above it) still holds its files.
	ASSERT_TRUE(Hostile::MakeLink("root", NativePath("root-link")));
	std::filesystem::create_directories(NativePath("side"));
	SafeFile::FWriteOptions Linked;
	Linked.Root = Path("root-link");
	// The root is named through a link while the target is named through the real folder; both
	// resolve to the same folder, so the write is allowed.
	EXPECT_TRUE(SafeFile::SaveStringToFile(TEXT("via link"), Path("root/d/w"), nullptr, Linked));
	// The ".." comes before the root, after the real folder side, so side/../root is root itself.
	EXPECT_TRUE(SafeFile::SaveStringToFile(TEXT("via dots"), Path("side/../root/d/v"), nullptr, Options));
	EXPECT_TRUE(SafeFile::MakeDirectories(Path("side/../root/d/e"), Path("root"), 0700));
	EXPECT_EQ(ReadRaw("root/d/w"), Bytes("via link"));
	EXPECT_EQ(ReadRaw("root/d/v"), Bytes("via dots"));
	EXPECT_TRUE(std::filesystem::is_directory(NativePath("root/d/e")));
}

TEST_F(FSafeFileTest, AWindowReadsOnlyItsBytesEvenOfAHugeFile)
{
	// The last three bytes are then overwritten with "end".
	ASSERT_TRUE(Hostile::MakeSparse(NativePath("huge.bin"), HugeSize));
	{
		std::fstream Out(NativePath("huge.bin"), std::ios::in | std::ios::out | std::ios::binary);
		Out.seekp(HugeSize - 3);
		Out.write("end", 3);
	}
	TArray<uint8> Window;
	FSafeFileStatus Status;
	// Asks for 100 bytes at HugeSize − 5; only 5 remain, so the window is cut to 5. Bytes 0–1 are
	// the sparse hole's zeros and bytes 2–4 are "end".
	ASSERT_TRUE(SafeFile::ReadWindow(Window, Path("huge.bin"), HugeSize - 5, 100, &Status));
	EXPECT_EQ(Status.Size, HugeSize);
	ASSERT_EQ(Window.Num(), 5);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(Window.GetData()) + 2, 3), "end");
	// A window well inside the file returns exactly the length asked for.
	ASSERT_TRUE(SafeFile::ReadWindow(Window, Path("huge.bin"), 0, 4, &Status));
	EXPECT_EQ(Window.Num(), 4);
}

TEST_F(FSafeFileTest, WholeFileWritesReplaceALinkAndNeverWriteWhereItPoints)
{
	WriteRaw("outside/victim.txt", Bytes("keep me"));
	// target.txt points straight outside; chain.txt reaches the same file through other.txt.
	ASSERT_TRUE(Hostile::MakeLink("../outside/victim.txt", NativePath("project/target.txt")));
	ASSERT_TRUE(Hostile::MakeLink("../outside/victim.txt", NativePath("project/other.txt")));
	ASSERT_TRUE(Hostile::MakeLink("other.txt", NativePath("project/chain.txt")));

	for (const char* Name : {"project/target.txt", "project/chain.txt"})
	{
		SCOPED_TRACE(Name);
		FSafeFileStatus Status;
		// The save puts a regular file where the link stood, so the file it pointed at is left
		// alone.
		ASSERT_TRUE(SafeFile::SaveStringToFile(TEXT("new text"), Path(Name), &Status));
		EXPECT_EQ(ReadRaw(Name), Bytes("new text"));
		EXPECT_FALSE(std::filesystem::is_symlink(NativePath(Name)));
	}
	EXPECT_EQ(ReadRaw("outside/victim.txt"), Bytes("keep me"));

	// No temporary file is left beside the target, whatever stood at the temporary names before.
	for (const auto& Entry : std::filesystem::directory_iterator(NativePath("project")))
	{
		// Entry names are checked against the layer's temporary-name pattern.
		EXPECT_FALSE(SafeFile::IsTemporaryName(UTF8_TO_TCHAR(Entry.path().filename().c_str()))) << Entry.path();
	}

	// A read-only target stays as it is.
	WriteRaw("project/locked.txt", Bytes("locked"));
	// Mode 0444 makes the file read-only.
	chmod(NativePath("project/locked.txt").c_str(), 0444);
	FSafeFileStatus Locked;
	EXPECT_FALSE(SafeFile::SaveStringToFile(TEXT("x"), Path("project/locked.txt"), &Locked));
	// The save fails with ReadOnly and the old bytes remain.
	EXPECT_EQ(Locked.Error, ESafeFileError::ReadOnly);
	EXPECT_EQ(ReadRaw("project/locked.txt"), Bytes("locked"));
}

TEST_F(FSafeFileTest, WritesAppendsAndDeletesUnderARootPassNoLinkedFolder)
{
	WriteRaw("outside/data/victim.jsonl", Bytes("keep"));
	std::filesystem::create_directories(NativePath("project/Saved"));
	// Two levels up from project/Saved, so the link names outside/data.
	ASSERT_TRUE(Hostile::MakeLink("../../outside/data", NativePath("project/Saved/linked")));
	SafeFile::FWriteOptions Options;
	Options.Root = Path("project");

	FSafeFileStatus Save;
	// The link is met while walking down from the root, so the error is Link rather than Outside.
	EXPECT_FALSE(SafeFile::SaveStringToFile(TEXT("x"), Path("project/Saved/linked/victim.jsonl"), &Save, Options));
	EXPECT_EQ(Save.Error, ESafeFileError::Link);
	FSafeFileStatus Append;
	const uint8 Line[] = {'x', '\n'};
	EXPECT_FALSE(SafeFile::AppendToFile(Path("project/Saved/linked/victim.jsonl"), Line, 2, &Append, Options));
	EXPECT_EQ(Append.Error, ESafeFileError::Link);
	FSafeFileStatus Delete;
	EXPECT_FALSE(SafeFile::DeleteFile(Path("project/Saved/linked/victim.jsonl"), &Delete, Path("project")));
	EXPECT_EQ(Delete.Error, ESafeFileError::Link);
	FSafeFileStatus Outside;
	// A path that starts outside the root gives Outside.
	EXPECT_FALSE(SafeFile::SaveStringToFile(TEXT("x"), Path("outside/data/victim.jsonl"), &Outside, Options));
	EXPECT_EQ(Outside.Error, ESafeFileError::Outside);
	EXPECT_EQ(ReadRaw("outside/data/victim.jsonl"), Bytes("keep"));

	// Through real folders the same operations work.
	std::filesystem::create_directories(NativePath("project/Saved/real"));
	// The first append creates the file and the second adds to it, so two lines result.
	ASSERT_TRUE(SafeFile::AppendToFile(Path("project/Saved/real/log.jsonl"), Line, 2, nullptr, Options));
	ASSERT_TRUE(SafeFile::AppendToFile(Path("project/Saved/real/log.jsonl"), Line, 2, nullptr, Options));
	EXPECT_EQ(ReadRaw("project/Saved/real/log.jsonl"), Bytes("x\nx\n"));
	ASSERT_TRUE(SafeFile::DeleteFile(Path("project/Saved/real/log.jsonl"), nullptr, Path("project")));
	EXPECT_FALSE(ExistsNative("project/Saved/real/log.jsonl"));
}

TEST_F(FSafeFileTest, AnAppendNeverFollowsOrBlocksOnItsOwnName)
{
	WriteRaw("outside/victim.jsonl", Bytes("keep"));
	ASSERT_TRUE(Hostile::MakeLink("../outside/victim.jsonl", NativePath("project/link.jsonl")));
	ASSERT_TRUE(Hostile::MakeFifo(NativePath("project/fifo.jsonl")));
	const uint8 Line[] = {'x', '\n'};
	FSafeFileStatus Link;
	// Without a root, the final name is still never followed: a link there gives Link.
	EXPECT_FALSE(SafeFile::AppendToFile(Path("project/link.jsonl"), Line, 2, &Link));
	EXPECT_EQ(Link.Error, ESafeFileError::Link);
	FSafeFileStatus Fifo;
	// No unblocker is held here, so an open that waited for a reader would hang the test; the fifo
	// must be refused as NotRegular instead.
	EXPECT_FALSE(SafeFile::AppendToFile(Path("project/fifo.jsonl"), Line, 2, &Fifo));
	EXPECT_EQ(Fifo.Error, ESafeFileError::NotRegular);
	EXPECT_EQ(ReadRaw("outside/victim.jsonl"), Bytes("keep"));
}

// A disk that fills up in the middle of an append: the bytes that got in are cut off again, so the
// file holds what it held, and the caller learns the file system's reason.
TEST_F(FSafeFileTest, AnAppendThatRunsOutOfSpaceLeavesTheFileAsItWas)
{
	// A folder whose writes fail with Full; Problem() is non-empty when such a folder cannot be
	// set up, and the test is then skipped.
	FSorvanFaultyFolder Disk(NativePath("disk"), ESorvanWriteFault::Full);
	if (!Disk.Problem().empty())
	{
		GTEST_SKIP() << Disk.Problem();
	}
	// After Lift the folder takes writes again, so the starting content can be written.
	Disk.Lift();
	WriteRaw("disk/conversation.jsonl", Bytes("{\"first\":1}\n"));
	// Filled up again: only the rest of the file's last page takes bytes now, not all of the append.
	{
		// Writes 4096-byte blocks until one fails, which fills the disk.
		std::ofstream Filler(NativePath("disk/filler"), std::ios::binary);
		const std::string Block(4096, 'x');
		while (Filler.write(Block.data(), static_cast<std::streamsize>(Block.size())))
		{
		}
	}
	// 64 KiB is far more than the space left, so the append must stop partway.
	const std::vector<uint8> Long(64 * 1024, 'y');
	FSafeFileStatus Status;
	EXPECT_FALSE(SafeFile::AppendToFile(Path("disk/conversation.jsonl"), Long.data(), static_cast<int64>(Long.size()), &Status));
	// A failed write gives Failed, and Describe returns the system's text for the error.
	EXPECT_EQ(Status.Error, ESafeFileError::Failed);
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Status.Describe())), "No space left on device");
	// The partial bytes were removed again, so only the first line remains.
	EXPECT_EQ(ReadRaw("disk/conversation.jsonl"), Bytes("{\"first\":1}\n"));
}

TEST_F(FSafeFileTest, ADeleteRemovesALinkNotWhatItNamesAndRefusesFolders)
{
	WriteRaw("outside/victim.txt", Bytes("keep"));
	ASSERT_TRUE(Hostile::MakeLink("../outside/victim.txt", NativePath("project/link.txt")));
	std::filesystem::create_directories(NativePath("project/folder"));
	// The link itself is removed; its target keeps its content.
	EXPECT_TRUE(SafeFile::DeleteFile(Path("project/link.txt")));
	EXPECT_FALSE(ExistsNative("project/link.txt"));
	EXPECT_EQ(ReadRaw("outside/victim.txt"), Bytes("keep"));
	// Deleting a name that does not exist counts as success.
	EXPECT_TRUE(SafeFile::DeleteFile(Path("project/missing.txt")));
	FSafeFileStatus Folder;
	// A folder is not deleted, and NotRegular is reported.
	EXPECT_FALSE(SafeFile::DeleteFile(Path("project/folder"), &Folder));
	EXPECT_EQ(Folder.Error, ESafeFileError::NotRegular);
	EXPECT_TRUE(ExistsNative("project/folder"));

	WriteRaw("project/locked.txt", Bytes("locked"));
	chmod(NativePath("project/locked.txt").c_str(), 0444);
	// A read-only file is refused by default and removed only when the last argument is true.
	EXPECT_FALSE(SafeFile::DeleteFile(Path("project/locked.txt")));
	EXPECT_TRUE(SafeFile::DeleteFile(Path("project/locked.txt"), nullptr, FString(), true));
	EXPECT_FALSE(ExistsNative("project/locked.txt"));
}

TEST_F(FSafeFileTest, MakeDirectoriesReportsWhatItCreatedAndEntersNoLink)
{
	std::filesystem::create_directories(NativePath("root/a"));
	TArray<FString> Created;
	// root/a already exists, so only b and c are created; they are listed parent first, as full
	// paths.
	ASSERT_TRUE(SafeFile::MakeDirectories(Path("root/a/b/c"), Path("root"), 0700, &Created));
	ASSERT_EQ(Created.Num(), 2);
	EXPECT_TEXT_EQ(Created[0], FPaths::ConvertRelativePathToFull(Path("root/a/b")));
	EXPECT_TEXT_EQ(Created[1], FPaths::ConvertRelativePathToFull(Path("root/a/b/c")));
	Created.Reset();
	// A second call succeeds and creates nothing.
	ASSERT_TRUE(SafeFile::MakeDirectories(Path("root/a/b/c"), Path("root"), 0700, &Created));
	EXPECT_EQ(Created.Num(), 0);

	std::filesystem::create_directories(NativePath("outside"));
	ASSERT_TRUE(Hostile::MakeLink("../outside", NativePath("root/linked")));
	FSafeFileStatus Status;
	// A link below the root gives Link, and nothing appears at its target.
	EXPECT_FALSE(SafeFile::MakeDirectories(Path("root/linked/new"), Path("root"), 0700, &Created, &Status));
	EXPECT_EQ(Status.Error, ESafeFileError::Link);
	EXPECT_FALSE(ExistsNative("outside/new"));
	// A target outside the root gives Outside.
	EXPECT_FALSE(SafeFile::MakeDirectories(Path("elsewhere/new"), Path("root"), 0700, &Created, &Status));
	EXPECT_EQ(Status.Error, ESafeFileError::Outside);
}

TEST_F(FSafeFileTest, AListingShowsEntriesAsTheyAreAndRefusesALinkedFolderUnderARoot)
{
	WriteRaw("root/data/a.txt", Bytes("a"));
	ASSERT_TRUE(Hostile::MakeLink("a.txt", NativePath("root/data/b.txt")));
	ASSERT_TRUE(Hostile::MakeFifo(NativePath("root/data/c.txt")));
	ASSERT_TRUE(Hostile::MakeLink("data", NativePath("root/linked")));
	TArray<FSafeFolderEntry> Entries;
	// The index checks expect the order a.txt, b.txt, c.txt.
	ASSERT_TRUE(SafeFile::ListFolder(Path("root/data"), Entries, nullptr, Path("root")));
	ASSERT_EQ(Entries.Num(), 3);
	EXPECT_TRUE(Entries[0].bIsRegularFile);
	// The link is reported as a link and not as a regular file, even though it names one.
	EXPECT_TRUE(Entries[1].bIsLink);
	EXPECT_FALSE(Entries[1].bIsRegularFile);
	EXPECT_FALSE(Entries[2].bIsRegularFile);
	FSafeFileStatus Status;
	// Listing a folder reached through a link under the root is refused with Link.
	EXPECT_FALSE(SafeFile::ListFolder(Path("root/linked"), Entries, &Status, Path("root")));
	EXPECT_EQ(Status.Error, ESafeFileError::Link);
	EXPECT_TRUE(SafeFile::IsReachedWithoutLinks(Path("root/data/a.txt"), Path("root")));
	EXPECT_FALSE(SafeFile::IsReachedWithoutLinks(Path("root/linked/a.txt"), Path("root")));
}

TEST(SafeFileNames, TemporaryNamesAreExactlyTheLayersOwnPattern)
{
	// A freshly made name must match the pattern.
	EXPECT_TRUE(SafeFile::IsTemporaryName(SafeFile::MakeTemporaryName()));
	for (const TCHAR* Name : {TEXT(".save-123-0.tmp"), TEXT(".save-1-42.tmp")})
	{
		EXPECT_TRUE(SafeFile::IsTemporaryName(Name)) << TCHAR_TO_UTF8(Name);
	}
	// Rejects a missing leading dot, an extra suffix, an empty or missing number, a third number,
	// letters, and upper case in either fixed part.
	for (const TCHAR* Name : {TEXT("save-1-2.tmp"), TEXT(".save-1-2.tmpx"), TEXT(".save--2.tmp"), TEXT(".save-1-.tmp"), TEXT(".save-12.tmp"),
			 TEXT(".save-1-2-3.tmp"), TEXT(".save-a-2.tmp"), TEXT(".SAVE-1-2.tmp"), TEXT(".save-1-2.TMP"), TEXT("BP_Hero.uasset")})
	{
		EXPECT_FALSE(SafeFile::IsTemporaryName(Name)) << TCHAR_TO_UTF8(Name);
	}
}

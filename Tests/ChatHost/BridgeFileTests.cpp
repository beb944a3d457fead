// The bridge's own files in a project someone else may have prepared: pasted images' base64 texts
// and the page's tab state. Links, FIFOs, devices and huge files neither hang the editor nor lead a
// read or a write out of the project.
#include "Chat/SorvanixBridge.h"

#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "SorvanTestHostileFiles.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
	namespace Hostile = SorvanTestHostileFiles;

	// Each test moves the project directory into a temporary folder that holds
	// Project/Saved/Sorvanix/clipboard and a sibling Outside folder, so reads and writes through
	// links can be checked against files outside the project.
	class BridgeFileTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Temp.IsValid());
			OldProjectDir = FPaths::ProjectDir();
			// SetProjectDir is process-wide, which is why TearDown puts the old value back for the
			// tests that follow.
			FPaths::SetProjectDir(Temp.Path / TEXT("Project/"));
			std::filesystem::create_directories(Native("Project/Saved/Sorvanix/clipboard"));
			std::filesystem::create_directories(Native("Outside"));
			Bridge = NewObject<USorvanixBridge>(GetTransientPackage());
		}

		void TearDown() override { FPaths::SetProjectDir(OldProjectDir); }

		// Paths are built from the temporary root, not from the project directory, so setup and
		// checks can reach Outside as well as Project.
		std::string Native(const char* Relative) const { return std::string(TCHAR_TO_UTF8(*Temp.Path)) + "/" + Relative; }

		void Write(const char* Relative, const std::string& Text) const
		{
			std::filesystem::create_directories(std::filesystem::path(Native(Relative)).parent_path());
			// Binary mode keeps the text byte for byte, including the leading spaces and the
			// newline of the pasted image file.
			std::ofstream(Native(Relative), std::ios::binary) << Text;
		}

		std::string Read(const char* Relative) const
		{
			std::ifstream In(Native(Relative), std::ios::binary);
			return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
		}

		FString Call(const TCHAR* Name, const TArray<FString>& Args)
		{
			FString Result;
			FString Error;
			// Every call here must run; only the result or the files on disk show what the bridge
			// read or wrote.
			EXPECT_TRUE(Bridge->Invoke(Name, Args, Result, Error)) << TCHAR_TO_UTF8(*Error);
			return Result;
		}

		FSorvanScopedTempDir Temp{"bridge-files"};
		FString OldProjectDir;
		USorvanixBridge* Bridge = nullptr;
	};
}

TEST_F(BridgeFileTest, APastedImageIsReadOnlyFromARegularFileInsideTheClipboardFolder)
{
	const std::string Clipboard = Native("Project/Saved/Sorvanix/clipboard");
	// The expected result lacks the padding spaces and the newline, so the read trims whitespace
	// around the text.
	Write("Project/Saved/Sorvanix/clipboard/shot.b64", "  aGVsbG8=\n");
	Write("Outside/passwd", "root:x:0:0");
	// out.b64 points outside the project, chain.b64 reaches it through a second, relative link,
	// and same.b64 is a relative link to shot.b64 inside the folder, which is still read.
	ASSERT_TRUE(Hostile::MakeLink(Native("Outside/passwd"), Clipboard + "/out.b64"));
	ASSERT_TRUE(Hostile::MakeLink("out.b64", Clipboard + "/chain.b64"));
	ASSERT_TRUE(Hostile::MakeLink("shot.b64", Clipboard + "/same.b64"));
	ASSERT_TRUE(Hostile::MakeFifo(Clipboard + "/fifo.b64"));
	ASSERT_TRUE(Hostile::MakeLink("/dev/zero", Clipboard + "/device.b64"));
	// 64ll * 1024 * 1024 is 67108864 bytes; like the FIFO and the device link, it must answer an
	// empty string.
	ASSERT_TRUE(Hostile::MakeSparse(Clipboard + "/huge.b64", 64ll * 1024 * 1024));
	// Declared before the loop, so it lives through every case, including the fifo read.
	const Hostile::FFifoUnblocker Unblocker(Clipboard + "/fifo.b64");

	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Result;
	};
	const FCase Cases[] = {
		{TEXT("\"shot\""), TEXT("\"aGVsbG8=\"")},
		{TEXT("\"same\""), TEXT("\"aGVsbG8=\"")},
		{TEXT("\"out\""), TEXT("\"\"")},
		{TEXT("\"chain\""), TEXT("\"\"")},
		{TEXT("\"fifo\""), TEXT("\"\"")},
		{TEXT("\"device\""), TEXT("\"\"")},
		{TEXT("\"huge\""), TEXT("\"\"")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_TEXT_EQ(Call(TEXT("readimagebase64"), {Case.Name}), Case.Result) << TCHAR_TO_UTF8(Case.Name);
	}
}

TEST_F(BridgeFileTest, SavingTabStateNeverWritesWhereALinkPoints)
{
	const std::string Folder = Native("Project/Saved/Sorvanix");
	Write("Outside/victim.json", "keep me");
	ASSERT_TRUE(Hostile::MakeLink(Native("Outside/victim.json"), Folder + "/tabs.json"));
	// The argument is a JSON string whose content is {"tabs":[1]}; the file must hold that text
	// unquoted, and loadtabstate returns it quoted again.
	const FString State = TEXT("\"{\\\"tabs\\\":[1]}\"");

	Call(TEXT("savetabstate"), {State});
	EXPECT_EQ(Read("Outside/victim.json"), "keep me");
	// The link is replaced by a regular file rather than followed, so the outside file keeps its
	// text.
	EXPECT_FALSE(std::filesystem::is_symlink(Folder + "/tabs.json"));
	EXPECT_EQ(Read("Project/Saved/Sorvanix/tabs.json"), "{\"tabs\":[1]}");
	EXPECT_TEXT_EQ(Call(TEXT("loadtabstate"), {}), TEXT("\"{\\\"tabs\\\":[1]}\""));

	// A FIFO in its place neither blocks the save nor the load.
	std::filesystem::remove(Folder + "/tabs.json");
	// Made after removing the saved file, so the save below has to replace a FIFO rather than open
	// it.
	ASSERT_TRUE(Hostile::MakeFifo(Folder + "/tabs.json"));
	{
		const Hostile::FFifoUnblocker Unblocker(Folder + "/tabs.json");
		// The load comes first: while the FIFO is in place, it answers an empty string.
		EXPECT_TEXT_EQ(Call(TEXT("loadtabstate"), {}), TEXT("\"\""));
		Call(TEXT("savetabstate"), {State});
	}
	// After the save the FIFO is gone and a regular file holds the state again.
	EXPECT_EQ(Read("Project/Saved/Sorvanix/tabs.json"), "{\"tabs\":[1]}");

	// A link to a file outside is not read back to the page.
	std::filesystem::remove(Folder + "/tabs.json");
	ASSERT_TRUE(Hostile::MakeLink(Native("Outside/victim.json"), Folder + "/tabs.json"));
	// The link target outside holds text, yet the load answers empty rather than passing that text
	// to the page.
	EXPECT_TEXT_EQ(Call(TEXT("loadtabstate"), {}), TEXT("\"\""));
}

TEST_F(BridgeFileTest, TabStateIsNotWrittenThroughALinkedFolder)
{
	std::filesystem::remove_all(Native("Project/Saved/Sorvanix"));
	// The whole Sorvanix folder is now a link to Outside, so a save that followed it would create
	// Outside/tabs.json.
	ASSERT_TRUE(Hostile::MakeLink(Native("Outside"), Native("Project/Saved/Sorvanix")));
	Call(TEXT("savetabstate"), {TEXT("\"{}\"")});
	EXPECT_FALSE(std::filesystem::exists(Native("Outside/tabs.json")));
}

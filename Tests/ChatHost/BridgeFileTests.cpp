// The bridge's own files in a project someone else may have prepared: pasted images' base64 texts
// and the page's tab state. Links, FIFOs, devices and huge files neither hang the editor nor lead a
// read or a write out of the project.
#include "Chat/SorvanixBridge.h"
#include "Agent/SorvanixMessageBlocks.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "Shell/SorvanixServer.h"

#include "Dom/JsonObject.h"
#include "Misc/Base64.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "SorvanTestHostileFiles.h"
#include "SorvanTestKeySpellings.h"
#include "SorvanTestPictures.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
	namespace Hostile = SorvanTestHostileFiles;

	class BridgeFileTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Temp.IsValid());
			OldProjectDir = FPaths::ProjectDir();
			FPaths::SetProjectDir(Temp.Path / TEXT("Project/"));
			std::filesystem::create_directories(Native("Project/Saved/Sorvanix/clipboard"));
			std::filesystem::create_directories(Native("Outside"));
			Bridge = NewObject<USorvanixBridge>(GetTransientPackage());
		}

		void TearDown() override { FPaths::SetProjectDir(OldProjectDir); }

		std::string Native(const char* Relative) const { return std::string(TCHAR_TO_UTF8(*Temp.Path)) + "/" + Relative; }

		void Write(const char* Relative, const std::string& Text) const
		{
			std::filesystem::create_directories(std::filesystem::path(Native(Relative)).parent_path());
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
	// A picture with a text chunk, wrapped over two lines: the page gets its pixels only.
	Write("Project/Saved/Sorvanix/clipboard/shot.b64",
		"  iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAAG3RFWHRDb21t\n"
		"ZW50AHRha2VuIGJ5IHRoZSBjYW1lcmHw7FwFAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC\n");
	Write("Project/Saved/Sorvanix/clipboard/words.b64", "aGVsbG8=");
	Write("Outside/passwd", "root:x:0:0");
	ASSERT_TRUE(Hostile::MakeLink(Native("Outside/passwd"), Clipboard + "/out.b64"));
	ASSERT_TRUE(Hostile::MakeLink("out.b64", Clipboard + "/chain.b64"));
	ASSERT_TRUE(Hostile::MakeLink("shot.b64", Clipboard + "/same.b64"));
	ASSERT_TRUE(Hostile::MakeFifo(Clipboard + "/fifo.b64"));
	ASSERT_TRUE(Hostile::MakeLink("/dev/zero", Clipboard + "/device.b64"));
	ASSERT_TRUE(Hostile::MakeSparse(Clipboard + "/huge.b64", 64ll * 1024 * 1024));
	const Hostile::FFifoUnblocker Unblocker(Clipboard + "/fifo.b64");

	const FString Quoted = FString::Printf(TEXT("\"%hs\""), SorvanTestPictures::PngBase64);
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Result;
	};
	const FCase Cases[] = {
		{TEXT("\"shot\""), *Quoted},
		{TEXT("\"same\""), *Quoted},
		{TEXT("\"words\""), TEXT("\"\"")},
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
	const FString State = TEXT("\"{\\\"tabs\\\":[1]}\"");

	Call(TEXT("savetabstate"), {State});
	EXPECT_EQ(Read("Outside/victim.json"), "keep me");
	EXPECT_FALSE(std::filesystem::is_symlink(Folder + "/tabs.json"));
	EXPECT_EQ(Read("Project/Saved/Sorvanix/tabs.json"), "{\"tabs\":[1]}");
	EXPECT_TEXT_EQ(Call(TEXT("loadtabstate"), {}), TEXT("\"{\\\"tabs\\\":[1]}\""));

	// A FIFO in its place neither blocks the save nor the load.
	std::filesystem::remove(Folder + "/tabs.json");
	ASSERT_TRUE(Hostile::MakeFifo(Folder + "/tabs.json"));
	{
		const Hostile::FFifoUnblocker Unblocker(Folder + "/tabs.json");
		EXPECT_TEXT_EQ(Call(TEXT("loadtabstate"), {}), TEXT("\"\""));
		Call(TEXT("savetabstate"), {State});
	}
	EXPECT_EQ(Read("Project/Saved/Sorvanix/tabs.json"), "{\"tabs\":[1]}");

	// A link to a file outside is not read back to the page.
	std::filesystem::remove(Folder + "/tabs.json");
	ASSERT_TRUE(Hostile::MakeLink(Native("Outside/victim.json"), Folder + "/tabs.json"));
	EXPECT_TEXT_EQ(Call(TEXT("loadtabstate"), {}), TEXT("\"\""));
}

TEST_F(BridgeFileTest, TabStateIsNotWrittenThroughALinkedFolder)
{
	std::filesystem::remove_all(Native("Project/Saved/Sorvanix"));
	ASSERT_TRUE(Hostile::MakeLink(Native("Outside"), Native("Project/Saved/Sorvanix")));
	Call(TEXT("savetabstate"), {TEXT("\"{}\"")});
	EXPECT_FALSE(std::filesystem::exists(Native("Outside/tabs.json")));
}

// A pasted picture is stored as a file under a new name when the page attaches it, and read back
// (off the game thread) for the model; nothing but a PNG or JPEG within the cap is kept, and nothing
// is written or read through a link.
TEST_F(BridgeFileTest, APastedPictureIsStoredAsAFileAndReadBackForTheModel)
{
	const auto Block = [](const TCHAR* Json)
	{
		TSharedPtr<FJsonObject> Picture;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Json), Picture);
		FString Out;
		FJsonSerializer::Serialize(SorvanixMessageBlocks::MakePictureBlock(*Picture)->AsObject().ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out));
		return Out;
	};
	std::vector<uint8> Png(SorvanTestPictures::Png.begin(), SorvanTestPictures::Png.end());
	FString Name;
	FString Error;
	ASSERT_TRUE(SorvanixServer::StoreClipboardImage(Png.data(), Png.size(), Name, Error)) << TCHAR_TO_UTF8(*Error);
	EXPECT_TRUE(Name.StartsWith(TEXT("pasted-"), ESearchCase::CaseSensitive) && Name.EndsWith(TEXT(".png"), ESearchCase::CaseSensitive) && Name.Len() == 7 + 32 + 4) << TCHAR_TO_UTF8(*Name);
	const std::string Stored = Native("Project/Saved/Sorvanix/clipboard/") + TCHAR_TO_UTF8(*Name);
	EXPECT_EQ(Read(("Project/Saved/Sorvanix/clipboard/" + std::string(TCHAR_TO_UTF8(*Name))).c_str()), std::string(Png.begin(), Png.end()));
	EXPECT_EQ(std::filesystem::status(Stored).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
	const FString Base64 = FBase64::Encode(Png.data(), static_cast<uint32>(Png.size()));
	EXPECT_TEXT_EQ(Block(*FString::Printf(TEXT("{\"media_type\":\"image/png\",\"file\":\"%s\"}"), *Name)),
		FString::Printf(TEXT("{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":\"image/png\",\"data\":\"%s\"}}"), *Base64));
	// The older inline form still reaches the model as it was written, when it holds nothing but pixels.
	EXPECT_TEXT_EQ(Block(*FString::Printf(TEXT("{\"media_type\":\"image/jpeg\",\"data\":\"%hs\"}"), SorvanTestPictures::JpegBase64)),
		FString::Printf(TEXT("{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":\"image/jpeg\",\"data\":\"%hs\"}}"), SorvanTestPictures::JpegBase64));

	std::vector<uint8> Jpeg(SorvanTestPictures::Jpeg.begin(), SorvanTestPictures::Jpeg.end());
	ASSERT_TRUE(SorvanixServer::StoreClipboardImage(Jpeg.data(), Jpeg.size(), Name, Error));
	EXPECT_TRUE(Name.EndsWith(TEXT(".jpg"), ESearchCase::CaseSensitive));

	// Refused: not a PNG or JPEG, over the cap.
	std::vector<uint8> Gif = {'G', 'I', 'F', '8', '9', 'a'};
	EXPECT_FALSE(SorvanixServer::StoreClipboardImage(Gif.data(), Gif.size(), Name, Error));
	EXPECT_TEXT_EQ(Error, TEXT("Only PNG and JPEG pictures can be attached."));
	std::vector<uint8> Big(SorvanixServer::MaxClipboardImageBytes + 1, 0);
	std::copy(Png.begin(), Png.begin() + 8, Big.begin());
	EXPECT_FALSE(SorvanixServer::StoreClipboardImage(Big.data(), Big.size(), Name, Error));
	EXPECT_TEXT_EQ(Error, TEXT("The picture is 32.0 MB; the largest that can be attached is 32 MB."));

	// A picture that cannot be read any more is said in the message, not dropped silently.
	const std::string Clipboard = Native("Project/Saved/Sorvanix/clipboard");
	Write("Outside/secret.png", std::string(Png.begin(), Png.end()));
	ASSERT_TRUE(Hostile::MakeLink(Native("Outside/secret.png"), Clipboard + "/planted.png"));
	for (const TCHAR* Missing : {TEXT("gone.png"), TEXT("planted.png"), TEXT("../secret.png")})
	{
		const FString Text = Block(*FString::Printf(TEXT("{\"media_type\":\"image/png\",\"file\":\"%s\"}"), Missing));
		EXPECT_TEXT_CONTAINS(Text, FString::Printf(TEXT("[The pasted picture %s could not be read ("), Missing));
		EXPECT_TEXT_CONTAINS(Text, TEXT("\"type\":\"text\""));
	}

	// A clipboard folder that is a link out of the project is not written through.
	std::filesystem::remove_all(Clipboard);
	ASSERT_TRUE(Hostile::MakeLink(Native("Outside"), Clipboard));
	EXPECT_FALSE(SorvanixServer::StoreClipboardImage(Png.data(), Png.size(), Name, Error));
	EXPECT_TEXT_CONTAINS(Error, TEXT("The picture could not be stored: "));
	int32 OutsideFiles = 0;
	for (const auto& Entry : std::filesystem::directory_iterator(Native("Outside")))
	{
		OutsideFiles += Entry.path().filename().string().rfind("pasted-", 0) == 0;
	}
	EXPECT_EQ(OutsideFiles, 0);
}

// Every answer of a bridge function reaches the page without a configured key, whatever function
// read it and however the text spells it: here a tab state file written by hand, or before the key was
// configured, quoting the key plainly, percent-encoded and in base64.
TEST_F(BridgeFileTest, AnAnswerReachesThePageWithoutAConfiguredKey)
{
	const std::string Key = "sk-proj-BridgeAnswerKey-7Tq2Wm9Xc4Lz8Rb1";
	SorvanixSecretScrub::RememberSecret(UTF8_TO_TCHAR(Key.c_str()));
	const std::string Spellings[] = {Key, SorvanTestKeySpellings::PercentEncoded(Key), SorvanTestKeySpellings::Base64(Key, false, true)};
	Write("Project/Saved/Sorvanix/tabs.json",
		"{\"tabs\":[{\"title\":\"" + Spellings[0] + "\"},{\"title\":\"" + Spellings[1] + "\"},{\"title\":\"" + Spellings[2] + "\"}]}");

	TArray<TSharedPtr<FJsonValue>> Answer;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("[") + Call(TEXT("loadtabstate"), {}) + TEXT("]")), Answer));
	ASSERT_EQ(Answer.Num(), 1);
	EXPECT_TEXT_EQ(Answer[0]->AsString(), TEXT("{\"tabs\":[{\"title\":\"[redacted]\"},{\"title\":\"[redacted]\"},{\"title\":\"[redacted]\"}]}"));
}

// AGENTS.md made from a rule file that holds a configured key, by /init and by the page's import:
// the file the editor writes holds no key, the rules around it stay, and the reply says what was changed.
TEST_F(BridgeFileTest, AgentsMdBuiltFromRuleFilesHoldsNoKey)
{
	const std::string LongKey = "sk-ant-api03-RulesFileKey-4Hq8Wn2Xv6Lc0Tz3Rb7Md1Pf5Gs9Jk";
	const std::string ShortKey = "lp-9x2Q7w";
	SorvanixSecretScrub::RememberSecret(UTF8_TO_TCHAR(LongKey.c_str()));
	SorvanixSecretScrub::RememberSecret(UTF8_TO_TCHAR(ShortKey.c_str()));
	struct FRoute
	{
		const char* What;
		const char* RuleFile;
		const TCHAR* Function;
		TArray<FString> Args;
	};
	const FRoute Routes[] = {
		{"/init", "Project/.cursorrules", TEXT("InitProjectContext"), {}},
		{"the page's import", "Project/.windsurfrules", TEXT("ImportSources"), {TEXT("\"[\\\".windsurfrules\\\"]\"")}},
	};
	for (const FRoute& Route : Routes)
	{
		std::filesystem::remove(Native("Project/AGENTS.md"));
		std::filesystem::remove(Native("Project/.cursorrules"));
		Write(Route.RuleFile, "Use tabs.\nexport ANTHROPIC_API_KEY=" + LongKey + "\nproxy key: " + ShortKey + " (local)\nKeep it short.\n");

		const FString Reply = Call(Route.Function, Route.Args);
		const std::string Written = Read("Project/AGENTS.md");
		EXPECT_EQ(Written.find(LongKey.substr(13, 16)), std::string::npos) << Route.What << ": " << Written;
		EXPECT_EQ(Written.find(ShortKey), std::string::npos) << Route.What << ": " << Written;
		EXPECT_NE(Written.find("Use tabs.\nexport ANTHROPIC_API_KEY=[redacted]\nproxy key: [redacted] (local)\nKeep it short.\n"), std::string::npos)
			<< Route.What << ": " << Written;
		EXPECT_TEXT_CONTAINS(Reply, FString(TEXT("Imported 1 source(s) into AGENTS.md. A configured API key in it was written as [redacted]."))) << Route.What;
	}
}

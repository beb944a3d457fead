// What the scrubber matches is what is secret in a key: a provider's prefix, a signed token's header
// and claims, and readings of short keys that drop their letters' case or blanks stand in texts that
// hold no key, and such texts leave every sink byte for byte as they came. A short key (a local
// proxy's) is still cut wherever its exact bytes stand, and a long key wherever its secret part does.

#include "Scrub/SorvanixScrubSinks.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "Shell/SorvanixProjectFile.h"
#include "Shell/SorvanixServiceRequest.h"

#include "SorvanTestKeySpellings.h"
#include "SorvanTestScrubStream.h"
#include "SorvanTestTempDir.h"

#include "Dom/JsonObject.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{
	FString Text(const std::string& Utf8)
	{
		return FString(UTF8_TO_TCHAR(Utf8.c_str()));
	}

	std::string Utf8(const FString& Text)
	{
		return std::string(TCHAR_TO_UTF8(*Text));
	}

	// A signed token's parts: its header, the claims of two accounts, and three signatures.
	const std::string TokenHeader = "eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9";
	const std::string OwnClaims = "eyJHcm91cE5hbWUiOiJTb3J2YW4gRGVtbyIsIlVzZXJOYW1lIjoiZGVtbyIsIkFjY291bnQiOiIiLCJTdWJqZWN0SUQiOiIxNzgwMDAwMDAwMDAwMDAxIiwiUGhvbmUiOiIiLCJHcm91cElEIjoiMTc4MDAwMDAwMDAwMDAwMiIsIlBhZ2VOYW1lIjoiIiwiTWFpbCI6ImRlbW9AZXhhbXBsZS5jb20iLCJDcmVhdGVUaW1lIjoiMjAyNi0xMi0wMSAxMDowMDowMCIsIlRva2VuVHlwZSI6MSwiaXNzIjoibWluaW1heCJ9";
	const std::string OtherClaims = "eyJHcm91cE5hbWUiOiJBbm90aGVyIFRlYW0iLCJVc2VyTmFtZSI6Im90aGVyIiwiQWNjb3VudCI6IiIsIlN1YmplY3RJRCI6IjE3ODAwMDAwMDAwMDAwOTkiLCJQaG9uZSI6IiIsIkdyb3VwSUQiOiIxNzgwMDAwMDAwMDAwMDk4IiwiUGFnZU5hbWUiOiIiLCJNYWlsIjoib3RoZXJAZXhhbXBsZS5jb20iLCJDcmVhdGVUaW1lIjoiMjAyNi0xMS0wMiAwOTozMDowMCIsIlRva2VuVHlwZSI6MSwiaXNzIjoibWluaW1heCJ9";
	const std::string OwnSignature = "UvImZaYMEtKJGF2VDuiBNgkWb2sRPReNbA_TkB_yOaGglfIPk5VlDPk4C47bIkprJIoekk6P0K4uGpSSozBfGIy2EJAPnjR_rohtxlB3lex0XEw_yy6yxz4Uk0yGfuBXunJJm_oSHoNrKsFXJu59awr2qxPDjpLK4NFQV7FZmH-UzHQR1xfxRXmyqhAPu7NPpZP-rtJySLdi46tYBfB2WiucHX4PN8RJIb0_ZWTq338UKnJmjEfiI9Fu3YxHtGr8W67iYfU7JhUtJjuoOwN81JYuQ0gBJWuIXpyQUfMgsNuD856nrb0NdObex_PfrsyPZGVmZBp7omYPMBH8NXApHA";
	const std::string OtherSignature = "V5kNGgCRJokZ8l2dBhLfNZ1gJqJA9FiaXXkfHdl8_vp3entPFSQav1e9Q3rUsSmEBTTz84dcJbCL6gbCh0z6pN0XsthChF3oKlvFOYiKx4BUojmcz8n8wtoxzj3RZr3NOjOEflu7B_0Hykd4QjGxmvRYcs7vufxZ9PldFDgaOngyVjR7n_zmnNcAeuinWMykFdWpHuhjyLbAM3rjLW_KolUWzfL4uGV2Zr7yFbkoK_4gByaX53fOpyWc05j6eajvWSeMjCEFA8z4uaYahr_vI2_83zHT3zYHQDZKgD3DllNCi2vVIQ_ovVrldamV0OeEa9Pq4IAhiCaGggTfcMYumw";
	const std::string RenewedSignature = "AcbMJiwkeZ65Ho4PU66Eh457yMYb4o8OPzBGCsUZgXOPB8Lk6RBxU5z5gZuDM7FGc4KIznqB8T-yheDg8e1C7I_k8TPXciNqH2RxUBKrPW0SNqtNyB_lxifwt6SpXSRA4iP3dzi_8xhl4nwp_arVOSm0bv6DZ1ZrMltRF7hdBFaNdXC0BGJUhJ9Lg_UQHPzryTr44BoVQ0UK58cuRcEh0WzZ6a3R8kJnJonrg5J-s1MWRw7MsC5s5RJE8ASiFs1CFZvbOBFD3B90Alb-jWrt6kSfIQuGtT3wHPgpQwwuM-5PoE6HwjRKcoCsLUVYzQT-QAkDBLuBjfowg3k-73IbqA";

	const std::string AnthropicKey = "sk-ant-api03-R7xQ2mVb9Lk4Tz8Wc1Nd6Hf3Js0Pa5Ge2Ub7Yo4Ir9Et1Mw6Qn3Zx8Cv5Bl0Kd2Fg7Hj4Sa9Pq1Lw6Oe3Rt8Yu5Ii0Nm2Vc7Xz4Bk9-DmAA";
	const std::string OpenAIKey = "sk-proj-Hq3Vt8Lm1Rx6Wc4Nz9Kb2Jd7Fs5Gp0Ya3Ue8Io1T3BlbkFJQz6Xv9Mn4Lc2Ek7Rw5Ty8Ui1Op3As6Df9Gh2Jk5Lz7Xc0Vb4Nm";
	const std::string MinimaxKey = TokenHeader + "." + OwnClaims + "." + OwnSignature;
	const std::vector<std::string> ShortKeys = {"sk-1234", "changeme", "localproxy", "proxy-key-12345"};

	TArray<FString> EveryKind()
	{
		TArray<FString> Keys = {Text(AnthropicKey), Text(OpenAIKey), Text(MinimaxKey)};
		for (const std::string& Key : ShortKeys)
		{
			Keys.Add(Text(Key));
		}
		return Keys;
	}

	struct FKeylessText
	{
		const char* What;
		FString Text;
	};

	/** The UTF-16 text of a registry value as an export writes it: "hex(2):" and its bytes, comma-parted, over lines. */
	std::string RegistryValue(const std::string& Name, const std::string& Value)
	{
		using namespace SorvanTestKeySpellings;
		return "\"" + Name + "\"=hex(2):" + Wrapped(EachByteJoined(Utf16LittleEndian(Value), "%02x", ","), 75, "\\\r\n  ") + "\r\n";
	}

	std::vector<FKeylessText> KeylessTexts()
	{
		using namespace SorvanTestKeySpellings;
		const std::string Paths = "C:\\Projects\\MyGame\\MyGame.uproject -api -project=MyGame.uproject sk-proj- sk-ant-api03- Local Proxy, Change Me";
		return {
			{"another account's token, the same header", Text("Authorization: Bearer " + TokenHeader + "." + OtherClaims + "." + OtherSignature)},
			{"the same account's renewed token", Text("old token " + TokenHeader + "." + OwnClaims + "." + RenewedSignature + " expired")},
			{"the key's header and claims without its signature", Text("decoded: " + TokenHeader + "." + OwnClaims)},
			{"a sample token of another kind", Text("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ.0aZuqH6L1eNk-IFOsDf7Olcy1eG0uqIjZ_1Y-w3WIQM")},
			{"a registry export's UTF-16 values",
				Text("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Epic Games\\Unreal Engine\\Builds]\r\n"
					+ RegistryValue("RecentProject", Paths) + RegistryValue("LauncherArgs", "-api -proj sk-ant-api03-Local Proxy"))},
			{"UTF-16 hex, spaced", Text(EachByteJoined(Utf16LittleEndian(Paths), "%02X", " "))},
			{"base64 of UTF-16 text, wrapped", Text(Wrapped(Base64(Utf16LittleEndian(Paths), false, true), 76, "\r\n"))},
			{"base64 of UTF-8 text", Text(Base64(Paths, false, true) + " and " + Base64(Paths.substr(1), true, false))},
			{"hex of UTF-8 text", Text(EachByte(Paths, "%02x"))},
			{"the providers' prefixes in prose", Text("Anthropic keys begin with sk-ant-api03- and OpenAI project keys with sk-proj-, older ones with sk-.")},
			{"phrases like the short keys", Text("Change Me, CHANGEME, change me please; Local Proxy, LOCALPROXY, Local-Proxy; SK-1234, sk 1234, s k - 1 2 3 4, Proxy Key 12345")},
			{"fullwidth letters like a short key", FString(TEXT("\xFF53\xFF4B\xFF0D\xFF11\xFF12\xFF13\xFF14 and \xFF43\xFF48\xFF41\xFF4E\xFF47\xFF45\xFF4D\xFF45"))},
			{"a number table", Text("115, 107, 45, 49, 50, 51\n99, 104, 97, 110, 103, 101, 109\n108, 111, 99, 97, 108, 112, 114, 111, 120\n")},
			{"sums and lists joined by +", Text("115 + 107 + 45 + 49 + 50 + 51 = 417; [99, 104, 97, 110] + [103, 101, 109] + [0154, 0157]\n")},
		};
	}

	/** A text through a sink, and what came out. */
	struct FSinkOutput
	{
		const char* Sink;
		FString Out;
	};

	FString AsBody(const FString& Whole, const TArray<FString>& Keys)
	{
		TArray<uint8> Bytes;
		const FTCHARToUTF8 Encoded(*Whole);
		Bytes.Append(reinterpret_cast<const uint8*>(Encoded.Get()), Encoded.Length());
		SorvanixSecretScrub::ScrubUtf8(Bytes, Keys, 97);
		Bytes.Add(0);
		return FString(UTF8_TO_TCHAR(reinterpret_cast<const char*>(Bytes.GetData())));
	}

	FString AsAnswer(const FString& Whole, const TArray<FString>& Keys)
	{
		const TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("text"));
		Block->SetStringField(TEXT("text"), Whole);
		const TArray<TSharedPtr<FJsonValue>> Scrubbed = SorvanixSecretScrub::ScrubAnswerBlocks({MakeShared<FJsonValueObject>(Block)}, Keys);
		return Scrubbed[0]->AsObject()->GetStringField(TEXT("text"));
	}

	FString AsServiceRequest(const FString& Whole, const TArray<FString>& Keys)
	{
		FSorvanixServiceRequest::FParts Parts;
		Parts.Url = TEXT("http://127.0.0.1:1/v1/messages");
		Parts.Body = MakeShared<FJsonObject>();
		Parts.Body->SetStringField(TEXT("text"), Whole);
		Parts.Keys = Keys;
		TSharedPtr<FJsonObject> Sent;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FSorvanixServiceRequest::Create(MoveTemp(Parts)).BodyText()), Sent);
		return Sent.IsValid() ? Sent->GetStringField(TEXT("text")) : FString();
	}

	/** What a writer leaves on disk: the user's file writer, or the sinks' (which scrubs the remembered keys). */
	FString AsFile(const FString& Whole, const FString& Folder, bool bShown)
	{
		const FString Path = Folder / TEXT("written.txt");
		FString Read;
		const bool bWritten = bShown ? SorvanixScrubSinks::WriteFile(Path, Whole, SafeFile::FWriteOptions())
									 : SorvanixProjectFile::WriteText(Path, Whole, SafeFile::FWriteOptions());
		if (bWritten)
		{
			FFileHelper::LoadFileToString(Read, *Path);
		}
		return Read;
	}

	/** The text through every sink, each output made comparable with the text itself. */
	std::vector<FSinkOutput> ThroughEverySink(const FString& Whole, const TArray<FString>& Keys, const FString& Folder)
	{
		const int32 Half = Whole.Len() / 2;
		const TArray<FString> Pieces = SorvanixSecretScrub::ScrubPieces({Whole.Left(Half), Whole.Mid(Half)}, Keys);
		return {
			{"scrub", SorvanixSecretScrub::Scrub(Whole, Keys)},
			{"head", SorvanixSecretScrub::ScrubHead(Whole, Half, Keys) + Whole.Mid(Half)},
			{"tail", Whole.Left(Whole.Len() - Half) + SorvanixSecretScrub::ScrubTail(Whole, Half, Keys)},
			{"pieces", Pieces[0] + Pieces[1]},
			{"stream", SorvanTestScrubStream::Streamed(Whole, Keys, 7)},
			{"reply body", AsBody(Whole, Keys)},
			{"json", SorvanixSecretScrub::ScrubJson(MakeShared<FJsonValueString>(Whole), Keys)->AsString()},
			{"answer blocks", AsAnswer(Whole, Keys)},
			{"service request", AsServiceRequest(Whole, Keys)},
			{"shown file", AsFile(Whole, Folder, true)},
		};
	}
}

// With a key of every kind configured (Anthropic, OpenAI's project key, a MiniMax token and short
// proxy keys), texts that resemble them but hold none come out of every sink as they went in.
TEST(SecretPartTest, TextThatHoldsNoKeyLeavesEverySinkUnchanged)
{
	const FSorvanScopedTempDir Folder("keyless-file");
	ASSERT_TRUE(Folder.IsValid());
	const TArray<FString> Keys = EveryKind();
	for (const FString& Key : Keys)
	{
		// The file writer scrubs the keys the process knows, as every sink does.
		SorvanixSecretScrub::RememberSecret(Key);
	}
	for (const FKeylessText& Case : KeylessTexts())
	{
		for (const FSinkOutput& Output : ThroughEverySink(Case.Text, Keys, Folder.Path))
		{
			EXPECT_EQ(Utf8(Output.Out), Utf8(Case.Text)) << Case.What << ", through the " << Output.Sink;
		}
	}
}

// Beside short keys and keys that read as words, a text leaves every outgoing sink with only the keys
// that stand whole cut: none joined to an ASCII letter or digit on either side (as written or
// escaped), other scripts no shield; no reading of their bytes, case or blanks. The user's own file
// keeps the text as it came.
TEST(SecretPartTest, KeyLikeTextsLoseOnlyTheKeysThatStandWhole)
{
	const FSorvanScopedTempDir Folder("key-like-file");
	ASSERT_TRUE(Folder.IsValid());
	const TArray<FString> Keys = {TEXT("ollama"), TEXT("sk-1234"), TEXT("2468"), TEXT("sk-mylocalproxy1"), TEXT("sk-local-proxy-key"),
		TEXT("sk-my-local-proxy-key-for-tests")};
	for (const FString& Key : Keys)
	{
		SorvanixSecretScrub::RememberSecret(Key);
	}
	const struct
	{
		std::string Text;
		std::string Outgoing;
	} Rows[] = {
		{"run ollama serve", "run [redacted] serve"},
		{"ticket task-1234, disk-12345 full, OLLAMA, Ollama2, SK-1234", ""},
		{"build 24680 of 1246802, 2468a", ""},
		{"its bytes [50, 52, 54, 56], hex 32343638, base64 MjQ2OA==, octal 062 064 066 070", ""},
		{"Start My Local Proxy 1; LOCAL-PROXY-KEY; my local proxy key for tests", ""},
		{"key=sk-1234; (ollama) 2468.", "key=[redacted]; ([redacted]) [redacted]."},
		{"\\u5BC6\\u94A5sk-1234\\u3002 and \u5BC6\u94A5sk-1234\u3002", "\\u5BC6\\u94A5[redacted]\\u3002 and \u5BC6\u94A5[redacted]\u3002"},
		{"\\u0073k-1234 and %73%6B-1234 and \\\\u006Fllama", "[redacted] and [redacted] and [redacted]"},
		{"ta\\u0073k-1234, %41sk-1234, sk-1234\\u0041", ""},
		{"proxy: sk-mylocalproxy1, sk-local-proxy-key", "proxy: [redacted], [redacted]"},
		{"use sk-my-local-proxy-key-for-tests here", "use [redacted] here"},
	};
	for (const auto& Row : Rows)
	{
		const FString Whole = Text(Row.Text);
		const std::string Outgoing = Row.Outgoing.empty() ? Row.Text : Row.Outgoing;
		for (const FSinkOutput& Output : ThroughEverySink(Whole, Keys, Folder.Path))
		{
			const bool bCutAtHalf = std::string(Output.Sink) == "head" || std::string(Output.Sink) == "tail";
			EXPECT_TRUE(bCutAtHalf || Utf8(Output.Out) == Outgoing) << Row.Text << ", through the " << Output.Sink << ": " << Utf8(Output.Out);
		}
		EXPECT_EQ(Utf8(AsFile(Whole, Folder.Path, false)), Row.Text) << "the user's file";
	}
}

// A short key is cut where it stands whole, as written or with its characters escaped ("%", "\u"),
// at every length from 7 characters; a reading of its bytes (references, hex, byte lists, base64), or
// one that changes its letters' case or puts blanks between them, is another text.
TEST(SecretPartTest, ShortKeysAreCutExactlyWhereTheyStand)
{
	using namespace SorvanTestKeySpellings;
	for (const std::string& Key : {std::string("sk-1234"), std::string("abcd-12Xy"), std::string("pr0xyKeyLocal1"), std::string("proxy-key-12345")})
	{
		const std::vector<std::pair<const char*, std::string>> Cut = {
			{"as written", Key},
			{"percent-escaped", PercentEncoded(Key)},
			{"\\u escapes", EachByte(Key, "\\u%04x")},
		};
		for (const auto& [What, Spelling] : Cut)
		{
			const FString Scrubbed = SorvanixSecretScrub::Scrub(Text("key [" + Spelling + "] end"), {Text(Key)});
			EXPECT_TEXT_EQ(Scrubbed, FString(TEXT("key [[redacted]] end"))) << Key << ", " << What;
		}
		for (const std::string& Other : {UpperCase(Key), InterleavedWith(Key, 1, " "), Key.substr(1), Key.substr(0, Key.size() - 1),
				 CharacterReferences(Key, false), EachByte(Key, "%02x"), EachByteJoined(Key, "%02X", " "), EachByteJoined(Key, "%d", ", "),
				 EachByteJoined(Key, "0%o", ","), Base64(Key, false, true), Base64("x" + Key, false, false), Base64(Utf16LittleEndian(Key), true, false),
				 EachByte(Utf16LittleEndian(Key), "%02x")})
		{
			const FString Kept = Text("other text [" + Other + "] end");
			EXPECT_EQ(Utf8(SorvanixSecretScrub::Scrub(Kept, {Text(Key)})), Utf8(Kept)) << Key;
		}
	}
}

// A long key is still found by its secret part alone, in pieces and encodings, and whole with its
// prefix or its token's header and claims: what a run of the secret part stands in goes with it.
TEST(SecretPartTest, LongKeysAreCutByTheirSecretPart)
{
	using namespace SorvanTestKeySpellings;
	for (const std::string& Key : {AnthropicKey, OpenAIKey, MinimaxKey})
	{
		const size_t SecretAt = Key == MinimaxKey ? Key.rfind('.') + 1 : Key.find('-', 3) + 1 + (Key == AnthropicKey ? 6 : 0);
		const std::string Secret = Key.substr(SecretAt);
		const std::vector<std::pair<const char*, std::string>> Cut = {
			{"the whole key", Key},
			{"its secret part, wrapped at 40 columns", Wrapped(Secret, 40, "\n")},
			{"a piece of its secret part", Secret.substr(5, 16)},
			{"hex of the key's UTF-16, comma-parted", EachByteJoined(Utf16LittleEndian(Key), "%02x", ",")},
			{"base64 of the key's UTF-16", Base64(Utf16LittleEndian(Key), false, true)},
			{"its secret part's decimal bytes", EachByteJoined(Secret.substr(0, 20), "%d", ",")},
		};
		for (const auto& [What, Spelling] : Cut)
		{
			const FString Scrubbed = SorvanixSecretScrub::Scrub(Text("before " + Spelling + " after"), {Text(Key)});
			EXPECT_EQ(Utf8(Scrubbed.Left(7)), "before ") << What;
			EXPECT_TRUE(Scrubbed.Contains(TEXT("[redacted]"))) << Key.substr(0, 12) << ", " << What << ": " << Utf8(Scrubbed);
			EXPECT_FALSE(Scrubbed.Contains(Text(Secret.substr(5, 16)))) << What;
		}
		// The key whole, its prefix and token header included, goes as one.
		EXPECT_EQ(Utf8(SorvanixSecretScrub::Scrub(Text("a " + Key + " b"), {Text(Key)})), "a [redacted] b");
		EXPECT_EQ(Utf8(SorvanixSecretScrub::Scrub(Text("head " + Key.substr(0, SecretAt + 20)), {Text(Key)})), "head [redacted]");
	}
}

// The module writes files in two places, which write exactly what they are given (a file that is shown
// or leaves is scrubbed before, by the sinks' entry point): no other source of it writes a file by
// itself, save those that write bytes no reader takes for text, each named here with why.
TEST(SecretPartTest, EveryFileTheModuleWritesGoesThroughItsWriters)
{
	const std::regex Writes(R"((SafeFile::(SaveStringToFile|SaveFile|AppendToFile|AppendLinesToFile|OpenAppend|WriteTemporary)|FFileHelper::Save\w*|CreateFileWriter|std::ofstream|fopen)\s*\()");
	const std::vector<std::pair<std::string, const char*>> Writers = {
		{"Shell/SorvanixProjectFile.cpp", "the writer every project file goes through, the user's as given and the shown ones scrubbed by the sinks"},
		{"Shell/SorvanixUserSettings.cpp", "the user data folder's writer: settings, tokens and the key store's ciphertext, as given"},
		{"Shell/SorvanixServer.cpp", "a pasted picture's pixels, its metadata stripped as every picture's is"},
		{"Updates/SorvanixUpdateInstall.cpp", "the update archive and its files as the maker's service sent them"},
	};
	const std::filesystem::path Private = std::filesystem::path(SORVAN_SOURCE_DIR) / "Plugins/Sorvanix/Source/Sorvanix/Private";
	int32 Sources = 0;
	for (const std::filesystem::directory_entry& Entry : std::filesystem::recursive_directory_iterator(Private))
	{
		if (Entry.path().extension() != ".cpp")
		{
			continue;
		}
		++Sources;
		const std::string Relative = std::filesystem::relative(Entry.path(), Private).generic_string();
		std::ifstream In(Entry.path());
		const std::string Source((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
		const bool bWriter = std::any_of(Writers.begin(), Writers.end(), [&Relative](const auto& Writer) { return Writer.first == Relative; });
		EXPECT_TRUE(bWriter || !std::regex_search(Source, Writes)) << Relative << " writes a file past the module's writers";
		// Bytes go to the user data folder only as the key store's ciphertext.
		EXPECT_TRUE(Relative == "Account/SorvanixKeyStore.cpp" || Source.find("SorvanixUserData::SaveOwnerOnlyFile(") == std::string::npos)
			<< Relative << " writes bytes to the user data folder";
	}
	EXPECT_GT(Sources, 100);
}

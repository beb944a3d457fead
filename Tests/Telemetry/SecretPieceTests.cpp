#include "Shell/SorvanixSecretPieces.h"
#include "Shell/SorvanixSecretScrub.h"

#include "SorvanTestKeySpellings.h"

#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	/** A key of the length services hand out, with the characters they use. */
	const std::string Key = "sk-ant-api03-Zq9_x1Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry2Ui4Op6As3Df7Gh1Jk0Lz5Xc9Vb2Nm8Qw4Er6Ty-AAx";

	FString Text(const std::string& Utf8)
	{
		return FString(UTF8_TO_TCHAR(Utf8.c_str()));
	}

	/** The first run of a piece's length of the key that Output still shows, in any letter case; empty when none is left. */
	FString ReadablePiece(const FString& Output)
	{
		const FString Whole = Text(Key);
		for (int32 At = 0; At + SorvanixSecretPieces::PieceLength <= Whole.Len(); ++At)
		{
			const FString Piece = Whole.Mid(At, SorvanixSecretPieces::PieceLength);
			if (Output.Contains(Piece, ESearchCase::IgnoreCase))
			{
				return Piece;
			}
		}
		return FString();
	}

	FString JsonText(const TArray<TSharedPtr<FJsonValue>>& Values)
	{
		FString Out;
		FJsonSerializer::Serialize(Values, TJsonWriterFactory<>::Create(&Out));
		return Out;
	}

	TSharedPtr<FJsonValue> TextBlock(const TCHAR* Type, const FString& Value)
	{
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), Type);
		Block->SetStringField(Type, Value);
		return MakeShared<FJsonValueObject>(Block);
	}

	/** A tool call whose input has the members given, in order. */
	TSharedPtr<FJsonValue> ToolCall(const TArray<TPair<FString, FString>>& Members)
	{
		TSharedPtr<FJsonObject> Input = MakeShared<FJsonObject>();
		for (const TPair<FString, FString>& Member : Members)
		{
			Input->SetStringField(Member.Key, Member.Value);
		}
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("tool_use"));
		Block->SetStringField(TEXT("id"), TEXT("toolu_1"));
		Block->SetStringField(TEXT("name"), TEXT("search_assets"));
		Block->SetObjectField(TEXT("input"), Input);
		return MakeShared<FJsonValueObject>(Block);
	}

	struct FSplitShape
	{
		const char* What;
		/** The answers the model gives, the key's two parts placed in them. */
		TArray<TArray<TSharedPtr<FJsonValue>>> (*Answers)(const FString& Front, const FString& Back);
	};

	const FSplitShape SplitShapes[] = {
		{"a text block ends with the front, the tool input after it holds the back",
			[](const FString& Front, const FString& Back) -> TArray<TArray<TSharedPtr<FJsonValue>>>
			{ return {{TextBlock(TEXT("text"), TEXT("Using ") + Front), ToolCall({{TEXT("query"), Back + TEXT(" now")}})}}; }},
		{"two tool calls of one answer",
			[](const FString& Front, const FString& Back) -> TArray<TArray<TSharedPtr<FJsonValue>>>
			{ return {{ToolCall({{TEXT("query"), Front}}), ToolCall({{TEXT("query"), Back}})}}; }},
		{"a thinking block, then a tool input",
			[](const FString& Front, const FString& Back) -> TArray<TArray<TSharedPtr<FJsonValue>>>
			{ return {{TextBlock(TEXT("thinking"), TEXT("Hmm ") + Front), ToolCall({{TEXT("path"), TEXT("/Game/A")}, {TEXT("query"), Back}})}}; }},
		{"a tool input's member name, then its value",
			[](const FString& Front, const FString& Back) -> TArray<TArray<TSharedPtr<FJsonValue>>>
			{ return {{ToolCall({{Front, Back}})}}; }},
		{"text, text, tool input",
			[](const FString& Front, const FString& Back) -> TArray<TArray<TSharedPtr<FJsonValue>>>
			{
				return {{TextBlock(TEXT("text"), TEXT("One ") + Front.Left(Front.Len() / 2)), TextBlock(TEXT("text"), Front.Mid(Front.Len() / 2)),
					ToolCall({{TEXT("query"), Back}})}};
			}},
		{"the end of one answer and the start of the next",
			[](const FString& Front, const FString& Back) -> TArray<TArray<TSharedPtr<FJsonValue>>>
			{ return {{TextBlock(TEXT("text"), TEXT("First ") + Front)}, {TextBlock(TEXT("text"), Back + TEXT(" second"))}}; }},
	};
}

// A key split between parts of answers that no join puts together: wherever it is cut, no part of
// it long enough to read it back is left in what is kept of the answers.
TEST(SecretPieceTest, AKeySplitBetweenUnjoinedPartsLeavesNoPieceReadable)
{
	const FString Whole = Text(Key);
	for (const FSplitShape& Shape : SplitShapes)
	{
		for (const int32 Cut : {3, 17, Whole.Len() / 2, Whole.Len() - 20, Whole.Len() - 4})
		{
			FString Kept;
			for (const TArray<TSharedPtr<FJsonValue>>& Answer : Shape.Answers(Whole.Left(Cut), Whole.Mid(Cut)))
			{
				Kept += JsonText(SorvanixSecretScrub::ScrubAnswerBlocks(Answer, {Whole})) + TEXT("\n");
			}
			EXPECT_TEXT_EQ(ReadablePiece(Kept), FString()) << Shape.What << ", cut at " << Cut << ": " << TCHAR_TO_UTF8(*Kept);
			EXPECT_TEXT_CONTAINS(Kept, FString(TEXT("[redacted]"))) << Shape.What << ", cut at " << Cut;
		}
	}
}

// Texts scrubbed apart (a reply's text and the next reply, a log line and the next): each part long
// enough to be a piece is taken out wherever it stands; a shorter one is no key and stays.
TEST(SecretPieceTest, EachLongEnoughPartIsFoundAlone)
{
	const FString Whole = Text(Key);
	const FString Front = Whole.Left(40);
	EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(TEXT("key starts ") + Front, {Whole}), FString(TEXT("key starts [redacted]")));
	EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(Whole.Mid(40) + TEXT(" ends it"), {Whole}), FString(TEXT("[redacted] ends it")));
	EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(TEXT("middle ") + Whole.Mid(30, 16) + TEXT("."), {Whole}), FString(TEXT("middle [redacted].")));
	const FString Short = Whole.Mid(30, SorvanixSecretPieces::PieceLength - 1);
	EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(TEXT("short ") + Short, {Whole}), TEXT("short ") + Short);
}

// Every spelling outside the listed escapes and encoders, in the middle of a text: the spelling is
// taken out (at most a character or two that carry none of the key's bits, or a prefix, may stay
// beside the mark), and the words around it stay as they were.
TEST(SecretPieceTest, EveryBrokenUpSpellingIsTakenOut)
{
	for (const auto& [What, Spelling] : SorvanTestKeySpellings::BrokenUpSpellings(Key))
	{
		const FString Result = SorvanixSecretScrub::Scrub(Text("before: " + Spelling + " :after"), {Text(Key)});
		EXPECT_TRUE(Result.StartsWith(TEXT("before: "), ESearchCase::CaseSensitive)) << What << ": " << TCHAR_TO_UTF8(*Result);
		EXPECT_TRUE(Result.EndsWith(TEXT(" :after"), ESearchCase::CaseSensitive)) << What << ": " << TCHAR_TO_UTF8(*Result);
		EXPECT_TEXT_CONTAINS(Result, FString(TEXT("[redacted]"))) << What;
		FString Left = Result.Replace(TEXT("[redacted]"), TEXT(""), ESearchCase::CaseSensitive).Mid(8);
		Left = Left.Left(Left.Len() - 7);
		int32 Readable = 0;
		for (const TCHAR Char : Left)
		{
			Readable += FChar::IsWhitespace(Char) ? 0 : 1;
		}
		EXPECT_LE(Readable, 6) << What << ": " << TCHAR_TO_UTF8(*Result);
	}
}

// A key spelled out inside a tool's result as JSON text (a source file read with its line numbers,
// the file's line breaks written as escapes) is taken out of the JSON text, which stays valid JSON.
TEST(SecretPieceTest, AWrappedKeyInAToolResultsJsonTextIsTakenOutAndTheJsonStaysValid)
{
	const std::string Base64 = SorvanTestKeySpellings::Base64(Key, false, true);
	const std::string Listing = SorvanTestKeySpellings::Numbered("const char* Token =\n" + SorvanTestKeySpellings::Wrapped(Base64, 20, "\n") + ";", 40);
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetBoolField(TEXT("success"), true);
	Result->SetStringField(TEXT("content"), Text(Listing));
	FString Json;
	FJsonSerializer::Serialize(Result.ToSharedRef(), TJsonWriterFactory<>::Create(&Json));
	ASSERT_TEXT_CONTAINS(Json, FString(TEXT("\\n")));

	const FString Scrubbed = SorvanixSecretScrub::Scrub(Json, {Text(Key)});
	TSharedPtr<FJsonObject> Parsed;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Scrubbed), Parsed) && Parsed.IsValid()) << TCHAR_TO_UTF8(*Scrubbed);
	const FString Content = Parsed->GetStringField(TEXT("content"));
	EXPECT_TEXT_CONTAINS(Content, FString(TEXT("  40: const char* Token =\n  41: [redacted]")));
	for (int32 At = 0; At + 12 <= static_cast<int32>(Base64.size()); At += 4)
	{
		EXPECT_FALSE(Content.Contains(Text(Base64.substr(At, 12)), ESearchCase::CaseSensitive)) << At << ": " << TCHAR_TO_UTF8(*Content);
	}
}

// Texts that share characters with the key's spellings but hold no piece of it stay as they are:
// another key's base64 and hex, a listing with line numbers, a run one character short of a piece.
TEST(SecretPieceTest, TextsWithoutAPieceStay)
{
	const std::string Other = "sk-proj-Xb4Rr8Lq2Mz6Wt0Yv5Ns9Kc3Jd7Hf1Ge8Ua4Ip2Oo6Ee0Tt9Qq3Nn7Mm5Ll1Kk8Jj4Ii";
	const std::vector<std::string> Texts = {
		SorvanTestKeySpellings::Wrapped(SorvanTestKeySpellings::Base64(Other, false, true), 16, "\n  "),
		SorvanTestKeySpellings::EachByte(Other, "0x%02x, "),
		SorvanTestKeySpellings::Numbered("int Main()\n{\n\treturn 0;\n}", 1),
		"The prefix " + Key.substr(0, SorvanixSecretPieces::PieceLength - 1) + " is short of a piece.",
		"%41%42 \\u0041\\x42 &#65; =41 \\101 0x41, 0x42 deadbeef cafe f00d 0123456789abcdef0123",
	};
	for (const std::string& Kept : Texts)
	{
		EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(Text(Kept), {Text(Key)}), Text(Kept)) << Kept;
	}
}

#include "Scrub/SorvanixSecretScrub.h"

#include "SorvanTestKeySpellings.h"

#include "Dom/JsonObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	const std::string Key = "sk-ant-api03-Zq9_x1~~?>?>Lw8Rt2Vb6Nc4";

	FString Text(const std::string& Utf8)
	{
		return FString(UTF8_TO_TCHAR(Utf8.c_str()));
	}

	FString Scrubbed(const std::string& Utf8)
	{
		return SorvanixSecretScrub::Scrub(Text(Utf8), {Text(Key)});
	}

	struct FSpelling
	{
		const char* What;
		std::string Spelling;
	};

	/** The spellings encoders and escapers give a key beyond the plain ones, each made independently here. */
	std::vector<FSpelling> EncoderSpellings()
	{
		using namespace SorvanTestKeySpellings;
		const std::string Utf16 = Utf16LittleEndian(Key);
		std::string QuotedPrintable = EachByte(Key, "=%02X");
		QuotedPrintable.insert(QuotedPrintable.size() / 2 / 3 * 3, "=\r\n");
		return {
			{"base64 of the key three times, wrapped at 76 columns, CR LF", Wrapped(Base64(Key + Key + Key, false, true), 76, "\r\n")},
			{"base64 wrapped at 16 columns, LF", Wrapped(Base64(Key, false, true), 16, "\n")},
			{"base64url wrapped at 16 columns", Wrapped(Base64(Key, true, false), 16, "\n")},
			{"base64 of the UTF-16 bytes", Base64(Utf16, false, true)},
			{"base64url of the UTF-16 bytes, wrapped", Wrapped(Base64("x" + Utf16, true, false), 16, "\r\n")},
			{"hex, lower case", EachByte(Key, "%02x")},
			{"hex, upper case", EachByte(Key, "%02X")},
			{"\\x escapes", EachByte(Key, "\\x%02x")},
			{"\\x escapes behind escaped backslashes", EachByte(Key, "\\\\\\x%02X")},
			{"%u escapes", EachByte(Key, "%%u%04X")},
			{"%u escapes with the percent escaped", EachByte(Key, "%%25u%04x")},
			{"quoted-printable with a soft line break", QuotedPrintable},
			{"HTML named references", NamedReferences(Key, {{'-', "hyphen"}, {'_', "lowbar"}, {'?', "quest"}, {'>', "gt"}})},
			{"HTML named references, other names", NamedReferences(Key, {{'-', "dash"}, {'_', "UnderBar"}, {'?', "quest"}, {'>', "GT"}})},
		};
	}
}

// Every spelling an encoder gives the key, in the middle of a text: it is replaced whole, and the
// words around it stay as they were.
TEST(SecretSpellingTest, EveryEncoderSpellingIsReplacedWhole)
{
	std::vector<FSpelling> Spellings = EncoderSpellings();
	std::string QuotedDashes;
	for (const char Char : Key)
	{
		QuotedDashes += Char == '-' ? std::string("=2D") : std::string(1, Char);
	}
	Spellings.push_back({"quoted-printable dashes", QuotedDashes});
	Spellings.push_back({"\\x2d dashes", [] { std::string Out; for (const char Char : Key) { Out += Char == '-' ? std::string("\\x2d") : std::string(1, Char); } return Out; }()});
	for (const FSpelling& Case : Spellings)
	{
		const FString Result = Scrubbed("before " + Case.Spelling + " after");
		EXPECT_TRUE(Result.StartsWith(TEXT("before "), ESearchCase::CaseSensitive)) << Case.What << ": " << TCHAR_TO_UTF8(*Result);
		EXPECT_TRUE(Result.EndsWith(TEXT(" after"), ESearchCase::CaseSensitive)) << Case.What << ": " << TCHAR_TO_UTF8(*Result);
		EXPECT_TEXT_CONTAINS(Result, FString(TEXT("[redacted]"))) << Case.What;
		// Nothing of the spelling is left beside the mark: no line of it, no run of its characters.
		const FString Stripped = Result.Replace(TEXT("[redacted]"), TEXT(""), ESearchCase::CaseSensitive);
		EXPECT_LE(Stripped.Len(), FString(TEXT("before  after")).Len() + 8) << Case.What << ": " << TCHAR_TO_UTF8(*Result);
	}
}

// Texts that look like the encoded forms but are not the key stay as they are: a near-miss hex (a key
// that differs every few characters, so that no piece of the key stands in it), a named reference to
// another character inside its secret part, an escape with too few digits.
TEST(SecretSpellingTest, NearMissesStay)
{
	using namespace SorvanTestKeySpellings;
	const std::string Other = "sk-anu-api04-Zq9_y1~~?>!>Lw7Rt2Vc6Nc5";
	for (const std::string& Near : {EachByte(Other, "%02x"), NamedReferences(Key, {{'>', "lt"}}), std::string("&lowbar &hyphen;x \\x2 %u002 =2"),
			 std::string("&#x80000073; &#xFFFFFFFF; &#99999999;"),
			 Wrapped(Base64(Other, false, true), 16, "\n"), EachByte(Other, "=%02X")})
	{
		EXPECT_TEXT_EQ(Scrubbed(Near), Text(Near)) << Near;
	}
}

// A key split between pieces of one text (two text blocks of an answer, reasoning and text, two
// fields of a call) is found in the joined text and taken out of each piece; the mark stands where
// the key began, and the pieces keep what is theirs.
TEST(SecretSpellingTest, AKeySplitBetweenPiecesLeavesNoPieceHoldingAPart)
{
	const FString Whole = Text(Key);
	for (int32 Cut = 1; Cut < Whole.Len(); ++Cut)
	{
		const TArray<FString> Pieces = SorvanixSecretScrub::ScrubPieces({TEXT("a ") + Whole.Left(Cut), Whole.Mid(Cut) + TEXT(" b")}, {Whole});
		ASSERT_EQ(Pieces.Num(), 2);
		EXPECT_TEXT_EQ(Pieces[0], FString(TEXT("a [redacted]"))) << Cut;
		EXPECT_TEXT_EQ(Pieces[1], FString(TEXT(" b"))) << Cut;
	}
	// Over three pieces, the middle one all key; and an encoded key split the same way.
	const TArray<FString> Three = SorvanixSecretScrub::ScrubPieces({Whole.Left(3), Whole.Mid(3, 10), Whole.Mid(13) + TEXT("!")}, {Whole});
	EXPECT_TEXT_EQ(Three[0] + TEXT("|") + Three[1] + TEXT("|") + Three[2], FString(TEXT("[redacted]||!")));
	const FString Encoded = Text(SorvanTestKeySpellings::PercentEncoded(Key));
	const TArray<FString> Halves = SorvanixSecretScrub::ScrubPieces({Encoded.Left(7), Encoded.Mid(7)}, {Whole});
	EXPECT_TEXT_EQ(Halves[0] + TEXT("|") + Halves[1], FString(TEXT("[redacted]|")));
}

// A reply's blocks: a key split between a reasoning block and a text block, between two text blocks,
// and between two fields of a tool call's input leaves no block and no field holding a part of it;
// what is no text (a signature, a call's name) is kept.
TEST(SecretSpellingTest, AReplysBlocksAreScrubbedAsTheModelWroteThem)
{
	const FString Whole = Text(Key);
	auto Block = [](const TCHAR* Type, const TCHAR* Field, const FString& Value)
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("type"), Type);
		Object->SetStringField(Field, Value);
		return Object;
	};
	TSharedPtr<FJsonObject> Thinking = Block(TEXT("thinking"), TEXT("thinking"), TEXT("The key is ") + Whole.Left(5));
	Thinking->SetStringField(TEXT("signature"), TEXT("sig"));
	TSharedPtr<FJsonObject> Input = MakeShared<FJsonObject>();
	Input->SetStringField(TEXT("path"), TEXT("/Game/A"));
	Input->SetStringField(TEXT("first"), Whole.Left(9));
	Input->SetStringField(TEXT("second"), Whole.Mid(9));
	TSharedPtr<FJsonObject> Call = Block(TEXT("tool_use"), TEXT("name"), TEXT("write_note"));
	Call->SetObjectField(TEXT("input"), Input);
	const TArray<TSharedPtr<FJsonValue>> Blocks = {MakeShared<FJsonValueObject>(Thinking),
		MakeShared<FJsonValueObject>(Block(TEXT("text"), TEXT("text"), Whole.Mid(5, 10))),
		MakeShared<FJsonValueObject>(Block(TEXT("text"), TEXT("text"), Whole.Mid(15) + TEXT(", keep it."))), MakeShared<FJsonValueObject>(Call)};

	const TArray<TSharedPtr<FJsonValue>> Scrubbed = SorvanixSecretScrub::ScrubAnswerBlocks(Blocks, {Whole});
	ASSERT_EQ(Scrubbed.Num(), 4);
	EXPECT_TEXT_EQ(Scrubbed[0]->AsObject()->GetStringField(TEXT("thinking")), FString(TEXT("The key is [redacted]")));
	EXPECT_TEXT_EQ(Scrubbed[0]->AsObject()->GetStringField(TEXT("signature")), FString(TEXT("sig")));
	EXPECT_TEXT_EQ(Scrubbed[1]->AsObject()->GetStringField(TEXT("text")), FString());
	EXPECT_TEXT_EQ(Scrubbed[2]->AsObject()->GetStringField(TEXT("text")), FString(TEXT(", keep it.")));
	const TSharedPtr<FJsonObject> ScrubbedInput = Scrubbed[3]->AsObject()->GetObjectField(TEXT("input"));
	EXPECT_TEXT_EQ(ScrubbedInput->GetStringField(TEXT("path")), FString(TEXT("/Game/A")));
	EXPECT_TEXT_EQ(ScrubbedInput->GetStringField(TEXT("first")), FString(TEXT("[redacted]")));
	// The second field's part is long enough to be a piece of the key on its own: it is marked too.
	EXPECT_TEXT_EQ(ScrubbedInput->GetStringField(TEXT("second")), FString(TEXT("[redacted]")));
	EXPECT_TEXT_EQ(Scrubbed[3]->AsObject()->GetStringField(TEXT("name")), FString(TEXT("write_note")));
	// The reply itself is left alone: the caller decides what it keeps.
	EXPECT_TEXT_EQ(Input->GetStringField(TEXT("first")), Whole.Left(9));
}

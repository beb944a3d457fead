#include "Scrub/SorvanixSecretFragments.h"
#include "Scrub/SorvanixSecretScrub.h"

#include "SorvanTestKeySpellings.h"

#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
	/** A key of the length services hand out, with the characters they use. */
	const std::string Key = "sk-ant-api03-Zq9_x1Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry2Ui4Op6As3Df7Gh1Jk0Lz5Xc9Vb2Nm8Qw4Er6Ty-AAx";

	FString Text(const std::string& Utf8)
	{
		// Counted, so that a NUL inside stays.
		return FString(static_cast<int32>(Utf8.size()), Utf8.c_str());
	}

	/** The first run of a piece's length of the key that Output still shows, in any letter case; empty when none is left. */
	FString ReadablePiece(const FString& Output)
	{
		// What is secret in the key: what follows its provider's prefix.
		const FString Whole = Text(Key).Mid(FCString::Strlen(TEXT("sk-ant-api03-")));
		for (int32 At = 0; At + SorvanixSecretFragments::PieceLength <= Whole.Len(); ++At)
		{
			const FString Piece = Whole.Mid(At, SorvanixSecretFragments::PieceLength);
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
TEST(SecretFragmentTest, AKeySplitBetweenUnjoinedPartsLeavesNoPieceReadable)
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
TEST(SecretFragmentTest, EachLongEnoughPartIsFoundAlone)
{
	const FString Whole = Text(Key);
	const FString Front = Whole.Left(40);
	EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(TEXT("key starts ") + Front, {Whole}), FString(TEXT("key starts [redacted]")));
	EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(Whole.Mid(40) + TEXT(" ends it"), {Whole}), FString(TEXT("[redacted] ends it")));
	EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(TEXT("middle ") + Whole.Mid(30, 16) + TEXT("."), {Whole}), FString(TEXT("middle [redacted].")));
	const FString Short = Whole.Mid(30, SorvanixSecretFragments::PieceLength - 1);
	EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(TEXT("short ") + Short, {Whole}), TEXT("short ") + Short);
}

// Every spelling outside the listed escapes and encoders, in the middle of a text: the spelling is
// taken out (at most a character or two that carry none of the key's bits, or a prefix, may stay
// beside the mark), and the words around it stay as they were.
TEST(SecretFragmentTest, EveryBrokenUpSpellingIsTakenOut)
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
TEST(SecretFragmentTest, AWrappedKeyInAToolResultsJsonTextIsTakenOutAndTheJsonStaysValid)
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
TEST(SecretFragmentTest, TextsWithoutAPieceStay)
{
	const std::string Other = "sk-proj-Xb4Rr8Lq2Mz6Wt0Yv5Ns9Kc3Jd7Hf1Ge8Ua4Ip2Oo6Ee0Tt9Qq3Nn7Mm5Ll1Kk8Jj4Ii";
	const std::vector<std::string> Texts = {
		SorvanTestKeySpellings::Wrapped(SorvanTestKeySpellings::Base64(Other, false, true), 16, "\n  "),
		SorvanTestKeySpellings::EachByte(Other, "0x%02x, "),
		SorvanTestKeySpellings::Numbered("int Main()\n{\n\treturn 0;\n}", 1),
		"The prefix " + Key.substr(0, SorvanixSecretFragments::PieceLength - 1) + " is short of a piece.",
		"%41%42 \\u0041\\x42 &#65; =41 \\101 0x41, 0x42 deadbeef cafe f00d 0123456789abcdef0123",
	};
	for (const std::string& Kept : Texts)
	{
		EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(Text(Kept), {Text(Key)}), Text(Kept)) << Kept;
	}
}

namespace
{


	/** The key's pieces of Length characters, each quoted with Quote, joined by Between. */
	std::string Literals(size_t Length, const std::string& Quote, const std::string& Between)
	{
		std::string Out;
		for (size_t At = 0; At < Key.size(); At += Length)
		{
			Out += (At == 0 ? "" : Quote + Between + Quote) + Key.substr(At, Length);
		}
		return Out;
	}

	/** The key's bytes written in Format, in lists of four joined by "+" as code joins byte arrays (the outer brackets left to the frame). */
	std::string ByteListsJoinedByPlus(const char* Format)
	{
		std::string Out;
		for (size_t At = 0; At < Key.size(); ++At)
		{
			char Number[8];
			std::snprintf(Number, sizeof(Number), Format, static_cast<unsigned char>(Key[At]));
			Out += (At == 0 ? "" : At % 4 == 0 ? "] + [" : ", ") + std::string(Number);
		}
		return Out;
	}

	/** The key in fullwidth forms, as an East Asian input method writes it. */
	FString Fullwidth()
	{
		FString Out;
		for (const char Char : Key)
		{
			Out.AppendChar(TCHAR(Char + 0xFEE0));
		}
		return Out;
	}
}

// A key written the ways a reader still reads it: its bytes as numbers in a program's or a dump's
// list, characters a reader does not see (zero-width spaces, soft hyphens) between its pieces, the
// fullwidth forms of its letters, and short literals joined by commas, quotes or "+". Each is taken
// out whole, and the text around it, the list's or literal's frame included, stays byte for byte.
TEST(SecretFragmentTest, KeysAReaderStillReadsAreTakenOutAndTheirFrameKept)
{
	struct FCase
	{
		const char* What;
		FString Frame;
		FString Spelling;
		FString FrameEnd;
	};
	const FCase Cases[] = {
		{"decimal bytes, comma separated", TEXT("key = "), Text(SorvanTestKeySpellings::EachByteJoined(Key, "%d", ",")), TEXT(";")},
		{"decimal bytes, Go's printed byte slice", TEXT("got ["), Text(SorvanTestKeySpellings::EachByteJoined(Key, "%d", " ")), TEXT("]")},
		{"decimal bytes, a Buffer's JSON", TEXT("{\"type\":\"Buffer\",\"data\":["), Text(SorvanTestKeySpellings::EachByteJoined(Key, "%d", ",")), TEXT("]}")},
		{"decimal bytes, the engine's byte-array text", TEXT("Secret=("), Text(SorvanTestKeySpellings::EachByteJoined(Key, "%d", ",")), TEXT(")")},
		{"C octal bytes", TEXT("static const char k[] = {"), Text(SorvanTestKeySpellings::EachByteJoined(Key, "0%o", ", ")), TEXT("};")},
		{"hex bytes, the prefix of the first going with its digits", TEXT("{"), Text(SorvanTestKeySpellings::EachByteJoined(Key, "0x%02x", ", ")), TEXT("}")},
		{"a zero-width space every 8 characters", TEXT("<"), Text(SorvanTestKeySpellings::InterleavedWith(Key, 8, "\u200B")), TEXT(">")},
		{"a zero-width space every 8 characters, JSON-escaped", TEXT("\""), Text(SorvanTestKeySpellings::InterleavedWith(Key, 8, "\\u200b")), TEXT("\"")},
		{"a soft hyphen every 8 characters", TEXT("<"), Text(SorvanTestKeySpellings::InterleavedWith(Key, 8, "\u00AD")), TEXT(">")},
		{"a NUL every 8 characters", TEXT("<"), Text(SorvanTestKeySpellings::InterleavedWith(Key, 8, std::string(1, '\0'))), TEXT(">")},
		{"a run of NULs every 4 characters", TEXT("<"), Text(SorvanTestKeySpellings::InterleavedWith(Key, 4, std::string(5, '\0'))), TEXT(">")},
		{"a NUL every 8 characters, JSON-escaped", TEXT("\""), Text(SorvanTestKeySpellings::InterleavedWith(Key, 8, "\\u0000")), TEXT("\"")},
		{"a bell, DEL and a C1 control every 8 characters", TEXT("<"), Text(SorvanTestKeySpellings::InterleavedWith(Key, 8, "\a\x7F\u009F")), TEXT(">")},
		{"hex after a NUL and a tab", Text(std::string("\0\t", 2)), Text(SorvanTestKeySpellings::EachByteJoined(Key, "%02x", "")), TEXT(";")},
		{"decimal bytes in lists joined by +", TEXT("key = ["), Text(ByteListsJoinedByPlus("%d")), TEXT("];")},
		{"C octal bytes in lists joined by +", TEXT("key = ["), Text(ByteListsJoinedByPlus("0%o")), TEXT("];")},
		{"decimal bytes parted by NULs", TEXT("Secret=("), Text(SorvanTestKeySpellings::EachByteJoined(Key, "%d", std::string(1, '\0'))), TEXT(")")},
		{"fullwidth", TEXT("<"), Fullwidth(), TEXT(">")},
		{"8-character literals joined by commas", TEXT("['"), Text(Literals(8, "'", ", ")), TEXT("']")},
		{"8-character literals joined by adjacent quotes", TEXT("\""), Text(Literals(8, "\"", " ")), TEXT("\"")},
		{"8-character literals joined by +", TEXT("k = \""), Text(Literals(8, "\"", " + ")), TEXT("\";")},
		{"single characters in a list", TEXT("['"), Text(Literals(1, "'", ",")), TEXT("']")},
		{"8-character literals joined by + in JSON text", TEXT("\"k = \\\""), Text(Literals(8, "\\\"", " + ")), TEXT("\\\";\"")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Result = SorvanixSecretScrub::Scrub(TEXT("before: ") + Case.Frame + Case.Spelling + Case.FrameEnd + TEXT(" :after"), {Text(Key)});
		EXPECT_TEXT_EQ(Result, TEXT("before: ") + Case.Frame + TEXT("[redacted]") + Case.FrameEnd + TEXT(" :after")) << Case.What;
	}
}

// A hex dump whose bytes run together at one place ("0x70x69", each part a byte short of a piece)
// reads as a reader reads it, "70" then "69": the bytes before are taken out as well as those after,
// the first one's prefix with them (its "0" would read as a digit), and what is left reads as no
// piece when it is scrubbed again.
TEST(SecretFragmentTest, HexBytesRunTogetherAreReadAsAReaderReadsThem)
{
	using SorvanTestKeySpellings::EachByte;
	// A key of no provider's kind: all of it is secret, and these 16 bytes of it are a piece.
	const std::string Unprefixed = "x" + Key.substr(1);
	const std::string Before = EachByte(Unprefixed.substr(1, 8), "0x%02x, ");
	const std::string After = EachByte(Unprefixed.substr(9, 8), "0x%02x, ");
	ASSERT_EQ(Before.substr(Before.size() - 4), "70, ");
	const FString Dump = Text("{" + Before.substr(0, Before.size() - 2) + After.substr(1) + "}");
	const FString Result = SorvanixSecretScrub::Scrub(Dump, {Text(Unprefixed)});
	EXPECT_TEXT_EQ(Result, FString(TEXT("{[redacted], }")));
	EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(Result, {Text(Unprefixed)}), Result);
}

// What a scrub leaves reads as no piece when it is scrubbed again: the letters of the mark it leaves
// join neither the hex digits after it nor those before, and a cut that ends inside a number too long
// to be a byte takes the rest of that number where the rest alone would read as a byte. Spellings of
// the key's prefix with less of its secret part than a piece are no key and stay, as they stay when
// scrubbed again.
TEST(SecretFragmentTest, AScrubbedTextScrubbedAgainStays)
{
	const FString LongKey = TEXT("sk-ant-api03-Zq9x1AbCdEfGh7Lw8Rt2");
	const struct
	{
		const char* What;
		FString Text;
		FString Scrubbed;
	} Cases[] = {
		{"the key's hex with a byte left out, half of its secret part",
			TEXT("hex 6e742d61706930335a7139783141624 end"), TEXT("hex 6e742d61706930335a7139783141624 end")},
		{"the key's hex running into an octal list of its secret part, the number between too long to be a byte",
			TEXT("d61706930332d5a713063, 055, 0132, 0161, 071, 0170, 061, 0101, 0142, 0103, 0144, 0105, 0146, 0107, 0150, 067, 0114, 0167}"),
			TEXT("d61706930332d5a713063, [redacted]}")},
		{"an octal list of one character less of its secret part than a piece, then a long number",
			TEXT("0, 063, 055, 0132, 0161, 071, 0170, 061, 0101, 0142, 0103, 0144, 0105, 0146, 0107, 0150, 067, 0114, 01677831416243644566476837 end"),
			TEXT("0, 063, 055, 0132, 0161, 071, 0170, 061, 0101, 0142, 0103, 0144, 0105, 0146, 0107, 0150, 067, 0114, 01677831416243644566476837 end")},
		{"a decimal list before a cut inside a long number",
			TEXT("51,45,90,113,57,120,49,65,98,67,100,69,102,71,104,55163153055141156164055141160151060063055132161071170061101142103144105146107150067114167070122164062 end"),
			TEXT("51,45,90,113,57,120,49,65,98,67,100,69,102,71,104,[redacted] end")},
		{"hex digits after the mark past a separator, which the mark's last letter would begin",
			TEXT("token: sk-ant-api03-Zq9x1AbCdEfGh7Lw8Rt2, 5a7139783141624"), TEXT("token: [redacted], 5a7139783141624")},
		{"UTF-16 escapes and hex of the key's prefix alone",
			TEXT("\\06b\\u002d\\u0061\\u006e\\u0x736b2d616e742d6170693033"), TEXT("\\06b\\u002d\\u0061\\u006e\\u0x736b2d616e742d6170693033")},
		{"percent escapes of the prefix, then part of its secret part",
			TEXT("x %6B%2D%61%6E%74%2D%61%70%6api03-Zq9x1AbCdE"), TEXT("x %6B%2D%61%6E%74%2D%61%70%6api03-Zq9x1AbCdE")},
		{"references to part of its secret part, then the key's decimal bytes",
			TEXT("&#45;&#97;&#110;&#116;&#45;&#97;&#112;&#105;&#48;&#51;&#45;&#90;&#113;&#57;&#120;&#49;&#65;&#98;&#67;&#100;115,107,45,97,110,116,45,97,112,105,48,51,45,90,113,57,120,49,65,98,67,100,69,102,71,104,55,76,119,56,82,116,50"),
			TEXT("&#45;&#97;&#110;&#116;&#45;&#97;&#112;&#105;&#48;&#51;&#45;&#90;&#113;&#57;&#120;&#49;&#65;&#98;&#67;&#100;[redacted]")},
	};
	for (const auto& Case : Cases)
	{
		const FString Result = SorvanixSecretScrub::Scrub(Case.Text, {LongKey});
		EXPECT_TEXT_EQ(Result, Case.Scrubbed) << Case.What;
		EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(Result, {LongKey}), Result) << Case.What;
	}
}

// Lists of numbers and joined literals that hold no key stay as they are.
TEST(SecretFragmentTest, ListsAndLiteralsWithoutAKeyStay)
{
	const std::vector<std::string> Texts = {
		"int Values[] = {115, 107, 45, 97, 110, 116, 45, 97, 112, 105, 48, 51, 45, 90, 113};",
		"[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30]",
		"{\"type\":\"Buffer\",\"data\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,255,255,255,255]}",
		"const char* Name = \"Player\" + \"Controller\" + \"Component\" + \"Base\";",
		"['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q']",
		"\xEF\xBC\xA8\xEF\xBD\x85\xEF\xBD\x8C\xEF\xBD\x8C\xEF\xBD\x8F \xE2\x80\x8B\xC2\xAD 0163, 0153, 0377, 0400",
	};
	for (const std::string& Kept : Texts)
	{
		EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(Text(Kept), {Text(Key)}), Text(Kept)) << Kept;
	}
}

// A key too short for pieces (a short custom service key) is taken out whole where it stands, written
// as it is or with its characters escaped, its frame kept; a reading of its bytes (decimal, base64),
// one that drops invisible marks, blanks or the quotes of joined literals, or that folds its letters,
// is another text, and so is one character off.
TEST(SecretFragmentTest, ShortKeysAreTakenOutWholeWhereTheyStand)
{
	const FString Short = TEXT("cK7-q2Wz9mXr");
	FString Fullwidth;
	for (const TCHAR Char : Short)
	{
		Fullwidth.AppendChar(TCHAR(Char + 0xFEE0));
	}
	struct FCase
	{
		const char* What;
		FString Frame;
		FString Spelling;
		FString FrameEnd;
		bool bTaken;
	};
	const FCase Cases[] = {
		{"as it is", TEXT("<"), Short, TEXT(">"), true},
		{"escaped", TEXT("\""), TEXT("cK7\\u002dq2Wz9m%58r"), TEXT("\""), true},
		{"decimal bytes", TEXT("Secret=("), TEXT("99,75,55,45,113,50,87,122,57,109,88,114"), TEXT(")"), false},
		{"base64", TEXT("<"), TEXT("Y0s3LXEyV3o5bVhy"), TEXT(">"), false},
		{"zero-width spaces inside", TEXT("<"), Text("cK7-\u200Bq2Wz\u200B9mXr"), TEXT(">"), false},
		{"a soft hyphen inside", TEXT("<"), Text("cK7-q2\u00ADWz9mXr"), TEXT(">"), false},
		{"a zero-width space, JSON-escaped", TEXT("\""), TEXT("cK7-q2\\u200bWz9mXr"), TEXT("\""), false},
		{"fullwidth", TEXT("<"), Fullwidth, TEXT(">"), false},
		{"literals joined by commas", TEXT("['"), TEXT("cK7-', 'q2Wz', '9mXr"), TEXT("']"), false},
		{"literals joined by +", TEXT("k = \""), TEXT("cK7-q2\" + \"Wz9mXr"), TEXT("\";"), false},
		{"other letter case", TEXT("<"), TEXT("CK7-Q2WZ9MXR"), TEXT(">"), false},
		{"one character off, a zero-width space inside", TEXT("<"), Text("cK7-\u200Bq2Wz9mXs"), TEXT(">"), false},
		{"all but its last character, fullwidth", TEXT("<"), Fullwidth.LeftChop(1), TEXT(">"), false},
		{"one byte off, decimal", TEXT("Secret=("), TEXT("99,75,55,45,113,50,87,122,57,109,88,115"), TEXT(")"), false},
	};
	for (const FCase& Case : Cases)
	{
		const FString Input = TEXT("before: ") + Case.Frame + Case.Spelling + Case.FrameEnd + TEXT(" :after");
		const FString Expected = Case.bTaken ? TEXT("before: ") + Case.Frame + TEXT("[redacted]") + Case.FrameEnd + TEXT(" :after") : Input;
		EXPECT_TEXT_EQ(SorvanixSecretScrub::Scrub(Input, {Short}), Expected) << Case.What;
	}
}

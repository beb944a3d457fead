/*
 * Builds JSON objects in memory, or streams them by hand through a writer, and compares the pretty
 * and condensed output byte for byte with expected text. Every Pretty or Condensed call also
 * checks the UTF-8 writer against the UTF-16 writer, so each expectation holds for both. The tests
 * cover the layout of objects and arrays, empty roots, an initial indent, an unfinished document,
 * string escaping at every offset, the UTF-8 encoding of each kind of code unit, number formatting
 * with read-back, numbers kept as text, and where UTF-8 text lands in a memory stream that already
 * holds bytes.
 */
#include "JsonTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using JsonTest::Condensed;
using JsonTest::Pretty;

namespace
{
	// Builds a root with success set to false and an error object holding a code, a message and a
	// suggestions array; an empty Suggestions gives an empty array, not a missing field.
	TSharedRef<FJsonObject> MakeFailureEnvelope(const FString& Code, const FString& Message, const TArray<FString>& Suggestions)
	{
		TSharedRef<FJsonObject> Error = MakeShared<FJsonObject>();
		Error->SetStringField(TEXT("error_code"), Code);
		Error->SetStringField(TEXT("message"), Message);
		TArray<TSharedPtr<FJsonValue>> List;
		for (const FString& Suggestion : Suggestions)
		{
			List.Add(MakeShared<FJsonValueString>(Suggestion));
		}
		Error->SetArrayField(TEXT("suggestions"), List);
		TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetBoolField(TEXT("success"), false);
		Root->SetObjectField(TEXT("error"), Error);
		return Root;
	}
}

TEST(JsonWriter, SuccessEnvelopeWithDataIsByteExact)
{
	TSharedRef<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("blueprint"), TEXT("/Game/BP_Door"));
	// The whole number 12 must be written without a fraction, and 0.5 as 0.5.
	Data->SetNumberField(TEXT("node_count"), 12);
	Data->SetNumberField(TEXT("scale"), 0.5);
	TArray<TSharedPtr<FJsonValue>> Graphs;
	Graphs.Add(MakeShared<FJsonValueString>(TEXT("EventGraph")));
	Graphs.Add(MakeShared<FJsonValueString>(TEXT("OpenDoor")));
	Data->SetArrayField(TEXT("graphs"), Graphs);
	TArray<TSharedPtr<FJsonValue>> Position;
	Position.Add(MakeShared<FJsonValueNumber>(-320));
	Position.Add(MakeShared<FJsonValueNumber>(48));
	Data->SetArrayField(TEXT("position"), Position);
	Data->SetArrayField(TEXT("warnings"), TArray<TSharedPtr<FJsonValue>>());
	Data->SetObjectField(TEXT("extra"), MakeShared<FJsonObject>());
	Data->SetBoolField(TEXT("compiled"), true);

	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetBoolField(TEXT("success"), true);
	Root->SetObjectField(TEXT("data"), Data);

	// In the pretty layout an object value opens on its own line under its key, and an empty
	// object still spans two lines. An array of strings puts one element per line, while an array
	// of numbers stays on one line with spaces inside the brackets. An empty array stays as [].
	// Lines end in CRLF and indent with tabs.
	EXPECT_EQ(Pretty(Root),
		"{\r\n"
		"\t\"success\": true,\r\n"
		"\t\"data\":\r\n"
		"\t{\r\n"
		"\t\t\"blueprint\": \"/Game/BP_Door\",\r\n"
		"\t\t\"node_count\": 12,\r\n"
		"\t\t\"scale\": 0.5,\r\n"
		"\t\t\"graphs\": [\r\n"
		"\t\t\t\"EventGraph\",\r\n"
		"\t\t\t\"OpenDoor\"\r\n"
		"\t\t],\r\n"
		"\t\t\"position\": [ -320, 48 ],\r\n"
		"\t\t\"warnings\": [],\r\n"
		"\t\t\"extra\":\r\n"
		"\t\t{\r\n"
		"\t\t},\r\n"
		"\t\t\"compiled\": true\r\n"
		"\t}\r\n"
		"}");
	// The condensed form drops all whitespace but keeps the same member order.
	EXPECT_EQ(Condensed(Root),
		"{\"success\":true,\"data\":{\"blueprint\":\"/Game/BP_Door\",\"node_count\":12,\"scale\":0.5,"
		"\"graphs\":[\"EventGraph\",\"OpenDoor\"],\"position\":[-320,48],\"warnings\":[],\"extra\":{},\"compiled\":true}}");
}

TEST(JsonWriter, FailureEnvelopeIsByteExact)
{
	const TSharedRef<FJsonObject> Root = MakeFailureEnvelope(TEXT("GRAPH_NOT_FOUND"), TEXT("Graph 'Foo' not found"),
		{TEXT("Common graph names: EventGraph, or function/macro names"), TEXT("Read the blueprint with describe mode to see available graphs")});
	EXPECT_EQ(Pretty(Root),
		"{\r\n"
		"\t\"success\": false,\r\n"
		"\t\"error\":\r\n"
		"\t{\r\n"
		"\t\t\"error_code\": \"GRAPH_NOT_FOUND\",\r\n"
		"\t\t\"message\": \"Graph 'Foo' not found\",\r\n"
		"\t\t\"suggestions\": [\r\n"
		"\t\t\t\"Common graph names: EventGraph, or function/macro names\",\r\n"
		"\t\t\t\"Read the blueprint with describe mode to see available graphs\"\r\n"
		"\t\t]\r\n"
		"\t}\r\n"
		"}");

	// With no suggestions the array is written as [] on its key's line.
	const TSharedRef<FJsonObject> NoSuggestions = MakeFailureEnvelope(TEXT("SAVE_FAILED"), TEXT("Could not save"), {});
	EXPECT_EQ(Pretty(NoSuggestions),
		"{\r\n"
		"\t\"success\": false,\r\n"
		"\t\"error\":\r\n"
		"\t{\r\n"
		"\t\t\"error_code\": \"SAVE_FAILED\",\r\n"
		"\t\t\"message\": \"Could not save\",\r\n"
		"\t\t\"suggestions\": []\r\n"
		"\t}\r\n"
		"}");
	EXPECT_EQ(Condensed(NoSuggestions), "{\"success\":false,\"error\":{\"error_code\":\"SAVE_FAILED\",\"message\":\"Could not save\",\"suggestions\":[]}}");
}

// The validation envelope streamed by hand must come out the same as the object serialised.
TEST(JsonWriter, ValidationEnvelopeStreamedMatchesSerialisedObject)
{
	// The second suggestion holds a non-ASCII character, quotes and a tab, so escaping and UTF-8
	// encoding are part of both matches.
	const TArray<FString> Suggestions = {TEXT("Field 'blueprint': 'blueprint' is required and must be non-empty"),
		TEXT("Field 'operations[0].action': Node \u2014 \"quoted\"\tand tab")};
	const char* Expected =
		"{\r\n"
		"\t\"success\": false,\r\n"
		"\t\"error\":\r\n"
		"\t{\r\n"
		"\t\t\"error_code\": \"VALIDATION_ERROR\",\r\n"
		"\t\t\"message\": \"'blueprint' is required and must be non-empty\",\r\n"
		"\t\t\"suggestions\": [\r\n"
		"\t\t\t\"Field 'blueprint': 'blueprint' is required and must be non-empty\",\r\n"
		"\t\t\t\"Field 'operations[0].action': Node \xE2\x80\x94 \\\"quoted\\\"\\tand tab\"\r\n"
		"\t\t]\r\n"
		"\t}\r\n"
		"}";

	EXPECT_EQ(Pretty(MakeFailureEnvelope(TEXT("VALIDATION_ERROR"), TEXT("'blueprint' is required and must be non-empty"), Suggestions)), Expected);

	FString Out;
	// The same document is written call by call with the default writer, whose output matches the
	// pretty text; the key-less WriteValue inside the array adds elements.
	TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Out);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("success"), false);
	Writer->WriteObjectStart(TEXT("error"));
	Writer->WriteValue(TEXT("error_code"), TEXT("VALIDATION_ERROR"));
	Writer->WriteValue(TEXT("message"), FString(TEXT("'blueprint' is required and must be non-empty")));
	Writer->WriteArrayStart(TEXT("suggestions"));
	for (const FString& Suggestion : Suggestions)
	{
		Writer->WriteValue(Suggestion);
	}
	Writer->WriteArrayEnd();
	Writer->WriteObjectEnd();
	Writer->WriteObjectEnd();
	// Close reports success here because each start has been matched by its end; the unfinished
	// document further down shows the opposite.
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(ToUtf8(Out), Expected);
}

TEST(JsonWriter, NestingLayout)
{
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	TArray<TSharedPtr<FJsonValue>> Items;
	for (int32 Id = 1; Id <= 2; ++Id)
	{
		TSharedRef<FJsonObject> Item = MakeShared<FJsonObject>();
		Item->SetNumberField(TEXT("id"), Id);
		Items.Add(MakeShared<FJsonValueObject>(Item));
	}
	Root->SetArrayField(TEXT("items"), Items);
	TArray<TSharedPtr<FJsonValue>> Inner;
	Inner.Add(MakeShared<FJsonValueNumber>(1));
	TArray<TSharedPtr<FJsonValue>> Outer;
	Outer.Add(MakeShared<FJsonValueArray>(Inner));
	Outer.Add(MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>()));
	Root->SetArrayField(TEXT("grid"), Outer);
	TArray<TSharedPtr<FJsonValue>> Mixed;
	Mixed.Add(MakeShared<FJsonValueNumber>(1));
	Mixed.Add(MakeShared<FJsonValueString>(TEXT("x")));
	Mixed.Add(MakeShared<FJsonValueNull>());
	Root->SetArrayField(TEXT("mixed"), Mixed);

	// Objects inside an array open on lines of their own, and a nested array of numbers stays
	// inline as [ 1 ]. An array that starts with a number keeps that element on the bracket's
	// line, puts each later element on its own line, and closes after the last one.
	EXPECT_EQ(Pretty(Root),
		"{\r\n"
		"\t\"items\": [\r\n"
		"\t\t{\r\n"
		"\t\t\t\"id\": 1\r\n"
		"\t\t},\r\n"
		"\t\t{\r\n"
		"\t\t\t\"id\": 2\r\n"
		"\t\t}\r\n"
		"\t],\r\n"
		"\t\"grid\": [\r\n"
		"\t\t[ 1 ],\r\n"
		"\t\t[]\r\n"
		"\t],\r\n"
		"\t\"mixed\": [ 1,\r\n"
		"\t\t\"x\",\r\n"
		"\t\tnull ]\r\n"
		"}");
	EXPECT_EQ(Condensed(Root), "{\"items\":[{\"id\":1},{\"id\":2}],\"grid\":[[1],[]],\"mixed\":[1,\"x\",null]}");
}

TEST(JsonWriter, EmptyRootsAndInitialIndent)
{
	// Even an empty root object prints its two braces on separate lines in the pretty form.
	EXPECT_EQ(Pretty(MakeShared<FJsonObject>()), "{\r\n}");
	EXPECT_EQ(Condensed(MakeShared<FJsonObject>()), "{}");

	FString Out;
	// With an initial indent of 2, the body sits two levels deeper and the closing brace two tabs
	// in, but the opening brace gets no tabs.
	TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Out, 2);
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetStringField(TEXT("a"), TEXT("b"));
	FJsonSerializer::Serialize(Root, Writer);
	EXPECT_EQ(ToUtf8(Out), "{\r\n\t\t\t\"a\": \"b\"\r\n\t\t}");

	FString ArrayOut;
	TArray<TSharedPtr<FJsonValue>> Elements;
	Elements.Add(MakeShared<FJsonValueBoolean>(false));
	// The array overload of Serialize writes a root array with the condensed policy.
	FJsonSerializer::Serialize(Elements, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&ArrayOut));
	EXPECT_EQ(ToUtf8(ArrayOut), "[false]");
}

TEST(JsonWriter, IncompleteDocumentDoesNotCloseCleanly)
{
	FString Out;
	TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Out);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("a"), 1);
	// Close returns false while the object is still open, and the text written so far stays in Out
	// without a closing brace.
	EXPECT_FALSE(Writer->Close());
	EXPECT_EQ(ToUtf8(Out), "{\r\n\t\"a\": 1");
}

TEST(JsonWriter, StringEscapes)
{
	struct FCase
	{
		FString Input;
		const char* Expected;
	};
	const FCase Cases[] = {
		{TEXT("plain"), "\"plain\""},
		{TEXT("say \"hi\""), "\"say \\\"hi\\\"\""},
		{TEXT("back\\slash"), "\"back\\\\slash\""},
		{TEXT("a/b"), "\"a/b\""},
		{TEXT("\b\f\n\r\t"), "\"\\b\\f\\n\\r\\t\""},
		{FString(1, TEXT("\x01")) + TEXT("\x1f") + TEXT("\x7f"), "\"\\u0001\\u001f\x7f\""},
		{TEXT("caf\u00e9 \u2014 \U0001F600"), "\"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80\""},
	};
	for (const FCase& Case : Cases)
	{
		TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetStringField(Case.Input, Case.Input);
		const std::string Quoted = Case.Expected;
		EXPECT_EQ(Condensed(Root), "{" + Quoted + ":" + Quoted + "}") << ToUtf8(Case.Input);
	}
}

// Plain runs are scanned several code units at a time: an escape at any offset of a longer text,
// next to non-ASCII and the last code units before and after the control range, must come out
// exactly, and read back to the same text.
TEST(JsonWriter, EscapeAtEveryOffsetRoundTrips)
{
	struct FSpecial
	{
		TCHAR Char;
		const char* Escaped;
	};
	const FSpecial Specials[] = {{TCHAR('"'), "\\\""}, {TCHAR('\\'), "\\\\"}, {TCHAR('\n'), "\\n"}, {TCHAR(0x01), "\\u0001"},
		{TCHAR(0x1F), "\\u001f"}, {TCHAR(0x20), " "}, {TCHAR(0xE9), "\xC3\xA9"}};
	for (const FSpecial& Special : Specials)
	{
		for (int32 Offset = 0; Offset < 21; ++Offset)
		{
			FString Text;
			std::string Expected = "\"";
			for (int32 Index = 0; Index < 21; ++Index)
			{
				// With a quote at Offset 2, Text is a, b, quote, d, and so on; Expected puts the
				// escaped form at the same spot and the letter 'a' + Index everywhere else.
				Text.AppendChar(Index == Offset ? Special.Char : TCHAR('a' + Index));
				Expected += Index == Offset ? std::string(Special.Escaped) : std::string(1, char('a' + Index));
			}
			Expected += "\"";
			TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
			Root->SetStringField(TEXT("k"), Text);
			const std::string Written = Condensed(Root);
			ASSERT_EQ(Written, "{\"k\":" + Expected + "}") << "offset " << Offset;
			// Reading the written text back must give the original units, which checks that the
			// writer's escapes agree with the reader.
			const TSharedPtr<FJsonObject> Back = JsonTest::ParseObject(FString(Written.c_str()));
			ASSERT_TRUE(Back.IsValid());
			ASSERT_TRUE(Back->GetStringField(TEXT("k")).Equals(Text)) << "offset " << Offset;
		}
	}
}

// The UTF-8 writer encodes as it escapes: every boundary of its eight-unit steps, each encoded
// length, surrogate pairs, lone surrogates (U+FFFD, as the engine's conversion gives) and a high
// surrogate cut off by an escape or by the end of the text. Condensed() checks the UTF-8 writer
// against the UTF-8 form of the UTF-16 writer's text; the expected bytes pin both.
TEST(JsonWriter, Utf8WriterEncodesEveryCodeUnitAtEveryOffset)
{
	struct FCase
	{
		std::u16string Units;
		const char* Written;
	};
	// Each case pairs UTF-16 units with the UTF-8 bytes expected for them; every lone surrogate,
	// and a high surrogate cut off by an escape, comes out as the same three-byte replacement.
	const FCase Cases[] = {
		{u"\u0080", "\xC2\x80"},
		{u"\u07FF", "\xDF\xBF"},
		{u"\u0800", "\xE0\xA0\x80"},
		{u"\uFFFF", "\xEF\xBF\xBF"},
		{u"\U0001F600", "\xF0\x9F\x98\x80"},
		{u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
		{std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD"},
		{std::u16string(1, char16_t(0xDE00)), "\xEF\xBF\xBD"},
		{std::u16string(1, char16_t(0xD83D)) + u"\n", "\xEF\xBF\xBD\\n"},
		{std::u16string(1, char16_t(0xDE00)) + std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD\xEF\xBF\xBD"},
		{u"\u00e9\"\u2014", "\xC3\xA9\\\"\xE2\x80\x94"},
		{std::u16string(1, u'\0'), "\\u0000"},
	};
	for (const FCase& Case : Cases)
	{
		for (int32 Offset = 0; Offset <= 20; ++Offset)
		{
			for (const bool bAtEnd : {false, true})
			{
				// Offsets 0 through 20 move the case across every position within the eight-unit
				// steps. When bAtEnd is false, sixteen more plain units follow, so a full step
				// comes after the case; when it is true, the case ends the text.
				const std::u16string Units = std::u16string(size_t(Offset), u'a') + Case.Units + (bAtEnd ? u"" : u"0123456789abcdef");
				const std::string Expected = std::string(size_t(Offset), 'a') + Case.Written + (bAtEnd ? "" : "0123456789abcdef");
				TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
				const FString Text(int32(Units.size()), Units.data());
				// Used as both key and value, so the key path through the writer is checked too.
				Root->SetStringField(Text, Text);
				ASSERT_EQ(Condensed(Root), "{\"" + Expected + "\":\"" + Expected + "\"}") << Case.Written << " at " << Offset;
			}
		}
	}
}

TEST(JsonWriter, NumberTexts)
{
	struct FCase
	{
		double Value;
		const char* Expected;
	};
	// These cases pin the switch to exponent form: 0.0001 stays plain but 0.00001 becomes 1e-05,
	// and 99999999999999984 stays whole while 1e17 becomes 1e+17. -0 keeps its sign, and NaN and
	// infinity, which JSON cannot hold, are written as null.
	const FCase Cases[] = {
		{0.0, "0"},
		{-0.0, "-0"},
		{3.0, "3"},
		{-42.0, "-42"},
		{0.1, "0.1"},
		{0.5, "0.5"},
		{-2.25, "-2.25"},
		{1.0 / 3.0, "0.3333333333333333"},
		{123456.789, "123456.789"},
		{0.0001, "0.0001"},
		{0.00001, "1e-05"},
		{1e300, "1e+300"},
		{-1.5e-300, "-1.5e-300"},
		{9007199254740992.0, "9007199254740992"},
		{9007199254740994.0, "9007199254740994"},
		{99999999999999984.0, "99999999999999984"},
		{1e17, "1e+17"},
		{1152921504606846976.0, "1.152921504606847e+18"},
		{std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
		{std::numeric_limits<double>::denorm_min(), "5e-324"},
		{std::numeric_limits<double>::quiet_NaN(), "null"},
		{std::numeric_limits<double>::infinity(), "null"},
	};
	for (const FCase& Case : Cases)
	{
		TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetNumberField(TEXT("n"), Case.Value);
		EXPECT_EQ(Condensed(Root), std::string("{\"n\":") + Case.Expected + "}") << Case.Expected;
		// What is written must read back to the same double.
		if (std::isfinite(Case.Value))
		{
			const TSharedPtr<FJsonObject> Back = JsonTest::ParseObject(FString(Condensed(Root).c_str()));
			ASSERT_TRUE(Back.IsValid());
			const double Read = Back->GetNumberField(TEXT("n"));
			EXPECT_EQ(Read, Case.Value) << Case.Expected;
			// signbit catches -0, which == cannot tell apart from 0.
			EXPECT_EQ(std::signbit(Read), std::signbit(Case.Value)) << Case.Expected;
		}
	}

	FString Out;
	// The integer overloads must write the full range of int64 and uint64 exactly, and a float is
	// formatted from its own value, so 0.1f comes out as 0.1 and not as the longer digits of its
	// widened double.
	TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
	Writer->WriteArrayStart();
	Writer->WriteValue(int32(-7));
	Writer->WriteValue(int64(-9223372036854775807LL - 1));
	Writer->WriteValue(uint64(18446744073709551615ULL));
	Writer->WriteValue(0.1f);
	Writer->WriteValue(1.5f);
	Writer->WriteArrayEnd();
	Writer->Close();
	EXPECT_EQ(ToUtf8(Out), "[-7,-9223372036854775808,18446744073709551615,0.1,1.5]");
}

TEST(JsonWriter, NumberKeptAsTextIsWrittenUnchanged)
{
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	// A number kept as text is written as its characters, so the digits beyond double precision
	// and the trailing zero of 1.50 survive; in an array with an ordinary number, the array still
	// prints on one line.
	Root->SetField(TEXT("big"), MakeShared<FJsonValueNumberString>(TEXT("12345678901234567890123")));
	TArray<TSharedPtr<FJsonValue>> List;
	List.Add(MakeShared<FJsonValueNumberString>(TEXT("1.50")));
	List.Add(MakeShared<FJsonValueNumber>(2));
	Root->SetArrayField(TEXT("list"), List);
	EXPECT_EQ(Pretty(Root), "{\r\n\t\"big\": 12345678901234567890123,\r\n\t\"list\": [ 1.50, 2 ]\r\n}");
}

// The UTF-8 writer hands its finished text to an empty memory stream as it is; a stream that already
// holds bytes, or was moved on, keeps what the text does not overwrite and gets the text at its position.
TEST(JsonWriter, Utf8TextReachesMemoryStreamsWhateverTheyHeld)
{
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	// Over seventy thousand single-byte units followed by one unit that takes two bytes in UTF-8,
	// so the text is long and its UTF-8 length differs from its code-unit count.
	Root->SetStringField(TEXT("text"), FString::ChrN(70000, TEXT('x')) + TEXT("\u00e9"));
	const std::string Json = Condensed(Root);
	struct FCase
	{
		const char* Name;
		std::string Held;
		int64 SeekTo;
	};
	// Held is what the byte array holds before writing, and SeekTo is where the stream is placed.
	// In the last case the stream is placed 3 past the end of an empty array, so the array must
	// grow to hold the text after those positions.
	const FCase Cases[] = {
		{"empty stream", "", 0},
		{"stream holding bytes", "prefix-", 7},
		{"stream moved back over more bytes than the text", std::string(Json.size() + 5, 'o'), 0},
		{"stream moved past its start", "", 3},
	};
	for (const FCase& Case : Cases)
	{
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Case.Held.data()), int32(Case.Held.size()));
		FMemoryWriter Stream(Bytes);
		Stream.Seek(Case.SeekTo);
		FJsonSerializer::Serialize(Root, TJsonWriterFactory<UTF8CHAR, TCondensedJsonPrintPolicy<UTF8CHAR>>::Create(&Stream));
		const std::string Written(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num()));
		// The text runs from SeekTo to TextEnd, and the array ends at whichever comes later,
		// TextEnd or the end of the held bytes. With "prefix-" and SeekTo 7, the text follows all
		// seven held bytes and nothing held lies beyond it.
		const size_t TextEnd = size_t(Case.SeekTo) + Json.size();
		ASSERT_EQ(Written.size(), std::max(Case.Held.size(), TextEnd)) << Case.Name;
		const size_t KeptBefore = std::min(size_t(Case.SeekTo), Case.Held.size());
		EXPECT_EQ(Written.substr(0, KeptBefore), Case.Held.substr(0, KeptBefore)) << Case.Name;
		EXPECT_EQ(Written.substr(size_t(Case.SeekTo), Json.size()), Json) << Case.Name;
		// Held bytes past the text's end survive unchanged, as in the case that held five more
		// bytes than the text.
		EXPECT_EQ(Written.substr(TextEnd), Case.Held.size() > TextEnd ? Case.Held.substr(TextEnd) : std::string()) << Case.Name;
		// Writing leaves the stream positioned just after the text.
		EXPECT_EQ(Stream.Tell(), int64(TextEnd)) << Case.Name;
	}
}

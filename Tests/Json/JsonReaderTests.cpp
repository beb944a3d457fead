/*
 * Drives the JSON reader through the JsonTest helpers, parsing text into objects or values and
 * checking the field types, numbers, strings, root-kind rules, error messages, depth limit and
 * duplicate-key handling that result. Several tests pass the parsed object back through Condensed,
 * so reading and writing are checked together: what is read must write out again in document order
 * with its code units intact. A failed parse comes back as an invalid pointer from ParseValue or
 * ParseObject, and ParseValue's optional out parameter carries the reader's message.
 */
#include "JsonTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>

using JsonTest::Condensed;
using JsonTest::ParseObject;
using JsonTest::ParseValue;

TEST(JsonReader, ReadsEveryKindOfValue)
{
	// Every kind of whitespace JSON allows surrounds the root, and the value mixes scalars, nested
	// arrays, an empty object and a nested object.
	const TSharedPtr<FJsonObject> Object = ParseObject(TEXT(" \r\n\t{ \"s\" : \"text\", \"n\": -12.5e1, \"i\": 0, \"t\": true, \"f\": false, \"z\": null,"
		"\"a\": [1, [2, []], {}], \"o\": {\"k\": \"v\"} } \r\n"));
	ASSERT_TRUE(Object.IsValid());
	EXPECT_EQ(ToUtf8(Object->GetStringField(TEXT("s"))), "text");
	// -12.5 times ten to the first is exactly -125, so exact equality holds with no rounding.
	EXPECT_EQ(Object->GetNumberField(TEXT("n")), -125.0);
	// The zero is checked by its type, so an integer written without a fraction is shown to read
	// as a Number.
	EXPECT_TRUE(Object->HasTypedField<EJson::Number>(TEXT("i")));
	EXPECT_TRUE(Object->GetBoolField(TEXT("t")));
	EXPECT_TRUE(Object->HasTypedField<EJson::Boolean>(TEXT("f")));
	EXPECT_TRUE(Object->HasTypedField<EJson::Null>(TEXT("z")));
	// Three elements: at this level the nested arrays and the empty object each count as one.
	EXPECT_EQ(Object->GetArrayField(TEXT("a")).Num(), 3);
	EXPECT_EQ(ToUtf8(Object->GetObjectField(TEXT("o"))->GetStringField(TEXT("k"))), "v");
	// Members come back in document order.
	EXPECT_EQ(Condensed(Object.ToSharedRef()), "{\"s\":\"text\",\"n\":-125,\"i\":0,\"t\":true,\"f\":false,\"z\":null,\"a\":[1,[2,[]],{}],\"o\":{\"k\":\"v\"}}");
}

TEST(JsonReader, RootKindDecidesWhichOverloadSucceeds)
{
	TSharedPtr<FJsonObject> Object;
	// An array root makes the object overload fail, and an object root makes the array overload
	// fail; neither converts one kind into the other.
	EXPECT_FALSE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("[1]")), Object));
	TArray<TSharedPtr<FJsonValue>> Array;
	EXPECT_FALSE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("{}")), Array));
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("[1, \"two\"]")), Array));
	ASSERT_EQ(Array.Num(), 2);
	EXPECT_EQ(ToUtf8(Array[1]->AsString()), "two");

	// ParseValue accepts any root kind, including a bare string with whitespace around it.
	const TSharedPtr<FJsonValue> Scalar = ParseValue(TEXT(" \"just text\" "));
	ASSERT_TRUE(Scalar.IsValid());
	EXPECT_EQ(ToUtf8(Scalar->AsString()), "just text");
	// -0 must parse as a number; == cannot tell its sign from 0.0, so only the value is checked
	// here.
	EXPECT_EQ(ParseValue(TEXT("-0"))->AsNumber(), 0.0);
}

TEST(JsonReader, StringEscapesAndSurrogatePairs)
{
	const TSharedPtr<FJsonValue> Value = ParseValue(TEXT("\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t \\u00e9\\u2014 \\ud83d\\ude00 \\u00E9\""));
	ASSERT_TRUE(Value.IsValid());
	const FString Text = Value->AsString();
	// Counted in code units: q, quote, space, b, backslash, space, s, slash, space, five controls,
	// space, two BMP characters, space, the pair (2), space and the last character give 22.
	EXPECT_TRUE(Text.Equals(FString(TEXT("q\" b\\ s/ \b\f\n\r\t \u00e9\u2014 \U0001F600 \u00e9"))));
	// The emoji is one surrogate pair of two UTF-16 code units.
	EXPECT_EQ(Text.Len(), 22);
	// Raw non-ASCII passes through untouched.
	EXPECT_TRUE(ParseValue(TEXT("\"\u00fc\u4e2d\""))->AsString().Equals(TEXT("\u00fc\u4e2d")));
}

// A NUL is a code unit like any other: it neither ends a string nor goes missing on the way back out.
TEST(JsonReader, StringsKeepTheirNuls)
{
	const FString Text = TEXT(R"({"k\u0000":"a\u0000b","only":"\u0000","both":"\u0000x\"\u0000"})");
	const TSharedPtr<FJsonObject> Object = ParseObject(Text);
	ASSERT_TRUE(Object.IsValid());
	const struct
	{
		const TCHAR* Key;
		int32 KeyLength;
		int32 Length;
		int32 NulAt;
	} Cases[] = {{TEXT("k\0"), 2, 3, 1}, {TEXT("only"), 4, 1, 0}, {TEXT("both"), 4, 4, 3}};
	for (const auto& Case : Cases)
	{
		// Built from an explicit length, because building it from the pointer as a C string would
		// stop at the NUL and give the key "k".
		const FString Key(Case.KeyLength, Case.Key);
		ASSERT_TRUE(Object->HasField(Key)) << Case.KeyLength;
		const FString Value = Object->GetStringField(Key);
		ASSERT_EQ(Value.Len(), Case.Length) << Case.KeyLength;
		EXPECT_EQ(Value[Case.NulAt], TCHAR(0)) << Case.KeyLength;
	}
	EXPECT_EQ(Condensed(Object.ToSharedRef()), ToUtf8(Text));
}

TEST(JsonReader, MalformedInputIsRefusedWithAMessage)
{
	// Each case breaks the grammar a different way: empty or blank input, trailing text or a
	// second root, trailing commas, a missing colon or comma, an unquoted key, unterminated
	// strings and containers, bad or short escapes, numbers outside JSON's grammar, and misspelled
	// or wrongly cased literals.
	const TCHAR* const Cases[] = {
		TEXT(""),
		TEXT("   "),
		TEXT("{} x"),
		TEXT("{}{}"),
		TEXT("[1,]"),
		TEXT("{\"a\":1,}"),
		TEXT("{\"a\" 1}"),
		TEXT("{a:1}"),
		TEXT("[1 2]"),
		TEXT("\"unterminated"),
		TEXT("[\"a\\"),
		TEXT("{\"a\":"),
		TEXT("[1"),
		TEXT("\"bad \\x escape\""),
		TEXT("\"bad \\u12G4\""),
		TEXT("\"short \\u12\""),
		TEXT("01"),
		TEXT("1."),
		TEXT(".5"),
		TEXT("1e"),
		TEXT("-"),
		TEXT("+1"),
		TEXT("tru"),
		TEXT("True"),
		TEXT("nul"),
		TEXT("NaN"),
	};
	for (const TCHAR* Case : Cases)
	{
		FString Error;
		// Both a failed parse and a non-empty message are required, so a case that fails without
		// explaining itself also fails the test.
		EXPECT_FALSE(ParseValue(Case, &Error).IsValid()) << ToUtf8(Case);
		EXPECT_FALSE(Error.IsEmpty()) << ToUtf8(Case);
	}

	FString Error;
	// The stray x is on the second line, and the message must end with its line and column in the
	// reader's own wording.
	ParseValue(TEXT("{\n  \"a\": 1 x\n}"), &Error);
	EXPECT_TRUE(Error.EndsWith(TEXT("Line: 2 Ch: 10"), ESearchCase::CaseSensitive)) << ToUtf8(Error);
}

TEST(JsonReader, NestingDepthIsBounded)
{
	FString Bomb;
	// One hundred thousand unclosed brackets: the reader must refuse them through its depth limit
	// and give a message.
	Bomb.Reserve(100000);
	for (int32 Index = 0; Index < 100000; ++Index)
	{
		Bomb.AppendChar(TCHAR('['));
	}
	FString Error;
	EXPECT_FALSE(ParseValue(Bomb, &Error).IsValid());
	EXPECT_FALSE(Error.IsEmpty());

	// Builds Depth nested one-member objects around the number 1; for example, Nested(2) is
	// {"a":{"a":1}}.
	const auto Nested = [](int32 Depth)
	{
		FString Text;
		for (int32 Index = 0; Index < Depth; ++Index)
		{
			Text += TEXT("{\"a\":");
		}
		Text += TEXT("1");
		for (int32 Index = 0; Index < Depth; ++Index)
		{
			Text += TEXT("}");
		}
		return Text;
	};
	// MaxDepth levels are accepted and one more is refused, which pins the limit to an exact
	// count.
	EXPECT_TRUE(ParseValue(Nested(FJsonReaderCore::MaxDepth)).IsValid());
	EXPECT_FALSE(ParseValue(Nested(FJsonReaderCore::MaxDepth + 1)).IsValid());
}

TEST(JsonReader, NumbersReadExactly)
{
	struct FCase
	{
		const TCHAR* Text;
		double Expected;
	};
	// Each result is compared with == against the double the compiler makes of the same literal.
	// 9007199254740993 is one past 2^53 and must round to ...992, and exponents out of range must
	// give infinity and zero instead of a failed parse.
	const FCase Cases[] = {
		{TEXT("0"), 0.0},
		{TEXT("-7"), -7.0},
		{TEXT("0.1"), 0.1},
		{TEXT("1E3"), 1000.0},
		{TEXT("2.5e-3"), 0.0025},
		{TEXT("123456789012345"), 123456789012345.0},
		{TEXT("9007199254740993"), 9007199254740992.0},
		{TEXT("12345678901234567890"), 12345678901234567890.0},
		{TEXT("1e400"), HUGE_VAL},
		{TEXT("1e-400"), 0.0},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonValue> Value = ParseValue(Case.Text);
		ASSERT_TRUE(Value.IsValid()) << ToUtf8(Case.Text);
		EXPECT_EQ(Value->AsNumber(), Case.Expected) << ToUtf8(Case.Text);
	}
}

TEST(JsonReader, DuplicateKeyKeepsFirstPlaceAndLastValue)
{
	// A repeated key leaves two members: "a" keeps its first position but takes 3, the value of
	// its second occurrence.
	const TSharedPtr<FJsonObject> Object = ParseObject(TEXT("{\"a\":1,\"b\":2,\"a\":3}"));
	ASSERT_TRUE(Object.IsValid());
	EXPECT_EQ(Object->Values.Num(), 2);
	EXPECT_EQ(Condensed(Object.ToSharedRef()), "{\"a\":3,\"b\":2}");
}

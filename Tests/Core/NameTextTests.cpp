/*
 * Tests for FName and FText. FName is checked for how it splits a trailing "_N" suffix into a
 * stored number, for case-insensitive identity and hashing while each name keeps its own casing
 * when printed, and for lexical ordering. FText is checked for the localization namespace and key
 * read back through FTextInspector, and for the output of Format and AsNumber. LOCTEXT_NAMESPACE
 * is defined before the tests so that every LOCTEXT here takes "CoreTests" as its namespace, and
 * it is undefined at the end.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>

#define LOCTEXT_NAMESPACE "CoreTests"

namespace
{
}

TEST(FNameTest, NumberSuffix)
{
	struct FCase
	{
		const TCHAR* Text;
		const char* PlainName;
		int32 InternalNumber;
	};
	// The stored number is the suffix plus one, so 0 means no number and "_0" is stored as 1. A
	// suffix is split off only when it is the text after the last underscore, follows a non-empty
	// base, has no leading zero, is not empty, and still fits after adding one. So 2147483646
	// becomes 2147483647, while 2147483647 and the 11-digit suffix stay in the plain name.
	const FCase Cases[] = {
		{TEXT("Foo_3"), "Foo", 4},
		{TEXT("Foo_0"), "Foo", 1},
		{TEXT("Foo_03"), "Foo_03", 0},
		{TEXT("Foo_"), "Foo_", 0},
		{TEXT("Foo"), "Foo", 0},
		{TEXT("_3"), "_3", 0},
		{TEXT("K2Node_CallFunction_12"), "K2Node_CallFunction", 13},
		{TEXT("Foo_99999999999"), "Foo_99999999999", 0},
		{TEXT("Foo_10"), "Foo", 11},
		{TEXT("Foo_2147483646"), "Foo", 2147483647},
		{TEXT("Foo_2147483647"), "Foo_2147483647", 0},
	};
	for (const FCase& Case : Cases)
	{
		const FName Name(Case.Text);
		EXPECT_EQ(ToUtf8(Name.GetPlainNameString()), Case.PlainName) << ToUtf8(Case.Text);
		EXPECT_EQ(Name.GetNumber(), Case.InternalNumber) << ToUtf8(Case.Text);
		// Whatever the split, ToString must reproduce the original text exactly.
		EXPECT_EQ(ToUtf8(Name.ToString()), ToUtf8(Case.Text));
	}
	const FName Base(TEXT("Node"));
	// NAME_EXTERNAL_TO_INTERNAL converts the visible number 7 to its stored form, so the name
	// prints as Node_7.
	const FName Numbered(Base, NAME_EXTERNAL_TO_INTERNAL(7));
	EXPECT_EQ(ToUtf8(Numbered.ToString()), "Node_7");
	// A number given in code is written as it is, a negative one with its sign; AppendString adds to the text.
	const TPair<int32, const char*> Numbers[] = {{0, "Node_0"}, {9, "Node_9"}, {100, "Node_100"}, {1234567890, "Node_1234567890"}, {-5, "Node_-5"}};
	for (const TPair<int32, const char*>& Number : Numbers)
	{
		FString Text(TEXT("at "));
		// The "at " prefix must survive, which shows that AppendString adds to the text rather
		// than overwriting it.
		FName(Base, NAME_EXTERNAL_TO_INTERNAL(Number.Key)).AppendString(Text);
		EXPECT_EQ(ToUtf8(Text), std::string("at ") + Number.Value);
	}
	// Equality ignores case in the base but includes the number, so node_7 equals Node_7. Foo_3
	// and Foo_0 differ from Foo because their stored numbers are 4 and 1, not 0.
	EXPECT_EQ(Numbered, FName(TEXT("node_7")));
	EXPECT_NE(FName(TEXT("Foo_3")), FName(TEXT("Foo")));
	EXPECT_NE(FName(TEXT("Foo_0")), FName(TEXT("Foo")));
}

TEST(FNameTest, CaseInsensitiveButCasePreserving)
{
	const FName Upper(TEXT("MyVariable"));
	const FName Lower(TEXT("myvariable"));
	EXPECT_EQ(Upper, Lower);
	// Names that are equal regardless of case must also hash equally, or map lookups would miss
	// them.
	EXPECT_EQ(GetTypeHash(Upper), GetTypeHash(Lower));
	EXPECT_EQ(ToUtf8(Upper.ToString()), "MyVariable");
	EXPECT_EQ(ToUtf8(Lower.ToString()), "myvariable");
	EXPECT_TRUE(Upper == TEXT("MYVARIABLE"));
	// The default name, empty text and "None" all give the none name, which prints as "None".
	EXPECT_TRUE(FName().IsNone());
	EXPECT_TRUE(FName(TEXT("")).IsNone());
	EXPECT_EQ(FName(NAME_None), FName(TEXT("None")));
	EXPECT_EQ(ToUtf8(FName().ToString()), "None");
	// FNAME_Find only looks up an existing entry, so text never added before yields None instead
	// of creating a new one.
	EXPECT_TRUE(FName(TEXT("NeverCreatedBefore_xyz"), FNAME_Find).IsNone());

	// Keys that differ only in case are the same key, so the second Add overwrites the value,
	// leaving one entry holding 2.
	TMap<FName, int32> Map;
	Map.Add(FName(TEXT("Speed")), 1);
	Map.Add(FName(TEXT("SPEED")), 2);
	EXPECT_EQ(Map.Num(), 1);
	EXPECT_EQ(Map.FindRef(FName(TEXT("speed"))), 2);
}

TEST(FNameTest, Ordering)
{
	TArray<FName> Names = {FName(TEXT("b")), FName(TEXT("Node_10")), FName(TEXT("A")), FName(TEXT("Node_2")), FName(TEXT("node"))};
	// LexicalLess ignores case and, for equal bases, orders by number value: node (no number)
	// comes first, then Node_2 before Node_10, which a character comparison would reverse.
	Names.Sort([](const FName& L, const FName& R) { return L.LexicalLess(R); });
	TArray<FString> Printed;
	for (const FName& Name : Names)
	{
		Printed.Add(Name.ToString());
	}
	EXPECT_EQ(ToUtf8(FString::Join(Printed, TEXT(","))), "A,b,node,Node_2,Node_10");
	// Compare also ignores case: abc sorts before ABD and equals ABC.
	EXPECT_LT(FName(TEXT("abc")).Compare(FName(TEXT("ABD"))), 0);
	EXPECT_EQ(FName(TEXT("abc")).Compare(FName(TEXT("ABC"))), 0);
}

TEST(FTextTest, LocalizedIdentityAndFormat)
{
	const FText Hello = LOCTEXT("HelloKey", "Hello");
	EXPECT_EQ(ToUtf8(Hello.ToString()), "Hello");
	// LOCTEXT takes its namespace from LOCTEXT_NAMESPACE, while NSLOCTEXT names the namespace
	// explicitly in the call.
	EXPECT_EQ(ToUtf8(FTextInspector::GetNamespace(Hello).GetValue()), "CoreTests");
	EXPECT_EQ(ToUtf8(FTextInspector::GetKey(Hello).GetValue()), "HelloKey");
	EXPECT_EQ(ToUtf8(*FTextInspector::GetSourceString(Hello)), "Hello");
	const FText Transaction = NSLOCTEXT("Sorvanix", "ManageBlueprint", "Sorvan: Manage Blueprint");
	EXPECT_EQ(ToUtf8(FTextInspector::GetNamespace(Transaction).GetValue()), "Sorvanix");
	// Text built with FromString has no key, so GetKey returns an unset optional.
	EXPECT_FALSE(FTextInspector::GetKey(FText::FromString(TEXT("x"))).IsSet());
	EXPECT_TRUE(FText::GetEmpty().IsEmpty());
	EXPECT_TRUE(FText().IsEmpty());
	EXPECT_TRUE(FText::FromString(TEXT("A")).EqualTo(FText::FromString(TEXT("A"))));
	// EqualTo is case-sensitive here, unlike FName equality.
	EXPECT_FALSE(FText::FromString(TEXT("A")).EqualTo(FText::FromString(TEXT("a"))));

	struct FCase
	{
		FText Actual;
		const char* Expected;
	};
	FFormatNamedArguments Named;
	Named.Add(TEXT("Name"), FText::FromString(TEXT("Ada")));
	// Named arguments accept plain numbers as well as FText, and 1234567 is printed with group
	// separators.
	Named.Add(TEXT("Count"), 1234567);
	// The rows cover: mixed argument types by position; named arguments; a reused placeholder,
	// plus one with no matching argument, which is left as written; a backtick escaping a brace;
	// an unknown name and a lone brace, both kept unchanged; FormatNamed taking its name and value
	// pairs inline. AsNumber groups thousands and keeps at most three fraction digits, so
	// -1234.56789 becomes -1,234.568.
	const FCase Cases[] = {
		{FText::Format(LOCTEXT("Ordered", "{0} + {1} = {2}"), 1, 2.5, FText::FromString(TEXT("3.5"))), "1 + 2.5 = 3.5"},
		{FText::Format(LOCTEXT("Named", "{Name} has {Count} items"), Named), "Ada has 1,234,567 items"},
		{FText::Format(LOCTEXT("Repeat", "{0}{0} {1}"), FText::FromString(TEXT("ab"))), "abab {1}"},
		{FText::Format(LOCTEXT("Escaped", "`{0`} {0}"), 5), "{0} 5"},
		{FText::Format(LOCTEXT("Unknown", "{Who} {"), Named), "{Who} {"},
		{FText::FormatNamed(LOCTEXT("FN", "{A}-{B}"), TEXT("A"), 1, TEXT("B"), FText::FromString(TEXT("b"))), "1-b"},
		{FText::AsNumber(-1234.56789), "-1,234.568"},
		{FText::AsNumber(1000), "1,000"},
		{FText::AsNumber(0.5f), "0.5"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(ToUtf8(Case.Actual.ToString()), Case.Expected);
	}
}

#undef LOCTEXT_NAMESPACE

#pragma once

#include "Containers/Array.h"
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "UObject/NameTypes.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

/**
 * Exact text comparison for tests. FString's and FName's == ignore case, as in the engine, so
 * EXPECT_EQ on two texts would pass for "true" against "TRUE"; EXPECT_TEXT_EQ compares code unit by
 * code unit (texts, names, and arrays of texts element by element) and prints both sides on failure.
 * EXPECT_TEXT_NE is its negation; EXPECT_TEXT_CONTAINS asks for a part of a text (or an element of an
 * array of texts) with the same case.
 */

/** Lets test failures print engine strings. */
inline void PrintTo(const FString& Value, std::ostream* Out)
{
	*Out << '"' << ToUtf8(Value) << '"';
}

inline void PrintTo(const FName& Value, std::ostream* Out)
{
	PrintTo(Value.ToString(), Out);
}

template <typename Allocator>
void PrintTo(const TArray<FString, Allocator>& Values, std::ostream* Out)
{
	*Out << '{';
	for (int32 Index = 0; Index < Values.Num(); ++Index)
	{
		*Out << (Index == 0 ? "" : ", ");
		PrintTo(Values[Index], Out);
	}
	*Out << '}';
}

namespace SorvanTestStrings
{
	inline bool IsSameText(const FString& Actual, const FString& Expected)
	{
		return Actual.Equals(Expected, ESearchCase::CaseSensitive);
	}

	template <typename ActualAllocator, typename ExpectedAllocator>
	bool IsSameText(const TArray<FString, ActualAllocator>& Actual, const TArray<FString, ExpectedAllocator>& Expected)
	{
		if (Actual.Num() != Expected.Num())
		{
			return false;
		}
		for (int32 Index = 0; Index < Actual.Num(); ++Index)
		{
			if (!IsSameText(Actual[Index], Expected[Index]))
			{
				return false;
			}
		}
		return true;
	}

	template <typename ActualType, typename ExpectedType>
	::testing::AssertionResult CompareText(const char* ActualExpression, const char* ExpectedExpression,
		const ActualType& Actual, const ExpectedType& Expected, bool bExpectSame)
	{
		if (IsSameText(Actual, Expected) == bExpectSame)
		{
			return ::testing::AssertionSuccess();
		}
		if (bExpectSame)
		{
			return ::testing::internal::EqFailure(ActualExpression, ExpectedExpression,
				::testing::PrintToString(Actual), ::testing::PrintToString(Expected), false);
		}
		return ::testing::AssertionFailure() << "Expected: (" << ActualExpression << ") != (" << ExpectedExpression
			<< "), actual: both are " << ::testing::PrintToString(Actual);
	}

	inline ::testing::AssertionResult TextEquals(
		const char* ActualExpression, const char* ExpectedExpression, const FString& Actual, const FString& Expected)
	{
		return CompareText(ActualExpression, ExpectedExpression, Actual, Expected, true);
	}

	/** Names compare by their text, number suffix included. */
	inline ::testing::AssertionResult TextEquals(
		const char* ActualExpression, const char* ExpectedExpression, const FName& Actual, const FName& Expected)
	{
		return CompareText(ActualExpression, ExpectedExpression, Actual.ToString(), Expected.ToString(), true);
	}

	template <typename ActualAllocator, typename ExpectedAllocator>
	::testing::AssertionResult TextEquals(const char* ActualExpression, const char* ExpectedExpression,
		const TArray<FString, ActualAllocator>& Actual, const TArray<FString, ExpectedAllocator>& Expected)
	{
		return CompareText(ActualExpression, ExpectedExpression, Actual, Expected, true);
	}

	inline ::testing::AssertionResult TextDiffers(
		const char* ActualExpression, const char* ExpectedExpression, const FString& Actual, const FString& Expected)
	{
		return CompareText(ActualExpression, ExpectedExpression, Actual, Expected, false);
	}

	template <typename ActualAllocator, typename ExpectedAllocator>
	::testing::AssertionResult TextDiffers(const char* ActualExpression, const char* ExpectedExpression,
		const TArray<FString, ActualAllocator>& Actual, const TArray<FString, ExpectedAllocator>& Expected)
	{
		return CompareText(ActualExpression, ExpectedExpression, Actual, Expected, false);
	}

	/** Whether Text holds Part with the same case (for an array: an element equal to Part). */
	inline bool HoldsText(const FString& Text, const FString& Part)
	{
		return Text.Contains(Part, ESearchCase::CaseSensitive);
	}

	template <typename Allocator>
	bool HoldsText(const TArray<FString, Allocator>& Texts, const FString& Part)
	{
		return Texts.ContainsByPredicate([&Part](const FString& Text) { return IsSameText(Text, Part); });
	}

	template <typename TextType>
	::testing::AssertionResult TextContains(
		const char* TextExpression, const char* PartExpression, const TextType& Text, const FString& Part)
	{
		if (HoldsText(Text, Part))
		{
			return ::testing::AssertionSuccess();
		}
		return ::testing::AssertionFailure() << TextExpression << " does not hold " << PartExpression << "\n  text: "
			<< ::testing::PrintToString(Text) << "\n  part: " << ::testing::PrintToString(Part);
	}

	/** Two lists of texts: the same length and every text equal, letter case counting. */
	inline ::testing::AssertionResult TextEquals(
		const char* ActualExpression, const char* ExpectedExpression, const TArray<FString>& Actual, const TArray<FString>& Expected)
	{
		bool bEqual = Actual.Num() == Expected.Num();
		for (int32 Index = 0; bEqual && Index < Actual.Num(); ++Index)
		{
			bEqual = Actual[Index].Equals(Expected[Index], ESearchCase::CaseSensitive);
		}
		if (bEqual)
		{
			return ::testing::AssertionSuccess();
		}
		auto Print = [](const TArray<FString>& Texts)
		{
			std::string Out = "[";
			for (const FString& Text : Texts)
			{
				Out += (Out.size() > 1 ? ", " : "") + ::testing::PrintToString(Text);
			}
			return Out + "]";
		};
		return ::testing::internal::EqFailure(ActualExpression, ExpectedExpression, Print(Actual), Print(Expected), false);
	}
}

#define EXPECT_TEXT_EQ(Actual, Expected) EXPECT_PRED_FORMAT2(SorvanTestStrings::TextEquals, Actual, Expected)
#define ASSERT_TEXT_EQ(Actual, Expected) ASSERT_PRED_FORMAT2(SorvanTestStrings::TextEquals, Actual, Expected)
#define EXPECT_TEXT_NE(Actual, Expected) EXPECT_PRED_FORMAT2(SorvanTestStrings::TextDiffers, Actual, Expected)
#define ASSERT_TEXT_NE(Actual, Expected) ASSERT_PRED_FORMAT2(SorvanTestStrings::TextDiffers, Actual, Expected)
#define EXPECT_TEXT_CONTAINS(Text, Part) EXPECT_PRED_FORMAT2(SorvanTestStrings::TextContains, Text, Part)
#define ASSERT_TEXT_CONTAINS(Text, Part) ASSERT_PRED_FORMAT2(SorvanTestStrings::TextContains, Text, Part)

/*
 * EXPECT_EQ/ASSERT_EQ/EXPECT_NE/ASSERT_NE on texts would compare with FString's case-blind ==, so
 * they do not compile: use EXPECT_TEXT_EQ/EXPECT_TEXT_NE. gtest's EQ helper calls CmpHelperEQ
 * unqualified, so argument-dependent lookup finds these more specialised deleted overloads beside
 * FString; its NE macros name ::testing::internal::CmpHelperNE, so those overloads live there.
 */
template <typename T>
::testing::AssertionResult CmpHelperEQ(const char*, const char*, const FString&, const T&) = delete;
template <typename T>
::testing::AssertionResult CmpHelperEQ(const char*, const char*, const T&, const FString&) = delete;
::testing::AssertionResult CmpHelperEQ(const char*, const char*, const FString&, const FString&) = delete;
template <typename A, typename T>
::testing::AssertionResult CmpHelperEQ(const char*, const char*, const TArray<FString, A>&, const T&) = delete;
template <typename T, typename A>
::testing::AssertionResult CmpHelperEQ(const char*, const char*, const T&, const TArray<FString, A>&) = delete;
template <typename A, typename B>
::testing::AssertionResult CmpHelperEQ(const char*, const char*, const TArray<FString, A>&, const TArray<FString, B>&) = delete;

namespace testing::internal
{
	template <typename T>
	AssertionResult CmpHelperNE(const char*, const char*, const FString&, const T&) = delete;
	template <typename T>
	AssertionResult CmpHelperNE(const char*, const char*, const T&, const FString&) = delete;
	AssertionResult CmpHelperNE(const char*, const char*, const FString&, const FString&) = delete;
	template <typename A, typename T>
	AssertionResult CmpHelperNE(const char*, const char*, const TArray<FString, A>&, const T&) = delete;
	template <typename T, typename A>
	AssertionResult CmpHelperNE(const char*, const char*, const T&, const TArray<FString, A>&) = delete;
	template <typename A, typename B>
	AssertionResult CmpHelperNE(const char*, const char*, const TArray<FString, A>&, const TArray<FString, B>&) = delete;
}

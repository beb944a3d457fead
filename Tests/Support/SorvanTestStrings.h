#pragma once

#include "Containers/Array.h"
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

/**
 * Exact text comparison for tests. FString's == ignores case, as in the engine, so EXPECT_EQ on two
 * texts would pass for "true" against "TRUE"; EXPECT_TEXT_EQ compares code unit by code unit and
 * prints both texts on failure.
 */

/** Lets test failures print engine strings. */
inline void PrintTo(const FString& Value, std::ostream* Out)
{
	*Out << '"' << TCHAR_TO_UTF8(*Value) << '"';
}

namespace SorvanTestStrings
{
	inline ::testing::AssertionResult TextEquals(
		const char* ActualExpression, const char* ExpectedExpression, const FString& Actual, const FString& Expected)
	{
		if (Actual.Equals(Expected, ESearchCase::CaseSensitive))
		{
			return ::testing::AssertionSuccess();
		}
		return ::testing::internal::EqFailure(ActualExpression, ExpectedExpression,
			::testing::PrintToString(Actual), ::testing::PrintToString(Expected), false);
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

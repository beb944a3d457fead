#pragma once

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"

#include <gtest/gtest.h>

#include <ostream>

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
}

#define EXPECT_TEXT_EQ(Actual, Expected) EXPECT_PRED_FORMAT2(SorvanTestStrings::TextEquals, Actual, Expected)
#define ASSERT_TEXT_EQ(Actual, Expected) ASSERT_PRED_FORMAT2(SorvanTestStrings::TextEquals, Actual, Expected)

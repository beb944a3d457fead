/*
 * Exercises FRegexPattern and FRegexMatcher. The tests find every match with its capture-group
 * text and offsets, and query a matcher before and after a match. They cover search limits, the
 * work limit that stops runaway backtracking, a deadline shared by matchers, long inputs, invalid
 * patterns and one pattern used from several threads. FindAll drives a matcher to its last match
 * and checks each group's text against its offsets. The table-driven test then compares those
 * results with expected begin and end offsets and groups.
 */
#include "Internationalization/Regex.h"
#include "HAL/PlatformTime.h"
#include "Misc/CString.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
	// End is exclusive, as Mid(Begin, End - Begin) in FindAll shows.
	struct FExpectedMatch
	{
		int32 Begin;
		int32 End;
		std::vector<FString> Groups; // group 1 onwards
	};

	struct FRegexCase
	{
		const char* Name;
		const TCHAR* Pattern;
		ERegexPatternFlags Flags;
		const TCHAR* Input;
		std::vector<FExpectedMatch> Matches;
	};

	// GroupCount comes from the caller, and the 100-match cap ends the loop even if matches
	// stopped advancing.
	std::vector<FExpectedMatch> FindAll(const FRegexPattern& Pattern, const FString& Input, int32 GroupCount)
	{
		std::vector<FExpectedMatch> Found;
		FRegexMatcher Matcher(Pattern, Input);
		while (Matcher.FindNext() && Found.size() < 100)
		{
			FExpectedMatch Match{Matcher.GetMatchBeginning(), Matcher.GetMatchEnding(), {}};
			// Group 0 must equal the whole match slice of the input.
			EXPECT_TEXT_EQ(Matcher.GetCaptureGroup(0), Input.Mid(Match.Begin, Match.End - Match.Begin));
			for (int32 Group = 1; Group <= GroupCount; ++Group)
			{
				const FString Text = Matcher.GetCaptureGroup(Group);
				const int32 Begin = Matcher.GetCaptureGroupBeginning(Group);
				const int32 End = Matcher.GetCaptureGroupEnding(Group);
				// Offsets and text of a group must agree with each other.
				if (Begin == INDEX_NONE)
				{
					EXPECT_EQ(End, INDEX_NONE);
					EXPECT_TRUE(Text.IsEmpty());
				}
				else
				{
					EXPECT_TRUE(Text.Equals(Input.Mid(Begin, End - Begin), ESearchCase::CaseSensitive));
				}
				Match.Groups.push_back(Text);
			}
			Found.push_back(Match);
		}
		// A normal run ends by running out of matches, not by hitting the work limit.
		EXPECT_FALSE(Matcher.HitLimit());
		return Found;
	}
}

TEST(Regex, FindsAllMatchesWithGroupsAndOffsets)
{
	constexpr ERegexPatternFlags None = ERegexPatternFlags::None;
	// Offsets are UTF-16 indexes into Input with an exclusive end: in "a 12-34 b 5-6", "12-34"
	// spans 2 to 7 and "5-6" spans 10 to 13. "x*" on "ab" matches the empty string at 0, 1 and 2,
	// the last one at the end of the input.
	const FRegexCase Cases[] = {
		{"two groups", TEXT("(\\d+)-(\\d+)"), None, TEXT("a 12-34 b 5-6"), {{2, 7, {TEXT("12"), TEXT("34")}}, {10, 13, {TEXT("5"), TEXT("6")}}}},
		{"case sensitive by default", TEXT("error"), None, TEXT("Error ERROR error"), {{12, 17, {}}}},
		{"case-insensitive flag", TEXT("error"), ERegexPatternFlags::CaseInsensitive, TEXT("Error ERROR err"), {{0, 5, {}}, {6, 11, {}}}},
		{"non-participating group", TEXT("(a)?b"), None, TEXT("b ab"), {{0, 1, {TEXT("")}}, {2, 4, {TEXT("a")}}}},
		{"empty matches advance", TEXT("x*"), None, TEXT("ab"), {{0, 0, {}}, {1, 1, {}}, {2, 2, {}}}},
		// Offsets count UTF-16 code units: the emoji takes two, the accented letters one each.
		{"placeholder pattern", TEXT("(LINK_|GUID_|NODEREF_|ID_)[A-Za-z0-9_]+"), None,
			TEXT("\u00dcber \U0001F600 LINK_\u00c4B GUID_abc_1 xNODEREF_9-ID_ link_x ID_Z"),
			{{16, 26, {TEXT("GUID_")}}, {28, 37, {TEXT("NODEREF_")}}, {49, 53, {TEXT("ID_")}}}},
		{"drive path pattern", TEXT("[A-Za-z]:[\\\\/]Users[\\\\/][^\\\\/\\s\\\"]+"), None,
			TEXT("Win path: C:\\Users\\cid3\\Projects \"D:/Users/x\""), {{10, 23, {}}, {34, 44, {}}}},
		{"token counts", TEXT("(\\d+)\\s*\\+\\s*\\d+\\s*>\\s*(\\d+)"), None,
			TEXT("exceed context limit: 187254 + 20000 > 200000"), {{22, 45, {TEXT("187254"), TEXT("200000")}}}},
	};

	for (const FRegexCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FRegexPattern Pattern(FString(Case.Pattern), Case.Flags);
		ASSERT_TRUE(Pattern.IsValid());
		// The group count is read from the first expected match, so a case that expects no matches
		// checks no groups.
		const int32 GroupCount = Case.Matches.empty() ? 0 : int32(Case.Matches[0].Groups.size());
		const std::vector<FExpectedMatch> Found = FindAll(Pattern, FString(Case.Input), GroupCount);
		// ASSERT rather than EXPECT, so the loop below never indexes past the expected matches.
		ASSERT_EQ(Found.size(), Case.Matches.size());
		for (size_t Index = 0; Index < Found.size(); ++Index)
		{
			EXPECT_EQ(Found[Index].Begin, Case.Matches[Index].Begin) << "match " << Index;
			EXPECT_EQ(Found[Index].End, Case.Matches[Index].End) << "match " << Index;
			for (size_t Group = 0; Group < Found[Index].Groups.size(); ++Group)
			{
				EXPECT_TRUE(Found[Index].Groups[Group].Equals(Case.Matches[Index].Groups[Group], ESearchCase::CaseSensitive))
					<< "match " << Index << " group " << Group + 1;
			}
		}
	}
}

TEST(Regex, QueriesOutsideAMatchAndLimits)
{
	const FString Input(TEXT("a1 a2 a3 a4"));
	FRegexMatcher Matcher(FRegexPattern(FString(TEXT("a(\\d)"))), Input);
	// Before any FindNext nothing is matched, and the default limits span the whole input, 0 to
	// 11.
	EXPECT_EQ(Matcher.GetMatchBeginning(), INDEX_NONE);
	EXPECT_EQ(Matcher.GetCaptureGroupBeginning(1), INDEX_NONE);
	EXPECT_EQ(Matcher.GetBeginLimit(), 0);
	EXPECT_EQ(Matcher.GetEndLimit(), Input.Len());

	// Only a2 and a3 lie wholly inside [3, 9).
	Matcher.SetLimits(3, 9);
	EXPECT_EQ(Matcher.GetBeginLimit(), 3);
	EXPECT_EQ(Matcher.GetEndLimit(), 9);
	// a2 spans [3, 5) and a3 spans [6, 8); a4 starts at 9, the end limit, so it is not found.
	ASSERT_TRUE(Matcher.FindNext());
	EXPECT_EQ(Matcher.GetMatchBeginning(), 3);
	EXPECT_TRUE(Matcher.GetCaptureGroup(1).Equals(TEXT("2")));
	// The pattern has one group: group 2 gives empty text and group -1 gives INDEX_NONE.
	EXPECT_TEXT_EQ(Matcher.GetCaptureGroup(2), FString());
	EXPECT_EQ(Matcher.GetCaptureGroupBeginning(-1), INDEX_NONE);
	ASSERT_TRUE(Matcher.FindNext());
	EXPECT_EQ(Matcher.GetMatchBeginning(), 6);
	EXPECT_FALSE(Matcher.FindNext());
	// A failed FindNext clears the last match, so its ending reads INDEX_NONE.
	EXPECT_EQ(Matcher.GetMatchEnding(), INDEX_NONE);

	// New limits restart the search; out-of-range limits are clamped to the input.
	Matcher.SetLimits(-5, 100);
	EXPECT_EQ(Matcher.GetBeginLimit(), 0);
	EXPECT_EQ(Matcher.GetEndLimit(), Input.Len());
	// After SetLimits the search restarts from the new begin limit, so a1 at 0 is found again.
	ASSERT_TRUE(Matcher.FindNext());
	EXPECT_EQ(Matcher.GetMatchBeginning(), 0);
}

TEST(Regex, CatastrophicBacktrackingStopsAtTheLimit)
{
	// Forty a's then a b: "$" never matches, and the nested quantifier tries a huge number of ways
	// to split the a's before it could give up.
	const FString Hostile = FString::ChrN(40, TEXT('a')) + TEXT("b");
	const FRegexPattern Pattern(FString(TEXT("(a+)+$")));
	ASSERT_TRUE(Pattern.IsValid());
	FRegexMatcher Matcher(Pattern, Hostile);
	EXPECT_FALSE(Matcher.FindNext());
	// HitLimit is what tells a stopped search apart from a plain miss, and the next FindNext stays
	// false.
	EXPECT_TRUE(Matcher.HitLimit());
	EXPECT_EQ(Matcher.GetMatchBeginning(), INDEX_NONE);
	EXPECT_FALSE(Matcher.FindNext());

	// An ordinary pattern over the same input is unaffected.
	FRegexMatcher Ordinary(FRegexPattern(FString(TEXT("a+b"))), Hostile);
	// "a+b" matches the same input directly, without reaching the limit.
	EXPECT_TRUE(Ordinary.FindNext());
	EXPECT_FALSE(Ordinary.HitLimit());
}

TEST(Regex, ADeadlineSharedByMatchersStopsEachOnceItHasPassed)
{
	// Costly enough to pass the first progress check, cheap enough to end well inside the work limit.
	const FString Costly = FString::ChrN(18, TEXT('a')) + TEXT("b");
	const FRegexPattern Pattern(FString(TEXT("(a+)+$")));
	FRegexMatcher Unbounded(Pattern, Costly);
	EXPECT_FALSE(Unbounded.FindNext());
	// Unbounded, this input finishes without the work limit, so HitLimit on the bounded runs below
	// can only come from the deadline.
	EXPECT_FALSE(Unbounded.HitLimit());

	// A deadline one second in the past, given to two fresh matchers in turn; each must stop.
	const double Passed = FPlatformTime::Seconds() - 1.0;
	for (int32 Index = 0; Index < 2; ++Index)
	{
		FRegexMatcher Bounded(Pattern, Costly);
		Bounded.SetDeadline(Passed);
		EXPECT_FALSE(Bounded.FindNext());
		EXPECT_TRUE(Bounded.HitLimit());
	}

	// A search that ends before the first check is not stopped, and a far deadline changes nothing.
	FRegexMatcher Quick(Pattern, FString(TEXT("aaa")));
	Quick.SetDeadline(Passed);
	// "aaa" matches before the first progress check, so the passed deadline never applies.
	EXPECT_TRUE(Quick.FindNext());
	FRegexMatcher Far(Pattern, Costly);
	// An hour ahead: the search runs to its natural failure and HitLimit stays false.
	Far.SetDeadline(FPlatformTime::Seconds() + 3600.0);
	EXPECT_FALSE(Far.FindNext());
	EXPECT_FALSE(Far.HitLimit());
}

TEST(Regex, LongOrdinaryTextIsSearchedToTheEnd)
{
	// The work allowance grows with the text: in two MiB of log lines, ".*" tries every start of
	// every line before the real match at the far end, which must still be found.
	FString Text;
	for (int32 Index = 0; Index < 50000; ++Index)
	{
		Text += TEXT("LogTemp: an ordinary line of the log\n");
	}
	// Each line is 37 characters, so the tail starts at 37 × 50000 = 1,850,000. The match is
	// expected to begin exactly there, which means "." does not cross the newline before it.
	const int32 LastLine = Text.Len();
	Text += TEXT("LogTemp: Tail");
	FRegexMatcher Matcher(FRegexPattern(FString(TEXT(".*Tail"))), Text);
	ASSERT_TRUE(Matcher.FindNext());
	EXPECT_FALSE(Matcher.HitLimit());
	EXPECT_EQ(Matcher.GetMatchBeginning(), LastLine);
	EXPECT_EQ(Matcher.GetMatchEnding(), Text.Len());
}

TEST(Regex, InvalidPatternFindsNothing)
{
	// An unclosed group, an unfinished class, a quantifier with nothing before it, and a range
	// whose minimum exceeds its maximum.
	const TCHAR* Invalid[] = {TEXT("(unclosed"), TEXT("[a-"), TEXT("*x"), TEXT("a{2,1}")};
	for (const TCHAR* Source : Invalid)
	{
		const FRegexPattern Pattern{FString(Source)};
		EXPECT_FALSE(Pattern.IsValid()) << FString(Source).Len();
		// The input holds the invalid pattern texts literally, so finding nothing shows an invalid
		// pattern is not matched as plain text.
		FRegexMatcher Matcher(Pattern, FString(TEXT("(unclosed [a- *x aa")));
		EXPECT_FALSE(Matcher.FindNext());
		EXPECT_FALSE(Matcher.HitLimit());
		EXPECT_EQ(Matcher.GetMatchBeginning(), INDEX_NONE);
		EXPECT_TEXT_EQ(Matcher.GetCaptureGroup(0), FString());
		// Limits may still be set on a matcher of an invalid pattern; it keeps finding nothing.
		Matcher.SetLimits(1, 4);
		EXPECT_FALSE(Matcher.FindNext());
	}
}

TEST(Regex, OnePatternServesMatchersOnSeveralThreads)
{
	// Four threads share this pattern by reference. Each builds its own input and matcher and
	// writes only its own Sums slot, so the threads share no mutable state.
	const FRegexPattern Pattern(FString(TEXT("ID_(\\d+)")));
	std::vector<int32> Sums(4, 0);
	std::vector<std::thread> Threads;
	for (int32 ThreadIndex = 0; ThreadIndex < 4; ++ThreadIndex)
	{
		Threads.emplace_back([&Pattern, &Sums, ThreadIndex]()
		{
			FString Input;
			for (int32 Number = 1; Number <= 200; ++Number)
			{
				// Thread k writes ID_n·(k+1) for n from 1 to 200; since 1 + … + 200 = 20100, its
				// sum is 20100 × (k+1). The 20 rounds repeat the concurrent use, and each round
				// overwrites the slot.
				Input += FString::Printf(TEXT("ID_%d "), Number * (ThreadIndex + 1));
			}
			for (int32 Round = 0; Round < 20; ++Round)
			{
				int32 Sum = 0;
				FRegexMatcher Matcher(Pattern, Input);
				while (Matcher.FindNext())
				{
					Sum += FCString::Atoi(*Matcher.GetCaptureGroup(1));
				}
				Sums[ThreadIndex] = Sum;
			}
		});
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	for (int32 ThreadIndex = 0; ThreadIndex < 4; ++ThreadIndex)
	{
		EXPECT_EQ(Sums[ThreadIndex], 20100 * (ThreadIndex + 1));
	}
}

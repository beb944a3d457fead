#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/SharedPointer.h"
#include "Templates/UniquePtr.h"

class FRegexPatternImpl;
class FRegexMatcherImpl;

enum class ERegexPatternFlags : uint32
{
	None = 0,
	CaseInsensitive = 1 << 0,
};

/**
 * A compiled regular expression (ICU syntax). Copies share the compiled form, which is immutable, so
 * one pattern may feed matchers on several threads at once.
 */
class FRegexPattern
{
public:
	explicit FRegexPattern(const FString& SourceString, ERegexPatternFlags Flags = ERegexPatternFlags::None);

	/** Stand-in extension: false when the source did not compile; matchers of such a pattern find nothing. */
	bool IsValid() const;

private:
	friend class FRegexMatcher;
	TSharedPtr<const FRegexPatternImpl> Impl;
};

/**
 * Walks the matches of a pattern over its own copy of the input. Indices are UTF-16 code-unit offsets
 * into the input. Each search is bounded in work, so a pattern with catastrophic backtracking ends
 * the search (FindNext returns false) instead of hanging the caller.
 */
class FRegexMatcher
{
public:
	FRegexMatcher(const FRegexPattern& Pattern, const FString& Input);
	~FRegexMatcher();

	FRegexMatcher(const FRegexMatcher&) = delete;
	FRegexMatcher& operator=(const FRegexMatcher&) = delete;

	/** Finds the next match after the previous one, within the limits; false when there is none (or the search hit its work limit). */
	bool FindNext();

	/** Offsets of the current match; INDEX_NONE when there is no current match. */
	int32 GetMatchBeginning() const;
	int32 GetMatchEnding() const;

	/** Group 0 is the whole match. Empty / INDEX_NONE for a group that did not take part or does not exist. */
	FString GetCaptureGroup(int32 Index) const;
	int32 GetCaptureGroupBeginning(int32 Index) const;
	int32 GetCaptureGroupEnding(int32 Index) const;

	int32 GetBeginLimit() const;
	int32 GetEndLimit() const;

	/** Restricts searching to [BeginIndex, EndIndex) and restarts from BeginIndex. */
	void SetLimits(int32 BeginIndex, int32 EndIndex);

	/** Stand-in extension: true when the last FindNext gave up because the search exceeded its work limit or its deadline. */
	bool HitLimit() const;

	/**
	 * Stand-in extension: a moment on the FPlatformTime::Seconds() clock after which searches give up
	 * as over their limit. Matchers given one deadline share one time budget, however many there are.
	 */
	void SetDeadline(double PlatformSeconds);

private:
	TUniquePtr<FRegexMatcherImpl> Impl;
};

#include "Internationalization/Regex.h"

#include "HAL/PlatformTime.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace RegexLimits
{
	// ICU counts its time limit in "steps" of ten thousand matching iterations each. A search may
	// take a fixed allowance plus a share proportional to the text it covers, so a long but ordinary
	// text is searched in full while exponential backtracking on a short one is cut off within a
	// fraction of a second.
	constexpr int32 BaseSteps = 1000;
	constexpr int32 CodeUnitsPerExtraStep = 200;
	constexpr int32 MaxSteps = 1000000;

	static int32 StepsForRegion(int32 RegionLength)
	{
		const int64 Steps = int64(BaseSteps) + int64(RegionLength) / CodeUnitsPerExtraStep;
		return Steps > MaxSteps ? MaxSteps : int32(Steps);
	}
}

class FRegexPatternImpl
{
public:
	TUniquePtr<icu::RegexPattern> Compiled;
};

class FRegexMatcherImpl
{
public:
	// Holds the pattern alive: an ICU matcher refers to the pattern it came from.
	TSharedPtr<const FRegexPatternImpl> Pattern;
	// The matcher refers to this text, so it lives (at a fixed address) as long as the matcher.
	icu::UnicodeString Text;
	TUniquePtr<icu::RegexMatcher> Matcher;
	int32 BeginLimit = 0;
	int32 EndLimit = 0;
	bool bHasMatch = false;
	bool bHitLimit = false;
	// Once a search has been cut off, later searches over the same limits would only repeat the work.
	bool bStopped = false;
	// FPlatformTime::Seconds() after which a search stops; 0 for none.
	double Deadline = 0.0;

	// ICU calls this every few thousand matching iterations; false stops the search.
	static UBool U_CALLCONV BeforeDeadline(const void* Context, int32_t)
	{
		const FRegexMatcherImpl* Self = static_cast<const FRegexMatcherImpl*>(Context);
		return FPlatformTime::Seconds() < Self->Deadline;
	}

	void ApplyTimeLimit()
	{
		UErrorCode Status = U_ZERO_ERROR;
		Matcher->setTimeLimit(RegexLimits::StepsForRegion(EndLimit - BeginLimit), Status);
	}
};

FRegexPattern::FRegexPattern(const FString& SourceString, ERegexPatternFlags Flags)
{
	uint32_t IcuFlags = 0;
	if ((uint32(Flags) & uint32(ERegexPatternFlags::CaseInsensitive)) != 0)
	{
		IcuFlags |= UREGEX_CASE_INSENSITIVE;
	}

	const icu::UnicodeString Source(*SourceString, SourceString.Len());
	UParseError ParseError;
	UErrorCode Status = U_ZERO_ERROR;
	icu::RegexPattern* Compiled = icu::RegexPattern::compile(Source, IcuFlags, ParseError, Status);
	if (U_FAILURE(Status))
	{
		delete Compiled;
		return;
	}

	TSharedPtr<FRegexPatternImpl> NewImpl = MakeShared<FRegexPatternImpl>();
	NewImpl->Compiled.Reset(Compiled);
	Impl = NewImpl;
}

bool FRegexPattern::IsValid() const
{
	return Impl.IsValid();
}

FRegexMatcher::FRegexMatcher(const FRegexPattern& Pattern, const FString& Input)
	: Impl(MakeUnique<FRegexMatcherImpl>())
{
	Impl->Text = icu::UnicodeString(*Input, Input.Len());
	Impl->EndLimit = Input.Len();
	if (!Pattern.Impl.IsValid())
	{
		return;
	}

	UErrorCode Status = U_ZERO_ERROR;
	icu::RegexMatcher* Matcher = Pattern.Impl->Compiled->matcher(Impl->Text, Status);
	if (U_FAILURE(Status))
	{
		delete Matcher;
		return;
	}
	Impl->Pattern = Pattern.Impl;
	Impl->Matcher.Reset(Matcher);
	Impl->ApplyTimeLimit();
}

FRegexMatcher::~FRegexMatcher() = default;

bool FRegexMatcher::FindNext()
{
	Impl->bHasMatch = false;
	if (!Impl->Matcher.IsValid() || Impl->bStopped)
	{
		return false;
	}

	UErrorCode Status = U_ZERO_ERROR;
	const bool bFound = Impl->Matcher->find(Status) != 0;
	if (U_FAILURE(Status))
	{
		Impl->bHitLimit = Status == U_REGEX_TIME_OUT || Status == U_REGEX_STACK_OVERFLOW || Status == U_REGEX_STOPPED_BY_CALLER;
		Impl->bStopped = true;
		return false;
	}
	Impl->bHitLimit = false;
	Impl->bHasMatch = bFound;
	return bFound;
}

int32 FRegexMatcher::GetMatchBeginning() const
{
	return GetCaptureGroupBeginning(0);
}

int32 FRegexMatcher::GetMatchEnding() const
{
	return GetCaptureGroupEnding(0);
}

FString FRegexMatcher::GetCaptureGroup(int32 Index) const
{
	const int32 Begin = GetCaptureGroupBeginning(Index);
	const int32 End = GetCaptureGroupEnding(Index);
	if (Begin == INDEX_NONE || End < Begin)
	{
		return FString();
	}
	return FString(End - Begin, Impl->Text.getBuffer() + Begin);
}

int32 FRegexMatcher::GetCaptureGroupBeginning(int32 Index) const
{
	if (!Impl->bHasMatch || Index < 0 || Index > Impl->Matcher->groupCount())
	{
		return INDEX_NONE;
	}
	UErrorCode Status = U_ZERO_ERROR;
	const int32 Begin = Impl->Matcher->start(Index, Status);
	return U_SUCCESS(Status) && Begin >= 0 ? Begin : INDEX_NONE;
}

int32 FRegexMatcher::GetCaptureGroupEnding(int32 Index) const
{
	if (!Impl->bHasMatch || Index < 0 || Index > Impl->Matcher->groupCount())
	{
		return INDEX_NONE;
	}
	UErrorCode Status = U_ZERO_ERROR;
	const int32 End = Impl->Matcher->end(Index, Status);
	return U_SUCCESS(Status) && End >= 0 ? End : INDEX_NONE;
}

int32 FRegexMatcher::GetBeginLimit() const
{
	return Impl->BeginLimit;
}

int32 FRegexMatcher::GetEndLimit() const
{
	return Impl->EndLimit;
}

void FRegexMatcher::SetLimits(int32 BeginIndex, int32 EndIndex)
{
	const int32 Length = Impl->Text.length();
	const int32 Begin = BeginIndex < 0 ? 0 : (BeginIndex > Length ? Length : BeginIndex);
	const int32 End = EndIndex < Begin ? Begin : (EndIndex > Length ? Length : EndIndex);
	Impl->BeginLimit = Begin;
	Impl->EndLimit = End;
	Impl->bHasMatch = false;
	Impl->bHitLimit = false;
	Impl->bStopped = false;
	if (Impl->Matcher.IsValid())
	{
		UErrorCode Status = U_ZERO_ERROR;
		Impl->Matcher->region(Begin, End, Status);
		Impl->ApplyTimeLimit();
	}
}

bool FRegexMatcher::HitLimit() const
{
	return Impl->bHitLimit;
}

void FRegexMatcher::SetDeadline(double PlatformSeconds)
{
	Impl->Deadline = PlatformSeconds;
	if (Impl->Matcher.IsValid())
	{
		UErrorCode Status = U_ZERO_ERROR;
		Impl->Matcher->setMatchCallback(&FRegexMatcherImpl::BeforeDeadline, Impl.Get(), Status);
	}
}

/*
 * Implements FString over a TArray<TCHAR> Data that is either unallocated for an empty string or
 * holds the characters followed by one '\0'. Constructors, InsertAt and RemoveAt keep that rule; a
 * Data holding only a terminator is reset to empty. Search, trim, split and replace routines build
 * on shared helpers that compare ranges with optional case folding. Comparison and operator==
 * ignore case, and GetTypeHash folds case before hashing, so strings that differ only in ASCII
 * letter case hash alike. Lex conversions format and parse numbers through snprintf and a strict
 * integer and float parser.
 */
#include "Containers/UnrealString.h"

#include "Containers/StringConv.h"
#include "Misc/Char.h"
#include "Misc/Parse.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
	using UE::Core::Private::ToLowerCodeUnit;
	using UE::Core::Private::ToUpperCodeUnit;

	FORCEINLINE bool CharsEqual(TCHAR A, TCHAR B, ESearchCase::Type SearchCase)
	{
		// The exact comparison comes first, so case folding runs only for IgnoreCase and only when
		// the code units differ.
		return A == B || (SearchCase == ESearchCase::IgnoreCase && ToLowerCodeUnit(A) == ToLowerCodeUnit(B));
	}

	FORCEINLINE bool RangeEqual(const TCHAR* A, const TCHAR* B, int32 Count, ESearchCase::Type SearchCase)
	{
		// The caller must make sure Count units are readable from both A and B.
		for (int32 I = 0; I < Count; ++I)
		{
			if (!CharsEqual(A[I], B[I], SearchCase))
			{
				return false;
			}
		}
		return true;
	}

	/**
	 * Cuts Str at every delimiter MatchAt finds (it returns the delimiter's length at a position, or
	 * 0), adding the pieces between them; empty pieces are dropped when bCullEmpty.
	 */
	template <typename MatchFunc>
	FORCEINLINE void SplitAtMatches(const TCHAR* Str, int32 Length, bool bCullEmpty, TArray<FString>& OutArray,
		MatchFunc MatchAt)
	{
		int32 Start = 0;
		int32 I = 0;
		while (I < Length)
		{
			const int32 MatchedLen = MatchAt(I);
			if (MatchedLen > 0)
			{
				// Pieces run from Start to the delimiter: "a,,b" on ',' gives "a", "", "b", or
				// "a", "b" when bCullEmpty.
				if (!bCullEmpty || I > Start)
				{
					OutArray.Emplace(I - Start, Str + Start);
				}
				I += MatchedLen;
				Start = I;
			}
			else
			{
				++I;
			}
		}
		// The tail after the last delimiter is always added unless culled, so "a," gives "a" and
		// "", and an empty input without culling gives one empty string.
		if (!bCullEmpty || Length > Start)
		{
			OutArray.Emplace(Length - Start, Str + Start);
		}
	}

	/** Both ranges in one new string, sized once. */
	FString ConcatRanges(const TCHAR* A, int32 LenA, const TCHAR* B, int32 LenB)
	{
		FString Result;
		Result.Reserve(LenA + LenB);
		Result.Append(A, LenA);
		Result.Append(B, LenB);
		return Result;
	}

	int32 CompareRanges(const TCHAR* A, int32 LenA, const TCHAR* B, int32 LenB, ESearchCase::Type SearchCase)
	{
		const int32 Common = LenA < LenB ? LenA : LenB;
		for (int32 I = 0; I < Common; ++I)
		{
			// Code units compare as unsigned values, so the order is by UTF-16 value and not by
			// locale.
			uint32 CA = A[I];
			uint32 CB = B[I];
			if (SearchCase == ESearchCase::IgnoreCase)
			{
				CA = ToLowerCodeUnit(CA);
				CB = ToLowerCodeUnit(CB);
			}
			if (CA != CB)
			{
				return CA < CB ? -1 : 1;
			}
		}
		// When the shared part matches, the shorter string sorts first: "ab" against "abc" gives
		// -1.
		return LenA == LenB ? 0 : (LenA < LenB ? -1 : 1);
	}

	// Glob match with backtracking to the last '*'; linear in practice.
	bool WildcardMatch(const TCHAR* Str, int32 StrLen, const TCHAR* Pattern, int32 PatternLen, ESearchCase::Type SearchCase)
	{
		int32 S = 0;
		int32 P = 0;
		int32 StarP = INDEX_NONE;
		int32 StarS = 0;
		while (S < StrLen)
		{
			// '*' matches any run, even an empty one, and '?' matches exactly one unit; neither
			// can be escaped.
			if (P < PatternLen && Pattern[P] == '*')
			{
				StarP = P++;
				StarS = S;
			}
			else if (P < PatternLen && (Pattern[P] == '?' || CharsEqual(Pattern[P], Str[S], SearchCase)))
			{
				++P;
				++S;
			}
			else if (StarP != INDEX_NONE)
			{
				// On mismatch after a star, the star takes one more character and matching
				// restarts. For "abc" against "a*c", 'b' fails against 'c', S moves to 2, and 'c'
				// then matches.
				P = StarP + 1;
				S = ++StarS;
			}
			else
			{
				return false;
			}
		}
		// Stars left at the end of the pattern match an empty rest, so "" matches "*" but not "?".
		while (P < PatternLen && Pattern[P] == '*')
		{
			++P;
		}
		return P == PatternLen;
	}
}

FString::FString(const TCHAR* Str)
{
	// A null or empty input leaves Data unallocated, keeping the empty-string rule.
	if (Str && *Str)
	{
		const int32 Length = FCString::Strlen(Str);
		Data.Reserve(Length + 1);
		Data.Append(Str, Length);
		Data.Add(TEXT('\0'));
	}
}

// ANSICHAR input is read as UTF-8 and converted by the count constructor below; null gives an
// empty string.
FString::FString(const ANSICHAR* Utf8Str)
	: FString(Utf8Str ? FCStringAnsi::Strlen(Utf8Str) : 0, Utf8Str)
{
}

FString::FString(const UTF8CHAR* Utf8Str)
	: FString(reinterpret_cast<const ANSICHAR*>(Utf8Str))
{
}

FString::FString(int32 InCount, const TCHAR* Str)
{
	if (Str && InCount > 0)
	{
		Data.Reserve(InCount + 1);
		Data.Append(Str, InCount);
		Data.Add(TEXT('\0'));
	}
}

FString::FString(int32 InCount, const ANSICHAR* Utf8Str)
{
	if (Utf8Str && InCount > 0)
	{
		StringConv::Utf8ToUtf16(Utf8Str, InCount, Data);
		// The terminator is added only when conversion produced units, so input that converts to
		// nothing stays unallocated.
		if (Data.Num())
		{
			Data.Add(TEXT('\0'));
		}
	}
}

FString::FString(const TArray<TCHAR>& Chars)
{
	int32 Length = 0;
	// Copying stops at the first zero or at the array's end, so arrays with or without a
	// terminator both work.
	while (Length < Chars.Num() && Chars[Length])
	{
		++Length;
	}
	if (Length > 0)
	{
		Data.Reserve(Length + 1);
		Data.Append(Chars.GetData(), Length);
		Data.Add(TEXT('\0'));
	}
}

FString& FString::operator=(const TCHAR* Str)
{
	if (!Str || !*Str)
	{
		Data.Reset();
		return *this;
	}
	// Str may point into this string's own buffer. Resetting Data first would overwrite it before
	// it is read, so a separate copy is made and moved in.
	if (Data.Num() && Str >= Data.GetData() && Str < Data.GetData() + Data.Num())
	{
		FString Copy(Str);
		*this = MoveTemp(Copy);
		return *this;
	}
	const int32 Length = FCString::Strlen(Str);
	Data.Reset(Length + 1);
	Data.Append(Str, Length);
	Data.Add(TEXT('\0'));
	return *this;
}

void FString::Empty(int32 Slack)
{
	// The +1 reserves the terminator slot; 0 releases the allocation.
	Data.Empty(Slack ? Slack + 1 : 0);
}

void FString::Reset(int32 NewReservedSize)
{
	Data.Reset(NewReservedSize ? NewReservedSize + 1 : 0);
}

// The extra slot is for the terminator; a count of zero or less does nothing.
void FString::Reserve(int32 CharacterCount)
{
	if (CharacterCount > 0)
	{
		Data.Reserve(CharacterCount + 1);
	}
}

FString& FString::AppendOwnText(const TCHAR* Str, int32 Count)
{
	// Copying first lets Str point into this string; otherwise growing Data during Append could
	// move or overwrite the source while it is being read.
	const TArray<TCHAR> Copy(Str, Count);
	return Append(Copy.GetData(), Count);
}

FString& FString::AppendChars(const ANSICHAR* Str, int32 Count)
{
	return Append(FString(Count, Str));
}

void FString::PathAppend(const TCHAR* Str, int32 StrLength)
{
	if (StrLength <= 0)
	{
		return;
	}
	// Exactly one separator joins the parts: "Dir/" + "/File" and "Dir" + "File" both give
	// "Dir/File". An empty string takes Str unchanged.
	const int32 Length = Len();
	if (Length > 0)
	{
		const TCHAR LastChar = Data[Length - 1];
		const bool bEndsWithSeparator = LastChar == '/' || LastChar == '\\';
		if (bEndsWithSeparator)
		{
			// Only forward slashes are stripped from Str, after a base that ends in either '/' or
			// '\\'.
			while (StrLength > 0 && *Str == '/')
			{
				++Str;
				--StrLength;
			}
		}
		else if (*Str != '/')
		{
			AppendChar('/');
		}
	}
	Append(Str, StrLength);
}

void FString::InsertAt(int32 Index, TCHAR Character)
{
	// A zero character is ignored, so no terminator ever appears inside the text.
	if (Character == 0)
	{
		return;
	}
	// An empty string has no terminator yet, so AppendChar builds one; Index must be 0.
	if (Data.Num() == 0)
	{
		check(Index == 0);
		AppendChar(Character);
		return;
	}
	// Index may equal Len(), which inserts just before the terminator, that is, at the end.
	check(Index >= 0 && Index <= Len());
	Data.Insert(Character, Index);
}

void FString::InsertAt(int32 Index, const FString& Characters)
{
	if (Characters.IsEmpty())
	{
		return;
	}
	if (Data.Num() == 0)
	{
		check(Index == 0);
		*this = Characters;
		return;
	}
	check(Index >= 0 && Index <= Len());
	// The characters are copied out before Data changes, so inserting a string into itself reads
	// the original contents.
	TArray<TCHAR> Chars(Characters.Data.GetData(), Characters.Len());
	Data.Insert(Chars, Index);
}

void FString::RemoveAt(int32 Index, int32 Count, bool bAllowShrinking)
{
	if (Count <= 0)
	{
		return;
	}
	// The range must lie entirely inside the text; the terminator can't be removed.
	check(Index >= 0 && Index + Count <= Len());
	Data.RemoveAt(Index, Count, bAllowShrinking);
	// Only the terminator is left, so Data is reset to keep an empty string unallocated.
	if (Data.Num() == 1)
	{
		Data.Reset();
	}
}

FString FString::Left(int32 Count) const
{
	const int32 Length = Len();
	// Count is clamped to [0, Len()]: on "abc", Left(-1) gives "" and Left(100) gives "abc".
	return FString(Count < 0 ? 0 : (Count > Length ? Length : Count), **this);
}

FString FString::LeftChop(int32 Count) const
{
	const int32 Length = Len();
	// "abcde" LeftChop(2) keeps "abc"; a Count of Len() or more gives "".
	const int32 Keep = Length - (Count < 0 ? 0 : Count);
	return FString(Keep < 0 ? 0 : Keep, **this);
}

FString FString::Right(int32 Count) const
{
	const int32 Length = Len();
	// "abcde" Right(2) gives "de"; the start pointer is Length - Keep.
	const int32 Keep = Count < 0 ? 0 : (Count > Length ? Length : Count);
	return FString(Keep, **this + Length - Keep);
}

FString FString::RightChop(int32 Count) const
{
	const int32 Length = Len();
	// "abcde" RightChop(2) gives "cde"; Skip is clamped so the result is never negative in length.
	const int32 Skip = Count < 0 ? 0 : (Count > Length ? Length : Count);
	return FString(Length - Skip, **this + Skip);
}

FString FString::Mid(int32 Start, int32 Count) const
{
	const int32 Length = Len();
	if (Count < 0)
	{
		return FString();
	}
	// End is int64, so a large Start plus Count can't overflow int32. A negative Start still
	// shortens the range: on "abcdef", Mid(-2, 4) ends at 2 and gives "ab".
	int64 End = (int64)Start + Count;
	if (Start < 0)
	{
		Start = 0;
	}
	if (Start > Length)
	{
		Start = Length;
	}
	if (End > Length)
	{
		End = Length;
	}
	if (End < Start)
	{
		End = Start;
	}
	return FString((int32)(End - Start), **this + Start);
}

void FString::LeftInline(int32 Count, bool bAllowShrinking)
{
	const int32 Length = Len();
	if (Count < 0)
	{
		Count = 0;
	}
	if (Count < Length)
	{
		RemoveAt(Count, Length - Count, bAllowShrinking);
	}
}

void FString::LeftChopInline(int32 Count, bool bAllowShrinking)
{
	const int32 Length = Len();
	if (Count < 0)
	{
		Count = 0;
	}
	// The amount removed from the end is clamped to Length; a Count of 0 reaches RemoveAt as a
	// no-op.
	RemoveAt(Length - (Count > Length ? Length : Count), Count > Length ? Length : Count, bAllowShrinking);
}

void FString::RightInline(int32 Count, bool bAllowShrinking)
{
	const int32 Length = Len();
	if (Count < 0)
	{
		Count = 0;
	}
	// Keeps the last Count characters by removing the ones in front of them.
	if (Count < Length)
	{
		RemoveAt(0, Length - Count, bAllowShrinking);
	}
}

void FString::RightChopInline(int32 Count, bool bAllowShrinking)
{
	const int32 Length = Len();
	if (Count < 0)
	{
		Count = 0;
	}
	RemoveAt(0, Count > Length ? Length : Count, bAllowShrinking);
}

// The string is rebuilt from Mid and reassigned, so bAllowShrinking has no effect here.
void FString::MidInline(int32 Start, int32 Count, bool bAllowShrinking)
{
	(void)bAllowShrinking;
	*this = Mid(Start, Count);
}

int32 FString::FindImpl(const TCHAR* SubStr, int32 SubLen, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir, int32 StartPosition) const
{
	const int32 Length = Len();
	// An empty substring is never found, and one longer than the string can't match.
	if (SubLen == 0 || SubLen > Length)
	{
		return INDEX_NONE;
	}
	const TCHAR* Str = **this;
	if (SearchDir == ESearchDir::FromStart)
	{
		// A negative or INDEX_NONE start means search from 0; a start past the end leaves the loop
		// empty.
		int32 Start = StartPosition == INDEX_NONE ? 0 : (StartPosition < 0 ? 0 : StartPosition);
		for (int32 I = Start; I + SubLen <= Length; ++I)
		{
			// The first-character test is a cheap reject before the full range compare; the search
			// tries every position, O(Length × SubLen).
			if (CharsEqual(Str[I], SubStr[0], SearchCase) && RangeEqual(Str + I, SubStr, SubLen, SearchCase))
			{
				return I;
			}
		}
	}
	else
	{
		// From the end: the match must start before StartPosition when one is given.
		int32 Start = Length - SubLen;
		if (StartPosition != INDEX_NONE)
		{
			// Example: in "abcabc", "bc" from the end with StartPosition 4 gives Limit 2, and the
			// match is found at 1. A negative Limit skips the loop and returns INDEX_NONE.
			const int32 Limit = StartPosition - SubLen;
			if (Limit < Start)
			{
				Start = Limit;
			}
		}
		for (int32 I = Start; I >= 0; --I)
		{
			if (CharsEqual(Str[I], SubStr[0], SearchCase) && RangeEqual(Str + I, SubStr, SubLen, SearchCase))
			{
				return I;
			}
		}
	}
	return INDEX_NONE;
}

int32 FString::Find(const TCHAR* SubStr, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir, int32 StartPosition) const
{
	if (!SubStr)
	{
		return INDEX_NONE;
	}
	return FindImpl(SubStr, FCString::Strlen(SubStr), SearchCase, SearchDir, StartPosition);
}

bool FString::FindChar(TCHAR Char, int32& Index) const
{
	const int32 Length = Len();
	const TCHAR* Str = **this;
	// FindChar and FindLastChar compare exactly, with no case folding.
	for (int32 I = 0; I < Length; ++I)
	{
		if (Str[I] == Char)
		{
			Index = I;
			return true;
		}
	}
	Index = INDEX_NONE;
	return false;
}

bool FString::FindLastChar(TCHAR Char, int32& Index) const
{
	const TCHAR* Str = **this;
	for (int32 I = Len() - 1; I >= 0; --I)
	{
		if (Str[I] == Char)
		{
			Index = I;
			return true;
		}
	}
	Index = INDEX_NONE;
	return false;
}

bool FString::StartsWithImpl(const TCHAR* Prefix, int32 PrefixLen, ESearchCase::Type SearchCase) const
{
	// An empty prefix or suffix never matches.
	return PrefixLen > 0 && PrefixLen <= Len() && RangeEqual(**this, Prefix, PrefixLen, SearchCase);
}

bool FString::EndsWithImpl(const TCHAR* Suffix, int32 SuffixLen, ESearchCase::Type SearchCase) const
{
	return SuffixLen > 0 && SuffixLen <= Len() && RangeEqual(**this + Len() - SuffixLen, Suffix, SuffixLen, SearchCase);
}

bool FString::StartsWith(const TCHAR* Prefix, ESearchCase::Type SearchCase) const
{
	return Prefix && StartsWithImpl(Prefix, FCString::Strlen(Prefix), SearchCase);
}

bool FString::StartsWith(const FString& Prefix, ESearchCase::Type SearchCase) const
{
	return StartsWithImpl(*Prefix, Prefix.Len(), SearchCase);
}

bool FString::EndsWith(const TCHAR* Suffix, ESearchCase::Type SearchCase) const
{
	return Suffix && EndsWithImpl(Suffix, FCString::Strlen(Suffix), SearchCase);
}

bool FString::EndsWith(const FString& Suffix, ESearchCase::Type SearchCase) const
{
	return EndsWithImpl(*Suffix, Suffix.Len(), SearchCase);
}

bool FString::RemoveFromStart(const TCHAR* Prefix, ESearchCase::Type SearchCase)
{
	if (StartsWith(Prefix, SearchCase))
	{
		// StartsWith has already rejected a null or empty Prefix, so Strlen here is non-zero.
		RemoveAt(0, FCString::Strlen(Prefix));
		return true;
	}
	return false;
}

bool FString::RemoveFromStart(const FString& Prefix, ESearchCase::Type SearchCase)
{
	if (StartsWith(Prefix, SearchCase))
	{
		RemoveAt(0, Prefix.Len());
		return true;
	}
	return false;
}

bool FString::RemoveFromEnd(const TCHAR* Suffix, ESearchCase::Type SearchCase)
{
	if (EndsWith(Suffix, SearchCase))
	{
		const int32 SuffixLen = FCString::Strlen(Suffix);
		RemoveAt(Len() - SuffixLen, SuffixLen);
		return true;
	}
	return false;
}

bool FString::RemoveFromEnd(const FString& Suffix, ESearchCase::Type SearchCase)
{
	if (EndsWith(Suffix, SearchCase))
	{
		RemoveAt(Len() - Suffix.Len(), Suffix.Len());
		return true;
	}
	return false;
}

bool FString::Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir) const
{
	// On "a=b=c" with "=", FromStart splits into "a" and "b=c", and FromEnd into "a=b" and "c".
	// Either output pointer may be null.
	const int32 Index = Find(InS, SearchCase, SearchDir);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	// Copy before writing: the outputs may alias this string.
	FString LeftPart = Left(Index);
	FString RightPart = Mid(Index + InS.Len());
	if (LeftS)
	{
		*LeftS = MoveTemp(LeftPart);
	}
	if (RightS)
	{
		*RightS = MoveTemp(RightPart);
	}
	return true;
}

int32 FString::ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase)
{
	const int32 FromLen = FCString::Strlen(From);
	if (FromLen == 0 || IsEmpty())
	{
		return 0;
	}
	const int32 ToLen = FCString::Strlen(To);
	int32 Count = 0;
	FString Result;
	int32 Pos = 0;
	const int32 Length = Len();
	for (;;)
	{
		// Matches are found left to right without overlap, and each search resumes after the
		// previous match: "aaa" with "aa" replaced by "b" gives "ba" and returns 1.
		const int32 Index = FindImpl(From, FromLen, SearchCase, ESearchDir::FromStart, Pos);
		if (Index == INDEX_NONE)
		{
			break;
		}
		if (Count == 0)
		{
			// Space is reserved once, at the first match: the original length plus room for four
			// growing replacements.
			Result.Reserve(Length + (ToLen > FromLen ? (ToLen - FromLen) * 4 : 0));
		}
		Result.Append(**this + Pos, Index - Pos);
		Result.Append(To, ToLen);
		Pos = Index + FromLen;
		++Count;
	}
	// With no match the string is left untouched and no new buffer is kept.
	if (Count > 0)
	{
		Result.Append(**this + Pos, Length - Pos);
		*this = MoveTemp(Result);
	}
	return Count;
}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) const&
{
	FString Result(*this);
	Result.ReplaceInline(From, To, SearchCase);
	return Result;
}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) &&
{
	// The rvalue overloads edit and move their own buffer instead of copying it.
	ReplaceInline(From, To, SearchCase);
	return MoveTemp(*this);
}

void FString::ReplaceCharInline(TCHAR From, TCHAR To, ESearchCase::Type SearchCase)
{
	const int32 Length = Len();
	for (int32 I = 0; I < Length; ++I)
	{
		// With IgnoreCase, both cases of From are replaced by the same To.
		if (CharsEqual(Data[I], From, SearchCase))
		{
			Data[I] = To;
		}
	}
}

FString FString::ReplaceQuotesWithEscapedQuotes() const
{
	FString Result;
	Result.Reserve(Len());
	bool bEscaped = false;
	for (TCHAR C : *this)
	{
		// The character after a backslash is copied as is, so a quote that is already escaped is
		// not escaped again: a"b becomes a\"b, while a\"b stays unchanged.
		if (bEscaped)
		{
			bEscaped = false;
		}
		else if (C == '\\')
		{
			bEscaped = true;
		}
		else if (C == '"')
		{
			Result.AppendChar('\\');
		}
		Result.AppendChar(C);
	}
	return Result;
}

void FString::ReplaceCharWithEscapedCharInline()
{
	FString Result;
	Result.Reserve(Len());
	for (TCHAR C : *this)
	{
		// Each listed control or quote character becomes a backslash pair; applying this twice
		// escapes the added backslashes again.
		switch (C)
		{
		case '\\': Result += TEXT("\\\\"); break;
		case '\n': Result += TEXT("\\n"); break;
		case '\r': Result += TEXT("\\r"); break;
		case '\t': Result += TEXT("\\t"); break;
		case '\'': Result += TEXT("\\'"); break;
		case '"': Result += TEXT("\\\""); break;
		default: Result.AppendChar(C); break;
		}
	}
	*this = MoveTemp(Result);
}

FString FString::ReplaceCharWithEscapedChar() const
{
	FString Result(*this);
	Result.ReplaceCharWithEscapedCharInline();
	return Result;
}

FString FString::ConvertTabsToSpaces(int32 InSpacesPerTab) const
{
	check(InSpacesPerTab > 0);
	FString Result;
	Result.Reserve(Len());
	int32 Column = 0;
	for (TCHAR C : *this)
	{
		if (C == '\t')
		{
			// Tabs fill up to the next multiple of InSpacesPerTab: with 4, "ab\tc" is at column 2,
			// so two spaces give "ab  c".
			const int32 Spaces = InSpacesPerTab - (Column % InSpacesPerTab);
			for (int32 I = 0; I < Spaces; ++I)
			{
				Result.AppendChar(' ');
			}
			Column += Spaces;
		}
		else
		{
			Result.AppendChar(C);
			// A CR or LF resets the column, so tab stops count from each line start.
			Column = (C == '\n' || C == '\r') ? 0 : Column + 1;
		}
	}
	return Result;
}

void FString::ToUpperInline()
{
	const int32 Length = Len();
	for (int32 I = 0; I < Length; ++I)
	{
		// Each UTF-16 code unit is mapped on its own, in place, so the length never changes.
		Data[I] = (TCHAR)ToUpperCodeUnit(Data[I]);
	}
}

void FString::ToLowerInline()
{
	const int32 Length = Len();
	for (int32 I = 0; I < Length; ++I)
	{
		Data[I] = (TCHAR)ToLowerCodeUnit(Data[I]);
	}
}

FString FString::ToUpper() const&
{
	FString Result(*this);
	Result.ToUpperInline();
	return Result;
}

FString FString::ToUpper() &&
{
	ToUpperInline();
	return MoveTemp(*this);
}

FString FString::ToLower() const&
{
	FString Result(*this);
	Result.ToLowerInline();
	return Result;
}

FString FString::ToLower() &&
{
	ToLowerInline();
	return MoveTemp(*this);
}

void FString::TrimStartInline()
{
	int32 Count = 0;
	const int32 Length = Len();
	while (Count < Length && FChar::IsWhitespace(Data[Count]))
	{
		++Count;
	}
	// One RemoveAt shifts the rest once; a Count of 0 returns early inside RemoveAt.
	RemoveAt(0, Count);
}

void FString::TrimEndInline()
{
	int32 End = Len();
	while (End > 0 && FChar::IsWhitespace(Data[End - 1]))
	{
		--End;
	}
	RemoveAt(End, Len() - End);
}

void FString::TrimStartAndEndInline()
{
	// Trimming the end first means the start removal shifts fewer characters.
	TrimEndInline();
	TrimStartInline();
}

FString FString::TrimStart() const&
{
	FString Result(*this);
	Result.TrimStartInline();
	return Result;
}

FString FString::TrimStart() &&
{
	TrimStartInline();
	return MoveTemp(*this);
}

FString FString::TrimEnd() const&
{
	FString Result(*this);
	Result.TrimEndInline();
	return Result;
}

FString FString::TrimEnd() &&
{
	TrimEndInline();
	return MoveTemp(*this);
}

FString FString::TrimStartAndEnd() const&
{
	FString Result(*this);
	Result.TrimStartAndEndInline();
	return Result;
}

FString FString::TrimStartAndEnd() &&
{
	TrimStartAndEndInline();
	return MoveTemp(*this);
}

void FString::TrimQuotesInline(bool* bQuotesRemoved)
{
	bool bRemoved = false;
	// Each end loses at most one quote, checked on its own: "abc gives abc with the flag set, and
	// a lone quote becomes empty.
	if (Len() > 0 && Data[0] == '"')
	{
		RemoveAt(0, 1);
		bRemoved = true;
	}
	if (Len() > 0 && Data[Len() - 1] == '"')
	{
		RemoveAt(Len() - 1, 1);
		bRemoved = true;
	}
	if (bQuotesRemoved)
	{
		*bQuotesRemoved = bRemoved;
	}
}

FString FString::TrimQuotes(bool* bQuotesRemoved) const
{
	FString Result(*this);
	Result.TrimQuotesInline(bQuotesRemoved);
	return Result;
}

FString FString::TrimChar(TCHAR CharacterToTrim, bool* bCharRemoved) const
{
	FString Result(*this);
	bool bRemoved = false;
	// Like TrimQuotes, at most one CharacterToTrim is removed from each end.
	if (Result.Len() > 0 && Result[0] == CharacterToTrim)
	{
		Result.RemoveAt(0, 1);
		bRemoved = true;
	}
	if (Result.Len() > 0 && Result[Result.Len() - 1] == CharacterToTrim)
	{
		Result.RemoveAt(Result.Len() - 1, 1);
		bRemoved = true;
	}
	if (bCharRemoved)
	{
		*bCharRemoved = bRemoved;
	}
	return Result;
}

FString FString::Reverse() const
{
	FString Result(*this);
	Result.ReverseString();
	return Result;
}

void FString::ReverseString()
{
	const int32 Length = Len();
	// Swaps code units pairwise from both ends; the middle unit of an odd length stays put.
	for (int32 I = 0; I < Length / 2; ++I)
	{
		::Swap(Data[I], Data[Length - 1 - I]);
	}
}

int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delim, bool bCullEmpty) const
{
	// OutArray is cleared first, and the return value is its new count.
	OutArray.Reset();
	const int32 DelimLen = FCString::Strlen(Delim);
	const int32 Length = Len();
	const TCHAR* Str = **this;
	// An empty delimiter does not split: the whole string becomes the single element, and an empty
	// string adds nothing only when culling.
	if (DelimLen == 0)
	{
		if (Length > 0 || !bCullEmpty)
		{
			OutArray.Add(*this);
		}
		return OutArray.Num();
	}
	SplitAtMatches(Str, Length, bCullEmpty, OutArray, [Str, Length, Delim, DelimLen](int32 I)
	{
		const bool bMatch = I + DelimLen <= Length && Str[I] == Delim[0]
			&& RangeEqual(Str + I, Delim, DelimLen, ESearchCase::CaseSensitive);
		return bMatch ? DelimLen : 0;
	});
	return OutArray.Num();
}

int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* const* DelimArray, int32 NumDelims, bool bCullEmpty) const
{
	OutArray.Reset();
	const int32 Length = Len();
	const TCHAR* Str = **this;
	SplitAtMatches(Str, Length, bCullEmpty, OutArray, [Str, Length, DelimArray, NumDelims](int32 I)
	{
		// At each position the first delimiter in array order that matches wins, so a longer
		// delimiter must come before its own prefix; empty delimiters are skipped.
		for (int32 D = 0; D < NumDelims; ++D)
		{
			const int32 DelimLen = FCString::Strlen(DelimArray[D]);
			if (DelimLen > 0 && I + DelimLen <= Length && RangeEqual(Str + I, DelimArray[D], DelimLen, ESearchCase::CaseSensitive))
			{
				return DelimLen;
			}
		}
		return 0;
	});
	return OutArray.Num();
}

int32 FString::ParseIntoArrayLines(TArray<FString>& OutArray, bool bCullEmpty) const
{
	// "\r\n" first so a Windows line end counts as one break.
	static const TCHAR* const LineEndings[] = {TEXT("\r\n"), TEXT("\r"), TEXT("\n")};
	return ParseIntoArray(OutArray, LineEndings, UE_ARRAY_COUNT(LineEndings), bCullEmpty);
}

int32 FString::ParseIntoArrayWS(TArray<FString>& OutArray, const TCHAR* ExtraDelim, bool bCullEmpty) const
{
	const TCHAR* Delims[] = {TEXT(" "), TEXT("\t"), TEXT("\r"), TEXT("\n"), ExtraDelim};
	// ExtraDelim is used only when it is non-null and non-empty; otherwise only the first four
	// entries are read.
	const int32 NumDelims = (ExtraDelim && *ExtraDelim) ? 5 : 4;
	return ParseIntoArray(OutArray, Delims, NumDelims, bCullEmpty);
}

bool FString::IsNumeric() const
{
	// An empty string is never numeric, whatever FCString::IsNumeric would say about it.
	return !IsEmpty() && FCString::IsNumeric(**this);
}

bool FString::MatchesWildcard(const TCHAR* Wildcard, ESearchCase::Type SearchCase) const
{
	return WildcardMatch(**this, Len(), Wildcard, FCString::Strlen(Wildcard), SearchCase);
}

bool FString::Equals(const FString& Other, ESearchCase::Type SearchCase) const
{
	const int32 Length = Len();
	// The length check comes first, so strings of different lengths fail without scanning.
	return Length == Other.Len() && RangeEqual(**this, *Other, Length, SearchCase);
}

int32 FString::Compare(const FString& Other, ESearchCase::Type SearchCase) const
{
	return CompareRanges(**this, Len(), *Other, Other.Len(), SearchCase);
}

bool operator==(const FString& Lhs, const FString& Rhs)
{
	// operator== and operator< ignore case; call Equals or Compare with CaseSensitive for an exact
	// comparison.
	return Lhs.Equals(Rhs, ESearchCase::IgnoreCase);
}

bool operator==(const FString& Lhs, const TCHAR* Rhs)
{
	const TCHAR* L = *Lhs;
	if (!Rhs)
	{
		// A null pointer compares equal to an empty string.
		return Lhs.IsEmpty();
	}
	for (;; ++L, ++Rhs)
	{
		if (*L != *Rhs && ToLowerCodeUnit(*L) != ToLowerCodeUnit(*Rhs))
		{
			return false;
		}
		// Reaching the left terminator with no mismatch means the right string ended at the same
		// place.
		if (*L == 0)
		{
			return true;
		}
	}
}

bool operator<(const FString& Lhs, const FString& Rhs)
{
	return Lhs.Compare(Rhs, ESearchCase::IgnoreCase) < 0;
}

FString FString::Chr(TCHAR Char)
{
	FString Result;
	Result.AppendChar(Char);
	return Result;
}

FString FString::ChrN(int32 NumCharacters, TCHAR Char)
{
	FString Result;
	if (NumCharacters > 0 && Char != 0)
	{
		// Init fills NumCharacters + 1 slots with Char, and the last one becomes the terminator; a
		// zero Char gives an empty string so no zero sits inside the text.
		Result.Data.Init(Char, NumCharacters + 1);
		Result.Data.Last() = 0;
	}
	return Result;
}

FString FString::FromInt(int32 Num)
{
	return LexToString(Num);
}

FString FString::SanitizeFloat(double InFloat, int32 InMinFractionalDigits)
{
	if (std::isnan(InFloat))
	{
		return TEXT("NaN");
	}
	if (std::isinf(InFloat))
	{
		return InFloat > 0 ? TEXT("+inf") : TEXT("-inf");
	}
	char Buffer[512];
	// %f always prints six decimals, so anything smaller than 0.0000005 prints as zero.
	std::snprintf(Buffer, sizeof(Buffer), "%f", InFloat);
	int32 Length = (int32)std::strlen(Buffer);
	const char* Dot = std::strchr(Buffer, '.');
	if (Dot)
	{
		const int32 DotIndex = (int32)(Dot - Buffer);
		int32 Keep = Length;
		// Trailing zeros are cut but at least InMinFractionalDigits digits stay: 2.0 gives "2.0"
		// with a minimum of 1, and "2" with a minimum of 0.
		while (Keep > DotIndex + 1 + InMinFractionalDigits && Buffer[Keep - 1] == '0')
		{
			--Keep;
		}
		if (Keep == DotIndex + 1)
		{
			// No fractional digits requested: drop the dot too.
			Keep = DotIndex;
		}
		Length = Keep;
	}
	Buffer[Length] = 0;
	// "-0." also matches values such as "-0.5", so the all-zero scan decides: "-0.0" returns
	// "0.0", while "-0.5" keeps its sign.
	if (std::strcmp(Buffer, "-0") == 0 || std::strncmp(Buffer, "-0.", 3) == 0)
	{
		bool bAllZero = true;
		for (int32 I = 1; I < Length; ++I)
		{
			bAllZero = bAllZero && (Buffer[I] == '0' || Buffer[I] == '.');
		}
		if (bAllZero)
		{
			return FString(Buffer + 1);
		}
	}
	return FString(Buffer);
}

FString FString::FromHexBlob(const uint8* SrcBuffer, uint32 SrcSize)
{
	static const TCHAR Digits[] = TEXT("0123456789ABCDEF");
	FString Result;
	Result.Reserve((int32)SrcSize * 2);
	for (uint32 I = 0; I < SrcSize; ++I)
	{
		// Each byte becomes two upper-case digits, high nibble first: 0x3C gives "3C".
		Result.AppendChar(Digits[SrcBuffer[I] >> 4]);
		Result.AppendChar(Digits[SrcBuffer[I] & 15]);
	}
	return Result;
}

bool FString::ToHexBlob(const FString& Source, uint8* DestBuffer, uint32 DestSize)
{
	const int32 Length = Source.Len();
	// An odd length or more bytes than DestSize fails before anything is written; an empty string
	// succeeds and writes nothing.
	if (Length % 2 != 0 || (uint32)(Length / 2) > DestSize)
	{
		return false;
	}
	for (int32 I = 0; I < Length; I += 2)
	{
		// Pairs are checked as they are written, so a bad digit returns false after earlier bytes
		// of DestBuffer have already been filled.
		if (!FChar::IsHexDigit(Source[I]) || !FChar::IsHexDigit(Source[I + 1]))
		{
			return false;
		}
		const int32 High = FParse::HexDigit(Source[I]);
		const int32 Low = FParse::HexDigit(Source[I + 1]);
		DestBuffer[I / 2] = (uint8)((High << 4) | Low);
	}
	return true;
}

FString FString::ConcatFStrings(const FString& A, const FString& B)
{
	return ConcatRanges(*A, A.Len(), *B, B.Len());
}

FString operator+(const FString& Lhs, const FString& Rhs)
{
	// The copying overloads build one new string sized for both parts; the rvalue overloads append
	// into Lhs's own buffer and move it out.
	return FString::ConcatFStrings(Lhs, Rhs);
}

FString operator+(FString&& Lhs, const FString& Rhs)
{
	Lhs.Append(Rhs);
	return MoveTemp(Lhs);
}

FString operator+(const FString& Lhs, const TCHAR* Rhs)
{
	return ConcatRanges(*Lhs, Lhs.Len(), Rhs, FCString::Strlen(Rhs));
}

FString operator+(FString&& Lhs, const TCHAR* Rhs)
{
	Lhs.Append(Rhs);
	return MoveTemp(Lhs);
}

FString operator+(const TCHAR* Lhs, const FString& Rhs)
{
	return ConcatRanges(Lhs, FCString::Strlen(Lhs), *Rhs, Rhs.Len());
}

FString operator+(const FString& Lhs, TCHAR Rhs)
{
	FString Result;
	Result.Reserve(Lhs.Len() + 1);
	Result.Append(Lhs);
	Result.AppendChar(Rhs);
	return Result;
}

FString operator+(FString&& Lhs, TCHAR Rhs)
{
	Lhs.AppendChar(Rhs);
	return MoveTemp(Lhs);
}

FString operator/(const FString& Lhs, const TCHAR* Rhs)
{
	// The path join is done by operator/=, so the separator rules come from there.
	FString Result(Lhs);
	Result /= Rhs;
	return Result;
}

FString operator/(FString&& Lhs, const TCHAR* Rhs)
{
	Lhs /= Rhs;
	return MoveTemp(Lhs);
}

FString operator/(const FString& Lhs, const FString& Rhs)
{
	FString Result(Lhs);
	Result /= Rhs;
	return Result;
}

FString operator/(FString&& Lhs, const FString& Rhs)
{
	Lhs /= Rhs;
	return MoveTemp(Lhs);
}

FString operator/(const TCHAR* Lhs, const FString& Rhs)
{
	FString Result(Lhs);
	Result /= Rhs;
	return Result;
}

uint32 GetCaseInsensitiveHash(const TCHAR* Str, int32 Len)
{
	// FNV-1a over case-folded code units.
	uint32 Hash = 2166136261u;
	for (int32 I = 0; I < Len; ++I)
	{
		// Keys are mostly ASCII: fold those here, the rest through the full mapping.
		const uint32 Unit = Str[I];
		// Subtracting 'A' in unsigned arithmetic turns units below 'A' into huge values, so one
		// compare tests A–Z: 'C' (67) gives 2, under 26, and folds to 99, 'c'.
		Hash ^= Unit < 0x80 ? (Unit - 'A' < 26u ? Unit + 32 : Unit) : ToLowerCodeUnit(Unit);
		Hash *= 16777619u;
	}
	return Hash;
}

uint32 GetTypeHash(const FString& Str)
{
	return GetCaseInsensitiveHash(*Str, Str.Len());
}

namespace
{
	template <typename T>
	FString IntegerToString(T Value)
	{
		char Buffer[32];
		if constexpr (std::is_signed_v<T>)
		{
			// int8 and uint8 are widened first, so they print as numbers and not as characters.
			std::snprintf(Buffer, sizeof(Buffer), "%lld", (long long)Value);
		}
		else
		{
			std::snprintf(Buffer, sizeof(Buffer), "%llu", (unsigned long long)Value);
		}
		return FString(Buffer);
	}

	template <typename T>
	bool TryParseInteger(T& OutValue, const TCHAR* Buffer)
	{
		if (!Buffer)
		{
			return false;
		}
		const TCHAR* P = Buffer;
		// Whitespace is allowed before and after the number, but nothing else: "1 2" fails at the
		// leftover '2'.
		while (FChar::IsWhitespace(*P))
		{
			++P;
		}
		if (*P == 0)
		{
			return false;
		}
		const bool bNegative = *P == '-';
		if (*P == '-' || *P == '+')
		{
			++P;
		}
		// A sign with no digit after it, or '-' for an unsigned type, fails; "-0" is rejected for
		// unsigned types too.
		if (!FChar::IsDigit(*P) || (bNegative && !std::is_signed_v<T>))
		{
			return false;
		}
		unsigned __int128 Value = 0;
		for (; FChar::IsDigit(*P); ++P)
		{
			Value = Value * 10 + (unsigned)(*P - '0');
			// Accumulating in 128 bits and stopping once past 2^64 means the loop itself can never
			// overflow, however many digits follow.
			if (Value > (unsigned __int128)UINT64_MAX + 1)
			{
				return false;
			}
		}
		while (FChar::IsWhitespace(*P))
		{
			++P;
		}
		if (*P != 0)
		{
			return false;
		}
		if (bNegative)
		{
			// Negative values may reach max + 1. For int32, "-2147483648" gives 2147483648, and 0
			// - 2147483647 - 1 produces the minimum without ever forming +2147483648 in T.
			if (Value > (unsigned __int128)std::numeric_limits<T>::max() + 1)
			{
				return false;
			}
			OutValue = (T)(0 - (T)(Value - 1) - 1);
		}
		else
		{
			if (Value > (unsigned __int128)std::numeric_limits<T>::max())
			{
				return false;
			}
			OutValue = (T)Value;
		}
		return true;
	}

	template <typename T>
	bool TryParseFloat(T& OutValue, const TCHAR* Buffer)
	{
		if (!Buffer)
		{
			return false;
		}
		const TCHAR* P = Buffer;
		while (FChar::IsWhitespace(*P))
		{
			++P;
		}
		char Ansi[128];
		int32 Length = 0;
		for (; *P && !FChar::IsWhitespace(*P); ++P)
		{
			// Non-ASCII characters or a token of 128 characters or more fail, since the token must
			// fit in the ANSI buffer with room left over.
			if (*P > 0x7F || Length >= (int32)sizeof(Ansi) - 1)
			{
				return false;
			}
			Ansi[Length++] = (char)*P;
		}
		while (FChar::IsWhitespace(*P))
		{
			++P;
		}
		// Exactly one token may appear between optional whitespace; an empty or all-blank input
		// fails.
		if (*P != 0 || Length == 0)
		{
			return false;
		}
		const char* Start = Ansi;
		bool bNegative = false;
		// The sign is handled here because std::from_chars does not accept a leading '+'.
		if (*Start == '+' || *Start == '-')
		{
			bNegative = *Start == '-';
			++Start;
		}
		double Value = 0.0;
		const auto Result = std::from_chars(Start, Ansi + Length, Value, std::chars_format::general);
		// The whole token must be used; trailing junk or an out-of-range value fails.
		if (Result.ec != std::errc() || Result.ptr != Ansi + Length)
		{
			return false;
		}
		OutValue = (T)(bNegative ? -Value : Value);
		return true;
	}
}

FString LexToString(bool Value) { return Value ? FString(TEXT("true")) : FString(TEXT("false")); }
FString LexToString(int8 Value) { return IntegerToString(Value); }
FString LexToString(int16 Value) { return IntegerToString(Value); }
FString LexToString(int32 Value) { return IntegerToString(Value); }
FString LexToString(int64 Value) { return IntegerToString(Value); }
FString LexToString(long long Value) { return IntegerToString(Value); }
FString LexToString(uint8 Value) { return IntegerToString(Value); }
FString LexToString(uint16 Value) { return IntegerToString(Value); }
FString LexToString(uint32 Value) { return IntegerToString(Value); }
FString LexToString(uint64 Value) { return IntegerToString(Value); }
FString LexToString(unsigned long long Value) { return IntegerToString(Value); }
// Floating values print with a fixed six decimals; LexToSanitizedString trims trailing zeros
// instead.
FString LexToString(float Value) { return FString::Printf(TEXT("%f"), Value); }
FString LexToString(double Value) { return FString::Printf(TEXT("%f"), Value); }
FString LexToString(const TCHAR* Value) { return FString(Value); }
FString LexToString(const FString& Value) { return Value; }
FString LexToString(FString&& Value) { return MoveTemp(Value); }
FString LexToSanitizedString(float Value) { return FString::SanitizeFloat(Value); }
FString LexToSanitizedString(double Value) { return FString::SanitizeFloat(Value); }

// These conversions report no failure; use LexTryParseString when bad input has to be detected.
void LexFromString(bool& OutValue, const TCHAR* Buffer) { OutValue = FCString::ToBool(Buffer); }
void LexFromString(int8& OutValue, const TCHAR* Buffer) { OutValue = (int8)FCString::Atoi(Buffer); }
void LexFromString(int16& OutValue, const TCHAR* Buffer) { OutValue = (int16)FCString::Atoi(Buffer); }
void LexFromString(int32& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atoi(Buffer); }
void LexFromString(int64& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atoi64(Buffer); }
void LexFromString(uint8& OutValue, const TCHAR* Buffer) { OutValue = (uint8)FCString::Atoi(Buffer); }
void LexFromString(uint16& OutValue, const TCHAR* Buffer) { OutValue = (uint16)FCString::Atoi(Buffer); }
void LexFromString(uint32& OutValue, const TCHAR* Buffer) { OutValue = (uint32)FCString::Atoi64(Buffer); }
void LexFromString(uint64& OutValue, const TCHAR* Buffer) { OutValue = FCString::Strtoui64(Buffer, nullptr, 10); }
void LexFromString(float& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atof(Buffer); }
void LexFromString(double& OutValue, const TCHAR* Buffer) { OutValue = FCString::Atod(Buffer); }
void LexFromString(FString& OutValue, const TCHAR* Buffer) { OutValue = Buffer; }

bool LexTryParseString(int32& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(int64& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(uint32& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(uint64& OutValue, const TCHAR* Buffer) { return TryParseInteger(OutValue, Buffer); }
bool LexTryParseString(float& OutValue, const TCHAR* Buffer) { return TryParseFloat(OutValue, Buffer); }
bool LexTryParseString(double& OutValue, const TCHAR* Buffer) { return TryParseFloat(OutValue, Buffer); }

bool LexTryParseString(bool& OutValue, const TCHAR* Buffer)
{
	if (!Buffer)
	{
		return false;
	}
	// The whole buffer must equal a word, ignoring case: "Yes" is true, but " yes" with a leading
	// space matches nothing and returns false.
	static const TCHAR* const TrueWords[] = {TEXT("true"), TEXT("yes"), TEXT("on"), TEXT("1")};
	static const TCHAR* const FalseWords[] = {TEXT("false"), TEXT("no"), TEXT("off"), TEXT("0")};
	for (const TCHAR* Word : TrueWords)
	{
		if (FCString::Stricmp(Buffer, Word) == 0)
		{
			OutValue = true;
			return true;
		}
	}
	for (const TCHAR* Word : FalseWords)
	{
		if (FCString::Stricmp(Buffer, Word) == 0)
		{
			OutValue = false;
			return true;
		}
	}
	return false;
}

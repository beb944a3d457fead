// Secret scrubbing: a key is found in any spelling a service or a log may give it.

#include "Shell/SorvanixSecretScrub.h"

#include "Misc/Char.h"
#include "Misc/Parse.h"
#include "Misc/ScopeLock.h"

namespace SorvanixSecretScrub
{
	static const TCHAR* const Redacted = TEXT("[redacted]");

	struct FRemembered
	{
		FCriticalSection Lock;
		TArray<FString> Secrets;
	};

	static FRemembered& Remembered()
	{
		static FRemembered Instance;
		return Instance;
	}

	/** The value of a hexadecimal digit, or -1 for any other character. */
	static int32 HexValue(TCHAR Char)
	{
		return FChar::IsHexDigit(Char) ? FParse::HexDigit(Char) : -1;
	}

	/** The value of Digits hex digits at At, or -1 when they are not all there. */
	static int32 ReadHex(const FString& Text, int32 At, int32 Digits)
	{
		if (At + Digits > Text.Len())
		{
			return -1;
		}
		int32 Value = 0;
		for (int32 Index = 0; Index < Digits; ++Index)
		{
			const int32 Digit = HexValue(Text[At + Index]);
			if (Digit < 0)
			{
				return -1;
			}
			Value = Value * 16 + Digit;
		}
		return Value;
	}

	/**
	 * Where the spelling of Wanted that starts at At ends, or -1: the character itself, "%XX" (the
	 * "%" itself escaped any number of times, "%25XX"), or "\uXXXX" behind any number of backslashes.
	 */
	static int32 MatchCharacter(const FString& Text, int32 At, TCHAR Wanted)
	{
		const TCHAR Char = Text[At];
		if (Char == Wanted)
		{
			return At + 1;
		}
		if (Char == TEXT('%'))
		{
			int32 Next = At + 1;
			while (ReadHex(Text, Next, 2) == TEXT('%'))
			{
				Next += 2;
			}
			return ReadHex(Text, Next, 2) == Wanted ? Next + 2 : -1;
		}
		if (Char == TEXT('\\'))
		{
			int32 Next = At;
			while (Next < Text.Len() && Text[Next] == TEXT('\\'))
			{
				++Next;
			}
			if (Next < Text.Len() && (Text[Next] == TEXT('u') || Text[Next] == TEXT('U')) && ReadHex(Text, Next + 1, 4) == Wanted)
			{
				return Next + 5;
			}
		}
		return -1;
	}

	/** Where a spelling of Secret that starts at At ends, or -1. */
	static int32 MatchSecret(const FString& Text, int32 At, const FString& Secret)
	{
		int32 Next = At;
		for (const TCHAR Wanted : Secret)
		{
			if (Next >= Text.Len())
			{
				return -1;
			}
			Next = MatchCharacter(Text, Next, Wanted);
			if (Next < 0)
			{
				return -1;
			}
		}
		return Next;
	}

	static FString ScrubOne(const FString& Text, const FString& Secret)
	{
		FString Result;
		int32 CopiedUpTo = 0;
		for (int32 At = 0; At < Text.Len();)
		{
			const TCHAR Char = Text[At];
			const int32 End = (Char == Secret[0] || Char == TEXT('%') || Char == TEXT('\\')) ? MatchSecret(Text, At, Secret) : -1;
			if (End < 0)
			{
				++At;
				continue;
			}
			Result += Text.Mid(CopiedUpTo, At - CopiedUpTo);
			Result += Redacted;
			CopiedUpTo = At = End;
		}
		if (CopiedUpTo == 0)
		{
			return Text;
		}
		Result += Text.Mid(CopiedUpTo);
		return Result;
	}
}

FString SorvanixSecretScrub::Scrub(const FString& Text, const TArray<FString>& Secrets)
{
	TArray<FString> All = Secrets;
	{
		FRemembered& State = Remembered();
		FScopeLock Lock(&State.Lock);
		All.Append(State.Secrets);
	}
	// The longest first, so a key that holds another is replaced whole.
	All.Sort([](const FString& A, const FString& B) { return A.Len() > B.Len(); });
	FString Scrubbed = Text;
	for (const FString& Secret : All)
	{
		if (Secret.Len() >= MinSecretLength)
		{
			Scrubbed = ScrubOne(Scrubbed, Secret);
		}
	}
	return Scrubbed;
}

void SorvanixSecretScrub::RememberSecret(const FString& Secret)
{
	if (Secret.Len() < MinSecretLength)
	{
		return;
	}
	FRemembered& State = Remembered();
	FScopeLock Lock(&State.Lock);
	if (!State.Secrets.ContainsByPredicate([&Secret](const FString& Known) { return Known.Equals(Secret, ESearchCase::CaseSensitive); }))
	{
		State.Secrets.Add(Secret);
	}
}

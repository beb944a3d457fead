// Secret scrubbing: a key is found in any spelling a service or a log may give it.

#include "Shell/SorvanixSecretScrub.h"

#include "Dom/JsonObject.h"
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

	/** The value of a digit of Base (10 or 16), or -1 for any other character. */
	static int32 DigitValue(TCHAR Char, int32 Base)
	{
		if (Base == 16)
		{
			return FChar::IsHexDigit(Char) ? FParse::HexDigit(Char) : -1;
		}
		return FChar::IsDigit(Char) ? Char - TEXT('0') : -1;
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
			const int32 Digit = DigitValue(Text[At + Index], 16);
			if (Digit < 0)
			{
				return -1;
			}
			Value = Value * 16 + Digit;
		}
		return Value;
	}

	static int32 LowerAscii(int32 Char)
	{
		return Char >= 'A' && Char <= 'Z' ? Char - 'A' + 'a' : Char;
	}

	/** Letters compare without regard to case: a service may echo a key upper-cased. */
	static bool SameCharacter(int32 Found, TCHAR Wanted)
	{
		return LowerAscii(Found) == LowerAscii(Wanted);
	}

	/** Whether the text from At to its end is fewer than Count hex digits: a spelling cut there may still go on. */
	static bool EndsWithinHexDigits(const FString& Text, int32 At, int32 Count)
	{
		if (At + Count <= Text.Len())
		{
			return false;
		}
		for (int32 Index = At; Index < Text.Len(); ++Index)
		{
			if (DigitValue(Text[Index], 16) < 0)
			{
				return false;
			}
		}
		return true;
	}

	/**
	 * Where an HTML character reference ("&#115;", "&#x73;") for Wanted that starts at At ends, or -1;
	 * bOutCut is set when the text ends before the reference does.
	 */
	static int32 MatchCharacterReference(const FString& Text, int32 At, TCHAR Wanted, bool& bOutCut)
	{
		int32 Next = At + 1;
		if (Next < Text.Len() && Text[Next] != TEXT('#'))
		{
			return -1;
		}
		++Next;
		const bool bHex = Next < Text.Len() && (Text[Next] == TEXT('x') || Text[Next] == TEXT('X'));
		Next += bHex ? 1 : 0;
		const int32 Base = bHex ? 16 : 10;
		int32 Value = 0;
		int32 Digits = 0;
		// Leading zeros are allowed; more digits than any character needs are no reference to one.
		for (; Next < Text.Len() && Digits < 8 && DigitValue(Text[Next], Base) >= 0; ++Next, ++Digits)
		{
			Value = Value * Base + DigitValue(Text[Next], Base);
		}
		if (Next >= Text.Len())
		{
			bOutCut = true;
			return -1;
		}
		if (Digits == 0 || Text[Next] != TEXT(';'))
		{
			return -1;
		}
		return SameCharacter(Value, Wanted) ? Next + 1 : -1;
	}

	/**
	 * Where the spelling of Wanted that starts at At ends, or -1: the character itself in either
	 * letter case, "%XX" (the "%" itself escaped any number of times, "%25XX"), "\uXXXX" behind any
	 * number of backslashes, or an HTML character reference. bOutCut is set when the text ends inside
	 * what may still become such a spelling.
	 */
	static int32 MatchCharacter(const FString& Text, int32 At, TCHAR Wanted, bool& bOutCut)
	{
		const TCHAR Char = Text[At];
		if (SameCharacter(Char, Wanted))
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
			const int32 Value = ReadHex(Text, Next, 2);
			bOutCut = Value < 0 && EndsWithinHexDigits(Text, Next, 2);
			return Value >= 0 && SameCharacter(Value, Wanted) ? Next + 2 : -1;
		}
		if (Char == TEXT('\\'))
		{
			int32 Next = At;
			while (Next < Text.Len() && Text[Next] == TEXT('\\'))
			{
				++Next;
			}
			if (Next >= Text.Len())
			{
				bOutCut = true;
				return -1;
			}
			if (Text[Next] == TEXT('u') || Text[Next] == TEXT('U'))
			{
				const int32 Value = ReadHex(Text, Next + 1, 4);
				bOutCut = Value < 0 && EndsWithinHexDigits(Text, Next + 1, 4);
				return Value >= 0 && SameCharacter(Value, Wanted) ? Next + 5 : -1;
			}
		}
		if (Char == TEXT('&'))
		{
			return MatchCharacterReference(Text, At, Wanted, bOutCut);
		}
		return -1;
	}

	/** Where a spelling of Secret that starts at At ends, or -1; bOutCut is set when the text ends inside one. */
	static int32 MatchSecret(const FString& Text, int32 At, const FString& Secret, bool& bOutCut)
	{
		int32 Next = At;
		for (const TCHAR Wanted : Secret)
		{
			if (Next >= Text.Len())
			{
				bOutCut = true;
				return -1;
			}
			Next = MatchCharacter(Text, Next, Wanted, bOutCut);
			if (Next < 0)
			{
				return -1;
			}
		}
		return Next;
	}

	/** Whether a spelling of a secret whose first character is First (lower case) may start with Char. */
	static bool MayStartSpelling(TCHAR Char, int32 First)
	{
		return LowerAscii(Char) == First || Char == TEXT('%') || Char == TEXT('\\') || Char == TEXT('&');
	}

	/**
	 * Text with each span FindNext finds replaced: it moves InOutStart to the next span from where it
	 * stands, gives the span's end in OutEnd, and answers false when there is none.
	 */
	static FString ReplaceSpans(const FString& Text, TFunctionRef<bool(int32& InOutStart, int32& OutEnd)> FindNext)
	{
		FString Result;
		int32 CopiedUpTo = 0;
		int32 Start = 0;
		int32 End = 0;
		while (FindNext(Start, End))
		{
			Result += Text.Mid(CopiedUpTo, Start - CopiedUpTo);
			Result += Redacted;
			CopiedUpTo = Start = End;
		}
		if (CopiedUpTo == 0)
		{
			return Text;
		}
		Result += Text.Mid(CopiedUpTo);
		return Result;
	}

	static FString ScrubSpellings(const FString& Text, const FString& Secret)
	{
		const int32 First = LowerAscii(Secret[0]);
		return ReplaceSpans(Text, [&Text, &Secret, First](int32& InOutStart, int32& OutEnd)
		{
			for (; InOutStart < Text.Len(); ++InOutStart)
			{
				bool bCut = false;
				if (MayStartSpelling(Text[InOutStart], First))
				{
					OutEnd = MatchSecret(Text, InOutStart, Secret, bCut);
					if (OutEnd >= 0)
					{
						return true;
					}
				}
			}
			return false;
		});
	}

	/**
	 * The key as it shows inside base64 text that holds it among other bytes: the characters that
	 * only the key's bytes decide, and whether one character partly made of them stands before and
	 * after (it goes with the key: it carries some of its bits).
	 */
	struct FBase64Spelling
	{
		FString Core;
		bool bPartlyBefore = false;
		bool bPartlyAfter = false;
		bool bUrlAlphabet = false;
	};

	static TArray<FBase64Spelling> Base64Spellings(const FString& Secret)
	{
		static const char* const Alphabets[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
			"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"};
		const FTCHARToUTF8 Utf8(*Secret);
		TArray<FBase64Spelling> Spellings;
		// The key's first byte may stand at any of the three places of a group of three.
		for (int32 Lead = 0; Lead < 3; ++Lead)
		{
			TArray<uint8> Bytes;
			Bytes.SetNumZeroed(Lead);
			Bytes.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
			Bytes.SetNumZeroed((Bytes.Num() + 2) / 3 * 3);
			const int64 FirstBit = 8 * Lead;
			const int64 EndBit = 8 * (Lead + Utf8.Length());
			const int32 First = static_cast<int32>((FirstBit + 5) / 6);
			const int32 End = static_cast<int32>(EndBit / 6);
			for (int32 Alphabet = 0; Alphabet < 2; ++Alphabet)
			{
				FBase64Spelling Spelling;
				for (int32 Character = First; Character < End; ++Character)
				{
					const int64 Bit = 6 * int64(Character);
					const uint32 Group = (uint32(Bytes[Bit / 8]) << 8) | (Bit / 8 + 1 < Bytes.Num() ? Bytes[Bit / 8 + 1] : 0);
					Spelling.Core.AppendChar(TCHAR(Alphabets[Alphabet][(Group >> (10 - Bit % 8)) & 63]));
				}
				Spelling.bPartlyBefore = FirstBit % 6 != 0;
				Spelling.bPartlyAfter = EndBit % 6 != 0;
				Spelling.bUrlAlphabet = Alphabet == 1;
				Spellings.Add(MoveTemp(Spelling));
			}
		}
		return Spellings;
	}

	static bool IsBase64Character(TCHAR Char, bool bUrlAlphabet)
	{
		if ((Char >= 'A' && Char <= 'Z') || (Char >= 'a' && Char <= 'z') || (Char >= '0' && Char <= '9'))
		{
			return true;
		}
		return bUrlAlphabet ? (Char == TEXT('-') || Char == TEXT('_')) : (Char == TEXT('+') || Char == TEXT('/'));
	}

	/**
	 * Widens a core found at [InOutStart, InOutEnd) by the characters beside it that carry bits of the
	 * key and by the padding after it; true when the text ends where the spelling may still go on.
	 */
	static bool WidenBase64Span(const FString& Text, const FBase64Spelling& Spelling, int32& InOutStart, int32& InOutEnd)
	{
		if (Spelling.bPartlyBefore && InOutStart > 0 && IsBase64Character(Text[InOutStart - 1], Spelling.bUrlAlphabet))
		{
			--InOutStart;
		}
		bool bOpen = Spelling.bPartlyAfter && InOutEnd >= Text.Len();
		if (Spelling.bPartlyAfter && InOutEnd < Text.Len() && IsBase64Character(Text[InOutEnd], Spelling.bUrlAlphabet))
		{
			++InOutEnd;
		}
		while (InOutEnd < Text.Len() && Text[InOutEnd] == TEXT('='))
		{
			++InOutEnd;
		}
		return bOpen || InOutEnd >= Text.Len();
	}

	static FString ScrubBase64(const FString& Text, const FBase64Spelling& Spelling)
	{
		return ReplaceSpans(Text, [&Text, &Spelling](int32& InOutStart, int32& OutEnd)
		{
			const int32 Found = Text.Find(Spelling.Core, ESearchCase::CaseSensitive, ESearchDir::FromStart, InOutStart);
			if (Found == INDEX_NONE)
			{
				return false;
			}
			InOutStart = Found;
			OutEnd = Found + Spelling.Core.Len();
			WidenBase64Span(Text, Spelling, InOutStart, OutEnd);
			return true;
		});
	}

	static FString ScrubOne(const FString& Text, const FString& Secret)
	{
		FString Scrubbed = ScrubSpellings(Text, Secret);
		for (const FBase64Spelling& Spelling : Base64Spellings(Secret))
		{
			Scrubbed = ScrubBase64(Scrubbed, Spelling);
		}
		return Scrubbed;
	}

	/** The given secrets and the remembered ones, the longest first, so a key that holds another is replaced whole. */
	static TArray<FString> AllSecrets(const TArray<FString>& Secrets)
	{
		TArray<FString> All = Secrets;
		{
			FRemembered& State = Remembered();
			FScopeLock Lock(&State.Lock);
			All.Append(State.Secrets);
		}
		All.RemoveAll([](const FString& Secret) { return Secret.Len() < MinSecretLength; });
		All.Sort([](const FString& A, const FString& B) { return A.Len() > B.Len(); });
		return All;
	}

	static FString ScrubAll(const FString& Text, const TArray<FString>& All)
	{
		FString Scrubbed = Text;
		for (const FString& Secret : All)
		{
			Scrubbed = ScrubOne(Scrubbed, Secret);
		}
		return Scrubbed;
	}

	/** A spelling found whole in a streamed text: [Start, End). */
	struct FSpan
	{
		int32 Start;
		int32 End;
	};

	/**
	 * Where the stream must hold back: the first place from which the text up to its end may still
	 * become a spelling of Secret (a base64 one included), or Text.Len(). Spellings found whole go
	 * to OutSpans.
	 */
	static int32 FirstUndecided(const FString& Text, const FString& Secret, TArray<FSpan>& OutSpans)
	{
		int32 Hold = Text.Len();
		const int32 First = LowerAscii(Secret[0]);
		for (int32 At = 0; At < Text.Len(); ++At)
		{
			bool bCut = false;
			const int32 End = MayStartSpelling(Text[At], First) ? MatchSecret(Text, At, Secret, bCut) : -1;
			if (bCut)
			{
				Hold = At;
				break;
			}
			if (End >= 0)
			{
				OutSpans.Add({At, End});
			}
		}
		for (const FBase64Spelling& Spelling : Base64Spellings(Secret))
		{
			const FString& Core = Spelling.Core;
			for (int32 Found = Text.Find(Core, ESearchCase::CaseSensitive); Found != INDEX_NONE;
				 Found = Text.Find(Core, ESearchCase::CaseSensitive, ESearchDir::FromStart, Found + 1))
			{
				FSpan Span = {Found, Found + Core.Len()};
				if (WidenBase64Span(Text, Spelling, Span.Start, Span.End))
				{
					Hold = FMath::Min(Hold, Span.Start);
				}
				else
				{
					OutSpans.Add(Span);
				}
			}
			// The last character may carry the first bits of a core that the next piece begins.
			if (Spelling.bPartlyBefore && !Text.IsEmpty() && IsBase64Character(Text[Text.Len() - 1], Spelling.bUrlAlphabet))
			{
				Hold = FMath::Min(Hold, Text.Len() - 1);
			}
			// The text ends with the beginning of the core.
			for (int32 At = FMath::Max(0, Text.Len() - Core.Len() + 1); At < Text.Len(); ++At)
			{
				if (FCString::Strncmp(*Text + At, *Core, Text.Len() - At) == 0)
				{
					FSpan Span = {At, Text.Len()};
					WidenBase64Span(Text, Spelling, Span.Start, Span.End);
					Hold = FMath::Min(Hold, Span.Start);
					break;
				}
			}
		}
		return Hold;
	}

	/** Where the stream must hold back for any of the secrets; a whole spelling that runs past that place is held with it. */
	static int32 UndecidedTailStart(const FString& Text, const TArray<FString>& All)
	{
		TArray<FSpan> Spans;
		int32 Hold = Text.Len();
		for (const FString& Secret : All)
		{
			Hold = FMath::Min(Hold, FirstUndecided(Text, Secret, Spans));
		}
		for (bool bMoved = true; bMoved;)
		{
			bMoved = false;
			for (const FSpan& Span : Spans)
			{
				if (Span.Start < Hold && Span.End > Hold)
				{
					Hold = Span.Start;
					bMoved = true;
				}
			}
		}
		return Hold;
	}

	static TSharedPtr<FJsonValue> ScrubJsonWith(const TSharedPtr<FJsonValue>& Value, const TArray<FString>& All)
	{
		if (!Value.IsValid())
		{
			return Value;
		}
		switch (Value->Type)
		{
		case EJson::String:
			return MakeShared<FJsonValueString>(ScrubAll(Value->AsString(), All));
		case EJson::Array:
		{
			TArray<TSharedPtr<FJsonValue>> Items;
			for (const TSharedPtr<FJsonValue>& Item : Value->AsArray())
			{
				Items.Add(ScrubJsonWith(Item, All));
			}
			return MakeShared<FJsonValueArray>(MoveTemp(Items));
		}
		case EJson::Object:
		{
			TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
			for (const auto& Field : Value->AsObject()->Values)
			{
				Object->SetField(ScrubAll(Field.Key, All), ScrubJsonWith(Field.Value, All));
			}
			return MakeShared<FJsonValueObject>(Object);
		}
		default:
			return Value;
		}
	}
}

FString SorvanixSecretScrub::Scrub(const FString& Text, const TArray<FString>& Secrets)
{
	return ScrubAll(Text, AllSecrets(Secrets));
}

TSharedPtr<FJsonValue> SorvanixSecretScrub::ScrubJson(const TSharedPtr<FJsonValue>& Value, const TArray<FString>& Secrets)
{
	return ScrubJsonWith(Value, AllSecrets(Secrets));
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

FSorvanixStreamScrub::FSorvanixStreamScrub(TArray<FString> InSecrets)
	: Secrets(MoveTemp(InSecrets))
{
}

FString FSorvanixStreamScrub::Push(const FString& Piece)
{
	using namespace SorvanixSecretScrub;
	Held += Piece;
	// Read at every piece: a key saved while the answer streams is held back from then on.
	const TArray<FString> All = AllSecrets(Secrets);
	const int32 Hold = UndecidedTailStart(Held, All);
	FString Released = ScrubAll(Held.Left(Hold), All);
	Held.RightChopInline(Hold);
	return Released;
}

FString FSorvanixStreamScrub::Flush()
{
	FString Released = SorvanixSecretScrub::ScrubAll(Held, SorvanixSecretScrub::AllSecrets(Secrets));
	Held.Reset();
	return Released;
}

void FSorvanixStreamScrub::Reset()
{
	Held.Reset();
}

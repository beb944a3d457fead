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

	/** Where an HTML character reference ("&#115;", "&#x73;") for Wanted that starts at At ends, or -1. */
	static int32 MatchCharacterReference(const FString& Text, int32 At, TCHAR Wanted)
	{
		int32 Next = At + 1;
		if (Next >= Text.Len() || Text[Next] != TEXT('#'))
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
		if (Digits == 0 || Next >= Text.Len() || Text[Next] != TEXT(';'))
		{
			return -1;
		}
		return SameCharacter(Value, Wanted) ? Next + 1 : -1;
	}

	/**
	 * Where the spelling of Wanted that starts at At ends, or -1: the character itself in either
	 * letter case, "%XX" (the "%" itself escaped any number of times, "%25XX"), "\uXXXX" behind any
	 * number of backslashes, or an HTML character reference.
	 */
	static int32 MatchCharacter(const FString& Text, int32 At, TCHAR Wanted)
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
			return Value >= 0 && SameCharacter(Value, Wanted) ? Next + 2 : -1;
		}
		if (Char == TEXT('\\'))
		{
			int32 Next = At;
			while (Next < Text.Len() && Text[Next] == TEXT('\\'))
			{
				++Next;
			}
			if (Next < Text.Len() && (Text[Next] == TEXT('u') || Text[Next] == TEXT('U')))
			{
				const int32 Value = ReadHex(Text, Next + 1, 4);
				return Value >= 0 && SameCharacter(Value, Wanted) ? Next + 5 : -1;
			}
		}
		if (Char == TEXT('&'))
		{
			return MatchCharacterReference(Text, At, Wanted);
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
				const TCHAR Char = Text[InOutStart];
				if (LowerAscii(Char) == First || Char == TEXT('%') || Char == TEXT('\\') || Char == TEXT('&'))
				{
					OutEnd = MatchSecret(Text, InOutStart, Secret);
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
			if (Spelling.bPartlyBefore && InOutStart > 0 && IsBase64Character(Text[InOutStart - 1], Spelling.bUrlAlphabet))
			{
				--InOutStart;
			}
			if (Spelling.bPartlyAfter && OutEnd < Text.Len() && IsBase64Character(Text[OutEnd], Spelling.bUrlAlphabet))
			{
				++OutEnd;
			}
			while (OutEnd < Text.Len() && Text[OutEnd] == TEXT('='))
			{
				++OutEnd;
			}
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

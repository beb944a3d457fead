// Secret scrubbing: a key is found in any spelling a service, an encoder or a log may give it, at a
// cost linear in the text.

#include "Shell/SorvanixSecretScrub.h"

#include "Shell/SorvanixSecretPieces.h"

#include "Dom/JsonObject.h"
#include "Misc/Char.h"
#include "Misc/OutgoingTextFilter.h"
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

	/** A spelling found in a text: [Start, End). */
	struct FSpan
	{
		int32 Start;
		int32 End;
	};

	/** The value of a digit of Base (10 or 16), or -1 for any other character. */
	static int32 DigitValue(TCHAR Char, int32 Base)
	{
		if (Base == 16)
		{
			return FChar::IsHexDigit(Char) ? FParse::HexDigit(Char) : -1;
		}
		return FChar::IsDigit(Char) ? Char - TEXT('0') : -1;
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

	/**
	 * The text with the look-ups every place of it shares, made once in one pass from its end, so that
	 * no run of backslashes, "25"s or soft line breaks is walked again from each place inside it.
	 */
	struct FScanText
	{
		const FString& Text;
		/** At a backslash: where its run of backslashes ends. */
		TArray<int32> BackslashRunEnd;
		/** Where a run of "25" (an escaped "%", any number of times) that starts here ends. */
		TArray<int32> PercentRunEnd;
		/** Where a run of quoted-printable soft line breaks ("=" and a line break) that starts here ends. */
		TArray<int32> SoftBreakRunEnd;

		explicit FScanText(const FString& InText)
			: Text(InText)
		{
			const int32 Len = Text.Len();
			BackslashRunEnd.SetNumUninitialized(Len + 1);
			PercentRunEnd.SetNumUninitialized(Len + 2);
			SoftBreakRunEnd.SetNumUninitialized(Len + 3);
			BackslashRunEnd[Len] = Len;
			PercentRunEnd[Len] = PercentRunEnd[Len + 1] = Len;
			SoftBreakRunEnd[Len] = Len;
			SoftBreakRunEnd[Len + 1] = Len + 1;
			SoftBreakRunEnd[Len + 2] = Len + 2;
			for (int32 At = Len - 1; At >= 0; --At)
			{
				BackslashRunEnd[At] = Text[At] == TEXT('\\') ? BackslashRunEnd[At + 1] : At;
				PercentRunEnd[At] = At + 1 < Len && Text[At] == TEXT('2') && Text[At + 1] == TEXT('5') ? PercentRunEnd[At + 2] : At;
				const int32 Break = SoftBreakLength(At);
				SoftBreakRunEnd[At] = Break > 0 ? SoftBreakRunEnd[At + Break] : At;
			}
		}

		int32 Len() const { return Text.Len(); }

		/** The length of the soft line break ("=\n", "=\r\n") at At, or 0. */
		int32 SoftBreakLength(int32 At) const
		{
			if (Text[At] != TEXT('=') || At + 1 >= Text.Len())
			{
				return 0;
			}
			if (Text[At + 1] == TEXT('\n'))
			{
				return 2;
			}
			return Text[At + 1] == TEXT('\r') && At + 2 < Text.Len() && Text[At + 2] == TEXT('\n') ? 3 : 0;
		}

		/** Whether the text ends inside a soft line break that starts at At. */
		bool EndsInsideSoftBreak(int32 At) const
		{
			return At < Text.Len() && Text[At] == TEXT('=') && (At + 1 == Text.Len() || (At + 2 == Text.Len() && Text[At + 1] == TEXT('\r')));
		}
	};

	/** The value of Digits hex digits at At, or -1; bOutCut is set when the text ends before they do. */
	static int32 ReadHex(const FString& Text, int32 At, int32 Digits, bool& bOutCut)
	{
		int32 Value = 0;
		for (int32 Index = 0; Index < Digits; ++Index)
		{
			if (At + Index >= Text.Len())
			{
				bOutCut = true;
				return -1;
			}
			const int32 Digit = DigitValue(Text[At + Index], 16);
			if (Digit < 0)
			{
				return -1;
			}
			Value = Value * 16 + Digit;
		}
		return Value;
	}

	/** Where an escape of Digits hex digits at At that spells Wanted ends, or -1. */
	static int32 MatchHexEscape(const FString& Text, int32 At, int32 Digits, TCHAR Wanted, bool& bOutCut)
	{
		const int32 Value = ReadHex(Text, At, Digits, bOutCut);
		return Value >= 0 && SameCharacter(Value, Wanted) ? At + Digits : -1;
	}

	/** The ASCII characters that HTML names, by their names (matched without regard to case). */
	struct FNamedReference
	{
		const char* Name;
		char Char;
	};

	static const FNamedReference NamedReferences[] = {{"lowbar", '_'}, {"underbar", '_'}, {"hyphen", '-'}, {"dash", '-'},
		{"period", '.'}, {"colon", ':'}, {"semi", ';'}, {"comma", ','}, {"sol", '/'}, {"bsol", '\\'}, {"plus", '+'},
		{"equals", '='}, {"excl", '!'}, {"quest", '?'}, {"num", '#'}, {"dollar", '$'}, {"percnt", '%'}, {"amp", '&'},
		{"ast", '*'}, {"midast", '*'}, {"lt", '<'}, {"gt", '>'}, {"commat", '@'}, {"lsqb", '['}, {"lbrack", '['},
		{"rsqb", ']'}, {"rbrack", ']'}, {"hat", '^'}, {"grave", '`'}, {"diacriticalgrave", '`'}, {"lcub", '{'},
		{"lbrace", '{'}, {"rcub", '}'}, {"rbrace", '}'}, {"verbar", '|'}, {"vert", '|'}, {"verticalline", '|'},
		{"lpar", '('}, {"rpar", ')'}, {"quot", '"'}, {"apos", '\''}};

	/** The longest name above: a longer run of letters names none of them. */
	static constexpr int32 LongestReferenceName = 16;

	/** Whether Letters (lower case) begin one of the names; OutChar is its character when they are one whole. */
	static bool BeginsReferenceName(const FString& Letters, int32& OutChar)
	{
		static const TArray<FString> Names = []()
		{
			TArray<FString> All;
			for (const FNamedReference& Reference : NamedReferences)
			{
				All.Add(FString(Reference.Name));
			}
			return All;
		}();
		bool bBegins = false;
		OutChar = -1;
		for (int32 Index = 0; Index < Names.Num(); ++Index)
		{
			if (Names[Index].StartsWith(Letters, ESearchCase::CaseSensitive))
			{
				bBegins = true;
				OutChar = Names[Index].Len() == Letters.Len() ? NamedReferences[Index].Char : OutChar;
			}
		}
		return bBegins;
	}

	/** Where a named reference ("&lowbar;") for Wanted that starts at At ends, or -1. */
	static int32 MatchNamedReference(const FString& Text, int32 At, TCHAR Wanted, bool& bOutCut)
	{
		FString Letters;
		int32 Next = At + 1;
		for (; Next < Text.Len() && FChar::IsAlpha(Text[Next]) && Letters.Len() < LongestReferenceName; ++Next)
		{
			Letters.AppendChar(TCHAR(LowerAscii(Text[Next])));
		}
		int32 Named = -1;
		const bool bBegins = BeginsReferenceName(Letters, Named);
		if (Next >= Text.Len())
		{
			bOutCut = bBegins;
			return -1;
		}
		return Text[Next] == TEXT(';') && Named >= 0 && SameCharacter(Named, Wanted) ? Next + 1 : -1;
	}

	/**
	 * Where an HTML character reference ("&#115;", "&#x73;", "&lowbar;") for Wanted that starts at At
	 * ends, or -1; bOutCut is set when the text ends before the reference does.
	 */
	static int32 MatchCharacterReference(const FString& Text, int32 At, TCHAR Wanted, bool& bOutCut)
	{
		int32 Next = At + 1;
		if (Next >= Text.Len())
		{
			bOutCut = true;
			return -1;
		}
		if (Text[Next] != TEXT('#'))
		{
			return MatchNamedReference(Text, At, Wanted, bOutCut);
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

	/** "%XX" and "%uXXXX", the "%" itself escaped any number of times ("%252D"). */
	static int32 MatchPercentEscape(const FScanText& Scan, int32 At, TCHAR Wanted, bool& bOutCut)
	{
		const FString& Text = Scan.Text;
		const int32 Next = Scan.PercentRunEnd[At + 1];
		if (Next >= Text.Len())
		{
			bOutCut = true;
			return -1;
		}
		if (Text[Next] == TEXT('u') || Text[Next] == TEXT('U'))
		{
			return MatchHexEscape(Text, Next + 1, 4, Wanted, bOutCut);
		}
		return MatchHexEscape(Text, Next, 2, Wanted, bOutCut);
	}

	/** "\uXXXX" and "\xXX" behind any number of backslashes. */
	static int32 MatchBackslashEscape(const FScanText& Scan, int32 At, TCHAR Wanted, bool& bOutCut)
	{
		const FString& Text = Scan.Text;
		const int32 Next = Scan.BackslashRunEnd[At];
		if (Next >= Text.Len())
		{
			bOutCut = true;
			return -1;
		}
		if (Text[Next] == TEXT('u') || Text[Next] == TEXT('U'))
		{
			return MatchHexEscape(Text, Next + 1, 4, Wanted, bOutCut);
		}
		if (Text[Next] == TEXT('x') || Text[Next] == TEXT('X'))
		{
			return MatchHexEscape(Text, Next + 1, 2, Wanted, bOutCut);
		}
		return -1;
	}

	/**
	 * Where the spelling of Wanted that starts at At ends, or -1: the character itself in either
	 * letter case, a percent, backslash or quoted-printable escape, or an HTML character reference.
	 * bOutCut is set when the text ends inside what may still become such a spelling. Each look costs
	 * the same whatever the text around it holds.
	 */
	static int32 MatchCharacter(const FScanText& Scan, int32 At, TCHAR Wanted, bool& bOutCut)
	{
		const FString& Text = Scan.Text;
		const TCHAR Char = Text[At];
		if (SameCharacter(Char, Wanted))
		{
			return At + 1;
		}
		switch (Char)
		{
		case TEXT('%'):
			return MatchPercentEscape(Scan, At, Wanted, bOutCut);
		case TEXT('\\'):
			return MatchBackslashEscape(Scan, At, Wanted, bOutCut);
		case TEXT('&'):
			return MatchCharacterReference(Text, At, Wanted, bOutCut);
		case TEXT('='):
			return MatchHexEscape(Text, At + 1, 2, Wanted, bOutCut);
		default:
			return -1;
		}
	}

	/** Where a spelling of Secret that starts at At ends, or -1; bOutCut is set when the text ends inside one. */
	static int32 MatchSecret(const FScanText& Scan, int32 At, const FString& Secret, bool& bOutCut)
	{
		int32 Next = At;
		for (int32 Index = 0; Index < Secret.Len(); ++Index)
		{
			if (Index > 0)
			{
				// A quoted-printable line may end inside the key.
				Next = Scan.SoftBreakRunEnd[Next];
				if (Scan.EndsInsideSoftBreak(Next))
				{
					bOutCut = true;
					return -1;
				}
			}
			if (Next >= Scan.Len())
			{
				bOutCut = true;
				return -1;
			}
			Next = MatchCharacter(Scan, Next, Secret[Index], bOutCut);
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
		return LowerAscii(Char) == First || Char == TEXT('%') || Char == TEXT('\\') || Char == TEXT('&') || Char == TEXT('=');
	}

	/**
	 * A spelling of the whole key that encodes its bytes rather than its characters (base64 of its
	 * UTF-8 or UTF-16 bytes, hex of its UTF-8 bytes): the characters that only the key's bytes
	 * decide, and whether one character partly made of them stands before and after (it goes with
	 * the key: it carries some of its bits).
	 */
	struct FEncodedSpelling
	{
		FString Core;
		bool bIgnoreCase = false;
		bool bPartlyBefore = false;
		bool bPartlyAfter = false;
		bool bUrlAlphabet = false;
		bool bBase64 = false;
	};

	static void AddBase64Spellings(const TArray<uint8>& KeyBytes, TArray<FEncodedSpelling>& OutSpellings)
	{
		static const char* const Alphabets[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
			"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"};
		// The key's first byte may stand at any of the three places of a group of three.
		for (int32 Lead = 0; Lead < 3; ++Lead)
		{
			TArray<uint8> Bytes;
			Bytes.SetNumZeroed(Lead);
			Bytes.Append(KeyBytes);
			Bytes.SetNumZeroed((Bytes.Num() + 2) / 3 * 3);
			const int64 FirstBit = 8 * Lead;
			const int64 EndBit = 8 * (Lead + int64(KeyBytes.Num()));
			const int32 First = static_cast<int32>((FirstBit + 5) / 6);
			const int32 End = static_cast<int32>(EndBit / 6);
			for (int32 Alphabet = 0; Alphabet < 2; ++Alphabet)
			{
				FEncodedSpelling Spelling;
				Spelling.bBase64 = true;
				for (int32 Character = First; Character < End; ++Character)
				{
					const int64 Bit = 6 * int64(Character);
					const uint32 Group = (uint32(Bytes[Bit / 8]) << 8) | (Bit / 8 + 1 < Bytes.Num() ? Bytes[Bit / 8 + 1] : 0);
					Spelling.Core.AppendChar(TCHAR(Alphabets[Alphabet][(Group >> (10 - Bit % 8)) & 63]));
				}
				Spelling.bPartlyBefore = FirstBit % 6 != 0;
				Spelling.bPartlyAfter = EndBit % 6 != 0;
				Spelling.bUrlAlphabet = Alphabet == 1;
				OutSpellings.Add(MoveTemp(Spelling));
			}
		}
	}

	static TArray<FEncodedSpelling> EncodedSpellings(const FString& Secret)
	{
		TArray<FEncodedSpelling> Spellings;
		AddBase64Spellings(SorvanixSecretPieces::Utf8Bytes(Secret), Spellings);
		AddBase64Spellings(SorvanixSecretPieces::Utf16Bytes(Secret, false), Spellings);
		AddBase64Spellings(SorvanixSecretPieces::Utf16Bytes(Secret, true), Spellings);
		FEncodedSpelling Hex;
		Hex.bIgnoreCase = true;
		for (const uint8 Byte : SorvanixSecretPieces::Utf8Bytes(Secret))
		{
			Hex.Core += FString::Printf(TEXT("%02x"), Byte);
		}
		Spellings.Add(MoveTemp(Hex));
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
	static bool WidenEncodedSpan(const FString& Text, const FEncodedSpelling& Spelling, int32& InOutStart, int32& InOutEnd)
	{
		if (!Spelling.bBase64)
		{
			return false;
		}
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

	/**
	 * The text without its line breaks, as encoders wrap base64 (every 76 characters, or fewer), with
	 * where each character of it stands in the text.
	 */
	struct FUnwrapped
	{
		FString Text;
		TArray<int32> Origin;

		explicit FUnwrapped(const FString& Wrapped)
		{
			Text.Reserve(Wrapped.Len());
			Origin.Reserve(Wrapped.Len() + 1);
			for (int32 At = 0; At < Wrapped.Len(); ++At)
			{
				if (Wrapped[At] != TEXT('\r') && Wrapped[At] != TEXT('\n'))
				{
					Text.AppendChar(Wrapped[At]);
					Origin.Add(At);
				}
			}
			Origin.Add(Wrapped.Len());
		}

		/** The span of the wrapped text that [Start, End) of this one stands for. */
		FSpan ToWrapped(int32 Start, int32 End) const
		{
			return {Origin[Start], End > Start ? Origin[End - 1] + 1 : Origin[Start]};
		}
	};

	/**
	 * The whole spellings of each encoded form of Secret in the text to OutSpans; where one may still
	 * go on past the text's end (begun, or found whole but open), OutHold is lowered to its start.
	 */
	static void FindEncoded(const FUnwrapped& Unwrapped, const FString& Secret, TArray<FSpan>& OutSpans, int32& OutHold)
	{
		const FString& Text = Unwrapped.Text;
		for (const FEncodedSpelling& Spelling : EncodedSpellings(Secret))
		{
			const FString& Core = Spelling.Core;
			const ESearchCase::Type Case = Spelling.bIgnoreCase ? ESearchCase::IgnoreCase : ESearchCase::CaseSensitive;
			for (int32 Found = Text.Find(Core, Case); Found != INDEX_NONE; Found = Text.Find(Core, Case, ESearchDir::FromStart, Found + 1))
			{
				int32 Start = Found;
				int32 End = Found + Core.Len();
				if (WidenEncodedSpan(Text, Spelling, Start, End))
				{
					OutHold = FMath::Min(OutHold, Unwrapped.ToWrapped(Start, End).Start);
				}
				OutSpans.Add(Unwrapped.ToWrapped(Start, End));
			}
			// The last character may carry the first bits of a core that the next piece begins.
			if (Spelling.bPartlyBefore && !Text.IsEmpty() && IsBase64Character(Text[Text.Len() - 1], Spelling.bUrlAlphabet))
			{
				OutHold = FMath::Min(OutHold, Unwrapped.ToWrapped(Text.Len() - 1, Text.Len()).Start);
			}
			// The text ends with the beginning of the core.
			for (int32 At = FMath::Max(0, Text.Len() - Core.Len() + 1); At < Text.Len(); ++At)
			{
				const int32 Rest = Text.Len() - At;
				const bool bBegins = Spelling.bIgnoreCase ? FCString::Strnicmp(*Text + At, *Core, Rest) == 0 : FCString::Strncmp(*Text + At, *Core, Rest) == 0;
				if (bBegins)
				{
					int32 Start = At;
					int32 End = Text.Len();
					WidenEncodedSpan(Text, Spelling, Start, End);
					OutHold = FMath::Min(OutHold, Unwrapped.ToWrapped(Start, End).Start);
					break;
				}
			}
		}
	}

	/**
	 * Every whole spelling of Secret in the text to OutSpans; returns the first place from which the
	 * text up to its end may still become a spelling of it, or the text's length.
	 */
	static int32 FindSpellings(const FScanText& Scan, const FUnwrapped& Unwrapped, const FString& Secret, TArray<FSpan>& OutSpans)
	{
		int32 Hold = Scan.Len();
		const int32 First = LowerAscii(Secret[0]);
		for (int32 At = 0; At < Scan.Len(); ++At)
		{
			if (!MayStartSpelling(Scan.Text[At], First))
			{
				continue;
			}
			bool bCut = false;
			const int32 End = MatchSecret(Scan, At, Secret, bCut);
			if (End >= 0)
			{
				OutSpans.Add({At, End});
				At = End - 1;
			}
			else if (bCut)
			{
				Hold = FMath::Min(Hold, At);
			}
		}
		FindEncoded(Unwrapped, Secret, OutSpans, Hold);
		return Hold;
	}

	/** Spans sorted by start, overlapping or touching ones made one. */
	static TArray<FSpan> MergeSpans(TArray<FSpan> Spans)
	{
		Spans.Sort([](const FSpan& A, const FSpan& B) { return A.Start < B.Start; });
		TArray<FSpan> Merged;
		for (const FSpan& Span : Spans)
		{
			if (!Merged.IsEmpty() && Span.Start <= Merged.Last().End)
			{
				Merged.Last().End = FMath::Max(Merged.Last().End, Span.End);
			}
			else
			{
				Merged.Add(Span);
			}
		}
		return Merged;
	}

	/** The given secrets and the remembered ones that are long enough to be keys. */
	static TArray<FString> AllSecrets(const TArray<FString>& Secrets)
	{
		TArray<FString> All = Secrets;
		{
			FRemembered& State = Remembered();
			FScopeLock Lock(&State.Lock);
			All.Append(State.Secrets);
		}
		All.RemoveAll([](const FString& Secret) { return Secret.Len() < MinSecretLength; });
		// One order and no repeats: the same keys make the same set, whose piece automaton is kept.
		All.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
		TArray<FString> Unique;
		for (FString& Secret : All)
		{
			if (Unique.IsEmpty() || !Unique.Last().Equals(Secret, ESearchCase::CaseSensitive))
			{
				Unique.Add(MoveTemp(Secret));
			}
		}
		return Unique;
	}

	/**
	 * The spans of every spelling of any of the secrets in Text, merged; OutHold (when given) is the
	 * first place from which the text up to its end may still become one, moved back over a span
	 * that runs past it.
	 */
	/** What FindAll has read on this thread. */
	static thread_local int64 GCharactersRead = 0;

	static TArray<FSpan> FindAll(const FString& Text, const TArray<FString>& All, int32* OutHold = nullptr)
	{
		GCharactersRead += Text.Len();
		TArray<FSpan> Spans;
		int32 Hold = Text.Len();
		if (!All.IsEmpty() && !Text.IsEmpty())
		{
			const FScanText Scan(Text);
			const FUnwrapped Unwrapped(Text);
			for (const FString& Secret : All)
			{
				Hold = FMath::Min(Hold, FindSpellings(Scan, Unwrapped, Secret, Spans));
			}
			// The spellings above find a key whole; its pieces are found wherever they stand.
			TArray<SorvanixSecretPieces::FRange> Pieces;
			SorvanixSecretPieces::FindPieces(Text, All, Pieces, Hold);
			for (const SorvanixSecretPieces::FRange& Piece : Pieces)
			{
				Spans.Add({Piece.Start, Piece.End});
			}
		}
		Spans = MergeSpans(MoveTemp(Spans));
		for (const FSpan& Span : Spans)
		{
			if (Span.Start < Hold && Span.End > Hold)
			{
				Hold = Span.Start;
			}
		}
		if (OutHold)
		{
			*OutHold = Hold;
		}
		return Spans;
	}

	/** A stretch to take out of one piece of a text; "[redacted]" stands in it when bMark is set. */
	struct FCut
	{
		int32 Start;
		int32 End;
		bool bMark;
	};

	/**
	 * Scrubs the pieces that Order names as the one text they make in that order: each span found
	 * in it becomes a cut in every piece it runs over, marked in the piece where it begins.
	 */
	static void CutJoined(const TArray<FString>& Pieces, const TArray<int32>& Order, const TArray<FString>& All, TArray<TArray<FCut>>& InOutCuts)
	{
		FString Joined;
		TArray<int32> Starts;
		for (const int32 Piece : Order)
		{
			Starts.Add(Joined.Len());
			Joined += Pieces[Piece];
		}
		if (Joined.Len() < MinSecretLength)
		{
			// Too short to hold a spelling of any key, and far too short for a piece.
			return;
		}
		int32 First = 0;
		for (const FSpan& Span : FindAll(Joined, All))
		{
			while (First < Order.Num() && Starts[First] + Pieces[Order[First]].Len() <= Span.Start)
			{
				++First;
			}
			for (int32 At = First; At < Order.Num() && Starts[At] < Span.End; ++At)
			{
				const int32 PieceEnd = Starts[At] + Pieces[Order[At]].Len();
				const bool bBegins = Span.Start >= Starts[At] && Span.Start < PieceEnd;
				const int32 Start = FMath::Max(Span.Start, Starts[At]) - Starts[At];
				const int32 End = FMath::Min(Span.End, PieceEnd) - Starts[At];
				if (End > Start)
				{
					InOutCuts[Order[At]].Add({Start, End, bBegins});
				}
			}
		}
	}

	/** The piece with its cuts taken out, overlapping or touching ones made one. */
	static FString ApplyCuts(const FString& Piece, TArray<FCut> Cuts)
	{
		if (Cuts.IsEmpty())
		{
			return Piece;
		}
		Cuts.Sort([](const FCut& A, const FCut& B) { return A.Start < B.Start; });
		TArray<FCut> Merged;
		for (const FCut& Cut : Cuts)
		{
			if (!Merged.IsEmpty() && Cut.Start <= Merged.Last().End)
			{
				Merged.Last().End = FMath::Max(Merged.Last().End, Cut.End);
				Merged.Last().bMark |= Cut.bMark;
			}
			else
			{
				Merged.Add(Cut);
			}
		}
		FString Out;
		int32 CopiedUpTo = 0;
		for (const FCut& Cut : Merged)
		{
			Out += Piece.Mid(CopiedUpTo, Cut.Start - CopiedUpTo);
			Out += Cut.bMark ? Redacted : TEXT("");
			CopiedUpTo = Cut.End;
		}
		return Out + Piece.Mid(CopiedUpTo);
	}

	static TArray<int32> AllInOrder(int32 Count)
	{
		TArray<int32> Order;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Order.Add(Index);
		}
		return Order;
	}

	/** The pieces, each with its cuts taken out. */
	static TArray<FString> ApplyAllCuts(const TArray<FString>& Pieces, const TArray<TArray<FCut>>& Cuts)
	{
		TArray<FString> Result;
		for (int32 Index = 0; Index < Pieces.Num(); ++Index)
		{
			Result.Add(ApplyCuts(Pieces[Index], Cuts[Index]));
		}
		return Result;
	}

	static FString Join(const TArray<FString>& Pieces)
	{
		FString Joined;
		for (const FString& Piece : Pieces)
		{
			Joined += Piece;
		}
		return Joined;
	}

	static TArray<FString> ScrubPiecesWith(const TArray<FString>& Pieces, const TArray<FString>& All)
	{
		TArray<TArray<FCut>> Cuts;
		Cuts.SetNum(Pieces.Num());
		CutJoined(Pieces, AllInOrder(Pieces.Num()), All, Cuts);
		return ApplyAllCuts(Pieces, Cuts);
	}

	static FString ScrubAll(const FString& Text, const TArray<FString>& All)
	{
		return ScrubPiecesWith({Text}, All)[0];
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

	/** The texts of a reply as the model wrote them, in its order, and which of them are member names. */
	struct FAnswerTexts
	{
		TArray<FString> Pieces;
		TArray<bool> bIsName;

		void Add(const FString& Text, bool bName)
		{
			Pieces.Add(Text);
			bIsName.Add(bName);
		}
	};

	/** Every member name and string value inside Value, in the order a writer gives them. */
	static void CollectStrings(const TSharedPtr<FJsonValue>& Value, FAnswerTexts& Out)
	{
		if (!Value.IsValid())
		{
			return;
		}
		if (Value->Type == EJson::String)
		{
			Out.Add(Value->AsString(), false);
		}
		else if (Value->Type == EJson::Array)
		{
			for (const TSharedPtr<FJsonValue>& Item : Value->AsArray())
			{
				CollectStrings(Item, Out);
			}
		}
		else if (Value->Type == EJson::Object)
		{
			for (const auto& Field : Value->AsObject()->Values)
			{
				Out.Add(Field.Key, true);
				CollectStrings(Field.Value, Out);
			}
		}
	}

	/** A copy of Value with its member names and string values taken in order from Strings. */
	static TSharedPtr<FJsonValue> ReplaceStrings(const TSharedPtr<FJsonValue>& Value, const TArray<FString>& Strings, int32& InOutNext)
	{
		if (!Value.IsValid())
		{
			return Value;
		}
		switch (Value->Type)
		{
		case EJson::String:
			return MakeShared<FJsonValueString>(Strings[InOutNext++]);
		case EJson::Array:
		{
			TArray<TSharedPtr<FJsonValue>> Items;
			for (const TSharedPtr<FJsonValue>& Item : Value->AsArray())
			{
				Items.Add(ReplaceStrings(Item, Strings, InOutNext));
			}
			return MakeShared<FJsonValueArray>(MoveTemp(Items));
		}
		case EJson::Object:
		{
			TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
			for (const auto& Field : Value->AsObject()->Values)
			{
				const FString& Name = Strings[InOutNext++];
				Object->SetField(Name, ReplaceStrings(Field.Value, Strings, InOutNext));
			}
			return MakeShared<FJsonValueObject>(Object);
		}
		default:
			return Value;
		}
	}

	/** The field of a reply block that holds its text, or null for a block without one. */
	static const TCHAR* AnswerTextField(const FJsonObject& Block)
	{
		FString Type;
		Block.TryGetStringField(TEXT("type"), Type);
		if (Type.Equals(TEXT("text"), ESearchCase::CaseSensitive))
		{
			return TEXT("text");
		}
		return Type.Equals(TEXT("thinking"), ESearchCase::CaseSensitive) ? TEXT("thinking") : nullptr;
	}

	/**
	 * The joins a reply's texts are scrubbed in, so that a key split between any two neighbours is
	 * found: its text and thinking blocks alone; everything in the model's order (blocks, then each
	 * call's names and values); and the same without the member names, which may part two values.
	 */
	static TArray<TArray<int32>> AnswerJoins(const FAnswerTexts& Texts, const TArray<int32>& BlockTexts)
	{
		TArray<int32> Values;
		for (int32 Index = 0; Index < Texts.Pieces.Num(); ++Index)
		{
			if (!Texts.bIsName[Index])
			{
				Values.Add(Index);
			}
		}
		return {BlockTexts, AllInOrder(Texts.Pieces.Num()), Values};
	}
}

FString SorvanixSecretScrub::Scrub(const FString& Text, const TArray<FString>& Secrets)
{
	return ScrubAll(Text, AllSecrets(Secrets));
}

FString SorvanixSecretScrub::ScrubHead(const FString& Text, int32 MaxChars, const TArray<FString>& Secrets)
{
	if (Text.Len() <= MaxChars)
	{
		return Scrub(Text, Secrets);
	}
	// Fed a head's length at a time: the stream scrubber lets go of a prefix of the whole text scrubbed
	// once no later character can change it, and holds back only what may still begin a spelling.
	FSorvanixStreamScrub Stream(Secrets);
	const int32 Step = FMath::Max(MaxChars, 1);
	FString Head;
	const auto Take = [&Head](const TArray<FSorvanixStreamScrub::FRelease>& Released)
	{
		for (const FSorvanixStreamScrub::FRelease& Piece : Released)
		{
			Head += Piece.Text;
		}
	};
	int32 Fed = 0;
	for (; Head.Len() < MaxChars && Fed < Text.Len(); Fed += Step)
	{
		Take(Stream.Push(0, Text.Mid(Fed, Step)));
	}
	if (Head.Len() < MaxChars)
	{
		// The whole text was read: what is held is its end.
		Take(Stream.Flush());
	}
	return Head.Left(MaxChars);
}

int64 SorvanixSecretScrub::CharactersReadForTesting()
{
	return GCharactersRead;
}

TArray<FString> SorvanixSecretScrub::ScrubPieces(const TArray<FString>& Pieces, const TArray<FString>& Secrets)
{
	return ScrubPiecesWith(Pieces, AllSecrets(Secrets));
}

TSharedPtr<FJsonValue> SorvanixSecretScrub::ScrubJson(const TSharedPtr<FJsonValue>& Value, const TArray<FString>& Secrets)
{
	return ScrubJsonWith(Value, AllSecrets(Secrets));
}

TArray<TSharedPtr<FJsonValue>> SorvanixSecretScrub::ScrubAnswerBlocks(const TArray<TSharedPtr<FJsonValue>>& Blocks, const TArray<FString>& Secrets)
{
	const TArray<FString> All = AllSecrets(Secrets);
	TArray<TSharedPtr<FJsonObject>> Copies;
	FAnswerTexts Texts;
	TArray<int32> BlockTexts;
	// Where each block's texts begin among Texts (its text, or its input's names and values).
	TArray<int32> FirstText;
	for (const TSharedPtr<FJsonValue>& Value : Blocks)
	{
		FirstText.Add(Texts.Pieces.Num());
		if (!Value.IsValid() || Value->Type != EJson::Object)
		{
			Copies.Add(nullptr);
			continue;
		}
		TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>(*Value->AsObject());
		if (const TCHAR* Field = AnswerTextField(*Copy))
		{
			BlockTexts.Add(Texts.Pieces.Num());
			Texts.Add(Copy->GetStringField(Field), false);
		}
		else if (const TSharedPtr<FJsonValue> Input = Copy->TryGetField(TEXT("input")))
		{
			CollectStrings(Input, Texts);
		}
		for (auto& Field : Copy->Values)
		{
			// Ids, names, signatures and an input the model wrote unparsed: each a text of its own.
			if (Field.Value.IsValid() && Field.Value->Type == EJson::String)
			{
				Field.Value = MakeShared<FJsonValueString>(ScrubAll(Field.Value->AsString(), All));
			}
		}
		Copies.Add(Copy);
	}
	TArray<TArray<FCut>> Cuts;
	Cuts.SetNum(Texts.Pieces.Num());
	for (const TArray<int32>& Order : AnswerJoins(Texts, BlockTexts))
	{
		CutJoined(Texts.Pieces, Order, All, Cuts);
	}
	const TArray<FString> Scrubbed = ApplyAllCuts(Texts.Pieces, Cuts);
	TArray<TSharedPtr<FJsonValue>> Result;
	for (int32 Index = 0; Index < Blocks.Num(); ++Index)
	{
		const TSharedPtr<FJsonObject>& Copy = Copies[Index];
		if (!Copy.IsValid())
		{
			Result.Add(ScrubJsonWith(Blocks[Index], All));
			continue;
		}
		int32 Next = FirstText[Index];
		if (const TCHAR* Field = AnswerTextField(*Copy))
		{
			Copy->SetStringField(Field, Scrubbed[Next]);
		}
		else if (const TSharedPtr<FJsonValue> Input = Copy->TryGetField(TEXT("input")))
		{
			Copy->SetField(TEXT("input"), ReplaceStrings(Input, Scrubbed, Next));
		}
		Result.Add(MakeShared<FJsonValueObject>(Copy));
	}
	return Result;
}

SorvanixSecretScrub::FScrubMark SorvanixSecretScrub::MarkNow()
{
	FRemembered& State = Remembered();
	FScopeLock Lock(&State.Lock);
	return FScrubMark{State.Secrets.Num()};
}

bool SorvanixSecretScrub::IsCurrent(FScrubMark Mark)
{
	return Mark.NumRemembered != INDEX_NONE && Mark.NumRemembered == MarkNow().NumRemembered;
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

namespace SorvanixSecretScrub
{
	class FOutgoingScrub : public IOutgoingTextFilter
	{
	public:
		virtual FString FilterOutgoing(const FString& Text) const override { return Scrub(Text); }
	};
}

void SorvanixSecretScrub::InstallOutgoingFilter()
{
	OutgoingTextFilter::Install(MakeShared<FOutgoingScrub>());
}

FSorvanixStreamScrub::FSorvanixStreamScrub(TArray<FString> InSecrets)
	: Secrets(MoveTemp(InSecrets))
{
}

TArray<FSorvanixStreamScrub::FRelease> FSorvanixStreamScrub::Push(int32 Block, const FString& Piece)
{
	if (!Held.IsEmpty() && !Held.Last().bBlockEnd && Held.Last().Block == Block)
	{
		Held.Last().Text += Piece;
	}
	else
	{
		Held.Add({Block, Piece, false});
	}
	return Release(false);
}

TArray<FSorvanixStreamScrub::FRelease> FSorvanixStreamScrub::EndBlock(int32 Block)
{
	Held.Add({Block, FString(), true});
	return Release(false);
}

TArray<FSorvanixStreamScrub::FRelease> FSorvanixStreamScrub::Flush()
{
	return Release(true);
}

void FSorvanixStreamScrub::Reset()
{
	Held.Reset();
}

TArray<FSorvanixStreamScrub::FRelease> FSorvanixStreamScrub::Release(bool bAll)
{
	using namespace SorvanixSecretScrub;
	TArray<FString> Texts;
	for (const FRelease& Item : Held)
	{
		Texts.Add(Item.Text);
	}
	const FString Joined = Join(Texts);
	// Read at every piece: a key saved while the answer streams is held back from then on.
	const TArray<FString> All = AllSecrets(Secrets);
	int32 Hold = Joined.Len();
	FindAll(Joined, All, &Hold);
	Hold = bAll ? Joined.Len() : Hold;
	// What is let go is scrubbed as the whole text it is the beginning of, blocks joined.
	TArray<FString> Going;
	int32 Start = 0;
	int32 Count = 0;
	for (; Count < Held.Num() && Start + Held[Count].Text.Len() <= Hold; ++Count)
	{
		Going.Add(Held[Count].Text);
		Start += Held[Count].Text.Len();
	}
	FString Rest;
	if (Count < Held.Num() && Start < Hold)
	{
		Going.Add(Held[Count].Text.Left(Hold - Start));
		Rest = Held[Count].Text.Mid(Hold - Start);
	}
	const TArray<FString> Scrubbed = ScrubPiecesWith(Going, All);
	TArray<FRelease> Released;
	for (int32 Index = 0; Index < Scrubbed.Num(); ++Index)
	{
		const FRelease& Item = Held[Index];
		if (Item.bBlockEnd || !Scrubbed[Index].IsEmpty())
		{
			Released.Add({Item.Block, Scrubbed[Index], Item.bBlockEnd});
		}
	}
	Held.RemoveAt(0, Count);
	if (Scrubbed.Num() > Count)
	{
		Held[0].Text = Rest;
	}
	return Released;
}

// Secret scrubbing: a key is found in any spelling a service, an encoder or a log may give it, at a
// cost linear in the text.

#include "Scrub/SorvanixSecretScrub.h"

#include "Scrub/SorvanixSecretFragments.h"

#include "Dom/JsonObject.h"
#include "Misc/Base64.h"
#include "Misc/Char.h"
#include "Misc/OutgoingTextFilter.h"
#include "Misc/Parse.h"
#include "Misc/ScopeLock.h"

#include <atomic>
#include <cstring>

namespace SorvanixSecretScrub
{
	struct FRemembered
	{
		FCriticalSection Lock;
		TArray<FString> Secrets;
		/** How many Secrets holds, set as one is added: a scrub that knows them all reads it without the lock. */
		std::atomic<int32> Count{0};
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

	/** A character of a key looked for, and whether it must stand as written (a key too short for pieces). */
	struct FWanted
	{
		TCHAR Char;
		bool bExact = false;
	};

	/** Letters compare without regard to case (a service may echo a key upper-cased), but a short key's as written. */
	static bool SameCharacter(int32 Found, FWanted Wanted)
	{
		return Wanted.bExact ? Found == Wanted.Char : LowerAscii(Found) == LowerAscii(Wanted.Char);
	}

	/**
	 * The text with where its runs of backslashes, of "25" (an escaped "%", any number of times) and of
	 * quoted-printable soft line breaks end, each run walked once: the last two of each kind are kept,
	 * so that a spelling tried from each place inside a run does not walk it again.
	 */
	struct FScanText
	{
		enum ERun
		{
			Backslashes,
			Percents,
			SoftBreaks,
			NumRuns
		};

		const FString& Text;

		explicit FScanText(const FString& InText)
			: Text(InText)
		{
		}

		int32 Len() const { return Text.Len(); }

		/** At a backslash: where its run of backslashes ends. */
		int32 BackslashRunEnd(int32 At) const { return RunEnd(Backslashes, At); }
		/** Where a run of "25" that starts at At ends (At when none does). */
		int32 PercentRunEnd(int32 At) const { return RunEnd(Percents, At); }
		/** Where a run of soft line breaks ("=" and a line break) that starts at At ends (At when none does). */
		int32 SoftBreakRunEnd(int32 At) const { return RunEnd(SoftBreaks, At); }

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

	private:
		struct FRun
		{
			int32 Start = -1;
			int32 End = -1;
		};

		/** The length of one step of a run of Kind at At, or 0 where none goes on. */
		int32 StepOf(ERun Kind, int32 At) const
		{
			switch (Kind)
			{
			case Backslashes:
				return Text[At] == TEXT('\\') ? 1 : 0;
			case Percents:
				return At + 1 < Text.Len() && Text[At] == TEXT('2') && Text[At + 1] == TEXT('5') ? 2 : 0;
			default:
				return SoftBreakLength(At);
			}
		}

		int32 RunEnd(ERun Kind, int32 At) const
		{
			if (At >= Text.Len() || StepOf(Kind, At) == 0)
			{
				return At;
			}
			// A place that begins a step inside a known run ends where the run does.
			for (const FRun& Run : Known[Kind])
			{
				if (At >= Run.Start && At < Run.End)
				{
					return Run.End;
				}
			}
			int32 End = At;
			for (int32 Step = StepOf(Kind, End); Step > 0; Step = End < Text.Len() ? StepOf(Kind, End) : 0)
			{
				End += Step;
			}
			Known[Kind][1] = Known[Kind][0];
			Known[Kind][0] = {At, End};
			return End;
		}

		mutable FRun Known[NumRuns][2];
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
	static int32 MatchHexEscape(const FString& Text, int32 At, int32 Digits, FWanted Wanted, bool& bOutCut)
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
	static bool BeginsReferenceName(const TCHAR* Letters, int32 NumLetters, int32& OutChar)
	{
		bool bBegins = false;
		OutChar = -1;
		for (const FNamedReference& Reference : NamedReferences)
		{
			// Compared where they stand: every "&" of a long text is looked at for each key.
			int32 Same = 0;
			while (Same < NumLetters && Reference.Name[Same] != 0 && TCHAR(Reference.Name[Same]) == Letters[Same])
			{
				++Same;
			}
			if (NumLetters > 0 && Same == NumLetters)
			{
				bBegins = true;
				OutChar = Reference.Name[Same] == 0 ? Reference.Char : OutChar;
			}
		}
		return bBegins;
	}

	/** Where a named reference ("&lowbar;") for Wanted that starts at At ends, or -1. */
	static int32 MatchNamedReference(const FString& Text, int32 At, FWanted Wanted, bool& bOutCut)
	{
		TCHAR Letters[LongestReferenceName];
		int32 NumLetters = 0;
		int32 Next = At + 1;
		for (; Next < Text.Len() && FChar::IsAlpha(Text[Next]) && NumLetters < LongestReferenceName; ++Next)
		{
			Letters[NumLetters++] = TCHAR(LowerAscii(Text[Next]));
		}
		int32 Named = -1;
		const bool bBegins = BeginsReferenceName(Letters, NumLetters, Named);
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
	static int32 MatchCharacterReference(const FString& Text, int32 At, FWanted Wanted, bool& bOutCut)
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
			// Eight hex digits overflow; past the last character any value is as much no character.
			Value = FMath::Min(Value * Base + DigitValue(Text[Next], Base), 0x110000);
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
	static int32 MatchPercentEscape(const FScanText& Scan, int32 At, FWanted Wanted, bool& bOutCut)
	{
		const FString& Text = Scan.Text;
		const int32 Next = Scan.PercentRunEnd(At + 1);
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
	static int32 MatchBackslashEscape(const FScanText& Scan, int32 At, FWanted Wanted, bool& bOutCut)
	{
		const FString& Text = Scan.Text;
		const int32 Next = Scan.BackslashRunEnd(At);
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
	 * letter case, a percent, backslash or quoted-printable escape, or an HTML character reference;
	 * for a key matched exactly, the character as written or a "%" or "\u" escape of it.
	 * bOutCut is set when the text ends inside what may still become such a spelling. Each look costs
	 * the same whatever the text around it holds.
	 */
	static int32 MatchCharacter(const FScanText& Scan, int32 At, FWanted Wanted, bool& bOutCut)
	{
		const FString& Text = Scan.Text;
		const TCHAR Char = Text[At];
		if (SameCharacter(Char, Wanted))
		{
			return At + 1;
		}
		if (Wanted.bExact)
		{
			const int32 Next = Char == TEXT('\\') ? Scan.BackslashRunEnd(At) : At;
			const bool bUnicodeEscape = Next < Text.Len() && (Text[Next] == TEXT('u') || Text[Next] == TEXT('U'));
			bOutCut |= Char == TEXT('\\') && Next >= Text.Len();
			return Char == TEXT('%') ? MatchPercentEscape(Scan, At, Wanted, bOutCut)
				: Char == TEXT('\\') && bUnicodeEscape ? MatchHexEscape(Text, Next + 1, 4, Wanted, bOutCut)
														: -1;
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

	/**
	 * Where a spelling of Secret that starts at At ends, or -1; bOutCut is set when the text ends
	 * inside one. A key matched exactly (bExact) is spelled only as written, each character plain or
	 * escaped.
	 */
	static int32 MatchSecret(const FScanText& Scan, int32 At, const FString& Secret, bool bExact, bool& bOutCut)
	{
		int32 Next = At;
		for (int32 Index = 0; Index < Secret.Len(); ++Index)
		{
			if (Index > 0 && !bExact)
			{
				// A quoted-printable line may end inside the key.
				Next = Scan.SoftBreakRunEnd(Next);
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
			Next = MatchCharacter(Scan, Next, FWanted{Secret[Index], bExact}, bOutCut);
			if (Next < 0)
			{
				return -1;
			}
		}
		return Next;
	}

	/** The characters HTML names (lowered), as bits: asked at every "&" of a long text for each key. */
	struct FNamedCharacters
	{
		uint64 Bits[2] = {0, 0};

		FNamedCharacters()
		{
			for (const FNamedReference& Reference : NamedReferences)
			{
				const int32 Char = LowerAscii(Reference.Char);
				Bits[Char / 64] |= uint64(1) << (Char % 64);
			}
		}
	};

	/** Whether First is a character that HTML names (compared as SameCharacter compares a key's). */
	static bool IsNamedCharacter(TCHAR First)
	{
		static const FNamedCharacters Named;
		const int32 Lowered = LowerAscii(First);
		return Lowered < 128 && ((Named.Bits[Lowered / 64] >> (Lowered % 64)) & 1) != 0;
	}

	/**
	 * Whether the "&" at At may begin a spelling of a key that begins with First: a numeric reference,
	 * or one cut off by the text's end, may; a named one only names characters no letter or digit is,
	 * so it begins no key that begins with neither. Told without reading the name, at every "&" of a
	 * long text for each key.
	 */
	static bool MayStartReference(const FString& Text, int32 At, TCHAR First)
	{
		const int32 Rest = Text.Len() - At - 1;
		return Rest == 0 || Text[At + 1] == TEXT('#') || Rest <= LongestReferenceName || First == TEXT('&') || IsNamedCharacter(First);
	}

	static bool BeginsEscape(TCHAR Char)
	{
		return Char == TEXT('%') || Char == TEXT('\\') || Char == TEXT('&') || Char == TEXT('=');
	}

	/**
	 * Whether a spelling of Secret may start at At, told by the characters MatchSecret would read
	 * first: its first character written plainly with the next one able to go on with it, or an
	 * escape that may still spell a character. Where this says no, MatchSecret finds nothing and no
	 * cut; it says so without a call for each blank, letter or JSON escape of a long text.
	 */
	static bool MayStartSpelling(const FScanText& Scan, int32 At, const FString& Secret)
	{
		const FString& Text = Scan.Text;
		const TCHAR Char = Text[At];
		if (SameCharacter(Char, FWanted{Secret[0]}))
		{
			const int32 Next = At + 1;
			return Secret.Len() == 1 || Next >= Text.Len() || SameCharacter(Text[Next], FWanted{Secret[1]}) || BeginsEscape(Text[Next]);
		}
		switch (Char)
		{
		case TEXT('\\'):
		{
			const int32 Next = Scan.BackslashRunEnd(At);
			return Next >= Text.Len() || Text[Next] == TEXT('u') || Text[Next] == TEXT('U') || Text[Next] == TEXT('x') || Text[Next] == TEXT('X');
		}
		case TEXT('='):
			return At + 1 >= Text.Len() || FChar::IsHexDigit(Text[At + 1]);
		case TEXT('&'):
			return MayStartReference(Text, At, Secret[0]);
		default:
			return Char == TEXT('%');
		}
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

	/**
	 * The fewest characters of an encoded spelling's core: a shorter one (a short key's bytes at an
	 * alignment that leaves few whole) stands by chance in a long enough base64 text that holds no key.
	 */
	static constexpr int32 ShortestCore = 8;

	static TArray<FEncodedSpelling> MakeEncodedSpellings(const FString& Secret)
	{
		TArray<FEncodedSpelling> Spellings;
		AddBase64Spellings(SorvanixSecretFragments::Utf8Bytes(Secret), Spellings);
		AddBase64Spellings(SorvanixSecretFragments::Utf16Bytes(Secret, false), Spellings);
		AddBase64Spellings(SorvanixSecretFragments::Utf16Bytes(Secret, true), Spellings);
		FEncodedSpelling Hex;
		Hex.bIgnoreCase = true;
		for (const uint8 Byte : SorvanixSecretFragments::Utf8Bytes(Secret))
		{
			Hex.Core += FString::Printf(TEXT("%02x"), Byte);
		}
		Spellings.Add(MoveTemp(Hex));
		Spellings.RemoveAll([](const FEncodedSpelling& Spelling) { return Spelling.Core.Len() < ShortestCore; });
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
	 * Widens a core found at [InOutStart, InOutEnd) of Text (Len characters) by the characters beside
	 * it that carry bits of the key and by the padding after it; true when the text ends where the
	 * spelling may still go on.
	 */
	static bool WidenWithin(const TCHAR* Text, int32 Len, const FEncodedSpelling& Spelling, int32& InOutStart, int32& InOutEnd)
	{
		if (!Spelling.bBase64)
		{
			return false;
		}
		if (Spelling.bPartlyBefore && InOutStart > 0 && IsBase64Character(Text[InOutStart - 1], Spelling.bUrlAlphabet))
		{
			--InOutStart;
		}
		bool bOpen = Spelling.bPartlyAfter && InOutEnd >= Len;
		if (Spelling.bPartlyAfter && InOutEnd < Len && IsBase64Character(Text[InOutEnd], Spelling.bUrlAlphabet))
		{
			++InOutEnd;
		}
		while (InOutEnd < Len && Text[InOutEnd] == TEXT('='))
		{
			++InOutEnd;
		}
		return bOpen || InOutEnd >= Len;
	}

	/**
	 * A stretch [From, To) of the text without its line breaks, as encoders wrap base64 (every 76
	 * characters, or fewer, with one line break), with where each character of it stands in the text.
	 * A stretch without a line break is read where it stands; one with them is copied into memory kept
	 * from stretch to stretch.
	 */
	struct FUnwrapped
	{
		const TCHAR* Chars = nullptr;
		int32 Len = 0;
		/** The stretch runs to the text's end: a spelling at its end may go on in what follows. */
		bool bEndsText = false;

		void Read(const FString& Wrapped, int32 InFrom, int32 To)
		{
			bEndsText = To >= Wrapped.Len();
			From = InFrom;
			const TCHAR* const Text = *Wrapped;
			bCopied = BreakFrom(Text, From, To) < To;
			if (!bCopied)
			{
				Chars = Text + From;
				Len = To - From;
				return;
			}
			Copy(Text, To);
		}

		/** The span of the wrapped text that [Start, End) of this one stands for. */
		FSpan ToWrapped(int32 Start, int32 End) const
		{
			if (!bCopied)
			{
				return {From + Start, From + End};
			}
			return {Origin[Start], End > Start ? Origin[End - 1] + 1 : Origin[Start]};
		}

	private:
		void Copy(const TCHAR* Text, int32 To)
		{
			// A NUL is a character like the rest, and each stands where Origin says.
			Kept.SetNumUninitialized(To - From, false);
			Origin.SetNumUninitialized(To - From + 1, false);
			int32 Count = 0;
			for (int32 At = From; At < To;)
			{
				const int32 LineEnd = BreakFrom(Text, At, To);
				Keep(Text, At, LineEnd, Count);
				int32 BreakEnd = LineEnd;
				while (BreakEnd < To && IsLineBreak(Text[BreakEnd]))
				{
					++BreakEnd;
				}
				// An encoder wraps with one line break; a longer run of them ends the encoded text.
				if (BreakEnd - LineEnd > 2)
				{
					Keep(Text, LineEnd, BreakEnd, Count);
				}
				At = BreakEnd;
			}
			Origin[Count] = To;
			Chars = Kept.GetData();
			Len = Count;
		}

		static bool IsLineBreak(TCHAR Char)
		{
			return Char == TEXT('\r') || Char == TEXT('\n');
		}

		/** The first line break from At on, or To. */
		static int32 BreakFrom(const TCHAR* Text, int32 At, int32 To)
		{
			while (At < To && !IsLineBreak(Text[At]))
			{
				++At;
			}
			return At;
		}

		/** Copies Text[Start, End) after the Count characters kept. */
		void Keep(const TCHAR* Text, int32 Start, int32 End, int32& Count)
		{
			std::memcpy(Kept.GetData() + Count, Text + Start, (End - Start) * sizeof(TCHAR));
			for (int32 At = Start; At < End; ++At)
			{
				Origin[Count++] = At;
			}
		}

		int32 From = 0;
		bool bCopied = false;
		TArray<TCHAR> Kept;
		TArray<int32> Origin;

	public:
		/** Lets go of the copy's memory where it holds more than Most characters. */
		void Trim(int32 Most)
		{
			if (Kept.Max() > Most)
			{
				Kept.Empty();
				Origin.Empty();
				Chars = nullptr;
				Len = 0;
			}
		}
	};

	/**
	 * The encoded spellings of a set of secrets, found by where they begin: the first characters of
	 * each core (hex, which may come in either case, lowered) tell which cores may stand at a place,
	 * and the last character of a text which may begin one the next text goes on with.
	 */
	class FEncodedIndex
	{
	public:
		explicit FEncodedIndex(const TArray<TArray<FEncodedSpelling>>& Encoded)
		{
			for (const TArray<FEncodedSpelling>& Spellings : Encoded)
			{
				for (const FEncodedSpelling& Spelling : Spellings)
				{
					const int32 Index = All.Add(&Spelling);
					const uint64 Head = HeadOf(*Spelling.Core, Spelling.bIgnoreCase);
					ByHead.FindOrAdd(Head).Add(Index);
					Heads[HeadBit(Head) / 64] |= uint64(1) << (HeadBit(Head) % 64);
					const TCHAR First = Spelling.bIgnoreCase ? TCHAR(LowerAscii(Spelling.Core[0])) : Spelling.Core[0];
					(First < 128 ? ByAsciiFirst[First] : ByFirst.FindOrAdd(First)).Add(Index);
					FirstChars.Add(First);
					Longest = FMath::Max(Longest, Spelling.Core.Len());
					bPartlyBefore[Spelling.bUrlAlphabet ? 1 : 0] |= Spelling.bPartlyBefore;
				}
			}
		}

		/**
		 * The whole cores in the stretch to OutSpans; where one may still go on past the text's end
		 * (begun, or found whole but open), OutHold is lowered to its start. Each place is looked up
		 * once by its head, kept as the stretch is read: a core the stretch holds whole is found there,
		 * and one that the text's end cuts short (begun within the longest core of it) is held there.
		 */
		void Find(const FUnwrapped& Unwrapped, TArray<FSpan>& OutSpans, int32& OutHold) const
		{
			const TCHAR* const Chars = Unwrapped.Chars;
			const int32 Len = Unwrapped.Len;
			const int32 BegunFrom = Unwrapped.bEndsText ? FMath::Max(0, Len - Longest + 1) : Len;
			uint64 Head = 0;
			uint64 Lowered = 0;
			for (int32 Next = 0; Next < Len; ++Next)
			{
				// The head of the place HeadLength - 1 characters back: its oldest character shifted out.
				Head = (Head << 16) | uint64(Chars[Next]);
				Lowered = (Lowered << 16) | uint64(LowerAscii(Chars[Next]));
				const int32 At = Next - (HeadLength - 1);
				if (At < 0)
				{
					continue;
				}
				// A core of hex is kept by its head lowered, any other by its head as written.
				if (MayBeHead(Head))
				{
					LookAtCores(Unwrapped, At, ByHead.Find(Head), At >= BegunFrom, OutSpans, OutHold);
				}
				if (Lowered != Head && MayBeHead(Lowered))
				{
					LookAtCores(Unwrapped, At, ByHead.Find(Lowered), At >= BegunFrom, OutSpans, OutHold);
				}
			}
			if (Unwrapped.bEndsText && Len > 0)
			{
				HoldBegunShortOfHead(Unwrapped, FMath::Max(BegunFrom, Len - (HeadLength - 1)), OutHold);
			}
		}

	private:
		static constexpr int32 HeadLength = 4;
		static constexpr uint32 HeadBits = 1u << 16;

		static uint32 HeadBit(uint64 Head)
		{
			return uint32((Head * 0x9E3779B97F4A7C15ull) >> 48) & (HeadBits - 1);
		}

		/** Whether a core may begin with Head: false for nearly every place of a text, told without a look-up of the cores. */
		bool MayBeHead(uint64 Head) const
		{
			return ((Heads[HeadBit(Head) / 64] >> (HeadBit(Head) % 64)) & 1) != 0;
		}

		static uint64 HeadOf(const TCHAR* Chars, bool bLower)
		{
			uint64 Head = 0;
			for (int32 Index = 0; Index < HeadLength; ++Index)
			{
				Head = (Head << 16) | uint64(bLower ? LowerAscii(Chars[Index]) : Chars[Index]);
			}
			return Head;
		}

		static bool SameAt(const TCHAR* Chars, const FEncodedSpelling& Spelling, int32 Count)
		{
			return Spelling.bIgnoreCase ? FCString::Strnicmp(Chars, *Spelling.Core, Count) == 0 : FCString::Strncmp(Chars, *Spelling.Core, Count) == 0;
		}

		/**
		 * The Candidates begun at At: a core the stretch holds whole is found when it stands there; one
		 * longer than what is left of the stretch (when bMayHold) is held when the stretch ends inside it.
		 */
		void LookAtCores(const FUnwrapped& Unwrapped, int32 At, const TArray<int32>* Candidates, bool bMayHold, TArray<FSpan>& OutSpans, int32& OutHold) const
		{
			if (Candidates == nullptr)
			{
				return;
			}
			const int32 Rest = Unwrapped.Len - At;
			for (const int32 Index : *Candidates)
			{
				const FEncodedSpelling& Spelling = *All[Index];
				if (Rest >= Spelling.Core.Len())
				{
					FindCore(Unwrapped, At, Spelling, OutSpans, OutHold);
				}
				else if (bMayHold)
				{
					HoldBegunCore(Unwrapped, At, Spelling, OutHold);
				}
			}
		}

		static void FindCore(const FUnwrapped& Unwrapped, int32 At, const FEncodedSpelling& Spelling, TArray<FSpan>& OutSpans, int32& OutHold)
		{
			if (!SameAt(Unwrapped.Chars + At, Spelling, Spelling.Core.Len()))
			{
				return;
			}
			int32 Start = At;
			int32 End = At + Spelling.Core.Len();
			if (WidenWithin(Unwrapped.Chars, Unwrapped.Len, Spelling, Start, End) && Unwrapped.bEndsText)
			{
				OutHold = FMath::Min(OutHold, Unwrapped.ToWrapped(Start, End).Start);
			}
			OutSpans.Add(Unwrapped.ToWrapped(Start, End));
		}

		const TArray<int32>* CoresBeginningWith(TCHAR First) const
		{
			return First < 128 ? &ByAsciiFirst[First] : ByFirst.Find(First);
		}

		/**
		 * The text's last character may carry the first bits of a core the next text begins, and the
		 * cores begun at From or later, too near the end for their whole head, that it ends inside.
		 */
		void HoldBegunShortOfHead(const FUnwrapped& Unwrapped, int32 From, int32& OutHold) const
		{
			const TCHAR* const Text = Unwrapped.Chars;
			const int32 Len = Unwrapped.Len;
			const TCHAR Last = Text[Len - 1];
			if ((bPartlyBefore[0] && IsBase64Character(Last, false)) || (bPartlyBefore[1] && IsBase64Character(Last, true)))
			{
				OutHold = FMath::Min(OutHold, Unwrapped.ToWrapped(Len - 1, Len).Start);
			}
			for (int32 At = From; At < Len; ++At)
			{
				const TCHAR Char = Text[At];
				const TCHAR Lowered = TCHAR(LowerAscii(Char));
				if (Char < 128 && !FirstChars.Has(Char) && !FirstChars.Has(Lowered))
				{
					continue;
				}
				for (const TArray<int32>* Candidates : {CoresBeginningWith(Char), Lowered != Char ? CoresBeginningWith(Lowered) : nullptr})
				{
					for (const int32 Index : Candidates != nullptr ? *Candidates : NoCores)
					{
						HoldBegunCore(Unwrapped, At, *All[Index], OutHold);
					}
				}
			}
		}

		/** Lowers OutHold to the start of Spelling's core where the text ends inside it, begun at At. */
		static void HoldBegunCore(const FUnwrapped& Unwrapped, int32 At, const FEncodedSpelling& Spelling, int32& OutHold)
		{
			const int32 Rest = Unwrapped.Len - At;
			if (Rest < Spelling.Core.Len() && SameAt(Unwrapped.Chars + At, Spelling, Rest))
			{
				int32 Start = At;
				int32 End = Unwrapped.Len;
				WidenWithin(Unwrapped.Chars, Unwrapped.Len, Spelling, Start, End);
				OutHold = FMath::Min(OutHold, Unwrapped.ToWrapped(Start, End).Start);
			}
		}

		TArray<const FEncodedSpelling*> All;
		/** Each core by its first characters (lowered, for hex), and by its first one. */
		TMap<uint64, TArray<int32>> ByHead;
		TArray<int32> ByAsciiFirst[128];
		TMap<TCHAR, TArray<int32>> ByFirst;
		const TArray<int32> NoCores;
		uint64 Heads[HeadBits / 64] = {};
		/** The ASCII characters a core begins with (lowered, for hex). */
		struct FFirstChars
		{
			uint64 Bits[2] = {0, 0};
			void Add(TCHAR Char) { Char < 128 ? void(Bits[Char / 64] |= uint64(1) << (Char % 64)) : void(); }
			bool Has(TCHAR Char) const { return Char < 128 && ((Bits[Char / 64] >> (Char % 64)) & 1) != 0; }
		} FirstChars;
		int32 Longest = 0;
		/** Whether a core of the standard alphabet, or of the URL one, has a character partly its own before it. */
		bool bPartlyBefore[2] = {false, false};
	};

	/**
	 * The stretches of the text an encoded spelling may stand in, to OutWindows (memory the caller
	 * keeps), made one where they overlap. A core of a long key is read by the pieces as well, so it
	 * stands inside a stretch they found (widened by the characters that carry its bits and its
	 * padding); and a core's beginning at the text's end is a run of the pieces, which they hold back.
	 */
	static void EncodedWindows(const FString& Text, const TArray<SorvanixSecretFragments::FRange>& Pieces, TArray<FSpan>& OutWindows)
	{
		// Beside a core: a character that carries some of its bits, its padding, a line break or two.
		constexpr int32 Beside = 8;
		for (const SorvanixSecretFragments::FRange& Piece : Pieces)
		{
			OutWindows.Add({FMath::Max(0, Piece.Start - Beside), FMath::Min(Text.Len(), Piece.End + Beside)});
		}
		OutWindows.Sort([](const FSpan& A, const FSpan& B) { return A.Start < B.Start; });
		// Made one in place: each kept window stands at or before the next one read.
		int32 Kept = 0;
		for (const FSpan& Window : OutWindows)
		{
			if (Kept > 0 && Window.Start <= OutWindows[Kept - 1].End)
			{
				OutWindows[Kept - 1].End = FMath::Max(OutWindows[Kept - 1].End, Window.End);
			}
			else
			{
				OutWindows[Kept++] = Window;
			}
		}
		OutWindows.SetNum(Kept, false);
	}

	/**
	 * Which pairs of ASCII characters may begin a spelling of one of the secrets: its first two
	 * characters (in either case), its first one before an escape, or an escape that may still spell
	 * a character. Most of a long text begins nothing and is passed over with one look at its pair;
	 * what may begin one is told apart for the secrets it may begin by MayStartSpelling.
	 */
	struct FBeginnings
	{
		explicit FBeginnings(const TArray<FString>& All)
		{
			AllowAll('%');
			AllowAll('&');
			for (const TCHAR Next : {TEXT('\\'), TEXT('u'), TEXT('U'), TEXT('x'), TEXT('X')})
			{
				Allow('\\', Next);
			}
			for (int32 Next = 0; Next < 128; ++Next)
			{
				if (FChar::IsHexDigit(TCHAR(Next)))
				{
					Allow('=', Next);
				}
			}
			bool bNonAsciiFirst = false;
			for (int32 Index = 0; Index < All.Num(); ++Index)
			{
				const FString& Secret = All[Index];
				bNonAsciiFirst |= Secret[0] >= 128;
				for (const int32 First : {LowerAscii(Secret[0]), UpperAscii(Secret[0])})
				{
					if (First < 128)
					{
						AllowAfter(First, Secret[1]);
					}
				}
				const int32 First = LowerAscii(Secret[0]);
				if (First < 128)
				{
					ByLoweredFirst[First].Add(Index);
				}
				Every.Add(Index);
			}
			FillPairs(bNonAsciiFirst);
		}

		/**
		 * The first place from At on where a spelling may begin, or Len: most of a text is passed
		 * here, four places a round with one branch for the four.
		 */
		FORCENOINLINE int32 NextBeginning(const TCHAR* Chars, int32 At, int32 Len) const
		{
			if (At + 4 < Len)
			{
				uint32 First = FoldOf(Chars[At]);
				for (; At + 4 < Len; At += 4)
				{
					const uint32 Second = FoldOf(Chars[At + 1]);
					const uint32 Third = FoldOf(Chars[At + 2]);
					const uint32 Fourth = FoldOf(Chars[At + 3]);
					const uint32 Fifth = FoldOf(Chars[At + 4]);
					if ((Folded[(First << 7) | Second] | Folded[(Second << 7) | Third] | Folded[(Third << 7) | Fourth] | Folded[(Fourth << 7) | Fifth]) != 0)
					{
						// The folded table says yes wherever the exact look may: the four are asked again.
						for (int32 Place = At; Place < At + 4; ++Place)
						{
							if (MayBeginAt(Chars, Place, Len))
							{
								return Place;
							}
						}
					}
					First = Fifth;
				}
			}
			for (; At < Len; ++At)
			{
				if (MayBeginAt(Chars, At, Len))
				{
					return At;
				}
			}
			return Len;
		}

		/**
		 * The secrets MayStartSpelling may let begin at a place that holds Char: an escape, or a
		 * character outside ASCII, may begin any of them; any other character only those that begin
		 * with it (in either case), as MayStartSpelling compares a first character.
		 */
		const TArray<int32>& SecretsBegunBy(TCHAR Char) const
		{
			return Char >= 128 || BeginsEscape(Char) ? Every : ByLoweredFirst[LowerAscii(Char)];
		}

	private:
		/** A character's place in the table of pairs: itself in ASCII; all others, and the text's end, share one. */
		static constexpr int32 NonAscii = 128;

		static FORCEINLINE int32 CodeOf(TCHAR Char)
		{
			return Char < 128 ? int32(Char) : NonAscii;
		}

		/** Whether a spelling may begin at At, as the exact look tells it. */
		FORCEINLINE bool MayBeginAt(const TCHAR* Chars, int32 At, int32 Len) const
		{
			return MayBeginPair(CodeOf(Chars[At]), At + 1 < Len ? CodeOf(Chars[At + 1]) : NonAscii);
		}

		/** A character folded to seven bits for the quick table: one outside ASCII shares NUL's place. */
		static FORCEINLINE uint32 FoldOf(TCHAR Char)
		{
			return Char < 128 ? uint32(Char) : 0;
		}

		FORCEINLINE bool MayBeginPair(int32 First, int32 Next) const
		{
			const int32 Bit = (First << 8) | Next;
			return ((Pairs[Bit >> 6] >> (Bit & 63)) & 1) != 0;
		}

		static int32 UpperAscii(int32 Char)
		{
			return Char >= 'a' && Char <= 'z' ? Char - 'a' + 'A' : Char;
		}

		void Allow(int32 First, int32 Next)
		{
			Follow[First][Next >> 6] |= uint64(1) << (Next & 63);
		}

		void AllowAll(int32 First)
		{
			Follow[First][0] = Follow[First][1] = ~uint64(0);
		}

		/** Second: the secret's second character, in either case, or any escape in its place. */
		void AllowAfter(int32 First, TCHAR Second)
		{
			for (const int32 Next : {LowerAscii(Second), UpperAscii(Second), int32('%'), int32('\\'), int32('&'), int32('=')})
			{
				if (Next < 128)
				{
					Allow(First, Next);
				}
			}
		}

		/**
		 * Each pair's answer: a character outside ASCII may begin a spelling when a secret begins with
		 * one; an ASCII one that begins none never does; one that begins one does before a character
		 * outside ASCII (or the text's end), which the secrets' own looks tell apart, and before the
		 * characters it allows.
		 */
		void FillPairs(bool bNonAsciiFirst)
		{
			for (int32 First = 0; First <= NonAscii; ++First)
			{
				const bool bBeginsAny = First < NonAscii && (Follow[First][0] | Follow[First][1]) != 0;
				for (int32 Next = 0; Next <= NonAscii; ++Next)
				{
					const bool bMay = First == NonAscii ? bNonAsciiFirst
														: bBeginsAny && (Next == NonAscii || ((Follow[First][Next >> 6] >> (Next & 63)) & 1) != 0);
					const int32 Bit = (First << 8) | Next;
					Pairs[Bit >> 6] |= bMay ? uint64(1) << (Bit & 63) : 0;
					Folded[(FoldOf(TCHAR(First)) << 7) | FoldOf(TCHAR(Next))] |= bMay ? 1 : 0;
				}
			}
		}

		/** For each first character, the second characters that may follow it, as bits. */
		uint64 Follow[128][2] = {};
		/** Whether a pair (each character by CodeOf, the first shifted by 8) may begin a spelling, as bits. */
		uint64 Pairs[((NonAscii << 8) | NonAscii) / 64 + 1] = {};
		/** The same, each character folded by FoldOf: yes where any pair it folds stands for may begin one. */
		uint8 Folded[128 * 128] = {};
		/** The secrets by their first character, lowered; and all of them. */
		TArray<int32> ByLoweredFirst[128];
		TArray<int32> Every;
	};

	/**
	 * What reading a text for a set of secrets takes besides the text, made once for the few sets a
	 * process uses: a stream, and the page with every script, read it again at each piece.
	 */
	struct FSecretSet
	{
		TArray<FString> All;
		/** Whether each secret of All is matched only whole, where it stands as a key. */
		TArray<bool> bExact;
		/** The long random keys of All, which are read in pieces and encodings too. */
		TArray<FString> Long;
		/** The encoded spellings of each long key, in its order. */
		TArray<TArray<FEncodedSpelling>> Encoded;
		FBeginnings Beginnings;
		TUniquePtr<FEncodedIndex> EncodedIndex;

		explicit FSecretSet(const TArray<FString>& InAll)
			: All(InAll)
			, Beginnings(InAll)
		{
			for (const FString& Secret : All)
			{
				bExact.Add(SorvanixSecretFragments::IsMatchedExactly(Secret));
				if (!bExact.Last())
				{
					Long.Add(Secret);
					Encoded.Add(MakeEncodedSpellings(Secret));
				}
			}
			EncodedIndex = MakeUnique<FEncodedIndex>(Encoded);
		}
	};

	static TSharedRef<const FSecretSet> SecretSetFor(const TArray<FString>& All)
	{
		struct FCache
		{
			FCriticalSection Lock;
			TArray<TSharedRef<const FSecretSet>> Recent;
		};
		static FCache Cache;
		static constexpr int32 KeptSets = 8;
		// The last set of each thread is at hand without the lock: a stream asks at every piece.
		static thread_local TSharedPtr<const FSecretSet> Last;
		if (Last.IsValid() && SorvanixSecretFragments::SameKeys(Last->All, All))
		{
			return Last.ToSharedRef();
		}
		FScopeLock Lock(&Cache.Lock);
		Last = nullptr;
		for (const TSharedRef<const FSecretSet>& Set : Cache.Recent)
		{
			if (SorvanixSecretFragments::SameKeys(Set->All, All))
			{
				Last = Set;
				break;
			}
		}
		if (!Last.IsValid())
		{
			if (Cache.Recent.Num() >= KeptSets)
			{
				Cache.Recent.RemoveAt(0);
			}
			Last = Cache.Recent.Add_GetRef(MakeShared<const FSecretSet>(All));
		}
		return Last.ToSharedRef();
	}

	/**
	 * How a key matched exactly at [At, End) stands: Apart where it stands as a key; Joined where an
	 * ASCII letter or digit joins it on either side (as written, or escaped) or it stands inside a
	 * binary payload's base64, by chance; Open where the text ends before that is told.
	 */
	static SorvanixSecretFragments::ESide StandingOf(const FString& Text, int32 At, int32 End, SorvanixSecretFragments::FLeadIn Lead)
	{
		using namespace SorvanixSecretFragments;
		const ESide Before = SideBefore(Text, At, Lead);
		const ESide After = SideAfter(Text, End);
		if (Before == ESide::Joined || After == ESide::Joined)
		{
			return ESide::Joined;
		}
		const ESide InPayload = PayloadAround(Text, At, End, Lead);
		return InPayload == ESide::Joined ? ESide::Joined : After == ESide::Open || InPayload == ESide::Open ? ESide::Open : ESide::Apart;
	}

	/**
	 * Every whole spelling of each of the secrets in the text to OutSpans, in one reading of it (a key
	 * matched exactly only where it stands as a key, the text's start read after Lead); returns the
	 * first place from which the text up to its end may still become a spelling of one, or the text's
	 * length. After a spelling of a secret, that secret is looked for again from its end.
	 */
	static int32 FindSpellings(const FScanText& Scan, const FSecretSet& Set, SorvanixSecretFragments::FLeadIn Lead, TArray<FSpan>& OutSpans)
	{
		const TArray<FString>& All = Set.All;
		const FBeginnings& Beginnings = Set.Beginnings;
		int32 Hold = Scan.Len();
		// Kept on the stack for the few keys a process has: a stream reads its text again at each piece.
		TArray<int32, TInlineAllocator<16>> From;
		From.SetNumZeroed(All.Num());
		const TCHAR* const Chars = *Scan.Text;
		const int32 Len = Scan.Len();
		for (int32 At = Beginnings.NextBeginning(Chars, 0, Len); At < Len; At = Beginnings.NextBeginning(Chars, At + 1, Len))
		{
			for (const int32 Index : Beginnings.SecretsBegunBy(Chars[At]))
			{
				if (At < From[Index] || !MayStartSpelling(Scan, At, All[Index]))
				{
					continue;
				}
				bool bCut = false;
				const int32 End = MatchSecret(Scan, At, All[Index], Set.bExact[Index], bCut);
				const SorvanixSecretFragments::ESide Standing =
					End >= 0 && Set.bExact[Index] ? StandingOf(Scan.Text, At, End, Lead) : SorvanixSecretFragments::ESide::Apart;
				if (End >= 0 && Standing != SorvanixSecretFragments::ESide::Joined)
				{
					OutSpans.Add({At, End});
					From[Index] = End;
				}
				// What follows decides whether the key stands alone: it is cut only when the whole text is.
				if (bCut || Standing == SorvanixSecretFragments::ESide::Open)
				{
					Hold = FMath::Min(Hold, At);
				}
			}
		}
		return Hold;
	}

	/**
	 * Spans sorted by start, overlapping ones made one. Spans that only touch stay apart, each marked:
	 * a stream may let the first go before the second comes, and shows the two marks the whole text does.
	 */
	static TArray<FSpan> MergeSpans(TArray<FSpan> Spans)
	{
		Spans.Sort([](const FSpan& A, const FSpan& B) { return A.Start < B.Start; });
		// Made one in place: each kept span stands at or before the next one read.
		int32 Kept = 0;
		for (const FSpan& Span : Spans)
		{
			if (Kept > 0 && Span.Start < Spans[Kept - 1].End)
			{
				Spans[Kept - 1].End = FMath::Max(Spans[Kept - 1].End, Span.End);
			}
			else
			{
				Spans[Kept++] = Span;
			}
		}
		Spans.SetNum(Kept, false);
		return Spans;
	}

	using SorvanixSecretFragments::LongestByteNumber;

	static bool IsAsciiDigit(TCHAR Char)
	{
		return Char >= TEXT('0') && Char <= TEXT('9');
	}

	/** The run of digits around At (At itself or the character before it a digit), read no further than a byte's number and one. */
	static FSpan DigitsAround(const FString& Text, int32 At)
	{
		FSpan Digits = {At, At};
		while (Digits.Start > 0 && IsAsciiDigit(Text[Digits.Start - 1]) && At - Digits.Start <= LongestByteNumber)
		{
			--Digits.Start;
		}
		while (Digits.End < Text.Len() && IsAsciiDigit(Text[Digits.End]) && Digits.End - At <= LongestByteNumber)
		{
			++Digits.End;
		}
		return Digits;
	}

	static bool IsInsideNumber(const FString& Text, int32 At)
	{
		return At > 0 && At < Text.Len() && IsAsciiDigit(Text[At - 1]) && IsAsciiDigit(Text[At]);
	}

	/**
	 * Spans widened over what a cut would leave to read as other characters: a hex prefix before the
	 * digits they begin with, the rest of an escape or surrogate pair they end inside, and the digits
	 * of a number they begin or end inside where what is left of it on either side is short enough to
	 * be a byte's (another byte, which the number never was); made one where they then overlap. The
	 * text's first digits go on the LeadDigits before it.
	 */
	static TArray<FSpan> WidenOverUnits(const FString& Text, TArray<FSpan> Spans, int32 LeadDigits)
	{
		for (FSpan& Span : Spans)
		{
			Span.Start = SorvanixSecretFragments::CutStartAround(Text, Span.Start);
			FSpan Digits = IsInsideNumber(Text, Span.Start) ? DigitsAround(Text, Span.Start) : FSpan{Span.Start, Span.Start};
			const int32 Head = Span.Start - Digits.Start + (Digits.Start == 0 ? LeadDigits : 0);
			Span.Start = Head <= LongestByteNumber ? Digits.Start : Span.Start;
			Span.End = SorvanixSecretFragments::CutEndAround(Text, Span.End);
			Digits = IsInsideNumber(Text, Span.End) ? DigitsAround(Text, Span.End) : FSpan{Span.End, Span.End};
			Span.End = Digits.End - Span.End <= LongestByteNumber ? Digits.End : Span.End;
		}
		return MergeSpans(MoveTemp(Spans));
	}

	/**
	 * A hold inside a number (or after one at the text's end) moves back until what is held of it is
	 * all of it or too long to be a byte's, and what is let go of it is none of it or too long to be
	 * one: what is held is read again alone, and would read a short rest as another byte; what is let
	 * go stays, where the whole text's cut after it would take a short head along. The text's first
	 * digits go on the LeadDigits before it.
	 */
	static int32 HoldBeforeNumber(const FString& Text, int32 Hold, int32 LeadDigits)
	{
		if (Hold <= 0 || !IsAsciiDigit(Text[Hold - 1]) || (Hold < Text.Len() && !IsAsciiDigit(Text[Hold])))
		{
			return Hold;
		}
		int32 End = Hold;
		while (End < Text.Len() && IsAsciiDigit(Text[End]) && End - Hold <= LongestByteNumber)
		{
			++End;
		}
		int32 Moved = FMath::Min(Hold, End - LongestByteNumber - 1);
		// The held place stays within a byte's number and one of Hold, so twice that back tells a long head from a short one.
		int32 Start = Hold;
		while (Start > 0 && IsAsciiDigit(Text[Start - 1]) && Hold - Start < 2 * (LongestByteNumber + 1))
		{
			--Start;
		}
		return Moved - Start + (Start == 0 ? LeadDigits : 0) <= LongestByteNumber ? Start : Moved;
	}

	/**
	 * What is held, or what the next piece brings, may begin a key's base64, whose character before
	 * carries some of its bits: that character is held too, on the line before where the base64 is
	 * wrapped (one line break).
	 */
	static int32 HoldBase64CharacterBefore(const FString& Text, int32 Hold)
	{
		if (Hold <= 0 || Hold > Text.Len())
		{
			return Hold;
		}
		int32 Before = Hold;
		while (Before > 0 && Hold - Before < 2 && (Text[Before - 1] == TEXT('\r') || Text[Before - 1] == TEXT('\n')))
		{
			--Before;
		}
		const bool bCarriesBits = Before > 0 && (IsBase64Character(Text[Before - 1], false) || IsBase64Character(Text[Before - 1], true));
		return bCarriesBits ? Before - 1 : Hold;
	}

	/**
	 * The given secrets and the remembered ones that are long enough to be keys: the last answer on
	 * this thread is kept for the same secrets given while no secret is remembered (a stream asks at
	 * every piece). Shared, so a scrub nested in another on the thread (a log line written while a
	 * reply is scrubbed) never frees the set the outer one reads.
	 */
	static TSharedRef<const TArray<FString>> AllSecrets(const TArray<FString>& Secrets)
	{
		struct FLast
		{
			TArray<FString> Given;
			int32 NumRemembered = INDEX_NONE;
			TSharedRef<const TArray<FString>> All = MakeShared<const TArray<FString>>();
		};
		static thread_local FLast Last;
		FRemembered& State = Remembered();
		// None is ever forgotten: while as many are remembered, they are the ones the last answer knew.
		if (State.Count.load(std::memory_order_acquire) == Last.NumRemembered && SorvanixSecretFragments::SameKeys(Secrets, Last.Given))
		{
			return Last.All;
		}
		TArray<FString> All;
		int32 NumRemembered = 0;
		{
			FScopeLock Lock(&State.Lock);
			NumRemembered = State.Secrets.Num();
			All = Secrets;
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
		Last = {Secrets, NumRemembered, MakeShared<const TArray<FString>>(MoveTemp(Unique))};
		return Last.All;
	}

	/** What FindAll reads a text's pieces and encoded stretches with. */
	struct FFindMemory
	{
		TArray<SorvanixSecretFragments::FRange> Pieces;
		TArray<FSpan> Windows;
		FUnwrapped Unwrapped;
		bool bInUse = false;

		/** Lets go of what a long text grew, so that what a thread keeps stays what a short text needs. */
		void Trim()
		{
			constexpr int32 Kept = 16 * 1024;
			if (Pieces.Max() > Kept || Windows.Max() > Kept)
			{
				Pieces.Empty();
				Windows.Empty();
			}
			Unwrapped.Trim(Kept);
		}
	};

	/**
	 * The spans of every spelling of any of the secrets in Text, merged; OutHold (when given) is the
	 * first place from which the text up to its end may still become one, moved back over a span
	 * that runs past it.
	 */
	/** What FindAll has read on this thread. */
	static thread_local int64 GCharactersRead = 0;

	static TArray<FSpan> FindAll(const FString& Text, const TArray<FString>& All, int32* OutHold = nullptr, SorvanixSecretFragments::FLeadIn Lead = {})
	{
		GCharactersRead += Text.Len();
		TArray<FSpan> Spans;
		int32 Hold = Text.Len();
		if (!All.IsEmpty() && !Text.IsEmpty())
		{
			const TSharedRef<const FSecretSet> Set = SecretSetFor(All);
			const FScanText Scan(Text);
			Hold = FMath::Min(Hold, FindSpellings(Scan, *Set, Lead, Spans));
			// Memory kept on the thread from text to text (a stream reads a short one at every piece);
			// a scrub nested in another on the thread takes its own.
			static thread_local FFindMemory KeptMemory;
			FFindMemory OwnMemory;
			FFindMemory& Memory = KeptMemory.bInUse ? OwnMemory : KeptMemory;
			TGuardValue<bool> InUse(Memory.bInUse, true);
			Memory.Pieces.Reset();
			Memory.Windows.Reset();
			// The spellings above find a key whole; a long key's pieces are found wherever they stand.
			SorvanixSecretFragments::FindPieces(Text, Set->Long, Memory.Pieces, Hold, Lead);
			for (const SorvanixSecretFragments::FRange& Piece : Memory.Pieces)
			{
				Spans.Add({Piece.Start, Piece.End});
			}
			EncodedWindows(Text, Memory.Pieces, Memory.Windows);
			for (const FSpan& Window : Memory.Windows)
			{
				Memory.Unwrapped.Read(Text, Window.Start, Window.End);
				Set->EncodedIndex->Find(Memory.Unwrapped, Spans, Hold);
			}
			Memory.Trim();
		}
		Hold = HoldBase64CharacterBefore(Text, Hold);
		Spans = WidenOverUnits(Text, MergeSpans(MoveTemp(Spans)), Lead.Digits);
		// Moved back over a span that runs past it and out of a number, an escape or a line's number,
		// until none moves it: what is held is read again alone, as the whole text reads it.
		for (int32 Before = -1; Before != Hold;)
		{
			Before = Hold;
			Hold = SorvanixSecretFragments::UnitStartAround(Text, HoldBeforeNumber(Text, Hold, Lead.Digits), Lead.bBeginsLine);
			for (const FSpan& Span : Spans)
			{
				if (Span.Start < Hold && Span.End > Hold)
				{
					Hold = Span.Start;
				}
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
	static void CutSpans(const TArray<FString>& Pieces, const TArray<int32>& Order, const TArray<int32>& Starts, const TArray<FSpan>& Spans, TArray<TArray<FCut>>& InOutCuts)
	{
		int32 First = 0;
		for (const FSpan& Span : Spans)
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

	/** Where each piece Order names begins in the text they make joined, and that text. */
	static FString JoinInOrder(const TArray<FString>& Pieces, const TArray<int32>& Order, TArray<int32>& OutStarts)
	{
		FString Joined;
		for (const int32 Piece : Order)
		{
			OutStarts.Add(Joined.Len());
			Joined += Pieces[Piece];
		}
		return Joined;
	}

	static void CutJoined(const TArray<FString>& Pieces, const TArray<int32>& Order, const TArray<FString>& All, TArray<TArray<FCut>>& InOutCuts)
	{
		TArray<int32> Starts;
		const FString Joined = JoinInOrder(Pieces, Order, Starts);
		if (Joined.Len() < MinSecretLength)
		{
			// Too short to hold a spelling of any key, and far too short for a piece.
			return;
		}
		CutSpans(Pieces, Order, Starts, FindAll(Joined, All), InOutCuts);
	}

	/** The piece with its cuts taken out, overlapping ones made one (touching ones are marked each, as their spans are). */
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
			if (!Merged.IsEmpty() && Cut.Start < Merged.Last().End)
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
		Out.Reserve(Piece.Len());
		int32 CopiedUpTo = 0;
		for (const FCut& Cut : Merged)
		{
			Out.AppendChars(*Piece + CopiedUpTo, Cut.Start - CopiedUpTo);
			Out += Cut.bMark ? Redacted : TEXT("");
			CopiedUpTo = Cut.End;
		}
		Out.AppendChars(*Piece + CopiedUpTo, Piece.Len() - CopiedUpTo);
		return Out;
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

	/**
	 * UTF-8 bytes as the characters Scrub reads, and where each stands among the bytes. A run of
	 * ASCII is its bytes one for one; only a character of more bytes (or a malformed sequence, read as
	 * one replacement character) moves the two apart, and every such place is kept: a NUL or any other
	 * control character is a character like the rest, so no place after it shifts.
	 */
	struct FUtf8Text
	{
		FString Text;

		/**
		 * Decodes the Count bytes at In in place of the text before; a sequence they cut short reads as
		 * the engine reads one at a text's end. The memory is kept for the next window of a body.
		 */
		void Decode(const uint8* In, int32 Count)
		{
			Shifts.Reset();
			TArray<TCHAR>& Units = Text.GetCharArray();
			Units.SetNumUninitialized(Count + 1, false);
			TCHAR* const First = Units.GetData();
			TCHAR* Out = First;
			for (int32 At = 0; At < Count;)
			{
				const int32 Ascii = CopyAscii(In + At, Count - At, Out);
				At += Ascii;
				Out += Ascii;
				if (At < Count)
				{
					At += DecodeSequence(In, At, Count, First, Out);
				}
			}
			*Out = 0;
			Units.SetNum(int32(Out - First) + 1, false);
		}

		/** Where the character at Unit (or the end, at the text's length) begins among the bytes. */
		int32 ByteOf(int32 Unit) const
		{
			// The last place at or before Unit where the two part.
			int32 Low = 0;
			int32 High = Shifts.Num();
			while (Low < High)
			{
				const int32 Middle = (Low + High) / 2;
				Shifts[Middle].Unit <= Unit ? void(Low = Middle + 1) : void(High = Middle);
			}
			return Low == 0 ? Unit : Shifts[Low - 1].Byte + (Unit - Shifts[Low - 1].Unit);
		}

	private:
		/** From Unit on, each character stands Byte - Unit places further in the bytes than in the text. */
		struct FShift
		{
			int32 Unit;
			int32 Byte;
		};
		TArray<FShift> Shifts;

		/** Copies the ASCII bytes that In begins with, eight at a time where it can; returns how many. */
		static int32 CopyAscii(const uint8* In, int32 Count, TCHAR* Out)
		{
			int32 At = 0;
			for (; At + 8 <= Count; At += 8)
			{
				// Copied out first: written from a copy of its own, the eight widen in one go (stores
				// through Out might otherwise change In, as far as the compiler knows).
				uint8 Bytes[8];
				std::memcpy(Bytes, In + At, 8);
				uint64 Eight;
				std::memcpy(&Eight, Bytes, 8);
				if ((Eight & 0x8080808080808080ull) != 0)
				{
					break;
				}
				for (int32 Byte = 0; Byte < 8; ++Byte)
				{
					Out[At + Byte] = TCHAR(Bytes[Byte]);
				}
			}
			for (; At < Count && In[At] < 0x80; ++At)
			{
				Out[At] = TCHAR(In[At]);
			}
			return At;
		}

		/** The length of the sequence a lead byte begins, and the least code point it may carry; 0 for a byte that begins none. */
		static int32 SequenceLength(uint8 Lead, uint32& OutMinimum)
		{
			OutMinimum = Lead >= 0xF0 ? 0x10000 : Lead >= 0xE0 ? 0x800 : 0x80;
			return Lead >= 0xC2 && Lead <= 0xDF ? 2 : Lead >= 0xE0 && Lead <= 0xEF ? 3 : Lead >= 0xF0 && Lead <= 0xF4 ? 4 : 0;
		}

		/**
		 * Decodes the sequence at At as the engine's UTF-8 reading does (a malformed one, up to where it
		 * went wrong, as one replacement character); returns the bytes read.
		 */
		int32 DecodeSequence(const uint8* In, int32 At, int32 Count, TCHAR* First, TCHAR*& Out)
		{
			uint32 Minimum = 0;
			const int32 Length = SequenceLength(In[At], Minimum);
			uint32 CodePoint = In[At] & (0x7F >> Length);
			int32 Read = 1;
			for (; Read < Length && At + Read < Count && (In[At + Read] & 0xC0) == 0x80; ++Read)
			{
				CodePoint = (CodePoint << 6) | (In[At + Read] & 0x3F);
			}
			const bool bValid = Length > 0 && Read == Length && CodePoint >= Minimum && CodePoint <= 0x10FFFF && (CodePoint < 0xD800 || CodePoint > 0xDFFF);
			if (!bValid)
			{
				*Out++ = TCHAR(0xFFFD);
			}
			else if (CodePoint < 0x10000)
			{
				*Out++ = TCHAR(CodePoint);
			}
			else
			{
				*Out++ = TCHAR(0xD800 + ((CodePoint - 0x10000) >> 10));
				// A cut that begins or ends between the pair's halves takes or keeps the character whole.
				Shifts.Add({int32(Out - First), At});
				*Out++ = TCHAR(0xDC00 + ((CodePoint - 0x10000) & 0x3FF));
			}
			const int32 Used = Length == 0 ? 1 : Read;
			Shifts.Add({int32(Out - First), At + Used});
			return Used;
		}
	};

	/** The bytes with each of Cuts (byte offsets, in order, none overlapping) replaced by the mark. */
	static TArray<uint8> CutBytes(const TArray<uint8>& Bytes, const TArray<FSpan>& Cuts)
	{
		const FTCHARToUTF8 Mark(Redacted);
		TArray<uint8> Out;
		Out.Reserve(Bytes.Num());
		int32 CopiedUpTo = 0;
		for (const FSpan& Cut : Cuts)
		{
			Out.Append(Bytes.GetData() + CopiedUpTo, Cut.Start - CopiedUpTo);
			Out.Append(reinterpret_cast<const uint8*>(Mark.Get()), Mark.Length());
			CopiedUpTo = FMath::Max(Cut.Start, Cut.End);
		}
		Out.Append(Bytes.GetData() + CopiedUpTo, Bytes.Num() - CopiedUpTo);
		return Out;
	}

	/**
	 * Where a window of the bytes from From that would end at End ends: at the start of the UTF-8
	 * sequence End falls inside, so that the window decodes as the whole body does. A byte that is no
	 * continuation byte begins a sequence, and so does any continuation byte past the three a sequence
	 * may take; From begins one.
	 */
	static int32 SequenceStartAtOrBefore(const TArray<uint8>& Bytes, int32 From, int32 End)
	{
		for (int32 At = End; At > From && End - At < 4; --At)
		{
			if ((Bytes[At] & 0xC0) != 0x80)
			{
				return At;
			}
		}
		return End - From >= 4 ? End : From;
	}

	/**
	 * The stretches of the bytes (byte offsets) that the scrub of their text takes out, read a window
	 * at a time as a stream reads its pieces: what may still become a spelling is read again with the
	 * next window, after what stands before it, so the cuts are those of the whole text.
	 */
	static TArray<FSpan> FindInUtf8(const TArray<uint8>& Bytes, const TArray<FString>& All, int32 WindowBytes)
	{
		TArray<FSpan> Cuts;
		SorvanixSecretFragments::FLeadIn Lead;
		WindowBytes = FMath::Max(WindowBytes, 1);
		int32 Window = WindowBytes;
		FUtf8Text Decoded;
		for (int32 From = 0; From < Bytes.Num();)
		{
			const bool bLast = Bytes.Num() - From <= Window;
			const int32 To = bLast ? Bytes.Num() : SequenceStartAtOrBefore(Bytes, From, From + Window);
			Decoded.Decode(Bytes.GetData() + From, To - From);
			int32 Hold = Decoded.Text.Len();
			const TArray<FSpan> Spans = FindAll(Decoded.Text, All, &Hold, Lead);
			Hold = bLast ? Decoded.Text.Len() : Hold;
			if (Hold == 0)
			{
				// Nothing of this window is settled yet: it is read again with more after it.
				Window = Window > MAX_int32 / 2 ? MAX_int32 : Window * 2;
				continue;
			}
			for (const FSpan& Span : Spans)
			{
				// A span that begins before the hold ends there at the latest: the hold moved back over any other.
				if (Span.Start < Hold)
				{
					Cuts.Add({From + Decoded.ByteOf(Span.Start), From + Decoded.ByteOf(Span.End)});
				}
			}
			Lead = SorvanixSecretFragments::LeadInAt(Decoded.Text, Hold, Lead);
			From += Decoded.ByteOf(Hold);
			Window = WindowBytes;
		}
		return Cuts;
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

	static TArray<FString> ScrubPiecesWith(const TArray<FString>& Pieces, const TArray<FString>& All)
	{
		TArray<TArray<FCut>> Cuts;
		Cuts.SetNum(Pieces.Num());
		CutJoined(Pieces, AllInOrder(Pieces.Num()), All, Cuts);
		return ApplyAllCuts(Pieces, Cuts);
	}

	/** One text alone: read where it is, and copied only where something is taken out. */
	static FString ScrubAll(const FString& Text, const TArray<FString>& All)
	{
		if (Text.Len() < MinSecretLength)
		{
			// Too short to hold a spelling of any key, and far too short for a piece.
			return Text;
		}
		TArray<FCut> Cuts;
		for (const FSpan& Span : FindAll(Text, All))
		{
			Cuts.Add({Span.Start, Span.End, true});
		}
		return ApplyCuts(Text, MoveTemp(Cuts));
	}

	/** A payload's base64 with the long keys of All taken out of the bytes it encodes (see ScrubPayload). */
	static FString ScrubPayloadWith(EPayload Kind, const FString& Encoded, const TArray<FString>& All)
	{
		if (Kind == EPayload::Opaque)
		{
			return Encoded;
		}
		const TSharedRef<const FSecretSet> Set = SecretSetFor(All);
		TArray<uint8> Bytes;
		if (Set->Long.IsEmpty() || Encoded.IsEmpty())
		{
			return Encoded;
		}
		if (!FBase64::Decode(Encoded, Bytes))
		{
			// No base64: a text like any other.
			return ScrubAll(Encoded, All);
		}
		const TArray<FSpan> Cuts = FindInUtf8(Bytes, Set->Long, BodyWindowBytes);
		return Cuts.IsEmpty() ? Encoded : FBase64::Encode(CutBytes(Bytes, Cuts));
	}

	/** The string member Name of Owner scrubbed as what it holds: a payload as such, a text as a text. */
	static TSharedPtr<FJsonValue> ScrubMember(const FJsonObject& Owner, const FString& Name, const TSharedPtr<FJsonValue>& Value, const TArray<FString>& All);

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
			const FJsonObject& Owner = *Value->AsObject();
			TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
			for (const auto& Field : Owner.Values)
			{
				Object->SetField(ScrubAll(Field.Key, All), ScrubMember(Owner, Field.Key, Field.Value, All));
			}
			return MakeShared<FJsonValueObject>(Object);
		}
		default:
			return Value;
		}
	}

	static TSharedPtr<FJsonValue> ScrubMember(const FJsonObject& Owner, const FString& Name, const TSharedPtr<FJsonValue>& Value, const TArray<FString>& All)
	{
		const EPayload Kind = Value.IsValid() && Value->Type == EJson::String ? PayloadOf(Owner, Name) : EPayload::None;
		return Kind == EPayload::None ? ScrubJsonWith(Value, All) : MakeShared<FJsonValueString>(ScrubPayloadWith(Kind, Value->AsString(), All));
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
	 * A join that is another one (an answer of text alone) is read once.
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
		TArray<TArray<int32>> Joins;
		for (TArray<int32>& Join : TArray<TArray<int32>>{BlockTexts, AllInOrder(Texts.Pieces.Num()), MoveTemp(Values)})
		{
			if (!Joins.Contains(Join))
			{
				Joins.Add(MoveTemp(Join));
			}
		}
		return Joins;
	}
}

FString SorvanixSecretScrub::Scrub(const FString& Text, const TArray<FString>& Secrets)
{
	return ScrubAll(Text, *AllSecrets(Secrets));
}

FString SorvanixSecretScrub::ScrubHead(const FString& Text, int32 MaxChars, const TArray<FString>& Secrets)
{
	if (Text.Len() <= MaxChars)
	{
		// The mark may be longer than a short key it stands for.
		return Scrub(Text, Secrets).Left(FMath::Max(MaxChars, 0));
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

namespace SorvanixSecretScrub
{
	/**
	 * The most text a spelling of a key may run over before the end that is kept: a key of a few
	 * hundred characters with each character escaped, or parted from the next by the longest run of
	 * blanks the pieces skip, stays well inside it.
	 */
	static constexpr int32 TailSpellingReach = 64 * 1024;
}

FString SorvanixSecretScrub::ScrubTail(const FString& Text, int32 MaxChars, const TArray<FString>& Secrets)
{
	if (Text.Len() <= MaxChars)
	{
		// The mark may be longer than a short key it stands for.
		return Scrub(Text, Secrets).Right(FMath::Max(MaxChars, 0));
	}
	const int32 TailStart = Text.Len() - FMath::Max(MaxChars, 0);
	const int32 WindowStart = FMath::Max(0, TailStart - TailSpellingReach);
	const FString Window = Text.Mid(WindowStart);
	const FString Tail = Text.Mid(TailStart);
	const int32 TailInWindow = TailStart - WindowStart;
	TArray<FCut> Cuts;
	for (const FSpan& Span : FindAll(Window, *AllSecrets(Secrets)))
	{
		// A spelling begun before the cut goes whole: its end is cut from the tail, and marked there.
		if (Span.End > TailInWindow)
		{
			Cuts.Add({FMath::Max(Span.Start, TailInWindow) - TailInWindow, Span.End - TailInWindow, true});
		}
	}
	return ApplyCuts(Tail, MoveTemp(Cuts)).Right(MaxChars);
}

bool SorvanixSecretScrub::ScrubUtf8(TArray<uint8>& Bytes, const TArray<FString>& Secrets, int32 WindowBytes)
{
	const TSharedRef<const TArray<FString>> Keys = AllSecrets(Secrets);
	const TArray<FString>& All = *Keys;
	if (All.IsEmpty() || Bytes.Num() < MinSecretLength)
	{
		// Nothing to look for, or too short to hold it: not even decoded.
		return false;
	}
	const TArray<FSpan> Cuts = FindInUtf8(Bytes, All, WindowBytes);
	if (Cuts.IsEmpty())
	{
		return false;
	}
	Bytes = CutBytes(Bytes, Cuts);
	return true;
}

int64 SorvanixSecretScrub::CharactersReadForTesting()
{
	return GCharactersRead;
}

TArray<FString> SorvanixSecretScrub::ScrubPieces(const TArray<FString>& Pieces, const TArray<FString>& Secrets)
{
	return ScrubPiecesWith(Pieces, *AllSecrets(Secrets));
}

TSharedPtr<FJsonValue> SorvanixSecretScrub::ScrubJson(const TSharedPtr<FJsonValue>& Value, const TArray<FString>& Secrets)
{
	return ScrubJsonWith(Value, *AllSecrets(Secrets));
}

SorvanixSecretScrub::EPayload SorvanixSecretScrub::PayloadOf(const FJsonObject& Owner, const FString& Member)
{
	const auto Is = [&Member](const TCHAR* Name) { return Member.Equals(Name, ESearchCase::CaseSensitive); };
	if (Is(TEXT("signature")) || Is(TEXT("encrypted_content")))
	{
		return EPayload::Opaque;
	}
	if (!Is(TEXT("data")))
	{
		return EPayload::None;
	}
	FString Type;
	Owner.TryGetStringField(TEXT("type"), Type);
	if (Type.Equals(TEXT("redacted_thinking"), ESearchCase::CaseSensitive))
	{
		return EPayload::Opaque;
	}
	return Owner.HasTypedField<EJson::String>(TEXT("media_type")) ? EPayload::Picture : EPayload::None;
}

FString SorvanixSecretScrub::ScrubPayload(EPayload Kind, const FString& Encoded, const TArray<FString>& Secrets)
{
	return Kind == EPayload::None ? Scrub(Encoded, Secrets) : ScrubPayloadWith(Kind, Encoded, *AllSecrets(Secrets));
}

TArray<TSharedPtr<FJsonValue>> SorvanixSecretScrub::ScrubAnswerBlocks(const TArray<TSharedPtr<FJsonValue>>& Blocks, const TArray<FString>& Secrets)
{
	const TSharedRef<const TArray<FString>> Keys = AllSecrets(Secrets);
	const TArray<FString>& All = *Keys;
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
		const FJsonObject Written = *Copy;
		for (auto& Field : Copy->Values)
		{
			// Ids, names and an input the model wrote unparsed: each a text of its own; a signature whole.
			if (Field.Value.IsValid() && Field.Value->Type == EJson::String)
			{
				Field.Value = ScrubMember(Written, Field.Key, Field.Value, All);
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
		State.Count.store(State.Secrets.Num(), std::memory_order_release);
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
	HeldLeadIn = {};
}

int32 FSorvanixStreamScrub::NumHeldCharacters() const
{
	int32 Count = 0;
	for (const FRelease& Item : Held)
	{
		Count += Item.Text.Len();
	}
	return Count;
}

TArray<FSorvanixStreamScrub::FRelease> FSorvanixStreamScrub::Release(bool bAll)
{
	using namespace SorvanixSecretScrub;
	if (Held.IsEmpty())
	{
		return {};
	}
	// One block's text, as most of an answer streams, is read where it is held; more are joined.
	FString JoinedTexts;
	for (int32 Index = 0; Held.Num() > 1 && Index < Held.Num(); ++Index)
	{
		JoinedTexts += Held[Index].Text;
	}
	const FString& Joined = Held.Num() > 1 ? JoinedTexts : Held[0].Text;
	// Read at every piece: a key saved while the answer streams is held back from then on.
	const TSharedRef<const TArray<FString>> Keys = AllSecrets(Secrets);
	int32 Hold = Joined.Len();
	TArray<FSpan> Spans = FindAll(Joined, *Keys, &Hold, HeldLeadIn);
	Hold = bAll ? Joined.Len() : Hold;
	// What stays held is read next time from its first character, as the whole text reads it there.
	HeldLeadIn = SorvanixSecretFragments::LeadInAt(Joined, Hold, HeldLeadIn);
	// What is let go is scrubbed by this one reading of what is held, blocks joined: a span that
	// runs past the hold has moved it back, and what lies beyond it is read again with what follows.
	Spans.RemoveAll([Hold](const FSpan& Span) { return Span.Start >= Hold; });
	return LetGo(Hold, Spans);
}

TArray<FSorvanixStreamScrub::FRelease> FSorvanixStreamScrub::LetGo(int32 Hold, const TArray<SorvanixSecretScrub::FSpan>& Spans)
{
	using namespace SorvanixSecretScrub;
	TArray<TArray<FCut>> Cuts;
	if (!Spans.IsEmpty())
	{
		TArray<FString> Texts;
		for (const FRelease& Item : Held)
		{
			Texts.Add(Item.Text);
		}
		TArray<int32> Starts;
		const TArray<int32> Order = AllInOrder(Texts.Num());
		JoinInOrder(Texts, Order, Starts);
		Cuts.SetNum(Texts.Num());
		CutSpans(Texts, Order, Starts, Spans, Cuts);
	}
	// Texts with nothing to cut go as they are held, without a copy.
	const auto Scrubbed = [&Cuts](int32 Index, FString Text) { return Cuts.IsEmpty() ? MoveTemp(Text) : ApplyCuts(Text, Cuts[Index]); };
	TArray<FRelease> Released;
	int32 Count = 0;
	int32 Start = 0;
	for (; Count < Held.Num() && Start + Held[Count].Text.Len() <= Hold; ++Count)
	{
		FRelease& Item = Held[Count];
		Start += Item.Text.Len();
		FString Going = Scrubbed(Count, MoveTemp(Item.Text));
		if (Item.bBlockEnd || !Going.IsEmpty())
		{
			Released.Add({Item.Block, MoveTemp(Going), Item.bBlockEnd});
		}
	}
	if (Count < Held.Num() && Start < Hold)
	{
		FRelease& Item = Held[Count];
		const int32 Cut = Hold - Start;
		FString Going = Scrubbed(Count, Item.Text.Left(Cut));
		if (!Going.IsEmpty())
		{
			Released.Add({Item.Block, MoveTemp(Going), false});
		}
		Item.Text.RemoveAt(0, Cut, false);
	}
	Held.RemoveAt(0, Count);
	return Released;
}

// Secret fragments: a key found by any long enough run of its characters, or of one of its encodings,
// in a text read with its separators left out and its character escapes read as what they stand for.

#include "Scrub/SorvanixSecretFragments.h"

#include "Scrub/SorvanixSecretScrub.h"

#include "Misc/Char.h"
#include "Misc/Parse.h"
#include "Misc/ScopeLock.h"

#include <cstring>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

namespace SorvanixSecretFragments
{
	/**
	 * One form for every character, so that one match covers each spelling: letters in lower case
	 * (hex and base64 may come upper-cased), and the two base64 alphabets made one.
	 */
	static FORCEINLINE TCHAR Fold(TCHAR Char)
	{
		// Looked up for ASCII: the views fold nearly every character of a text, and branches on
		// letters mixed as base64 mixes them are mispredicted at every other one.
		struct FTable
		{
			TCHAR Folded[128];

			constexpr FTable()
				: Folded()
			{
				for (int32 Index = 0; Index < 128; ++Index)
				{
					const bool bUpper = Index >= 'A' && Index <= 'Z';
					Folded[Index] = TCHAR(bUpper ? Index - 'A' + 'a' : Index == '-' ? '+' : Index == '_' ? '/' : Index);
				}
			}
		};
		static constexpr FTable Table;
		return Char < 128 ? Table.Folded[Char] : Char;
	}

	/** What parts the pieces of a list or of literals joined in code: commas, quotes, "+" and brackets. */
	static FORCEINLINE bool PartsLiterals(TCHAR Char)
	{
		switch (Char)
		{
		case TEXT(','):
		case TEXT('"'):
		case TEXT('\''):
		case TEXT('`'):
		case TEXT('+'):
		case TEXT('['):
		case TEXT(']'):
		case TEXT('('):
		case TEXT(')'):
		case TEXT('{'):
		case TEXT('}'):
			return true;
		default:
			return false;
		}
	}

	static FString WithoutLiteralParts(const FString& Spelling)
	{
		FString Kept;
		for (const TCHAR Char : Spelling)
		{
			if (!PartsLiterals(Char))
			{
				Kept.AppendChar(Char);
			}
		}
		return Kept;
	}

	static FString HexOf(const TArray<uint8>& Bytes)
	{
		FString Hex;
		for (const uint8 Byte : Bytes)
		{
			Hex += FString::Printf(TEXT("%02x"), Byte);
		}
		return Hex;
	}

	static FString OctalOf(const TArray<uint8>& Bytes)
	{
		FString Octal;
		for (const uint8 Byte : Bytes)
		{
			Octal += FString::Printf(TEXT("%03o"), Byte);
		}
		return Octal;
	}

	/**
	 * The base64 characters that the bytes alone decide, with the first byte at each of the three
	 * places of a group: a piece of a longer base64 text holds one of them.
	 */
	static void AddBase64(const TArray<uint8>& Bytes, TArray<FString>& Out)
	{
		static const char* const Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
		for (int32 Lead = 0; Lead < 3; ++Lead)
		{
			TArray<uint8> Padded;
			Padded.SetNumZeroed(Lead);
			Padded.Append(Bytes);
			Padded.SetNumZeroed((Padded.Num() + 2) / 3 * 3 + 1);
			const int64 First = (8 * int64(Lead) + 5) / 6;
			const int64 End = 8 * (int64(Lead) + Bytes.Num()) / 6;
			FString Core;
			for (int64 Character = First; Character < End; ++Character)
			{
				const int64 Bit = 6 * Character;
				const uint32 Pair = (uint32(Padded[Bit / 8]) << 8) | Padded[Bit / 8 + 1];
				Core.AppendChar(TCHAR(Alphabet[(Pair >> (10 - Bit % 8)) & 63]));
			}
			Out.Add(MoveTemp(Core));
		}
	}

	/**
	 * The key and the texts its encoders make of it: hex, octal and base64 of its UTF-8 and UTF-16
	 * bytes, and hex and base64 of each of those texts in turn (an encoding of an encoding).
	 */
	static TArray<FString> Spellings(const FString& Key)
	{
		TArray<FString> Once;
		TArray<FString> Inputs;
		for (const TArray<uint8>& Bytes : {Utf8Bytes(Key), Utf16Bytes(Key, false), Utf16Bytes(Key, true)})
		{
			const FString Hex = HexOf(Bytes);
			Once.Add(Hex);
			// Hex is written in either case, and an encoder of it keeps the case it was given.
			Inputs.Add(Hex.ToUpper());
			AddBase64(Bytes, Once);
		}
		Inputs.Append(Once);
		TArray<FString> All = {Key, OctalOf(Utf8Bytes(Key))};
		All.Append(Once);
		for (const FString& Input : Inputs)
		{
			const TArray<uint8> Bytes = Utf8Bytes(Input);
			All.Add(HexOf(Bytes));
			AddBase64(Bytes, All);
		}
		return All;
	}

	/** A spelling the automaton reads, and the fewest of its characters a run must have to be taken. */
	struct FReadSpelling
	{
		FString Text;
		int32 Required = MAX_int32;
	};

	/** Nothing shorter than the whole: what every key of the kind shares. */
	static constexpr int32 NeverAlone = MAX_int32;

	/**
	 * What the automaton reads for a long random key: the spellings of its secret part, each taken
	 * from a run that carries PieceLength of its characters; and the spellings of the whole key, which
	 * a run found goes on into (its prefix, a token's header) but which no run of their own decides.
	 */
	static TArray<FReadSpelling> ReadSpellings(const FString& Key)
	{
		TArray<FReadSpelling> Read;
		const FString Secret = SecretPart(Key);
		for (FString& Spelling : Spellings(Key))
		{
			Read.Add({MoveTemp(Spelling), NeverAlone});
		}
		for (FString& Spelling : Spellings(Secret))
		{
			// As many characters of the spelling as carry PieceLength of the secret's.
			const int32 Required = int32((int64(PieceLength) * Spelling.Len() + Secret.Len() - 1) / Secret.Len());
			Read.Add({MoveTemp(Spelling), Required});
		}
		return Read;
	}

	/**
	 * The automaton of every run of characters (folded) of the spellings of a set of keys: reading a
	 * text through it tells, at each place, the longest run ending there that stands in one of them,
	 * and whether that run, or a shorter one ending there, is long enough to be taken as a key's.
	 */
	class FPieceAutomaton
	{
	public:
		explicit FPieceAutomaton(const TArray<FString>& Keys)
		{
			for (int32& Edge : RootEdges)
			{
				Edge = -1;
			}
			States.Add({0, -1, -1});
			Required.Add(NeverAlone);
			TArray<FString> Reads;
			for (const FString& Key : Keys)
			{
				for (const FReadSpelling& Spelling : ReadSpellings(Key))
				{
					AddSpelling(Spelling, Reads);
				}
			}
			Freeze();
			SettleRequired();
			AddGrams(Reads);
		}

		/** The most characters a run of a spelling may have. */
		int32 LongestSpelling() const { return Longest; }

		/**
		 * The fewest characters read since a view's last break that anything is found in: a run taken.
		 * A stretch of fewer, broken on both sides, finds nothing.
		 */
		int32 FewestFound() const { return FMath::Max(ShortestTaken, 1); }

		/**
		 * The characters a gram is made of: no longer run stands in a spelling where its last ones
		 * are no gram of one. As many as the shortest run taken has, so that where the last ones are
		 * no gram no run is taken, and eight at most: a gram is kept a byte a character.
		 */
		int32 GramLength() const { return GramChars; }

		/** How many characters apart the grams that are looked up may stand: each run taken holds one of them whole. */
		int32 GramCheckEvery() const { return FMath::Clamp(ShortestTaken - GramChars + 1, 1, 1 << 16); }

		/** The last eight characters read, Char the newest, each as a byte: two that share one only make more grams seem to stand. */
		static FORCEINLINE uint64 NextGram(uint64 Gram, TCHAR Char) { return (Gram << 8) | uint8(Char ^ (Char >> 8)); }

		/**
		 * Whether the last GramLength characters read (folded) may stand in a spelling: false means
		 * that no run longer than GramLength - 1 ends there, so none is taken, which Step would tell
		 * at a far greater cost.
		 */
		FORCEINLINE bool MayBeGram(uint64 Gram) const
		{
			uint32 Word = 0;
			const uint64 Bits = GramBits(Gram & GramMask, Word);
			return (Grams.GetData()[Word] & Bits) == Bits;
		}

		/** Reads Char after State, where Matched characters ending at State stand in a spelling. */
		void Step(int32& State, int32& Matched, TCHAR Char) const
		{
			for (;;)
			{
				const int32 To = Lookup(State, Char);
				if (To >= 0)
				{
					State = To;
					++Matched;
					return;
				}
				if (State == 0)
				{
					Matched = 0;
					return;
				}
				State = States.GetData()[State].Link;
				Matched = States.GetData()[State].Length;
			}
		}

		/** Whether the run of Matched characters ending at State, or a shorter one ending there, is long enough to be a key's. */
		bool IsTaken(int32 State, int32 Matched) const
		{
			return Matched >= Required.GetData()[State] || TakenBelow.GetData()[State];
		}

	private:
		void AddSpelling(const FReadSpelling& Spelling, TArray<FString>& OutReads)
		{
			// The text is read without what parts literals: a spelling holding such a character ("+"
			// of base64) is read without it too, and needs as much fewer characters as it has.
			const FString Joined = WithoutLiteralParts(Spelling.Text);
			const int32 Parted = Spelling.Text.Len() - Joined.Len();
			for (int32 Pass = 0; Pass < 2; ++Pass)
			{
				const FString& Read = Pass == 0 ? Spelling.Text : Joined;
				Longest = FMath::Max(Longest, Read.Len());
				const int64 Scaled = (int64(Spelling.Required) * Read.Len() + Spelling.Text.Len() - 1) / FMath::Max(Spelling.Text.Len(), 1);
				const int32 Needed = Spelling.Required == NeverAlone || Pass == 0 ? Spelling.Required : FMath::Max(1, int32(Scaled));
				ShortestTaken = FMath::Min(ShortestTaken, Needed);
				int32 Last = 0;
				FString& Folded = OutReads.AddDefaulted_GetRef();
				for (int32 Index = 0; Index < Read.Len(); ++Index)
				{
					const TCHAR Char = Fold(Read[Index]);
					Folded.AppendChars(&Char, 1);
					Last = Extend(Last, Char);
					while (Required.Num() < States.Num())
					{
						Required.Add(NeverAlone);
					}
					// The run read so far ends here, so does each shorter run it ends with: settled below.
					Required[Last] = FMath::Min(Required[Last], Needed);
				}
				if (Parted == 0)
				{
					break;
				}
			}
		}

		/** Every gram of every spelling read (folded), once the shortest run taken tells how long a gram is. */
		void AddGrams(const TArray<FString>& Reads)
		{
			GramChars = FMath::Clamp(ShortestTaken, 1, 8);
			GramMask = GramChars == 8 ? ~uint64(0) : (uint64(1) << (8 * GramChars)) - 1;
			Grams.SetNumZeroed(GramWords);
			for (const FString& Read : Reads)
			{
				uint64 Gram = 0;
				for (int32 Index = 0; Index < Read.Len(); ++Index)
				{
					Gram = NextGram(Gram, Read[Index]);
					if (Index + 1 >= GramChars)
					{
						uint32 Word = 0;
						const uint64 Bits = GramBits(Gram & GramMask, Word);
						Grams[Word] |= Bits;
					}
				}
			}
		}

		/**
		 * A state's runs end each run of its longer states: they stand in every spelling those do, so
		 * they need no more characters than those need. And a run is taken when a shorter one ending
		 * with it is, which its state's link chain tells once for all.
		 */
		void SettleRequired()
		{
			TArray<int32> ByLength;
			ByLength.SetNumZeroed(States.Num());
			TArray<int32> Counts;
			Counts.SetNumZeroed(Longest + 2);
			for (const FState& State : States)
			{
				++Counts[State.Length + 1];
			}
			for (int32 Length = 1; Length < Counts.Num(); ++Length)
			{
				Counts[Length] += Counts[Length - 1];
			}
			for (int32 State = 0; State < States.Num(); ++State)
			{
				ByLength[Counts[States[State].Length]++] = State;
			}
			for (int32 Index = ByLength.Num() - 1; Index > 0; --Index)
			{
				const int32 State = ByLength[Index];
				const int32 Link = States[State].Link;
				Required[Link] = FMath::Min(Required[Link], Required[State]);
			}
			TakenBelow.SetNumZeroed(States.Num());
			for (int32 Index = 1; Index < ByLength.Num(); ++Index)
			{
				const int32 State = ByLength[Index];
				const int32 Link = States[State].Link;
				TakenBelow[State] = Link > 0 && (TakenBelow[Link] || States[Link].Length >= Required[Link]);
			}
		}

		struct FState
		{
			int32 Length;
			int32 Link;
			int32 FirstEdge;
		};

		struct FEdge
		{
			TCHAR Char;
			int32 Target;
			int32 NextEdge;
		};

		/** An edge of the finished automaton, found in one hashed look-up rather than down a state's list. */
		struct FSlot
		{
			uint64 Key = 0;
			int32 Target = -1;
		};

		static uint32 SlotOf(uint64 Key)
		{
			return uint32((Key * 0x9E3779B97F4A7C15ull) >> 32);
		}

		/**
		 * A table of every gram of the spellings small enough to stay in the cache: each sets four bits
		 * of one word, so that a gram of no spelling is told in one look nearly always (two grams may
		 * share bits, which only makes more grams seem to stand). 512 KiB: the spellings of a few long
		 * keys have a quarter of a million grams, and each gram taken for one in error costs a score of
		 * steps of the automaton, each a miss of the cache, far more than a look at a larger table.
		 */
		static constexpr int32 GramWordBits = 16;
		static constexpr uint32 GramWords = 1u << GramWordBits;

		/** The word of the table a gram sets bits of, and those bits. */
		static FORCEINLINE uint64 GramBits(uint64 Gram, uint32& OutWord)
		{
			const uint64 Hash = (Gram ^ (Gram >> 29)) * 0x9E3779B97F4A7C15ull;
			OutWord = uint32(Hash >> (64 - GramWordBits));
			return (uint64(1) << ((Hash >> 18) & 63)) | (uint64(1) << ((Hash >> 24) & 63)) | (uint64(1) << ((Hash >> 30) & 63)) | (uint64(1) << ((Hash >> 36) & 63));
		}

		/** Puts every edge into the table that Step reads; the lists stay for nothing after. */
		void Freeze()
		{
			int32 Size = 16;
			while (Size < Edges.Num() * 2)
			{
				Size *= 2;
			}
			Slots.SetNum(Size);
			SlotMask = uint32(Size - 1);
			for (int32 State = 0; State < States.Num(); ++State)
			{
				for (int32 Edge = States[State].FirstEdge; Edge >= 0; Edge = Edges[Edge].NextEdge)
				{
					const uint64 Key = (uint64(State) << 16) | Edges[Edge].Char;
					uint32 Slot = SlotOf(Key) & SlotMask;
					while (Slots[Slot].Target >= 0)
					{
						Slot = (Slot + 1) & SlotMask;
					}
					Slots[Slot] = {Key, Edges[Edge].Target};
				}
			}
			Edges.Empty();
		}

		int32 Lookup(int32 State, TCHAR Char) const
		{
			if (State == 0 && Char < 128)
			{
				return RootEdges[Char];
			}
			const uint64 Key = (uint64(State) << 16) | Char;
			for (uint32 Slot = SlotOf(Key) & SlotMask; Slots.GetData()[Slot].Target >= 0; Slot = (Slot + 1) & SlotMask)
			{
				if (Slots.GetData()[Slot].Key == Key)
				{
					return Slots.GetData()[Slot].Target;
				}
			}
			return -1;
		}

		int32 Next(int32 State, TCHAR Char) const
		{
			if (State == 0 && Char < 128)
			{
				return RootEdges[Char];
			}
			for (int32 Edge = States[State].FirstEdge; Edge >= 0; Edge = Edges[Edge].NextEdge)
			{
				if (Edges[Edge].Char == Char)
				{
					return Edges[Edge].Target;
				}
			}
			return -1;
		}

		void SetEdge(int32 State, TCHAR Char, int32 Target)
		{
			if (State == 0 && Char < 128)
			{
				RootEdges[Char] = Target;
			}
			for (int32 Edge = States[State].FirstEdge; Edge >= 0; Edge = Edges[Edge].NextEdge)
			{
				if (Edges[Edge].Char == Char)
				{
					Edges[Edge].Target = Target;
					return;
				}
			}
			Edges.Add({Char, Target, States[State].FirstEdge});
			States[State].FirstEdge = Edges.Num() - 1;
		}

		int32 Clone(int32 From, int32 Length)
		{
			const int32 Copy = States.Add({Length, States[From].Link, -1});
			for (int32 Edge = States[From].FirstEdge; Edge >= 0; Edge = Edges[Edge].NextEdge)
			{
				SetEdge(Copy, Edges[Edge].Char, Edges[Edge].Target);
			}
			return Copy;
		}

		/** Points every state from From down its links that reads Char into Old at New instead. */
		void Redirect(int32 From, TCHAR Char, int32 Old, int32 New)
		{
			for (int32 State = From; State >= 0 && Next(State, Char) == Old; State = States[State].Link)
			{
				SetEdge(State, Char, New);
			}
		}

		/** The state after Last reads Char, added as one more spelling is taken in. */
		int32 Extend(int32 Last, TCHAR Char)
		{
			const int32 Existing = Next(Last, Char);
			if (Existing >= 0)
			{
				if (States[Last].Length + 1 == States[Existing].Length)
				{
					return Existing;
				}
				const int32 Split = Clone(Existing, States[Last].Length + 1);
				Redirect(Last, Char, Existing, Split);
				States[Existing].Link = Split;
				return Split;
			}
			const int32 Added = States.Add({States[Last].Length + 1, 0, -1});
			int32 State = Last;
			for (; State >= 0 && Next(State, Char) < 0; State = States[State].Link)
			{
				SetEdge(State, Char, Added);
			}
			if (State >= 0)
			{
				const int32 Target = Next(State, Char);
				if (States[State].Length + 1 == States[Target].Length)
				{
					States[Added].Link = Target;
				}
				else
				{
					const int32 Split = Clone(Target, States[State].Length + 1);
					Redirect(State, Char, Target, Split);
					States[Target].Link = Split;
					States[Added].Link = Split;
				}
			}
			return Added;
		}

		TArray<FState> States;
		TArray<FEdge> Edges;
		TArray<FSlot> Slots;
		TArray<uint64> Grams;
		/** For each state, the fewest characters a run of it must have to be taken alone; whether a shorter run ending with its runs is taken. */
		TArray<int32> Required;
		TArray<bool> TakenBelow;
		/** The fewest characters a run must have to be taken alone; the characters of a gram, and the bits that keep them. */
		int32 ShortestTaken = NeverAlone;
		int32 GramChars = 1;
		uint64 GramMask = 0xFF;
		uint32 SlotMask = 0;
		int32 RootEdges[128];
		int32 Longest = 0;
	};

	/** The automaton of a set of keys, built once and kept for the few sets a process uses. */
	static TSharedPtr<const FPieceAutomaton> AutomatonFor(const TArray<FString>& Keys)
	{
		struct FCache
		{
			FCriticalSection Lock;
			TArray<TPair<TArray<FString>, TSharedPtr<const FPieceAutomaton>>> Recent;
		};
		static FCache Cache;
		static constexpr int32 KeptSets = 4;
		// The last automaton of each thread, with its keys, is at hand without the lock: a stream asks at every piece.
		static thread_local TPair<TArray<FString>, TSharedPtr<const FPieceAutomaton>> Last;
		if (Last.Value.IsValid() && SameKeys(Last.Key, Keys))
		{
			return Last.Value;
		}
		FScopeLock Lock(&Cache.Lock);
		for (int32 Index = 0; Index < Cache.Recent.Num(); ++Index)
		{
			if (SameKeys(Cache.Recent[Index].Key, Keys))
			{
				Last = Cache.Recent[Index];
				return Last.Value;
			}
		}
		TSharedPtr<const FPieceAutomaton> Built = MakeShared<FPieceAutomaton>(Keys);
		if (Cache.Recent.Num() >= KeptSets)
		{
			Cache.Recent.RemoveAt(0);
		}
		Cache.Recent.Add(TPair<TArray<FString>, TSharedPtr<const FPieceAutomaton>>(Keys, Built));
		Last = Cache.Recent.Last();
		return Built;
	}

	/**
	 * A text as read for pieces, its characters read through the automaton as a view makes them:
	 * each stands for a stretch [Start, End) of the text. The runs that stand in a spelling become
	 * ranges, and what the text's end leaves open lowers the hold.
	 */
	class FView
	{
	public:
		/** Where the text ends inside what may still become an escape or a number (set through OpenAt where what is open breaks the run before it). */
		int32 OpenFrom = MAX_int32;
		/** No run of a spelling goes on into the next character from the one before. */
		bool bBreakNext = false;

		/** Where a view keeps the last characters it read, RingCapacity of them. */
		struct FRing
		{
			int32* Starts;
			TCHAR* Chars;
		};

		/** As many characters as the longest spelling has, and two, rounded up to a power of two. */
		static int32 RingCapacity(const FPieceAutomaton& Automaton)
		{
			int32 Capacity = 1;
			while (Capacity < Automaton.LongestSpelling() + 2)
			{
				Capacity *= 2;
			}
			return Capacity;
		}

		FView(const FPieceAutomaton& InAutomaton, TArray<FRange>& InOutRanges, int32& InOutHold, FRing Ring)
			: Automaton(InAutomaton)
			, OutRanges(InOutRanges)
			, Hold(InOutHold)
			, Starts(Ring.Starts)
			, Chars(Ring.Chars)
			, Mask(RingCapacity(InAutomaton) - 1)
			, GramLength(InAutomaton.GramLength())
			, CheckEvery(InAutomaton.GramCheckEvery())
			, NextCheck(InAutomaton.GramLength())
			, FewestFound(InAutomaton.FewestFound())
		{
		}

		/** The fewest characters read since a break that anything is found in: see FPieceAutomaton::FewestFound. */
		int32 GetFewestFound() const { return FewestFound; }

		/** Whether the view reads on as it would have read the characters of a stretch it was spared (see SkipBrokenStretch). */
		bool MaySkip() const { return OpenFrom == MAX_int32; }

		FORCEINLINE void Add(int32 Start, int32 End, TCHAR Char)
		{
			// More text between two characters than any wrapping or listing puts there parts them,
			// so that a run of blanks is never held back as the middle of a key.
			const bool bBreak = bBreakNext || (LastEnd >= 0 && Start - LastEnd > MaxSkippedRun);
			bBreakNext = false;
			if (!bOpenReached && Start >= OpenFrom)
			{
				// An escape cut off at the end may yet read as the character the run before it goes
				// on with: that run is held with it.
				HoldOpenRun();
			}
			if (bBreak)
			{
				// A run found before the break ends there, even where the next one begins right after it.
				AddRun();
				State = 0;
				Matched = 0;
				Stepped = Count;
				ReadFrom = Count;
			}
			const TCHAR Folded = Fold(Char);
			Gram = FPieceAutomaton::NextGram(Gram, Folded);
			Starts[Count & Mask] = Start;
			Chars[Count & Mask] = Folded;
			++Count;
			LastEnd = FMath::Max(LastEnd, End);
			if (!MayEndTakenRun(Gram, Count))
			{
				// The automaton is stepped again only where a run may be taken.
				return;
			}
			FindRunEndingHere();
		}

		/**
		 * Reads Text[At, End), characters that each stand for themselves and are no escape (ASCII
		 * letters and digits, the first of them at At) and single spaces between them, which read as
		 * nothing, as Add reads them one after another: most of a text, so past its first one, which
		 * may break a run, each costs only its gram until one may stand in a spelling.
		 */
		void AddPlainRun(const TCHAR* Text, int32 At, int32 End)
		{
			if (At >= End)
			{
				return;
			}
			if (!bOpenReached && End > OpenFrom)
			{
				// The run reaches what the text's end leaves open: read as Add reads it.
				for (; At < End; ++At)
				{
					if (Text[At] != TEXT(' '))
					{
						Add(At, At + 1, Text[At]);
					}
				}
				return;
			}
			Add(At, At + 1, Text[At]);
			// No break is due, nor any gap longer than a space, from here on.
			uint64 RunGram = Gram;
			int32 RunCount = Count;
			for (++At; At < End; ++At)
			{
				if (Text[At] == TEXT(' '))
				{
					continue;
				}
				const TCHAR Folded = Fold(Text[At]);
				RunGram = FPieceAutomaton::NextGram(RunGram, Folded);
				Starts[RunCount & Mask] = At;
				Chars[RunCount & Mask] = Folded;
				++RunCount;
				if (!MayEndTakenRun(RunGram, RunCount))
				{
					continue;
				}
				Gram = RunGram;
				Count = RunCount;
				LastEnd = FMath::Max(LastEnd, At + 1);
				FindRunEndingHere();
			}
			Gram = RunGram;
			Count = RunCount;
			LastEnd = FMath::Max(LastEnd, End);
		}

	private:
		/**
		 * Whether a run long enough to be taken may end at the NewCount-th character read, whose gram
		 * Gram is. A run taken is as long as the automaton's shortest taken run, which holds the gram
		 * that ends CheckEvery characters (or fewer) before its end: so only every CheckEvery-th gram
		 * is looked up, and where one is no gram of a spelling, none is taken up to the next, nor does
		 * any run of a spelling reach back past it.
		 */
		FORCEINLINE bool MayEndTakenRun(uint64 Gram, int32 NewCount)
		{
			if (NewCount < NextCheck)
			{
				return NewCount <= HotUntil;
			}
			NextCheck = NewCount + CheckEvery;
			if (!Automaton.MayBeGram(Gram))
			{
				LastNoGram = NewCount;
				return false;
			}
			HotUntil = NextCheck - 1;
			return true;
		}

		/** After a character whose gram may stand in a spelling: the run of a spelling ending there, if any, joins or begins the run found. */
		void FindRunEndingHere()
		{
			CatchUp();
			// A run long enough to be taken goes on over the rest of the spelling it stands in.
			FoundRun(Matched > 0 && Automaton.IsTaken(State, Matched) ? Matched : 0);
		}

		/** The last Found characters read (none, for 0) are a key's: they join or begin the run found. */
		FORCEINLINE void FoundRun(int32 Found)
		{
			if (Found == 0)
			{
				return;
			}
			// Runs only move forward, so overlapping ones are joined as they come. Runs that only
			// touch stay apart, so that what was skipped between them stays as it does between any
			// two: a stream that let the first go before the second came shows the same.
			const int32 RunFirst = Count - Found;
			if (RunEndIndex <= RunFirst)
			{
				AddRun();
				RunStart = StartOf(RunFirst);
			}
			RunEndIndex = Count;
			RunEnd = LastEnd;
		}

	public:
		/**
		 * The text ends at At inside what may still become a number, a prefix, a line number or a
		 * character that the run before it goes on with, though it reads as none (or as a break) yet:
		 * that run is held with it.
		 */
		void OpenAt(int32 At)
		{
			OpenFrom = FMath::Min(OpenFrom, At);
			if (!bOpenReached && !bBreakNext && (LastEnd < 0 || At - LastEnd <= MaxSkippedRun))
			{
				HoldOpenRun();
			}
		}

		/** The text, TextLen characters long, has been read. */
		void Finish(int32 TextLen)
		{
			AddRun();
			// A character that breaks runs after the last one ends whatever it began.
			if (!bBreakNext && TextLen - LastEnd <= MaxSkippedRun)
			{
				const int32 Run = RunAtEnd();
				Hold = Run > 0 ? FMath::Min(Hold, StartOf(Count - Run)) : Hold;
			}
			Hold = FMath::Min(Hold, OpenFrom);
		}

	private:
		int32 StartOf(int32 Index) const { return Starts[Index & Mask]; }

		/** The longest run CatchUp finds at the end, up to which RunAtEnd walks each run from the automaton's root. */
		static constexpr int32 ShortRunAtEnd = 6;

		/**
		 * How many of the last characters read (since the last break) stand in a spelling, as Matched
		 * is once CatchUp has read them. Where that run is short, as at nearly every end of a text, it
		 * is told by walking each shorter run from the automaton's root (a run stands in a spelling
		 * only where each shorter run it ends with does): a few steps, the first of each from the
		 * root's table, where CatchUp would step over a gram's length of characters, each step an edge
		 * rarely in the cache.
		 */
		int32 RunAtEnd()
		{
			const int32 Reach = FMath::Min(Count - ReadFrom, Automaton.LongestSpelling());
			for (int32 Length = 1; Length <= FMath::Min(Reach, ShortRunAtEnd); ++Length)
			{
				if (!StandsInSpelling(Length))
				{
					return Length - 1;
				}
			}
			if (Reach <= ShortRunAtEnd)
			{
				return Reach;
			}
			CatchUp();
			return Matched;
		}

		/** Whether the last Length characters read stand in a spelling: each step from the root finds its edge. */
		bool StandsInSpelling(int32 Length) const
		{
			int32 WalkState = 0;
			int32 WalkMatched = 0;
			for (int32 Index = Count - Length; Index < Count; ++Index)
			{
				Automaton.Step(WalkState, WalkMatched, Chars[Index & Mask]);
				if (WalkMatched != Index - (Count - Length) + 1)
				{
					return false;
				}
			}
			return true;
		}

		void HoldOpenRun()
		{
			bOpenReached = true;
			CatchUp();
			Hold = Matched > 0 ? FMath::Min(Hold, StartOf(Count - Matched)) : Hold;
		}

		/**
		 * Brings the automaton to the last character read. Where the last characters made no gram of a
		 * spelling, no run ended there longer than a gram less one: the automaton read from that far
		 * back (or from the last break) finds the same run as if it had read every character.
		 */
		void CatchUp()
		{
			if (Stepped == Count)
			{
				return;
			}
			if (LastNoGram < Count && Count >= GramLength && !Automaton.MayBeGram(Gram))
			{
				// The last gram may tell that the runs ending here are short, as a gram looked up
				// further back tells for fewer of them.
				LastNoGram = Count;
			}
			if (LastNoGram > Stepped)
			{
				State = 0;
				Matched = 0;
				Stepped = FMath::Max(ReadFrom, LastNoGram - (GramLength - 1));
			}
			for (; Stepped < Count; ++Stepped)
			{
				Automaton.Step(State, Matched, Chars[Stepped & Mask]);
			}
		}

		void AddRun()
		{
			if (RunEndIndex >= 0)
			{
				OutRanges.Add({RunStart, RunEnd});
				RunEndIndex = -1;
			}
		}

		const FPieceAutomaton& Automaton;
		TArray<FRange>& OutRanges;
		int32& Hold;
		/** Where the last characters read begin, as many as the longest spelling has, and what they read as. */
		int32* Starts;
		TCHAR* Chars;
		int32 Mask;
		int32 GramLength;
		int32 CheckEvery;
		/**
		 * Where the next gram is looked up, and the last character a run may be taken at since the
		 * last one that stood. Before the first gram is whole, fewer characters were read than any
		 * run taken has.
		 */
		int32 NextCheck;
		int32 HotUntil = 0;
		int32 FewestFound;
		/** The last characters read, as a gram; how many the automaton has read; where it reads from after a break; where the last character that made no gram stands. */
		uint64 Gram = 0;
		int32 Stepped = 0;
		int32 ReadFrom = 0;
		int32 LastNoGram = 0;
		int32 Count = 0;
		int32 State = 0;
		int32 Matched = 0;
		int32 LastEnd = -1;
		bool bOpenReached = false;
		/** The run being found: where it begins in the text, where it ends, and the characters read to its end. */
		int32 RunStart = 0;
		int32 RunEnd = 0;
		int32 RunEndIndex = -1;
	};

	/**
	 * A text's characters as the views read them, every one of a long text: looked at without the
	 * bounds check a string's subscript makes, as no view looks past the text's end.
	 */
	struct FChars
	{
		const TCHAR* Data;
		int32 Length;

		explicit FChars(const FString& Text)
			: Data(*Text)
			, Length(Text.Len())
		{
		}

		FORCEINLINE TCHAR operator[](int32 Index) const { return Data[Index]; }
		FORCEINLINE int32 Len() const { return Length; }
	};

	/** A set of ASCII characters, told in one look: the views ask of nearly every character of a text. */
	struct FAsciiSet
	{
		uint64 Bits[2] = {0, 0};

		constexpr explicit FAsciiSet(const char* Chars)
		{
			for (; *Chars; ++Chars)
			{
				Bits[*Chars >> 6] |= uint64(1) << (*Chars & 63);
			}
		}

		FORCEINLINE bool Has(TCHAR Char) const { return ((Bits[Char >> 6] >> (Char & 63)) & 1) != 0; }
	};

	/**
	 * A blank, or a control character (NUL, the other C0 and C1 controls, DEL): a page, a terminal or
	 * a copied line shows none of them, so they part a key's characters no more than a blank does.
	 */
	static FORCEINLINE bool IsBlank(TCHAR Char)
	{
		return Char <= TEXT(' ') || (Char >= TCHAR(0x7F) && Char <= TCHAR(0xA0)) || Char == TCHAR(0x2028) || Char == TCHAR(0x2029);
	}

	/** What an escape at a place of the text stands for. */
	struct FEscape
	{
		/** Where it ends; the place itself when there is none. */
		int32 End = 0;
		/** The character it stands for, or -1 for a separator (an escaped blank or line break). */
		int32 Char = -1;
		bool bLineBreak = false;
		/** The text ends before the escape does. */
		bool bCut = false;
	};

	/** The value of Count digits of Base at At, or -1; bOutCut when the text ends first. */
	static int32 ReadDigits(const FChars& Text, int32 At, int32 Count, int32 Base, bool& bOutCut)
	{
		int32 Value = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			if (At + Index >= Text.Len())
			{
				bOutCut = true;
				return -1;
			}
			const TCHAR Digit = Text[At + Index];
			const int32 Read = Base == 16 ? (FChar::IsHexDigit(Digit) ? FParse::HexDigit(Digit) : -1) : (Digit >= TEXT('0') && Digit < TEXT('0') + Base ? Digit - TEXT('0') : -1);
			if (Read < 0)
			{
				return -1;
			}
			Value = Value * Base + Read;
		}
		return Value;
	}

	static FEscape Decoded(int32 End, int32 Char, bool bCut)
	{
		FEscape Escape;
		Escape.End = Char >= 0 ? End : 0;
		Escape.Char = Char;
		Escape.bCut = bCut;
		return Escape;
	}

	/** "\u{73}": up to six hex digits in braces, the opening brace at At. */
	static FEscape BracedEscape(const FChars& Text, int32 At)
	{
		int32 Value = 0;
		int32 Next = At + 1;
		for (; Next < Text.Len() && Next - At <= 6 && FChar::IsHexDigit(Text[Next]); ++Next)
		{
			Value = Value * 16 + FParse::HexDigit(Text[Next]);
		}
		if (Next >= Text.Len())
		{
			return Decoded(0, -1, true);
		}
		return Decoded(Next + 1, Next > At + 1 && Text[Next] == TEXT('}') && Value <= 0xFFFF ? Value : -1, false);
	}

	/** Behind any number of backslashes: "\n", "\r", "\t" (separators), "\/", "\uXXXX", "\u{X}", "\xXX", "\NNN". */
	static int32 BackslashRunEnd(const FChars& Text, int32 At)
	{
		int32 Next = At;
		while (Next < Text.Len() && Text[Next] == TEXT('\\'))
		{
			++Next;
		}
		return Next;
	}

	static FEscape EscapeAfterBackslashes(const FChars& Text, int32 Next);

	/**
	 * A run of backslashes with the escape it begins; a run that begins none reads as one backslash,
	 * so that no run is walked again from each place inside it.
	 */
	static FEscape BackslashEscape(const FChars& Text, int32 At)
	{
		const int32 Next = BackslashRunEnd(Text, At);
		FEscape Escape = Next < Text.Len() ? EscapeAfterBackslashes(Text, Next) : Decoded(0, -1, true);
		if (Escape.End <= At)
		{
			Escape.End = Next;
			Escape.Char = TEXT('\\');
		}
		return Escape;
	}

	/** The escape after a run of backslashes, Next its first character after them. */
	static FEscape EscapeAfterBackslashes(const FChars& Text, int32 Next)
	{
		bool bCut = false;
		int32 Char = -1;
		switch (Text[Next])
		{
		case TEXT('n'):
		case TEXT('r'):
		case TEXT('t'):
		{
			FEscape Separator;
			Separator.End = Next + 1;
			Separator.bLineBreak = Text[Next] == TEXT('n');
			return Separator;
		}
		case TEXT('"'):
		case TEXT('\''):
		{
			// An escaped quote parts a literal's pieces as a plain one does.
			FEscape Separator;
			Separator.End = Next + 1;
			return Separator;
		}
		case TEXT('/'):
			return Decoded(Next + 1, TEXT('/'), false);
		case TEXT('u'):
		case TEXT('U'):
			if (Next + 1 < Text.Len() && Text[Next + 1] == TEXT('{'))
			{
				return BracedEscape(Text, Next + 1);
			}
			Char = ReadDigits(Text, Next + 1, 4, 16, bCut);
			return Decoded(Next + 5, Char, bCut);
		case TEXT('x'):
		case TEXT('X'):
			Char = ReadDigits(Text, Next + 1, 2, 16, bCut);
			return Decoded(Next + 3, Char, bCut);
		default:
			Char = ReadDigits(Text, Next, 3, 8, bCut);
			return Decoded(Next + 3, Char, bCut);
		}
	}

	/** "%XX" and "%uXXXX", the "%" itself escaped any number of times ("%252D"). */
	static FEscape PercentEscape(const FChars& Text, int32 At)
	{
		int32 Next = At + 1;
		while (Next + 1 < Text.Len() && Text[Next] == TEXT('2') && Text[Next + 1] == TEXT('5'))
		{
			Next += 2;
		}
		bool bCut = Next >= Text.Len();
		if (bCut)
		{
			return Decoded(0, -1, true);
		}
		if (Text[Next] == TEXT('u') || Text[Next] == TEXT('U'))
		{
			const int32 Char = ReadDigits(Text, Next + 1, 4, 16, bCut);
			return Decoded(Next + 5, Char, bCut);
		}
		const int32 Char = ReadDigits(Text, Next, 2, 16, bCut);
		return Decoded(Next + 2, Char, bCut);
	}

	/** "&#115;" and "&#x73;". */
	static FEscape NumericReference(const FChars& Text, int32 At)
	{
		if (At + 2 >= Text.Len())
		{
			return Decoded(0, -1, At + 1 >= Text.Len() || Text[At + 1] == TEXT('#'));
		}
		if (Text[At + 1] != TEXT('#'))
		{
			return FEscape();
		}
		int32 Next = At + 2;
		const bool bHex = Text[Next] == TEXT('x') || Text[Next] == TEXT('X');
		Next += bHex ? 1 : 0;
		const int32 Base = bHex ? 16 : 10;
		int32 Value = 0;
		int32 Digits = 0;
		bool bCut = false;
		for (int32 Digit = ReadDigits(Text, Next, 1, Base, bCut); Digit >= 0 && Digits < 8; Digit = ReadDigits(Text, ++Next, 1, Base, bCut))
		{
			// Eight hex digits overflow; past the last character any value is as much no character.
			Value = FMath::Min(Value * Base + Digit, 0x110000);
			++Digits;
		}
		if (Next >= Text.Len())
		{
			return Decoded(0, -1, true);
		}
		return Decoded(Next + 1, Digits > 0 && Text[Next] == TEXT(';') && Value <= 0xFFFF ? Value : -1, false);
	}

	/** A quoted-printable soft line break (a separator) or "=XX" with upper-case digits, as the encoding writes them. */
	static FEscape QuotedPrintable(const FChars& Text, int32 At)
	{
		const int32 Rest = Text.Len() - At - 1;
		if (Rest >= 1 && Text[At + 1] == TEXT('\n'))
		{
			FEscape Separator;
			Separator.End = At + 2;
			Separator.bLineBreak = true;
			return Separator;
		}
		if (Rest >= 2 && Text[At + 1] == TEXT('\r') && Text[At + 2] == TEXT('\n'))
		{
			FEscape Separator;
			Separator.End = At + 3;
			Separator.bLineBreak = true;
			return Separator;
		}
		const auto IsUpperHex = [](TCHAR Char) { return FChar::IsDigit(Char) || (Char >= TEXT('A') && Char <= TEXT('F')); };
		if (Rest < 2)
		{
			return Decoded(0, -1, Rest == 0 || IsUpperHex(Text[At + 1]) || Text[At + 1] == TEXT('\r'));
		}
		const bool bEscape = IsUpperHex(Text[At + 1]) && IsUpperHex(Text[At + 2]);
		return Decoded(At + 3, bEscape ? FParse::HexDigit(Text[At + 1]) * 16 + FParse::HexDigit(Text[At + 2]) : -1, false);
	}

	static FEscape EscapeAt(const FChars& Text, int32 At)
	{
		switch (Text[At])
		{
		case TEXT('\\'):
			return BackslashEscape(Text, At);
		case TEXT('%'):
			return PercentEscape(Text, At);
		case TEXT('&'):
			return NumericReference(Text, At);
		case TEXT('='):
			return QuotedPrintable(Text, At);
		default:
			return FEscape();
		}
	}

	/**
	 * Where a listing's line number ("12: ", "  12\t", "12 | ") at the start of a line at At ends; At
	 * when there is none. Where the text ends inside what may still become one, the view is left open
	 * from its digits.
	 */
	static int32 LineNumberEnd(const FChars& Text, int32 At, FView& View)
	{
		int32 Next = At;
		while (Next < Text.Len() && (Text[Next] == TEXT(' ') || Text[Next] == TEXT('\t')))
		{
			++Next;
		}
		const int32 Digits = Next;
		while (Next < Text.Len() && FChar::IsDigit(Text[Next]) && Next - Digits < 9)
		{
			++Next;
		}
		if (Next == Digits)
		{
			return At;
		}
		if (Next >= Text.Len() || (Text[Next] == TEXT(' ') && Next + 1 == Text.Len()))
		{
			View.OpenAt(Digits);
			return At;
		}
		if (Text[Next] == TEXT(' ') && Next + 1 < Text.Len() && Text[Next + 1] == TEXT('|'))
		{
			++Next;
		}
		if (Text[Next] != TEXT(':') && Text[Next] != TEXT('|') && Text[Next] != TEXT('\t'))
		{
			return At;
		}
		return Next + 1 < Text.Len() && Text[Next + 1] == TEXT(' ') ? Next + 2 : Next + 1;
	}

	/** A character as NFKC gives it: none for a default-ignorable one, up to three otherwise. */
	struct FNormalized
	{
		uint8 Count = 1;
		TCHAR Chars[3] = {0, 0, 0};
	};

	static FNormalized NormalizeCodePoint(uint32 CodePoint)
	{
		FNormalized Result;
		Result.Chars[0] = TCHAR(CodePoint);
		if (u_hasBinaryProperty(UChar32(CodePoint), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
		{
			Result.Count = 0;
			return Result;
		}
		UErrorCode Status = U_ZERO_ERROR;
		const UNormalizer2* Nfkc = unorm2_getNFKCInstance(&Status);
		UChar Source[2];
		int32 SourceLength = 0;
		U16_APPEND_UNSAFE(Source, SourceLength, UChar32(CodePoint));
		UChar Normal[8];
		const int32 Length = U_SUCCESS(Status) ? unorm2_normalize(Nfkc, Source, SourceLength, Normal, 8, &Status) : 0;
		if (U_FAILURE(Status) || Length < 1 || Length > 3)
		{
			// Left as it is: no character a reader would take for a key's.
			Result.Count = CodePoint <= 0xFFFF ? 1 : 0;
			return Result;
		}
		Result.Count = uint8(Length);
		for (int32 Index = 0; Index < Length; ++Index)
		{
			Result.Chars[Index] = TCHAR(Normal[Index]);
		}
		return Result;
	}

	/** NFKC of every character of the basic plane, made once: fullwidth letters read as letters, zero-width spaces as nothing. */
	static FORCEINLINE const FNormalized& NormalizedChar(TCHAR Char)
	{
		static const TArray<FNormalized> Table = []()
		{
			TArray<FNormalized> All;
			All.SetNum(0x10000);
			for (uint32 Char = 0; Char < 0x10000; ++Char)
			{
				const bool bSurrogate = Char >= 0xD800 && Char <= 0xDFFF;
				All[Char] = Char < 0x80 || bSurrogate ? FNormalized{1, {TCHAR(Char), 0, 0}} : NormalizeCodePoint(Char);
			}
			return All;
		}();
		return Table.GetData()[Char];
	}

	static FORCEINLINE bool IsPlainAlnum(TCHAR Char)
	{
		static constexpr FAsciiSet Alnum("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
		return Char < 128 && Alnum.Has(Char);
	}

	/**
	 * Whether Char is ASCII and begins no escape or scrub's mark: it reads as itself (or as nothing,
	 * where it parts literals), as ASCII is left as it is by normalising.
	 */
	static FORCEINLINE bool IsPlainAscii(TCHAR Char)
	{
		static constexpr FAsciiSet Begins("\\%&=[");
		return Char < 128 && !Begins.Has(Char);
	}

	/** Reads one character of the text as a reader sees it: normalised, and nothing where it is a blank or parts literals. */
	static FORCEINLINE void AddAsRead(FView& View, int32 Start, int32 End, const FNormalized& Normal)
	{
		for (int32 Index = 0; Index < Normal.Count; ++Index)
		{
			const TCHAR Char = Normal.Chars[Index];
			if (!IsBlank(Char) && !PartsLiterals(Char))
			{
				View.Add(Start, End, Char);
			}
		}
	}

	/** Where the character at At ends (a surrogate pair is one), and what it reads as. */
	static int32 ReadCharacter(const FChars& Text, int32 At, FNormalized& OutNormal)
	{
		const TCHAR Char = Text[At];
		if (U16_IS_LEAD(Char) && At + 1 < Text.Len() && U16_IS_TRAIL(Text[At + 1]))
		{
			OutNormal = NormalizeCodePoint(uint32(U16_GET_SUPPLEMENTARY(Char, Text[At + 1])));
			return At + 2;
		}
		OutNormal = NormalizedChar(Char);
		return At + 1;
	}

	/**
	 * Where the mark a scrub left at At ends, or At. Its letters would join what stands on either
	 * side of it into a run that the text before the scrub never read: it parts them instead, so that
	 * a scrubbed text scrubbed again stays as it is. A text that ends inside what may still become
	 * one leaves the view open there.
	 */
	static int32 MarkEnd(const FChars& Text, int32 At, FView& View)
	{
		static const FString Mark = SorvanixSecretScrub::Redacted;
		const int32 Rest = Text.Len() - At;
		if (Rest < Mark.Len())
		{
			if (FCString::Strncmp(Text.Data + At, *Mark, Rest) == 0)
			{
				View.OpenAt(At);
			}
			return At;
		}
		if (FCString::Strncmp(Text.Data + At, *Mark, Mark.Len()) != 0)
		{
			return At;
		}
		View.bBreakNext = true;
		return At + Mark.Len();
	}

	/**
	 * The text's characters as they read: normalised (NFKC, default-ignorable ones dropped), blanks,
	 * line breaks, their escapes, line numbers and what parts literals (commas, quotes, "+",
	 * brackets) left out, every percent, backslash, HTML or quoted-printable escape read as its
	 * character.
	 */
	static void ReadCharacterView(const FChars& Text, FView& View, bool bBeginsLine)
	{
		bool bLineStart = bBeginsLine;
		for (int32 At = 0; At < Text.Len();)
		{
			if (bLineStart)
			{
				bLineStart = false;
				At = LineNumberEnd(Text, At, View);
				continue;
			}
			if (IsPlainAlnum(Text[At]))
			{
				// Most of a text: letters and digits that read as themselves and begin no escape, words
				// parted by single spaces (blanks, which read as nothing and part no run).
				int32 End = At + 1;
				for (;;)
				{
					while (End < Text.Len() && IsPlainAlnum(Text[End]))
					{
						++End;
					}
					if (End + 1 >= Text.Len() || Text[End] != TEXT(' ') || !IsPlainAlnum(Text[End + 1]))
					{
						break;
					}
					End += 2;
				}
				View.AddPlainRun(Text.Data, At, End);
				At = End;
				continue;
			}
			if (IsBlank(Text[At]))
			{
				bLineStart = Text[At] == TEXT('\n');
				++At;
				continue;
			}
			if (IsPlainAscii(Text[At]))
			{
				// Punctuation, most of what is left: read as AddAsRead reads it, without the look-ups.
				if (!PartsLiterals(Text[At]))
				{
					View.Add(At, At + 1, Text[At]);
				}
				++At;
				continue;
			}
			const int32 Mark = Text[At] == TEXT('[') ? MarkEnd(Text, At, View) : At;
			if (Mark > At)
			{
				At = Mark;
				continue;
			}
			const FEscape Escape = EscapeAt(Text, At);
			if (Escape.bCut)
			{
				View.OpenFrom = FMath::Min(View.OpenFrom, At);
			}
			if (Escape.End > At)
			{
				if (Escape.Char >= 0)
				{
					AddAsRead(View, At, Escape.End, NormalizedChar(TCHAR(Escape.Char)));
				}
				bLineStart = Escape.bLineBreak;
				At = Escape.End;
				continue;
			}
			if (U16_IS_LEAD(Text[At]) && At + 1 == Text.Len())
			{
				// The other half of the pair may follow, and read as a letter.
				View.OpenAt(At);
			}
			FNormalized Normal;
			const int32 End = ReadCharacter(Text, At, Normal);
			AddAsRead(View, At, End, Normal);
			At = End;
		}
	}

	/** How a view reads a character of a stretch it may be spared reading (see SkipBrokenStretch). */
	enum class EStretchClass : uint8
	{
		/** Anything else: the stretch ends before it. */
		Other,
		/** One more character of the view. */
		Reads,
		/** A break of the view's runs. */
		Breaks,
		/** Nothing the view reads, and no break. */
		Parts,
	};

	/**
	 * Where a view reading Text from At, a character that breaks its runs, goes on reading once its
	 * break is set: after the last break before the last stretch of its characters that the scan
	 * reaches (ClassOf tells how each character reads), or where the scan stops when it reaches none.
	 * Every stretch of the view's characters before that is broken on both sides and shorter than
	 * Fewest, the fewest anything is found in: it finds nothing, holds nothing (a break follows it
	 * within the text) and leaves the view as the break after it does, so reading it changes nothing.
	 * The last one is read as ever: the run held at an open end is the one read last before it,
	 * across a break (a reader that may leave the view open past that one spares it no stretch).
	 * Most of a text that is no hex (prose, base64) is spared so in the views of hex and numbers.
	 */
	template <typename FClassOf>
	static FORCEINLINE int32 SkipBrokenStretch(int32 At, int32 End, int32 Fewest, FClassOf&& ClassOf)
	{
		int32 Read = 0;
		int32 LastBreak = At;
		int32 ResumeAfter = -1;
		int32 Index = At + 1;
		for (; Index < End; ++Index)
		{
			const EStretchClass Class = ClassOf(Index);
			if (Class == EStretchClass::Other)
			{
				break;
			}
			// No branch on the class: prose and base64 mix them at random.
			const bool bBreaks = Class == EStretchClass::Breaks;
			const bool bReads = Class == EStretchClass::Reads;
			ResumeAfter = bReads && Read == 0 ? LastBreak : ResumeAfter;
			LastBreak = bBreaks ? Index : LastBreak;
			Read = bBreaks ? 0 : Read + int32(bReads);
			if (Read >= Fewest)
			{
				break;
			}
		}
		return ResumeAfter >= 0 ? ResumeAfter + 1 : Index;
	}

	/**
	 * When a view tries to spare a stretch: a scan that spares little (a number table, prose full of
	 * escapes) costs more than it saves, so the view reads on as ever for a while after one. Reading
	 * a stretch or sparing it ends the same, so this only decides the cost.
	 */
	struct FSkipPacing
	{
		static constexpr int32 SparedLittle = 16;
		static constexpr int32 PausedFor = 256;

		int32 NextTry = 0;

		FORCEINLINE bool MayTry(int32 At) const { return At >= NextTry; }
		FORCEINLINE void Tried(int32 At, int32 Resume) { NextTry = Resume - At < SparedLittle ? Resume + PausedFor : 0; }
	};

	/** How a view reads each ASCII character in a stretch, made once from the view's own tests of a character. */
	struct FStretchClasses
	{
		EStretchClass Classes[128];

		template <typename FClassOf>
		explicit FStretchClasses(FClassOf&& ClassOf)
		{
			for (TCHAR Char = 0; Char < 128; ++Char)
			{
				Classes[Char] = ClassOf(Char);
			}
		}

		FORCEINLINE EStretchClass Of(TCHAR Char) const { return Char < 128 ? Classes[Char] : EStretchClass::Other; }
	};

	/** Whether Char only parts the bytes of a hex dump ("73 6b", "73:6b", "0x73, 0x6b", "{0x73}"). */
	static FORCEINLINE bool PartsHexBytes(TCHAR Char)
	{
		static constexpr FAsciiSet Parting(",:;-.%{}[]()");
		return IsBlank(Char) || (Char < 128 && Parting.Has(Char));
	}

	/**
	 * Whether the "0" at At ends the hex digits before it rather than beginning a prefix: "0x30x5a"
	 * reads as the bytes 30 and 5a, so that taking out what follows leaves "0x30" read as it was.
	 */
	static FORCEINLINE bool EndsHexDigits(const FChars& Text, int32 At)
	{
		return Text[At] == TEXT('0') && At > 0 && FChar::IsHexDigit(Text[At - 1]);
	}

	/** Whether the "x" at At, after a "0" that ends hex digits, only parts bytes. */
	static FORCEINLINE bool IsXAfterHexDigits(const FChars& Text, int32 At)
	{
		return (Text[At] == TEXT('x') || Text[At] == TEXT('X')) && At > 0 && EndsHexDigits(Text, At - 1);
	}

	/**
	 * Where a hex prefix ("0x", "&#x") at At ends, or At. One the text's end may still finish ("0",
	 * "0x", "&", "&#") leaves the view open there: the run before it may go on after it.
	 */
	static int32 HexPrefixEnd(const FChars& Text, int32 At, FView& View)
	{
		const TCHAR Char = Text[At];
		const int32 Rest = Text.Len() - At;
		const auto IsX = [&Text](int32 Index) { return Text[Index] == TEXT('x') || Text[Index] == TEXT('X'); };
		if (EndsHexDigits(Text, At))
		{
			return At;
		}
		if (Char == TEXT('0') && (Rest == 1 || (Rest == 2 && IsX(At + 1))))
		{
			View.OpenAt(At);
			return At;
		}
		if (Char == TEXT('0') && IsX(At + 1))
		{
			return FChar::IsHexDigit(Text[At + 2]) ? At + 2 : At;
		}
		if (Char == TEXT('&') && (Rest == 1 || (Rest == 2 && Text[At + 1] == TEXT('#'))))
		{
			View.OpenAt(At);
			return At;
		}
		if (Char == TEXT('&') && Rest >= 3 && Text[At + 1] == TEXT('#') && IsX(At + 2))
		{
			return At + 3;
		}
		return At;
	}

	/**
	 * Where the run of backslashes at At and what it escapes end in a hex view: "\\x", "\\u" and escaped
	 * blanks separate hex bytes; a run before anything else breaks the hex run, and is passed in one step.
	 */
	static int32 SkipBackslashes(const FChars& Text, int32 At, FView& View)
	{
		static const FString Parting = TEXT("xXuUnrt");
		const int32 RunEnd = BackslashRunEnd(Text, At);
		if (RunEnd >= Text.Len())
		{
			View.OpenAt(At);
			return RunEnd;
		}
		int32 Found = INDEX_NONE;
		const bool bParts = Parting.FindChar(Text[RunEnd], Found);
		View.bBreakNext |= !bParts;
		return bParts ? RunEnd + 1 : RunEnd;
	}

	static FORCEINLINE bool IsPlainHexDigit(TCHAR Char)
	{
		return Char != TEXT('0') && FChar::IsHexDigit(Char);
	}

	/**
	 * Whether Char is no hex digit and begins no prefix, escape or scrub's mark: it only parts the
	 * bytes, or breaks the run.
	 */
	static FORCEINLINE bool BeginsNothingHex(TCHAR Char)
	{
		return !FChar::IsHexDigit(Char) && Char != TEXT('&') && Char != TEXT('\\') && Char != TEXT('[');
	}

	/**
	 * How the hex view reads the character at At in a stretch it may be spared: a digit that begins
	 * no prefix reads as itself; what begins a prefix, an escape or a scrub's mark ends the stretch.
	 * An "x" reads as a break but after the "0" of a prefix or ending digits, which ends the stretch first.
	 */
	static FORCEINLINE EStretchClass HexStretchClass(const FChars& Text, int32 At)
	{
		static const FStretchClasses Classes(
			[](TCHAR Char)
			{
				const bool bBegins = !FChar::IsHexDigit(Char) && !BeginsNothingHex(Char);
				return bBegins || Char == TEXT('0') ? EStretchClass::Other
					: FChar::IsHexDigit(Char)		 ? EStretchClass::Reads
					: PartsHexBytes(Char)			 ? EStretchClass::Parts
													 : EStretchClass::Breaks;
			});
		const TCHAR Char = Text[At];
		if (Char == TEXT('0'))
		{
			// A digit, unless it begins a prefix or the text ends on it.
			const bool bPrefix = At + 1 >= Text.Len() || Text[At + 1] == TEXT('x') || Text[At + 1] == TEXT('X');
			return bPrefix ? EStretchClass::Other : EStretchClass::Reads;
		}
		return Classes.Of(Char);
	}

	/** The text's hex digits as they read, whatever parts its bytes; any other character breaks the run. */
	static void ReadHexView(const FChars& Text, FView& View)
	{
		const int32 Fewest = View.GetFewestFound();
		FSkipPacing Pacing;
		for (int32 At = 0; At < Text.Len();)
		{
			if (Pacing.MayTry(At) && View.MaySkip() && HexStretchClass(Text, At) == EStretchClass::Breaks && !IsXAfterHexDigits(Text, At))
			{
				const int32 Resume = SkipBrokenStretch(At, Text.Len(), Fewest, [&Text](int32 Index) { return HexStretchClass(Text, Index); });
				Pacing.Tried(At, Resume);
				View.bBreakNext = true;
				At = Resume;
				continue;
			}
			if (IsPlainHexDigit(Text[At]))
			{
				// Digits that begin no prefix ("0x") are read as they are.
				int32 End = At + 1;
				while (End < Text.Len() && IsPlainHexDigit(Text[End]))
				{
					++End;
				}
				View.AddPlainRun(Text.Data, At, End);
				At = End;
				continue;
			}
			const int32 Prefix = Text[At] == TEXT('[') ? MarkEnd(Text, At, View) : HexPrefixEnd(Text, At, View);
			if (Text[At] == TEXT('\\'))
			{
				At = SkipBackslashes(Text, At, View);
			}
			else if (Prefix > At)
			{
				At = Prefix;
			}
			else if (FChar::IsHexDigit(Text[At]))
			{
				View.Add(At, At + 1, Text[At]);
				++At;
			}
			else
			{
				// So are the characters after it that begin nothing either: one break for the stretch,
				// and past the first that breaks, only where the stretch ends matters.
				bool bBreak = !PartsHexBytes(Text[At]) && !IsXAfterHexDigits(Text, At);
				for (++At; At < Text.Len() && !bBreak && BeginsNothingHex(Text[At]); ++At)
				{
					bBreak = !PartsHexBytes(Text[At]);
				}
				while (At < Text.Len() && BeginsNothingHex(Text[At]))
				{
					++At;
				}
				View.bBreakNext |= bBreak;
			}
		}
	}

	/**
	 * Whether Char only parts the numbers of a list of byte values ("115,107", "[115 107]", "(115, 107)"):
	 * a semicolon, and whatever parts literals joined in code, so that lists joined by "+" read on as
	 * strings joined so do.
	 */
	static FORCEINLINE bool PartsNumbers(TCHAR Char)
	{
		return IsBlank(Char) || Char == TEXT(';') || PartsLiterals(Char);
	}

	/** The first digit at or after At, or the text's end. */
	static FORCEINLINE int32 NextDigit(const FChars& Text, int32 At)
	{
		while (At < Text.Len() && !FChar::IsDigit(Text[At]))
		{
			++At;
		}
		return At;
	}

	/** The value of the digits [Start, End) in Base, or -1 when one is no digit of it or the value is no byte. */
	static int32 ByteValue(const FChars& Text, int32 Start, int32 End, int32 Base)
	{
		int32 Value = 0;
		for (int32 At = Start; At < End && Value <= 255; ++At)
		{
			const int32 Digit = Text[At] - TEXT('0');
			if (Digit >= Base)
			{
				return -1;
			}
			Value = Value * Base + Digit;
		}
		return Value <= 255 ? Value : -1;
	}

	/** The byte a number [At, End) stands for in a list of decimal and of octal byte values, or -1 where it stands for none. */
	struct FNumberBytes
	{
		int32 Decimal = -1;
		int32 Octal = -1;
	};

	static FORCEINLINE FNumberBytes NumberBytes(const FChars& Text, int32 At, int32 End, bool bGoesOn)
	{
		FNumberBytes Bytes;
		Bytes.Decimal = End - At <= 3 && !bGoesOn ? ByteValue(Text, At, End, 10) : -1;
		Bytes.Octal = End - At >= 2 && End - At <= 4 && Text[At] == TEXT('0') && !bGoesOn ? ByteValue(Text, At, End, 8) : -1;
		return Bytes;
	}

	/** How the views of numbers read the character at At in a stretch they may be spared: a number as one character at most (or a break), counted at its first digit. */
	static FORCEINLINE EStretchClass NumberStretchClass(const FChars& Text, int32 At)
	{
		static const FStretchClasses Classes(
			[](TCHAR Char)
			{
				return FChar::IsDigit(Char) ? EStretchClass::Reads : PartsNumbers(Char) ? EStretchClass::Parts : EStretchClass::Breaks;
			});
		const EStretchClass Class = Classes.Of(Text[At]);
		return Class == EStretchClass::Reads && At > 0 && FChar::IsDigit(Text[At - 1]) ? EStretchClass::Parts : Class;
	}

	/**
	 * Where the views of numbers may no longer be spared a stretch (SkipBrokenStretch): a text that
	 * ends in a number leaves them open there, and what each holds then is the run it read last
	 * before it, however far back, so they read from the break before the last number before it
	 * that each reads as a byte. The text's end when it ends in no number; its start (nothing
	 * spared) where that number lies further back than LookedBackFor: a decimal table has no octal
	 * number at all, and a stream asks at every piece.
	 */
	static int32 NumberSkipsEnd(const FChars& Text, int32 LeadDigits)
	{
		static constexpr int32 LookedBackFor = 512;
		int32 Start = Text.Len();
		if (!FChar::IsDigit(Text[Start - 1]))
		{
			return Start;
		}
		const auto RunStart = [&Text](int32 End)
		{
			while (End > 0 && FChar::IsDigit(Text[End - 1]))
			{
				--End;
			}
			return End;
		};
		// A view that reads no number before it holds what it held before any was read, spared or not.
		bool bDecimalRead = false;
		bool bOctalRead = false;
		int32 LastRead = Text.Len();
		for (Start = RunStart(Start); Start > 0 && !(bDecimalRead && bOctalRead);)
		{
			int32 End = Start;
			while (End > 0 && !FChar::IsDigit(Text[End - 1]))
			{
				--End;
			}
			if (End == 0)
			{
				break;
			}
			if (Text.Len() - End > LookedBackFor)
			{
				return 0;
			}
			Start = RunStart(End);
			const FNumberBytes Bytes = NumberBytes(Text, Start, End, Start == 0 && LeadDigits > 0);
			LastRead = (!bDecimalRead && Bytes.Decimal >= 0) || (!bOctalRead && Bytes.Octal >= 0) ? Start : LastRead;
			bDecimalRead |= Bytes.Decimal >= 0;
			bOctalRead |= Bytes.Octal >= 0;
		}
		if (LastRead == Text.Len())
		{
			return LastRead;
		}
		Start = LastRead;
		int32 Break = Start - 1;
		while (Break > 0 && NumberStretchClass(Text, Break) != EStretchClass::Breaks && NumberStretchClass(Text, Break) != EStretchClass::Other)
		{
			--Break;
		}
		return FMath::Max(Break, 0);
	}

	/**
	 * The text's byte values written as numbers, each read as the character of that byte: in decimal
	 * ("115,107,45", Go's "[115 107 45]", a Buffer's JSON data, the engine's "(115,107,45)") into
	 * Decimal, and in C's octal ("0163, 0153") into Octal. Anything but a list's separators between
	 * them breaks the run.
	 */
	static void ReadNumberViews(const FChars& Text, FView& Decimal, FView& Octal, int32 LeadDigits)
	{
		const int32 Fewest = FMath::Min(Decimal.GetFewestFound(), Octal.GetFewestFound());
		// Looked for at the first try: most short texts (a stream's pieces) never try.
		int32 SkipsEnd = -1;
		FSkipPacing Pacing;
		for (int32 At = 0; At < Text.Len();)
		{
			if (Pacing.MayTry(At) && NumberStretchClass(Text, At) == EStretchClass::Breaks
				&& At < (SkipsEnd >= 0 ? SkipsEnd : SkipsEnd = NumberSkipsEnd(Text, LeadDigits)))
			{
				const int32 Resume = SkipBrokenStretch(At, SkipsEnd, Fewest, [&Text](int32 Index) { return NumberStretchClass(Text, Index); });
				Pacing.Tried(At, Resume);
				Decimal.bBreakNext = true;
				Octal.bBreakNext = true;
				At = Resume;
				continue;
			}
			if (!FChar::IsDigit(Text[At]))
			{
				// The stretch up to the next digit breaks the lists' runs where one of it is no separator;
				// past the first such one, only where the next digit stands matters.
				bool bBreak = false;
				for (; At < Text.Len() && !bBreak && !FChar::IsDigit(Text[At]); ++At)
				{
					bBreak = !PartsNumbers(Text[At]);
				}
				At = NextDigit(Text, At);
				Decimal.bBreakNext |= bBreak;
				Octal.bBreakNext |= bBreak;
				continue;
			}
			int32 End = At;
			while (End < Text.Len() && FChar::IsDigit(Text[End]))
			{
				++End;
			}
			// Digits at the start that go on a number before the text are the rest of a number too long to be a byte's.
			const bool bGoesOn = At == 0 && LeadDigits > 0;
			if (End == Text.Len() && End - At <= LongestByteNumber && !bGoesOn)
			{
				// More digits may follow, and make a byte of what is none yet (octal's lone "0"); a
				// longer number stays none.
				Decimal.OpenAt(At);
				Octal.OpenAt(At);
			}
			const FNumberBytes Bytes = NumberBytes(Text, At, End, bGoesOn);
			Bytes.Decimal >= 0 ? Decimal.Add(At, End, TCHAR(Bytes.Decimal)) : void(Decimal.bBreakNext = true);
			Bytes.Octal >= 0 ? Octal.Add(At, End, TCHAR(Bytes.Octal)) : void(Octal.bBreakNext = true);
			At = End;
		}
	}
}

namespace SorvanixSecretFragments
{
	/** The most a line's number with the blanks before it runs over ("      12"). */
	static constexpr int32 LongestLineNumber = 16;

	/**
	 * Whether At splits a surrogate pair, or "30x5a" at its "0" or "x": read from there alone, what
	 * follows reads as something else.
	 */
	static bool SplitsCharacterOrBytes(const FChars& Text, int32 At)
	{
		const bool bSplitsPair = U16_IS_TRAIL(Text[At]) && U16_IS_LEAD(Text[At - 1]);
		const bool bSplitsBytes = IsXAfterHexDigits(Text, At) || (EndsHexDigits(Text, At) && At + 1 < Text.Len() && IsXAfterHexDigits(Text, At + 1));
		return bSplitsPair || bSplitsBytes;
	}

	/** Where the "0x" prefix that At stands right after or inside begins, or At. */
	static int32 HexPrefixStartAround(const FChars& Text, int32 At)
	{
		const auto IsPrefixAt = [&Text](int32 Zero)
		{
			return Zero >= 0 && Zero + 2 < Text.Len() && Text[Zero] == TEXT('0') && (Text[Zero + 1] == TEXT('x') || Text[Zero + 1] == TEXT('X'))
				&& !EndsHexDigits(Text, Zero) && FChar::IsHexDigit(Text[Zero + 2]);
		};
		return IsPrefixAt(At - 2) ? At - 2 : IsPrefixAt(At - 1) ? At - 1 : At;
	}

	/** Whether At begins a line: the text's start, or after a line break or its escape. */
	static bool BeginsLineIn(const FChars& Text, int32 At)
	{
		if (At <= 0)
		{
			return true;
		}
		// "\n" behind any number of backslashes is an escaped line break; "=\n" ends in one.
		return Text[At - 1] == TEXT('\n') || (At >= 2 && Text[At - 1] == TEXT('n') && Text[At - 2] == TEXT('\\'));
	}

	/** The start of the line whose number (or the blanks before it) At stands inside, or At. */
	static int32 LineNumberStartAround(const FChars& Text, int32 At, bool bBeginsLine)
	{
		const auto InLineNumber = [&Text](int32 Index) { return FChar::IsDigit(Text[Index]) || Text[Index] == TEXT(' ') || Text[Index] == TEXT('\t'); };
		if (!InLineNumber(At))
		{
			return At;
		}
		int32 Start = At;
		while (Start > 0 && At - Start < LongestLineNumber && InLineNumber(Start - 1))
		{
			--Start;
		}
		return Start < At && (Start == 0 ? bBeginsLine : BeginsLineIn(Text, Start)) ? Start : At;
	}

	/** The end of the escape that At stands inside, or At. */
	static int32 EscapeEndAround(const FChars& Text, int32 At)
	{
		for (int32 From = FMath::Max(0, At - LongestEscape); From < At; ++From)
		{
			const int32 End = EscapeAt(Text, From).End;
			if (End > At)
			{
				return End;
			}
		}
		return At;
	}

	/** The start of the escape that At stands inside, or At. */
	static int32 EscapeStartAround(const FChars& Text, int32 At)
	{
		for (int32 From = FMath::Max(0, At - LongestEscape); From < At; ++From)
		{
			if (EscapeAt(Text, From).End > At)
			{
				// A run of backslashes reads as one escape from its first.
				int32 Start = From;
				while (Start > 0 && Text[Start - 1] == TEXT('\\'))
				{
					--Start;
				}
				return Start;
			}
		}
		return At;
	}
}

int32 SorvanixSecretFragments::UnitStartAround(const FString& String, int32 At, bool bBeginsLine)
{
	const FChars Text(String);
	if (At <= 0 || At >= Text.Len())
	{
		return At;
	}
	if (SplitsCharacterOrBytes(Text, At))
	{
		return At - 1;
	}
	const int32 Prefix = HexPrefixStartAround(Text, At);
	if (Prefix < At)
	{
		return Prefix;
	}
	const int32 Line = LineNumberStartAround(Text, At, bBeginsLine);
	return Line < At ? Line : EscapeStartAround(Text, At);
}

int32 SorvanixSecretFragments::CutStartAround(const FString& String, int32 At)
{
	const FChars Text(String);
	const int32 Prefix = HexPrefixStartAround(Text, At);
	return Prefix == At - 2 ? Prefix : At;
}

int32 SorvanixSecretFragments::CutEndAround(const FString& String, int32 At)
{
	const FChars Text(String);
	if (At <= 0 || At >= Text.Len())
	{
		return At;
	}
	if (U16_IS_TRAIL(Text[At]) && U16_IS_LEAD(Text[At - 1]))
	{
		return At + 1;
	}
	return EscapeEndAround(Text, At);
}

bool SorvanixSecretFragments::SameKeys(const TArray<FString>& A, const TArray<FString>& B)
{
	if (A.Num() != B.Num())
	{
		return false;
	}
	for (int32 Index = 0; Index < A.Num(); ++Index)
	{
		const int32 Length = A[Index].Len();
		if (Length != B[Index].Len() || std::memcmp(*A[Index], *B[Index], Length * sizeof(TCHAR)) != 0)
		{
			return false;
		}
	}
	return true;
}

namespace SorvanixSecretFragments
{
	static bool IsAsciiLetterOrDigit(int32 Char)
	{
		return Char < 128 && FChar::IsAlnum(TCHAR(Char));
	}

	/** Whether Char is of either base64 alphabet (the padding aside). */
	static bool IsBase64Character(TCHAR Char)
	{
		return IsAsciiLetterOrDigit(Char) || Char == TEXT('+') || Char == TEXT('/') || Char == TEXT('-') || Char == TEXT('_');
	}

	static ESide SideOf(int32 Char)
	{
		return IsAsciiLetterOrDigit(Char) ? ESide::Joined : ESide::Apart;
	}

	/**
	 * The value of Count hex digits at At: the character they spell, -1 where one is no hex digit,
	 * -2 where the text ends among them.
	 */
	static int32 HexValueAt(const FChars& Text, int32 At, int32 Count)
	{
		bool bCut = false;
		const int32 Value = ReadDigits(Text, At, Count, 16, bCut);
		return bCut ? -2 : Value;
	}

	/** How a character spelled by hex digits (Value as HexValueAt gives it) reads beside a key. */
	static ESide SideOfSpelled(int32 Value, TCHAR Escape)
	{
		return Value == -2 ? ESide::Open : Value >= 0 ? SideOf(Value) : SideOf(Escape);
	}

	/** Where a run of "25" (an escaped "%", any number of times) that ends at End begins. */
	static int32 PercentRunStart(const FChars& Text, int32 End)
	{
		while (End >= 2 && Text[End - 2] == TEXT('2') && Text[End - 1] == TEXT('5'))
		{
			End -= 2;
		}
		return End;
	}

	/** Whether the mark a scrub leaves ends at At. */
	static bool MarkEndsAt(const FChars& Text, int32 At)
	{
		static const FString Mark = SorvanixSecretScrub::Redacted;
		return At >= Mark.Len() && FCString::Strncmp(Text.Data + At - Mark.Len(), *Mark, Mark.Len()) == 0;
	}

	/** Whether the mark a scrub leaves begins at At: Joined where it does, Open where the text ends inside what may still become it. */
	static ESide MarkAt(const FChars& Text, int32 At)
	{
		static const FString Mark = SorvanixSecretScrub::Redacted;
		const int32 Rest = FMath::Min(Text.Len() - At, Mark.Len());
		if (Rest <= 0 || FCString::Strncmp(Text.Data + At, *Mark, Rest) != 0)
		{
			return ESide::Apart;
		}
		return Rest == Mark.Len() ? ESide::Joined : ESide::Open;
	}

	/** The character a "\uXXXX", "%uXXXX" or "%XX" escape ending at At spells, or -1 where none ends there. */
	static int32 EscapedCharacterEndingAt(const FChars& Text, int32 At)
	{
		if (At >= 6 && (Text[At - 5] == TEXT('u') || Text[At - 5] == TEXT('U')))
		{
			const int32 Value = HexValueAt(Text, At - 4, 4);
			const bool bBackslash = Text[At - 6] == TEXT('\\');
			const int32 Percent = PercentRunStart(Text, At - 5) - 1;
			if (Value >= 0 && (bBackslash || (Percent >= 0 && Text[Percent] == TEXT('%'))))
			{
				return Value;
			}
		}
		if (At >= 3)
		{
			const int32 Value = HexValueAt(Text, At - 2, 2);
			const int32 Percent = PercentRunStart(Text, At - 2) - 1;
			if (Value >= 0 && Percent >= 0 && Text[Percent] == TEXT('%'))
			{
				return Value;
			}
		}
		return -1;
	}
}

SorvanixSecretFragments::ESide SorvanixSecretFragments::SideBefore(const FString& String, int32 At, FLeadIn Lead)
{
	if (At <= 0)
	{
		return Lead.bAfterLetterOrDigit ? ESide::Joined : ESide::Apart;
	}
	const FChars Text(String);
	// What a scrub took out stood where its mark stands: a key beside it stays as it was read then.
	if (MarkEndsAt(Text, At))
	{
		return ESide::Joined;
	}
	const int32 Escaped = EscapedCharacterEndingAt(Text, At);
	if (Escaped >= 0)
	{
		return SideOf(Escaped);
	}
	// A line break or tab escaped ("\n") parts what stands on either side of it.
	const TCHAR Last = Text[At - 1];
	const bool bEscapedBlank = (Last == TEXT('n') || Last == TEXT('r') || Last == TEXT('t')) && At >= 2 && Text[At - 2] == TEXT('\\');
	return bEscapedBlank ? ESide::Apart : SideOf(Last);
}

SorvanixSecretFragments::ESide SorvanixSecretFragments::SideAfter(const FString& String, int32 At)
{
	const FChars Text(String);
	if (At >= Text.Len())
	{
		return ESide::Open;
	}
	const TCHAR First = Text[At];
	if (First == TEXT('['))
	{
		return MarkAt(Text, At);
	}
	if (First == TEXT('\\'))
	{
		const int32 Next = BackslashRunEnd(Text, At);
		if (Next >= Text.Len())
		{
			return ESide::Open;
		}
		const bool bUnicode = Text[Next] == TEXT('u') || Text[Next] == TEXT('U');
		return bUnicode ? SideOfSpelled(HexValueAt(Text, Next + 1, 4), First) : ESide::Apart;
	}
	if (First == TEXT('%'))
	{
		int32 Next = At + 1;
		while (Next + 1 < Text.Len() && Text[Next] == TEXT('2') && Text[Next + 1] == TEXT('5'))
		{
			Next += 2;
		}
		if (Next >= Text.Len() || (Next + 1 == Text.Len() && Text[Next] == TEXT('2')))
		{
			return ESide::Open;
		}
		const bool bUnicode = Text[Next] == TEXT('u') || Text[Next] == TEXT('U');
		return SideOfSpelled(bUnicode ? HexValueAt(Text, Next + 1, 4) : HexValueAt(Text, Next, 2), First);
	}
	return SideOf(First);
}

SorvanixSecretFragments::ESide SorvanixSecretFragments::PayloadAround(const FString& String, int32 At, int32 End, FLeadIn Lead)
{
	const FChars Text(String);
	for (int32 Index = At; Index < End; ++Index)
	{
		if (!IsBase64Character(Text[Index]))
		{
			return ESide::Apart;
		}
	}
	int32 Run = End - At;
	int32 Before = At;
	while (Before > 0 && Run < ShortestPayload && IsBase64Character(Text[Before - 1]))
	{
		--Before;
		++Run;
	}
	Run += Before == 0 ? Lead.Base64Run : 0;
	int32 After = End;
	while (After < Text.Len() && Run < ShortestPayload && IsBase64Character(Text[After]))
	{
		++After;
		++Run;
	}
	if (Run >= ShortestPayload || MarkEndsAt(Text, Before) || (After < Text.Len() && MarkAt(Text, After) == ESide::Joined))
	{
		return ESide::Joined;
	}
	return After >= Text.Len() || MarkAt(Text, After) == ESide::Open ? ESide::Open : ESide::Apart;
}

SorvanixSecretFragments::FLeadIn SorvanixSecretFragments::LeadInAt(const FString& String, int32 At, FLeadIn Before)
{
	if (At <= 0)
	{
		return Before;
	}
	const FChars Text(String);
	FLeadIn Lead;
	Lead.bBeginsLine = BeginsLineIn(Text, At);
	for (int32 Index = At - 1; Index >= 0 && Lead.Digits <= LongestByteNumber && FChar::IsDigit(Text[Index]); --Index)
	{
		++Lead.Digits;
	}
	if (Lead.Digits == At)
	{
		Lead.Digits = FMath::Min(Lead.Digits + Before.Digits, LongestByteNumber + 1);
	}
	Lead.bAfterLetterOrDigit = SideBefore(String, At, Before) == ESide::Joined;
	for (int32 Index = At - 1; Index >= 0 && Lead.Base64Run < ShortestPayload && IsBase64Character(Text[Index]); --Index)
	{
		++Lead.Base64Run;
	}
	if (Lead.Base64Run == At)
	{
		Lead.Base64Run = FMath::Min(Lead.Base64Run + Before.Base64Run, ShortestPayload);
	}
	return Lead;
}

namespace SorvanixSecretFragments
{
	/** Whether Key is a signed token: three base64url parts parted by dots, the first a JSON object ("eyJ"). */
	static bool IsSignedToken(const FString& Key)
	{
		int32 Dots = 0;
		for (const TCHAR Char : Key)
		{
			const bool bBase64Url = (Char < 128 && FChar::IsAlnum(Char)) || Char == TEXT('-') || Char == TEXT('_');
			Dots += Char == TEXT('.') ? 1 : 0;
			if (!bBase64Url && Char != TEXT('.'))
			{
				return false;
			}
		}
		return Dots == 2 && Key.StartsWith(TEXT("eyJ"), ESearchCase::CaseSensitive) && !Key.EndsWith(TEXT("."), ESearchCase::CaseSensitive);
	}

	/** The length of a lower-case word with digits after it and a dash ("api03-"), or 0. */
	static int32 KindWordLength(const FString& Key, int32 At)
	{
		int32 End = At;
		while (End < Key.Len() && Key[End] >= TEXT('a') && Key[End] <= TEXT('z'))
		{
			++End;
		}
		const int32 Letters = End - At;
		while (End < Key.Len() && FChar::IsDigit(Key[End]))
		{
			++End;
		}
		return Letters > 0 && End - At <= 10 && End < Key.Len() && Key[End] == TEXT('-') ? End + 1 - At : 0;
	}

	/** The length of a provider's prefix Key begins with, or 0. */
	static int32 ProviderPrefixLength(const FString& Key)
	{
		static const TCHAR* const Kinds[] = {TEXT("sk-proj-"), TEXT("sk-svcacct-"), TEXT("sk-admin-")};
		if (Key.StartsWith(TEXT("sk-ant-"), ESearchCase::CaseSensitive))
		{
			// "sk-ant-api03-", "sk-ant-admin01-": the key's kind and version.
			const int32 Head = 7;
			return Head + KindWordLength(Key, Head);
		}
		for (const TCHAR* const Kind : Kinds)
		{
			if (Key.StartsWith(Kind, ESearchCase::CaseSensitive))
			{
				return FCString::Strlen(Kind);
			}
		}
		return Key.StartsWith(TEXT("sk-"), ESearchCase::CaseSensitive) ? 3 : 0;
	}
}

FString SorvanixSecretFragments::SecretPart(const FString& Key)
{
	if (IsSignedToken(Key))
	{
		int32 LastDot = INDEX_NONE;
		Key.FindLastChar(TEXT('.'), LastDot);
		return Key.Mid(LastDot + 1);
	}
	return Key.Mid(ProviderPrefixLength(Key));
}

namespace SorvanixSecretFragments
{
	static bool IsVowel(TCHAR Char)
	{
		static constexpr FAsciiSet Vowels("aeiouyAEIOUY");
		return Char < 128 && Vowels.Has(Char);
	}

	/** Whether Part (ASCII letters) reads as a word: a vowel in it, and no four consonants or three vowels in a row. */
	static bool IsWordLike(const FString& Part)
	{
		int32 Consonants = 0;
		int32 Vowels = 0;
		bool bVowel = false;
		for (const TCHAR Char : Part)
		{
			const bool bIsVowel = IsVowel(Char);
			bVowel |= bIsVowel;
			Consonants = bIsVowel ? 0 : Consonants + 1;
			Vowels = bIsVowel ? Vowels + 1 : 0;
			if (Consonants >= 4 || Vowels >= 3)
			{
				return false;
			}
		}
		return bVowel;
	}

	/** The end of the word of a run of letters that begins at At: capitals alone ("KEY"), or one capital or none before small letters ("Proxy"). */
	static int32 WordEnd(const FString& Text, int32 At, int32 RunEnd)
	{
		int32 End = At;
		while (End < RunEnd && FChar::IsUpper(Text[End]))
		{
			++End;
		}
		if (End == RunEnd || End - At > 1)
		{
			// Capitals before small letters: the last of them begins the next word ("KEYFor").
			return End < RunEnd ? End - 1 : End;
		}
		while (End < RunEnd && FChar::IsLower(Text[End]))
		{
			++End;
		}
		return End;
	}

	/** How many letters of the run [Start, End) of Text stand in words; a run of two alone ("my") is a word when one of the two is a vowel. */
	static int32 LettersInWords(const FString& Text, int32 Start, int32 End, bool bAlone)
	{
		const FString Run = Text.Mid(Start, End - Start);
		if (bAlone && Run.Len() == 2)
		{
			return IsVowel(Run[0]) != IsVowel(Run[1]) ? 2 : 0;
		}
		int32 Letters = 0;
		for (int32 At = 0; At < Run.Len();)
		{
			const int32 WordAt = At;
			At = WordEnd(Run, At, Run.Len());
			const FString Word = Run.Mid(WordAt, At - WordAt);
			Letters += Word.Len() >= 3 && IsWordLike(Word) ? Word.Len() : 0;
		}
		return Letters;
	}
}

bool SorvanixSecretFragments::ReadsAsWords(const FString& Whole)
{
	// A number at the end ("key-2024") tells words apart from others; it is no word itself.
	int32 End = Whole.Len();
	while (End > 0 && !IsAsciiLetterOrDigit(Whole[End - 1]))
	{
		--End;
	}
	int32 NumberStart = End;
	while (NumberStart > 0 && Whole[NumberStart - 1] < 128 && FChar::IsDigit(Whole[NumberStart - 1]))
	{
		--NumberStart;
	}
	const FString Text = Whole.Left(NumberStart < End ? NumberStart : Whole.Len());
	int32 Counted = 0;
	int32 InWords = 0;
	for (int32 At = 0; At < Text.Len();)
	{
		if (!IsAsciiLetterOrDigit(Text[At]))
		{
			++At;
			continue;
		}
		if (!FChar::IsAlpha(Text[At]))
		{
			++Counted;
			++At;
			continue;
		}
		const int32 Start = At;
		while (At < Text.Len() && Text[At] < 128 && FChar::IsAlpha(Text[At]))
		{
			++At;
		}
		const bool bAlone = (Start == 0 || !IsAsciiLetterOrDigit(Text[Start - 1])) && (At == Text.Len() || !IsAsciiLetterOrDigit(Text[At]));
		Counted += At - Start;
		InWords += LettersInWords(Text, Start, At, bAlone);
	}
	return Counted > 0 && InWords * 10 >= Counted * 7;
}

bool SorvanixSecretFragments::IsMatchedExactly(const FString& Key)
{
	const FString Secret = SecretPart(Key);
	return Secret.Len() < ShortestRandomSecret || ReadsAsWords(Secret);
}

TArray<uint8> SorvanixSecretFragments::Utf8Bytes(const FString& Text)
{
	const FTCHARToUTF8 Utf8(*Text);
	return TArray<uint8>(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
}

TArray<uint8> SorvanixSecretFragments::Utf16Bytes(const FString& Text, bool bBigEndian)
{
	TArray<uint8> Bytes;
	for (const TCHAR Unit : Text)
	{
		Bytes.Add(uint8(bBigEndian ? Unit >> 8 : Unit & 0xFF));
		Bytes.Add(uint8(bBigEndian ? Unit & 0xFF : Unit >> 8));
	}
	return Bytes;
}

void SorvanixSecretFragments::FindPieces(const FString& Text, const TArray<FString>& Secrets, TArray<FRange>& OutRanges, int32& InOutHold, FLeadIn Lead)
{
	if (Secrets.IsEmpty() || Text.IsEmpty())
	{
		return;
	}
	const TSharedPtr<const FPieceAutomaton> Automaton = AutomatonFor(Secrets);
	// The views' rings, kept from text to text on each thread: a stream reads a short text at every piece.
	static thread_local TArray<int32> RingStarts;
	static thread_local TArray<TCHAR> RingChars;
	const int32 Capacity = FView::RingCapacity(*Automaton);
	// Four views.
	if (RingStarts.Num() < 4 * Capacity)
	{
		RingStarts.SetNumUninitialized(4 * Capacity);
		RingChars.SetNumUninitialized(4 * Capacity);
	}
	const auto Ring = [Capacity](int32 View)
	{
		return FView::FRing{RingStarts.GetData() + View * Capacity, RingChars.GetData() + View * Capacity};
	};
	const FChars Chars(Text);
	FView Characters(*Automaton, OutRanges, InOutHold, Ring(0));
	ReadCharacterView(Chars, Characters, Lead.bBeginsLine);
	Characters.Finish(Text.Len());
	FView Hex(*Automaton, OutRanges, InOutHold, Ring(1));
	ReadHexView(Chars, Hex);
	Hex.Finish(Text.Len());
	FView Decimal(*Automaton, OutRanges, InOutHold, Ring(2));
	FView Octal(*Automaton, OutRanges, InOutHold, Ring(3));
	ReadNumberViews(Chars, Decimal, Octal, Lead.Digits);
	Decimal.Finish(Text.Len());
	Octal.Finish(Text.Len());
}

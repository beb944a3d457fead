#include "Reading/SorvanixT3D.h"
#include "Reading/SorvanixT3DText.h"

#include "Misc/CString.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SorvanixT3DText
{
	bool IsUnescapedQuote(const FString& Text, int32 Index)
	{
		if (Text[Index] != TEXT('"'))
		{
			return false;
		}
		// An odd run of backslashes in front escapes the quote; an even run only escapes itself.
		int32 Backslashes = 0;
		for (int32 I = Index - 1; I >= 0 && Text[I] == TEXT('\\'); --I)
		{
			++Backslashes;
		}
		return (Backslashes % 2) == 0;
	}

	int32 FindOutsideQuotes(const FString& Text, const FString& Needle, int32 StartIndex)
	{
		const int32 NeedleLen = Needle.Len();
		// Cheap rejection first: most searched keys are absent from most records.
		const int32 First = Text.Find(Needle, ESearchCase::IgnoreCase, ESearchDir::FromStart, StartIndex);
		if (First == INDEX_NONE)
		{
			return INDEX_NONE;
		}
		bool bInQuote = false;
		const TCHAR* Data = *Text;
		for (int32 I = 0; I + NeedleLen <= Text.Len(); ++I)
		{
			if (!bInQuote && I >= First && FCString::Strnicmp(Data + I, *Needle, NeedleLen) == 0)
			{
				return I;
			}
			if (IsUnescapedQuote(Text, I))
			{
				bInQuote = !bInQuote;
			}
		}
		return INDEX_NONE;
	}

	int32 ReplaceOutsideQuotes(FString& Text, const FString& From, const FString& To)
	{
		const int32 FromLen = From.Len();
		if (FromLen == 0 || Text.Find(From) == INDEX_NONE)
		{
			return 0;
		}
		FString Out;
		Out.Reserve(Text.Len());
		const TCHAR* Data = *Text;
		const int32 Length = Text.Len();
		bool bInQuote = false;
		int32 Count = 0;
		int32 I = 0;
		while (I < Length)
		{
			if (!bInQuote && I + FromLen <= Length && FCString::Strnicmp(Data + I, *From, FromLen) == 0)
			{
				// The quote state after the replaced text is that of the original text.
				for (int32 K = I; K < I + FromLen; ++K)
				{
					if (IsUnescapedQuote(Text, K))
					{
						bInQuote = !bInQuote;
					}
				}
				Out += To;
				I += FromLen;
				++Count;
				continue;
			}
			if (IsUnescapedQuote(Text, I))
			{
				bInQuote = !bInQuote;
			}
			Out.AppendChar(Data[I]);
			++I;
		}
		if (Count > 0)
		{
			Text = MoveTemp(Out);
		}
		return Count;
	}

	FString ReadValueAt(const FString& Text, int32 Start, int32& OutEnd)
	{
		const int32 Length = Text.Len();
		if (Start >= Length)
		{
			OutEnd = Length;
			return FString();
		}
		if (Text[Start] == TEXT('"'))
		{
			for (int32 I = Start + 1; I < Length; ++I)
			{
				if (IsUnescapedQuote(Text, I))
				{
					OutEnd = I + 1;
					return Text.Mid(Start + 1, I - Start - 1);
				}
			}
			OutEnd = Length;
			return FString();
		}
		// A bare token, or a value with parentheses of its own (a list, a localized text): it ends at
		// the first separator on its own level, so nested commas and quoted parts stay inside.
		int32 Depth = 0;
		bool bInQuote = false;
		int32 I = Start;
		for (; I < Length; ++I)
		{
			const TCHAR C = Text[I];
			if (IsUnescapedQuote(Text, I))
			{
				bInQuote = !bInQuote;
			}
			else if (!bInQuote)
			{
				if (C == TEXT('('))
				{
					++Depth;
				}
				else if (C == TEXT(')'))
				{
					if (Depth == 0)
					{
						break;
					}
					--Depth;
				}
				else if (C == TEXT(',') && Depth == 0)
				{
					break;
				}
			}
		}
		OutEnd = I;
		return Text.Mid(Start, I - Start);
	}

	FString ReadMacroGraphName(const FString& Inner)
	{
		static const FString Key(TEXT("MacroGraph="));
		const int32 KeyPos = Inner.Find(Key);
		if (KeyPos == INDEX_NONE)
		{
			return FString();
		}
		const int32 Start = KeyPos + Key.Len();
		FString Name;
		if (Start < Inner.Len() && Inner[Start] == TEXT('"'))
		{
			const int32 Close = Inner.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start + 1);
			if (Close == INDEX_NONE)
			{
				return FString();
			}
			Name = Inner.Mid(Start + 1, Close - Start - 1);
		}
		else
		{
			const int32 Comma = Inner.Find(TEXT(","), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start);
			Name = Comma == INDEX_NONE ? Inner.Mid(Start) : Inner.Mid(Start, Comma - Start);
		}
		Name.TrimStartAndEndInline();
		if (Name.EndsWith(TEXT("'")))
		{
			Name.LeftChopInline(1);
		}
		int32 Cut = INDEX_NONE;
		if (Name.FindLastChar(TEXT('\''), Cut))
		{
			Name.RightChopInline(Cut + 1);
		}
		if (Name.FindLastChar(TEXT(':'), Cut) || Name.FindLastChar(TEXT('.'), Cut))
		{
			Name.RightChopInline(Cut + 1);
		}
		Name.TrimStartAndEndInline();
		// The 5.1+ form quotes the path inside the class path's quotes: EdGraph'"/Path:Macro"'.
		return Name.TrimQuotes();
	}
}

namespace SorvanixT3D::Record
{
	// Finds the field after a comma, else after "("; returns the position of that separator.
	static int32 FindField(const FString& PinRecord, const TCHAR* Key, bool& bOutAfterComma)
	{
		bOutAfterComma = true;
		int32 Pos = SorvanixT3DText::FindOutsideQuotes(PinRecord, FString(TEXT(",")) + Key);
		if (Pos == INDEX_NONE)
		{
			bOutAfterComma = false;
			Pos = SorvanixT3DText::FindOutsideQuotes(PinRecord, FString(TEXT("(")) + Key);
		}
		return Pos;
	}

	FString ReadField(const FString& PinRecord, const TCHAR* Key)
	{
		bool bAfterComma = true;
		const int32 Pos = FindField(PinRecord, Key, bAfterComma);
		if (Pos == INDEX_NONE)
		{
			return FString();
		}
		int32 End = 0;
		return SorvanixT3DText::ReadValueAt(PinRecord, Pos + 1 + FCString::Strlen(Key), End);
	}

	void RemoveField(FString& PinRecord, const TCHAR* Key)
	{
		bool bAfterComma = true;
		const int32 Pos = FindField(PinRecord, Key, bAfterComma);
		if (Pos == INDEX_NONE)
		{
			return;
		}
		int32 End = 0;
		SorvanixT3DText::ReadValueAt(PinRecord, Pos + 1 + FCString::Strlen(Key), End);
		FString Removed;
		if (bAfterComma)
		{
			Removed = PinRecord.Mid(Pos, End - Pos);
		}
		else
		{
			// First field: the "(" stays, the comma that joined it to the next field goes.
			if (End < PinRecord.Len() && PinRecord[End] == TEXT(','))
			{
				++End;
			}
			Removed = PinRecord.Mid(Pos + 1, End - Pos - 1);
		}
		SorvanixT3DText::ReplaceOutsideQuotes(PinRecord, Removed, FString());
	}
}

namespace
{
	/**
	 * The index of the first character of Data[From, Length) that is one of Chars, else Length. The
	 * stripping scans every character of the export for a few separators; eight at a time where
	 * the processor compares them side by side.
	 */
	template <int32 NumChars>
	FORCEINLINE int32 FindFirstOf(const TCHAR* Data, int32 From, int32 Length, const TCHAR (&Chars)[NumChars])
	{
		int32 I = From;
#if defined(__SSE2__)
		__m128i Wanted[NumChars];
		for (int32 Index = 0; Index < NumChars; ++Index)
		{
			Wanted[Index] = _mm_set1_epi16(short(Chars[Index]));
		}
		for (; I + 8 <= Length; I += 8)
		{
			const __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + I));
			__m128i Hits = _mm_cmpeq_epi16(Units, Wanted[0]);
			for (int32 Index = 1; Index < NumChars; ++Index)
			{
				Hits = _mm_or_si128(Hits, _mm_cmpeq_epi16(Units, Wanted[Index]));
			}
			if (const int32 Mask = _mm_movemask_epi8(Hits))
			{
				return I + (__builtin_ctz(uint32(Mask)) >> 1);
			}
		}
#endif
		for (; I < Length; ++I)
		{
			for (const TCHAR Char : Chars)
			{
				if (Data[I] == Char)
				{
					return I;
				}
			}
		}
		return Length;
	}

	/** One pin-field text that only states a default, with the comma forms it is deleted in. */
	struct FDefaultFieldText
	{
		FString WithLeadingComma;
		FString WithTrailingComma;
		FString Bare;
	};

	const TArray<FDefaultFieldText>& GetDefaultFieldTexts()
	{
		static const TArray<FDefaultFieldText> Texts = []()
		{
			const TCHAR* const Bare[] = {
				TEXT("PinType.bIsReference=False"),
				TEXT("PinType.bIsConst=False"),
				TEXT("PinType.bIsWeakPointer=False"),
				TEXT("PinType.bIsUObjectWrapper=False"),
				TEXT("PinType.bSerializeAsSinglePrecisionFloat=False"),
				TEXT("PinType.ContainerType=None"),
				TEXT("PinType.PinSubCategory=\"\""),
				TEXT("PinType.PinValueType=()"),
				TEXT("PinType.PinSubCategoryObject=None"),
				TEXT("PinType.PinSubCategoryMemberReference=()"),
				TEXT("bNotConnectable=False"),
				TEXT("bDefaultValueIsReadOnly=False"),
				TEXT("bDefaultValueIsIgnored=False"),
				TEXT("bAdvancedView=False"),
				TEXT("bOrphanedPin=False"),
				TEXT("bOverridePinName=False"),
				TEXT("bHidden=False"),
				TEXT("PersistentGuid=00000000000000000000000000000000"),
				TEXT("DefaultObject=None"),
			};
			TArray<FDefaultFieldText> Result;
			for (const TCHAR* Text : Bare)
			{
				Result.Add({FString(TEXT(",")) + Text, FString(Text) + TEXT(","), FString(Text)});
			}
			return Result;
		}();
		return Texts;
	}

	const FString& GetDisabledNodeComment()
	{
		static const FString Text(TEXT("This node is disabled and will not be called."));
		return Text;
	}

	bool HasKeyOutsideQuotes(const FString& Line, const TCHAR* Key)
	{
		return SorvanixT3DText::FindOutsideQuotes(Line, FString(Key)) != INDEX_NONE;
	}
}

void SorvanixT3D::Record::CompactPinRecord(FString& PinRecord)
{
	RemoveField(PinRecord, TEXT("PinToolTip="));
	RemoveField(PinRecord, TEXT("PinFriendlyName="));

	const FString DefaultValue = ReadField(PinRecord, TEXT("DefaultValue="));
	if (!DefaultValue.IsEmpty() && DefaultValue.Equals(ReadField(PinRecord, TEXT("AutogeneratedDefaultValue=")), ESearchCase::IgnoreCase))
	{
		RemoveField(PinRecord, TEXT("AutogeneratedDefaultValue="));
	}

	const FString Empty;
	for (const FDefaultFieldText& Text : GetDefaultFieldTexts())
	{
		SorvanixT3DText::ReplaceOutsideQuotes(PinRecord, Text.WithLeadingComma, Empty);
		SorvanixT3DText::ReplaceOutsideQuotes(PinRecord, Text.WithTrailingComma, Empty);
		SorvanixT3DText::ReplaceOutsideQuotes(PinRecord, Text.Bare, Empty);
	}

	static const FString DoubleComma(TEXT(",,"));
	static const FString Comma(TEXT(","));
	static const FString DoubleBlank(TEXT("  "));
	static const FString Blank(TEXT(" "));
	static const FString CommaClose(TEXT(",)"));
	static const FString Close(TEXT(")"));
	static const FString OpenBlank(TEXT("( "));
	static const FString Open(TEXT("("));
	while (SorvanixT3DText::ReplaceOutsideQuotes(PinRecord, DoubleComma, Comma) > 0)
	{
	}
	while (SorvanixT3DText::ReplaceOutsideQuotes(PinRecord, DoubleBlank, Blank) > 0)
	{
	}
	SorvanixT3DText::ReplaceOutsideQuotes(PinRecord, CommaClose, Close);
	SorvanixT3DText::ReplaceOutsideQuotes(PinRecord, OpenBlank, Open);
}

namespace
{
	/** What a text found in a pin record means to the compaction. */
	enum class EPinFieldKind : uint8
	{
		None,
		Default,
		ToolTip,
		FriendlyName,
		AutoDefault,
		DefaultValue,
		// Looked for anywhere outside quoted values, only to decide whether the record is dropped.
		HiddenTrue,
		AdvancedViewTrue,
		LinkedTo,
	};

	/** The number of kinds counted per record: the ones whose key may stand in a record only once. */
	constexpr int32 CountedKinds = int32(EPinFieldKind::DefaultValue) + 1;

	/**
	 * Every text the compaction acts on (removable defaults and the keys whose values it reads),
	 * found from the one "=" that each of them holds: a trie over the text before the "=", read
	 * backwards and lower-cased, then the text after it compared directly. Keys match without regard
	 * to letter case, and no character outside ASCII lower-cases into ASCII, so only ASCII
	 * characters walk the trie. Looking only where an "=" stands, the scan passes every other
	 * character that is no separator, parenthesis, quote or escape at once.
	 */
	class FPinFieldKeyIndex
	{
	public:
		struct FMatch
		{
			EPinFieldKind Kind = EPinFieldKind::None;
			int32 Start = 0;
			int32 Len = 0;
		};

		/** Room for every key that can end at one "=" (as "DefaultValue=" does inside "AutogeneratedDefaultValue="). */
		static constexpr int32 MaxMatches = 4;

		static const FPinFieldKeyIndex& Get()
		{
			static const FPinFieldKeyIndex Index;
			return Index;
		}

		/** The keys whose "=" is Data[Equals], into OutMatches by ascending start; returns how many. */
		int32 MatchesAt(const TCHAR* Data, int32 Equals, int32 Length, FMatch* OutMatches) const
		{
			int32 Count = 0;
			int32 Node = 0;
			for (int32 I = Equals - 1; I >= 0 && Data[I] < 128; --I)
			{
				const int32 Edge = Edges[Node][SymbolOf[Data[I]]];
				if (Edge == 0)
				{
					break;
				}
				if (Edge < 0)
				{
					// One key is left below: the rest of it is compared directly.
					const FKey& Key = Keys[-Edge - 1];
					const int32 Start = Equals - Key.Before.Len();
					if (Count < MaxMatches && Start >= 0 && MatchesLower(Data + Start, *Key.Before, I - Start) && MatchesAfter(Data, Equals, Length, Key.After))
					{
						OutMatches[Count++] = {Key.Kind, Start, Key.Before.Len() + Key.After.Len()};
					}
					break;
				}
				Node = Edge & NodeMask;
				if ((Edge & EndsKeyFlag) != 0)
				{
					for (int32 Key = EndingFirst[Node]; Key < EndingFirst[Node] + EndingCount[Node] && Count < MaxMatches; ++Key)
					{
						if (MatchesAfter(Data, Equals, Length, Keys[Key].After))
						{
							OutMatches[Count++] = {Keys[Key].Kind, I, Equals - I + Keys[Key].After.Len()};
						}
					}
				}
			}
			// Found from the "=" backwards, so the key that starts first came last.
			for (int32 Low = 0, High = Count - 1; Low < High; ++Low, --High)
			{
				Swap(OutMatches[Low], OutMatches[High]);
			}
			return Count;
		}

	private:
		static constexpr int32 MaxSymbols = 48;
		static constexpr int32 MaxNodes = 512;
		// An edge to a node is its index, with a flag when keys end at that node; an edge below
		// which one key is left is that key's index plus one, negated.
		static constexpr int32 EndsKeyFlag = 0x4000;
		static constexpr int32 NodeMask = EndsKeyFlag - 1;

		struct FKey
		{
			/** The key before its "=", and from its "=" on, lower-cased; keys are ASCII. */
			FString Before;
			FString After;
			EPinFieldKind Kind = EPinFieldKind::None;
		};

		/** Whether Count characters of Text equal Lower, ASCII letters compared without case. */
		static FORCEINLINE bool MatchesLower(const TCHAR* Text, const TCHAR* Lower, int32 Count)
		{
			for (int32 J = 0; J < Count; ++J)
			{
				const TCHAR C = Text[J];
				if (((C >= TEXT('A') && C <= TEXT('Z')) ? TCHAR(C + 32) : C) != Lower[J])
				{
					return false;
				}
			}
			return true;
		}

		static bool MatchesAfter(const TCHAR* Data, int32 Equals, int32 Length, const FString& After)
		{
			return Equals + After.Len() <= Length && MatchesLower(Data + Equals, *After, After.Len());
		}

		FPinFieldKeyIndex()
		{
			struct FPending
			{
				FString Key;
				EPinFieldKind Kind;
			};
			TArray<FPending> Pending;
			for (const FDefaultFieldText& Text : GetDefaultFieldTexts())
			{
				Pending.Add({Text.Bare, EPinFieldKind::Default});
			}
			Pending.Add({TEXT("PinToolTip="), EPinFieldKind::ToolTip});
			Pending.Add({TEXT("PinFriendlyName="), EPinFieldKind::FriendlyName});
			Pending.Add({TEXT("AutogeneratedDefaultValue="), EPinFieldKind::AutoDefault});
			Pending.Add({TEXT("DefaultValue="), EPinFieldKind::DefaultValue});
			Pending.Add({TEXT("bHidden=True"), EPinFieldKind::HiddenTrue});
			Pending.Add({TEXT("bAdvancedView=True"), EPinFieldKind::AdvancedViewTrue});
			Pending.Add({TEXT("LinkedTo="), EPinFieldKind::LinkedTo});

			TArray<int32> EndNodes;
			for (const FPending& Entry : Pending)
			{
				EndNodes.Add(AddBefore(Entry.Key));
			}
			// Keys ending at one node sit side by side in Keys.
			TArray<int32> KeysBelow;
			KeysBelow.Init(0, NodeCount);
			TArray<int32> LastKeyBelow;
			LastKeyBelow.Init(-1, NodeCount);
			for (int32 Node = 1; Node < NodeCount; ++Node)
			{
				EndingFirst[Node] = int16(Keys.Num());
				for (int32 Index = 0; Index < Pending.Num(); ++Index)
				{
					if (EndNodes[Index] == Node)
					{
						int32 Equals = INDEX_NONE;
						Pending[Index].Key.FindChar(TEXT('='), Equals);
						Keys.Add({Pending[Index].Key.Left(Equals).ToLower(), Pending[Index].Key.Mid(Equals).ToLower(), Pending[Index].Kind});
						++EndingCount[Node];
						for (int32 Above = Node; Above > 0; Above = Parent[Above])
						{
							++KeysBelow[Above];
							LastKeyBelow[Above] = Keys.Num() - 1;
						}
					}
				}
			}
			for (int32 Node = 0; Node < NodeCount; ++Node)
			{
				for (int16& Edge : Edges[Node])
				{
					if (Edge > 0 && KeysBelow[Edge] == 1)
					{
						Edge = int16(-(LastKeyBelow[Edge] + 1));
					}
					else if (Edge > 0 && EndingCount[Edge] > 0)
					{
						Edge = int16(Edge | EndsKeyFlag);
					}
				}
			}
		}

		int32 SymbolFor(TCHAR C)
		{
			const TCHAR Lower = FChar::ToLower(C);
			check(Lower < 128);
			if (SymbolOf[Lower] == 0)
			{
				check(SymbolCount < MaxSymbols);
				SymbolOf[Lower] = uint8(SymbolCount++);
				// The upper-case letter walks the same edge as its lower-case one.
				SymbolOf[FChar::ToUpper(Lower)] = SymbolOf[Lower];
			}
			return SymbolOf[Lower];
		}

		/** Adds the key's text before its one "=", backwards; returns the node where it ends. */
		int32 AddBefore(const FString& Key)
		{
			int32 Equals = INDEX_NONE;
			check(Key.FindChar(TEXT('='), Equals) && Key.Find(TEXT("="), ESearchCase::CaseSensitive, ESearchDir::FromEnd) == Equals && Equals > 0);
			int32 Node = 0;
			for (int32 I = Equals - 1; I >= 0; --I)
			{
				int16& Edge = Edges[Node][SymbolFor(Key[I])];
				if (Edge == 0)
				{
					check(NodeCount < MaxNodes);
					Parent[NodeCount] = int16(Node);
					Edge = int16(NodeCount++);
				}
				Node = Edge;
			}
			return Node;
		}

		// Symbol 0 stands for every character that no key holds before its "="; it leads nowhere.
		int16 Edges[MaxNodes][MaxSymbols] = {};
		int16 Parent[MaxNodes] = {};
		int16 EndingFirst[MaxNodes] = {};
		int16 EndingCount[MaxNodes] = {};
		uint8 SymbolOf[128] = {};
		int32 SymbolCount = 1;
		int32 NodeCount = 1;
		TArray<FKey> Keys;
	};

	struct FPinField
	{
		int32 Start = 0;
		int32 End = 0;
		EPinFieldKind Kind = EPinFieldKind::None;
	};

	/** What the one-pass compaction learns of a record before it writes anything. */
	struct FPinRecordScan
	{
		TArray<FPinField, TInlineAllocator<48>> Fields;
		int32 ListOpen = INDEX_NONE;
		int32 ListClose = INDEX_NONE;
		bool bHiddenTrue = false;
		bool bAdvancedViewTrue = false;
		bool bLinked = false;
		FString DefaultValue;
		FString AutoDefault;
	};

	/**
	 * Phase one of the one-pass compaction: a forward pass that splits the record's field list outside
	 * quoted values and notes the keys it meets. It fails when the record is not a plain field list:
	 * a second list, an unclosed quote or parenthesis, a removable text or key that does not stand as
	 * a whole top-level field, or a repeated key.
	 */
	class FPinRecordScanner
	{
	public:
		FPinRecordScanner(const FString& InLine, FPinRecordScan& InScan)
			: Line(InLine)
			, Data(*InLine)
			, Length(InLine.Len())
			, Scan(InScan)
		{
		}

		bool Run()
		{
			static const TCHAR Separators[] = {TEXT('('), TEXT(')'), TEXT(','), TEXT('"'), TEXT('\\'), TEXT('=')};
			for (int32 I = 0; I < Length; ++I)
			{
				// Every other character changes nothing but ends a run of backslashes.
				const int32 Next = FindFirstOf(Data, I, Length, Separators);
				if (Next != I)
				{
					Backslashes = 0;
					I = Next;
					if (I == Length)
					{
						break;
					}
				}
				const TCHAR C = Data[I];
				if (C == TEXT('=') && EndsExportPathKey(I))
				{
					bSawExportPath = true;
					return false;
				}
				if (!bInQuote && !ReadOutsideQuotes(C, I))
				{
					return false;
				}
				if (C == TEXT('"') && (Backslashes % 2) == 0)
				{
					bInQuote = !bInQuote;
				}
				Backslashes = C == TEXT('\\') ? Backslashes + 1 : 0;
			}
			return !bInQuote && Depth == 0 && Scan.ListOpen != INDEX_NONE;
		}

		/** The record holds "ExportPath=" (quoted or not): it must be cut there first. */
		bool bSawExportPath = false;

	private:
		/** Whether "ExportPath" (letter case ignored) stands right before the "=" at Equals. */
		bool EndsExportPathKey(int32 Equals) const
		{
			static const TCHAR* const Key = TEXT("ExportPath");
			constexpr int32 KeyLen = 10;
			return Equals >= KeyLen && (Data[Equals - 1] | 0x20) == TEXT('h') && FCString::Strnicmp(Data + Equals - KeyLen, Key, KeyLen) == 0;
		}

		bool ReadOutsideQuotes(TCHAR C, int32 I)
		{
			if (C == TEXT('='))
			{
				return NoteKeysAt(I);
			}
			if (C == TEXT('('))
			{
				return OpenParenthesis(I);
			}
			if (C == TEXT(')'))
			{
				return CloseParenthesis(I);
			}
			if (C == TEXT(',') && Depth == 1)
			{
				if (!CloseField(I))
				{
					return false;
				}
				StartField(I + 1);
			}
			return true;
		}

		/**
		 * Notes every key whose "=" is Data[Equals], in the order of their starts. The text before a
		 * key's "=" holds no separator, parenthesis or quote, so the scan's state there is the state
		 * at the key's start.
		 */
		bool NoteKeysAt(int32 Equals)
		{
			FPinFieldKeyIndex::FMatch Matches[FPinFieldKeyIndex::MaxMatches];
			const int32 Count = Keys.MatchesAt(Data, Equals, Length, Matches);
			for (int32 Index = 0; Index < Count; ++Index)
			{
				if (!NoteKey(Matches[Index]))
				{
					return false;
				}
			}
			return true;
		}

		bool NoteKey(const FPinFieldKeyIndex::FMatch& Match)
		{
			const int32 I = Match.Start;
			switch (Match.Kind)
			{
			case EPinFieldKind::HiddenTrue:
				Scan.bHiddenTrue = true;
				return true;
			case EPinFieldKind::AdvancedViewTrue:
				Scan.bAdvancedViewTrue = true;
				return true;
			case EPinFieldKind::LinkedTo:
				Scan.bLinked = true;
				return true;
			case EPinFieldKind::DefaultValue:
				// The value key is only looked up right after a separator.
				if (!(I > 0 && (Data[I - 1] == TEXT(',') || Data[I - 1] == TEXT('('))))
				{
					return true;
				}
				break;
			default:
				break;
			}
			if (Depth != 1 || I != FieldStart || FieldKind != EPinFieldKind::None)
			{
				return false;
			}
			FieldKind = Match.Kind;
			FieldKeyLen = Match.Len;
			return true;
		}

		bool OpenParenthesis(int32 I)
		{
			if (++Depth == 1)
			{
				if (Scan.ListOpen != INDEX_NONE)
				{
					return false;
				}
				Scan.ListOpen = I;
				StartField(I + 1);
			}
			return true;
		}

		bool CloseParenthesis(int32 I)
		{
			if (Depth == 0)
			{
				return false;
			}
			if (Depth == 1)
			{
				if (!CloseField(I))
				{
					return false;
				}
				Scan.ListClose = I;
			}
			--Depth;
			return true;
		}

		void StartField(int32 Start)
		{
			FieldStart = Start;
			FieldKind = EPinFieldKind::None;
		}

		/** Ends the current field at End; a key must make up the whole field, its value included. */
		bool CloseField(int32 End)
		{
			Scan.Fields.Add({FieldStart, End, FieldKind});
			if (FieldKind == EPinFieldKind::None)
			{
				return true;
			}
			if (FieldKind == EPinFieldKind::Default)
			{
				return End - FieldStart == FieldKeyLen;
			}
			if (++KeyCounts[int32(FieldKind)] > 1)
			{
				return false;
			}
			int32 ValueEnd = 0;
			FString Value = SorvanixT3DText::ReadValueAt(Line, FieldStart + FieldKeyLen, ValueEnd);
			if (FieldKind == EPinFieldKind::DefaultValue)
			{
				Scan.DefaultValue = MoveTemp(Value);
			}
			else if (FieldKind == EPinFieldKind::AutoDefault)
			{
				Scan.AutoDefault = MoveTemp(Value);
			}
			return ValueEnd == End;
		}

		const FPinFieldKeyIndex& Keys = FPinFieldKeyIndex::Get();
		const FString& Line;
		const TCHAR* Data;
		int32 Length;
		FPinRecordScan& Scan;
		int32 FieldStart = INDEX_NONE;
		EPinFieldKind FieldKind = EPinFieldKind::None;
		int32 FieldKeyLen = 0;
		int32 Depth = 0;
		int32 Backslashes = 0;
		bool bInQuote = false;
		int32 KeyCounts[CountedKinds] = {};
	};

	/**
	 * A split struct pin is hidden, yet its record names the member pins and holds their identity:
	 * a paste of the text without it would lose the split and the members' values.
	 */
	bool IsSplitParent(const FString& Line)
	{
		return HasKeyOutsideQuotes(Line, TEXT("SubPins="));
	}

	/** Phase two: a hidden pin (not a split one), or an unlinked advanced-view pin that still holds its generated default, says nothing. */
	bool IsRecordDropped(const FString& Line, const FPinRecordScan& Scan)
	{
		return (Scan.bHiddenTrue && !IsSplitParent(Line)) || (Scan.bAdvancedViewTrue && !Scan.bLinked && Scan.DefaultValue.Equals(Scan.AutoDefault, ESearchCase::IgnoreCase));
	}

	/**
	 * Phase three's output: appends to a text while compacting outside quoted values. Comma and
	 * blank runs shrink to one, a comma before ")" and a blank after "(" go. The quote state follows
	 * every character offered, written or not.
	 */
	class FCompactingWriter
	{
	public:
		FCompactingWriter(FString& InOut, int32 MaxChars)
			: Out(InOut)
		{
			TArray<TCHAR>& Chars = Out.GetCharArray();
			const int32 OldLen = Out.Len();
			Chars.SetNumUninitialized(OldLen + MaxChars + 1, false);
			Begin = Chars.GetData() + OldLen;
			Cursor = Begin;
		}

		FORCEINLINE void Emit(TCHAR C)
		{
			const bool bQuote = C == TEXT('"') && (Backslashes % 2) == 0;
			if (bInQuote)
			{
				*Cursor++ = C;
			}
			else
			{
				const TCHAR Last = Cursor > Begin ? Cursor[-1] : TCHAR(0);
				const bool bRunRepeat = (C == TEXT(',') && Last == TEXT(',')) || (C == TEXT(' ') && (Last == TEXT(' ') || Last == TEXT('(')));
				if (!bRunRepeat)
				{
					if (C == TEXT(')') && Last == TEXT(','))
					{
						--Cursor;
					}
					*Cursor++ = C;
				}
			}
			if (bQuote)
			{
				bInQuote = !bInQuote;
			}
			Backslashes = C == TEXT('\\') ? Backslashes + 1 : 0;
		}

		void EmitRange(const TCHAR* Data, int32 From, int32 To)
		{
			int32 I = From;
			while (I < To)
			{
				// A run of characters that compaction never touches is copied whole; it ends a run of backslashes.
				int32 RunEnd = I;
				while (RunEnd < To && IsUntouched(Data[RunEnd]))
				{
					++RunEnd;
				}
				if (RunEnd > I)
				{
					std::memcpy(Cursor, Data + I, sizeof(TCHAR) * (RunEnd - I));
					Cursor += RunEnd - I;
					Backslashes = 0;
					I = RunEnd;
				}
				if (I < To)
				{
					Emit(Data[I++]);
				}
			}
		}

		/** Ends the text after what was written. */
		void Finish()
		{
			*Cursor = TCHAR(0);
			TArray<TCHAR>& Chars = Out.GetCharArray();
			const int32 NewNum = int32(Cursor - Chars.GetData()) + 1;
			Chars.SetNumUninitialized(NewNum > 1 ? NewNum : 0, false);
		}

	private:
		/** Not a comma, blank, closing parenthesis, quote or backslash: written as it is, whatever the state. */
		static FORCEINLINE bool IsUntouched(TCHAR C)
		{
			return C != TEXT(',') && C != TEXT(' ') && C != TEXT(')') && C != TEXT('"') && C != TEXT('\\');
		}

		FString& Out;
		TCHAR* Begin = nullptr;
		TCHAR* Cursor = nullptr;
		bool bInQuote = false;
		int32 Backslashes = 0;
	};

	/** Phase three: the record without its removable fields, compacted, appended to Out. */
	void WriteCompactedRecord(const FString& Line, const FPinRecordScan& Scan, FString& Out)
	{
		const bool bDropAutoDefault = !Scan.DefaultValue.IsEmpty() && Scan.DefaultValue.Equals(Scan.AutoDefault, ESearchCase::IgnoreCase);
		const TCHAR* Data = *Line;
		FCompactingWriter Writer(Out, Line.Len());
		Writer.EmitRange(Data, 0, Scan.ListOpen + 1);
		bool bFirst = true;
		for (const FPinField& Field : Scan.Fields)
		{
			const bool bDrop = Field.Kind == EPinFieldKind::Default || Field.Kind == EPinFieldKind::ToolTip
				|| Field.Kind == EPinFieldKind::FriendlyName || (Field.Kind == EPinFieldKind::AutoDefault && bDropAutoDefault);
			if (bDrop)
			{
				continue;
			}
			if (!bFirst)
			{
				Writer.Emit(TEXT(','));
			}
			bFirst = false;
			Writer.EmitRange(Data, Field.Start, Field.End);
		}
		Writer.EmitRange(Data, Scan.ListClose, Line.Len());
		Writer.Finish();
	}

	enum class EOnePassResult : uint8
	{
		HasExportPath,
		NotPlain,
		Dropped,
		Compacted,
	};

	/**
	 * The record compacted in one forward pass and appended to Out, or Dropped. NotPlain, Out
	 * unchanged, when the record is not a plain field list: such records take the step-by-step path,
	 * whose result the pass reproduces for every plain list. HasExportPath, Out unchanged, when the
	 * pass met an export path, which the record loses before anything else.
	 */
	EOnePassResult CompactPinRecordInOnePass(const FString& Line, FString& Out)
	{
		FPinRecordScan Scan;
		FPinRecordScanner Scanner(Line, Scan);
		if (!Scanner.Run())
		{
			return Scanner.bSawExportPath ? EOnePassResult::HasExportPath : EOnePassResult::NotPlain;
		}
		if (IsRecordDropped(Line, Scan))
		{
			return EOnePassResult::Dropped;
		}
		WriteCompactedRecord(Line, Scan, Out);
		return EOnePassResult::Compacted;
	}
}


namespace
{
	/**
	 * Where "ExportPath=" starts in Data[First, Last), letter case ignored, or INDEX_NONE. A skip
	 * search: the text's character under the key's last one tells how far the key can move on, so
	 * most characters are never looked at.
	 */
	int32 FindExportPath(const TCHAR* Data, int32 First, int32 Last)
	{
		static const TCHAR* const Key = TEXT("ExportPath=");
		constexpr int32 KeyLen = 11;
		static const TArray<uint8> Skips = []()
		{
			TArray<uint8> Table;
			Table.Init(uint8(KeyLen), 128);
			for (int32 I = 0; I + 1 < KeyLen; ++I)
			{
				Table[FChar::ToLower(Key[I])] = uint8(KeyLen - 1 - I);
				Table[FChar::ToUpper(Key[I])] = uint8(KeyLen - 1 - I);
			}
			return Table;
		}();
		const uint8* Skip = Skips.GetData();
		for (int32 I = First; I + KeyLen <= Last;)
		{
			const TCHAR Under = Data[I + KeyLen - 1];
			if (Under == TEXT('=') && FCString::Strnicmp(Data + I, Key, KeyLen) == 0)
			{
				return I;
			}
			// No character outside ASCII lower-cases into the key, so such a character skips it whole.
			I += Under < 128 ? Skip[Under] : KeyLen;
		}
		return INDEX_NONE;
	}

	/** The index of the first carriage return or line feed in Data at or after From, else Length. */
	int32 FindLineEnd(const TCHAR* Data, int32 From, int32 Length)
	{
		static const TCHAR LineBreaks[] = {TEXT('\r'), TEXT('\n')};
		return FindFirstOf(Data, From, Length, LineBreaks);
	}

	bool IsPinRecord(const FString& Line)
	{
		return Line.StartsWith(TEXT("CustomProperties Pin"));
	}

	/** Cuts the line before its first "ExportPath=", and the blanks before that; true when there was one. */
	bool CutExportPath(FString& Line)
	{
		const int32 ExportPath = FindExportPath(*Line, 0, Line.Len());
		if (ExportPath == INDEX_NONE)
		{
			return false;
		}
		Line.LeftInline(ExportPath, false);
		Line.TrimEndInline();
		return true;
	}

	/**
	 * The next line of Data from LineStart on, trimmed, into Line; false when no line is left. Lines
	 * end at any carriage return or line feed; blank lines are skipped. The line is cut before its
	 * export path, except a pin record, whose compaction does that.
	 */
	bool ReadNextStripLine(const TCHAR* Data, int32 Length, int32& LineStart, FString& Line)
	{
		while (LineStart < Length)
		{
			const int32 LineEnd = FindLineEnd(Data, LineStart, Length);
			int32 First = LineStart;
			int32 Last = LineEnd;
			LineStart = LineEnd + 1;
			while (First < Last && FChar::IsWhitespace(Data[First]))
			{
				++First;
			}
			while (Last > First && FChar::IsWhitespace(Data[Last - 1]))
			{
				--Last;
			}
			if (First == Last)
			{
				continue;
			}
			Line.Reset(Last - First);
			Line.Append(Data + First, Last - First);
			// A pin record's own pass notices an export path (one can only stand after the record's
			// opening words); every other line is cut here.
			if (!IsPinRecord(Line))
			{
				CutExportPath(Line);
			}
			return true;
		}
		return false;
	}

	/** A pin record the single pass cannot take, dropped or compacted one step after the other; true when written. */
	bool StripPinRecordStepByStep(FString& Line, FString& Result)
	{
		if (HasKeyOutsideQuotes(Line, TEXT("bHidden=True")) && !IsSplitParent(Line))
		{
			return false;
		}
		if (HasKeyOutsideQuotes(Line, TEXT("bAdvancedView=True")) && !HasKeyOutsideQuotes(Line, TEXT("LinkedTo=")))
		{
			const FString DefaultValue = SorvanixT3D::Record::ReadField(Line, TEXT("DefaultValue="));
			const FString AutoDefault = SorvanixT3D::Record::ReadField(Line, TEXT("AutogeneratedDefaultValue="));
			if (DefaultValue.Equals(AutoDefault, ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		SorvanixT3D::Record::CompactPinRecord(Line);
		Result += Line;
		return true;
	}

	/** Appends one trimmed line as the stripped text has it: dropped, a compacted pin record, or indented. */
	void StripLine(FString& Line, FString& Result)
	{
		if (Line.StartsWith(TEXT("bCommentBubblePinned=")) || Line.StartsWith(TEXT("bCommentBubbleVisible=")))
		{
			return;
		}
		if (Line.StartsWith(TEXT("NodeComment=")) && Line.Contains(GetDisabledNodeComment()))
		{
			return;
		}
		if (IsPinRecord(Line))
		{
			EOnePassResult OnePass = CompactPinRecordInOnePass(Line, Result);
			// A pass that stopped at what it cannot take may not have reached an export path.
			const bool bMayHoldExportPath = OnePass == EOnePassResult::HasExportPath || OnePass == EOnePassResult::NotPlain;
			if (bMayHoldExportPath && CutExportPath(Line))
			{
				OnePass = CompactPinRecordInOnePass(Line, Result);
			}
			const bool bWritten = OnePass == EOnePassResult::Compacted
				|| (OnePass == EOnePassResult::NotPlain && StripPinRecordStepByStep(Line, Result));
			if (bWritten)
			{
				Result.AppendChar(TEXT('\n'));
			}
			return;
		}
		if (Line.StartsWith(TEXT("AdvancedPinDisplay=")))
		{
			return;
		}
		Result += TEXT("   ");
		Result += Line;
		Result.AppendChar(TEXT('\n'));
	}
}

FString SorvanixT3D::StripT3D(const FString& T3D)
{
	FString Result;
	Result.Reserve(T3D.Len() / 3);
	AppendStrippedT3D(T3D, Result);
	return Result;
}

void SorvanixT3D::AppendStrippedT3D(const FString& T3D, FString& Out)
{
	// Lines are stripped one by one, each on its own: text appended after a complete line strips as it would alone.
	FString Line;
	int32 LineStart = 0;
	while (ReadNextStripLine(*T3D, T3D.Len(), LineStart, Line))
	{
		StripLine(Line, Out);
	}
}

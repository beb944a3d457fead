#include "SorvanixT3D.h"
#include "SorvanixT3DText.h"

#include "Misc/CString.h"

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
	/** What a text found at the start of a record field means to the compaction. */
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

	struct FPinFieldKey
	{
		const TCHAR* Text;
		int32 Len;
		EPinFieldKind Kind;
		TCHAR First;
	};

	/** Every text the compaction acts on (removable defaults and the keys whose values it reads), grouped by first letter. */
	struct FPinFieldKeyTable
	{
		TArray<FPinFieldKey> Keys;
		/** Per lower-case ASCII letter, the range of Keys starting with it. */
		int32 First[26] = {};
		int32 Last[26] = {};
	};

	const FPinFieldKeyTable& GetPinFieldKeyTable()
	{
		static const FPinFieldKeyTable Table = []()
		{
			TArray<FPinFieldKey> Result;
			for (const FDefaultFieldText& Text : GetDefaultFieldTexts())
			{
				Result.Add({*Text.Bare, Text.Bare.Len(), EPinFieldKind::Default, FChar::ToLower(Text.Bare[0])});
			}
			const auto AddKey = [&Result](const TCHAR* Text, EPinFieldKind Kind)
			{
				Result.Add({Text, FCString::Strlen(Text), Kind, FChar::ToLower(Text[0])});
			};
			AddKey(TEXT("PinToolTip="), EPinFieldKind::ToolTip);
			AddKey(TEXT("PinFriendlyName="), EPinFieldKind::FriendlyName);
			AddKey(TEXT("AutogeneratedDefaultValue="), EPinFieldKind::AutoDefault);
			AddKey(TEXT("DefaultValue="), EPinFieldKind::DefaultValue);
			AddKey(TEXT("bHidden=True"), EPinFieldKind::HiddenTrue);
			AddKey(TEXT("bAdvancedView=True"), EPinFieldKind::AdvancedViewTrue);
			AddKey(TEXT("LinkedTo="), EPinFieldKind::LinkedTo);
			Result.Sort([](const FPinFieldKey& A, const FPinFieldKey& B)
			{
				return A.First < B.First;
			});
			FPinFieldKeyTable Built;
			Built.Keys = Result;
			for (int32 Index = 0; Index < Result.Num(); ++Index)
			{
				const int32 Letter = int32(Result[Index].First) - int32('a');
				if (Built.Last[Letter] == 0)
				{
					Built.First[Letter] = Index;
				}
				Built.Last[Letter] = Index + 1;
			}
			return Built;
		}();
		return Table;
	}

	struct FPinField
	{
		int32 Start = 0;
		int32 End = 0;
		EPinFieldKind Kind = EPinFieldKind::None;
		FString Value;
	};

	enum class EOnePassResult : uint8
	{
		NotPlain,
		Dropped,
		Compacted,
	};

	/**
	 * One forward pass over a pin record: splits the field list outside quoted values, decides
	 * whether the record is dropped, drops the removable fields and compacts separators and blanks
	 * outside quoted values while writing Out. NotPlain, Out holding nothing useful, when the record is
	 * not a plain field list (a second list, an unclosed quote or parenthesis, a removable text or
	 * key that does not stand as a whole top-level field, a repeated key): such records take the
	 * step-by-step path, whose result the pass reproduces for every plain list.
	 */
	EOnePassResult CompactPinRecordInOnePass(const FString& Line, FString& Out)
	{
		const FPinFieldKeyTable& KeyTable = GetPinFieldKeyTable();
		const TCHAR* Data = *Line;
		const int32 Length = Line.Len();

		TArray<FPinField, TInlineAllocator<48>> Fields;
		int32 ListOpen = INDEX_NONE;
		int32 ListClose = INDEX_NONE;
		int32 FieldStart = INDEX_NONE;
		EPinFieldKind FieldKind = EPinFieldKind::None;
		int32 FieldKeyLen = 0;
		int32 Depth = 0;
		int32 Backslashes = 0;
		bool bInQuote = false;
		int32 KeyCounts[6] = {};
		bool bHiddenTrue = false;
		bool bAdvancedViewTrue = false;
		bool bLinked = false;

		const auto CloseField = [&](int32 End) -> bool
		{
			FPinField& Field = Fields.AddDefaulted_GetRef();
			Field.Start = FieldStart;
			Field.End = End;
			Field.Kind = FieldKind;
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
			Field.Value = SorvanixT3DText::ReadValueAt(Line, FieldStart + FieldKeyLen, ValueEnd);
			return ValueEnd == End;
		};

		for (int32 I = 0; I < Length; ++I)
		{
			const TCHAR C = Data[I];
			if (!bInQuote)
			{
				const TCHAR Lower = FChar::ToLower(C);
				const int32 Letter = int32(Lower) - int32('a');
				const int32 KeysBegin = (Letter >= 0 && Letter < 26) ? KeyTable.First[Letter] : 0;
				const int32 KeysEnd = (Letter >= 0 && Letter < 26) ? KeyTable.Last[Letter] : 0;
				for (int32 KeyIndex = KeysBegin; KeyIndex < KeysEnd; ++KeyIndex)
				{
					const FPinFieldKey& Key = KeyTable.Keys[KeyIndex];
					if (I + Key.Len > Length || FCString::Strnicmp(Data + I, Key.Text, Key.Len) != 0)
					{
						continue;
					}
					if (Key.Kind == EPinFieldKind::HiddenTrue || Key.Kind == EPinFieldKind::AdvancedViewTrue || Key.Kind == EPinFieldKind::LinkedTo)
					{
						bHiddenTrue |= Key.Kind == EPinFieldKind::HiddenTrue;
						bAdvancedViewTrue |= Key.Kind == EPinFieldKind::AdvancedViewTrue;
						bLinked |= Key.Kind == EPinFieldKind::LinkedTo;
						continue;
					}
					// The value key is only looked up right after a separator.
					if (Key.Kind == EPinFieldKind::DefaultValue && !(I > 0 && (Data[I - 1] == TEXT(',') || Data[I - 1] == TEXT('('))))
					{
						continue;
					}
					if (Depth != 1 || I != FieldStart || FieldKind != EPinFieldKind::None)
					{
						return EOnePassResult::NotPlain;
					}
					FieldKind = Key.Kind;
					FieldKeyLen = Key.Len;
				}
				if (C == TEXT('('))
				{
					if (++Depth == 1)
					{
						if (ListOpen != INDEX_NONE)
						{
							return EOnePassResult::NotPlain;
						}
						ListOpen = I;
						FieldStart = I + 1;
						FieldKind = EPinFieldKind::None;
					}
				}
				else if (C == TEXT(')'))
				{
					if (Depth == 0)
					{
						return EOnePassResult::NotPlain;
					}
					if (Depth == 1)
					{
						if (!CloseField(I))
						{
							return EOnePassResult::NotPlain;
						}
						ListClose = I;
					}
					--Depth;
				}
				else if (C == TEXT(',') && Depth == 1)
				{
					if (!CloseField(I))
					{
						return EOnePassResult::NotPlain;
					}
					FieldStart = I + 1;
					FieldKind = EPinFieldKind::None;
				}
			}
			if (C == TEXT('"') && (Backslashes % 2) == 0)
			{
				bInQuote = !bInQuote;
			}
			Backslashes = C == TEXT('\\') ? Backslashes + 1 : 0;
		}
		if (bInQuote || Depth != 0 || ListOpen == INDEX_NONE)
		{
			return EOnePassResult::NotPlain;
		}

		FString DefaultValue;
		FString AutoDefault;
		for (const FPinField& Field : Fields)
		{
			if (Field.Kind == EPinFieldKind::DefaultValue)
			{
				DefaultValue = Field.Value;
			}
			else if (Field.Kind == EPinFieldKind::AutoDefault)
			{
				AutoDefault = Field.Value;
			}
		}
		// An advanced-view pin without links that still holds its generated default says nothing.
		if (bHiddenTrue || (bAdvancedViewTrue && !bLinked && DefaultValue.Equals(AutoDefault, ESearchCase::IgnoreCase)))
		{
			return EOnePassResult::Dropped;
		}
		const bool bDropAutoDefault = !DefaultValue.IsEmpty() && DefaultValue.Equals(AutoDefault, ESearchCase::IgnoreCase);

		// Compaction while writing: comma and blank runs shrink to one, a comma before ")" and a
		// blank after "(" go; all of it only outside quoted values.
		Out.Reset(Length);
		bool bOutInQuote = false;
		int32 OutBackslashes = 0;
		const auto Emit = [&](TCHAR C)
		{
			const bool bQuote = C == TEXT('"') && (OutBackslashes % 2) == 0;
			const TCHAR Last = Out.Len() > 0 ? Out[Out.Len() - 1] : TCHAR(0);
			bool bKeep = true;
			if (!bOutInQuote)
			{
				if ((C == TEXT(',') && Last == TEXT(',')) || (C == TEXT(' ') && (Last == TEXT(' ') || Last == TEXT('('))))
				{
					bKeep = false;
				}
				else if (C == TEXT(')') && Last == TEXT(','))
				{
					Out.LeftChopInline(1);
				}
			}
			if (bKeep)
			{
				Out.AppendChar(C);
			}
			if (bQuote)
			{
				bOutInQuote = !bOutInQuote;
			}
			OutBackslashes = C == TEXT('\\') ? OutBackslashes + 1 : 0;
		};

		for (int32 I = 0; I <= ListOpen; ++I)
		{
			Emit(Data[I]);
		}
		bool bFirst = true;
		for (const FPinField& Field : Fields)
		{
			const bool bDrop = Field.Kind == EPinFieldKind::Default || Field.Kind == EPinFieldKind::ToolTip
				|| Field.Kind == EPinFieldKind::FriendlyName || (Field.Kind == EPinFieldKind::AutoDefault && bDropAutoDefault);
			if (bDrop)
			{
				continue;
			}
			if (!bFirst)
			{
				Emit(TEXT(','));
			}
			bFirst = false;
			for (int32 I = Field.Start; I < Field.End; ++I)
			{
				Emit(Data[I]);
			}
		}
		for (int32 I = ListClose; I < Length; ++I)
		{
			Emit(Data[I]);
		}
		return EOnePassResult::Compacted;
	}
}

FString SorvanixT3D::StripT3D(const FString& T3D)
{
	FString Result;
	Result.Reserve(T3D.Len() / 3);

	static const FString ExportPathKey(TEXT("ExportPath="));
	const TCHAR* const Data = *T3D;
	const int32 Length = T3D.Len();
	FString Line;
	FString Compacted;
	int32 LineStart = 0;
	while (LineStart < Length)
	{
		// Lines end at any carriage return or line feed; blank lines and the blanks around a line go.
		int32 LineEnd = LineStart;
		while (LineEnd < Length && Data[LineEnd] != TEXT('\r') && Data[LineEnd] != TEXT('\n'))
		{
			++LineEnd;
		}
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
		for (int32 I = First; I + ExportPathKey.Len() <= Last; ++I)
		{
			if ((Data[I] == TEXT('E') || Data[I] == TEXT('e')) && FCString::Strnicmp(Data + I, *ExportPathKey, ExportPathKey.Len()) == 0)
			{
				Last = I;
				while (Last > First && FChar::IsWhitespace(Data[Last - 1]))
				{
					--Last;
				}
				break;
			}
		}
		Line.Reset(Last - First);
		Line.Append(Data + First, Last - First);

		if (Line.StartsWith(TEXT("bCommentBubblePinned=")) || Line.StartsWith(TEXT("bCommentBubbleVisible=")))
		{
			continue;
		}
		if (Line.StartsWith(TEXT("NodeComment=")) && Line.Contains(GetDisabledNodeComment()))
		{
			continue;
		}
		if (Line.StartsWith(TEXT("CustomProperties Pin")))
		{
			const EOnePassResult OnePass = CompactPinRecordInOnePass(Line, Compacted);
			if (OnePass == EOnePassResult::Dropped)
			{
				continue;
			}
			if (OnePass == EOnePassResult::Compacted)
			{
				Result += Compacted;
				Result.AppendChar(TEXT('\n'));
				continue;
			}
			if (HasKeyOutsideQuotes(Line, TEXT("bHidden=True")))
			{
				continue;
			}
			if (HasKeyOutsideQuotes(Line, TEXT("bAdvancedView=True")) && !HasKeyOutsideQuotes(Line, TEXT("LinkedTo=")))
			{
				const FString DefaultValue = Record::ReadField(Line, TEXT("DefaultValue="));
				const FString AutoDefault = Record::ReadField(Line, TEXT("AutogeneratedDefaultValue="));
				if (DefaultValue.Equals(AutoDefault, ESearchCase::IgnoreCase))
				{
					continue;
				}
			}
			Record::CompactPinRecord(Line);
			Result += Line;
			Result.AppendChar(TEXT('\n'));
			continue;
		}
		if (Line.StartsWith(TEXT("AdvancedPinDisplay=")))
		{
			continue;
		}
		Result += TEXT("   ");
		Result += Line;
		Result.AppendChar(TEXT('\n'));
	}
	return Result;
}

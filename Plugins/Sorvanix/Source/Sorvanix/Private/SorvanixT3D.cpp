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

	void CompactPinRecord(FString& PinRecord)
	{
		using namespace SorvanixT3D::Record;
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
}

FString SorvanixT3D::StripT3D(const FString& T3D)
{
	FString Result;
	Result.Reserve(T3D.Len() / 3);

	TArray<FString> Lines;
	T3D.ParseIntoArrayLines(Lines, true);
	for (FString& Line : Lines)
	{
		Line.TrimStartAndEndInline();
		if (Line.IsEmpty())
		{
			continue;
		}

		const int32 ExportPathPos = Line.Find(TEXT("ExportPath="));
		if (ExportPathPos != INDEX_NONE)
		{
			Line.LeftInline(ExportPathPos);
			Line.TrimEndInline();
		}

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
			CompactPinRecord(Line);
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

#include "Reading/SorvanixT3D.h"
#include "Reading/SorvanixT3DText.h"


namespace
{
	FString LineExcerpt(const FString& Line)
	{
		return Line.Left(160);
	}

	// Text after Key up to the next "," or ")" or the end of the line, trimmed.
	FString ReadBareAfter(const FString& Line, int32 ValueStart)
	{
		int32 End = ValueStart;
		while (End < Line.Len() && Line[End] != TEXT(',') && Line[End] != TEXT(')'))
		{
			++End;
		}
		return Line.Mid(ValueStart, End - ValueStart).TrimStartAndEnd();
	}

	bool HasBalancedParentheses(const FString& Line)
	{
		int32 Depth = 0;
		bool bSawOpen = false;
		bool bInQuote = false;
		for (int32 I = 0; I < Line.Len(); ++I)
		{
			if (SorvanixT3DText::IsUnescapedQuote(Line, I))
			{
				bInQuote = !bInQuote;
			}
			else if (!bInQuote && Line[I] == TEXT('('))
			{
				++Depth;
				bSawOpen = true;
			}
			else if (!bInQuote && Line[I] == TEXT(')'))
			{
				--Depth;
			}
		}
		return bSawOpen && Depth == 0;
	}

	/** The node block a pin record belongs to, as far as the check of its pin names needs it. */
	struct FNodeBlock
	{
		bool bMacroInstance = false;
		/** The macro graph's name, from the block's MacroGraphReference. */
		FString MacroName;
	};

	/** Follows the node blocks: a block's class and, for a macro instance, the macro it names. */
	void TrackNodeBlock(const FString& Line, FNodeBlock& Block)
	{
		static const FString ReferenceKey(TEXT("MacroGraphReference=("));
		if (Line.StartsWith(TEXT("Begin Object")))
		{
			Block = FNodeBlock();
			static const FString ClassKey(TEXT("Class="));
			const int32 ClassPos = Line.Find(ClassKey);
			if (ClassPos != INDEX_NONE)
			{
				int32 End = Line.Find(TEXT(" "), ESearchCase::CaseSensitive, ESearchDir::FromStart, ClassPos);
				End = End == INDEX_NONE ? Line.Len() : End;
				const FString Class = Line.Mid(ClassPos + ClassKey.Len(), End - ClassPos - ClassKey.Len()).TrimQuotes();
				Block.bMacroInstance = Class.EndsWith(TEXT("K2Node_MacroInstance"));
			}
		}
		else if (Line.StartsWith(TEXT("End Object")))
		{
			Block = FNodeBlock();
		}
		else if (Block.bMacroInstance && Line.StartsWith(ReferenceKey))
		{
			Block.MacroName = SorvanixT3DText::ReadMacroGraphName(Line.Mid(ReferenceKey.Len()));
		}
	}

	/** An empty name is the engine's own only on a macro instance whose macro has an unnamed pin on that side. */
	bool AllowsUnnamedPin(const FString& Line, const FNodeBlock& Block, SorvanixT3D::FUnnamedMacroPinCheck MacroHasUnnamedPin)
	{
		if (!Block.bMacroInstance || Block.MacroName.IsEmpty())
		{
			return false;
		}
		const bool bOutput = Line.Contains(TEXT("Direction=\"EGPD_Output\"")) || Line.Contains(TEXT("Direction=EGPD_Output"));
		return MacroHasUnnamedPin(Block.MacroName, !bOutput);
	}

	/** Text checked without the macro libraries: every empty name is refused. */
	bool NoUnnamedMacroPins(const FString& MacroName, bool bInput)
	{
		(void)MacroName;
		(void)bInput;
		return false;
	}

	/** A PinId a link names, with the node the link says holds it. */
	struct FLinkTarget
	{
		FString NodeName;
		FString PinId;
	};

	/** Checks one pin record; adds its PinId and the PinIds it links to. False with OutError set on failure. */
	bool ValidatePinRecord(const FString& Line, const FNodeBlock& Block, SorvanixT3D::FUnnamedMacroPinCheck MacroHasUnnamedPin,
		TSet<FString>& DefinedPinIds, TArray<FLinkTarget>& ReferencedPinIds, FString& OutError)
	{
		if (!HasBalancedParentheses(Line))
		{
			OutError = FString::Printf(TEXT("Unbalanced parentheses in pin record: %s"), *LineExcerpt(Line));
			return false;
		}

		static const FString PinIdKey(TEXT("PinId="));
		const int32 PinIdPos = Line.Find(PinIdKey);
		const FString PinIdText = PinIdPos == INDEX_NONE ? FString() : ReadBareAfter(Line, PinIdPos + PinIdKey.Len());
		FGuid PinId;
		if (PinIdText.IsEmpty() || !FGuid::Parse(PinIdText, PinId) || !PinId.IsValid())
		{
			OutError = FString::Printf(TEXT("Pin record has a missing or invalid PinId ('%s'): %s"), *PinIdText, *LineExcerpt(Line));
			return false;
		}
		DefinedPinIds.Add(PinId.ToString(EGuidFormats::Digits));

		static const FString QuotedNameKey(TEXT("PinName=\""));
		static const FString NameKey(TEXT("PinName="));
		FString PinName;
		bool bNameClosed = true;
		const int32 QuotedNamePos = Line.Find(QuotedNameKey);
		if (QuotedNamePos != INDEX_NONE)
		{
			const int32 Start = QuotedNamePos + QuotedNameKey.Len();
			const int32 Close = Line.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start);
			bNameClosed = Close != INDEX_NONE;
			if (bNameClosed)
			{
				PinName = Line.Mid(Start, Close - Start);
			}
		}
		else
		{
			const int32 NamePos = Line.Find(NameKey);
			if (NamePos != INDEX_NONE)
			{
				PinName = ReadBareAfter(Line, NamePos + NameKey.Len());
			}
		}
		// The engine leaves a None name out of the record: no PinName is the same unnamed pin as an empty one.
		if (!bNameClosed || (PinName.IsEmpty() && !AllowsUnnamedPin(Line, Block, MacroHasUnnamedPin)))
		{
			OutError = FString::Printf(TEXT("Pin record is missing a non-empty PinName=\"...\": %s"), *LineExcerpt(Line));
			return false;
		}

		static const FString LinkedKey(TEXT("LinkedTo=("));
		const int32 LinkedPos = Line.Find(LinkedKey);
		if (LinkedPos != INDEX_NONE)
		{
			const int32 Start = LinkedPos + LinkedKey.Len();
			const int32 Close = Line.Find(TEXT(")"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start);
			if (Close != INDEX_NONE)
			{
				TArray<FString> Pieces;
				Line.Mid(Start, Close - Start).ParseIntoArray(Pieces, TEXT(","), true);
				for (FString& Piece : Pieces)
				{
					Piece.TrimStartAndEndInline();
					int32 Blank = INDEX_NONE;
					if (!Piece.FindChar(TEXT(' '), Blank))
					{
						continue;
					}
					FGuid Target;
					if (FGuid::Parse(Piece.Mid(Blank + 1).TrimStartAndEnd(), Target) && Target.IsValid())
					{
						ReferencedPinIds.Add({Piece.Left(Blank), Target.ToString(EGuidFormats::Digits)});
					}
				}
			}
		}
		return true;
	}
}

bool SorvanixT3D::ValidateT3DForImport(const FString& T3D, TFunctionRef<void(TSet<FString>&)> CollectGraphPinIds, FString& OutError)
{
	return ValidateT3DForImport(T3D, CollectGraphPinIds, NoUnnamedMacroPins, OutError);
}

bool SorvanixT3D::ValidateT3DRecordsAndLinks(const FString& T3D, TFunctionRef<void(TSet<FString>&)> CollectGraphPinIds, FString& OutError)
{
	return ValidateT3DRecordsAndLinks(T3D, CollectGraphPinIds, NoUnnamedMacroPins, OutError);
}

bool SorvanixT3D::ValidateT3DForImport(const FString& T3D, TFunctionRef<void(TSet<FString>&)> CollectGraphPinIds, FUnnamedMacroPinCheck MacroHasUnnamedPin,
	FString& OutError)
{
	return ValidateT3DForImport(T3D, [&CollectGraphPinIds](const TMap<FString, FString>&, TSet<FString>& OutFound) { CollectGraphPinIds(OutFound); }, MacroHasUnnamedPin, OutError);
}

bool SorvanixT3D::ValidateT3DRecordsAndLinks(const FString& T3D, TFunctionRef<void(TSet<FString>&)> CollectGraphPinIds, FUnnamedMacroPinCheck MacroHasUnnamedPin,
	FString& OutError)
{
	return ValidateT3DRecordsAndLinks(T3D, [&CollectGraphPinIds](const TMap<FString, FString>&, TSet<FString>& OutFound) { CollectGraphPinIds(OutFound); }, MacroHasUnnamedPin, OutError);
}

bool SorvanixT3D::ValidateT3DForImport(const FString& T3D, FFindGraphPinIds FindGraphPinIds, FUnnamedMacroPinCheck MacroHasUnnamedPin, FString& OutError)
{
	const TArray<FPlaceholderSpan> Leftover = FindPlaceholders(T3D, true);
	if (Leftover.Num() > 0)
	{
		OutError = FString::Printf(TEXT("T3D contains an unresolved placeholder '%s'. Every LINK_/GUID_/NODEREF_/ID_ token must be defined in this write call; a forward reference to an existing node must use edit_blueprint instead."),
			*T3D.Mid(Leftover[0].Begin, Leftover[0].End - Leftover[0].Begin));
		return false;
	}
	return ValidateT3DRecordsAndLinks(T3D, FindGraphPinIds, MacroHasUnnamedPin, OutError);
}

namespace
{
	/** Checks every pin record in text order; gathers the PinIds the records define and those their links name. */
	bool ValidatePinRecords(const FString& T3D, SorvanixT3D::FUnnamedMacroPinCheck MacroHasUnnamedPin, TSet<FString>& DefinedPinIds, TArray<FLinkTarget>& ReferencedPinIds,
		FString& OutError)
	{
		TArray<FString> Lines;
		T3D.ParseIntoArrayLines(Lines, true);
		FNodeBlock Block;
		for (FString& Line : Lines)
		{
			Line.TrimStartAndEndInline();
			TrackNodeBlock(Line, Block);
			if (Line.StartsWith(TEXT("CustomProperties Pin")) && !ValidatePinRecord(Line, Block, MacroHasUnnamedPin, DefinedPinIds, ReferencedPinIds, OutError))
			{
				return false;
			}
		}
		return true;
	}
}

bool SorvanixT3D::ValidateT3DRecords(const FString& T3D, FUnnamedMacroPinCheck MacroHasUnnamedPin, FString& OutError)
{
	TSet<FString> DefinedPinIds;
	TArray<FLinkTarget> ReferencedPinIds;
	return ValidatePinRecords(T3D, MacroHasUnnamedPin, DefinedPinIds, ReferencedPinIds, OutError);
}

bool SorvanixT3D::ValidateT3DRecordsAndLinks(const FString& T3D, FFindGraphPinIds FindGraphPinIds, FUnnamedMacroPinCheck MacroHasUnnamedPin, FString& OutError)
{
	TSet<FString> DefinedPinIds;
	TArray<FLinkTarget> ReferencedPinIds;
	if (!ValidatePinRecords(T3D, MacroHasUnnamedPin, DefinedPinIds, ReferencedPinIds, OutError))
	{
		return false;
	}

	// Links are checked after all records, so a link may name a pin whose record comes later. The
	// graph is asked only about the links the text does not close itself: a big graph has tens of
	// thousands of pins, and a copied chain links only among its own nodes.
	TArray<FString> LinksOutOfText;
	TMap<FString, FString> Wanted;
	for (const FLinkTarget& Link : ReferencedPinIds)
	{
		if (!DefinedPinIds.Contains(Link.PinId))
		{
			LinksOutOfText.Add(Link.PinId);
			if (!Wanted.Contains(Link.PinId))
			{
				Wanted.Add(Link.PinId, Link.NodeName);
			}
		}
	}
	if (LinksOutOfText.IsEmpty())
	{
		return true;
	}
	TSet<FString> GraphPinIds;
	FindGraphPinIds(Wanted, GraphPinIds);
	for (const FString& PinId : LinksOutOfText)
	{
		if (!GraphPinIds.Contains(PinId))
		{
			OutError = FString::Printf(TEXT("LinkedTo references PinId '%s' which is not defined in this write call and does not exist in the graph. Only link between NEW nodes here; use edit_blueprint to wire to existing nodes."),
				*PinId);
			return false;
		}
	}
	return true;
}

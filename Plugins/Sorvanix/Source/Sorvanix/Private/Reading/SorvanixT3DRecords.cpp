// The node records of a clipboard text as the import will read them: names and classes from each
// top-level "Begin Object" line, links from the node's pin records through the engine's pin reader.

#include "Reading/SorvanixT3D.h"

#include "EdGraph/EdGraphPin.h"
#include "Templates/UniquePtr.h"
#include "UObject/Class.h"
#include "UObject/ObjectText.h"

namespace
{
	const TCHAR* const PinRecordPrefix = TEXT("CustomProperties Pin ");
	/** A function entry's, event's or tunnel's record of a pin its user added: its type names objects as a pin record's does. */
	const TCHAR* const UserPinRecordPrefix = TEXT("CustomProperties UserDefinedPin ");

	/** Calls Visit with each line of Text, trimmed, without copying the text into an array of lines. */
	template <typename TVisit>
	void ForEachTrimmedLine(const FString& Text, TVisit&& Visit)
	{
		const TCHAR* At = *Text;
		const TCHAR* const End = At + Text.Len();
		FString Line;
		while (At < End)
		{
			const TCHAR* LineEnd = At;
			while (LineEnd < End && *LineEnd != TEXT('\n') && *LineEnd != TEXT('\r'))
			{
				++LineEnd;
			}
			const TCHAR* First = At;
			const TCHAR* Last = LineEnd;
			while (First < Last && (*First == TEXT(' ') || *First == TEXT('\t')))
			{
				++First;
			}
			while (Last > First && (Last[-1] == TEXT(' ') || Last[-1] == TEXT('\t')))
			{
				--Last;
			}
			Line = FString(int32(Last - First), First);
			Visit(Line);
			At = LineEnd;
			while (At < End && (*At == TEXT('\n') || *At == TEXT('\r')))
			{
				++At;
			}
		}
	}

	UClass* FindRecordClass(const FString& ClassPath)
	{
		return ClassPath.IsEmpty() ? nullptr : UClass::TryFindTypeSlow<UClass>(ClassPath);
	}

	/** The PinId a pin record gives, read without the whole record; invalid when it has none. */
	FGuid ReadPinId(const FString& Line)
	{
		const int32 At = Line.Find(TEXT("PinId="), ESearchCase::IgnoreCase);
		if (At == INDEX_NONE)
		{
			return FGuid();
		}
		int32 End = At + 6;
		while (End < Line.Len() && Line[End] != TEXT(',') && Line[End] != TEXT(')'))
		{
			++End;
		}
		FGuid PinId;
		FGuid::Parse(Line.Mid(At + 6, End - At - 6).TrimStartAndEnd(), PinId);
		return PinId;
	}

	/** A property line "Key=Value" of the node itself. */
	void NoteProperty(const FString& Line, SorvanixT3D::FNodeRecord& Record)
	{
		int32 Equals = INDEX_NONE;
		if (Line.FindChar(TEXT('='), Equals) && Equals > 0)
		{
			Record.Properties.Emplace(Line.Left(Equals).TrimEnd(), Line.Mid(Equals + 1).TrimStart());
		}
	}

	/** The objects a pin record names: in its type (its own, its value type's, its member's parent) and as its default object. */
	void NotePinObjects(const FString& Line, SorvanixT3D::FNodeRecord& Record)
	{
		struct FObjectField
		{
			const TCHAR* Key;
			bool bDefault;
		};
		static const FObjectField Fields[] = {
			{TEXT("PinType.PinSubCategoryObject="), false},
			// A user-defined pin's record gives its type as a structure: "PinType=(PinCategory=...,PinSubCategoryObject=...)".
			{TEXT("PinSubCategoryObject="), false},
			{TEXT("TerminalSubCategoryObject="), false},
			{TEXT("MemberParent="), false},
			{TEXT("DefaultObject="), true},
		};
		// The engine writes no PinName for a pin named None (a macro's unnamed exec input).
		FString PinName = SorvanixT3D::Record::ReadField(Line, TEXT("PinName="));
		if (PinName.IsEmpty())
		{
			PinName = TEXT("None");
		}
		for (const FObjectField& Field : Fields)
		{
			FString Object = SorvanixT3D::Record::ReadField(Line, Field.Key);
			Object.TrimStartAndEndInline();
			if (!Object.IsEmpty() && !Object.TrimQuotes().Equals(TEXT("None"), ESearchCase::IgnoreCase))
			{
				Record.PinObjects.Add({PinName, Object, Field.bDefault});
			}
		}
	}

	/** The links of one pin record, read as the import reads them; false when the record lists none or is broken. */
	bool ReadPinLinks(UEdGraphPin& Scratch, const FString& Line, SorvanixT3D::FRecordedPinLinks& Out)
	{
		if (!Scratch.ImportTextItem(*Line + FCString::Strlen(PinRecordPrefix)) || Scratch.PendingLinks.Num() == 0)
		{
			return false;
		}
		Out.PinId = Scratch.PinId;
		Out.Links.Reset(Scratch.PendingLinks.Num());
		for (const UEdGraphPin::FPendingLink& Link : Scratch.PendingLinks)
		{
			Out.Links.Add({Link.NodeName, Link.PinId});
		}
		return true;
	}
}

TArray<SorvanixT3D::FNodeRecord> SorvanixT3D::ReadNodeRecords(const FString& T3D)
{
	TArray<FNodeRecord> Records;
	// The record reader fills a pin that belongs to no node; the reading never reaches a graph.
	const TUniquePtr<UEdGraphPin> Scratch(UEdGraphPin::CreatePin(nullptr));
	int32 Depth = 0;
	int32 Current = INDEX_NONE;
	FRecordedPinLinks PinLinks;
	ForEachTrimmedLine(T3D, [&](const FString& Line)
	{
		if (Line.StartsWith(TEXT("Begin Object")))
		{
			if (Depth++ == 0)
			{
				FNodeRecord Record;
				ObjectText::ParseAttribute(Line, TEXT("Name"), Record.Name);
				ObjectText::ParseAttribute(Line, TEXT("Class"), Record.ClassPath);
				// A block without a class declares again an object named before: still the same node.
				Current = Record.ClassPath.IsEmpty() ? Records.IndexOfByPredicate([&Record](const FNodeRecord& Earlier) { return Earlier.Name == Record.Name; }) : INDEX_NONE;
				if (Current == INDEX_NONE)
				{
					Record.Class = FindRecordClass(Record.ClassPath);
					Current = Records.Add(MoveTemp(Record));
				}
			}
			return;
		}
		if (Line.StartsWith(TEXT("End Object")))
		{
			Depth = FMath::Max(Depth - 1, 0);
			return;
		}
		if (Depth != 1)
		{
			return;
		}
		FNodeRecord& Record = Records[Current];
		if (Line.StartsWith(TEXT("NodeGuid=")))
		{
			FGuid::Parse(Line.Mid(9).TrimStartAndEnd(), Record.NodeGuid);
			return;
		}
		if (Line.StartsWith(UserPinRecordPrefix, ESearchCase::CaseSensitive))
		{
			NotePinObjects(Line, Record);
			return;
		}
		if (!Line.StartsWith(PinRecordPrefix, ESearchCase::CaseSensitive))
		{
			NoteProperty(Line, Record);
			return;
		}
		NotePinObjects(Line, Record);
		if (!Record.FirstPinId.IsValid())
		{
			Record.FirstPinId = ReadPinId(Line);
		}
		if (Line.Contains(TEXT("LinkedTo=(")) && ReadPinLinks(*Scratch, Line, PinLinks))
		{
			Record.LinkedPins.Add(MoveTemp(PinLinks));
		}
	});
	return Records;
}

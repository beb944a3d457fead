/*
 * Builds a format-text node with one wildcard input pin per {Name} argument in its Format text.
 * PinNames stores the argument list. When the unlinked Format default is edited, the text is
 * parsed again and pins are added or removed by name. Wiring an argument gives it the linked pin's
 * type.
 */
#include "K2Node_FormatText.h"

IMPLEMENT_CLASS(UK2Node_FormatText, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_FormatText::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("PinNames"), &UK2Node_FormatText::PinNames);
}

const FName UK2Node_FormatText::FormatPinName(TEXT("Format"));
const FName UK2Node_FormatText::ResultPinName(TEXT("Result"));

TArray<FName> UK2Node_FormatText::ParseArgumentNames(const FString& Format)
{
	TArray<FName> Names;
	int32 Cursor = 0;
	while (Cursor < Format.Len())
	{
		const int32 Open = Format.Find(TEXT("{"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Cursor);
		if (Open == INDEX_NONE)
		{
			break;
		}
		// A backtick escapes the brace that follows it.
		if (Open > 0 && Format[Open - 1] == TEXT('`'))
		{
			// The search continues past the escaped brace.
			Cursor = Open + 1;
			continue;
		}
		const int32 Close = Format.Find(TEXT("}"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Open + 1);
		// An unclosed brace ends parsing, and nothing after it is read.
		if (Close == INDEX_NONE)
		{
			break;
		}
		// The text inside the braces is trimmed and each name kept once, in first-seen order. For
		// example, "{ A } and {B}{A}" gives A, B, while {} adds nothing.
		const FString Name = Format.Mid(Open + 1, Close - Open - 1).TrimStartAndEnd();
		if (!Name.IsEmpty() && !Names.Contains(FName(*Name)))
		{
			Names.Add(FName(*Name));
		}
		Cursor = Close + 1;
	}
	return Names;
}

void UK2Node_FormatText::AllocateDefaultPins()
{
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Text, FormatPinName);
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Text, ResultPinName);
	for (const FName& Name : PinNames)
	{
		CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Wildcard, Name);
	}
}

FText UK2Node_FormatText::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(TEXT("Format Text"));
}

void UK2Node_FormatText::PinDefaultValueChanged(UEdGraphPin* Pin)
{
	Super::PinDefaultValueChanged(Pin);
	// Only a Format pin with no link has a default value to parse.
	if (Pin == nullptr || Pin->PinName != FormatPinName || Pin->LinkedTo.Num() > 0)
	{
		return;
	}
	// The text default is used first; the plain string default is used when the text default is
	// empty.
	const FString Format = Pin->DefaultTextValue.IsEmpty() ? Pin->DefaultValue : Pin->DefaultTextValue.ToString();
	const TArray<FName> NewNames = ParseArgumentNames(Format);
	// The same names in the same order mean no pin change and no undo record.
	if (NewNames == PinNames)
	{
		return;
	}
	Modify();
	// Arguments that stay keep their pins (and links); the rest go and new ones are added.
	for (const FName& OldName : TArray<FName>(PinNames))
	{
		if (!NewNames.Contains(OldName))
		{
			RemovePin(FindPin(OldName, EGPD_Input));
		}
	}
	for (const FName& NewName : NewNames)
	{
		if (!PinNames.Contains(NewName))
		{
			CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Wildcard, NewName);
		}
	}
	// The new order is stored even though pins that stayed keep their place on the node.
	PinNames = NewNames;
}

void UK2Node_FormatText::PinConnectionListChanged(UEdGraphPin* Pin)
{
	Super::PinConnectionListChanged(Pin);
	// An argument takes the type of what is wired to it, and is a wildcard again when unwired.
	if (Pin == nullptr || Pin->Direction != EGPD_Input || !PinNames.Contains(Pin->PinName))
	{
		return;
	}
	// The type is reset first, so an argument linked only to wildcards stays a wildcard.
	Pin->PinType = FEdGraphPinType();
	Pin->PinType.PinCategory = UEdGraphSchema_K2::PC_Wildcard;
	for (const UEdGraphPin* Other : Pin->LinkedTo)
	{
		if (Other && Other->PinType.PinCategory != UEdGraphSchema_K2::PC_Wildcard)
		{
			Pin->PinType = Other->PinType;
			// The first typed link decides the type. The reference flag is cleared so the argument
			// takes a value.
			Pin->PinType.bIsReference = false;
			break;
		}
	}
}

#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/** Format Text: a "Format" text whose {Arg} names become wildcard argument pins, and the "Result". */
class UK2Node_FormatText : public UK2Node
{
	DECLARE_CLASS(UK2Node_FormatText, UK2Node)
public:
	UK2Node_FormatText() = default;

	static const FName FormatPinName;
	static const FName ResultPinName;

	TArray<FName> PinNames;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsNodePure() const override { return true; }
	virtual void PinDefaultValueChanged(UEdGraphPin* Pin) override;
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	UEdGraphPin* GetFormatPin() const { return FindPin(FormatPinName, EGPD_Input); }
	/** The argument names of a format text ("{Name} has {Count}" -> Name, Count), each once. */
	static TArray<FName> ParseArgumentNames(const FString& Format);
};

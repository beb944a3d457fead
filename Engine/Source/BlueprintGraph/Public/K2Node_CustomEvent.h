#pragma once

#include "CoreMinimal.h"
#include "K2Node_Event.h"

/** An event the user declares in the event graph, with its own name and parameters. */
class UK2Node_CustomEvent : public UK2Node_Event
{
	DECLARE_CLASS(UK2Node_CustomEvent, UK2Node_Event)
public:
	UK2Node_CustomEvent();

	bool bCallInEditor = false;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual void OnRenameNode(const FString& NewName) override;
	/** A pasted event whose name is taken in its Blueprint gets the next free "<Name>_<N>". */
	virtual void PostPasteNode() override;
};

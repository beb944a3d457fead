#pragma once

#include "CoreMinimal.h"
#include "InputCoreStructs.h"
#include "K2Node.h"

/** Debug Key <Key>: like a key event, but only in development builds. */
class UK2Node_InputDebugKey : public UK2Node
{
	DECLARE_CLASS(UK2Node_InputDebugKey, UK2Node)
public:
	UK2Node_InputDebugKey() = default;

	FKey InputKey;
	bool bExecuteWhenPaused = false;

	virtual void AllocateDefaultPins() override;
	/** "Debug Key F1". */
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
};

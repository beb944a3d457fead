#pragma once

#include "CoreMinimal.h"
#include "Engine/MemberReference.h"
#include "K2Node_EditablePinBase.h"

/** The entry and result nodes of a function graph. */
class UK2Node_FunctionTerminator : public UK2Node_EditablePinBase
{
	DECLARE_CLASS(UK2Node_FunctionTerminator, UK2Node_EditablePinBase)
public:
	UK2Node_FunctionTerminator() = default;

	FMemberReference FunctionReference;

	/** The function name: the reference's name, else the graph's name. */
	FName GetFunctionName() const;
	virtual bool CanUserDeleteNode() const override { return false; }
	virtual bool CanDuplicateNode() const override { return false; }
	/** Entries and results belong to function graphs only. */
	virtual bool CanPasteHere(const UEdGraph* TargetGraph) const override;
};

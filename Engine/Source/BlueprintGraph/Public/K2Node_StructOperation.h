#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

/** The base of make and break nodes of a struct. */
class UK2Node_StructOperation : public UK2Node
{
	DECLARE_CLASS(UK2Node_StructOperation, UK2Node)
public:
	UK2Node_StructOperation() = default;

	TResolvableObjectPtr<UScriptStruct> StructType;

	virtual bool IsNodePure() const override { return true; }
	/** The display name of the struct ("Vector"). */
	FString GetStructDisplayName() const;

protected:
	/** One pin per visible property of the struct. */
	void CreateMemberPins(EEdGraphPinDirection Direction);
};

#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"
#include "OptionalPinFromProperty.h"

/** The base of make and break nodes of a struct. */
class UK2Node_StructOperation : public UK2Node
{
	DECLARE_CLASS(UK2Node_StructOperation, UK2Node)
public:
	UK2Node_StructOperation() = default;

	TResolvableObjectPtr<UScriptStruct> StructType;
	/** Which members show as pins; a new node shows them all. */
	TArray<FOptionalPinFromProperty> ShowPinForProperties;

	virtual bool IsNodePure() const override { return true; }
	/** The display name of the struct ("Vector"). */
	FString GetStructDisplayName() const;
	/** The name the engine's titles and menus give a struct: its DisplayName metadata, else its name. */
	static FString GetStructDisplayName(const UScriptStruct* Struct);

protected:
	/** One pin per visible property of the struct. */
	void CreateMemberPins(EEdGraphPinDirection Direction);
};

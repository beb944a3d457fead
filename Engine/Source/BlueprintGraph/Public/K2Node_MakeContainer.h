#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * The base of Make Array, Make Set and Make Map: NumInputs wildcard inputs and one container
 * output. Every pin takes the element type of the first typed pin linked to any of them and turns
 * back into a wildcard when nothing typed is linked.
 */
class UK2Node_MakeContainer : public UK2Node
{
	DECLARE_CLASS(UK2Node_MakeContainer, UK2Node)
public:
	UK2Node_MakeContainer() = default;

	int32 NumInputs = 1;

	virtual void AllocateDefaultPins() override;
	virtual bool IsNodePure() const override { return true; }
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void NodeConnectionListChanged() override;
	virtual void ReconstructNode() override;
	UEdGraphPin* GetOutputPin() const;
	/** Adds one more input (a key and a value on maps). */
	void AddInputPin();
	/**
	 * Gives every pin the linked element type; when nothing typed is linked, the element type of
	 * StatedOutputType (the type a rebuilt node had) or else a wildcard.
	 */
	void PropagatePinType(const FEdGraphPinType* StatedOutputType = nullptr);

protected:
	virtual void ReconstructSinglePin(UEdGraphPin* NewPin, UEdGraphPin* OldPin) override;
	virtual FName GetOutputPinName() const { return FName(TEXT("Array")); }
	virtual EPinContainerType GetContainerType() const { return EPinContainerType::Array; }
	/** Makes the input pins of entry Index. */
	virtual void CreateInputPinsForIndex(int32 Index);
	/** Retypes one input pin from the element (key) and value types the links gave. */
	virtual void SetInputPinType(UEdGraphPin* Pin, const FEdGraphPinType& KeyType, const FEdGraphPinType& ValueType) const;
	/** Finds the key (and value) type the links give; false when nothing typed is linked. */
	virtual bool FindLinkedTypes(FEdGraphPinType& OutKeyType, FEdGraphPinType& OutValueType) const;

	bool bPropagating = false;
};

/** Make Array: "[0]", "[1]", ... into "Array". */
class UK2Node_MakeArray : public UK2Node_MakeContainer
{
	DECLARE_CLASS(UK2Node_MakeArray, UK2Node_MakeContainer)
public:
	UK2Node_MakeArray() = default;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;

protected:
	virtual FName GetOutputPinName() const override { return FName(TEXT("Array")); }
	virtual EPinContainerType GetContainerType() const override { return EPinContainerType::Array; }
};

/** Make Set: "[0]", "[1]", ... into "Set". */
class UK2Node_MakeSet : public UK2Node_MakeContainer
{
	DECLARE_CLASS(UK2Node_MakeSet, UK2Node_MakeContainer)
public:
	UK2Node_MakeSet() = default;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;

protected:
	virtual FName GetOutputPinName() const override { return FName(TEXT("Set")); }
	virtual EPinContainerType GetContainerType() const override { return EPinContainerType::Set; }
};

/** Make Map: "Key 0"/"Value 0", ... into "Map"; keys and values take their types separately. */
class UK2Node_MakeMap : public UK2Node_MakeContainer
{
	DECLARE_CLASS(UK2Node_MakeMap, UK2Node_MakeContainer)
public:
	UK2Node_MakeMap() = default;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;

protected:
	virtual FName GetOutputPinName() const override { return FName(TEXT("Map")); }
	virtual EPinContainerType GetContainerType() const override { return EPinContainerType::Map; }
	virtual void CreateInputPinsForIndex(int32 Index) override;
	virtual void SetInputPinType(UEdGraphPin* Pin, const FEdGraphPinType& KeyType, const FEdGraphPinType& ValueType) const override;
	virtual bool FindLinkedTypes(FEdGraphPinType& OutKeyType, FEdGraphPinType& OutValueType) const override;
};

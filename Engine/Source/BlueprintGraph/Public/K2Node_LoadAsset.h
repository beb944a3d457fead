#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/**
 * Async Load Asset: starts loading the soft reference on "Asset"; "then" runs at once, "Completed"
 * once the asset is loaded, with it on "Object". Latent, so only event graphs and macros hold it.
 */
class UK2Node_LoadAsset : public UK2Node
{
	DECLARE_CLASS(UK2Node_LoadAsset, UK2Node)
public:
	UK2Node_LoadAsset() = default;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities")); }
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;

protected:
	virtual FName GetInputCategory() const { return UEdGraphSchema_K2::PC_SoftObject; }
	virtual FName GetOutputCategory() const { return UEdGraphSchema_K2::PC_Object; }
	virtual FName GetInputPinName() const { return FName(TEXT("Asset")); }
	virtual FName GetOutputPinName() const { return FName(TEXT("Object")); }
	virtual const TCHAR* GetTitleText() const { return TEXT("Async Load Asset"); }
};

/** Async Load Class Asset: the same for a soft class reference. */
class UK2Node_LoadAssetClass : public UK2Node_LoadAsset
{
	DECLARE_CLASS(UK2Node_LoadAssetClass, UK2Node_LoadAsset)
public:
	UK2Node_LoadAssetClass() = default;

protected:
	virtual FName GetInputCategory() const override { return UEdGraphSchema_K2::PC_SoftClass; }
	virtual FName GetOutputCategory() const override { return UEdGraphSchema_K2::PC_Class; }
	virtual FName GetInputPinName() const override { return FName(TEXT("AssetClass")); }
	virtual FName GetOutputPinName() const override { return FName(TEXT("Class")); }
	virtual const TCHAR* GetTitleText() const override { return TEXT("Async Load Class Asset"); }
};

#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "OptionalPinFromProperty.h"

class UAnimationAsset;
class UScriptStruct;
class FStructProperty;

/**
 * An animation graph node: an editor node around a runtime node struct (the reflected struct
 * property whose type is an FAnimNode_ struct). Pose-link fields of the struct become pose input
 * pins; fields listed in ShowPinForProperties become data pins while shown. Most nodes have one
 * pose output, "Pose"; sink nodes (result nodes) have none.
 */
class UAnimGraphNode_Base : public UK2Node
{
	DECLARE_CLASS(UAnimGraphNode_Base, UK2Node)
public:
	UAnimGraphNode_Base() = default;

	TArray<FOptionalPinFromProperty> ShowPinForProperties;

	virtual void AllocateDefaultPins() override;
	virtual void PinDefaultValueChanged(UEdGraphPin* Pin) override;
	virtual FLinearColor GetNodeTitleColor() const override { return FLinearColor(0.75f, 0.75f, 0.1f, 1.0f); }
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;

	/** The runtime node struct property, or nullptr. */
	FStructProperty* GetFNodeProperty() const;
	UScriptStruct* GetFNodeType() const;
	void* GetFNodeData();

	/** Result nodes are the sinks of their graphs. */
	virtual bool IsSinkNode() const { return false; }
	/** The pose type of the "Pose" output, or nullptr for nodes without one. */
	virtual UScriptStruct* GetOutputPoseStruct() const;
	/** The animation asset the node plays, if any. */
	virtual UAnimationAsset* GetAnimationAsset() const { return nullptr; }
	virtual void SetAnimationAsset(UAnimationAsset* Asset) { (void)Asset; }
	/** The optional-pin entry of a field (name compared without letter case), or nullptr. */
	FOptionalPinFromProperty* FindOptionalPin(FName PropertyName);
	/**
	 * Shows or hides a field's pin (and rebuilds the pins). False when there is no such entry, or
	 * it cannot toggle and is not in the wanted state already.
	 */
	bool SetPinVisibility(FName PropertyName, bool bVisible);

	static const FName PN_Pose;

protected:
	/** Fills ShowPinForProperties from the runtime struct's pin metadata (once). */
	void InitializeOptionalPins();
};

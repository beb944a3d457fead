#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node_Tunnel.h"

class UBlueprint;

/** Names a macro graph: the graph, the Blueprint that holds it and the graph's GUID. */
struct FGraphReference
{
	DECLARE_STRUCT(FGraphReference)

	TResolvableObjectPtr<UEdGraph> MacroGraph;
	TResolvableObjectPtr<UBlueprint> GraphBlueprint;
	FGuid GraphGuid;

	void SetGraph(UEdGraph* InGraph);
	UEdGraph* GetGraph() const;
	UBlueprint* GetBlueprint() const { return GraphBlueprint; }
};

/** An instance of a macro graph; its pins mirror the macro's tunnels. */
class UK2Node_MacroInstance : public UK2Node_Tunnel
{
	DECLARE_CLASS(UK2Node_MacroInstance, UK2Node_Tunnel)
public:
	UK2Node_MacroInstance() = default;

	FGraphReference MacroGraphReference;

	void SetMacroGraph(UEdGraph* Graph) { MacroGraphReference.SetGraph(Graph); }
	UEdGraph* GetMacroGraph() const { return MacroGraphReference.GetGraph(); }
	UBlueprint* GetSourceBlueprint() const { return MacroGraphReference.GetBlueprint(); }
	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool CanUserDeleteNode() const override { return true; }
	virtual bool CanDuplicateNode() const override { return true; }
	virtual bool IsNodePure() const override;
	virtual void PinConnectionListChanged(UEdGraphPin* Pin) override;
	virtual void NodeConnectionListChanged() override;
	virtual void ReconstructNode() override;

	/**
	 * The type the macro's wildcard pins took from their links (each pin keeps its own container:
	 * For Each Loop's "Array" is an array of it, "Array Element" the type itself); wildcard while
	 * nothing typed is linked to any of them.
	 */
	FEdGraphPinType ResolvedWildcardType;

	/** The type the macro declares for the pin (its tunnel pin's), or false when the macro has none by that name. */
	bool GetMacroPinType(const UEdGraphPin* Pin, FEdGraphPinType& OutType) const;

private:
	/** Finds the linked type, stores it in ResolvedWildcardType and retypes the macro's wildcard pins. */
	void UpdateWildcardPins();
	bool bUpdatingWildcards = false;
};

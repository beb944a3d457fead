#pragma once

#include "CoreMinimal.h"

class SGraphNode;
class UEdGraph;
class UEdGraphNode;
class UObject;

/** Makes the widget of a graph node; editor modules register their own for the node classes they draw. */
struct FGraphPanelNodeFactory : public TSharedFromThis<FGraphPanelNodeFactory>
{
	virtual ~FGraphPanelNodeFactory() = default;
	virtual TSharedPtr<SGraphNode> CreateNode(UEdGraphNode* Node) const
	{
		(void)Node;
		return nullptr;
	}
};

/** Graph helpers: the clipboard text of nodes and the registered node-widget factories. */
class FEdGraphUtilities
{
public:
	static void RegisterVisualNodeFactory(TSharedPtr<FGraphPanelNodeFactory> NewFactory);
	static void UnregisterVisualNodeFactory(TSharedPtr<FGraphPanelNodeFactory> OldFactory);
	/** The registered factories, in registration order. */
	static const TArray<TSharedPtr<FGraphPanelNodeFactory>>& GetVisualNodeFactories();

	/** Writes each node (in set order) as a "Begin Object ... End Object" block with its pin records; ExportedText is replaced. */
	static void ExportNodesToText(const TSet<UObject*>& NodesToExport, FString& ExportedText);
	/**
	 * Creates the nodes of Text in the graph. Names taken in the graph get fresh ones; links are
	 * resolved by node name and PinId among the imported nodes first, then the graph's nodes;
	 * blocks of unknown or non-node classes are skipped.
	 */
	static void ImportNodesFromText(UEdGraph* DestinationGraph, const FString& TextToImport, TSet<UEdGraphNode*>& ImportedNodeSet);
	/** True when the text holds at least one block of a node class that can be created. */
	static bool CanImportNodesFromText(const UEdGraph* DestinationGraph, const FString& TextToImport);
};

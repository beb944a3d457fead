#pragma once

#include "CoreMinimal.h"

class UEdGraph;
class UEdGraphNode;

/** What the graph-writing tools add to the shared editing helpers. */
namespace SorvanixEditTarget
{
	/**
	 * Re-lays out the connected parts that hold Nodes (no knots, no grouping). Every node of the
	 * graph is marked for undo first: the layout may move existing nodes, and an undo must put
	 * them back.
	 */
	void LayOutNodes(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes);
}

/*
 * Marks every node of the graph in the open undo step, then hands the chosen nodes to the shared
 * layout formatter.
 */
#include "GraphEditing/SorvanixEditTarget.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Layout/SorvanixLayout.h"

void SorvanixEditTarget::LayOutNodes(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes)
{
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node)
		{
			Node->Modify();
		}
	}
	FSorvanixLayout::FormatNodes(Graph, Nodes, false, false);
}

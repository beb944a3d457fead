/*
 * Lays out a whole graph inside one transaction, recording the graph and every node before the
 * layout moves them, so one undo restores all positions.
 */
#include "Layout/SorvanixFormatGraph.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "ScopedTransaction.h"
#include "Layout/SorvanixLayout.h"

void SorvanixFormatGraph::FormatGraphAsOneUndoStep(UEdGraph* Graph)
{
	if (Graph == nullptr)
	{
		return;
	}
	const FScopedTransaction Transaction(NSLOCTEXT("Sorvanix", "FormatGraphTx", "Format Graph"));
	// The layout moves nodes without recording them, so everything is recorded here first.
	Graph->Modify();
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node != nullptr)
		{
			Node->Modify();
		}
	}
	// An empty set makes the layout take every non-comment node of the graph; reroute knots and
	// event comments stay off.
	FSorvanixLayout::FormatNodes(Graph, TSet<UEdGraphNode*>(), false, false);
	Graph->NotifyGraphChanged();
	if (UBlueprint* Blueprint = FBlueprintEditorUtils::FindBlueprintForGraph(Graph))
	{
		FBlueprintEditorUtils::MarkBlueprintAsModified(Blueprint);
	}
}

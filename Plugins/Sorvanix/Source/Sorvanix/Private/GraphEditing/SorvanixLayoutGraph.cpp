#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "GraphEditing/SorvanixEditing.h"
#include "Layout/SorvanixLayout.h"
#include "Shell/SorvanixModule.h"
#include "Reading/SorvanixReadBlueprint.h"

namespace
{
	/**
	 * The nodes "nodes" names, through the graph's index of names. False with the first name that
	 * no node bears; "nodes" absent or not an array selects nothing (the whole graph).
	 */
	bool SelectNamedNodes(const FJsonObject& Body, const UEdGraph* Graph, TSet<UEdGraphNode*>& OutSelected, FString& OutMissing)
	{
		const TArray<TSharedPtr<FJsonValue>>* Names = nullptr;
		if (!Body.TryGetArrayField(TEXT("nodes"), Names) || Names == nullptr)
		{
			return true;
		}
		for (const TSharedPtr<FJsonValue>& Entry : *Names)
		{
			const FString Name = Entry.IsValid() ? Entry->AsString() : FString();
			UEdGraphNode* Found = Graph->FindNodeByName(Name);
			if (Found == nullptr)
			{
				OutMissing = Name;
				return false;
			}
			OutSelected.Add(Found);
		}
		return true;
	}
}

namespace
{
	/** The graph's nodes, comments included (a cleared entry is no node). */
	int32 CountNodes(const UEdGraph& Graph)
	{
		int32 Count = 0;
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			Count += Node != nullptr ? 1 : 0;
		}
		return Count;
	}

	/** Records every node of the graph with its place before the layout. */
	void RecordEveryNode(const UEdGraph& Graph, FSorvanixLayout::FStartPositions& OutBefore)
	{
		OutBefore.Reserve(Graph.Nodes.Num());
		for (UEdGraphNode* Node : Graph.Nodes)
		{
			if (Node)
			{
				Node->Modify();
				OutBefore.Emplace(Node, FIntPoint(Node->NodePosX, Node->NodePosY));
			}
		}
	}

	/** Records Node where it stood before the layout (a no-op when it is recorded already), then puts it back where the layout placed it. */
	void RecordMove(UEdGraphNode* Node, const FIntPoint& From, const FIntPoint& To)
	{
		Node->NodePosX = From.X;
		Node->NodePosY = From.Y;
		Node->Modify();
		Node->NodePosX = To.X;
		Node->NodePosY = To.Y;
	}
}

bool FSorvanixModule::HandleLayoutGraph(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	SorvanixReadBlueprint::FReadTarget Target;
	if (!SorvanixReadBlueprint::ResolveTarget(Request, OnComplete, true, Target) ||
		!SorvanixEditing::CheckEditableScope(Target.Blueprint, OnComplete))
	{
		return true;
	}
	UEdGraph* Graph = Target.Graph;
	TSet<UEdGraphNode*> Selected;
	FString Missing;
	if (!SelectNamedNodes(*Target.Body, Graph, Selected, Missing))
	{
		SendError(OnComplete, 404, TEXT("NODE_NOT_FOUND"), FString::Printf(TEXT("Node not found: %s"), *Missing),
			{TEXT("Use read_blueprint(mode=\"describe\") to see available node names")});
		return true;
	}
	bool bReroute = false;
	bool bGroup = false;
	Target.Body->TryGetBoolField(TEXT("reroute"), bReroute);
	Target.Body->TryGetBoolField(TEXT("group"), bGroup);

	SorvanixAutoSave::FDirtiedPackages Dirtied;
	FScopedTransaction Transaction(NSLOCTEXT("Sorvanix", "LayoutGraph", "Sorvan: Layout Graph"));
	Graph->Modify();
	const int32 Total = CountNodes(*Graph);
	// Reroutes and groups rewire, add and remove nodes, so every node is recorded before them. A
	// plain layout only moves the nodes it lays out and refits comments (which record themselves):
	// it names those with their places before, so a layout of a few nodes in a big graph records
	// and compares those few, and a tidy graph laid out again records next to nothing.
	FSorvanixLayout::FStartPositions Before;
	if (!bReroute && !bGroup)
	{
		FSorvanixLayout::FormatNodes(Graph, Selected, false, false, &Before);
	}
	else
	{
		RecordEveryNode(*Graph, Before);
		FSorvanixLayout::FormatNodes(Graph, Selected, bReroute, bGroup);
	}

	int32 Moved = 0;
	for (const TPair<UEdGraphNode*, FIntPoint>& Entry : Before)
	{
		UEdGraphNode* Node = Entry.Key;
		const FIntPoint Placed(Node->NodePosX, Node->NodePosY);
		if (Placed != Entry.Value)
		{
			++Moved;
			RecordMove(Node, Entry.Value, Placed);
		}
	}
	FBlueprintEditorUtils::MarkBlueprintAsModified(Target.Blueprint);

	const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("graph"), Graph->GetName());
	Data->SetNumberField(TEXT("nodes_moved"), Moved);
	Data->SetNumberField(TEXT("nodes_total"), Total);
	SorvanixEditing::SaveAndReport(Target.Blueprint, Dirtied, *Data);
	SendSuccess(OnComplete, Data);
	return true;
}

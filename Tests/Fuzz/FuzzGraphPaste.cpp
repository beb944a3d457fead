// Node text pasted into graphs (what the clipboard and the agent's T3D import hand the editor): the
// text goes into an event graph and into a macro graph of one Blueprint and the pasted nodes are
// rebuilt. Every link must reach a pin of a node of the graph, and a link between two pasted nodes
// must be held by both pins (links to nodes that were not pasted stay as the text says; the import
// tool repairs those). The pasted nodes are removed again after each input so the graphs stay small.

#include "FuzzSupport.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphUtilities.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	struct FTargets
	{
		UBlueprint* Blueprint = nullptr;
		UEdGraph* EventGraph = nullptr;
		UEdGraph* MacroGraph = nullptr;
	};

	const FTargets& Targets()
	{
		static FTargets Made = []()
		{
			FTargets T;
			UClass* Actor = FindObject<UClass>(nullptr, TEXT("/Script/Engine.Actor"));
			check(Actor != nullptr);
			UPackage* Package = CreatePackage(TEXT("/Game/Fuzz/BP_Paste"));
			T.Blueprint = FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(TEXT("BP_Paste")), BPTYPE_Normal);
			check(T.Blueprint != nullptr && T.Blueprint->UbergraphPages.Num() > 0);
			T.EventGraph = T.Blueprint->UbergraphPages[0];
			T.MacroGraph = FBlueprintEditorUtils::CreateNewGraph(T.Blueprint, FName(TEXT("PasteMacro")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
			FBlueprintEditorUtils::AddMacroGraph(T.Blueprint, T.MacroGraph, true, nullptr);
			return T;
		}();
		return Made;
	}

	void CheckLinks(const UEdGraph* Graph, const TSet<UEdGraphNode*>& Pasted)
	{
		for (const UEdGraphNode* Node : Pasted)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				check(Pin != nullptr && Pin->GetOwningNodeUnchecked() == Node);
				for (const UEdGraphPin* Other : Pin->LinkedTo)
				{
					check(Other != nullptr);
					UEdGraphNode* OtherNode = Other->GetOwningNodeUnchecked();
					checkf(OtherNode != nullptr && Graph->Nodes.Contains(OtherNode), TEXT("%s.%s links outside the graph"), *Node->GetName(), *Pin->PinName.ToString());
					checkf(!Pasted.Contains(OtherNode) || Other->LinkedTo.Contains(Pin), TEXT("%s.%s links to %s one way only"), *Node->GetName(), *Pin->PinName.ToString(), *Other->PinName.ToString());
				}
			}
		}
	}

	void PasteInto(UEdGraph* Graph, const FString& Text)
	{
		const int32 Before = Graph->Nodes.Num();
		if (!FEdGraphUtilities::CanImportNodesFromText(Graph, Text))
		{
			return;
		}
		TSet<UEdGraphNode*> Pasted;
		FEdGraphUtilities::ImportNodesFromText(Graph, Text, Pasted);
		for (UEdGraphNode* Node : Pasted)
		{
			check(Node != nullptr && Graph->Nodes.Contains(Node));
			Node->ReconstructNode();
		}
		CheckLinks(Graph, Pasted);
		for (UEdGraphNode* Node : Pasted)
		{
			Node->BreakAllNodeLinks();
			Graph->RemoveNode(Node);
		}
		checkf(Graph->Nodes.Num() == Before, TEXT("the graph kept %d pasted nodes"), Graph->Nodes.Num() - Before);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	SorvanFuzz::EnsureObjectWorld();
	const FString Text = SorvanFuzz::ToText(Data, Size);
	const FTargets& T = Targets();
	PasteInto(T.EventGraph, Text);
	PasteInto(T.MacroGraph, Text);
	return 0;
}

#pragma once

// Graph building for tests and benchmarks: header-only, so that only the programs that include it
// need the graph modules.
#include "CoreMinimal.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphUtilities.h"
#include "K2Node_Knot.h"

namespace SorvanTestGraphs
{
	/** A node of class TNode made through the graph's node creator, at (X, Y). */
	template <typename TNode>
	TNode* Place(UEdGraph* Graph, int32 X = 0, int32 Y = 0)
	{
		FGraphNodeCreator<TNode> Creator(*Graph);
		TNode* Node = Creator.CreateNode(false);
		Creator.Finalize();
		Node->NodePosX = X;
		Node->NodePosY = Y;
		return Node;
	}

	/** A Blueprint pin type of Category ("real" as double, as the editor makes it). */
	inline FEdGraphPinType MakePinType(const FName& Category, UObject* SubObject = nullptr, EPinContainerType Container = EPinContainerType::None)
	{
		FEdGraphPinType Type;
		Type.PinCategory = Category;
		Type.PinSubCategoryObject = SubObject;
		Type.ContainerType = Container;
		if (Category == UEdGraphSchema_K2::PC_Real)
		{
			Type.PinSubCategory = UEdGraphSchema_K2::PC_Double;
		}
		return Type;
	}

	/** The visible exec (or data) pin of that direction after Skip others of its kind, or null. */
	inline UEdGraphPin* NthPin(const UEdGraphNode* Node, EEdGraphPinDirection Direction, bool bExec, int32 Skip = 0)
	{
		for (UEdGraphPin* Pin : Node->Pins)
		{
			const bool bIsExec = Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec;
			if (Pin->Direction == Direction && bIsExec == bExec && !Pin->bHidden && Skip-- == 0)
			{
				return Pin;
			}
		}
		return nullptr;
	}

	/** The clipboard text of every node of the graph. */
	inline FString ExportWholeGraph(const UEdGraph* Graph)
	{
		TSet<UObject*> Nodes;
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			Nodes.Add(Node);
		}
		FString Text;
		FEdGraphUtilities::ExportNodesToText(Nodes, Text);
		return Text;
	}

	/** The action database's spawner whose menu name is MenuName (letter case counts), of Owner's actions when given. */
	inline UBlueprintNodeSpawner* FindSpawner(const FString& MenuName, const UObject* Owner = nullptr)
	{
		for (const TPair<FObjectKey, FBlueprintActionDatabase::FActionList>& Entry : FBlueprintActionDatabase::Get().GetAllActions())
		{
			if (Owner && Entry.Key.ResolveObjectPtr() != Owner)
			{
				continue;
			}
			for (UBlueprintNodeSpawner* Spawner : Entry.Value)
			{
				if (Spawner && Spawner->PrimeDefaultUiSpec().MenuName.ToString().Equals(MenuName, ESearchCase::CaseSensitive))
				{
					return Spawner;
				}
			}
		}
		return nullptr;
	}

	/**
	 * A chain of NodeCount nodes from Event BeginPlay: print calls fed by integer-to-string
	 * conversions, with a branch every tenth node. Needs the catalogue's Print String, Branch and
	 * conversion spawners; leaves the graph empty without them.
	 */
	inline void FillPrintChain(UEdGraph* Graph, int32 NodeCount)
	{
		const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
		UBlueprintNodeSpawner* Print = FindSpawner(TEXT("Print String"));
		UBlueprintNodeSpawner* Branch = FindSpawner(TEXT("Branch"));
		UBlueprintNodeSpawner* Event = FindSpawner(TEXT("Event BeginPlay"));
		UBlueprintNodeSpawner* Convert = FindSpawner(TEXT("To String (Integer)"));
		if (!Print || !Branch || !Event)
		{
			return;
		}
		UEdGraphNode* Previous = Event->Invoke(Graph, FBindingSet(), FVector2D(0.0, 0.0));
		int32 Count = 1;
		while (Count < NodeCount)
		{
			const bool bBranch = Count % 10 == 0;
			UEdGraphNode* Next = (bBranch ? Branch : Print)->Invoke(Graph, FBindingSet(), FVector2D(Count * 300.0, 0.0));
			Schema->TryCreateConnection(Previous->FindPin(TEXT("then"), EGPD_Output), Next->FindPin(TEXT("execute"), EGPD_Input));
			++Count;
			if (!bBranch && Convert && Count < NodeCount)
			{
				UEdGraphNode* Value = Convert->Invoke(Graph, FBindingSet(), FVector2D(Count * 300.0, 200.0));
				Schema->TryCreateConnection(Value->FindPin(TEXT("ReturnValue"), EGPD_Output), Next->FindPin(TEXT("InString"), EGPD_Input));
				++Count;
			}
			Previous = Next;
		}
	}

	/**
	 * Event BeginPlay, then KnotCount reroute knots in a row, then a Print String, wired through
	 * their execution pins. Needs the catalogue's event and Print String spawners.
	 */
	inline void FillKnotChain(UEdGraph* Graph, int32 KnotCount)
	{
		const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
		UEdGraphNode* Event = FindSpawner(TEXT("Event BeginPlay"))->Invoke(Graph, FBindingSet(), FVector2D(0.0, 0.0));
		UEdGraphPin* Previous = Event->FindPin(TEXT("then"), EGPD_Output);
		for (int32 Index = 0; Index < KnotCount; ++Index)
		{
			UK2Node_Knot* Knot = Place<UK2Node_Knot>(Graph, 300 + Index * 64, 0);
			Schema->TryCreateConnection(Previous, Knot->GetInputPin());
			Previous = Knot->GetOutputPin();
		}
		UEdGraphNode* Print = FindSpawner(TEXT("Print String"))->Invoke(Graph, FBindingSet(), FVector2D(300.0 + KnotCount * 64.0, 0.0));
		Schema->TryCreateConnection(Previous, Print->FindPin(TEXT("execute"), EGPD_Input));
	}

	/**
	 * The benchmarks' 50-operation edit batch on a print chain: ten exec links cut and made again,
	 * twenty print durations set to Value, ten node comments set to Comment.
	 */
	inline TArray<FString> PrintChainEditOperations(const UEdGraph* Graph, const FString& Value, const FString& Comment)
	{
		TArray<FString> Rewires;
		TArray<FString> Defaults;
		TArray<FString> Comments;
		for (int32 Index = 0; Index < Graph->Nodes.Num(); Index += 7)
		{
			const UEdGraphNode* Node = Graph->Nodes[Index];
			const UEdGraphPin* Then = Node->FindPin(TEXT("then"), EGPD_Output);
			if (Rewires.Num() < 20 && Then && Then->LinkedTo.Num() == 1)
			{
				const FString Link = FString::Printf(TEXT("\"source_node\":\"%s\",\"source_pin\":\"then\",\"target_node\":\"%s\",\"target_pin\":\"%s\""),
					*Node->GetName(), *Then->LinkedTo[0]->GetOwningNode()->GetName(), *Then->LinkedTo[0]->PinName.ToString());
				Rewires.Add(FString::Printf(TEXT("{\"action\":\"disconnect\",%s}"), *Link));
				Rewires.Add(FString::Printf(TEXT("{\"action\":\"connect\",%s}"), *Link));
			}
		}
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			if (Defaults.Num() < 20 && Node->FindPin(TEXT("Duration"), EGPD_Input))
			{
				Defaults.Add(FString::Printf(TEXT("{\"action\":\"set_pin_default\",\"node\":\"%s\",\"pin\":\"Duration\",\"value\":\"%s\"}"), *Node->GetName(), *Value));
			}
			else if (Comments.Num() < 10)
			{
				Comments.Add(FString::Printf(TEXT("{\"action\":\"set_node_property\",\"node\":\"%s\",\"property\":\"NodeComment\",\"value\":\"\\\"%s\\\"\"}"), *Node->GetName(), *Comment));
			}
		}
		TArray<FString> Operations = MoveTemp(Rewires);
		Operations.Append(Defaults);
		Operations.Append(Comments);
		return Operations;
	}
}

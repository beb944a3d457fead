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
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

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
	 * A graph of NodeCount nodes in groups of ten, as a user's event graph holds them: a custom event
	 * runs a branch on the Blueprint's bool variable "bFlag"; its true side sets the int variable
	 * "Count" to Count + Count and prints Count as text, its false side prints. Adds the two
	 * variables when the Blueprint lacks them and compiles it so that their menu entries exist.
	 */
	inline void FillMixedGraph(UBlueprint* Blueprint, UEdGraph* Graph, int32 NodeCount)
	{
		const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
		if (FBlueprintEditorUtils::FindNewVariableIndex(Blueprint, TEXT("Count")) == INDEX_NONE)
		{
			FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Count"), MakePinType(UEdGraphSchema_K2::PC_Int));
			FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("bFlag"), MakePinType(UEdGraphSchema_K2::PC_Boolean));
			FKismetEditorUtilities::CompileBlueprint(Blueprint);
		}
		UBlueprintNodeSpawner* const Kinds[] = {FindSpawner(TEXT("Add Custom Event...")), FindSpawner(TEXT("Branch")), FindSpawner(TEXT("Get bFlag"), Blueprint),
			FindSpawner(TEXT("Set Count"), Blueprint), FindSpawner(TEXT("Get Count"), Blueprint), FindSpawner(TEXT("Add")), FindSpawner(TEXT("Print String")),
			FindSpawner(TEXT("To String (Integer)")), FindSpawner(TEXT("Get Count"), Blueprint), FindSpawner(TEXT("Print String"))};
		for (const UBlueprintNodeSpawner* Kind : Kinds)
		{
			if (Kind == nullptr)
			{
				return;
			}
		}
		const FVector2D Offsets[] = {{0, 0}, {300, 0}, {0, 200}, {600, 0}, {300, 300}, {600, 300}, {1000, 0}, {900, 400}, {600, 500}, {600, -250}};
		auto Link = [Schema](UEdGraphNode* From, const TCHAR* Output, UEdGraphNode* To, const TCHAR* Input)
		{
			UEdGraphPin* Out = From->FindPin(Output, EGPD_Output);
			UEdGraphPin* In = To->FindPin(Input, EGPD_Input);
			if (Out && In)
			{
				Schema->TryCreateConnection(Out, In);
			}
		};
		for (int32 Group = 0; Group * 10 < NodeCount; ++Group)
		{
			const FVector2D Origin(double(Group % 20) * 1600.0, double(Group / 20) * 1000.0);
			TArray<UEdGraphNode*, TInlineAllocator<10>> Nodes;
			for (int32 Kind = 0; Kind < 10 && Group * 10 + Kind < NodeCount; ++Kind)
			{
				Nodes.Add(Kinds[Kind]->Invoke(Graph, FBindingSet(), Origin + Offsets[Kind]));
			}
			if (Nodes.Num() < 10)
			{
				continue;
			}
			Link(Nodes[0], TEXT("then"), Nodes[1], TEXT("execute"));
			Link(Nodes[2], TEXT("bFlag"), Nodes[1], TEXT("Condition"));
			Link(Nodes[1], TEXT("then"), Nodes[3], TEXT("execute"));
			Link(Nodes[4], TEXT("Count"), Nodes[5], TEXT("A"));
			Link(Nodes[4], TEXT("Count"), Nodes[5], TEXT("B"));
			Link(Nodes[5], TEXT("ReturnValue"), Nodes[3], TEXT("Count"));
			Link(Nodes[3], TEXT("then"), Nodes[6], TEXT("execute"));
			Link(Nodes[8], TEXT("Count"), Nodes[7], TEXT("InInt"));
			Link(Nodes[7], TEXT("ReturnValue"), Nodes[6], TEXT("InString"));
			Link(Nodes[1], TEXT("else"), Nodes[9], TEXT("execute"));
		}
	}

	/**
	 * The 50 operations of one round of edits on the first MixedNodes nodes of a graph FillMixedGraph
	 * made: ten exec links cut and made again, twenty print durations set, ten node comments; Round
	 * picks which groups of ten they touch and the values they set.
	 */
	inline TArray<FString> MixedGraphEditOperations(const UEdGraph* Graph, int32 MixedNodes, int32 Round)
	{
		TArray<FString> Operations;
		const int32 Groups = MixedNodes / 10;
		const auto NodeName = [Graph](int32 Group, int32 Kind) { return Graph->Nodes[Group * 10 + Kind]->GetName(); };
		for (int32 Index = 0; Index < 10; ++Index)
		{
			const int32 Group = (Round * 37 + Index * 101) % Groups;
			const FString Link = FString::Printf(TEXT("\"source_node\":\"%s\",\"source_pin\":\"then\",\"target_node\":\"%s\",\"target_pin\":\"execute\""),
				*NodeName(Group, 3), *NodeName(Group, 6));
			Operations.Add(FString::Printf(TEXT("{\"action\":\"disconnect\",%s}"), *Link));
			Operations.Add(FString::Printf(TEXT("{\"action\":\"connect\",%s}"), *Link));
		}
		for (int32 Index = 0; Index < 20; ++Index)
		{
			const int32 Group = (Round * 53 + Index * 97) % Groups;
			Operations.Add(FString::Printf(TEXT("{\"action\":\"set_pin_default\",\"node\":\"%s\",\"pin\":\"Duration\",\"value\":\"%d.5\"}"), *NodeName(Group, 9), Round + Index));
		}
		for (int32 Index = 0; Index < 10; ++Index)
		{
			const int32 Group = (Round * 71 + Index * 89) % Groups;
			Operations.Add(FString::Printf(TEXT("{\"action\":\"set_node_property\",\"node\":\"%s\",\"property\":\"NodeComment\",\"value\":\"\\\"Round %d\\\"\"}"), *NodeName(Group, 1), Round));
		}
		return Operations;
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

	/**
	 * A new actor Blueprint in the package PackageName (a long package name) whose event graph Fill
	 * fills, saved to the package's file; null unless the graph then holds Nodes nodes and the save
	 * succeeded. For programs that build a scratch project before they start the host on it.
	 */
	inline UBlueprint* MakeSavedBlueprint(const FString& PackageName, int32 Nodes, TFunctionRef<void(UBlueprint*, UEdGraph*)> Fill)
	{
		UPackage* Package = CreatePackage(*PackageName);
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		UBlueprint* Blueprint = Actor ? FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), BPTYPE_Normal) : nullptr;
		if (!Blueprint || Blueprint->UbergraphPages.Num() == 0)
		{
			return nullptr;
		}
		Fill(Blueprint, Blueprint->UbergraphPages[0]);
		FSavePackageArgs Args;
		const FString File = FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
		if (Blueprint->UbergraphPages[0]->Nodes.Num() != Nodes || !UPackage::Save(Package, Blueprint, *File, Args).IsSuccessful())
		{
			return nullptr;
		}
		return Blueprint;
	}

	/** A saved Blueprint whose event graph FillMixedGraph fills with Nodes nodes, compiled; null as MakeSavedBlueprint says. */
	inline UBlueprint* MakeSavedMixedBlueprint(const FString& PackageName, int32 Nodes)
	{
		return MakeSavedBlueprint(PackageName, Nodes, [Nodes](UBlueprint* Blueprint, UEdGraph* Graph)
			{
				FillMixedGraph(Blueprint, Graph, Nodes);
				FKismetEditorUtilities::CompileBlueprint(Blueprint);
			});
	}

	/** The last node of each group of ten of a mixed graph, its second Print String: the node an edit of a long session moves or sets. */
	inline TArray<FString> MixedGraphSecondPrints(const UEdGraph* Graph)
	{
		TArray<FString> Names;
		for (int32 Group = 0; Group * 10 + 9 < Graph->Nodes.Num(); ++Group)
		{
			Names.Add(Graph->Nodes[Group * 10 + 9]->GetName());
		}
		return Names;
	}

	/**
	 * Clipboard text of Count Print Strings with placeholder ids (the T3D tool makes them real), each
	 * with a text default of TextChars characters: megabytes of node text for a review to keep.
	 */
	inline FString PrintStringsPaste(int32 Count, int32 TextChars)
	{
		const FString Said = FString::ChrN(TextChars, TEXT('w'));
		FString Text;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Text += FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"ManyPrint_%d\"\n"
										 "   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetSystemLibrary'\",MemberName=\"PrintString\")\n"
										 "   NodePosX=%d\n"
										 "   NodePosY=-4000\n"
										 "   NodeGuid=GUID_MANY%d\n"
										 "   CustomProperties Pin (PinId=LINK_EXEC%d,PinName=\"execute\",PinType.PinCategory=\"exec\")\n"
										 "   CustomProperties Pin (PinId=LINK_THEN%d,PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\")\n"
										 "   CustomProperties Pin (PinId=LINK_STR%d,PinName=\"InString\",PinType.PinCategory=\"string\",DefaultValue=\"%s %d\")\n"
										 "End Object\n"),
				Index, Index * 300, Index, Index, Index, Index, *Said, Index);
		}
		return Text;
	}
}

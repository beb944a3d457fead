// The graph-facing half of the T3D toolkit: the standard macro libraries, the target graph's PinIds
// for the import check, and the repair of the links of freshly imported nodes.

#include "Reading/SorvanixT3D.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "Engine/Blueprint.h"
#include "K2Node_Tunnel.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Logging/LogMacros.h"
#include "Shell/SorvanixModule.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

SorvanixT3D::FMacroMap SorvanixT3D::BuildStandardMacroMap()
{
	FMacroMap Macros;
	for (const FString& LibraryPath : GetStandardMacroLibraryPaths())
	{
		UBlueprint* Library = Cast<UBlueprint>(StaticLoadObject(UBlueprint::StaticClass(), nullptr, *LibraryPath));
		if (!Library)
		{
			continue;
		}
		for (UEdGraph* Graph : Library->MacroGraphs)
		{
			if (!Graph)
			{
				continue;
			}
			FMacroTarget Target;
			Target.GraphClassPath = Graph->GetClass()->GetPathName();
			Target.GraphPath = Graph->GetPathName();
			Target.BlueprintClassPath = Library->GetClass()->GetPathName();
			Target.BlueprintPath = Library->GetPathName();
			Target.GraphGuid = Graph->GraphGuid;
			Macros.Add(Graph->GetName().ToLower(), MoveTemp(Target));
		}
	}
	return Macros;
}

int32 SorvanixT3D::CompleteMacroReferences(FString& T3D)
{
	return CompleteMacroReferences(T3D, []()
	{
		return BuildStandardMacroMap();
	});
}

namespace
{
	/**
	 * The PinIds a link of the text may name besides its own: every pin of the target graph's
	 * Blueprint. A link into another graph (a part of a graph exported elsewhere) is then left out
	 * with a warning; only a link to a pin that exists nowhere is refused. Each id is looked for
	 * first on the node its link names; only the ids not found there are looked for among all the
	 * Blueprint's pins, and no id is written out but those found.
	 */
	void FindPinIdsOfGraph(const UEdGraph* Graph, const TMap<FString, FString>& Wanted, TSet<FString>& OutFound)
	{
		if (!Graph)
		{
			return;
		}
		TArray<UEdGraph*> Graphs;
		if (const UBlueprint* Blueprint = FBlueprintEditorUtils::FindBlueprintForGraph(Graph))
		{
			Blueprint->GetAllGraphs(Graphs);
		}
		Graphs.AddUnique(const_cast<UEdGraph*>(Graph));
		Graphs.Remove(nullptr);
		TSet<FGuid> NotOnTheirNodes;
		for (const TPair<FString, FString>& Link : Wanted)
		{
			FGuid PinId;
			if (!FGuid::Parse(Link.Key, PinId) || !PinId.IsValid())
			{
				continue;
			}
			const FName NodeName(*Link.Value);
			const bool bOnItsNode = Graphs.ContainsByPredicate([&NodeName, &PinId](const UEdGraph* Each)
			{
				const UEdGraphNode* Node = Each->FindNodeByName(NodeName);
				return Node && Node->FindPinById(PinId);
			});
			if (bOnItsNode)
			{
				OutFound.Add(Link.Key);
			}
			else
			{
				NotOnTheirNodes.Add(PinId);
			}
		}
		if (NotOnTheirNodes.IsEmpty())
		{
			return;
		}
		for (const UEdGraph* Each : Graphs)
		{
			for (const UEdGraphNode* Node : Each->Nodes)
			{
				if (!Node)
				{
					continue;
				}
				for (const UEdGraphPin* Pin : Node->Pins)
				{
					if (Pin && NotOnTheirNodes.Contains(Pin->PinId))
					{
						OutFound.Add(Pin->PinId.ToString(EGuidFormats::Digits));
					}
				}
			}
		}
	}
}

bool SorvanixT3D::StandardMacroHasUnnamedPin(const FString& MacroName, bool bInput)
{
	for (const FString& LibraryPath : GetStandardMacroLibraryPaths())
	{
		const UBlueprint* Library = Cast<UBlueprint>(StaticLoadObject(UBlueprint::StaticClass(), nullptr, *LibraryPath));
		if (!Library)
		{
			continue;
		}
		for (const UEdGraph* Macro : Library->MacroGraphs)
		{
			if (!Macro || !Macro->GetName().Equals(MacroName, ESearchCase::IgnoreCase))
			{
				continue;
			}
			// The entry tunnel's outputs are the instance's inputs, the exit tunnel's inputs its outputs.
			const EEdGraphPinDirection TunnelSide = bInput ? EGPD_Output : EGPD_Input;
			for (const UEdGraphNode* Node : Macro->Nodes)
			{
				if (!Node || !Node->IsA(UK2Node_Tunnel::StaticClass()))
				{
					continue;
				}
				for (const UEdGraphPin* Pin : Node->Pins)
				{
					if (Pin && Pin->Direction == TunnelSide && Pin->PinName.IsNone())
					{
						return true;
					}
				}
			}
		}
	}
	return false;
}

bool SorvanixT3D::ValidateT3DForImport(const FString& T3D, const UEdGraph* Graph, FString& OutError)
{
	return ValidateT3DForImport(T3D, [Graph](const TMap<FString, FString>& Wanted, TSet<FString>& OutFound) { FindPinIdsOfGraph(Graph, Wanted, OutFound); }, StandardMacroHasUnnamedPin, OutError);
}

bool SorvanixT3D::ValidateT3DRecords(const FString& T3D, FString& OutError)
{
	return ValidateT3DRecords(T3D, StandardMacroHasUnnamedPin, OutError);
}

bool SorvanixT3D::ValidateT3DRecordsAndLinks(const FString& T3D, const UEdGraph* Graph, FString& OutError)
{
	return ValidateT3DRecordsAndLinks(T3D, [Graph](const TMap<FString, FString>& Wanted, TSet<FString>& OutFound) { FindPinIdsOfGraph(Graph, Wanted, OutFound); }, StandardMacroHasUnnamedPin, OutError);
}

namespace
{
	/** The graph's pins, null entries counted: the size a set of them is reserved at. */
	int32 CountPins(const UEdGraph* Graph)
	{
		int32 Count = 0;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			Count += Node ? Node->Pins.Num() : 0;
		}
		return Count;
	}

	FString DescribePin(const UEdGraphPin* Pin)
	{
		const UEdGraphNode* Node = Pin->GetOwningNodeUnchecked();
		return FString::Printf(TEXT("%s.%s"), Node ? *Node->GetName() : TEXT("?"), *Pin->GetName());
	}

	void ReportRefusedLink(const UEdGraphPin* From, const UEdGraphPin* To, const FString& Reason, TArray<FString>* OutWarnings)
	{
		FString Warning = FString::Printf(TEXT("Link %s -> %s was not made: the graph does not allow it"), *DescribePin(From), *DescribePin(To));
		if (!Reason.IsEmpty())
		{
			Warning += FString::Printf(TEXT(" (%s)"), *Reason);
		}
		UE_LOG(LogSorvanix, Warning, TEXT("%s"), *Warning);
		if (OutWarnings)
		{
			OutWarnings->Add(MoveTemp(Warning));
		}
	}

	/**
	 * Says which links of Pin the connection A -> B took down: a single-link pin keeps only its new
	 * link, and a repair that silently moved a link away from another node would hide a rewiring.
	 */
	void ReportReplacedLinks(const UEdGraphPin* A, const UEdGraphPin* B, const UEdGraphPin* Pin, const TArray<UEdGraphPin*>& LinksBefore, TArray<FString>* OutWarnings)
	{
		for (const UEdGraphPin* Former : LinksBefore)
		{
			if (Former == nullptr || Former == A || Former == B || Pin->LinkedTo.Contains(Former))
			{
				continue;
			}
			FString Warning = FString::Printf(TEXT("Link %s -> %s replaced the link %s -> %s, which is now disconnected (%s takes one link only)"),
				*DescribePin(A), *DescribePin(B), *DescribePin(Pin), *DescribePin(Former), *DescribePin(Pin));
			UE_LOG(LogSorvanix, Warning, TEXT("%s"), *Warning);
			if (OutWarnings)
			{
				OutWarnings->Add(MoveTemp(Warning));
			}
		}
	}

	/**
	 * Links A and B as the schema would when a user drags the wire (it may break links a single-link
	 * pin cannot keep, or insert a conversion node). False with a warning when the schema refuses.
	 */
	bool ConnectThroughSchema(const UEdGraphSchema* Schema, UEdGraphPin* A, UEdGraphPin* B, TArray<FString>* OutWarnings)
	{
		if (!Schema)
		{
			ReportRefusedLink(A, B, TEXT("no schema"), OutWarnings);
			return false;
		}
		const FPinConnectionResponse Response = Schema->CanCreateConnection(A, B);
		const TArray<UEdGraphPin*> LinksOfA = A->LinkedTo;
		const TArray<UEdGraphPin*> LinksOfB = B->LinkedTo;
		if (Response.Response == CONNECT_RESPONSE_DISALLOW || !Schema->TryCreateConnection(A, B))
		{
			ReportRefusedLink(A, B, Response.Message.ToString(), OutWarnings);
			return false;
		}
		ReportReplacedLinks(A, B, A, LinksOfA, OutWarnings);
		ReportReplacedLinks(A, B, B, LinksOfB, OutWarnings);
		return true;
	}
}

namespace
{
	UEdGraph* FindGraphOfImport(const TSet<UEdGraphNode*>& ImportedNodes)
	{
		for (UEdGraphNode* Node : ImportedNodes)
		{
			if (Node && Node->GetGraph())
			{
				return Node->GetGraph();
			}
		}
		return nullptr;
	}

	/**
	 * Tells whether a pin belongs to the graph, by identity: an entry that is not a pin of the graph
	 * is never dereferenced. The pins of the imported nodes answer most look-ups; the graph's other
	 * pins (tens of thousands in a big Blueprint) are gathered only once a link leads outside the import.
	 */
	class FGraphPinLookup
	{
	public:
		FGraphPinLookup(const UEdGraph* InGraph, const TSet<UEdGraphNode*>& ImportedNodes)
			: Graph(InGraph)
		{
			if (!Graph)
			{
				return;
			}
			for (const UEdGraphNode* Node : Graph->Nodes)
			{
				if (Node && ImportedNodes.Contains(const_cast<UEdGraphNode*>(Node)))
				{
					AddPinsOf(Node, ImportedPins);
				}
			}
		}

		bool Contains(const UEdGraphPin* Pin)
		{
			if (ImportedPins.Contains(Pin))
			{
				return true;
			}
			if (!bGraphPinsGathered && Graph)
			{
				bGraphPinsGathered = true;
				GraphPins.Reserve(CountPins(Graph));
				for (const UEdGraphNode* Node : Graph->Nodes)
				{
					if (Node)
					{
						AddPinsOf(Node, GraphPins);
					}
				}
			}
			return GraphPins.Contains(Pin);
		}

	private:
		static void AddPinsOf(const UEdGraphNode* Node, TSet<const UEdGraphPin*>& Pins)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin && Pin->PinId.IsValid())
				{
					Pins.Add(Pin);
				}
			}
		}

		const UEdGraph* Graph;
		TSet<const UEdGraphPin*> ImportedPins;
		TSet<const UEdGraphPin*> GraphPins;
		bool bGraphPinsGathered = false;
	};

	/** Links to pins that are not in the graph (or are null) cannot be repaired and are dropped. */
	void DropLinksOutsideGraph(const TSet<UEdGraphNode*>& ImportedNodes, FGraphPinLookup& GraphPins)
	{
		for (UEdGraphNode* Node : ImportedNodes)
		{
			if (!Node)
			{
				continue;
			}
			for (UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin)
				{
					Pin->LinkedTo.RemoveAll([&GraphPins](const UEdGraphPin* Linked) { return !Linked || !GraphPins.Contains(Linked); });
				}
			}
		}
	}

	/** Links to existing pins that do not link back: made whole through the schema, or dropped. */
	void RepairOneWayLinks(const TSet<UEdGraphNode*>& ImportedNodes, const UEdGraphSchema* Schema, TArray<FString>* OutWarnings)
	{
		for (UEdGraphNode* Node : ImportedNodes)
		{
			if (!Node)
			{
				continue;
			}
			for (UEdGraphPin* Pin : Node->Pins)
			{
				for (int32 Index = Pin ? Pin->LinkedTo.Num() - 1 : -1; Index >= 0; --Index)
				{
					if (Index >= Pin->LinkedTo.Num())
					{
						// The schema broke links of this pin while connecting a later entry.
						continue;
					}
					UEdGraphPin* Linked = Pin->LinkedTo[Index];
					if (!Linked)
					{
						Pin->LinkedTo.RemoveAt(Index);
						continue;
					}
					if (ImportedNodes.Contains(Linked->GetOwningNodeUnchecked()) || Linked->LinkedTo.Contains(Pin))
					{
						continue;
					}
					Pin->Modify();
					Pin->LinkedTo.RemoveAt(Index);
					ConnectThroughSchema(Schema, Pin, Linked, OutWarnings);
				}
			}
		}
	}
}

void SorvanixT3D::PruneDanglingImportedLinks(const TSet<UEdGraphNode*>& ImportedNodes, TArray<FString>* OutWarnings)
{
	UEdGraph* Graph = FindGraphOfImport(ImportedNodes);
	FGraphPinLookup GraphPins(Graph, ImportedNodes);
	DropLinksOutsideGraph(ImportedNodes, GraphPins);
	RepairOneWayLinks(ImportedNodes, Graph ? Graph->GetSchema() : nullptr, OutWarnings);
}

namespace
{
	/** The pin of an imported node each recorded PinId now stands for; null where that id belongs to an older node's pin. */
	TMap<FGuid, UEdGraphPin*> MapImportedPinsById(const UEdGraph* Graph, const TSet<UEdGraphNode*>& ImportedNodes)
	{
		TMap<FGuid, UEdGraphPin*> SourcePinsById;
		for (const UEdGraphNode* Node : ImportedNodes)
		{
			if (!Node)
			{
				continue;
			}
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin)
				{
					SourcePinsById.Add(Pin->PinId, nullptr);
				}
			}
		}
		// The graph's last pin of an id has the last say; only the nodes from the first imported one
		// on can follow an imported pin, so the graph's older nodes keep their pins unread.
		const int32 FirstImported = Graph->Nodes.IndexOfByPredicate([&ImportedNodes](UEdGraphNode* Node) { return ImportedNodes.Contains(Node); });
		for (int32 Index = FMath::Max(FirstImported, 0); FirstImported != INDEX_NONE && Index < Graph->Nodes.Num(); ++Index)
		{
			UEdGraphNode* Node = Graph->Nodes[Index];
			if (!Node)
			{
				continue;
			}
			const bool bImported = ImportedNodes.Contains(Node);
			for (UEdGraphPin* Pin : Node->Pins)
			{
				if (UEdGraphPin** Source = Pin ? SourcePinsById.Find(Pin->PinId) : nullptr)
				{
					*Source = bImported ? Pin : nullptr;
				}
			}
		}
		return SourcePinsById;
	}

	/** The graph's nodes that were there before the import, by name (without letter case; later entries win). */
	TMap<FString, UEdGraphNode*> MapExistingNodesByName(const UEdGraph* Graph, const TSet<UEdGraphNode*>& ImportedNodes)
	{
		TMap<FString, UEdGraphNode*> NodesByName;
		NodesByName.Reserve(Graph->Nodes.Num());
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (Node && !ImportedNodes.Contains(Node))
			{
				NodesByName.Add(Node->GetName(), Node);
			}
		}
		return NodesByName;
	}

	/** A link of the text to a node that is neither in the import nor in the graph: left out, as a paste leaves it out. */
	void ReportDroppedLink(const UEdGraphPin* Source, const SorvanixT3D::FRecordedLink& Link, const UEdGraph* Graph, TArray<FString>* OutWarnings)
	{
		FString Warning = FString::Printf(TEXT("Link %s -> %s was left out: it leads outside the imported nodes, to no pin of graph '%s'"),
			*DescribePin(Source), *Link.NodeName.ToString(), *Graph->GetName());
		UE_LOG(LogSorvanix, Warning, TEXT("%s"), *Warning);
		if (OutWarnings)
		{
			OutWarnings->Add(MoveTemp(Warning));
		}
	}

	/** Makes one recorded link whole; a half link is taken down first so the schema judges it afresh. */
	void WireOneLink(const UEdGraphSchema* Schema, UEdGraphPin* SourcePin, UEdGraphPin* TargetPin, TArray<FString>* OutWarnings)
	{
		const bool bSourceHolds = SourcePin->LinkedTo.Contains(TargetPin);
		const bool bTargetHolds = TargetPin->LinkedTo.Contains(SourcePin);
		if (bSourceHolds && bTargetHolds)
		{
			return;
		}
		if (bSourceHolds)
		{
			SourcePin->Modify();
			SourcePin->LinkedTo.Remove(TargetPin);
		}
		if (bTargetHolds)
		{
			TargetPin->Modify();
			TargetPin->LinkedTo.Remove(SourcePin);
		}
		if (ConnectThroughSchema(Schema, SourcePin, TargetPin, OutWarnings))
		{
			UE_LOG(LogSorvanix, Log, TEXT("Wired %s <-> %s"), *DescribePin(SourcePin), *DescribePin(TargetPin));
		}
	}
}

void SorvanixT3D::WireImportedLinks(UEdGraph* Graph, const TSet<UEdGraphNode*>& ImportedNodes, const TArray<FNodeRecord>& Records,
	TArray<FString>* OutWarnings)
{
	if (!Graph)
	{
		return;
	}
	// The import keeps pin ids but renames a node whose name is taken (a removed node keeps its name
	// until it is collected), so an imported node is found through its pin, not its name.
	const TMap<FGuid, UEdGraphPin*> SourcePinsById = MapImportedPinsById(Graph, ImportedNodes);
	const TMap<FString, UEdGraphNode*> ExistingByName = MapExistingNodesByName(Graph, ImportedNodes);
	TSet<FString> PastedNames;
	for (const FNodeRecord& Record : Records)
	{
		PastedNames.Add(Record.Name);
	}
	const UEdGraphSchema* Schema = Graph->GetSchema();
	for (const FNodeRecord& Record : Records)
	{
		for (const FRecordedPinLinks& Recorded : Record.LinkedPins)
		{
			UEdGraphPin* const* Source = SourcePinsById.Find(Recorded.PinId);
			if (!Source || !*Source)
			{
				continue;
			}
			for (const FRecordedLink& Link : Recorded.Links)
			{
				if (SourcePinsById.Contains(Link.PinId))
				{
					// Among the imported nodes: the import itself made it.
					continue;
				}
				const bool bToPastedNode = PastedNames.Contains(Link.NodeName.ToString());
				UEdGraphNode* const* Target = ExistingByName.Find(Link.NodeName.ToString());
				if (UEdGraphPin* TargetPin = Target ? (*Target)->FindPinById(Link.PinId) : nullptr)
				{
					WireOneLink(Schema, *Source, TargetPin, OutWarnings);
				}
				else if (!bToPastedNode)
				{
					// A node of the paste that was left out is reported as such; its links go with it.
					ReportDroppedLink(*Source, Link, Graph, OutWarnings);
				}
			}
		}
	}
}

void SorvanixT3D::RenewImportedIdentities(const UEdGraph* Graph, const TSet<UEdGraphNode*>& ImportedNodes)
{
	if (!Graph)
	{
		return;
	}
	// The imported ids are few and the graph's many: the graph's nodes are only looked up in the
	// imported ids, rather than all of theirs gathered into sets.
	TSet<FGuid> ImportedNodeGuids;
	TSet<FGuid> ImportedPinIds;
	for (const UEdGraphNode* Node : ImportedNodes)
	{
		if (!Node)
		{
			continue;
		}
		ImportedNodeGuids.Add(Node->NodeGuid);
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin)
			{
				ImportedPinIds.Add(Pin->PinId);
			}
		}
	}
	// Every graph of the Blueprint counts: look-ups by GUID (the review, the edit tools) span them all.
	TArray<UEdGraph*> Graphs;
	if (const UBlueprint* Blueprint = FBlueprintEditorUtils::FindBlueprintForGraph(Graph))
	{
		Blueprint->GetAllGraphs(Graphs);
	}
	Graphs.AddUnique(const_cast<UEdGraph*>(Graph));
	TSet<FGuid> TakenNodeGuids;
	TSet<FGuid> TakenPinIds;
	for (const UEdGraph* Each : Graphs)
	{
		if (!Each)
		{
			continue;
		}
		for (const UEdGraphNode* Node : Each->Nodes)
		{
			if (!Node || ImportedNodes.Contains(const_cast<UEdGraphNode*>(Node)))
			{
				continue;
			}
			if (ImportedNodeGuids.Contains(Node->NodeGuid))
			{
				TakenNodeGuids.Add(Node->NodeGuid);
			}
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin && ImportedPinIds.Contains(Pin->PinId))
				{
					TakenPinIds.Add(Pin->PinId);
				}
			}
		}
	}
	// Graph order, so two imported nodes that share a GUID keep it for the first and renew the second.
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (!Node || !ImportedNodes.Contains(Node))
		{
			continue;
		}
		if (!Node->NodeGuid.IsValid() || TakenNodeGuids.Contains(Node->NodeGuid))
		{
			Node->CreateNewGuid();
		}
		TakenNodeGuids.Add(Node->NodeGuid);
		for (UEdGraphPin* Pin : Node->Pins)
		{
			if (!Pin)
			{
				continue;
			}
			if (!Pin->PinId.IsValid() || TakenPinIds.Contains(Pin->PinId))
			{
				Pin->PinId = FGuid::NewGuid();
			}
			TakenPinIds.Add(Pin->PinId);
		}
	}
}

TArray<UEdGraphNode*> SorvanixT3D::MatchRecordsToImported(const TSet<UEdGraphNode*>& ImportedNodes, const TArray<FNodeRecord>& Records)
{
	// A key two imported nodes share (a text that repeats a GUID) finds neither.
	TMap<FGuid, UEdGraphNode*> ByGuid;
	TMap<FGuid, UEdGraphNode*> ByPinId;
	TMap<FString, UEdGraphNode*> ByName;
	TMap<UClass*, TArray<UEdGraphNode*>> ByClass;
	auto AddUnlessShared = [](auto& Map, const auto& Key, UEdGraphNode* Node)
	{
		if (UEdGraphNode** Found = Map.Find(Key))
		{
			*Found = nullptr;
		}
		else
		{
			Map.Add(Key, Node);
		}
	};
	for (UEdGraphNode* Node : ImportedNodes)
	{
		if (!Node)
		{
			continue;
		}
		AddUnlessShared(ByGuid, Node->NodeGuid, Node);
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin)
			{
				AddUnlessShared(ByPinId, Pin->PinId, Node);
			}
		}
		ByName.Add(Node->GetName(), Node);
		ByClass.FindOrAdd(Node->GetClass()).Add(Node);
	}
	TArray<UEdGraphNode*> Matched;
	Matched.SetNumZeroed(Records.Num());
	TSet<UEdGraphNode*> Taken;
	auto MatchPass = [&](auto&& FindFor)
	{
		for (int32 Index = 0; Index < Records.Num(); ++Index)
		{
			if (Matched[Index] == nullptr)
			{
				UEdGraphNode* Node = FindFor(Records[Index]);
				if (Node && !Taken.Contains(Node))
				{
					Matched[Index] = Node;
					Taken.Add(Node);
				}
			}
		}
	};
	auto FindIn = [](const auto& Map, const auto& Key) -> UEdGraphNode*
	{
		UEdGraphNode* const* Found = Map.Find(Key);
		return Found ? *Found : nullptr;
	};
	MatchPass([&](const FNodeRecord& Record) { return Record.NodeGuid.IsValid() ? FindIn(ByGuid, Record.NodeGuid) : nullptr; });
	MatchPass([&](const FNodeRecord& Record) { return Record.FirstPinId.IsValid() ? FindIn(ByPinId, Record.FirstPinId) : nullptr; });
	MatchPass([&](const FNodeRecord& Record) { return FindIn(ByName, Record.Name); });
	// What is left arrived renamed and without identities of its own: the nodes of its class, in order.
	TMap<UClass*, int32> NextOfClass;
	MatchPass([&](const FNodeRecord& Record) -> UEdGraphNode*
	{
		const TArray<UEdGraphNode*>* OfClass = Record.Class ? ByClass.Find(Record.Class) : nullptr;
		for (int32& Next = NextOfClass.FindOrAdd(Record.Class); OfClass && Next < OfClass->Num(); ++Next)
		{
			if (!Taken.Contains((*OfClass)[Next]))
			{
				return (*OfClass)[Next];
			}
		}
		return nullptr;
	});
	return Matched;
}

namespace
{
	void AddLinkWarning(FString&& Warning, TArray<FString>* OutWarnings)
	{
		UE_LOG(LogSorvanix, Warning, TEXT("%s"), *Warning);
		if (OutWarnings)
		{
			OutWarnings->Add(MoveTemp(Warning));
		}
	}

	/** Takes the link off both pins, or only off Pin when Other is no pin of the import. */
	void TakeOffLink(UEdGraphPin* Pin, UEdGraphPin* Other, bool bBothSides)
	{
		Pin->Modify();
		Pin->LinkedTo.Remove(Other);
		if (bBothSides)
		{
			Other->Modify();
			Other->LinkedTo.Remove(Pin);
		}
	}

	/** Which of the two pins already holds the one link it takes, when the schema's answer would break links. */
	const UEdGraphPin* PinWithSingleLinkTaken(const FPinConnectionResponse& Response, const UEdGraphPin* A, const UEdGraphPin* B)
	{
		const bool bBreaksA = Response.Response == CONNECT_RESPONSE_BREAK_OTHERS_A || Response.Response == CONNECT_RESPONSE_BREAK_OTHERS_AB;
		const bool bBreaksB = Response.Response == CONNECT_RESPONSE_BREAK_OTHERS_B || Response.Response == CONNECT_RESPONSE_BREAK_OTHERS_AB;
		if (bBreaksA && A->LinkedTo.Num() > 0)
		{
			return A;
		}
		return bBreaksB && B->LinkedTo.Num() > 0 ? B : nullptr;
	}

	/**
	 * Judges one link among imported nodes as the schema judges a wire drawn between the two pins
	 * while the link is not there; the link is put back in its place in both lists when it stands.
	 */
	void JudgeImportedLink(const UEdGraphSchema* Schema, UEdGraphPin* Out, UEdGraphPin* In, TSet<UEdGraphNode*>& OutConversionNodes, TArray<FString>* OutWarnings)
	{
		const int32 OutIndex = Out->LinkedTo.IndexOfByKey(In);
		const int32 InIndex = In->LinkedTo.IndexOfByKey(Out);
		if (OutIndex == INDEX_NONE || InIndex == INDEX_NONE || !Schema)
		{
			TakeOffLink(Out, In, true);
			AddLinkWarning(FString::Printf(TEXT("Link %s -> %s was not made: %s"), *DescribePin(Out), *DescribePin(In), Schema ? TEXT("it is not whole") : TEXT("the graph has no schema")), OutWarnings);
			return;
		}
		// A pin the node no longer has keeps the links it was copied with, as the engine keeps them on
		// an orphaned pin; the compile names the pin. No new wire could be drawn to it.
		if (Out->bOrphanedPin || In->bOrphanedPin)
		{
			return;
		}
		Out->LinkedTo.RemoveAt(OutIndex);
		In->LinkedTo.RemoveAt(InIndex);
		const FPinConnectionResponse Response = Schema->CanCreateConnection(Out, In);
		const UEdGraphPin* Taken = PinWithSingleLinkTaken(Response, Out, In);
		const bool bConverts = Response.Response == CONNECT_RESPONSE_MAKE_WITH_CONVERSION_NODE || Response.Response == CONNECT_RESPONSE_MAKE_WITH_PROMOTION;
		const bool bStands = Response.Response != CONNECT_RESPONSE_DISALLOW && !bConverts && Taken == nullptr;
		// Put back first: the undo record of a pin taken off must hold the link the import made.
		Out->LinkedTo.Insert(In, OutIndex);
		In->LinkedTo.Insert(Out, InIndex);
		if (bStands)
		{
			return;
		}
		TakeOffLink(Out, In, true);
		if (Taken)
		{
			AddLinkWarning(FString::Printf(TEXT("Link %s -> %s was not made: %s takes one link only and the paste already links it to %s"), *DescribePin(Out), *DescribePin(In),
				*DescribePin(Taken), *DescribePin(Taken->LinkedTo[0])), OutWarnings);
			return;
		}
		if (!bConverts)
		{
			AddLinkWarning(FString::Printf(TEXT("Link %s -> %s was not made: the graph does not allow it (%s)"), *DescribePin(Out), *DescribePin(In), *Response.Message.ToString()), OutWarnings);
			return;
		}
		UEdGraph* Graph = In->GetOwningNode()->GetGraph();
		const int32 NodesBefore = Graph ? Graph->Nodes.Num() : 0;
		if (!In->LinkedTo.IsEmpty() || !Schema->TryCreateConnection(Out, In))
		{
			AddLinkWarning(FString::Printf(TEXT("Link %s -> %s was not made: it needs a conversion (%s) that could not be put in"), *DescribePin(Out), *DescribePin(In), *Response.Message.ToString()), OutWarnings);
			return;
		}
		for (int32 Index = NodesBefore; Graph && Index < Graph->Nodes.Num(); ++Index)
		{
			if (UEdGraphNode* Conversion = Graph->Nodes[Index])
			{
				OutConversionNodes.Add(Conversion);
				AddLinkWarning(FString::Printf(TEXT("Link %s -> %s goes through the conversion node %s (%s), as edit_blueprint would wire it"), *DescribePin(Out), *DescribePin(In),
					*Conversion->GetName(), *Response.Message.ToString()), OutWarnings);
			}
		}
	}
}

void SorvanixT3D::EnforceSchemaOnImportedLinks(UEdGraph* Graph, const TSet<UEdGraphNode*>& ImportedNodes, TSet<UEdGraphNode*>& OutConversionNodes, TArray<FString>* OutWarnings)
{
	const UEdGraphSchema* Schema = Graph ? Graph->GetSchema() : nullptr;
	TArray<UEdGraphPin*> Links;
	for (UEdGraphNode* Node : ImportedNodes)
	{
		if (!Node)
		{
			continue;
		}
		for (UEdGraphPin* Pin : Node->Pins)
		{
			if (!Pin || Pin->LinkedTo.IsEmpty())
			{
				continue;
			}
			Links = Pin->LinkedTo;
			for (UEdGraphPin* Other : Links)
			{
				UEdGraphNode* OtherNode = Other ? Other->GetOwningNodeUnchecked() : nullptr;
				if (OtherNode && OutConversionNodes.Contains(OtherNode))
				{
					// Made by the schema for a link judged already.
					continue;
				}
				if (!OtherNode || !ImportedNodes.Contains(OtherNode))
				{
					// The text's links to nodes outside it are named from the records.
					Pin->LinkedTo.Remove(Other);
					continue;
				}
				// Each link once, from its output; a link between two pins of one direction from either end.
				if (Pin->Direction == EGPD_Input && Other->Direction == EGPD_Output)
				{
					continue;
				}
				if (Pin->LinkedTo.Contains(Other))
				{
					JudgeImportedLink(Schema, Pin, Other, OutConversionNodes, OutWarnings);
				}
			}
		}
	}
}

TArray<int32> SorvanixT3D::AssignRecordsToCopies(const TArray<FNodeRecord>& Records, TArray<FString>* OutRepeated)
{
	TArray<int32> CopyOfRecord;
	CopyOfRecord.Reserve(Records.Num());
	TSet<FString> NamesOfCopy;
	TSet<FString> NamesSeen;
	int32 Copy = 0;
	for (const FNodeRecord& Record : Records)
	{
		// Only the blocks of node classes the paste reads cut the text, as its reader cuts it.
		const bool bCounts = Record.Class && !Record.Name.IsEmpty();
		if (bCounts && NamesOfCopy.Contains(Record.Name))
		{
			++Copy;
			NamesOfCopy.Reset();
		}
		if (bCounts && NamesSeen.Contains(Record.Name) && OutRepeated)
		{
			OutRepeated->AddUnique(Record.Name);
		}
		if (bCounts)
		{
			NamesOfCopy.Add(Record.Name);
			NamesSeen.Add(Record.Name);
		}
		CopyOfRecord.Add(Copy);
	}
	return CopyOfRecord;
}

void SorvanixT3D::ReportLinksLeftOutOfImport(const TArray<FNodeRecord>& Records, const TArray<UEdGraphNode*>& RecordNodes, TArray<FString>* OutWarnings)
{
	const TArray<int32> CopyOfRecord = AssignRecordsToCopies(Records);
	TArray<TMap<FString, int32>> RecordsOfCopy;
	TSet<FString> NamesInText;
	for (int32 Index = 0; Index < Records.Num(); ++Index)
	{
		RecordsOfCopy.SetNum(FMath::Max(RecordsOfCopy.Num(), CopyOfRecord[Index] + 1));
		RecordsOfCopy[CopyOfRecord[Index]].Add(Records[Index].Name, Index);
		NamesInText.Add(Records[Index].Name);
	}
	for (int32 Index = 0; Index < Records.Num(); ++Index)
	{
		const TMap<FString, int32>& RecordsByName = RecordsOfCopy[CopyOfRecord[Index]];
		const UEdGraphNode* Node = RecordNodes.IsValidIndex(Index) ? RecordNodes[Index] : nullptr;
		if (!Node)
		{
			continue;
		}
		for (const FRecordedPinLinks& Recorded : Records[Index].LinkedPins)
		{
			const UEdGraphPin* Source = Node->FindPinById(Recorded.PinId);
			if (!Source)
			{
				continue;
			}
			for (const FRecordedLink& Link : Recorded.Links)
			{
				const FString TargetName = Link.NodeName.ToString();
				const int32* Target = RecordsByName.Find(TargetName);
				const UEdGraphNode* TargetNode = Target && RecordNodes.IsValidIndex(*Target) ? RecordNodes[*Target] : nullptr;
				if (!Target && NamesInText.Contains(TargetName))
				{
					// A node of another copy: the paste links to it by PinId where it can, and names the link it cannot keep.
					continue;
				}
				if (!Target)
				{
					AddLinkWarning(FString::Printf(TEXT("Link %s -> %s was left out: a paste links only among its own nodes and %s is not in it; wire to existing nodes with edit_blueprint"),
						*DescribePin(Source), *TargetName, *TargetName), OutWarnings);
				}
				else if (!TargetNode)
				{
					AddLinkWarning(FString::Printf(TEXT("Link %s -> %s was left out with %s, which was not added"), *DescribePin(Source), *TargetName, *TargetName), OutWarnings);
				}
				// A link that stands found its pin on another pasted node of that name (the text names two alike).
				else if (!TargetNode->FindPinById(Link.PinId) && !Source->LinkedTo.ContainsByPredicate([&Link](const UEdGraphPin* Linked) { return Linked && Linked->PinId == Link.PinId; }))
				{
					AddLinkWarning(FString::Printf(TEXT("Link %s -> %s was left out: %s has no pin with the PinId %s"), *DescribePin(Source), *TargetName, *TargetNode->GetName(),
						*Link.PinId.ToString(EGuidFormats::Digits)), OutWarnings);
				}
			}
		}
	}
}

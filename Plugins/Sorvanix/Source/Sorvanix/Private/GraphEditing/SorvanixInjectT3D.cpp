#include "AnimGraphNode_Base.h"
#include "Blueprint/WidgetTree.h"
#include "Components/Widget.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphNode_Comment.h"
#include "EdGraphSchema_K2.h"
#include "Review/SorvanixReviewGraph.h"
#include "Engine/Blueprint.h"
#include "K2Node_BaseMCDelegate.h"
#include "K2Node_CallFunction.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Knot.h"
#include "K2Node_Tunnel.h"
#include "K2Node_Variable.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "GraphEditing/SorvanixCompile.h"
#include "GraphEditing/SorvanixEditTarget.h"
#include "GraphEditing/SorvanixEditing.h"
#include "GraphEditing/SorvanixInsertTarget.h"
#include "Layout/SorvanixLayout.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Shell/SorvanixLoadReport.h"
#include "Shell/SorvanixMemberNames.h"
#include "Shell/SorvanixModule.h"
#include "Reading/SorvanixT3D.h"
#include "Reading/SorvanixTruncation.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/ObjectText.h"

#define LOCTEXT_NAMESPACE "Sorvanix"

namespace
{
	struct FInjectRequest
	{
		FString BlueprintText;
		FString GraphText;
		FString T3D;
		bool bAutoLayout = false;
		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
	};

	/** What the import left in the graph, and what it turned away. */
	struct FImportOutcome
	{
		TSet<UEdGraphNode*> Imported;
		TArray<FString> Rejected;
		/** The node each record of the text became; null where it was left out. */
		TArray<UEdGraphNode*> RecordNodes;
		/** The records whose nodes the graph-kind check took out (already named in Rejected). */
		TSet<int32> RejectedRecords;
		/** Nodes the schema put between two pasted pins to convert a value. */
		TSet<UEdGraphNode*> Conversions;
		/** What the paste did not keep of the text as written, as the engine's paste said it. */
		TArray<FString> NotKept;
	};

	/** The graph's kind as the add-node menu sees it, and whether it runs wherever its value is read. */
	struct FGraphRules
	{
		EGraphNodeRule Rule = EGraphNodeRule::EventGraph;
		bool bPureOnly = false;
	};

	/** A pure function has no execution of its own: its graph takes pure nodes only, as a rule graph does. */
	bool IsPureFunctionGraph(const UEdGraph* Graph)
	{
		const UEdGraphSchema_K2* Schema = Cast<UEdGraphSchema_K2>(Graph->GetSchema());
		if (Schema && !Schema->DoesGraphSupportImpureFunctions(Graph))
		{
			return true;
		}
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			const UK2Node_FunctionEntry* Entry = Cast<UK2Node_FunctionEntry>(Node);
			if (Entry && (Entry->GetFunctionFlags() & FUNC_BlueprintPure) != 0)
			{
				return true;
			}
		}
		return false;
	}

	FGraphRules GetGraphRules(const UEdGraph* Graph)
	{
		FGraphRules Rules;
		Rules.Rule = SorvanixInsertTarget::GetGraphNodeRule(Graph);
		Rules.bPureOnly = Rules.Rule == EGraphNodeRule::TransitionRule || (Rules.Rule == EGraphNodeRule::EventGraph && IsPureFunctionGraph(Graph));
		return Rules;
	}

	bool HasExecPin(const UEdGraphNode* Node)
	{
		return Node->Pins.ContainsByPredicate([](const UEdGraphPin* Pin) { return Pin && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec; });
	}

	/**
	 * The rules insert_node keeps: pose nodes only in animation graphs, which take pose and pure
	 * nodes; pure nodes only where the graph runs no execution (rule graphs, pure functions); states
	 * and transitions only in state machines.
	 */
	bool IsAdmitted(const UEdGraphNode* Node, const FGraphRules& Rules)
	{
		if (Node->IsA<UEdGraphNode_Comment>() || Node->IsA<UK2Node_Knot>())
		{
			return true;
		}
		const bool bAnimNode = Node->IsA<UAnimGraphNode_Base>();
		switch (Rules.Rule)
		{
		case EGraphNodeRule::Animation:
			return bAnimNode || !HasExecPin(Node);
		case EGraphNodeRule::StateMachine:
			return !Node->IsA<UK2Node>();
		default:
			return !bAnimNode && Node->IsA<UK2Node>() && !(Rules.bPureOnly && HasExecPin(Node));
		}
	}

	/** Why the graph turns nodes away, for the model to choose others. */
	const TCHAR* ExplainGraphRules(const FGraphRules& Rules)
	{
		switch (Rules.Rule)
		{
		case EGraphNodeRule::Animation:
			return TEXT("This is an animation graph: impure (exec) nodes are not legal here \u2014 pure data nodes (variable getters, pure functions, struct breaks, knots) ARE. For pose nodes use insert_node with anim node menu names (e.g. \"Two Way Blend\", \"Play 'Asset'\").");
		case EGraphNodeRule::TransitionRule:
			return TEXT("This is a transition rule graph: it computes one boolean from pure data nodes (variable getters, pure functions, comparisons); impure (exec) nodes and pose nodes are not legal here.");
		case EGraphNodeRule::StateMachine:
			return TEXT("This is a state machine graph: it holds states, conduits and transitions, not the nodes of event or animation graphs. Use manage_state_machine.");
		default:
			return Rules.bPureOnly ? TEXT("This is a pure function: it runs wherever its value is read, so impure (exec) nodes are not legal here \u2014 pure data nodes are.")
								   : TEXT("Animation pose nodes only belong in an Animation Blueprint's anim graph, not in a K2 (event/function) graph.");
		}
	}

	/** The same, shorter, beside the nodes that did go in. */
	const TCHAR* ExplainPartialRejection(const FGraphRules& Rules)
	{
		if (Rules.Rule == EGraphNodeRule::Animation)
		{
			return TEXT("In an animation graph, impure (exec) nodes are not legal \u2014 pure data nodes (getters, pure functions, struct breaks) are.");
		}
		return Rules.Rule == EGraphNodeRule::EventGraph && !Rules.bPureOnly ? TEXT("Animation pose nodes only belong in an anim graph.") : ExplainGraphRules(Rules);
	}

	/**
	 * Hears, while it lives, what the engine's paste tells the log it did not keep of the text (a key
	 * no node or pin record has, a key given twice, a value that does not parse, a link entry that
	 * names no pin): the reply names each.
	 */
	class FPasteLossListener : public FOutputDevice
	{
	public:
		FPasteLossListener()
		{
			GLog->AddOutputDevice(this);
		}
		~FPasteLossListener() override
		{
			GLog->RemoveOutputDevice(this);
		}
		FPasteLossListener(const FPasteLossListener&) = delete;
		FPasteLossListener& operator=(const FPasteLossListener&) = delete;

		void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			static const FName PasteCategory(TEXT("LogEditorFactories"));
			const FString Line(V);
			const int32 Said = Line.Find(TEXT("': "), ESearchCase::CaseSensitive);
			if (IsInGameThread() && Category == PasteCategory && (Verbosity & ELogVerbosity::VerbosityMask) == ELogVerbosity::Warning
				&& Line.StartsWith(TEXT("Paste into graph '"), ESearchCase::CaseSensitive) && Said != INDEX_NONE)
			{
				Heard.Add(Line.RightChop(Said + 3));
			}
		}

		TArray<FString> Heard;
	};

	/** Imports the text and takes out (and removes again) the nodes the graph's kind does not admit. */
	FImportOutcome ImportAndFilter(const FInjectRequest& Request, const FString& T3D, const TArray<SorvanixT3D::FNodeRecord>& Records, const FGraphRules& Rules)
	{
		FImportOutcome Outcome;
		{
			FPasteLossListener Listener;
			SorvanixReviewGraph::ImportNodesFromText(Request.Graph, T3D, Outcome.Imported);
			Outcome.NotKept = MoveTemp(Listener.Heard);
		}
		Outcome.RecordNodes = SorvanixT3D::MatchRecordsToImported(Outcome.Imported, Records);
		for (int32 Index = 0; Index < Outcome.RecordNodes.Num(); ++Index)
		{
			UEdGraphNode* Node = Outcome.RecordNodes[Index];
			if (Node && !IsAdmitted(Node, Rules))
			{
				Outcome.Rejected.Add(FString::Printf(TEXT("%s (%s)"), *Node->GetName(), *Node->GetClass()->GetName()));
				Outcome.RejectedRecords.Add(Index);
				Outcome.RecordNodes[Index] = nullptr;
				Outcome.Imported.Remove(Node);
				FBlueprintEditorUtils::RemoveNode(Request.Blueprint, Node, true);
			}
		}
		return Outcome;
	}

	TArray<FString> NamesOf(const TArray<SorvanixT3D::FNodeRecord>& Records)
	{
		TArray<FString> Names;
		for (const SorvanixT3D::FNodeRecord& Record : Records)
		{
			if (!Record.Name.IsEmpty())
			{
				Names.Add(Record.Name);
			}
		}
		return Names;
	}

	/** Why the paste left a node of the text out, as far as its class and the graph tell. */
	enum class EDropReason : uint8
	{
		Unexplained,
		UnknownClass,
		OnePerGraph,
		GraphKind,
	};

	struct FDroppedNode
	{
		FString Name;
		EDropReason Reason = EDropReason::Unexplained;
		/** "<Name> (<why>)"; empty for an unexplained drop. */
		FString Explanation;
	};

	/** The nodes a graph holds one of: function and macro entries and results, an animation graph's root. */
	bool IsOneOfAKind(const UClass* Class)
	{
		const UEdGraphNode* Default = Cast<UEdGraphNode>(Class->GetDefaultObject());
		return Class->IsChildOf(UK2Node_FunctionTerminator::StaticClass()) || (Class->IsChildOf(UK2Node_Tunnel::StaticClass()) && Default && !Default->CanDuplicateNode())
			|| (Class->IsChildOf(UAnimGraphNode_Base::StaticClass()) && Default && !Default->CanDuplicateNode());
	}

	/** Whether the graph already holds a node of exactly this class. */
	bool GraphHoldsClass(const UEdGraph* Graph, const UClass* Class)
	{
		return Graph->Nodes.ContainsByPredicate([Class](const UEdGraphNode* Node) { return Node && Node->GetClass() == Class; });
	}

	/** The graph as its schema classes it: "event graph", "animation graph", ... */
	const TCHAR* DescribeGraphKind(const UEdGraph* Graph)
	{
		switch (Graph->GetSchema()->GetGraphType(Graph))
		{
		case GT_Function: return TEXT("function graph");
		case GT_Ubergraph: return TEXT("event graph");
		case GT_Macro: return TEXT("macro graph");
		case GT_Animation: return TEXT("animation graph");
		case GT_StateMachine: return TEXT("state machine graph");
		default: return TEXT("graph");
		}
	}

	/** What a node a graph holds one of is: "function entry or result", "macro entry or exit", "animation result". */
	const TCHAR* DescribeOneOfAKind(const UClass* Class)
	{
		if (Class->IsChildOf(UK2Node_FunctionTerminator::StaticClass()))
		{
			return TEXT("function entry or result");
		}
		return Class->IsChildOf(UK2Node_Tunnel::StaticClass()) ? TEXT("macro entry or exit") : TEXT("animation result");
	}

	FDroppedNode ExplainDroppedRecord(const SorvanixT3D::FNodeRecord& Record, const UEdGraph* Graph, const FGraphRules& Rules)
	{
		FDroppedNode Dropped;
		Dropped.Name = Record.Name;
		const UClass* Class = Record.Class;
		if (Class == nullptr)
		{
			Dropped.Reason = Record.ClassPath.IsEmpty() ? EDropReason::Unexplained : EDropReason::UnknownClass;
			Dropped.Explanation = FString::Printf(TEXT("%s (%s)"), *Record.Name, *Record.ClassPath);
			return Dropped;
		}
		const bool bAnimGraph = Rules.Rule == EGraphNodeRule::Animation;
		const bool bAnimClass = Class->IsChildOf(UAnimGraphNode_Base::StaticClass());
		const bool bEventGraph = Graph->GetSchema()->GetGraphType(Graph) == GT_Ubergraph;
		const TCHAR* Name = *Record.Name;
		const FString ClassName = Class->GetName();
		if (IsOneOfAKind(Class) && GraphHoldsClass(Graph, Class))
		{
			Dropped.Reason = EDropReason::OnePerGraph;
			Dropped.Explanation = FString::Printf(TEXT("%s (%s: '%s' holds one at most and keeps its own; the paste leaves a second one out)"), Name, *ClassName, *Graph->GetName());
		}
		else if (IsOneOfAKind(Class) && (!bAnimClass || bAnimGraph))
		{
			// The graph's kind has no place for it, as its schema says (a function's entry and result
			// belong in a function graph).
			Dropped.Reason = EDropReason::GraphKind;
			Dropped.Explanation = FString::Printf(TEXT("%s (%s: the %s '%s' holds no %s)"), Name, *ClassName, DescribeGraphKind(Graph), *Graph->GetName(), DescribeOneOfAKind(Class));
		}
		else if (bAnimGraph && !bAnimClass)
		{
			Dropped.Reason = EDropReason::GraphKind;
			Dropped.Explanation = FString::Printf(TEXT("%s (%s is a K2 node, not legal in an animation graph)"), Name, *ClassName);
		}
		else if (!bAnimGraph && bAnimClass)
		{
			Dropped.Reason = EDropReason::GraphKind;
			Dropped.Explanation = FString::Printf(TEXT("%s (%s is an animation node, not legal in a K2 graph)"), Name, *ClassName);
		}
		else if (Class->IsChildOf(UK2Node_Event::StaticClass()) && !bEventGraph)
		{
			Dropped.Reason = EDropReason::GraphKind;
			Dropped.Explanation = FString::Printf(TEXT("%s (%s: an event belongs in an event graph, not in '%s')"), Name, *ClassName, *Graph->GetName());
		}
		else if (Class->IsChildOf(UK2Node_Event::StaticClass()))
		{
			Dropped.Reason = EDropReason::OnePerGraph;
			Dropped.Explanation = FString::Printf(TEXT("%s (%s: the Blueprint already has this event and holds one of each; the paste leaves a second one out)"), Name, *ClassName);
		}
		return Dropped;
	}

	/** The records of the text the paste left out, each with its reason; those the graph-kind check took out are named elsewhere. */
	TArray<FDroppedNode> FindDroppedNodes(const TArray<SorvanixT3D::FNodeRecord>& Records, const FImportOutcome& Outcome, const UEdGraph* Graph, const FGraphRules& Rules)
	{
		TArray<FDroppedNode> Dropped;
		for (int32 Index = 0; Index < Records.Num(); ++Index)
		{
			const bool bArrived = Outcome.RecordNodes.IsValidIndex(Index) && Outcome.RecordNodes[Index] != nullptr;
			if (!bArrived && !Outcome.RejectedRecords.Contains(Index) && !Records[Index].Name.IsEmpty())
			{
				Dropped.Add(ExplainDroppedRecord(Records[Index], Graph, Rules));
			}
		}
		return Dropped;
	}

	TArray<FString> NamesOf(const TArray<FDroppedNode>& Dropped)
	{
		TArray<FString> Names;
		for (const FDroppedNode& Node : Dropped)
		{
			Names.Add(Node.Name);
		}
		return Names;
	}

	TArray<FString> ExplanationsOf(const TArray<FDroppedNode>& Dropped, EDropReason Reason)
	{
		TArray<FString> Texts;
		for (const FDroppedNode& Node : Dropped)
		{
			if (Node.Reason == Reason)
			{
				Texts.Add(Node.Explanation);
			}
		}
		return Texts;
	}

	bool AnyDroppedFor(const TArray<FDroppedNode>& Dropped, EDropReason Reason)
	{
		return Dropped.ContainsByPredicate([Reason](const FDroppedNode& Node) { return Node.Reason == Reason; });
	}

	/** The names of the dropped nodes no reason was found for. */
	TArray<FString> UnexplainedNames(const TArray<FDroppedNode>& Dropped)
	{
		TArray<FString> Names;
		for (const FDroppedNode& Node : Dropped)
		{
			if (Node.Reason == EDropReason::Unexplained)
			{
				Names.Add(Node.Name);
			}
		}
		return Names;
	}

	/** ". Node class not found ...", ". Schema rejection: ...", each with the advice that fits its reason. */
	FString DescribeReasons(const TArray<FDroppedNode>& Dropped, const FGraphRules& Rules)
	{
		FString Text;
		const TArray<FString> Unknown = ExplanationsOf(Dropped, EDropReason::UnknownClass);
		if (Unknown.Num() > 0)
		{
			Text += TEXT(". Node class not found in this editor: ") + FString::Join(Unknown, TEXT(", "));
		}
		TArray<FString> Rejections = ExplanationsOf(Dropped, EDropReason::OnePerGraph);
		Rejections.Append(ExplanationsOf(Dropped, EDropReason::GraphKind));
		if (Rejections.Num() > 0)
		{
			Text += TEXT(". Schema rejection: ") + FString::Join(Rejections, TEXT("; ")) + TEXT(".");
			if (AnyDroppedFor(Dropped, EDropReason::GraphKind))
			{
				Text += Rules.Rule == EGraphNodeRule::Animation ? TEXT(" Use insert_node with anim node menu names (e.g. \"Two Way Blend\", \"Play 'Asset'\") for animation graphs.")
																 : TEXT(" Animation nodes only belong in an Animation Blueprint's anim graph.");
			}
			if (AnyDroppedFor(Dropped, EDropReason::OnePerGraph))
			{
				Text += TEXT(" Wire to the one the graph already has with edit_blueprint instead of pasting another.");
			}
		}
		const TArray<FString> Unexplained = UnexplainedNames(Dropped);
		if (Unexplained.Num() > 0)
		{
			Text += FString::Printf(TEXT(". %s: check FunctionReference paths. For math: use MemberParent=Class'/Script/Engine.KismetMathLibrary', MemberName=\"Multiply_DoubleDouble\""),
				*FString::Join(Unexplained, TEXT(", ")));
		}
		return Text;
	}

	/** Suggestions that follow the reasons the nodes were left out for. */
	TArray<FString> SuggestionsFor(const TArray<FDroppedNode>& Dropped)
	{
		TArray<FString> Suggestions;
		if (AnyDroppedFor(Dropped, EDropReason::UnknownClass))
		{
			Suggestions.Add(TEXT("The node class is not in this editor (a plugin that is not enabled, or a misspelt class path): use search_nodes to find a node this project has."));
		}
		if (AnyDroppedFor(Dropped, EDropReason::OnePerGraph))
		{
			Suggestions.Add(TEXT("The graph already holds that node and takes one: wire to the existing one with edit_blueprint instead of pasting another."));
		}
		if (AnyDroppedFor(Dropped, EDropReason::GraphKind))
		{
			Suggestions.Add(TEXT("Paste the node into a graph of the kind that holds it (read_blueprint mode \"overview\" lists the graphs)."));
		}
		if (AnyDroppedFor(Dropped, EDropReason::Unexplained))
		{
			Suggestions.Add(TEXT("Verify the FunctionReference path is correct. For math: MemberParent=Class'/Script/Engine.KismetMathLibrary'"));
			Suggestions.Add(TEXT("Use read_blueprint(mode='t3d') on a similar existing node to see the correct format"));
			Suggestions.Add(TEXT("UE5 uses DoubleDouble not FloatFloat: Multiply_DoubleDouble, Add_DoubleDouble"));
		}
		return Suggestions;
	}

	void SendImportFailure(const FHttpResultCallback& OnComplete, const TArray<SorvanixT3D::FNodeRecord>& Records, const FImportOutcome& Outcome, const UEdGraph* Graph, const FGraphRules& Rules)
	{
		const TArray<FDroppedNode> Dropped = FindDroppedNodes(Records, Outcome, Graph, Rules);
		if (Outcome.Rejected.Num() > 0)
		{
			// The nodes the paste step left out before the graph-kind check are named with their reasons too.
			FString Message = FString::Printf(TEXT("Node(s) rejected by the target graph's schema and not added: %s."), *FString::Join(Outcome.Rejected, TEXT(", ")));
			if (Dropped.Num() > 0)
			{
				Message += TEXT(" Also left out: ") + FString::Join(NamesOf(Dropped), TEXT(", ")) + DescribeReasons(Dropped, Rules);
			}
			FSorvanixModule::SendError(OnComplete, 400, TEXT("SCHEMA_MISMATCH"), Message, {FString(ExplainGraphRules(Rules))});
			return;
		}
		FString Message = FString::Printf(TEXT("ImportNodesFromText produced no nodes from %d Begin Object block(s)."), Records.Num());
		// The text's format is in doubt only where no node's class or the graph explains the loss.
		if (Dropped.IsEmpty() || AnyDroppedFor(Dropped, EDropReason::Unexplained))
		{
			Message += TEXT(" Check T3D format.");
		}
		const TArray<FString> Names = NamesOf(Records);
		if (Names.Num() > 0)
		{
			Message += TEXT(" Requested nodes: ") + FString::Join(Names, TEXT(", "));
		}
		TArray<FDroppedNode> Explained = Dropped;
		Explained.RemoveAll([](const FDroppedNode& Node) { return Node.Reason == EDropReason::Unexplained; });
		Message += DescribeReasons(Explained, Rules);
		TArray<FString> Suggestions = SuggestionsFor(Dropped);
		if (Dropped.IsEmpty())
		{
			Suggestions = SuggestionsFor({FDroppedNode()});
		}
		FSorvanixModule::SendError(OnComplete, 400, TEXT("IMPORT_FAILED"), Message, Suggestions);
	}

	/**
	 * Events the graph turned away before the graph-kind check saw them: an event is an exec node,
	 * which an animation graph or a pure graph cannot hold, so it is refused as the other exec nodes are.
	 */
	void AddEventsRefusedByPureGraph(const TArray<SorvanixT3D::FNodeRecord>& Records, FImportOutcome& Outcome)
	{
		for (const SorvanixT3D::FNodeRecord& Record : Records)
		{
			if (Record.Class && Record.Class->IsChildOf(UK2Node_Event::StaticClass()))
			{
				Outcome.Rejected.Add(FString::Printf(TEXT("%s (%s)"), *Record.Name, *Record.Class->GetName()));
			}
		}
	}

	/** The nodes of the text that did not arrive, each with its reason, and what to do about it. */
	FString DescribeMissingNodes(const TArray<FDroppedNode>& Dropped, int32 Requested, const FGraphRules& Rules)
	{
		FString Warning = FString::Printf(TEXT("WARNING: %d of %d nodes failed to import (silently rejected by UE). Missing: %s"), Dropped.Num(), Requested,
			*FString::Join(NamesOf(Dropped), TEXT(", ")));
		return Warning + DescribeReasons(Dropped, Rules);
	}

	/**
	 * A pin the text names that its node does not have keeps its links and value on an orphaned pin,
	 * as the engine keeps them; nothing runs through it, so the reply says so for each one. A node whose
	 * function or macro is missing is named for that instead: it could not build the pins it lacks.
	 */
	void ReportPinsTheNodesLack(const TSet<UEdGraphNode*>& Imported, TArray<FString>& OutWarnings)
	{
		for (const UEdGraphNode* Node : Imported)
		{
			const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node);
			const bool bBuiltPins = Node && !(Call && Call->GetTargetFunction() == nullptr)
				&& Node->Pins.ContainsByPredicate([](const UEdGraphPin* Pin) { return Pin && !Pin->bOrphanedPin; });
			for (const UEdGraphPin* Pin : bBuiltPins ? Node->Pins : TArray<UEdGraphPin*>())
			{
				if (Pin && Pin->bOrphanedPin)
				{
					OutWarnings.Add(FString::Printf(TEXT("WARNING: Node '%s' (%s) has no %s pin '%s': the text's links and value for it are kept on an orphaned pin, which nothing runs through; link the node's own pins instead."),
						*Node->GetName(), *Node->GetNodeTitle(ENodeTitleType::ListView).ToString(), Pin->Direction == EGPD_Input ? TEXT("input") : TEXT("output"), *Pin->PinName.ToString()));
				}
			}
		}
	}

	TArray<FString> CollectImportWarnings(const TArray<SorvanixT3D::FNodeRecord>& Records, const FImportOutcome& Outcome, const UEdGraph* Graph, const FGraphRules& Rules)
	{
		TArray<FString> Warnings;
		if (Outcome.Rejected.Num() > 0)
		{
			Warnings.Add(FString::Printf(TEXT("WARNING: %d node(s) were rejected by the target graph's schema and NOT added: %s. %s"), Outcome.Rejected.Num(),
				*FString::Join(Outcome.Rejected, TEXT(", ")), ExplainPartialRejection(Rules)));
		}
		const TArray<FDroppedNode> Dropped = FindDroppedNodes(Records, Outcome, Graph, Rules);
		if (Dropped.Num() > 0)
		{
			Warnings.Add(DescribeMissingNodes(Dropped, Records.Num(), Rules));
		}
		TArray<FString> Repeated;
		const TArray<int32> CopyOfRecord = SorvanixT3D::AssignRecordsToCopies(Records, &Repeated);
		if (Repeated.Num() > 0)
		{
			Warnings.Add(FString::Printf(TEXT("WARNING: the text names %s more than once: it holds %d copies of its nodes, pasted side by side, each with the links among its own nodes."),
				*FString::Join(Repeated, TEXT(", ")), CopyOfRecord.Last() + 1));
		}
		for (const FString& NotKept : SorvanixLoadReport::Listed(Outcome.NotKept))
		{
			Warnings.Add(FString::Printf(TEXT("WARNING: the text is not kept as written: %s"), *NotKept));
		}
		SorvanixT3D::ReportUnresolvedReferences(Records, Outcome.RecordNodes, Warnings);
		ReportPinsTheNodesLack(Outcome.Imported, Warnings);
		for (const UEdGraphNode* Node : Outcome.Imported)
		{
			const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node);
			if (Call && Call->GetTargetFunction() == nullptr)
			{
				Warnings.Add(FString::Printf(TEXT("WARNING: Node '%s' has unresolved function '%s'. This will cause compilation errors."), *Call->GetName(),
					*Call->FunctionReference.GetMemberName().ToString()));
			}
		}
		return Warnings;
	}

	/** A pasted node: its name, class, title and the GUID the paste gave it, and its pins when bWithPins. */
	TSharedPtr<FJsonObject> DescribeNode(const UEdGraphNode* Node, bool bWithPins)
	{
		const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("name"), Node->GetName());
		Entry->SetStringField(TEXT("class"), Node->GetClass()->GetName());
		Entry->SetStringField(TEXT("title"), Node->GetNodeTitle(ENodeTitleType::FullTitle).ToString());
		Entry->SetStringField(TEXT("guid"), Node->NodeGuid.ToString(EGuidFormats::Digits));
		if (!bWithPins)
		{
			return Entry;
		}
		TArray<TSharedPtr<FJsonValue>> Pins;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin == nullptr)
			{
				continue;
			}
			const TSharedPtr<FJsonObject> PinObject = MakeShared<FJsonObject>();
			PinObject->SetStringField(TEXT("name"), SorvanixUtils::PinNameText(Pin));
			PinObject->SetStringField(TEXT("direction"), Pin->Direction == EGPD_Input ? TEXT("input") : TEXT("output"));
			PinObject->SetStringField(TEXT("type"), Pin->PinType.PinCategory.ToString());
			if (!Pin->DefaultValue.IsEmpty())
			{
				PinObject->SetStringField(TEXT("default"), Pin->DefaultValue);
			}
			TArray<TSharedPtr<FJsonValue>> Links;
			for (const UEdGraphPin* Linked : Pin->LinkedTo)
			{
				if (Linked && Linked->GetOwningNodeUnchecked())
				{
					Links.Add(MakeShared<FJsonValueString>(FString::Printf(TEXT("%s.%s"), *Linked->GetOwningNode()->GetName(), *SorvanixUtils::PinNameText(Linked))));
				}
			}
			if (Links.Num() > 0)
			{
				PinObject->SetArrayField(TEXT("linked_to"), Links);
			}
			Pins.Add(MakeShared<FJsonValueObject>(PinObject));
		}
		Entry->SetArrayField(TEXT("pins"), Pins);
		return Entry;
	}

	/** Events, functions and timelines add members to the class: the nodes that use them are refreshed too. */
	bool AddsClassMembers(const UEdGraphNode* Node)
	{
		const UK2Node* K2Node = Cast<UK2Node>(Node);
		return K2Node && K2Node->NodeCausesStructuralBlueprintChange();
	}

	/** The functions and properties the Blueprint's own class declares (not those it inherits). */
	TSet<FName> DeclaredMemberNames(const UBlueprint* Blueprint)
	{
		TSet<FName> Names;
		const UClass* Class = Blueprint->SkeletonGeneratedClass ? Blueprint->SkeletonGeneratedClass : Blueprint->GeneratedClass;
		for (TFieldIterator<UFunction> It(Class, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			Names.Add(It->GetFName());
		}
		for (TFieldIterator<FProperty> It(Class, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			Names.Add(It->GetFName());
		}
		return Names;
	}

	/** The member of its Blueprint's class a node calls, reads, sets or binds by name; none for other nodes. */
	FName ReferencedMemberName(const UEdGraphNode* Node)
	{
		if (const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node))
		{
			return Call->FunctionReference.GetMemberName();
		}
		if (const UK2Node_Variable* Variable = Cast<UK2Node_Variable>(Node))
		{
			return Variable->VariableReference.GetMemberName();
		}
		if (const UK2Node_BaseMCDelegate* Delegate = Cast<UK2Node_BaseMCDelegate>(Node))
		{
			return Delegate->DelegateReference.GetMemberName();
		}
		return NAME_None;
	}

	/**
	 * Only the imported nodes are refreshed; when they add members to the class (an event, a
	 * timeline), the class is rebuilt first and the other nodes that name one of the new members
	 * are refreshed with them. A node that names none of them cannot change: refreshing every node
	 * of a big graph for a pasted event cost more than the rest of the paste.
	 */
	void RefreshAfterImport(UBlueprint* Blueprint, const TSet<UEdGraphNode*>& Imported)
	{
		TArray<UEdGraphNode*> Refreshed = Imported.Array();
		if (Refreshed.ContainsByPredicate([](const UEdGraphNode* Node) { return AddsClassMembers(Node); }))
		{
			const TSet<FName> Before = DeclaredMemberNames(Blueprint);
			FKismetEditorUtilities::RegenerateSkeletonClass(Blueprint);
			const TSet<FName> Added = DeclaredMemberNames(Blueprint).Difference(Before);
			TArray<UEdGraph*> Graphs;
			Blueprint->GetAllGraphs(Graphs);
			for (const UEdGraph* Graph : Graphs)
			{
				for (UEdGraphNode* Node : Graph->Nodes)
				{
					if (Node && !Imported.Contains(Node) && Added.Contains(ReferencedMemberName(Node)))
					{
						Refreshed.Add(Node);
					}
				}
			}
		}
		for (UEdGraphNode* Node : Refreshed)
		{
			Node->ReconstructNode();
		}
		FBlueprintEditorUtils::MarkBlueprintAsModified(Blueprint);
	}

	/**
	 * The stripped text of the nodes. Each node is exported and stripped on its own, while its text is
	 * still in the cache (lines strip independently, so the result is the strip of the whole export).
	 */
	FString ExportStripped(const TArray<UEdGraphNode*>& Nodes)
	{
		FString Stripped;
		TSet<UObject*> One;
		FString Block;
		for (UEdGraphNode* Node : Nodes)
		{
			One.Reset();
			One.Add(Node);
			SorvanixReviewGraph::ExportNodesToText(One, Block);
			SorvanixT3D::AppendStrippedT3D(Block, Stripped);
		}
		return Stripped;
	}

	/**
	 * Every pasted node by name, class, title and GUID; the pins and the read-back text of the first
	 * page of them (a paste of thousands would echo megabytes the caller sent), the read-back marked
	 * with how many more nodes it leaves out, as a cut export is.
	 */
	void AddPastedNodes(const TSet<UEdGraphNode*>& Imported, FJsonObject& Data)
	{
		TArray<TSharedPtr<FJsonValue>> Nodes;
		Nodes.Reserve(Imported.Num());
		TArray<UEdGraphNode*> ReadBack;
		for (UEdGraphNode* Node : Imported)
		{
			const bool bReadBack = ReadBack.Num() < FSorvanixTruncation::DefaultPageNodes;
			Nodes.Add(MakeShared<FJsonValueObject>(DescribeNode(Node, bReadBack)));
			if (bReadBack)
			{
				ReadBack.Add(Node);
			}
		}
		Data.SetArrayField(TEXT("imported_nodes"), Nodes);
		Data.SetStringField(TEXT("readback_t3d"), ExportStripped(ReadBack) + FSorvanixTruncation::MakeOmittedNodesMarker(Imported.Num() - ReadBack.Num()));
	}

	TSharedPtr<FJsonObject> BuildReply(const FInjectRequest& Request, const FImportOutcome& Outcome, int32 Requested, const TArray<FString>& Warnings)
	{
		const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetNumberField(TEXT("nodes_requested"), Requested);
		Data->SetNumberField(TEXT("nodes_imported"), Outcome.Imported.Num());
		if (Requested > Outcome.Imported.Num())
		{
			Data->SetNumberField(TEXT("nodes_rejected"), Requested - Outcome.Imported.Num());
		}
		RefreshAfterImport(Request.Blueprint, Outcome.Imported);
		const FSorvanixCompileOutcome Compiled = SorvanixCompile::CompileBlueprint(Request.Blueprint, true);
		Data->SetBoolField(TEXT("compile_success"), Compiled.bSuccess);
		Data->SetArrayField(TEXT("compile_messages"), Compiled.Messages);
		if (Warnings.Num() > 0)
		{
			Data->SetArrayField(TEXT("import_warnings"), FSorvanixModule::ToJsonStrings(Warnings));
		}
		AddPastedNodes(Outcome.Imported, *Data);
		return Data;
	}

	/** The class path a "Begin Object" line opens, empty for any other line. */
	FString BlockClassPath(const FString& Line)
	{
		FString ClassPath;
		if (!Line.StartsWith(TEXT("Begin Object")) || !ObjectText::ParseAttribute(Line, TEXT("Class"), ClassPath))
		{
			return FString();
		}
		return ClassPath;
	}

	FString ClassNameOf(const FString& ClassPath)
	{
		return ClassPath.Contains(TEXT(".")) ? ClassPath.RightChop(ClassPath.Find(TEXT("."), ESearchCase::CaseSensitive, ESearchDir::FromEnd) + 1) : ClassPath;
	}

	bool IsMaterialClass(const FString& ClassPath)
	{
		const FString ClassName = ClassNameOf(ClassPath);
		return ClassName.StartsWith(TEXT("MaterialGraphNode")) || ClassName.StartsWith(TEXT("MaterialExpression"));
	}

	/** Control Rig's graph nodes live in the rig VM's and Control Rig's own modules. */
	bool IsControlRigClass(const FString& ClassPath)
	{
		return ClassPath.StartsWith(TEXT("/Script/RigVM"), ESearchCase::IgnoreCase) || ClassPath.StartsWith(TEXT("/Script/ControlRig"), ESearchCase::IgnoreCase)
			|| ClassNameOf(ClassPath).StartsWith(TEXT("RigVM")) || ClassNameOf(ClassPath).StartsWith(TEXT("ControlRig"));
	}

	/** Text copied in another editor than the Blueprint graph's: what tells it, and how it is refused. */
	struct FForeignEditorText
	{
		bool (*IsItsClass)(const FString& ClassPath);
		const TCHAR* Message;
		const TCHAR* Suggestion;
	};

	const FForeignEditorText ForeignEditorTexts[] = {
		{&IsMaterialClass, TEXT("material text: material nodes have no paste route; use create_material_expression and edit_material"),
			TEXT("This text was copied in the material editor and holds material expressions, not Blueprint graph nodes. Add the expressions with create_material_expression and wire them with edit_material (connect, set_property).")},
		{&IsControlRigClass, TEXT("Control Rig text: Control Rig graph nodes have no paste route into a Blueprint or material"),
			TEXT("This text was copied in the Control Rig editor and holds rig graph nodes, which only a Control Rig asset holds; this editor does not edit Control Rig graphs.")},
	};

	/**
	 * Text copied in the material or Control Rig editor holds nodes no paste puts into a Blueprint
	 * graph: refused as a whole, whatever asset the request names, saying what it is.
	 */
	bool RefuseForeignEditorText(const FString& T3D, const FHttpResultCallback& OnComplete)
	{
		TArray<FString> Lines;
		T3D.ParseIntoArrayLines(Lines, true);
		for (const FForeignEditorText& Foreign : ForeignEditorTexts)
		{
			if (Lines.ContainsByPredicate([&Foreign](const FString& Line) { const FString Class = BlockClassPath(Line.TrimStartAndEnd()); return !Class.IsEmpty() && Foreign.IsItsClass(Class); }))
			{
				FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_T3D"), Foreign.Message, {Foreign.Suggestion});
				return true;
			}
		}
		return false;
	}

	/** The request's checks in order; false once one of them has answered. */
	bool ResolveRequest(const FHttpServerRequest& HttpRequest, const FHttpResultCallback& OnComplete, FInjectRequest& Out)
	{
		const TSharedPtr<FJsonObject> Body = FSorvanixModule::ParseRequestBody(HttpRequest);
		if (!Body.IsValid())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
			return false;
		}
		Body->TryGetStringField(TEXT("blueprint"), Out.BlueprintText);
		Body->TryGetStringField(TEXT("graph"), Out.GraphText);
		Body->TryGetStringField(TEXT("t3d"), Out.T3D);
		Body->TryGetBoolField(TEXT("auto_layout"), Out.bAutoLayout);
		if (Out.BlueprintText.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string"), {});
			return false;
		}
		if (Out.T3D.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'t3d' field is required and must be non-empty"), {});
			return false;
		}
		if (RefuseForeignEditorText(Out.T3D, OnComplete))
		{
			return false;
		}
		Out.Blueprint = SorvanixUtils::FindBlueprint(Out.BlueprintText);
		if (Out.Blueprint == nullptr)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("BLUEPRINT_NOT_FOUND"), FString::Printf(TEXT("Blueprint not found: %s"), *Out.BlueprintText), {});
			return false;
		}
		Out.Graph = SorvanixUtils::FindGraph(Out.Blueprint, Out.GraphText);
		if (Out.Graph == nullptr)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("GRAPH_NOT_FOUND"), FString::Printf(TEXT("Graph not found: %s"), *Out.GraphText), {});
			return false;
		}
		return SorvanixEditing::CheckEditableScope(Out.Blueprint, OnComplete);
	}
}

namespace
{
	/**
	 * Whether the request's text was written with placeholders: the writer's own nodes, whose links
	 * must close within the call or on pins the Blueprint has. Text without them is pasted as the
	 * engine pastes what it copied: a link to a node that was not copied is left out and named.
	 */
	bool IsWrittenWithPlaceholders(const FInjectRequest& Request)
	{
		return !SorvanixT3D::FindPlaceholders(Request.T3D, true).IsEmpty();
	}

	/** Placeholders resolved and macro references completed; false once the text was refused with INVALID_T3D. */
	bool PrepareText(const FInjectRequest& Request, const FHttpResultCallback& OnComplete, FString& OutT3D)
	{
		const bool bWrittenWithPlaceholders = IsWrittenWithPlaceholders(Request);
		OutT3D = bWrittenWithPlaceholders ? SorvanixT3D::ResolvePlaceholders(Request.T3D) : Request.T3D;
		SorvanixT3D::CompleteMacroReferences(OutT3D);
		FString ValidationError;
		const bool bValid = bWrittenWithPlaceholders ? SorvanixT3D::ValidateT3DForImport(OutT3D, Request.Graph, ValidationError)
													 : SorvanixT3D::ValidateT3DRecords(OutT3D, ValidationError);
		if (bValid)
		{
			return true;
		}
		FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_T3D"), ValidationError,
			{TEXT("Every pin needs a valid PinId (use LINK_* placeholders) and a non-empty PinName."),
				TEXT("Only use LinkedTo between NEW nodes in this call; wire to existing nodes with edit_blueprint."),
				TEXT("Read a similar existing node with read_blueprint(mode='t3d') to copy the exact pin format.")});
		return false;
	}

	/** Whether a top-level block of the text is a widget or slot of the widget designer, not a graph node. */
	bool IsWidgetDesignerBlock(const SorvanixT3D::FNodeRecord& Record)
	{
		if (Record.Class)
		{
			return Record.Class->IsChildOf(UVisual::StaticClass()) || Record.Class->IsChildOf(UWidgetTree::StaticClass());
		}
		return Record.ClassPath.StartsWith(TEXT("/Script/UMG."), ESearchCase::IgnoreCase);
	}

	/** Text copied in the widget designer holds widgets, not nodes: refused as a whole, with the tool that edits widgets. */
	bool RefuseWidgetDesignerText(const TArray<SorvanixT3D::FNodeRecord>& Records, const FHttpResultCallback& OnComplete)
	{
		if (!Records.ContainsByPredicate(&IsWidgetDesignerBlock))
		{
			return false;
		}
		FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_T3D"), TEXT("widget designer text: use edit_widget"),
			{TEXT("This text was copied in the widget designer and holds widgets, not graph nodes. Build the widget tree with edit_widget (add_widget, set_widget_property, set_slot_property).")});
		return true;
	}

	/** The custom event name the text gives a record, as written (quotes taken off). */
	FString TextEventName(const SorvanixT3D::FNodeRecord& Record)
	{
		const TPair<FString, FString>* Property = Record.Properties.FindByPredicate(
			[](const TPair<FString, FString>& Each) { return Each.Key.Equals(TEXT("CustomFunctionName"), ESearchCase::IgnoreCase); });
		return Property ? Property->Value.TrimQuotes() : FString();
	}

	/**
	 * A pasted custom event takes its name from the text; when another member of the Blueprint holds
	 * that name in any letter case, the event gets the nearest free one ("Name_0"), as the editor's
	 * paste does, and the rename is named with the member that holds the name.
	 */
	void SettleCustomEventNames(UBlueprint* Blueprint, const TArray<SorvanixT3D::FNodeRecord>& Records, const TArray<UEdGraphNode*>& RecordNodes, TArray<FString>& OutWarnings)
	{
		// One walk of the Blueprint's members for the whole paste, told of each rename.
		TOptional<SorvanixMemberNames::FIndex> Names;
		for (int32 Index = 0; Index < Records.Num() && Index < RecordNodes.Num(); ++Index)
		{
			UK2Node_CustomEvent* Event = Cast<UK2Node_CustomEvent>(RecordNodes[Index]);
			const FString Asked = Event ? TextEventName(Records[Index]) : FString();
			if (Asked.IsEmpty())
			{
				continue;
			}
			if (!Names.IsSet())
			{
				Names.Emplace(Blueprint);
			}
			const TOptional<SorvanixMemberNames::FMember> Holder = Names->FindHolder(Asked, Event);
			FString Settled = Event->CustomFunctionName.ToString();
			for (int32 Suffix = 0; Names->FindHolder(Settled, Event).IsSet(); ++Suffix)
			{
				Settled = FString::Printf(TEXT("%s_%d"), *Asked, Suffix);
			}
			if (!Settled.Equals(Event->CustomFunctionName.ToString(), ESearchCase::CaseSensitive))
			{
				const FString Held = Event->GetFunctionName().ToString();
				Event->Modify();
				Event->CustomFunctionName = FName(*Settled);
				Names->Rename(Event, Held, Event->GetFunctionName().ToString());
			}
			if (Holder.IsSet() && !Settled.Equals(Asked, ESearchCase::CaseSensitive))
			{
				OutWarnings.Add(FString::Printf(TEXT("WARNING: %s's custom event '%s' is named '%s': the Blueprint already has %s."),
					*Event->GetName(), *Asked, *Settled, *SorvanixMemberNames::Describe(Holder.GetValue())));
			}
		}
	}

	/** Links, identities and places of the imported nodes, inside the import's undo step; the nodes left unanchored come back. */
	TSet<UEdGraphNode*> RepairImportedNodes(const FInjectRequest& Request, const TArray<SorvanixT3D::FNodeRecord>& Records, FImportOutcome& Outcome, TArray<FString>& Warnings)
	{
		// A paste is self-contained, as the editor's is: its links stay among its own nodes (a node
		// that was there before never changes), and each is one the schema would draw.
		SorvanixT3D::ReportLinksLeftOutOfImport(Records, Outcome.RecordNodes, &Warnings);
		SorvanixT3D::EnforceSchemaOnImportedLinks(Request.Graph, Outcome.Imported, Outcome.Conversions, &Warnings);
		// A node copied from an export shares its GUID and PinIds with the original; the review and
		// every later look-up by GUID must see two nodes.
		SorvanixT3D::RenewImportedIdentities(Request.Graph, Outcome.Imported);
		TSet<UEdGraphNode*> Placed = Outcome.Imported;
		Placed.Append(Outcome.Conversions);
		TSet<UEdGraphNode*> Unanchored;
		FSorvanixLayout::PlaceNewNodes(Request.Graph, Placed, &Unanchored, false);
		if (Request.bAutoLayout)
		{
			SorvanixEditTarget::LayOutNodes(Request.Graph, Placed);
		}
		return Unanchored;
	}
}

bool FSorvanixModule::HandleInjectT3D(const FHttpServerRequest& HttpRequest, const FHttpResultCallback& OnComplete)
{
	FInjectRequest Request;
	FString T3D;
	if (!ResolveRequest(HttpRequest, OnComplete, Request) || !PrepareText(Request, OnComplete, T3D))
	{
		return true;
	}
	const TArray<SorvanixT3D::FNodeRecord> Records = SorvanixT3D::ReadNodeRecords(T3D);
	if (RefuseWidgetDesignerText(Records, OnComplete))
	{
		return true;
	}
	const FGraphRules Rules = GetGraphRules(Request.Graph);

	SorvanixAutoSave::FDirtiedPackages Dirtied;
	FImportOutcome Outcome;
	TArray<FString> Warnings;
	{
		// Repairs and placement join the import's undo step, so one undo takes the whole import back.
		SorvanixEditing::FEditTransaction Transaction(LOCTEXT("InjectT3D", "Sorvan: Inject T3D Nodes"), Request.Blueprint);
		Request.Graph->Modify();
		Request.Blueprint->Modify();
		Outcome = ImportAndFilter(Request, T3D, Records, Rules);
		if (Outcome.Imported.Num() == 0)
		{
			if (Outcome.Rejected.IsEmpty() && (Rules.Rule == EGraphNodeRule::Animation || Rules.bPureOnly))
			{
				AddEventsRefusedByPureGraph(Records, Outcome);
			}
			Transaction.Cancel();
			SendImportFailure(OnComplete, Records, Outcome, Request.Graph, Rules);
			return true;
		}
		Warnings = CollectImportWarnings(Records, Outcome, Request.Graph, Rules);
		SettleCustomEventNames(Request.Blueprint, Records, Outcome.RecordNodes, Warnings);
		RecordParkedNodes(Request.BlueprintText, RepairImportedNodes(Request, Records, Outcome, Warnings));
	}

	const TSharedPtr<FJsonObject> Data = BuildReply(Request, Outcome, Records.Num(), Warnings);
	SorvanixEditing::SaveAndReport(Request.Blueprint, Dirtied, *Data);
	SendSuccess(OnComplete, Data);
	return true;
}

#undef LOCTEXT_NAMESPACE

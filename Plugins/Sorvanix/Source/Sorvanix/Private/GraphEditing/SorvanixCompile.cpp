/*
 * Compiles a Blueprint for the local HTTP compile tool and adds graph lint lines. CompileBlueprint
 * runs the editor compile with a results log, turns each message into a severity/message JSON
 * object, and counts errors and warnings. CollectUnreachableExecWarnings finds linked execution
 * nodes that no root reaches and writes one line per dead-path head. CollectOrphanedNodeWarnings
 * lists nodes with no visible links. HandleCompile resolves the target, compiles it, runs the
 * unreachable check over every graph of the Blueprint, and sends the combined JSON.
 */
#include "GraphEditing/SorvanixCompile.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Shell/SorvanixModule.h"
#include "Reading/SorvanixReadBlueprint.h"

namespace
{
	const TCHAR* GetSeverityName(EMessageSeverity::Type Severity, bool bNamePerformanceNotes)
	{
		switch (Severity)
		{
		case EMessageSeverity::CriticalError:
		case EMessageSeverity::Error:
			// Critical errors and errors share one name, so both count toward Errors in
			// CompileBlueprint.
			return TEXT("error");
		case EMessageSeverity::Warning:
			return TEXT("warning");
		case EMessageSeverity::PerformanceWarning:
			return bNamePerformanceNotes ? TEXT("note") : TEXT("info");
		default:
			return TEXT("info");
		}
	}

	/** The execution pins that count: present and not left over from an earlier pin list. */
	bool IsLiveExecPin(const UEdGraphPin* Pin)
	{
		// Orphaned pins stay on a node after its pin list changes; counting them would treat stale
		// links as live paths.
		return Pin && !Pin->bOrphanedPin && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec;
	}

	bool HasExecPin(const UEdGraphNode* Node, EEdGraphPinDirection Direction)
	{
		return Node->Pins.ContainsByPredicate([Direction](const UEdGraphPin* Pin) { return IsLiveExecPin(Pin) && Pin->Direction == Direction; });
	}

	bool HasAnyLink(const UEdGraphNode* Node)
	{
		// Any pin with a link counts here, whether exec or data, hidden or not.
		return Node->Pins.ContainsByPredicate([](const UEdGraphPin* Pin) { return Pin && Pin->LinkedTo.Num() > 0; });
	}

	/** The nodes that the execution outputs of Node lead to, when they are in Among. */
	template <typename TVisit>
	void ForEachExecSuccessor(const UEdGraphNode* Node, const TSet<const UEdGraphNode*>& Among, TVisit&& Visit)
	{
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (!IsLiveExecPin(Pin) || Pin->Direction != EGPD_Output)
			{
				continue;
			}
			for (const UEdGraphPin* Link : Pin->LinkedTo)
			{
				// A null link is skipped, not followed.
				const UEdGraphNode* Next = Link ? Link->GetOwningNodeUnchecked() : nullptr;
				if (Next && Among.Contains(Next))
				{
					Visit(Next);
				}
			}
		}
	}

	/** Every node of Among that the execution outputs of the starting nodes reach, the starting nodes included. */
	TSet<const UEdGraphNode*> Reach(const TArray<const UEdGraphNode*>& Starts, const TSet<const UEdGraphNode*>& Among)
	{
		// The starts count as reached even when they are not in Among. Add reports nodes already
		// present, so no node is pushed twice and cycles end.
		TSet<const UEdGraphNode*> Reached(Starts);
		TArray<const UEdGraphNode*> Stack(Starts);
		while (Stack.Num() > 0)
		{
			// Visiting order does not matter, only the final set; false keeps the array's
			// allocation while it shrinks.
			const UEdGraphNode* Node = Stack.Pop(false);
			ForEachExecSuccessor(Node, Among,
				[&](const UEdGraphNode* Next)
				{
					bool bAlreadyIn = false;
					Reached.Add(Next, &bAlreadyIn);
					if (!bAlreadyIn)
					{
						Stack.Push(Next);
					}
				});
		}
		return Reached;
	}

	FString FormatUnreachableLine(const UEdGraph* Graph, const UEdGraphNode* Head, int32 Downstream)
	{
		// The first live exec input names the pin in the message; when none is found, the name is
		// empty.
		const UEdGraphPin* const* Input = Head->Pins.FindByPredicate([](const UEdGraphPin* Pin) { return IsLiveExecPin(Pin) && Pin->Direction == EGPD_Input; });
		const FString PinName = Input ? (*Input)->PinName.ToString() : FString();
		// Example: a head with 2 dead nodes after it adds " and 2 downstream node(s)"; with none,
		// the suffix is empty.
		const FString Suffix = Downstream > 0 ? FString::Printf(TEXT(" and %d downstream node(s)"), Downstream) : FString();
		return FString::Printf(TEXT("UNREACHABLE EXEC PATH in '%s': nothing connects to exec input '%s' of '%s' (%s) \u2014 it%s can never execute. ")
								   TEXT("Wire an exec output into it (edit_blueprint connect) or delete the dead path."),
			*Graph->GetName(), *PinName, *Head->GetName(), *Head->GetNodeTitle(ENodeTitleType::ListView).ToString(), *Suffix);
	}
}

namespace SorvanixCompile
{
	FSorvanixCompileOutcome CompileBlueprint(UBlueprint* Blueprint, bool bNamePerformanceNotes)
	{
		// True is the results log's event-compatibility flag.
		FCompilerResultsLog Log(true);
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
		FSorvanixCompileOutcome Outcome;
		for (const TSharedRef<FTokenizedMessage>& Message : Log.Messages)
		{
			const TCHAR* Severity = GetSeverityName(Message->GetSeverity(), bNamePerformanceNotes);
			// Counting compares the chosen name, so performance warnings never count, whichever
			// name they get.
			Outcome.Errors += FCString::Strcmp(Severity, TEXT("error")) == 0 ? 1 : 0;
			Outcome.Warnings += FCString::Strcmp(Severity, TEXT("warning")) == 0 ? 1 : 0;
			const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("severity"), Severity);
			Entry->SetStringField(TEXT("message"), Message->ToText().ToString());
			Outcome.Messages.Add(MakeShared<FJsonValueObject>(Entry));
		}
		// bSuccess follows the Blueprint's status after the compile, not the error count.
		Outcome.bSuccess = Blueprint->Status != BS_Error;
		return Outcome;
	}
}

TArray<FString> CollectOrphanedNodeWarnings(UEdGraph* Graph)
{
	TArray<FString> Lines;
	if (Graph == nullptr)
	{
		return Lines;
	}
	// A big graph of loose nodes answers with thousands of these lines: each is written once, at its
	// final size, and a node class is judged a comment once.
	const FString Head = TEXT("ORPHANED NODE: '");
	const FString Middle = TEXT("' (");
	const FString Tail = TEXT(") has no connections \u2014 consider deleting it with edit_blueprint delete_node");
	TMap<const UClass*, bool> IsCommentClass;
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node == nullptr)
		{
			continue;
		}
		const UClass* Class = Node->GetClass();
		const bool* Known = IsCommentClass.Find(Class);
		// Any class whose name contains "Comment", in any case, is skipped. On a class's first
		// sight, the reference returned by Add supplies bComment.
		const bool bComment = Known ? *Known : IsCommentClass.Add(Class, Class->GetName().Contains(TEXT("Comment"), ESearchCase::IgnoreCase));
		// Hidden pins are ignored, so a node linked only through hidden pins still counts as
		// orphaned.
		if (bComment || Node->Pins.ContainsByPredicate([](const UEdGraphPin* Pin) { return Pin && !Pin->bHidden && Pin->LinkedTo.Num() > 0; }))
		{
			continue;
		}
		const FString Name = Node->GetName();
		const FString Title = Node->GetNodeTitle(ENodeTitleType::FullTitle).ToString();
		FString& Line = Lines.Emplace_GetRef();
		Line.Reserve(Head.Len() + Name.Len() + Middle.Len() + Title.Len() + Tail.Len());
		Line.Append(Head);
		Line.Append(Name);
		Line.Append(Middle);
		Line.Append(Title);
		Line.Append(Tail);
	}
	return Lines;
}

TArray<FString> CollectUnreachableExecWarnings(UEdGraph* Graph)
{
	TArray<FString> Lines;
	if (Graph == nullptr)
	{
		return Lines;
	}
	// Paths follow links, so a node without any is neither reached nor part of a dead path: the
	// loose nodes of a big graph cost one look each.
	TArray<const UEdGraphNode*> ExecNodes;
	TArray<const UEdGraphNode*> Roots;
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		// Disabled nodes are left out entirely, so nothing is ever reached through them.
		if (Node == nullptr || Node->EnabledState == ENodeEnabledState::Disabled || !HasAnyLink(Node) || !Node->Pins.ContainsByPredicate(&IsLiveExecPin))
		{
			continue;
		}
		ExecNodes.Add(Node);
		// A root is an exec node with no live exec input, such as an event. For example, one event
		// wired to two calls gives one root among three exec nodes.
		if (!HasExecPin(Node, EGPD_Input))
		{
			Roots.Add(Node);
		}
	}
	const TSet<const UEdGraphNode*> ExecSet(ExecNodes);
	// Reach walks only inside ExecSet, so nodes filtered out above never extend a path.
	const TSet<const UEdGraphNode*> Reachable = Reach(Roots, ExecSet);

	TArray<const UEdGraphNode*> Dead;
	for (const UEdGraphNode* Node : ExecNodes)
	{
		if (!Reachable.Contains(Node))
		{
			Dead.Add(Node);
		}
	}
	const TSet<const UEdGraphNode*> DeadSet(Dead);
	// A head is a dead node whose exec inputs have no links; dead nodes fed by other dead nodes
	// are counted downstream of a head instead.
	TArray<const UEdGraphNode*> Heads = Dead.FilterByPredicate(
		[](const UEdGraphNode* Node)
		{
			return !Node->Pins.ContainsByPredicate([](const UEdGraphPin* Pin) { return IsLiveExecPin(Pin) && Pin->Direction == EGPD_Input && Pin->LinkedTo.Num() > 0; });
		});
	// Dead paths that are cycles, or that hang off disabled nodes, have no head of their own.
	if (Heads.Num() == 0)
	{
		// Every dead node then becomes a head and gets its own line.
		Heads = Dead;
	}
	for (const UEdGraphNode* Head : Heads)
	{
		// Reach includes the head itself, so it is removed to leave only the downstream nodes; a
		// node reached from two heads counts under both.
		TSet<const UEdGraphNode*> Downstream = Reach({Head}, DeadSet);
		Downstream.Remove(Head);
		Lines.Add(FormatUnreachableLine(Graph, Head, Downstream.Num()));
	}
	return Lines;
}

bool FSorvanixModule::HandleCompile(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	SorvanixReadBlueprint::FReadTarget Target;
	// Returning true marks the request as handled; any reply on failure is left to ResolveTarget,
	// which is given OnComplete.
	if (!SorvanixReadBlueprint::ResolveTarget(Request, OnComplete, false, Target))
	{
		return true;
	}
	// False: this tool names performance warnings "info".
	const FSorvanixCompileOutcome Outcome = SorvanixCompile::CompileBlueprint(Target.Blueprint, false);

	TArray<FString> Unreachable;
	TArray<UEdGraph*> Graphs;
	// GetAllGraphs also returns function, macro and nested graphs, so dead paths anywhere in the
	// Blueprint are reported.
	Target.Blueprint->GetAllGraphs(Graphs);
	for (UEdGraph* Graph : Graphs)
	{
		Unreachable.Append(CollectUnreachableExecWarnings(Graph));
	}

	const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetBoolField(TEXT("success"), Outcome.bSuccess);
	Data->SetStringField(TEXT("status"), Outcome.bSuccess ? TEXT("compiled") : TEXT("error"));
	Data->SetNumberField(TEXT("errors"), Outcome.Errors);
	Data->SetNumberField(TEXT("warnings"), Outcome.Warnings);
	Data->SetArrayField(TEXT("messages"), Outcome.Messages);
	// The key is set only when there is at least one line, so its absence means no dead paths were
	// found.
	if (Unreachable.Num() > 0)
	{
		Data->SetArrayField(TEXT("unreachable_node_warnings"), ToJsonStrings(Unreachable));
	}
	SendSuccess(OnComplete, Data);
	return true;
}

#include "AnimGraphNode_Base.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphNode_Comment.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphUtilities.h"
#include "Engine/Blueprint.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_Knot.h"
#include "K2Node_Timeline.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "GraphEditing/SorvanixCompile.h"
#include "GraphEditing/SorvanixEditTarget.h"
#include "GraphEditing/SorvanixEditing.h"
#include "GraphEditing/SorvanixInsertTarget.h"
#include "Layout/SorvanixLayout.h"
#include "Shell/SorvanixModule.h"
#include "Reading/SorvanixT3D.h"
#include "Shell/SorvanixUtils.h"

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
	};

	/** The text from Start up to the next double quote; false when no quote closes it. */
	bool ReadUntilQuote(const TCHAR* Start, FString& OutValue)
	{
		const TCHAR* End = Start;
		while (*End && *End != TEXT('"'))
		{
			++End;
		}
		if (*End != TEXT('"'))
		{
			return false;
		}
		OutValue = FString(int32(End - Start), Start);
		return true;
	}

	/** The name a "Begin Object" line gives its node (its Name="..." value before LineEnd), or empty. */
	FString ReadObjectName(const TCHAR* Line, const TCHAR* LineEnd)
	{
		const TCHAR* Name = SorvanixInsertTarget::ContainsIgnoreCase(Line, TEXT("Name=\""));
		FString Value;
		return Name && Name < LineEnd && ReadUntilQuote(Name + 6, Value) ? Value : FString();
	}

	const TCHAR* FindLineEnd(const TCHAR* Text)
	{
		while (*Text && *Text != TEXT('\n') && *Text != TEXT('\r'))
		{
			++Text;
		}
		return Text;
	}

	/** Every "Begin Object" (nested ones included) counts; the names are the ones the text gives after each. */
	int32 CountRequestedNodes(const FString& T3D, TArray<FString>& OutNames)
	{
		int32 Count = 0;
		for (const TCHAR* At = SorvanixInsertTarget::ContainsIgnoreCase(*T3D, TEXT("Begin Object")); At;
			At = SorvanixInsertTarget::ContainsIgnoreCase(At + 12, TEXT("Begin Object")))
		{
			++Count;
			const TCHAR* Name = SorvanixInsertTarget::ContainsIgnoreCase(At + 12, TEXT("Name=\""));
			FString Value;
			if (Name && ReadUntilQuote(Name + 6, Value))
			{
				OutNames.Add(Value);
			}
		}
		return Count;
	}

	bool HasExecPin(const UEdGraphNode* Node)
	{
		return Node->Pins.ContainsByPredicate([](const UEdGraphPin* Pin) { return Pin && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec; });
	}

	/** Whether the graph's kind admits the node: pose and pure nodes in animation graphs, everything but pose nodes elsewhere. */
	bool IsAdmitted(const UEdGraphNode* Node, bool bAnimGraph)
	{
		if (Node->IsA<UEdGraphNode_Comment>() || Node->IsA<UK2Node_Knot>())
		{
			return true;
		}
		const bool bAnimNode = Node->IsA<UAnimGraphNode_Base>();
		return bAnimGraph ? (bAnimNode || !HasExecPin(Node)) : !bAnimNode;
	}

	/** Imports the text and takes out (and removes again) the nodes the graph's kind does not admit. */
	FImportOutcome ImportAndFilter(const FInjectRequest& Request, const FString& T3D, bool bAnimGraph)
	{
		FImportOutcome Outcome;
		FEdGraphUtilities::ImportNodesFromText(Request.Graph, T3D, Outcome.Imported);
		for (UEdGraphNode* Node : Outcome.Imported.Array())
		{
			if (Node && !IsAdmitted(Node, bAnimGraph))
			{
				Outcome.Rejected.Add(FString::Printf(TEXT("%s (%s)"), *Node->GetName(), *Node->GetClass()->GetName()));
				Outcome.Imported.Remove(Node);
				FBlueprintEditorUtils::RemoveNode(Request.Blueprint, Node, true);
			}
		}
		return Outcome;
	}

	/** The "Class=" value of a "Begin Object" line (up to the first blank or line end), or empty. */
	FString ReadClassPath(const TCHAR* Line, const TCHAR* LineEnd)
	{
		const TCHAR* ClassAt = SorvanixInsertTarget::ContainsIgnoreCase(Line, TEXT("Class="));
		if (ClassAt == nullptr || ClassAt >= LineEnd)
		{
			return FString();
		}
		const TCHAR* ClassEnd = ClassAt + 6;
		while (ClassEnd < LineEnd && *ClassEnd != TEXT(' ') && *ClassEnd != TEXT('\t'))
		{
			++ClassEnd;
		}
		return FString(int32(ClassEnd - ClassAt - 6), ClassAt + 6);
	}

	/** "<Name> (<Class>)" for every node of the text, among Names, whose class this editor does not have. */
	TArray<FString> FindUnknownNodeClasses(const FString& T3D, const TArray<FString>& Names)
	{
		TArray<FString> Unknown;
		for (const TCHAR* At = SorvanixInsertTarget::ContainsIgnoreCase(*T3D, TEXT("Begin Object")); At;
			At = SorvanixInsertTarget::ContainsIgnoreCase(At + 12, TEXT("Begin Object")))
		{
			const TCHAR* LineEnd = FindLineEnd(At);
			const FString Name = ReadObjectName(At, LineEnd);
			const FString ClassPath = ReadClassPath(At, LineEnd);
			if (Name.IsEmpty() || ClassPath.IsEmpty() || !Names.Contains(Name) || UClass::TryFindTypeSlow<UClass>(ClassPath) != nullptr)
			{
				continue;
			}
			Unknown.Add(FString::Printf(TEXT("%s (%s)"), *Name, *ClassPath));
		}
		return Unknown;
	}

	void SendImportFailure(const FHttpResultCallback& OnComplete, const FString& T3D, const FImportOutcome& Outcome, int32 Requested, const TArray<FString>& Names, bool bAnimGraph)
	{
		if (Outcome.Rejected.Num() > 0)
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("SCHEMA_MISMATCH"),
				FString::Printf(TEXT("Node(s) rejected by the target graph's schema and not added: %s."), *FString::Join(Outcome.Rejected, TEXT(", "))),
				{bAnimGraph ? FString(TEXT("This is an animation graph: impure (exec) nodes are not legal here \u2014 pure data nodes (variable getters, pure functions, struct breaks, knots) ARE. For pose nodes use insert_node with anim node menu names (e.g. \"Two Way Blend\", \"Play 'Asset'\")."))
							: FString(TEXT("Animation pose nodes only belong in an Animation Blueprint's anim graph, not in a K2 (event/function) graph."))});
			return;
		}
		FString Message = FString::Printf(TEXT("ImportNodesFromText produced no nodes from %d Begin Object block(s). Check T3D format."), Requested);
		if (Names.Num() > 0)
		{
			Message += TEXT(" Requested nodes: ") + FString::Join(Names, TEXT(", "));
		}
		const TArray<FString> Unknown = FindUnknownNodeClasses(T3D, Names);
		if (Unknown.Num() > 0)
		{
			Message += TEXT(". Node class not found in this editor: ") + FString::Join(Unknown, TEXT(", "));
		}
		FSorvanixModule::SendError(OnComplete, 400, TEXT("IMPORT_FAILED"), Message,
			{TEXT("Verify the FunctionReference path is correct. For math: MemberParent=Class'/Script/Engine.KismetMathLibrary'"),
				TEXT("Use read_blueprint(mode='t3d') on a similar existing node to see the correct format"),
				TEXT("UE5 uses DoubleDouble not FloatFloat: Multiply_DoubleDouble, Add_DoubleDouble")});
	}

	/** The class a "Begin Object" line at At names before LineEnd; null when none is known. */
	const UClass* ReadBlockClass(const TCHAR* At, const TCHAR* LineEnd)
	{
		const TCHAR* ClassAt = SorvanixInsertTarget::ContainsIgnoreCase(At, TEXT("Class="));
		if (ClassAt == nullptr || ClassAt >= LineEnd)
		{
			return nullptr;
		}
		const TCHAR* ClassEnd = ClassAt + 6;
		while (*ClassEnd && *ClassEnd != TEXT(' ') && *ClassEnd != TEXT('\t') && *ClassEnd != TEXT('\r') && *ClassEnd != TEXT('\n'))
		{
			++ClassEnd;
		}
		return UClass::TryFindTypeSlow<UClass>(FString(int32(ClassEnd - ClassAt - 6), ClassAt + 6));
	}

	/**
	 * Events the animation graph turned away before the graph-kind check saw them: an event is an
	 * exec node, which the graph cannot hold, so it is refused as the other exec nodes are.
	 */
	void AddEventsRefusedByAnimGraph(const FString& T3D, FImportOutcome& Outcome)
	{
		for (const TCHAR* At = SorvanixInsertTarget::ContainsIgnoreCase(*T3D, TEXT("Begin Object")); At;
			At = SorvanixInsertTarget::ContainsIgnoreCase(At + 12, TEXT("Begin Object")))
		{
			const TCHAR* LineEnd = FindLineEnd(At);
			const UClass* Class = ReadBlockClass(At, LineEnd);
			if (Class && Class->IsChildOf(UK2Node_Event::StaticClass()))
			{
				Outcome.Rejected.Add(FString::Printf(TEXT("%s (%s)"), *ReadObjectName(At, LineEnd), *Class->GetName()));
			}
		}
	}

	/** Why missing nodes were dropped, where the class they name tells: a node of the other graph kind. */
	TArray<FString> FindRejectionReasons(const FString& T3D, const TArray<FString>& Missing, bool bAnimGraph)
	{
		TArray<FString> Reasons;
		for (const TCHAR* At = SorvanixInsertTarget::ContainsIgnoreCase(*T3D, TEXT("Begin Object")); At;
			At = SorvanixInsertTarget::ContainsIgnoreCase(At + 12, TEXT("Begin Object")))
		{
			const TCHAR* LineEnd = FindLineEnd(At);
			const FString Name = ReadObjectName(At, LineEnd);
			const TCHAR* ClassAt = SorvanixInsertTarget::ContainsIgnoreCase(At, TEXT("Class="));
			if (Name.IsEmpty() || !Missing.Contains(Name) || ClassAt == nullptr || ClassAt >= LineEnd)
			{
				continue;
			}
			const TCHAR* ClassEnd = ClassAt + 6;
			while (*ClassEnd && *ClassEnd != TEXT(' ') && *ClassEnd != TEXT('\t') && *ClassEnd != TEXT('\r') && *ClassEnd != TEXT('\n'))
			{
				++ClassEnd;
			}
			const UClass* Class = UClass::TryFindTypeSlow<UClass>(FString(int32(ClassEnd - ClassAt - 6), ClassAt + 6));
			if (Class == nullptr)
			{
				continue;
			}
			const bool bAnimClass = Class->IsChildOf(UAnimGraphNode_Base::StaticClass());
			if (bAnimGraph && !bAnimClass)
			{
				Reasons.Add(FString::Printf(TEXT("%s (%s is a K2 node, not legal in an animation graph)"), *Name, *Class->GetName()));
			}
			else if (!bAnimGraph && bAnimClass)
			{
				Reasons.Add(FString::Printf(TEXT("%s (%s is an animation node, not legal in a K2 graph)"), *Name, *Class->GetName()));
			}
		}
		return Reasons;
	}

	FString DescribeMissingNodes(const FString& T3D, const FImportOutcome& Outcome, int32 Requested, const TArray<FString>& Names, bool bAnimGraph)
	{
		// Names are looked up in a set (which ignores case, as object names do): a big import names hundreds of nodes.
		TSet<FString> Arrived;
		for (const UEdGraphNode* Node : Outcome.Imported)
		{
			Arrived.Add(Node->GetName());
		}
		TArray<FString> Missing;
		for (const FString& Name : Names)
		{
			if (!Arrived.Contains(Name))
			{
				Missing.Add(Name);
			}
		}
		FString Warning = FString::Printf(TEXT("WARNING: %d of %d nodes failed to import (silently rejected by UE)."), Requested - Outcome.Imported.Num(), Requested);
		if (Missing.Num() > 0)
		{
			Warning += TEXT(" Missing: ") + FString::Join(Missing, TEXT(", "));
		}
		const TArray<FString> Unknown = FindUnknownNodeClasses(T3D, Missing);
		if (Unknown.Num() > 0)
		{
			Warning += TEXT(". Node class not found in this editor: ") + FString::Join(Unknown, TEXT(", "));
		}
		const TArray<FString> Reasons = FindRejectionReasons(T3D, Missing, bAnimGraph);
		if (Reasons.Num() > 0)
		{
			Warning += FString::Printf(TEXT(". Schema rejection: %s. %s"), *FString::Join(Reasons, TEXT("; ")),
				bAnimGraph ? TEXT("Use insert_node with anim node menu names (e.g. \"Two Way Blend\", \"Play 'Asset'\") for animation graphs.")
						   : TEXT("Animation nodes only belong in an Animation Blueprint's anim graph."));
		}
		else if (Unknown.Num() < Missing.Num())
		{
			Warning += TEXT(". Check FunctionReference paths. For math: use MemberParent=Class'/Script/Engine.KismetMathLibrary', MemberName=\"Multiply_DoubleDouble\"");
		}
		return Warning;
	}

	TArray<FString> CollectImportWarnings(const FString& T3D, const FImportOutcome& Outcome, int32 Requested, const TArray<FString>& Names, bool bAnimGraph)
	{
		TArray<FString> Warnings;
		if (Outcome.Rejected.Num() > 0)
		{
			Warnings.Add(FString::Printf(TEXT("WARNING: %d node(s) were rejected by the target graph's schema and NOT added: %s. %s"), Outcome.Rejected.Num(),
				*FString::Join(Outcome.Rejected, TEXT(", ")),
				bAnimGraph ? TEXT("In an animation graph, impure (exec) nodes are not legal \u2014 pure data nodes (getters, pure functions, struct breaks) are.")
						   : TEXT("Animation pose nodes only belong in an anim graph.")));
		}
		if (Outcome.Imported.Num() < Requested)
		{
			Warnings.Add(DescribeMissingNodes(T3D, Outcome, Requested, Names, bAnimGraph));
		}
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

	TSharedPtr<FJsonObject> DescribeNode(const UEdGraphNode* Node)
	{
		const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("name"), Node->GetName());
		Entry->SetStringField(TEXT("class"), Node->GetClass()->GetName());
		Entry->SetStringField(TEXT("title"), Node->GetNodeTitle(ENodeTitleType::FullTitle).ToString());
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
		return Node->IsA(UK2Node_Event::StaticClass()) || Node->IsA(UK2Node_FunctionEntry::StaticClass()) || Node->IsA(UK2Node_Timeline::StaticClass());
	}

	/** Only the imported nodes are refreshed, unless they change the class the other nodes refer to. */
	void RefreshAfterImport(UBlueprint* Blueprint, const TSet<UEdGraphNode*>& Imported)
	{
		for (const UEdGraphNode* Node : Imported)
		{
			if (AddsClassMembers(Node))
			{
				FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
				return;
			}
		}
		for (UEdGraphNode* Node : Imported)
		{
			Node->ReconstructNode();
		}
		FBlueprintEditorUtils::MarkBlueprintAsModified(Blueprint);
	}

	/**
	 * The stripped text of the imported nodes. Each node is exported and stripped on its own, while
	 * its text is still in the cache (lines strip independently, so the result is the strip of the
	 * whole export); the unstripped export of a big import never exists at once. ExpectedLength (the
	 * imported text's) is room enough for the read-back of the same nodes.
	 */
	FString ExportStripped(const TSet<UEdGraphNode*>& Nodes, int32 ExpectedLength)
	{
		FString Stripped;
		Stripped.Reserve(ExpectedLength + ExpectedLength / 4);
		TSet<UObject*> One;
		FString Block;
		for (UEdGraphNode* Node : Nodes)
		{
			One.Reset();
			One.Add(Node);
			FEdGraphUtilities::ExportNodesToText(One, Block);
			SorvanixT3D::AppendStrippedT3D(Block, Stripped);
		}
		return Stripped;
	}

	TSharedPtr<FJsonObject> BuildReply(const FInjectRequest& Request, const FImportOutcome& Outcome, int32 Requested, const TArray<FString>& Warnings, int32 T3DLength)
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
		TArray<TSharedPtr<FJsonValue>> Nodes;
		for (UEdGraphNode* Node : Outcome.Imported)
		{
			Nodes.Add(MakeShared<FJsonValueObject>(DescribeNode(Node)));
		}
		Data->SetArrayField(TEXT("imported_nodes"), Nodes);
		// The read-back of a big import is hundreds of kilobytes: it goes into the reply without a copy.
		Data->SetField(TEXT("readback_t3d"), MakeShared<FJsonValueString>(ExportStripped(Outcome.Imported, T3DLength)));
		return Data;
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

bool FSorvanixModule::HandleInjectT3D(const FHttpServerRequest& HttpRequest, const FHttpResultCallback& OnComplete)
{
	FInjectRequest Request;
	if (!ResolveRequest(HttpRequest, OnComplete, Request))
	{
		return true;
	}
	FString T3D = SorvanixT3D::ResolvePlaceholders(Request.T3D);
	SorvanixT3D::CompleteMacroReferences(T3D);
	FString ValidationError;
	if (!SorvanixT3D::ValidateT3DForImport(T3D, Request.Graph, ValidationError))
	{
		SendError(OnComplete, 400, TEXT("INVALID_T3D"), ValidationError,
			{TEXT("Every pin needs a valid PinId (use LINK_* placeholders) and a non-empty PinName."),
				TEXT("Only use LinkedTo between NEW nodes in this call; wire to existing nodes with edit_blueprint."),
				TEXT("Read a similar existing node with read_blueprint(mode='t3d') to copy the exact pin format.")});
		return true;
	}
	TArray<FString> RequestedNames;
	const int32 Requested = CountRequestedNodes(T3D, RequestedNames);
	const bool bAnimGraph = SorvanixInsertTarget::IsAnimationGraph(Request.Graph);

	FImportOutcome Outcome;
	TArray<FString> Warnings;
	{
		// Repairs and placement join the import's undo step, so one undo takes the whole import back.
		SorvanixEditing::FEditTransaction Transaction(LOCTEXT("InjectT3D", "Sorvan: Inject T3D Nodes"), Request.Blueprint);
		Request.Graph->Modify();
		Request.Blueprint->Modify();
		Outcome = ImportAndFilter(Request, T3D, bAnimGraph);
		if (Outcome.Imported.Num() == 0)
		{
			if (bAnimGraph && Outcome.Rejected.IsEmpty())
			{
				AddEventsRefusedByAnimGraph(T3D, Outcome);
			}
			Transaction.Cancel();
			SendImportFailure(OnComplete, T3D, Outcome, Requested, RequestedNames, bAnimGraph);
			return true;
		}
		Warnings = CollectImportWarnings(T3D, Outcome, Requested, RequestedNames, bAnimGraph);
		SorvanixT3D::PruneDanglingImportedLinks(Outcome.Imported, &Warnings);
		SorvanixT3D::WireImportedLinks(Request.Graph, Outcome.Imported, T3D, &Warnings);
		// A node copied from an export shares its GUID and PinIds with the original; the review and
		// every later look-up by GUID must see two nodes.
		SorvanixT3D::RenewImportedIdentities(Request.Graph, Outcome.Imported);
		TSet<UEdGraphNode*> Unanchored;
		FSorvanixLayout::PlaceNewNodes(Request.Graph, Outcome.Imported, &Unanchored, false);
		RecordParkedNodes(Request.BlueprintText, Unanchored);
		if (Request.bAutoLayout)
		{
			SorvanixEditTarget::LayOutNodes(Request.Graph, Outcome.Imported);
		}
	}

	const TSharedPtr<FJsonObject> Data = BuildReply(Request, Outcome, Requested, Warnings, T3D.Len());
	SorvanixEditing::SaveAndReport(Request.Blueprint, *Data);
	SendSuccess(OnComplete, Data);
	return true;
}

#undef LOCTEXT_NAMESPACE

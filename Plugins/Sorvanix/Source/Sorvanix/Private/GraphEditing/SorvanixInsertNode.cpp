/*
 * Handles an HTTP request that places one node, named by its add-node menu name, into a Blueprint
 * graph. The body is parsed and checked, state machine graphs are refused, and the name is
 * resolved to a target: a variable or component getter, a macro, or a node spawner. The node is
 * then spawned inside an edit transaction. Optional connect_from and connect_to objects wire it to
 * existing nodes, and their outcomes are reported as text without failing the request. The node is
 * then placed, optionally laid out, compiled and saved, and the reply lists its pins, compile
 * errors and wiring notes.
 */
#include "AnimationGraphSchema.h"
#include "BlueprintNodeSpawner.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node.h"
#include "K2Node_MacroInstance.h"
#include "K2Node_VariableGet.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "GraphEditing/SorvanixCompile.h"
#include "GraphEditing/SorvanixEditTarget.h"
#include "GraphEditing/SorvanixEditing.h"
#include "GraphEditing/SorvanixInsertTarget.h"
#include "Layout/SorvanixLayout.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"

#define LOCTEXT_NAMESPACE "Sorvanix"

namespace
{
	/** The request, with each key's default when it is absent or of another type. */
	struct FInsertRequest
	{
		FString BlueprintText;
		FString NodeText;
		FString GraphText;
		FString ClassFilter;
		// Stays false unless the body carries an auto_layout boolean.
		bool bAutoLayout = false;
		// Null when the body has no connect_from object. The handler then skips the incoming
		// wiring entirely.
		TSharedPtr<FJsonObject> ConnectFrom;
		TSharedPtr<FJsonObject> ConnectTo;
	};

	// Yields an empty string when the key is absent. Callers treat empty as "not given", for
	// example an empty pin name.
	FString ReadText(const FJsonObject& Object, const TCHAR* Key)
	{
		FString Value;
		Object.TryGetStringField(Key, Value);
		return Value;
	}

	// The extra check on Value means the result is never a dereferenced null pointer. The result
	// is null when the key is missing or does not hold an object.
	TSharedPtr<FJsonObject> ReadObject(const FJsonObject& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonObject>* Value = nullptr;
		return Object.TryGetObjectField(Key, Value) && Value ? *Value : nullptr;
	}

	FInsertRequest ReadRequest(const FJsonObject& Body)
	{
		FInsertRequest Request;
		Request.BlueprintText = ReadText(Body, TEXT("blueprint"));
		Request.NodeText = ReadText(Body, TEXT("node"));
		Request.GraphText = ReadText(Body, TEXT("graph"));
		Request.ClassFilter = ReadText(Body, TEXT("class"));
		Body.TryGetBoolField(TEXT("auto_layout"), Request.bAutoLayout);
		Request.ConnectFrom = ReadObject(Body, TEXT("connect_from"));
		Request.ConnectTo = ReadObject(Body, TEXT("connect_to"));
		return Request;
	}

	/** A state machine holds states and transitions; no entry of the add-node menu goes there. */
	void SendStateMachineRefusal(const FHttpResultCallback& OnComplete, const FInsertRequest& Request, const UEdGraph* Graph)
	{
		// Sent before any lookup, so a state machine graph never reaches ResolveInsertTarget or
		// opens a transaction.
		FSorvanixModule::SendError(OnComplete, 400, TEXT("SCHEMA_MISMATCH"),
			FString::Printf(TEXT("'%s' cannot be placed in '%s': it is a state machine graph, which holds states and transitions, not nodes of the add-node menu."),
				*Request.NodeText, *Graph->GetName()),
			{TEXT("Add states and transitions with manage_state_machine."),
				TEXT("Nodes go into a state's own graph (its pose) or a transition's rule graph (pure nodes only).")});
	}

	/** The reply when nothing matched: a skeleton mismatch first, then an impure node in an animation or rule graph, else not found. */
	void SendLookupFailure(const FHttpResultCallback& OnComplete, const FInsertTarget& Target, const FInsertRequest& Request, EGraphNodeRule Rule)
	{
		const bool bAnimGraph = Rule == EGraphNodeRule::Animation;
		// The checks are ordered so a skeleton mismatch hides any impurity verdict, and both hide
		// the generic not-found reply.
		if (!Target.SkeletonMismatchMessage.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("SKELETON_MISMATCH"), Target.SkeletonMismatchMessage,
				{TEXT("Use search_assets to find an animation asset built for the compatible skeleton."),
					TEXT("Check the Animation Blueprint's target skeleton in read_blueprint(mode=\"overview\").")});
			return;
		}
		// Transition rule graphs are tested before animation graphs. Both give SCHEMA_MISMATCH,
		// but with different guidance.
		if (Rule == EGraphNodeRule::TransitionRule && Target.bImpureNodeMatched)
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("SCHEMA_MISMATCH"),
				FString::Printf(TEXT("'%s' is an impure (exec) node, which is not legal in a transition rule graph \u2014 pure getters/functions are."), *Request.NodeText),
				{TEXT("A transition rule computes one boolean: use pure data nodes (variable getters, pure functions, comparisons) wired into its result.")});
			return;
		}
		if (bAnimGraph && Target.bImpureNodeMatched)
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("SCHEMA_MISMATCH"),
				FString::Printf(TEXT("'%s' is an impure (exec) node, which is not legal in an animation graph \u2014 pure getters/functions are."), *Request.NodeText),
				{TEXT("Anim graphs are pose-flow data graphs: they accept pure data nodes (variable getters, pure functions, struct breaks) and anim pose nodes, but not exec nodes."),
					TEXT("If you need a value here, use a pure node (e.g. a variable Get, or a pure KismetMathLibrary function like \"NOT Boolean\").")});
			return;
		}
		// For example, node "GetActorLocation" with class "Actor" gives the message "No spawnable
		// node matches 'GetActorLocation' (class filter 'Actor')." An empty filter adds nothing.
		const FString Filter = Request.ClassFilter.IsEmpty() ? FString() : FString::Printf(TEXT(" (class filter '%s')"), *Request.ClassFilter);
		const FString Message = FString::Printf(TEXT("No spawnable node matches '%s'%s%s."), *Request.NodeText, *Filter, bAnimGraph ? TEXT(" in this animation graph") : TEXT(""));
		TArray<FString> Suggestions;
		if (bAnimGraph)
		{
			Suggestions = {TEXT("This is an animation graph. Use anim node menu names like \"Blend\", \"Two Way Blend\", \"Layered blend per bone\", \"State Machine\", \"Slot 'DefaultSlot'\", or \"Play 'AssetName'\" for an asset player."),
				TEXT("Pure data nodes are also legal here (a variable Get, a pure function like \"NOT Boolean\"); impure (exec) nodes are not."),
				TEXT("Run search_nodes with this blueprint+graph to list the nodes available here.")};
		}
		else
		{
			Suggestions = {TEXT("Try search_nodes to find the exact menu name first."),
				TEXT("For a class member, pass the class filter, e.g. {\"node\":\"GetActorLocation\",\"class\":\"Actor\"}.")};
		}
		// Only this fallback is a 404. The mismatch replies above are 400 because a match existed
		// but cannot be used here.
		FSorvanixModule::SendError(OnComplete, 404, TEXT("NODE_NOT_FOUND"), Message, Suggestions);
	}

	/** Gives a node made by hand what the editor gives a placed node: a place in the graph, a GUID and its pins. */
	template <typename TNode>
	TNode* PlaceHandMadeNode(UEdGraph* Graph, TFunctionRef<void(TNode*)> SetUp, bool bSetUpFirst)
	{
		// RF_Transactional lets the node's creation join the surrounding undo transaction.
		TNode* Node = NewObject<TNode>(Graph, NAME_None, RF_Transactional);
		// The flag decides whether SetUp runs before or after AddNode. Macro instances pass true,
		// so the macro graph is set before the node enters the graph; getters pass false.
		if (bSetUpFirst)
		{
			SetUp(Node);
		}
		// AddNode is called as a non-user action without selecting the node.
		Graph->AddNode(Node, false, false);
		if (!bSetUpFirst)
		{
			SetUp(Node);
		}
		// Pins are allocated last, after the GUID and PostPlacedNewNode, so they reflect what
		// SetUp configured.
		Node->CreateNewGuid();
		Node->PostPlacedNewNode();
		Node->AllocateDefaultPins();
		return Node;
	}

	UEdGraphNode* SpawnTarget(const FInsertTarget& Target, UEdGraph* Graph)
	{
		switch (Target.Source)
		{
		case EInsertSource::ComponentGetter:
		case EInsertSource::VariableGetter:
			// Component and variable getters both become a self-member variable Get that
			// references the variable by name.
			return PlaceHandMadeNode<UK2Node_VariableGet>(Graph, [&](UK2Node_VariableGet* Node) { Node->VariableReference.SetSelfMember(FName(*Target.VariableName)); }, false);
		case EInsertSource::Macro:
			return PlaceHandMadeNode<UK2Node_MacroInstance>(Graph, [&](UK2Node_MacroInstance* Node) { Node->SetMacroGraph(Target.MacroGraph); }, true);
		case EInsertSource::Spawner:
			// The spawner places the node at the origin with no bindings. PlaceNewNodes moves it
			// later in the handler.
			return Target.Spawner->Invoke(Graph, FBindingSet(), FVector2D(0.0, 0.0));
		default:
			// Any other source yields null, which the handler answers with SPAWN_FAILED after
			// cancelling the transaction.
			return nullptr;
		}
	}

	bool IsPose(const UEdGraphPin* Pin)
	{
		return Pin && UAnimationGraphSchema::IsPosePin(Pin->PinType);
	}

	// Returns the first non-null pin of the given direction, in pin order, that passes Test. It
	// returns null when none does.
	UEdGraphPin* FindFirstPin(const UEdGraphNode* Node, EEdGraphPinDirection Direction, TFunctionRef<bool(const UEdGraphPin*)> Test)
	{
		for (UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin && Pin->Direction == Direction && Test(Pin))
			{
				return Pin;
			}
		}
		return nullptr;
	}

	bool IsExec(const UEdGraphPin* Pin)
	{
		return Pin && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec;
	}

	FString PinLabel(const UEdGraphPin* Pin)
	{
		// Produces "NodeName.PinName", the form used in every wiring note.
		return FString::Printf(TEXT("%s.%s"), *Pin->GetOwningNode()->GetName(), *SorvanixUtils::PinNameText(Pin));
	}

	// Always returns a message and never sends a reply, so a wiring problem leaves the inserted
	// node in place. The checks run in order: source node, source pin, pose type, then the new
	// node's pose input.
	FString WirePoseFrom(UEdGraph* Graph, UEdGraphNode* NewNode, const FJsonObject& From)
	{
		const FString NodeText = ReadText(From, TEXT("node"));
		const FString PinText = ReadText(From, TEXT("pin"));
		UEdGraphNode* Source = Graph->FindNodeByName(NodeText);
		if (Source == nullptr)
		{
			return FString::Printf(TEXT("connect_from skipped: node '%s' not found in graph"), *NodeText);
		}
		// Without a pin name, the first pose output is used. A named pin is looked up among
		// outputs and then still has to pass the pose test below.
		UEdGraphPin* SourcePin = PinText.IsEmpty() ? FindFirstPin(Source, EGPD_Output, IsPose) : Source->FindPin(PinText, EGPD_Output);
		UEdGraphPin* TargetPin = FindFirstPin(NewNode, EGPD_Input, IsPose);
		if (SourcePin == nullptr)
		{
			const FString Named = PinText.IsEmpty() ? FString() : FString::Printf(TEXT(" '%s'"), *PinText);
			return FString::Printf(TEXT("connect_from skipped: no pose output%s found on '%s'"), *Named, *NodeText);
		}
		if (!IsPose(SourcePin))
		{
			return FString::Printf(TEXT("connect_from skipped: pin '%s' on '%s' is not a pose pin"), *SourcePin->PinName.ToString(), *NodeText);
		}
		if (TargetPin == nullptr)
		{
			return FString::Printf(TEXT("connect_from skipped: inserted node '%s' has no pose input (it is a pure data node) \u2014 wire its value output with edit_blueprint"), *NewNode->GetName());
		}
		// The source node and every node it currently feeds are marked modified before connecting,
		// so links the schema cuts can be undone.
		Source->Modify();
		for (UEdGraphPin* Linked : SourcePin->LinkedTo)
		{
			Linked->GetOwningNode()->Modify();
		}
		// Copied before connecting, because the connection may break these links and the note loop
		// compares against the old set.
		const TArray<UEdGraphPin*> LinkedBefore = SourcePin->LinkedTo;
		const UEdGraphSchema* Schema = Graph->GetSchema();
		const FPinConnectionResponse Answer = Schema->CanCreateConnection(SourcePin, TargetPin);
		// The connection is attempted only when CanCreateConnection does not disallow it. A
		// refusal then falls through to the failure message with the schema's own reason.
		if (Answer.Response != CONNECT_RESPONSE_DISALLOW && Schema->TryCreateConnection(SourcePin, TargetPin))
		{
			FString Result = FString::Printf(TEXT("wired pose %s.%s -> %s.%s"), *NodeText, *SourcePin->PinName.ToString(), *NewNode->GetName(), *TargetPin->PinName.ToString());
			// A pose output feeds one input: the link it had before is cut, and the reply says so.
			for (const UEdGraphPin* Previous : LinkedBefore)
			{
				if (!SourcePin->LinkedTo.Contains(Previous))
				{
					Result += FString::Printf(TEXT("; note: %s.%s previously linked to %s and is now disconnected"), *NodeText, *SourcePin->PinName.ToString(), *PinLabel(Previous));
				}
			}
			return Result;
		}
		// The schema gave no text, so a generic reason is supplied that names the local versus
		// component space check.
		const FString Reason = Answer.Message.IsEmpty() ? FString(TEXT("schema rejected the pose connection (check local vs component space)")) : Answer.Message.ToString();
		return FString::Printf(TEXT("connect_from failed: %s"), *Reason);
	}

	/** The note on the source pin's previous link: re-routed through the new node when asked, else reported as cut. */
	FString SpliceNote(const UEdGraphSchema* Schema, UEdGraphNode* NewNode, UEdGraphPin* Previous, bool bSplice, const FString& SourceLabel)
	{
		// Without splice, the only output is a note about the cut link. If there was no previous
		// link, the result is an empty string.
		if (!bSplice)
		{
			return Previous ? FString::Printf(TEXT("; note: %s previously linked to %s and is now disconnected (pass splice=true to re-route it through the new node)"), *SourceLabel, *PinLabel(Previous)) : FString();
		}
		if (Previous == nullptr)
		{
			return TEXT("; splice: source pin had no existing link (plain append)");
		}
		// A pin named "then" is preferred when it is an exec pin. Otherwise the first exec output
		// in pin order is used.
		UEdGraphPin* Then = NewNode->FindPin(TEXT("then"), EGPD_Output);
		UEdGraphPin* ExecOut = IsExec(Then) ? Then : FindFirstPin(NewNode, EGPD_Output, IsExec);
		if (ExecOut == nullptr)
		{
			return FString::Printf(TEXT("; splice skipped: inserted node has no exec output \u2014 %s is now disconnected, rewire it with edit_blueprint"), *PinLabel(Previous));
		}
		// The owner of the re-routed pin is marked modified so the new link joins the undo step.
		Previous->GetOwningNode()->Modify();
		const FString Link = FString::Printf(TEXT("%s.%s -> %s"), *NewNode->GetName(), *ExecOut->PinName.ToString(), *PinLabel(Previous));
		// The result says whether the previous target now hangs off the new node's exec output or
		// was left disconnected.
		return Schema->TryCreateConnection(ExecOut, Previous)
			? FString::Printf(TEXT("; spliced: %s (previous link re-routed through the new node)"), *Link)
			: FString::Printf(TEXT("; splice failed: schema rejected %s \u2014 rewire it with edit_blueprint"), *Link);
	}

	FString WireExecFrom(UEdGraph* Graph, UEdGraphNode* NewNode, const FJsonObject& From)
	{
		const FString NodeText = ReadText(From, TEXT("node"));
		// Defaults to "then" and is overwritten only when the request gives a pin.
		FString PinText = TEXT("then");
		From.TryGetStringField(TEXT("pin"), PinText);
		UEdGraphNode* Source = Graph->FindNodeByName(NodeText);
		if (Source == nullptr)
		{
			return FString::Printf(TEXT("connect_from skipped: node '%s' not found in graph"), *NodeText);
		}
		// Unlike the pose path, the named or default pin is used as is; it is not checked to be an
		// exec pin.
		UEdGraphPin* SourcePin = Source->FindPin(PinText, EGPD_Output);
		UEdGraphPin* TargetPin = FindFirstPin(NewNode, EGPD_Input, IsExec);
		if (SourcePin == nullptr)
		{
			return FString::Printf(TEXT("connect_from skipped: output pin '%s' not found on '%s'"), *PinText, *NodeText);
		}
		if (TargetPin == nullptr)
		{
			return TEXT("connect_from skipped: inserted node has no exec input (it may be a pure node)");
		}
		bool bSplice = false;
		From.TryGetBoolField(TEXT("splice"), bSplice);
		// Only the first existing link is recorded, and it is read before connecting, since the
		// connection may replace it. SpliceNote later re-routes or reports this one pin.
		UEdGraphPin* Previous = SourcePin->LinkedTo.Num() > 0 ? SourcePin->LinkedTo[0] : nullptr;
		Source->Modify();
		const UEdGraphSchema* Schema = Graph->GetSchema();
		// On rejection no splice is attempted, so the previous link is left as the schema left it.
		if (!Schema->TryCreateConnection(SourcePin, TargetPin))
		{
			return FString::Printf(TEXT("connect_from failed: schema rejected %s.%s -> exec input"), *NodeText, *PinText);
		}
		const FString SourceLabel = FString::Printf(TEXT("%s.%s"), *NodeText, *PinText);
		// For example, from "Branch_0" with no pin given, the result reads "wired Branch_0.then ->
		// <new>.execute" followed by the splice note.
		return FString::Printf(TEXT("wired %s -> %s.execute"), *SourceLabel, *NewNode->GetName()) + SpliceNote(Schema, NewNode, Previous, bSplice, SourceLabel);
	}

	/** The candidate inputs of connect_to: the named one, or every input in pin order. */
	TArray<UEdGraphPin*> GetCandidateInputs(const UEdGraphNode* Target, const FString& PinText)
	{
		TArray<UEdGraphPin*> Inputs;
		// A named pin that is not found gives an empty list. WireTo then reports the pin as
		// missing rather than trying other inputs.
		if (!PinText.IsEmpty())
		{
			if (UEdGraphPin* Pin = Target->FindPin(PinText, EGPD_Input))
			{
				Inputs.Add(Pin);
			}
			return Inputs;
		}
		for (UEdGraphPin* Pin : Target->Pins)
		{
			if (Pin && Pin->Direction == EGPD_Input)
			{
				Inputs.Add(Pin);
			}
		}
		return Inputs;
	}

	/** The first output of the new node and candidate input that the schema does not refuse. */
	bool FindConnectablePair(const UEdGraphSchema* Schema, const UEdGraphNode* NewNode, const TArray<UEdGraphPin*>& Inputs, UEdGraphPin*& OutOutput, UEdGraphPin*& OutInput)
	{
		// Inputs form the outer loop, so the earliest candidate input wins. For inputs A and B,
		// where output X fits only B and output Y fits A, the pair chosen is Y->A.
		for (UEdGraphPin* Input : Inputs)
		{
			for (UEdGraphPin* Output : NewNode->Pins)
			{
				// Any response other than disallow counts, including ones that break existing
				// links. WireTo reports those cuts after connecting.
				if (Output && Output->Direction == EGPD_Output && Schema->CanCreateConnection(Output, Input).Response != CONNECT_RESPONSE_DISALLOW)
				{
					OutOutput = Output;
					OutInput = Input;
					return true;
				}
			}
		}
		return false;
	}

	FString WireTo(UEdGraph* Graph, UEdGraphNode* NewNode, const FJsonObject& To)
	{
		const FString NodeText = ReadText(To, TEXT("node"));
		const FString PinText = ReadText(To, TEXT("pin"));
		// A target node is mandatory. Without one, nothing is wired, but the insert still
		// proceeds.
		if (NodeText.IsEmpty())
		{
			return TEXT("connect_to skipped: 'node' (target) is required");
		}
		UEdGraphNode* Target = Graph->FindNodeByName(NodeText);
		const UEdGraphSchema* Schema = Graph->GetSchema();
		if (Target == nullptr)
		{
			return FString::Printf(TEXT("connect_to skipped: node '%s' not found in graph \u2014 node still inserted, wire it with edit_blueprint"), *NodeText);
		}
		// The schema is checked only after the node lookup, so a missing node is reported first.
		if (Schema == nullptr)
		{
			return TEXT("connect_to skipped: graph has no schema");
		}
		const TArray<UEdGraphPin*> Inputs = GetCandidateInputs(Target, PinText);
		if (Inputs.Num() == 0)
		{
			return PinText.IsEmpty()
				? FString::Printf(TEXT("connect_to skipped: '%s' has no input pins \u2014 node still inserted, wire it with edit_blueprint"), *NodeText)
				: FString::Printf(TEXT("connect_to skipped: input pin '%s' not found on '%s' \u2014 node still inserted, wire it with edit_blueprint"), *PinText, *NodeText);
		}
		UEdGraphPin* Output = nullptr;
		UEdGraphPin* Input = nullptr;
		if (!FindConnectablePair(Schema, NewNode, Inputs, Output, Input))
		{
			return PinText.IsEmpty()
				? FString::Printf(TEXT("connect_to skipped: no compatible output on the inserted node fits any input of '%s' \u2014 node still inserted, wire it with edit_blueprint"), *NodeText)
				: FString::Printf(TEXT("connect_to skipped: no compatible output on the inserted node fits '%s.%s' \u2014 node still inserted, wire it with edit_blueprint"), *NodeText, *PinText);
		}
		// Copied before connecting so that sources dropped by the new link can still be named
		// afterwards.
		const TArray<UEdGraphPin*> PreviousSources = Input->LinkedTo;
		Target->Modify();
		const FString Link = FString::Printf(TEXT("%s.%s -> %s.%s"), *NewNode->GetName(), *Output->PinName.ToString(), *NodeText, *SorvanixUtils::PinNameText(Input));
		if (!Schema->TryCreateConnection(Output, Input))
		{
			return FString::Printf(TEXT("connect_to failed: schema rejected %s \u2014 node still inserted, wire it with edit_blueprint"), *Link);
		}
		FString Result = FString::Printf(TEXT("wired %s"), *Link);
		// A single-link input drops its old source; the model must learn that wire is gone.
		for (const UEdGraphPin* Previous : PreviousSources)
		{
			if (Previous && !Input->LinkedTo.Contains(Previous))
			{
				Result += FString::Printf(TEXT("; note: %s.%s previously linked to %s and is now disconnected"), *NodeText, *SorvanixUtils::PinNameText(Input), *PinLabel(Previous));
				// Only the first dropped source is reported, even if the schema cut more than one.
				break;
			}
		}
		return Result;
	}

	// Optional keys are omitted rather than written empty: subcategory, subcategory_object,
	// default, hidden and the pose fields appear only when they apply.
	TSharedPtr<FJsonObject> MakePinObject(const UEdGraphPin* Pin)
	{
		const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("name"), SorvanixUtils::PinNameText(Pin));
		Object->SetStringField(TEXT("direction"), Pin->Direction == EGPD_Input ? TEXT("input") : TEXT("output"));
		Object->SetStringField(TEXT("category"), Pin->PinType.PinCategory.ToString());
		if (!Pin->PinType.PinSubCategory.IsNone())
		{
			Object->SetStringField(TEXT("subcategory"), Pin->PinType.PinSubCategory.ToString());
		}
		if (IsValid(Pin->PinType.PinSubCategoryObject))
		{
			Object->SetStringField(TEXT("subcategory_object"), Pin->PinType.PinSubCategoryObject->GetName());
		}
		if (UAnimationGraphSchema::IsPosePin(Pin->PinType))
		{
			Object->SetBoolField(TEXT("pose"), true);
			// A pose pin that is not component space is reported as local.
			Object->SetStringField(TEXT("pose_space"), UAnimationGraphSchema::IsComponentSpacePosePin(Pin->PinType) ? TEXT("component") : TEXT("local"));
		}
		if (!Pin->DefaultValue.IsEmpty())
		{
			Object->SetStringField(TEXT("default"), Pin->DefaultValue);
		}
		if (Pin->bHidden)
		{
			Object->SetBoolField(TEXT("hidden"), true);
		}
		return Object;
	}

	/**
	 * Compiles, then lists the pins, the compile's errors and the wiring outcomes. Only a node that
	 * adds a class member (an event, a timeline) makes the Blueprint's other nodes refresh, as a
	 * paste does: a refresh of every node of a big graph would cost the graph, not the insert.
	 */
	TSharedPtr<FJsonObject> CompileAndDescribe(UBlueprint* Blueprint, const UEdGraphNode* NewNode, const FString& MatchedMenuName, const FString& FromResult, const FString& ToResult)
	{
		const UK2Node* K2Node = Cast<UK2Node>(NewNode);
		// A node that changes the Blueprint's structure gets a structural mark, which refreshes
		// the other nodes. Everything else gets the cheaper plain mark.
		if (K2Node && K2Node->NodeCausesStructuralBlueprintChange())
		{
			FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
		}
		else
		{
			FBlueprintEditorUtils::MarkBlueprintAsModified(Blueprint);
		}
		// Compilation runs after all wiring, so the reported errors reflect the new links.
		const FSorvanixCompileOutcome Compiled = SorvanixCompile::CompileBlueprint(Blueprint, true);

		const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("node_name"), NewNode->GetName());
		Data->SetStringField(TEXT("node_class"), NewNode->GetClass()->GetName());
		Data->SetStringField(TEXT("matched_menu_name"), MatchedMenuName);
		TArray<TSharedPtr<FJsonValue>> Pins;
		for (const UEdGraphPin* Pin : NewNode->Pins)
		{
			if (Pin)
			{
				Pins.Add(MakeShared<FJsonValueObject>(MakePinObject(Pin)));
			}
		}
		Data->SetArrayField(TEXT("pins"), Pins);
		Data->SetBoolField(TEXT("compile_success"), Compiled.bSuccess);
		TArray<TSharedPtr<FJsonValue>> Errors = Compiled.Messages;
		// Keeps only messages whose severity is exactly "error". Warnings and other severities are
		// dropped from the reply.
		Errors.RemoveAll([](const TSharedPtr<FJsonValue>& Message) { return Message->AsObject()->GetStringField(TEXT("severity")) != TEXT("error"); });
		// The errors key is present only when at least one error remains.
		if (Errors.Num() > 0)
		{
			Data->SetArrayField(TEXT("errors"), Errors);
		}
		// Wiring results appear only when the request asked for that connection.
		if (!FromResult.IsEmpty())
		{
			Data->SetStringField(TEXT("connect_from_result"), FromResult);
		}
		if (!ToResult.IsEmpty())
		{
			Data->SetStringField(TEXT("connect_to_result"), ToResult);
		}
		Data->SetStringField(TEXT("note"), TEXT("Node spawned with real pins. Wire it to other nodes with edit_blueprint using the pin NAMES above. Do not re-create it with write_blueprint."));
		return Data;
	}

	/** The request's checks in order; false once one of them has answered. */
	bool ResolveRequest(const FHttpServerRequest& HttpRequest, const FHttpResultCallback& OnComplete, FInsertRequest& OutRequest, UBlueprint*& OutBlueprint, UEdGraph*& OutGraph)
	{
		// Each failing check sends its own error through OnComplete and returns false. The caller
		// then only needs to stop.
		const TSharedPtr<FJsonObject> Body = FSorvanixModule::ParseRequestBody(HttpRequest);
		if (!Body.IsValid())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Could not parse request body"), {});
			return false;
		}
		OutRequest = ReadRequest(*Body);
		if (OutRequest.BlueprintText.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required"), {});
			return false;
		}
		// The blueprint field is checked before node, so a body missing both reports blueprint.
		if (OutRequest.NodeText.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"),
				TEXT("'node' field is required (the node's menu name, e.g. \"ForEachLoop\", \"Branch\", \"Print String\")"), {});
			return false;
		}
		OutBlueprint = SorvanixUtils::FindBlueprint(OutRequest.BlueprintText);
		if (OutBlueprint == nullptr)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("BLUEPRINT_NOT_FOUND"), FString::Printf(TEXT("Blueprint not found: %s"), *OutRequest.BlueprintText),
				{TEXT("Use search_assets to find the correct asset path")});
			return false;
		}
		// An empty graph text is still passed on; what FindGraph makes of it decides the outcome.
		OutGraph = SorvanixUtils::FindGraph(OutBlueprint, OutRequest.GraphText);
		if (OutGraph == nullptr)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("GRAPH_NOT_FOUND"), FString::Printf(TEXT("Graph not found: %s"), *OutRequest.GraphText), {});
			return false;
		}
		// The final verdict comes from CheckEditableScope, which answers the request itself when
		// the scope is refused.
		return SorvanixEditing::CheckEditableScope(OutBlueprint, OnComplete);
	}
}

// Every path returns true. The outcome, success or error, is delivered only through OnComplete.
bool FSorvanixModule::HandleInsertNode(const FHttpServerRequest& HttpRequest, const FHttpResultCallback& OnComplete)
{
	FInsertRequest Request;
	UBlueprint* Blueprint = nullptr;
	UEdGraph* Graph = nullptr;
	if (!ResolveRequest(HttpRequest, OnComplete, Request, Blueprint, Graph))
	{
		return true;
	}
	// The graph's rule is computed once. It decides the refusal here, the lookup failure wording,
	// and whether connect_from wires a pose or an exec link.
	const EGraphNodeRule Rule = SorvanixInsertTarget::GetGraphNodeRule(Graph);
	const bool bAnimGraph = Rule == EGraphNodeRule::Animation;
	if (Rule == EGraphNodeRule::StateMachine)
	{
		SendStateMachineRefusal(OnComplete, Request, Graph);
		return true;
	}
	const FInsertTarget Target = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, Graph, Request.NodeText, Request.ClassFilter);
	// A lookup failure is answered before any transaction opens, so the asset is untouched.
	if (Target.Source == EInsertSource::None)
	{
		SendLookupFailure(OnComplete, Target, Request, Rule);
		return true;
	}

	// Declared before the transaction so SaveAndReport can use the packages collected for saving.
	SorvanixAutoSave::FDirtiedPackages Dirtied;
	SorvanixEditing::FEditTransaction Transaction(LOCTEXT("InsertNode", "Sorvan: Insert Node"), Blueprint);
	// Graph and Blueprint are marked modified before spawning so the node's addition is recorded
	// in the undo step.
	Graph->Modify();
	Blueprint->Modify();
	UEdGraphNode* NewNode = SpawnTarget(Target, Graph);
	if (NewNode == nullptr)
	{
		// Nothing was made, so nothing may stay: no undo step and a package as clean as before.
		Transaction.Cancel();
		SendError(OnComplete, 500, TEXT("SPAWN_FAILED"), FString::Printf(TEXT("Matched '%s' but the node spawner produced no node."), *Target.MatchedMenuName),
			{TEXT("This node may require a context that isn't available in this graph.")});
		return true;
	}

	// Animation graphs use pose wiring. Every other graph, transition rule graphs included, uses
	// exec wiring, where a pure node simply reports that it has no exec input.
	const FString FromResult = !Request.ConnectFrom.IsValid() ? FString()
		: bAnimGraph ? WirePoseFrom(Graph, NewNode, *Request.ConnectFrom) : WireExecFrom(Graph, NewNode, *Request.ConnectFrom);
	// connect_to runs after connect_from, so its candidate search sees any links connect_from just
	// made.
	const FString ToResult = Request.ConnectTo.IsValid() ? WireTo(Graph, NewNode, *Request.ConnectTo) : FString();

	TSet<UEdGraphNode*> Unanchored;
	// Nodes that PlaceNewNodes returns in Unanchored are passed to RecordParkedNodes under the
	// request's blueprint text.
	FSorvanixLayout::PlaceNewNodes(Graph, {NewNode}, &Unanchored, false);
	RecordParkedNodes(Request.BlueprintText, Unanchored);
	if (Request.bAutoLayout)
	{
		// Optional extra layout runs on top of the initial placement and only touches the new
		// node.
		SorvanixEditTarget::LayOutNodes(Graph, {NewNode});
	}

	// Compiling after wiring and layout means the reply's pins and errors describe the final graph
	// state.
	const TSharedPtr<FJsonObject> Data = CompileAndDescribe(Blueprint, NewNode, Target.MatchedMenuName, FromResult, ToResult);
	SorvanixEditing::SaveAndReport(Blueprint, Dirtied, *Data);
	// The success reply is sent only after saving has added its report to Data.
	SendSuccess(OnComplete, Data);
	return true;
}

#undef LOCTEXT_NAMESPACE

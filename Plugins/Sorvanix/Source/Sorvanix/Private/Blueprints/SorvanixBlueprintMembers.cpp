/*
 * Adds and removes a Blueprint's functions, macros, custom events, function and macro parameters
 * and event dispatchers for an FOperation. Each add action checks the new name through
 * Operation.CheckNewMemberName and CheckNameFree, creates the graph or node with the engine's
 * Blueprint editor utilities, and notes it with NoteNewMember. It then adds parameter pins from
 * the request's arrays and calls Succeed before filling Operation.Record. Parameter names are
 * checked against everything already sharing the node's scope; array entries that cannot be added
 * are listed under skipped_params instead of failing the action. Removals note the graph or member
 * before the engine deletes it.
 */
#include "SorvanixManageBlueprint.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_Composite.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_FunctionResult.h"
#include "K2Node_Tunnel.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Shell/SorvanixMemberNames.h"
#include "Shell/SorvanixNameRules.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"

using SorvanixStructure::FOperation;

namespace
{
	// Bits ORed into a function entry's extra flags by ApplyFunctionOptions when "pure" or "const"
	// is true.
	constexpr int32 FuncPure = 0x10000000;
	constexpr int32 FuncConst = 0x40000000;
	// Bits ORed into a custom event's function flags from "replication", "reliable" and
	// "with_validation".
	constexpr uint32 FuncNet = 0x40;
	constexpr uint32 FuncNetReliable = 0x80;
	constexpr uint32 FuncNetMulticast = 0x4000;
	constexpr uint32 FuncNetServer = 0x200000;
	constexpr uint32 FuncNetClient = 0x1000000;
	constexpr uint32 FuncNetValidate = 0x80000000;
	// Passed to AddExtraFunctionFlags for every dispatcher signature graph this file creates.
	constexpr int32 DispatcherSignatureFlags = 0xC020000;

	/**
	 * What already holds a parameter name where Node's parameters live, letter case ignored: for a
	 * function or macro, the inputs and outputs of its entry and result and its local variables (they
	 * share the function's scope); for an event, its own parameters. Empty when the name is free,
	 * else "the input 'Speed'".
	 */
	FString FindParameterHolder(const UK2Node_EditablePinBase* Node, const FString& Name)
	{
		TArray<const UK2Node_EditablePinBase*> Scope = {Node};
		// Events keep their own scope, so two events in one graph may each have a parameter named
		// "Damage".
		if (!Node->IsA<UK2Node_Event>() && Node->GetGraph())
		{
			for (const UEdGraphNode* Other : Node->GetGraph()->Nodes)
			{
				const UK2Node_EditablePinBase* Editable = Cast<UK2Node_EditablePinBase>(Other);
				// Gathers the other editable-pin nodes of the graph, such as the result node or
				// macro tunnels, but never events.
				if (Editable && Editable != Node && !Editable->IsA<UK2Node_Event>())
				{
					Scope.Add(Editable);
				}
			}
		}
		for (const UK2Node_EditablePinBase* Each : Scope)
		{
			for (const TSharedPtr<FUserPinInfo>& Pin : Each->UserDefinedPins)
			{
				if (Pin.IsValid() && Pin->PinName.ToString().Equals(Name, ESearchCase::IgnoreCase))
				{
					// Entries and input tunnels carry inputs as output pins, and result nodes
					// carry outputs as input pins, so an output-direction pin is reported as an
					// input.
					const bool bInput = Each->GetUserPinDirection(*Pin) == EGPD_Output;
					return FString::Printf(TEXT("the %s '%s'"), Each->IsA<UK2Node_Event>() ? TEXT("parameter") : bInput ? TEXT("input") : TEXT("output"), *Pin->PinName.ToString());
				}
			}
			// Only function entries carry local variables.
			if (const UK2Node_FunctionEntry* Entry = Cast<UK2Node_FunctionEntry>(Each))
			{
				for (const FBPVariableDescription& Local : Entry->LocalVariables)
				{
					if (Local.VarName.ToString().Equals(Name, ESearchCase::IgnoreCase))
					{
						return FString::Printf(TEXT("the local variable '%s'"), *Local.VarName.ToString());
					}
				}
			}
		}
		return FString();
	}

	/** FindParameterHolder, then a pin Node has under that name (the engine would number a second one). */
	FString FindParameterOrPinHolder(const UK2Node_EditablePinBase* Node, const FString& Name)
	{
		const FString Holder = FindParameterHolder(Node, Name);
		// Looks at Node alone, not the rest of the scope, and finds built-in pins such as the
		// execution pins as well as user pins.
		const UEdGraphPin* Pin = Holder.IsEmpty() ? Node->FindPin(FName(*Name)) : nullptr;
		return Pin ? FString::Printf(TEXT("the pin '%s'"), *Pin->PinName.ToString()) : Holder;
	}

	/**
	 * Adds one pin per usable parameter description of the array key to Node. Elements that are not
	 * objects, have no name or a type the parser refuses are skipped and named in OutSkipped.
	 */
	int32 AddParameterPins(const FOperation& Operation, const TCHAR* Key, UK2Node_EditablePinBase* Node, EEdGraphPinDirection Direction, TArray<FString>& OutSkipped)
	{
		const TArray<TSharedPtr<FJsonValue>>* Params = nullptr;
		// A null node, a missing key or a non-array value all add nothing and skip nothing.
		if (Node == nullptr || !Operation.Keys.TryGetArrayField(Key, Params) || Params == nullptr)
		{
			return 0;
		}
		int32 Added = 0;
		for (int32 Index = 0; Index < Params->Num(); ++Index)
		{
			const TSharedPtr<FJsonObject>* Param = nullptr;
			if (!(*Params)[Index].IsValid() || !(*Params)[Index]->TryGetObject(Param) || Param == nullptr || !Param->IsValid())
			{
				OutSkipped.Add(FString::Printf(TEXT("%s[%d]: not an object"), Key, Index));
				continue;
			}
			const FString Name = (*Param)->GetStringField(TEXT("name"));
			const FString TypeText = (*Param)->GetStringField(TEXT("type"));
			FString TypeError;
			const FEdGraphPinType Type = SorvanixUtils::ParsePinTypeString(TypeText, &TypeError);
			// Name errors are found first and are reported instead of a type error when both
			// apply.
			FString Unfit = Name.IsEmpty() ? FString(TEXT("'name' is empty")) : SorvanixNameRules::WhyNotObjectName(Name);
			if (Unfit.IsEmpty())
			{
				// Pins made earlier in this loop are already on Node, so a later entry reusing a
				// name is skipped: inputs [{"name":"A"},{"name":"a"}] skip index 1 with "inputs[1]
				// 'a': the input 'A' already holds that name".
				const FString Holder = FindParameterOrPinHolder(Node, Name);
				Unfit = Holder.IsEmpty() ? FString() : FString::Printf(TEXT("%s already holds that name"), *Holder);
			}
			if (!Unfit.IsEmpty() || !TypeError.IsEmpty())
			{
				OutSkipped.Add(FString::Printf(TEXT("%s[%d] '%s': %s"), Key, Index, *SorvanixUtils::EscapeControlCharacters(Name), !Unfit.IsEmpty() ? *Unfit : *TypeError));
				continue;
			}
			// Direction is the pin's own direction, the opposite of the parameter's role: callers
			// pass EGPD_Output for inputs and EGPD_Input for outputs.
			Node->CreateUserDefinedPin(FName(*Name), Type, Direction, true);
			++Added;
		}
		return Added;
	}

	void ReportSkipped(FOperation& Operation, const TArray<FString>& Skipped)
	{
		// skipped_params is left off the record entirely when nothing was skipped.
		if (Skipped.Num() > 0)
		{
			Operation.Record.SetField(TEXT("skipped_params"), SorvanixStructure::MakeStringArray(Skipped));
		}
	}

	UEdGraph* FindGraphIn(const TArray<TObjectPtr<UEdGraph>>& Graphs, const FString& Name)
	{
		// Names compare without case, as the texts do; a name never interned is no graph's, and no graph's name is printed.
		const FName Wanted(Name.Len(), *Name, FNAME_Find);
		if (Wanted.IsNone())
		{
			return nullptr;
		}
		for (UEdGraph* Graph : Graphs)
		{
			if (Graph && Graph->GetFName() == Wanted)
			{
				return Graph;
			}
		}
		return nullptr;
	}

	// Function graphs are searched first, so a function and a macro sharing a name resolve to the
	// function.
	UEdGraph* FindFunctionOrMacro(const UBlueprint* Blueprint, const FString& Name)
	{
		UEdGraph* Graph = FindGraphIn(Blueprint->FunctionGraphs, Name);
		return Graph ? Graph : FindGraphIn(Blueprint->MacroGraphs, Name);
	}

	UK2Node_FunctionResult* CreateResultNode(UEdGraph* Graph)
	{
		// Made when a function has no result node and one is needed; it is placed at x 400, to the
		// right of the entry, before the creation is finalized.
		FGraphNodeCreator<UK2Node_FunctionResult> Creator(*Graph);
		UK2Node_FunctionResult* Result = Creator.CreateNode();
		Result->NodePosX = 400;
		Result->NodePosY = 0;
		Creator.Finalize();
		return Result;
	}

	void LinkThenToExecute(UK2Node_FunctionEntry* Entry, UK2Node_FunctionResult* Result)
	{
		// Does nothing unless both pins exist, so a missing entry or result leaves the graph
		// unlinked.
		UEdGraphPin* Then = Entry ? Entry->FindPin(UEdGraphSchema_K2::PN_Then) : nullptr;
		UEdGraphPin* Execute = Result ? Result->FindPin(UEdGraphSchema_K2::PN_Execute) : nullptr;
		if (Then && Execute)
		{
			Then->MakeLinkTo(Execute);
		}
	}

	void ApplyFunctionOptions(const FOperation& Operation, UK2Node_FunctionEntry* Entry)
	{
		if (Entry == nullptr)
		{
			return;
		}
		// Flags are only added, never cleared, so false leaves whatever the entry already has.
		Entry->AddExtraFlags((Operation.GetBool(TEXT("pure")) ? FuncPure : 0) | (Operation.GetBool(TEXT("const")) ? FuncConst : 0));
		// Any access other than Protected or Private, including empty or "Public", sets no access
		// metadata.
		const FString Access = Operation.GetString(TEXT("access"));
		if (Access.Equals(TEXT("Protected"), ESearchCase::IgnoreCase))
		{
			Entry->MetaData.SetMetaData(FName(TEXT("BlueprintProtected")), TEXT("true"));
		}
		else if (Access.Equals(TEXT("Private"), ESearchCase::IgnoreCase))
		{
			Entry->MetaData.SetMetaData(FName(TEXT("BlueprintPrivate")), TEXT("true"));
		}
		// A 'category' key that is present is applied even when its text is empty.
		if (Operation.Has(TEXT("category")))
		{
			Entry->MetaData.Category = FText::FromString(Operation.GetString(TEXT("category")));
		}
	}

	// Matched without case; an empty or unknown value gives 0 and adds no replication flags.
	uint32 GetReplicationFlags(const FString& Replication)
	{
		if (Replication.Equals(TEXT("Server"), ESearchCase::IgnoreCase))
		{
			return FuncNet | FuncNetServer;
		}
		if (Replication.Equals(TEXT("Client"), ESearchCase::IgnoreCase))
		{
			return FuncNet | FuncNetClient;
		}
		return Replication.Equals(TEXT("NetMulticast"), ESearchCase::IgnoreCase) ? FuncNet | FuncNetMulticast : 0;
	}

	/** The function a dispatcher's signature adds to the class ("OnHit__DelegateSignature"): the member-name check does not see it. */
	bool IsDispatcherSignatureName(const UBlueprint* Blueprint, const FString& Name)
	{
		// Compared without case, so a signature graph named OnHit makes "onhit__delegatesignature"
		// match.
		return Blueprint->DelegateSignatureGraphs.ContainsByPredicate([&Name](const UEdGraph* Graph)
			{ return Graph && (Graph->GetName() + TEXT("__DelegateSignature")).Equals(Name, ESearchCase::IgnoreCase); });
	}

	bool IsDispatcherVariable(const UBlueprint* Blueprint, const FString& Name)
	{
		// Only a member variable of multicast-delegate type counts; a plain variable of the same
		// name does not.
		const int32 Index = FBlueprintEditorUtils::FindNewVariableIndex(Blueprint, FName(*Name));
		return Index != INDEX_NONE && Blueprint->NewVariables[Index].VarType.PinCategory == UEdGraphSchema_K2::PC_MCDelegate;
	}

	UEdGraph* CreateDispatcherSignature(UBlueprint* Blueprint, const FString& Name)
	{
		// Returns null when graph creation fails or the schema is not a K2 schema;
		// AddEventDispatcher then goes on without a signature graph.
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(*Name), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		if (Graph == nullptr)
		{
			return nullptr;
		}
		const UEdGraphSchema_K2* Schema = Cast<const UEdGraphSchema_K2>(Graph->GetSchema());
		if (Schema == nullptr)
		{
			return nullptr;
		}
		// The graph itself is made read-only, but its entry node is marked editable below so
		// parameter pins can still be added.
		Graph->bEditable = false;
		// The signature graph holds exactly one entry node: the terminators are made once, here.
		Schema->CreateFunctionGraphTerminators(*Graph, (UClass*)nullptr);
		Schema->AddExtraFunctionFlags(Graph, DispatcherSignatureFlags);
		Schema->MarkFunctionEntryAsEditable(Graph, true);
		// Listing the graph here is what lets IsDispatcherSignatureName and
		// GetDelegateSignatureGraphByName find it later.
		Blueprint->DelegateSignatureGraphs.Add(Graph);
		return Graph;
	}
}

namespace SorvanixBlueprintActions
{
	// Creates a function graph, links entry to result, adds 'inputs' and 'outputs' pins, applies
	// the pure, const, access and category options, and records the function and graph names. A
	// function without a result node gets one only when 'outputs' has at least one element.
	bool AddFunction(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for add_function"));
		}
		if (!Operation.CheckNewMemberName(Name)
			|| !Operation.CheckNameFree(Name, {TEXT("function")}, TEXT("FUNCTION_ALREADY_EXISTS"), FString::Printf(TEXT("Function '%s' already exists"), *Name)))
		{
			return false;
		}
		UEdGraph* Graph = CreateUserFunctionGraph(Operation.Blueprint, Name);
		if (Graph == nullptr)
		{
			return Operation.Fail(TEXT("GRAPH_CREATE_FAILED"), FString::Printf(TEXT("Could not create function graph '%s'"), *Name));
		}
		Operation.NoteNewMember(TEXT("function"), Graph->GetName(), Graph);
		// Both nodes are looked up rather than made, and either may be absent; every later step
		// allows for null.
		UK2Node_FunctionEntry* Entry = SorvanixUtils::FindFirstNode<UK2Node_FunctionEntry>(Graph);
		UK2Node_FunctionResult* Result = SorvanixUtils::FindFirstNode<UK2Node_FunctionResult>(Graph);
		if (Entry && Result)
		{
			LinkThenToExecute(Entry, Result);
		}
		TArray<FString> Skipped;
		AddParameterPins(Operation, TEXT("inputs"), Entry, EGPD_Output, Skipped);
		const TArray<TSharedPtr<FJsonValue>>* Outputs = nullptr;
		if (Result == nullptr && Operation.Keys.TryGetArrayField(TEXT("outputs"), Outputs) && Outputs && Outputs->Num() > 0)
		{
			Result = CreateResultNode(Graph);
			LinkThenToExecute(Entry, Result);
		}
		// With no result node and no outputs, Result is null and this adds nothing.
		AddParameterPins(Operation, TEXT("outputs"), Result, EGPD_Input, Skipped);
		ApplyFunctionOptions(Operation, Entry);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("function"), Name);
		Operation.Record.SetStringField(TEXT("graph"), Graph->GetName());
		ReportSkipped(Operation, Skipped);
		return true;
	}

	bool RemoveFunction(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for remove_function"));
		}
		UEdGraph* Graph = FindFunctionGraph(Operation.Blueprint, Name);
		if (Graph == nullptr)
		{
			return Operation.Fail(TEXT("FUNCTION_NOT_FOUND"), FString::Printf(TEXT("Function graph not found: %s"), *Name));
		}
		// Noted before RemoveGraph, while the graph still belongs to the Blueprint.
		Operation.NoteRemovedGraph(Graph);
		FBlueprintEditorUtils::RemoveGraph(Operation.Blueprint, Graph);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("function"), Name);
		return true;
	}

	bool AddMacro(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for add_macro"));
		}
		if (!Operation.CheckNewMemberName(Name)
			|| !Operation.CheckNameFree(Name, {TEXT("macro")}, TEXT("MACRO_ALREADY_EXISTS"), FString::Printf(TEXT("Macro '%s' already exists"), *Name)))
		{
			return false;
		}
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Operation.Blueprint, FName(*Name), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		if (Graph == nullptr)
		{
			return Operation.Fail(TEXT("GRAPH_CREATE_FAILED"), FString::Printf(TEXT("Could not create macro graph '%s'"), *Name));
		}
		// Registers the new graph with the Blueprint as a macro; until this call it is only a
		// plain K2 graph.
		FBlueprintEditorUtils::AddMacroGraph(Operation.Blueprint, Graph, true, nullptr);
		Operation.NoteNewMember(TEXT("macro"), Graph->GetName(), Graph);
		TArray<FString> Skipped;
		// Inputs go on the tunnel that FindMacroTunnel returns for true and outputs on the one it
		// returns for false; a null tunnel adds nothing.
		AddParameterPins(Operation, TEXT("inputs"), SorvanixUtils::FindMacroTunnel(Graph, true), EGPD_Output, Skipped);
		AddParameterPins(Operation, TEXT("outputs"), SorvanixUtils::FindMacroTunnel(Graph, false), EGPD_Input, Skipped);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("macro"), Name);
		Operation.Record.SetStringField(TEXT("graph"), Graph->GetName());
		ReportSkipped(Operation, Skipped);
		return true;
	}

	bool RemoveMacro(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for remove_macro"));
		}
		// Only macro graphs are searched, so a function of that name gives MACRO_NOT_FOUND.
		UEdGraph* Graph = FindGraphIn(Operation.Blueprint->MacroGraphs, Name);
		if (Graph == nullptr)
		{
			return Operation.Fail(TEXT("MACRO_NOT_FOUND"), FString::Printf(TEXT("Macro graph not found: %s"), *Name));
		}
		Operation.NoteRemovedGraph(Graph);
		FBlueprintEditorUtils::RemoveGraph(Operation.Blueprint, Graph);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("macro"), Name);
		return true;
	}

	// Places a new custom event node in the named graph, adds its 'params' as output pins and ORs
	// in the requested replication flags.
	bool AddCustomEvent(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for add_custom_event"));
		}
		if (!Operation.CheckNewMemberName(Name))
		{
			return false;
		}
		FString Address = Operation.GetString(TEXT("graph"));
		// An empty or absent 'graph' targets EventGraph.
		Address = Address.IsEmpty() ? FString(TEXT("EventGraph")) : Address;
		UEdGraph* Graph = SorvanixUtils::FindGraph(Operation.Blueprint, Address, nullptr);
		if (Graph == nullptr)
		{
			return Operation.Fail(TEXT("GRAPH_NOT_FOUND"), FString::Printf(TEXT("Graph not found: %s"), *Address));
		}
		const FString Taken = FString::Printf(TEXT("An event or function named '%s' already exists"), *Name);
		// The name must be free of every kind of event and function listed here, since a custom
		// event is checked against all of them.
		if (!Operation.CheckNameFree(Name, {TEXT("custom event"), TEXT("event"), TEXT("function"), TEXT("inherited function"), TEXT("interface function")}, TEXT("EVENT_ALREADY_EXISTS"), Taken))
		{
			return false;
		}
		if (IsDispatcherSignatureName(Operation.Blueprint, Name))
		{
			return Operation.Fail(TEXT("EVENT_ALREADY_EXISTS"), Taken);
		}
		// Modify records the graph for undo before the node is added.
		Graph->Modify();
		UK2Node_CustomEvent* Event = NewObject<UK2Node_CustomEvent>(Graph);
		// The name is set before AllocateDefaultPins, so the pins are made for the named event.
		Event->CustomFunctionName = FName(*Name);
		Event->SetFlags(RF_Transactional);
		Event->CreateNewGuid();
		Event->AllocateDefaultPins();
		Graph->AddNode(Event, false, false);
		Event->PostPlacedNewNode();
		Operation.NoteNewMember(TEXT("custom event"), Event->GetFunctionName().ToString(), Event);
		TArray<FString> Skipped;
		AddParameterPins(Operation, TEXT("params"), Event, EGPD_Output, Skipped);
		// Flags are ORed in after the pins are added; 'reliable' and 'with_validation' are applied
		// whatever 'replication' says.
		Event->FunctionFlags |= GetReplicationFlags(Operation.GetString(TEXT("replication")));
		Event->FunctionFlags |= Operation.GetBool(TEXT("reliable")) ? FuncNetReliable : 0;
		Event->FunctionFlags |= Operation.GetBool(TEXT("with_validation")) ? FuncNetValidate : 0;
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("event"), Name);
		Operation.Record.SetStringField(TEXT("node"), Event->GetName());
		ReportSkipped(Operation, Skipped);
		return true;
	}

	// Adds one input or output parameter to a function or macro, refusing a name already held in
	// its scope, and creates a result node when a function output has none to go on.
	bool AddFunctionParam(FOperation& Operation)
	{
		const FString Function = Operation.GetString(TEXT("function"));
		const FString ParamName = Operation.GetString(TEXT("param_name"));
		UEdGraph* Graph = FindFunctionOrMacro(Operation.Blueprint, Function);
		if (Graph == nullptr)
		{
			return Operation.Fail(TEXT("FUNCTION_NOT_FOUND"), FString::Printf(TEXT("Function/macro '%s' not found"), *Function));
		}
		if (!Operation.CheckNewMemberName(ParamName))
		{
			return false;
		}
		FString TypeError;
		const FEdGraphPinType Type = SorvanixUtils::ParsePinTypeString(Operation.GetString(TEXT("type")), &TypeError);
		if (!TypeError.IsEmpty())
		{
			return Operation.Fail(TEXT("INVALID_TYPE"), TypeError);
		}
		const FString Direction = Operation.GetString(TEXT("direction")).ToLower();
		// "output" or "out" in any letter case selects an output; anything else, including empty,
		// makes an input.
		const bool bOutput = Direction == TEXT("output") || Direction == TEXT("out");
		UK2Node_EditablePinBase* Target = nullptr;
		bool bOnFunctionNode = true;
		// Inputs go on the function entry or, in a macro, on the entry tunnel; finding neither
		// fails.
		if (!bOutput)
		{
			Target = SorvanixUtils::FindFirstNode<UK2Node_FunctionEntry>(Graph);
			// bOnFunctionNode stays true for outputs and turns false only for an input added to a
			// macro, which leaves 'function' out of the record.
			bOnFunctionNode = Target != nullptr;
			Target = Target ? Target : SorvanixUtils::FindMacroTunnel(Graph, true);
			if (Target == nullptr)
			{
				return Operation.Fail(TEXT("ENTRY_NODE_NOT_FOUND"), TEXT("No function entry node found"));
			}
		}
		else
		{
			Target = SorvanixUtils::FindFirstNode<UK2Node_FunctionResult>(Graph);
			// Target may stay null when a function has no result node; one is created below, after
			// the name checks.
			Target = Target ? Target : SorvanixUtils::FindMacroTunnel(Graph, false);
		}
		// Parameters and locals share the function's scope, and the engine numbers a pin name the
		// node already has: refused, not changed in silence. A result node still to be made has
		// only its execution pin.
		const UK2Node_EditablePinBase* Entry = SorvanixUtils::FindFirstNode<UK2Node_FunctionEntry>(Graph);
		// Without a target, the entry's scope is checked instead, which covers its locals and the
		// other nodes' parameters.
		FString Holder = Target ? FindParameterOrPinHolder(Target, ParamName) : Entry ? FindParameterHolder(Entry, ParamName) : FString();
		// A result node created below will carry an execute pin, so that name is refused in
		// advance.
		if (Target == nullptr && ParamName.Equals(UEdGraphSchema_K2::PN_Execute.ToString(), ESearchCase::IgnoreCase))
		{
			Holder = FString::Printf(TEXT("the pin '%s'"), *UEdGraphSchema_K2::PN_Execute.ToString());
		}
		if (!Holder.IsEmpty())
		{
			return Operation.Fail(TEXT("INVALID_NAME"), FString::Printf(TEXT("Invalid name '%s': '%s' already has %s"), *ParamName, *Function, *Holder));
		}
		// Pin direction is flipped: outputs are input pins on the result or exit tunnel, and
		// inputs are output pins on the entry.
		Target = Target ? Target : CreateResultNode(Graph);
		Target->Modify();
		Target->CreateUserDefinedPin(FName(*ParamName), Type, bOutput ? EGPD_Input : EGPD_Output, true);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("direction"), bOutput ? TEXT("output") : TEXT("input"));
		Operation.Record.SetStringField(TEXT("param"), ParamName);
		if (bOutput || bOnFunctionNode)
		{
			Operation.Record.SetStringField(TEXT("function"), Function);
		}
		return true;
	}

	bool RemoveFunctionParam(FOperation& Operation)
	{
		const FString Function = Operation.GetString(TEXT("function"));
		const FString ParamName = Operation.GetString(TEXT("param_name"));
		UEdGraph* Graph = FindFunctionOrMacro(Operation.Blueprint, Function);
		if (Graph == nullptr)
		{
			return Operation.Fail(TEXT("FUNCTION_NOT_FOUND"), FString::Printf(TEXT("Function/macro '%s' not found"), *Function));
		}
		// Every editable node in the graph is searched, and the first one holding the user pin
		// loses it; only one pin is removed even when several nodes hold the name.
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			UK2Node_EditablePinBase* Editable = Cast<UK2Node_EditablePinBase>(Node);
			if (Editable && Editable->UserDefinedPinExists(FName(*ParamName)))
			{
				Editable->Modify();
				Editable->RemoveUserDefinedPinByName(FName(*ParamName));
				Operation.Succeed();
				Operation.Record.SetStringField(TEXT("param"), ParamName);
				Operation.Record.SetStringField(TEXT("function"), Function);
				return true;
			}
		}
		return Operation.Fail(TEXT("PARAM_NOT_FOUND"), FString::Printf(TEXT("Parameter '%s' not found in '%s'"), *ParamName, *Function));
	}

	// A dispatcher is a multicast-delegate member variable plus a signature graph of the same name
	// listed in DelegateSignatureGraphs, and both are noted as new members. 'params' become pins
	// on the signature's entry node, and params_added is recorded only when the signature graph
	// could be made.
	bool AddEventDispatcher(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for add_event_dispatcher"));
		}
		if (!Operation.CheckNewMemberName(Name)
			|| !Operation.CheckNameFree(Name, {TEXT("event dispatcher"), TEXT("variable")}, TEXT("DISPATCHER_ALREADY_EXISTS"), FString::Printf(TEXT("Event dispatcher '%s' already exists or could not be added"), *Name)))
		{
			return false;
		}
		FEdGraphPinType DelegateType;
		DelegateType.PinCategory = UEdGraphSchema_K2::PC_MCDelegate;
		// A false result from AddMemberVariable is reported as the name being taken.
		if (!FBlueprintEditorUtils::AddMemberVariable(Operation.Blueprint, FName(*Name), DelegateType, FString()))
		{
			return Operation.Fail(TEXT("DISPATCHER_ALREADY_EXISTS"), FString::Printf(TEXT("Event dispatcher '%s' already exists or could not be added"), *Name));
		}
		Operation.NoteNewMember(TEXT("event dispatcher"), FName(*Name).ToString());
		TArray<FString> Skipped;
		// If the signature graph cannot be made, the variable stays in place and the action still
		// succeeds.
		if (UEdGraph* Graph = CreateDispatcherSignature(Operation.Blueprint, Name))
		{
			Operation.NoteNewMember(TEXT("event dispatcher"), Graph->GetName(), Graph);
			UK2Node_EditablePinBase* Target = SorvanixUtils::FindFirstNode<UK2Node_FunctionEntry>(Graph);
			Target = Target ? Target : SorvanixUtils::FindMacroTunnel(Graph, true);
			Operation.Record.SetNumberField(TEXT("params_added"), AddParameterPins(Operation, TEXT("params"), Target, EGPD_Output, Skipped));
		}
		// Marks the Blueprint as structurally modified, since a member variable and possibly a
		// graph were added.
		FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Operation.Blueprint);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("dispatcher"), Name);
		ReportSkipped(Operation, Skipped);
		return true;
	}

	// Removes the signature graph, if there is one, and then the delegate variable; a variable of
	// any other type is refused as not found.
	bool RemoveEventDispatcher(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for remove_event_dispatcher"));
		}
		UBlueprint* Blueprint = Operation.Blueprint;
		if (!IsDispatcherVariable(Blueprint, Name))
		{
			return Operation.Fail(TEXT("DISPATCHER_NOT_FOUND"), FString::Printf(TEXT("Event dispatcher not found: %s"), *Name));
		}
		if (UEdGraph* Graph = FBlueprintEditorUtils::GetDelegateSignatureGraphByName(Blueprint, FName(*Name)))
		{
			Operation.NoteRemovedGraph(Graph);
			// The graph is taken out of the signature list as well as removed from the Blueprint.
			Blueprint->DelegateSignatureGraphs.Remove(Graph);
			FBlueprintEditorUtils::RemoveGraph(Blueprint, Graph);
		}
		// The variable's stored name, in its own letter case, is noted before RemoveMemberVariable
		// deletes the entry this lookup needs.
		Operation.NoteRemovedMember(Blueprint->NewVariables[FBlueprintEditorUtils::FindNewVariableIndex(Blueprint, FName(*Name))].VarName.ToString(), nullptr, TEXT("event dispatcher"));
		FBlueprintEditorUtils::RemoveMemberVariable(Blueprint, FName(*Name));
		FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("dispatcher"), Name);
		return true;
	}
}

/*
 * Checks a Blueprint for errors and warnings without generating code. Compile first clears the
 * compiler marks on every node. It then runs the Blueprint-wide checks (parent class, member
 * names, variables, components, interfaces). Next it sorts each graph into a kind and runs
 * ValidateGraph on it, which in turn runs the terminator, live-node, data-cycle and per-node
 * checks. Last come the duplicate-event check across event graphs and the registered extra
 * validators. Status is set from the error and warning counts this run added to MessageLog.
 * Per-graph state (GraphNodes, LiveNodes) is rebuilt for each graph, while the function-fact and
 * struct-literal caches last for the life of one context. A static installer makes
 * CompileBlueprint the validator of every compile.
 */
#include "KismetCompiler.h"
#include "UObject/ResolvableObjectPtr.h"

#include "BlueprintActionDatabase.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "K2Node_ActorBoundEvent.h"
#include "K2Node_AddComponent.h"
#include "K2Node_AddComponentByClass.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_BaseMCDelegate.h"
#include "K2Node_CallFunction.h"
#include "K2Node_CallFunctionOnMember.h"
#include "K2Node_PromotableOperator.h"
#include "K2Node_CallMaterialParameterCollectionFunction.h"
#include "K2Node_ComponentBoundEvent.h"
#include "K2Node_Composite.h"
#include "K2Node_ConstructObjectFromClass.h"
#include "K2Node_CreateDelegate.h"
#include "K2Node_EnhancedInputAction.h"
#include "K2Node_CastByteToEnum.h"
#include "K2Node_EnumLiteral.h"
#include "K2Node_ForEachElementInEnum.h"
#include "K2Node_GenericToText.h"
#include "K2Node_GetClassDefaults.h"
#include "K2Node_GetDataTableRow.h"
#include "K2Node_GetNumEnumEntries.h"
#include "K2Node_SwitchEnum.h"
#include "K2Node_GetSubsystem.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_DynamicCast.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_FunctionResult.h"
#include "K2Node_InputAction.h"
#include "K2Node_InputAxisEvent.h"
#include "K2Node_InputKey.h"
#include "K2Node_Knot.h"
#include "K2Node_MacroInstance.h"
#include "K2Node_SpawnActorFromClass.h"
#include "K2Node_StructOperation.h"
#include "K2Node_Tunnel.h"
#include "K2Node_Variable.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

namespace KismetCompilerPrivate
{
	bool IsObjectLikeCategory(const FName Category)
	{
		// The five categories whose sub-category object names a class, soft references included;
		// IsTypeUnresolved treats all of them alike.
		return Category == UEdGraphSchema_K2::PC_Object || Category == UEdGraphSchema_K2::PC_Class || Category == UEdGraphSchema_K2::PC_Interface
			|| Category == UEdGraphSchema_K2::PC_SoftObject || Category == UEdGraphSchema_K2::PC_SoftClass;
	}

	/** A type that names a class or struct must find it; "self" object pins stand for the Blueprint's own class. */
	bool IsTypeUnresolved(const FEdGraphPinType& Type)
	{
		// A struct pin needs a live struct object: a struct asset that was deleted or failed to
		// load leaves a null or invalid object, and the type counts as unresolved.
		if (Type.PinCategory == UEdGraphSchema_K2::PC_Struct)
		{
			return Type.PinSubCategoryObject == nullptr || !IsValid(Type.PinSubCategoryObject);
		}
		if (IsObjectLikeCategory(Type.PinCategory))
		{
			// PSC_Self means "the Blueprint's own class", which is stored as no object at all, so
			// it can never be missing.
			if (Type.PinSubCategory == UEdGraphSchema_K2::PSC_Self)
			{
				return false;
			}
			return Type.PinSubCategoryObject == nullptr || !IsValid(Type.PinSubCategoryObject);
		}
		// Every other category (bool, int, exec, wildcard, ...) names no object and is never
		// unresolved here.
		return false;
	}

	/** A graph's node list, read in place (a missing graph has none). */
	const TArray<TObjectPtr<UEdGraphNode>>& NodesOf(const UEdGraph* Graph)
	{
		// A function-local static gives a reference that outlives the call, so callers can
		// range-for over a null graph without copying a list.
		static const TArray<TObjectPtr<UEdGraphNode>> NoNodes;
		return Graph ? Graph->Nodes : NoNodes;
	}

	// Orphaned pins are skipped because they stay on a node only to keep old links or values; the
	// first live pin of the category ends the search with true.
	bool HasLivePin(const UEdGraphNode* Node, const FName Category)
	{
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin && !Pin->bOrphanedPin && Pin->PinType.PinCategory == Category)
			{
				return true;
			}
		}
		return false;
	}

	/** A node that starts execution of its own (input and action events): execution outputs, no execution input. */
	bool IsExecutionSource(const UEdGraphNode* Node)
	{
		// The search returns false as soon as any live exec input appears, so an ordinary call
		// with exec in and out is never a source; the UK2Node cast rejects non-K2 nodes that
		// happen to have such pins.
		bool bHasExecOutput = false;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin && !Pin->bOrphanedPin && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec)
			{
				if (Pin->Direction == EGPD_Input)
				{
					return false;
				}
				bHasExecOutput = true;
			}
		}
		return bHasExecOutput && Cast<UK2Node>(Node) != nullptr;
	}

	// The terminators are function entry, function result and tunnels. A macro instance is a
	// tunnel subclass, but it is a use of a macro rather than a boundary, so it is excluded.
	bool IsTerminatorOrTunnel(const UEdGraphNode* Node)
	{
		return Node->IsA(UK2Node_FunctionEntry::StaticClass()) || Node->IsA(UK2Node_FunctionResult::StaticClass())
			|| (Node->IsA(UK2Node_Tunnel::StaticClass()) && !Node->IsA(UK2Node_MacroInstance::StaticClass()));
	}

	// Compares class names up the schema's class chain, ignoring case, so a schema is recognised
	// by name alone without linking its module. A null graph or schema gives false.
	bool SchemaDerivesFrom(const UEdGraph* Graph, const TCHAR* ClassName)
	{
		const UEdGraphSchema* Schema = Graph ? Graph->GetSchema() : nullptr;
		for (const UClass* Class = Schema ? Schema->GetClass() : nullptr; Class; Class = Class->GetSuperClass())
		{
			if (Class->GetName().Equals(ClassName, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	/** Impure nodes that consume a pure node's outputs, directly or through other pure nodes. */
	void CollectExecConsumers(const UEdGraphNode* PureNode, TSet<const UEdGraphNode*>& Visited, TSet<const UEdGraphNode*>& OutConsumers)
	{
		// Only output pins can feed consumers; input pins lead back toward producers and are
		// skipped.
		for (const UEdGraphPin* Pin : PureNode->Pins)
		{
			if (Pin == nullptr || Pin->Direction != EGPD_Output)
			{
				continue;
			}
			for (const UEdGraphPin* Linked : Pin->LinkedTo)
			{
				const UEdGraphNode* Consumer = Linked ? Linked->GetOwningNodeUnchecked() : nullptr;
				// Visited is shared by the whole recursion, so a consumer reached by two paths is
				// counted once and a ring of pure nodes cannot recurse forever.
				if (Consumer == nullptr || Visited.Contains(Consumer))
				{
					continue;
				}
				Visited.Add(Consumer);
				// A live exec pin marks the consumer as impure and stops the walk there; a pure
				// consumer is walked through. Example: pure A feeds pure B, which feeds two Print
				// nodes, giving two consumers.
				if (HasLivePin(Consumer, UEdGraphSchema_K2::PC_Exec))
				{
					OutConsumers.Add(Consumer);
				}
				else
				{
					CollectExecConsumers(Consumer, Visited, OutConsumers);
				}
			}
		}
	}

	// Gives the wording of ValidatePlacement's message. A Function graph reaches that message only
	// when execution is forbidden there (its schema refuses impure functions or its entry is
	// pure), hence "pure function".
	FString GetGraphKindText(FKismetCompilerContext::EGraphKind Kind)
	{
		switch (Kind)
		{
		case FKismetCompilerContext::EGraphKind::Animation:
			return TEXT("animation graph");
		case FKismetCompilerContext::EGraphKind::Function:
			return TEXT("pure function");
		default:
			return TEXT("graph");
		}
	}

	/** A short description of a member kind for duplicate-name messages. */
	struct FMemberName
	{
		FName Name;
		const TCHAR* Kind;
		// Node is what the duplicate-name message points its "@@" at; it is null for members that
		// have no node of their own (variables, graphs, components), and only custom events supply
		// one.
		UEdGraphNode* Node;
	};
}

using namespace KismetCompilerPrivate;

// The context keeps a reference to the log, so the log must outlive it; both caches start empty
// for each context.
FKismetCompilerContext::FKismetCompilerContext(UBlueprint* InBlueprint, FCompilerResultsLog& InMessageLog)
	: Blueprint(InBlueprint)
	, MessageLog(InMessageLog)
{
}

// The nodes passed fill the message's "@@" marks in order: NodeA the first, NodeB the second.
void FKismetCompilerContext::Error(const FString& Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	MessageLog.Error(*Message, NodeA, NodeB);
}

void FKismetCompilerContext::Warning(const FString& Message, UEdGraphNode* NodeA, UEdGraphNode* NodeB)
{
	MessageLog.Warning(*Message, NodeA, NodeB);
}

void FKismetCompilerContext::Note(const FString& Message, UEdGraphNode* NodeA)
{
	MessageLog.Note(*Message, NodeA);
}

void FKismetCompilerContext::PerformanceWarning(const FString& Message, UEdGraphNode* NodeA)
{
	MessageLog.PerformanceWarning(*Message, NodeA);
}

// The skeleton class is preferred because it carries the current member signatures. The generated
// class and then the parent class are fallbacks, and the result is null when all three are.
UClass* FKismetCompilerContext::GetSelfClass() const
{
	if (Blueprint->SkeletonGeneratedClass)
	{
		return Blueprint->SkeletonGeneratedClass;
	}
	return Blueprint->GeneratedClass ? Blueprint->GeneratedClass : Blueprint->ParentClass;
}

// The order of tests decides the kind. Animation schemas are tested first, so an animation graph
// listed among UbergraphPages is still Animation. Next come the Blueprint's own lists, then the
// schema's graph type; anything else is a Function.
FKismetCompilerContext::EGraphKind FKismetCompilerContext::GetGraphKind(const UEdGraph* Graph) const
{
	const UEdGraphSchema* GraphSchema = Graph->GetSchema();
	// With no schema, GT_MAX matches none of the graph-type tests that follow.
	const EGraphType SchemaGraphType = GraphSchema ? GraphSchema->GetGraphType(Graph) : GT_MAX;
	if (SchemaDerivesFrom(Graph, TEXT("AnimationGraphSchema")) || SchemaDerivesFrom(Graph, TEXT("AnimationStateMachineSchema")) || SchemaGraphType == GT_Animation || SchemaGraphType == GT_StateMachine)
	{
		return EGraphKind::Animation;
	}
	for (const UEdGraph* Page : Blueprint->UbergraphPages)
	{
		if (Page == Graph)
		{
			return EGraphKind::EventGraph;
		}
	}
	for (const UEdGraph* Page : Blueprint->EventGraphs)
	{
		if (Page == Graph)
		{
			return EGraphKind::EventGraph;
		}
	}
	for (const UEdGraph* Macro : Blueprint->MacroGraphs)
	{
		if (Macro == Graph)
		{
			return EGraphKind::Macro;
		}
	}
	for (const UEdGraph* Signature : Blueprint->DelegateSignatureGraphs)
	{
		if (Signature == Graph)
		{
			return EGraphKind::DelegateSignature;
		}
	}
	// Reached only for graphs in none of the Blueprint's lists, such as nested graphs; their
	// schema decides, and Function is the default.
	const UEdGraphSchema* Schema = Graph->GetSchema();
	if (Schema && Schema->GetGraphType(Graph) == GT_Ubergraph)
	{
		return EGraphKind::EventGraph;
	}
	if (Schema && Schema->GetGraphType(Graph) == GT_Macro)
	{
		return EGraphKind::Macro;
	}
	return EGraphKind::Function;
}

// Searches, in order, NewVariables, component variables, the member variables the Blueprint itself
// reports, the locals and parameters of function entries in this graph and its outer graphs, and
// parent-class properties. Callers use it when resolving through GetSelfClass fails; a skeleton
// class not yet rebuilt (as inside an edit batch) lacks recently added members.
bool FKismetCompilerContext::IsKnownSelfVariable(FName Name, const UEdGraph* Graph) const
{
	for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
	{
		if (Variable.VarName == Name)
		{
			return true;
		}
	}
	if (Blueprint->SimpleConstructionScript)
	{
		for (USCS_Node* SCSNode : Blueprint->SimpleConstructionScript->GetAllNodes())
		{
			if (SCSNode && SCSNode->GetVariableName() == Name)
			{
				return true;
			}
		}
	}
	TArray<TPair<FName, UClass*>> KindVariables;
	Blueprint->GetClassMemberVariables(KindVariables);
	for (const TPair<FName, UClass*>& Variable : KindVariables)
	{
		if (Variable.Key == Name)
		{
			return true;
		}
	}
	// Locals of the function the graph belongs to (nested graphs included).
	for (const UObject* Outer = Graph; Outer && Outer != Blueprint; Outer = Outer->GetOuter())
	{
		// Outers that are not graphs are stepped over, not treated as the end; the walk stops on
		// reaching the Blueprint or running out of outers.
		const UEdGraph* OuterGraph = Cast<UEdGraph>(Outer);
		if (OuterGraph == nullptr)
		{
			continue;
		}
		for (UEdGraphNode* Node : OuterGraph->Nodes)
		{
			if (const UK2Node_FunctionEntry* Entry = Cast<UK2Node_FunctionEntry>(Node))
			{
				for (const FBPVariableDescription& Local : Entry->LocalVariables)
				{
					if (Local.VarName == Name)
					{
						return true;
					}
				}
				for (const TSharedPtr<FUserPinInfo>& Param : Entry->UserDefinedPins)
				{
					if (Param.IsValid() && Param->PinName == Name)
					{
						return true;
					}
				}
			}
		}
	}
	// Covers inherited properties of the whole parent chain, native ones included.
	for (const UClass* Class = Blueprint->ParentClass; Class; Class = Class->GetSuperClass())
	{
		if (Class->FindPropertyByName(Name))
		{
			return true;
		}
	}
	return false;
}

// Each failure below logs one error and returns, so a broken parent yields a single message rather
// than a cascade.
void FKismetCompilerContext::ValidateParentClass()
{
	UClass* Parent = Blueprint->ParentClass;
	if (Parent == nullptr || !IsValid(Parent))
	{
		Error(FString::Printf(TEXT("Blueprint '%s' has no parent class; reparent it to a valid class"), *Blueprint->GetName()));
		return;
	}
	// Only an interface Blueprint may have an interface as its parent.
	if (Parent->HasAnyClassFlags(CLASS_Interface) && Blueprint->BlueprintType != BPTYPE_Interface)
	{
		Error(FString::Printf(TEXT("Blueprint '%s' cannot use the interface '%s' as its parent class; implement the interface instead"), *Blueprint->GetName(), *Parent->GetName()));
		return;
	}
	// Seen starts with this Blueprint, so reaching it again means a loop. Example: A's parent is B
	// and B's parent is A. The walk adds B, steps to A's class, finds A in Seen and reports the
	// loop through A.
	TSet<const UBlueprint*> Seen;
	Seen.Add(Blueprint);
	for (const UClass* Class = Parent; Class; Class = Class->GetSuperClass())
	{
		// Native classes have no generating Blueprint and are passed over; the loop keeps climbing
		// past them.
		const UBlueprint* ParentBlueprint = Cast<UBlueprint>(Class->ClassGeneratedBy);
		if (ParentBlueprint == nullptr)
		{
			continue;
		}
		if (Seen.Contains(ParentBlueprint))
		{
			Error(FString::Printf(TEXT("The parent class chain of '%s' loops back to itself through '%s'"), *Blueprint->GetName(), *ParentBlueprint->GetName()));
			return;
		}
		Seen.Add(ParentBlueprint);
		// A Blueprint parent's own parent may not be compiled into its class yet: follow the asset.
		if (ParentBlueprint->ParentClass && ParentBlueprint->ParentClass != Class->GetSuperClass())
		{
			// The inner walk only tests against Seen and adds nothing, so it catches a loop that
			// exists only in the assets' ParentClass fields.
			for (const UClass* Next = ParentBlueprint->ParentClass; Next; Next = Next->GetSuperClass())
			{
				const UBlueprint* NextBlueprint = Cast<UBlueprint>(Next->ClassGeneratedBy);
				if (NextBlueprint && Seen.Contains(NextBlueprint))
				{
					Error(FString::Printf(TEXT("The parent class chain of '%s' loops back to itself through '%s'"), *Blueprint->GetName(), *ParentBlueprint->GetName()));
					return;
				}
			}
		}
	}
	// A deprecated parent is a warning only; compilation carries on.
	if (Parent->HasAnyClassFlags(CLASS_Deprecated))
	{
		Warning(FString::Printf(TEXT("Blueprint '%s' derives from the deprecated class '%s'"), *Blueprint->GetName(), *Parent->GetName()));
	}
}

void FKismetCompilerContext::ValidateMemberNames()
{
	// Every named member is gathered into one list of name, kind and node, so that all kinds can
	// be checked against one another in a single pass.
	TArray<FMemberName> Members;
	for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
	{
		Members.Add({ Variable.VarName, TEXT("variable"), nullptr });
	}
	for (UEdGraph* Graph : Blueprint->FunctionGraphs)
	{
		if (Graph)
		{
			Members.Add({ Graph->GetFName(), TEXT("function"), nullptr });
		}
	}
	for (UEdGraph* Graph : Blueprint->MacroGraphs)
	{
		if (Graph)
		{
			Members.Add({ Graph->GetFName(), TEXT("macro"), nullptr });
		}
	}
	TSet<FName> DelegateVariables;
	for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
	{
		if (Variable.VarType.PinCategory == UEdGraphSchema_K2::PC_MCDelegate)
		{
			DelegateVariables.Add(Variable.VarName);
		}
	}
	for (UEdGraph* Graph : Blueprint->DelegateSignatureGraphs)
	{
		// A dispatcher is its delegate variable and its signature graph under one name: one member.
		const bool bHasItsVariable = Graph && DelegateVariables.Contains(Graph->GetFName());
		if (Graph && !bHasItsVariable)
		{
			Members.Add({ Graph->GetFName(), TEXT("event dispatcher"), nullptr });
		}
	}
	// Component variables share the member namespace, so a component named like a variable
	// clashes.
	if (Blueprint->SimpleConstructionScript)
	{
		for (USCS_Node* SCSNode : Blueprint->SimpleConstructionScript->GetAllNodes())
		{
			if (SCSNode)
			{
				Members.Add({ SCSNode->GetVariableName(), TEXT("component"), nullptr });
			}
		}
	}
	TArray<UEdGraph*> Graphs;
	Blueprint->GetAllGraphs(Graphs);
	// Custom events in any graph define function names, so they join the list with their node for
	// the message.
	for (UEdGraph* Graph : Graphs)
	{
		for (UEdGraphNode* Node : NodesOf(Graph))
		{
			if (UK2Node_CustomEvent* CustomEvent = Cast<UK2Node_CustomEvent>(Node))
			{
				Members.Add({ CustomEvent->CustomFunctionName, TEXT("custom event"), CustomEvent });
			}
		}
	}
	// Each member is held against the first earlier one of its name, found by name rather than by
	// comparing every pair: a Blueprint of thousands of members compiles in time with their number.
	TMap<FName, int32> FirstOfName;
	FirstOfName.Reserve(Members.Num());
	for (int32 Index = 0; Index < Members.Num(); ++Index)
	{
		// Members named None are skipped, so unnamed entries never clash with one another.
		if (Members[Index].Name.IsNone())
		{
			continue;
		}
		const int32* Found = FirstOfName.Find(Members[Index].Name);
		if (Found == nullptr)
		{
			// The first holder of a name is recorded. Every later holder is reported against that
			// first one, so three members named "X" give two errors, each naming the first as the
			// earlier one.
			FirstOfName.Add(Members[Index].Name, Index);
			continue;
		}
		const int32 Earlier = *Found;
		const FString Message = FString::Printf(TEXT("The name '%s' is used by more than one member of '%s' (a %s and a %s)%s"), *Members[Index].Name.ToString(), *Blueprint->GetName(), Members[Earlier].Kind, Members[Index].Kind,
			(Members[Index].Node || Members[Earlier].Node) ? TEXT(": @@") : TEXT(""));
		Error(Message, Members[Index].Node ? Members[Index].Node : Members[Earlier].Node);
	}
}

void FKismetCompilerContext::ValidateVariables()
{
	UClass* SelfClass = GetSelfClass();
	for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
	{
		if (IsTypeUnresolved(Variable.VarType))
		{
			Error(FString::Printf(TEXT("Variable '%s' has a type that cannot be found (%s)"), *Variable.VarName.ToString(), *Variable.VarType.PinCategory.ToString()));
		}
		// Only variables with a RepNotify function need the lookup below.
		if (Variable.RepNotifyFunc.IsNone())
		{
			continue;
		}
		bool bFound = false;
		// The Blueprint's own function graphs are matched by name first. Then each parent class is
		// searched for its own functions only (ExcludeSuper), since the loop itself climbs the
		// chain; the search stops at the first hit.
		for (UEdGraph* Graph : Blueprint->FunctionGraphs)
		{
			bFound |= Graph && Graph->GetFName() == Variable.RepNotifyFunc;
		}
		for (const UClass* Class = Blueprint->ParentClass; Class && !bFound; Class = Class->GetSuperClass())
		{
			bFound = Class->FindFunctionByName(Variable.RepNotifyFunc, EIncludeSuperFlag::ExcludeSuper) != nullptr;
		}
		if (!bFound)
		{
			Error(FString::Printf(TEXT("Variable '%s' names the RepNotify function '%s', which does not exist in '%s'"), *Variable.VarName.ToString(), *Variable.RepNotifyFunc.ToString(), *Blueprint->GetName()));
		}
	}
	(void)SelfClass;
}

void FKismetCompilerContext::ValidateComponents()
{
	// Blueprints without a construction script have no components to check.
	if (Blueprint->SimpleConstructionScript == nullptr)
	{
		return;
	}
	for (USCS_Node* SCSNode : Blueprint->SimpleConstructionScript->GetAllNodes())
	{
		if (SCSNode && (SCSNode->ComponentClass == nullptr || !IsValid(SCSNode->ComponentClass)))
		{
			Error(FString::Printf(TEXT("Component '%s' has a class that cannot be found"), *SCSNode->GetVariableName().ToString()));
		}
	}
}

void FKismetCompilerContext::ValidateInterfaces()
{
	// A load keeps an interface whose class is gone, with its graphs, so the loss is seen and not silently dropped.
	for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
	{
		if (Interface.Interface == nullptr || !IsValid(Interface.Interface))
		{
			Error(FString::Printf(TEXT("Blueprint '%s' implements an interface that cannot be found; remove it or restore the interface"), *Blueprint->GetName()));
		}
	}
}

// Runs once over all event graphs together, so one event implemented on two pages is still found.
// Custom events are skipped here (they are checked as member names), and so are disabled events.
void FKismetCompilerContext::ValidateEvents(const TArray<UEdGraph*>& Graphs)
{
	TArray<UK2Node_Event*> Events;
	for (UEdGraph* Graph : Graphs)
	{
		for (UEdGraphNode* Node : NodesOf(Graph))
		{
			UK2Node_Event* Event = Cast<UK2Node_Event>(Node);
			if (Event == nullptr || Event->IsA(UK2Node_CustomEvent::StaticClass()) || !Event->IsNodeEnabled())
			{
				continue;
			}
			// Each event is compared with the earlier ones, and the break keeps it to one error.
			// Duplicates are still added to Events, so a third copy also matches the first.
			for (UK2Node_Event* Earlier : Events)
			{
				if (Earlier->GetFunctionName() == Event->GetFunctionName())
				{
					Error(FString::Printf(TEXT("@@ implements the event '%s' a second time; @@ already implements it"), *Event->GetFunctionName().ToString()), Event, Earlier);
					break;
				}
			}
			Events.Add(Event);
			// An override event must find its signature in the parent class, whether or not it was
			// a duplicate.
			if (Event->bOverrideFunction && Event->FindEventSignatureFunction() == nullptr)
			{
				Error(FString::Printf(TEXT("@@ overrides the event '%s', which the parent class does not have"), *Event->GetFunctionName().ToString()), Event);
			}
		}
	}
}

// Orphaned pins are skipped; ValidateLinks reports them separately.
void FKismetCompilerContext::ValidatePinTypes(UEdGraphNode* Node)
{
	for (UEdGraphPin* Pin : Node->Pins)
	{
		if (Pin && !Pin->bOrphanedPin && IsTypeUnresolved(Pin->PinType))
		{
			Error(FString::Printf(TEXT("Pin '%s' of @@ has a type whose class or struct cannot be found"), *Pin->PinName.ToString()), Node);
		}
	}
}

void FKismetCompilerContext::ValidateWildcards(UEdGraphNode* Node, EGraphKind Kind)
{
	// Wildcards are resolved where a macro is used, and a knot only passes on what it is given.
	if (Kind == EGraphKind::Macro || Cast<UK2Node>(Node) == nullptr || Node->IsA(UK2Node_Knot::StaticClass()))
	{
		return;
	}
	// Each undetermined pin gets its own error pointing at the node.
	for (const UEdGraphPin* Pin : Node->Pins)
	{
		// A map is undetermined while either its keys or its values are.
		const bool bWildcardValues = Pin && Pin->PinType.IsMap() && Pin->PinType.PinValueType.TerminalCategory == UEdGraphSchema_K2::PC_Wildcard;
		if (Pin && !Pin->bOrphanedPin && (Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Wildcard || bWildcardValues))
		{
			Error(FString::Printf(TEXT("The type of %s is undetermined. Connect something to @@ to imply a specific type."), *Pin->PinName.ToString()), Node);
		}
	}
}

// Function metadata is read once per UFunction for the life of this context; later calls return
// the cached entry.
const FKismetCompilerContext::FCalledFunctionFacts& FKismetCompilerContext::GetCalledFunctionFacts(const UFunction* Function)
{
	if (const FCalledFunctionFacts* Known = CalledFunctionFacts.Find(Function))
	{
		return *Known;
	}
	FCalledFunctionFacts Facts;
	TArray<FString> Names;
	// The metadata is a comma-separated list with empty entries dropped and each name trimmed, so
	// "A, B" gives "A" and "B".
	Function->GetMetaData(TEXT("AutoCreateRefTerm")).ParseIntoArray(Names, TEXT(","), true);
	for (const FString& Name : Names)
	{
		Facts.AutoCreatedRefs.Add(Name.TrimStartAndEnd());
	}
	Facts.bDeprecated = Function->HasMetaData(TEXT("DeprecatedFunction"));
	if (Facts.bDeprecated)
	{
		Facts.DeprecationMessage = Function->GetMetaData(TEXT("DeprecationMessage"));
	}
	Facts.bLatent = Function->HasMetaData(TEXT("Latent"));
	return CalledFunctionFacts.Add(Function, MoveTemp(Facts));
}

// Returns an empty string when the default is acceptable, otherwise the schema's description of
// the problem.
FString FKismetCompilerContext::JudgeDefaultValue(const UEdGraphSchema_K2* Schema, const UEdGraphPin* Pin)
{
	const bool bStructLiteral = Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Struct && !Pin->PinType.IsContainer() && !Pin->bDefaultValueIsReadOnly;
	if (!bStructLiteral)
	{
		return Schema->IsPinDefaultValid(Pin, Pin->DefaultValue, Pin->DefaultObject, Pin->DefaultTextValue);
	}
	// Editable single struct literals are cached by schema, struct type and text, so a literal
	// repeated on many pins is judged once. Every other pin is asked of the schema each time.
	const FStructLiteral Literal{Schema, Pin->PinType.PinSubCategoryObject, Pin->DefaultValue};
	if (const FString* Known = StructLiteralVerdicts.Find(Literal))
	{
		return *Known;
	}
	FString Problem = Schema->IsPinDefaultValid(Pin, Pin->DefaultValue, Pin->DefaultObject, Pin->DefaultTextValue);
	StructLiteralVerdicts.Add(Literal, Problem);
	return Problem;
}

void FKismetCompilerContext::ValidateInputValues(UEdGraphNode* Node)
{
	// Nodes outside the K2 schema have no pin-default rules to apply.
	const UEdGraphSchema_K2* Schema = Cast<UEdGraphSchema_K2>(Node->GetSchema());
	if (Schema == nullptr)
	{
		return;
	}
	const UK2Node_CallFunction* CallNode = Cast<UK2Node_CallFunction>(Node);
	const UFunction* Function = CallNode ? CallNode->GetTargetFunction() : nullptr;
	// Null for nodes that are not calls, so for them the by-ref check below has no exemptions.
	const TArray<FString>* AutoCreatedRefs = Function ? &GetCalledFunctionFacts(Function).AutoCreatedRefs : nullptr;
	for (const UEdGraphPin* Pin : Node->Pins)
	{
		// Only visible, unlinked, non-meta input pins have their typed-in value read by the
		// compile; wildcards are left to ValidateWildcards.
		if (Pin == nullptr || Pin->Direction != EGPD_Input || Pin->bOrphanedPin || Pin->bHidden || Pin->LinkedTo.Num() > 0 || UEdGraphSchema_K2::IsMetaPin(*Pin)
			|| Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Wildcard)
		{
			continue;
		}
		// The display name is only wanted for a message: most pins are fine.
		if (Pin->PinType.bIsReference && !(AutoCreatedRefs && AutoCreatedRefs->ContainsByPredicate([Pin](const FString& Name) { return Name == Pin->PinName.ToString(); })))
		{
			Error(FString::Printf(TEXT("'%s' of @@ must have an input wired into it (\"by ref\" params expect a valid input to operate on)"), *Schema->GetPinDisplayName(Pin).ToString()), Node);
			continue;
		}
		// Nothing typed in is the type's zero value.
		const bool bNoValue = Pin->DefaultValue.IsEmpty() && Pin->DefaultObject == nullptr && Pin->DefaultTextValue.IsEmpty();
		// Ignored defaults and container pins are not judged.
		if (bNoValue || Pin->bDefaultValueIsIgnored || Pin->PinType.IsContainer())
		{
			continue;
		}
		const FString Problem = JudgeDefaultValue(Schema, Pin);
		if (!Problem.IsEmpty())
		{
			Error(FString::Printf(TEXT("The current value of the ' %s ' pin is invalid: %s (@@)"), *Schema->GetPinDisplayName(Pin).ToString(), *Problem), Node);
		}
	}
}

void FKismetCompilerContext::ValidateLinks(UEdGraphNode* Node, UEdGraph* Graph)
{
	// A graph without a schema still has its links checked for consistency; only the schema's
	// verdict is skipped.
	const UEdGraphSchema* Schema = Graph->GetSchema();
	for (UEdGraphPin* Pin : Node->Pins)
	{
		if (Pin == nullptr)
		{
			continue;
		}
		// One message per orphaned pin: its links are not judged again as new connections below.
		if (Pin->bOrphanedPin && Pin->LinkedTo.Num() > 0)
		{
			Warning(FString::Printf(TEXT("Pin '%s' no longer exists on @@ but still has links; refresh the node or break them"), *Pin->PinName.ToString()), Node);
		}
		else if (Pin->bOrphanedPin)
		{
			Warning(FString::Printf(TEXT("Pin '%s' no longer exists on @@ but still holds the value '%s'; it is kept until it is cleared"), *Pin->PinName.ToString(), *Pin->GetDefaultAsString()), Node);
		}
		// Each check below leaves LinkedTo as it found it, so the list is walked in place.
		for (int32 LinkIndex = 0; LinkIndex < Pin->LinkedTo.Num(); ++LinkIndex)
		{
			UEdGraphPin* Other = Pin->LinkedTo[LinkIndex];
			UEdGraphNode* OtherNode = Other ? Other->GetOwningNodeUnchecked() : nullptr;
			// The far end must be a live, untrashed pin on a node listed in this graph. GraphNodes
			// must already hold this graph's nodes, which ValidateGraph ensures before calling
			// here.
			if (OtherNode == nullptr || Other->bWasTrashed || !IsValid(OtherNode) || OtherNode->GetGraph() != Graph || !GraphNodes.Contains(OtherNode))
			{
				Error(FString::Printf(TEXT("Pin '%s' of @@ is linked to a pin that is not in graph '%s'"), *Pin->PinName.ToString(), *Graph->GetName()), Node);
				continue;
			}
			// A link recorded on only one side is reported from the side that has it.
			if (!Other->LinkedTo.Contains(Pin))
			{
				Error(FString::Printf(TEXT("The link from pin '%s' of @@ to pin '%s' of @@ is one-sided"), *Pin->PinName.ToString(), *Other->PinName.ToString()), Node, OtherNode);
				continue;
			}
			// Each link is judged once, from its output end (or from the earlier pin when both ends share a direction).
			if (Pin->Direction == EGPD_Input && Other->Direction == EGPD_Output)
			{
				continue;
			}
			// For two pins of the same direction the lower address is the end that judges. The
			// choice is arbitrary but fixed, so each such link is judged once.
			if (Pin->Direction == Other->Direction && Other < Pin)
			{
				continue;
			}
			// Orphaned ends have already had their warning, and without a schema there is no
			// verdict to ask for.
			if (Schema == nullptr || Pin->bOrphanedPin || Other->bOrphanedPin)
			{
				continue;
			}
			// The schema judges new links: ask it with this link set aside, then put the link back where it was.
			const int32 IndexInPin = Pin->LinkedTo.Find(Other);
			const int32 IndexInOther = Other->LinkedTo.Find(Pin);
			// The indices are taken first so that both links go back into exactly their old slots,
			// keeping LinkedTo as the LinkIndex loop expects.
			Pin->LinkedTo.RemoveAt(IndexInPin);
			Other->LinkedTo.RemoveAt(IndexInOther);
			const FPinConnectionResponse Response = Schema->CanCreateConnection(Pin, Other);
			Pin->LinkedTo.Insert(Other, IndexInPin);
			Other->LinkedTo.Insert(Pin, IndexInOther);
			// Only refusals count; a response that allows the link, even by breaking other links,
			// passes.
			if (Response.IsFatal())
			{
				Error(FString::Printf(TEXT("Cannot link pin '%s' of @@ to pin '%s' of @@: %s"), *Pin->PinName.ToString(), *Other->PinName.ToString(), *Response.Message.ToString()), Node, OtherNode);
			}
		}
	}
}

void FKismetCompilerContext::CheckPureCallPerformance(UK2Node_CallFunction* Node, const UFunction* Function)
{
	// A pure node runs again for every impure node that reads it; results that build containers make that costly.
	const FProperty* ReturnProperty = Function->GetReturnProperty();
	// Only array, set and map results count as costly.
	const bool bCostly = ReturnProperty && (ReturnProperty->IsA(FArrayProperty::StaticClass()) || ReturnProperty->IsA(FSetProperty::StaticClass()) || ReturnProperty->IsA(FMapProperty::StaticClass()));
	if (!bCostly)
	{
		return;
	}
	TSet<const UEdGraphNode*> Visited;
	TSet<const UEdGraphNode*> Consumers;
	// The node itself is marked visited, so a path leading back to it is never counted as a
	// consumer.
	Visited.Add(Node);
	CollectExecConsumers(Node, Visited, Consumers);
	// One consumer runs the call once; the warning starts at two.
	if (Consumers.Num() > 1)
	{
		PerformanceWarning(FString::Printf(TEXT("@@ is a pure call of the costly function '%s' whose result feeds %d execution nodes; it runs once for each of them. Store the result in a local variable and read that instead."), *Function->GetName(), Consumers.Num()), Node);
	}
}

void FKismetCompilerContext::ValidateFunctionCall(UK2Node_CallFunction* Node, EGraphKind Kind)
{
	const UFunction* Function = Node->GetTargetFunction();
	if (Function == nullptr)
	{
		// A library the editor lacks is named as the text named it, not as this Blueprint.
		const FString Owner = Node->FunctionReference.GetMemberParentName(GetSelfClass());
		// When the reference names no owner, the message falls back to the Blueprint's name.
		Error(FString::Printf(TEXT("Could not find a function named \"%s\" in '%s' for @@"), *Node->FunctionReference.GetMemberName().ToString(), Owner.IsEmpty() ? *Blueprint->GetName() : *Owner), Node);
		return;
	}
	const FCalledFunctionFacts& Facts = GetCalledFunctionFacts(Function);
	if (Facts.bDeprecated)
	{
		const FString& Reason = Facts.DeprecationMessage;
		Warning(FString::Printf(TEXT("@@ calls the deprecated function '%s'%s%s"), *Function->GetName(), Reason.IsEmpty() ? TEXT("") : TEXT(": "), *Reason), Node);
	}
	// Latent calls are accepted only in event graphs and macros.
	if (Facts.bLatent && Kind != EGraphKind::EventGraph && Kind != EGraphKind::Macro)
	{
		Error(FString::Printf(TEXT("@@ calls the latent function '%s', which only an event graph can hold"), *Function->GetName()), Node);
	}
	// Static functions take no target, so there is nothing to check.
	if (!Function->HasAnyFunctionFlags(FUNC_Static))
	{
		UEdGraphPin* SelfPin = Node->FindPin(UEdGraphSchema_K2::PN_Self, EGPD_Input);
		// A call on a member targets the object that holds the member, not the function's class.
		const UK2Node_CallFunctionOnMember* OnMember = Cast<UK2Node_CallFunctionOnMember>(Node);
		UClass* OwnerClass = OnMember ? OnMember->GetMemberOwnerClass() : Function->GetOwnerClass();
		UClass* SelfClass = GetSelfClass();
		// Self fits when its class derives from the owner or implements the owner as an interface.
		// Otherwise a visible target pin needs a link or a default object.
		const bool bSelfFits = SelfClass && OwnerClass && (SelfClass->IsChildOf(OwnerClass) || SelfClass->ImplementsInterface(OwnerClass));
		if (SelfPin && !SelfPin->bHidden && SelfPin->LinkedTo.Num() == 0 && SelfPin->DefaultObject == nullptr && !bSelfFits)
		{
			Error(FString::Printf(TEXT("This Blueprint (self) is not a %s, therefore the 'Target' pin of @@ must have a connection"), OwnerClass ? *OwnerClass->GetName() : TEXT("Object")), Node);
		}
	}
	// Only pure calls run again per reader, so only they get the performance check.
	if (Function->HasAnyFunctionFlags(FUNC_BlueprintPure))
	{
		CheckPureCallPerformance(Node, Function);
	}
}

void FKismetCompilerContext::ValidateCallOnMember(UK2Node_CallFunctionOnMember* Node, UEdGraph* Graph)
{
	const FMemberReference& Member = Node->MemberVariableToCallOn;
	// Resolution through the self class comes first. A self-context member not found that way,
	// such as one missing from a stale skeleton class, is looked up by name with
	// IsKnownSelfVariable.
	const bool bFound = Member.ResolveMemberProperty(GetSelfClass()) != nullptr || (Member.IsSelfContext() && IsKnownSelfVariable(Member.GetMemberName(), Graph));
	if (!bFound)
	{
		UClass* Owner = Member.GetMemberParentClass(GetSelfClass());
		Error(FString::Printf(TEXT("@@ calls its function on the member '%s', which no longer exists in '%s'"), *Member.GetMemberName().ToString(),
			Owner ? *Owner->GetName() : *Blueprint->GetName()), Node);
	}
}

void FKismetCompilerContext::ValidateCollectionParameter(UK2Node_CallMaterialParameterCollectionFunction* Node)
{
	const UEdGraphPin* CollectionPin = Node->FindPin(UK2Node_CallMaterialParameterCollectionFunction::CollectionPinName, EGPD_Input);
	// A linked collection pin is set at run time, so there is nothing to check now.
	if (CollectionPin == nullptr || CollectionPin->LinkedTo.Num() > 0)
	{
		return;
	}
	const UObject* Collection = Node->GetCollection();
	if (Collection == nullptr)
	{
		Error(TEXT("@@ has no material parameter collection: set the 'Collection' pin"), Node);
	}
	else if (!Node->CollectionHasParameter())
	{
		// A missing parameter is only a warning; the message quotes the name pin's typed-in value.
		const UEdGraphPin* NamePin = Node->FindPin(UK2Node_CallMaterialParameterCollectionFunction::ParameterNamePinName, EGPD_Input);
		Warning(FString::Printf(TEXT("@@ names the parameter '%s', which the collection '%s' does not have"), NamePin ? *NamePin->DefaultValue : TEXT(""), *Collection->GetName()), Node);
	}
}

void FKismetCompilerContext::ValidateVariableNode(UK2Node_Variable* Node, UEdGraph* Graph)
{
	const FName VarName = Node->GetVarName();
	// Follows the same pattern as calls on members: a failed property lookup falls back to a name
	// lookup for self and local-scope variables.
	bool bFound = Node->GetPropertyForVariable() != nullptr;
	if (!bFound && (Node->VariableReference.IsSelfContext() || Node->VariableReference.IsLocalScope()))
	{
		bFound = IsKnownSelfVariable(VarName, Graph);
	}
	if (!bFound)
	{
		UClass* Owner = Node->VariableReference.GetMemberParentClass(GetSelfClass());
		Error(FString::Printf(TEXT("The variable '%s' read or written by @@ no longer exists in '%s'"), *VarName.ToString(), Owner ? *Owner->GetName() : *Blueprint->GetName()), Node);
		return;
	}
	// A variable of another class needs a linked target pin unless self derives from the
	// variable's owner.
	if (!Node->VariableReference.IsSelfContext() && !Node->VariableReference.IsLocalScope())
	{
		UEdGraphPin* SelfPin = Node->FindPin(UEdGraphSchema_K2::PN_Self, EGPD_Input);
		UClass* Owner = Node->VariableReference.GetMemberParentClass();
		UClass* SelfClass = GetSelfClass();
		if (SelfPin && !SelfPin->bHidden && SelfPin->LinkedTo.Num() == 0 && Owner && !(SelfClass && SelfClass->IsChildOf(Owner)))
		{
			Error(FString::Printf(TEXT("This Blueprint (self) is not a %s, therefore the 'Target' pin of @@ must have a connection"), *Owner->GetName()), Node);
		}
	}
}

void FKismetCompilerContext::ValidateNode(UEdGraphNode* Node, UEdGraph* Graph, EGraphKind Kind, bool bGraphAllowsExec)
{
	// A node disabled on purpose gets only a note and none of the checks below.
	if (!Node->IsNodeEnabled() && Node->GetDesiredEnabledState() == ENodeEnabledState::Disabled)
	{
		Note(TEXT("@@ is disabled and is left out of the compiled Blueprint"), Node);
		return;
	}
	// Placement and pin checks come before the reference checks, and every node that is not
	// skipped gets them.
	ValidatePlacement(Node, Graph, Kind, bGraphAllowsExec);
	ValidatePins(Node, Graph, Kind);
	// A reference the node keeps to something the project lacks is named by its path; the checks after
	// it name the references that are simply unset.
	const bool bNamedMissing = ReportUnresolvedReferences(Node);
	// ValidateMemberReference returns true when it handled the node's kind, and then the type
	// checks are skipped, since the two sets of node kinds do not overlap.
	if (!ValidateMemberReference(Node, Graph, Kind))
	{
		ValidateTypeReference(Node, bNamedMissing);
	}
	ValidateInputNode(Node);
	ValidateClassToCreate(Node);
	ValidateConversionToText(Node);
}

void FKismetCompilerContext::ValidatePlacement(UEdGraphNode* Node, UEdGraph* Graph, EGraphKind Kind, bool bGraphAllowsExec)
{
	// Entries, results and tunnels are let through even where execution is forbidden; any other
	// node with a live exec pin is refused there.
	if (!bGraphAllowsExec && !IsTerminatorOrTunnel(Node) && HasLivePin(Node, UEdGraphSchema_K2::PC_Exec))
	{
		Error(FString::Printf(TEXT("@@ has execution pins, which the %s '%s' cannot hold"), *GetGraphKindText(Kind), *Graph->GetName()), Node);
	}
	if (UK2Node* K2Node = Cast<UK2Node>(Node))
	{
		// The node's own rule about the graphs it may be placed in applies on top of the exec
		// rule.
		if (!K2Node->IsCompatibleWithGraph(Graph))
		{
			Error(FString::Printf(TEXT("@@ cannot be placed in graph '%s'"), *Graph->GetName()), Node);
		}
	}
}

// LiveNodes must already describe this graph; ValidateGraph fills it before any node is checked.
void FKismetCompilerContext::ValidatePins(UEdGraphNode* Node, UEdGraph* Graph, EGraphKind Kind)
{
	ValidatePinTypes(Node);
	ValidateLinks(Node, Graph);
	// What the compiler would prune (unreachable, unused) never runs, so its values are never read;
	// a call's own wildcards are reported wherever it sits, but for an operator's: an operator nothing
	// reads is a wildcard until something is linked to it, as one just placed is.
	const bool bLive = LiveNodes.Contains(Node);
	// Promotable operators derive from the call node class but are deliberately left out, so an
	// unread one is not reported.
	const bool bCall = Node->IsA(UK2Node_CallFunction::StaticClass()) && !Node->IsA(UK2Node_PromotableOperator::StaticClass());
	if (bLive || bCall)
	{
		ValidateWildcards(Node, Kind);
	}
	if (bLive)
	{
		ValidateInputValues(Node);
	}
}

// Returns false only when the node is none of the kinds handled below.
bool FKismetCompilerContext::ValidateMemberReference(UEdGraphNode* Node, UEdGraph* Graph, EGraphKind Kind)
{
	if (UK2Node_CallFunction* CallNode = Cast<UK2Node_CallFunction>(Node))
	{
		ValidateFunctionCall(CallNode, Kind);
		const UK2Node_AddComponent* AddNode = Cast<UK2Node_AddComponent>(Node);
		// An add-component node is also a call node, so both its function and its component
		// template are checked.
		if (AddNode && (AddNode->TemplateType == nullptr || !IsValid(AddNode->TemplateType)))
		{
			Error(TEXT("@@ has no component class: the class it named cannot be found"), Node);
		}
		if (UK2Node_CallFunctionOnMember* OnMember = Cast<UK2Node_CallFunctionOnMember>(Node))
		{
			ValidateCallOnMember(OnMember, Graph);
		}
		if (UK2Node_CallMaterialParameterCollectionFunction* CollectionNode = Cast<UK2Node_CallMaterialParameterCollectionFunction>(Node))
		{
			ValidateCollectionParameter(CollectionNode);
		}
	}
	else if (UK2Node_Variable* VariableNode = Cast<UK2Node_Variable>(Node))
	{
		ValidateVariableNode(VariableNode, Graph);
	}
	else if (UK2Node_MacroInstance* MacroNode = Cast<UK2Node_MacroInstance>(Node))
	{
		if (MacroNode->GetMacroGraph() == nullptr)
		{
			Error(TEXT("@@ refers to a macro graph that cannot be found"), Node);
		}
	}
	else if (UK2Node_BaseMCDelegate* DelegateNode = Cast<UK2Node_BaseMCDelegate>(Node))
	{
		if (DelegateNode->GetDelegateSignature() == nullptr)
		{
			Error(FString::Printf(TEXT("@@ refers to the event dispatcher '%s', which cannot be found"), *DelegateNode->GetPropertyName().ToString()), Node);
		}
	}
	else if (UK2Node_CreateDelegate* CreateNode = Cast<UK2Node_CreateDelegate>(Node))
	{
		if (CreateNode->SelectedFunctionName.IsNone())
		{
			Error(TEXT("@@ has no function selected"), Node);
		}
		else if (CreateNode->GetDelegateFunction() == nullptr)
		{
			UClass* Scope = CreateNode->GetScopeClass();
			Error(FString::Printf(TEXT("@@ names the function '%s', which '%s' does not have"), *CreateNode->SelectedFunctionName.ToString(), Scope ? *Scope->GetName() : *Blueprint->GetName()), Node);
		}
	}
	else if (UK2Node_ComponentBoundEvent* BoundEvent = Cast<UK2Node_ComponentBoundEvent>(Node))
	{
		// The component is found either as a known name of the Blueprint or as a property of the
		// self class; failing both is a warning only.
		if (!IsKnownSelfVariable(BoundEvent->ComponentPropertyName, Graph) && !(GetSelfClass() && GetSelfClass()->FindPropertyByName(BoundEvent->ComponentPropertyName)))
		{
			Warning(TEXT("@@ does not have a valid matching component!"), Node);
		}
	}
	else if (UK2Node_ActorBoundEvent* ActorEvent = Cast<UK2Node_ActorBoundEvent>(Node))
	{
		// A missing or dead bound actor is likewise a warning only.
		if (ActorEvent->EventOwner == nullptr || !IsValid(ActorEvent->EventOwner))
		{
			Warning(TEXT("@@ does not have a valid matching actor!"), Node);
		}
	}
	else if (UK2Node_BaseAsyncTask* AsyncNode = Cast<UK2Node_BaseAsyncTask>(Node))
	{
		if (AsyncNode->GetFactoryFunction() == nullptr)
		{
			// The proxy class may be null, and then "None" is shown in its place.
			Error(FString::Printf(TEXT("BaseAsyncTask: Missing function %s from class %s for async task @@"), *AsyncNode->ProxyFactoryFunctionName.ToString(),
				AsyncNode->ProxyFactoryClass ? *AsyncNode->ProxyFactoryClass->GetName() : TEXT("None")), Node);
		}
	}
	else
	{
		return false;
	}
	return true;
}

namespace
{
	/** The enum a node that takes one holds (null when it has none). */
	UEnum* GetTakenEnum(const UEdGraphNode* Node)
	{
		// Only these three node classes hold a taken enum; every other node gives null.
		if (const UK2Node_SwitchEnum* Switch = Cast<UK2Node_SwitchEnum>(Node))
		{
			return Switch->Enum;
		}
		if (const UK2Node_CastByteToEnum* CastNode = Cast<UK2Node_CastByteToEnum>(Node))
		{
			return CastNode->Enum;
		}
		const UK2Node_ForEachElementInEnum* ForEach = Cast<UK2Node_ForEachElementInEnum>(Node);
		return ForEach ? ForEach->Enum.Get() : nullptr;
	}
}

bool FKismetCompilerContext::ReportUnresolvedReferences(UEdGraphNode* Node)
{
	bool bAny = false;
	// The callback receives each property of the node whose soft path could not be resolved,
	// together with that path. Each one is logged as an error and noted in bAny.
	ForEachUnresolvedReference(Node->GetClass(), Node, [this, Node, &bAny](const FProperty& Property, const FSoftObjectPath& Path)
	{
		Error(FString::Printf(TEXT("@@ refers to '%s' (its %s), which cannot be found"), *Path.ToString(), *Property.GetName()), Node);
		bAny = true;
	});
	for (const UEdGraphPin* Pin : Node->Pins)
	{
		// Only a default the compile reads is missed: a linked or hidden pin's (a static call's self) is not.
		// The engine reads such a pin as empty and compiles; the path is kept and named, as a warning.
		// A node that cannot do without the value (a class to create) still fails on the empty pin.
		const bool bDefaultRead = Pin && Pin->Direction == EGPD_Input && Pin->LinkedTo.Num() == 0 && !Pin->bHidden;
		// A null default object with a valid unresolved path means the pin named an object that
		// failed to load.
		if (bDefaultRead && !Pin->DefaultObject && Pin->DefaultObject.GetUnresolvedPath().IsValid())
		{
			Warning(FString::Printf(TEXT("@@ refers to '%s' (the default of its pin %s), which cannot be found; the pin is read as empty"),
				*Pin->DefaultObject.GetUnresolvedPath().ToString(), *Pin->PinName.ToString()), Node);
		}
	}
	// True tells ValidateNode that a missing target was already named by its path, so the type
	// checks need not report it again as merely unset.
	return bAny;
}

void FKismetCompilerContext::ValidateTypeReference(UEdGraphNode* Node, bool bNamedMissing)
{
	// bNamedMissing suppresses only the "cannot be found" errors; the checks for unset or unlinked
	// pins run regardless.
	if (UK2Node_DynamicCast* CastNode = Cast<UK2Node_DynamicCast>(Node))
	{
		if (!bNamedMissing && !IsValid(CastNode->TargetType.Get()))
		{
			Error(TEXT("@@ has no class to cast to; the class it named cannot be found"), Node);
		}
		UEdGraphPin* Source = CastNode->GetCastSourcePin();
		// The cast's source must be wired even when its target class is fine.
		if (Source && Source->LinkedTo.Num() == 0)
		{
			Error(FString::Printf(TEXT("The '%s' pin of @@ must have a connection"), *Source->PinName.ToString()), Node);
		}
	}
	else if (UK2Node_GetClassDefaults* DefaultsNode = Cast<UK2Node_GetClassDefaults>(Node))
	{
		if (DefaultsNode->GetInputClass() == nullptr)
		{
			Error(TEXT("@@ has no class: set the 'Class' pin or connect it"), Node);
		}
	}
	else if (UK2Node_GetDataTableRow* RowNode = Cast<UK2Node_GetDataTableRow>(Node))
	{
		UEdGraphPin* TablePin = RowNode->GetDataTablePin();
		if (TablePin && TablePin->LinkedTo.Num() == 0 && RowNode->GetDataTable() == nullptr)
		{
			Error(TEXT("@@ has no data table: set the 'Data Table' pin or connect it"), Node);
		}
	}
	else if (UK2Node_AddComponentByClass* AddByClassNode = Cast<UK2Node_AddComponentByClass>(Node))
	{
		UEdGraphPin* ClassPin = AddByClassNode->GetClassPin();
		if (ClassPin && ClassPin->LinkedTo.Num() == 0 && ClassPin->DefaultObject == nullptr)
		{
			Error(TEXT("@@ must have a component class to add: set the 'Class' pin or connect it"), Node);
		}
	}
	else if (UK2Node_StructOperation* StructNode = Cast<UK2Node_StructOperation>(Node))
	{
		if (!bNamedMissing && !IsValid(StructNode->StructType.Get()))
		{
			Error(TEXT("@@ refers to a struct that cannot be found"), Node);
		}
	}
	else if (UK2Node_GetNumEnumEntries* CountNode = Cast<UK2Node_GetNumEnumEntries>(Node))
	{
		if (!bNamedMissing && !IsValid(CountNode->Enum.Get()))
		{
			Error(TEXT("@@ must have a valid enum defined"), Node);
		}
	}
	else if (UK2Node_EnumLiteral* EnumNode = Cast<UK2Node_EnumLiteral>(Node))
	{
		if (!bNamedMissing && !IsValid(EnumNode->Enum.Get()))
		{
			Error(TEXT("@@ refers to an enum that cannot be found"), Node);
		}
	}
	else if (Node->IsA(UK2Node_SwitchEnum::StaticClass()) || Node->IsA(UK2Node_CastByteToEnum::StaticClass()) || Node->IsA(UK2Node_ForEachElementInEnum::StaticClass()))
	{
		// An enum-taking node whose enum is missing (a plugin or asset the project lacks) is broken,
		// as a class-taking node without its class is.
		if (!bNamedMissing && !IsValid(GetTakenEnum(Node)))
		{
			Error(TEXT("@@ has no enum: the enum it named cannot be found"), Node);
		}
	}
	else if (UK2Node_EnhancedInputAction* ActionNode = Cast<UK2Node_EnhancedInputAction>(Node))
	{
		if (!bNamedMissing && !IsValid(ActionNode->InputAction.Get()))
		{
			Error(TEXT("@@ has no input action: the action asset it names cannot be found"), Node);
		}
	}
	else if (UK2Node_GetSubsystem* SubsystemNode = Cast<UK2Node_GetSubsystem>(Node))
	{
		UEdGraphPin* ClassPin = SubsystemNode->FindPin(UK2Node_GetSubsystem::ClassPinName, EGPD_Input);
		// A subsystem class may come from the node's CustomClass or from the class pin's link or
		// default; having none of the three is an error.
		if (SubsystemNode->CustomClass == nullptr && (ClassPin == nullptr || (ClassPin->LinkedTo.Num() == 0 && ClassPin->DefaultObject == nullptr)))
		{
			Error(TEXT("@@ has no subsystem class: set the 'Class' pin or connect it"), Node);
		}
	}
}

void FKismetCompilerContext::ValidateClassToCreate(UEdGraphNode* Node)
{
	// Only spawn-actor and construct-object nodes are checked here.
	if (!Node->IsA(UK2Node_SpawnActorFromClass::StaticClass()) && !Node->IsA(UK2Node_ConstructObjectFromClass::StaticClass()))
	{
		return;
	}
	const UEdGraphPin* ClassPin = Node->FindPin(UEdGraphSchema_K2::PN_Class, EGPD_Input);
	// An unresolved default reads as null here, so a pin ReportUnresolvedReferences only warned
	// about also fails this check.
	if (ClassPin && ClassPin->LinkedTo.Num() == 0 && ClassPin->DefaultObject == nullptr)
	{
		Error(TEXT("@@ must have a class specified: set the 'Class' pin or connect it"), Node);
	}
}

void FKismetCompilerContext::ValidateConversionToText(UEdGraphNode* Node)
{
	const UK2Node_GenericToText* ToText = Cast<UK2Node_GenericToText>(Node);
	const UEdGraphPin* Value = ToText ? ToText->GetValuePin() : nullptr;
	// A wildcard value is reported as undetermined with the other wildcards.
	if (Value && Value->PinType.PinCategory != UEdGraphSchema_K2::PC_Wildcard && ToText->GetConversionFunction() == nullptr)
	{
		Error(FString::Printf(TEXT("@@ cannot convert a %s to text"), *UEdGraphSchema_K2::TypeToText(Value->PinType).ToString()), Node);
	}
}

void FKismetCompilerContext::ValidateDataCycles(UEdGraph* Graph)
{
	// Pure here means a K2 node with no exec pin at all, orphaned ones included; this differs from
	// HasLivePin, which ignores orphans.
	auto IsPure = [](const UEdGraphNode* Node)
	{
		return Node && Node->IsA(UK2Node::StaticClass()) && !Node->Pins.ContainsByPredicate([](const UEdGraphPin* Pin) { return Pin && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec; });
	};
	// Depth-first over "reads the value of", pure nodes only, each node entered once: a link back to
	// a node still on the path closes a ring.
	enum class EVisit : uint8 { OnPath, Done };
	TMap<const UEdGraphNode*, EVisit> Visits;
	Visits.Reserve(Graph->Nodes.Num());
	struct FFrame
	{
		UEdGraphNode* Node;
		int32 PinIndex;
		int32 LinkIndex;
	};
	// The explicit Path stack replaces recursion, so a long chain of pure nodes cannot exhaust the
	// call stack; each frame keeps its place as a pin and link index.
	TArray<FFrame> Path;
	for (UEdGraphNode* Start : Graph->Nodes)
	{
		if (!IsPure(Start) || Visits.Contains(Start))
		{
			continue;
		}
		Visits.Add(Start, EVisit::OnPath);
		Path.Add({Start, 0, 0});
		while (Path.Num() > 0)
		{
			// Frame refers into Path, which a later Add may move. After the Add the loop continues
			// and takes Last afresh, so Frame is never used once it may be stale.
			FFrame& Frame = Path.Last();
			UEdGraphNode* Next = nullptr;
			while (Next == nullptr && Frame.PinIndex < Frame.Node->Pins.Num())
			{
				const UEdGraphPin* Pin = Frame.Node->Pins[Frame.PinIndex];
				if (!Pin || Pin->Direction != EGPD_Input || Frame.LinkIndex >= Pin->LinkedTo.Num())
				{
					++Frame.PinIndex;
					Frame.LinkIndex = 0;
					continue;
				}
				// The link index moves on before the source is followed, so returning to this
				// frame resumes at the next link.
				const UEdGraphPin* Source = Pin->LinkedTo[Frame.LinkIndex++];
				UEdGraphNode* SourceNode = Source ? Source->GetOwningNodeUnchecked() : nullptr;
				// An impure source ends the chain, since its outputs do not pull its own inputs
				// again.
				if (!IsPure(SourceNode))
				{
					continue;
				}
				const EVisit* Visit = Visits.Find(SourceNode);
				if (Visit == nullptr)
				{
					Next = SourceNode;
				}
				else if (*Visit == EVisit::OnPath)
				{
					// Example: A reads B and B reads A. A and then B are on the path, B's input
					// leads to A still on the path, and the error names A. Done nodes are passed
					// over, because any ring through them was already found.
					Error(TEXT("Dependency cycle detected, preventing node @@ from being scheduled"), SourceNode);
				}
			}
			if (Next)
			{
				Visits.Add(Next, EVisit::OnPath);
				Path.Add({Next, 0, 0});
				continue;
			}
			// A node is Done once every input link has been looked at; popping it resumes its
			// reader's frame.
			Visits.Add(Frame.Node, EVisit::Done);
			Path.Pop();
		}
	}
}

void FKismetCompilerContext::ValidateInputNode(UEdGraphNode* Node)
{
	// A node may name an action, axis or key the project no longer has: it still compiles, with a warning.
	if (const UK2Node_InputAction* ActionNode = Cast<UK2Node_InputAction>(Node))
	{
		if (!ActionNode->IsActionMapped())
		{
			Warning(FString::Printf(TEXT("InputAction Event references unknown Action '%s' for @@"), *ActionNode->InputActionName.ToString()), Node);
		}
	}
	else if (const UK2Node_InputAxisEvent* AxisNode = Cast<UK2Node_InputAxisEvent>(Node))
	{
		if (!AxisNode->IsAxisMapped())
		{
			Warning(FString::Printf(TEXT("InputAxis Event references unknown Axis '%s' for @@"), *AxisNode->InputAxisName.ToString()), Node);
		}
	}
	else if (const UK2Node_InputKey* KeyNode = Cast<UK2Node_InputKey>(Node))
	{
		// A key the engine does not know has no details and gets a warning only.
		if (EKeys::GetKeyDetails(KeyNode->InputKey) == nullptr)
		{
			Warning(FString::Printf(TEXT("InputKey Event specifies invalid FKey'%s' for @@"), *KeyNode->InputKey.ToString()), Node);
		}
	}
}

void FKismetCompilerContext::ValidateGraph(UEdGraph* Graph, EGraphKind Kind)
{
	// Animation graphs never allow execution pins.
	bool bAllowsExec = Kind != EGraphKind::Animation;
	if (bAllowsExec && Kind == EGraphKind::Function)
	{
		const UEdGraphSchema_K2* K2Schema = Cast<UEdGraphSchema_K2>(Graph->GetSchema());
		// Without a K2 schema, execution is allowed.
		bAllowsExec = K2Schema == nullptr || K2Schema->DoesGraphSupportImpureFunctions(Graph);
		// A pure function runs wherever its value is read, so nothing in it may need execution.
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (const UK2Node_FunctionEntry* Entry = Cast<UK2Node_FunctionEntry>(Node))
			{
				// Any pure function entry in the graph forbids execution pins for the whole graph.
				bAllowsExec &= (Entry->GetFunctionFlags() & FUNC_BlueprintPure) == 0;
			}
		}
	}
	if (Kind != EGraphKind::Animation)
	{
		ValidateTerminators(Graph, Kind);
	}
	// Must run before the node loop, because ValidatePins reads LiveNodes.
	CollectLiveNodes(Graph, Kind);
	if (Kind != EGraphKind::Animation)
	{
		ValidateDataCycles(Graph);
	}
	// Sized for this graph: a reset keeps the buckets of the largest graph seen and clears them all,
	// which for the thousands of small graphs of a state machine costs a big graph each.
	GraphNodes.Empty(Graph->Nodes.Num());
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		GraphNodes.Add(Node);
	}
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		// Null and invalid nodes are skipped; ValidateLinks still reports any links that point at
		// them.
		if (Node && IsValid(Node))
		{
			ValidateNode(Node, Graph, Kind, bAllowsExec);
		}
	}
	// Emptied again so that the set holds nothing once this graph is done.
	GraphNodes.Empty();
}

void FKismetCompilerContext::ValidateTerminators(UEdGraph* Graph, EGraphKind Kind)
{
	// A function or macro graph has one way in and one way out; an event graph has neither.
	UEdGraphNode* FirstEntry = nullptr;
	UEdGraphNode* FirstResult = nullptr;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		const UK2Node_Tunnel* Tunnel = Cast<UK2Node_Tunnel>(Node);
		// Macro boundaries are tunnels that are neither macro instances nor composites. One that
		// can only have outputs is the macro's entry; one that can only have inputs is its exit.
		const bool bMacroTerminator = Kind == EGraphKind::Macro && Tunnel && !Node->IsA(UK2Node_MacroInstance::StaticClass()) && !Node->IsA(UK2Node_Composite::StaticClass());
		const bool bEntry = Node && (Node->IsA(UK2Node_FunctionEntry::StaticClass()) || (bMacroTerminator && Tunnel->bCanHaveOutputs && !Tunnel->bCanHaveInputs));
		const bool bResult = Node && (Node->IsA(UK2Node_FunctionResult::StaticClass()) || (bMacroTerminator && Tunnel->bCanHaveInputs && !Tunnel->bCanHaveOutputs));
		if (!bEntry && !bResult)
		{
			continue;
		}
		// Each entry or result found in an event graph is its own error, and it is not counted
		// toward the one-of-each rule.
		if (Kind == EGraphKind::EventGraph)
		{
			Error(FString::Printf(TEXT("@@ belongs to a function graph; the event graph '%s' cannot hold it"), *Graph->GetName()), Node);
			continue;
		}
		// First refers to the slot of whichever kind this node is. The first of each kind is kept,
		// and every later one is reported against it.
		UEdGraphNode*& First = bEntry ? FirstEntry : FirstResult;
		if (First == nullptr)
		{
			First = Node;
			continue;
		}
		Error(FString::Printf(TEXT("@@ is a second %s of graph '%s', which holds one; @@ is its %s"), bEntry ? TEXT("entry") : TEXT("result"), *Graph->GetName(),
			bEntry ? TEXT("entry") : TEXT("result")), Node, First);
	}
}

void FKismetCompilerContext::CollectLiveNodes(const UEdGraph* Graph, EGraphKind Kind)
{
	// Emptied rather than reset, as GraphNodes is.
	LiveNodes.Empty();
	TArray<const UEdGraphNode*> Pending;
	// With the animation kind, every valid node is an entry, so all of them are live.
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node == nullptr || !IsValid(Node))
		{
			continue;
		}
		// Graphs without execution evaluate everything; elsewhere execution starts at entries (events, function entry, tunnel inputs).
		const UK2Node_Tunnel* Tunnel = Cast<UK2Node_Tunnel>(Node);
		const bool bTunnelInputs = Tunnel && Tunnel->bCanHaveOutputs && !Tunnel->bCanHaveInputs;
		const bool bEntry = Kind == EGraphKind::Animation || Node->IsA(UK2Node_Event::StaticClass()) || Node->IsA(UK2Node_FunctionEntry::StaticClass()) || bTunnelInputs
			|| IsExecutionSource(Node);
		if (bEntry)
		{
			LiveNodes.Add(Node);
			Pending.Add(Node);
		}
	}
	// Execution reaches a node through an exec link; a live node pulls the values wired into it.
	while (Pending.Num() > 0)
	{
		const UEdGraphNode* Node = Pending.Pop();
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			// Exec outputs lead forward to what runs next, and data inputs lead back to what is
			// read. Data outputs and exec inputs are not followed, so a node read only by dead
			// nodes stays dead. Example: an event runs Print, which reads Append, which reads a
			// variable; all four are live.
			const bool bExecOut = Pin->Direction == EGPD_Output && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec;
			const bool bDataIn = Pin->Direction == EGPD_Input && Pin->PinType.PinCategory != UEdGraphSchema_K2::PC_Exec;
			if (!bExecOut && !bDataIn)
			{
				continue;
			}
			for (const UEdGraphPin* Other : Pin->LinkedTo)
			{
				const UEdGraphNode* OtherNode = Other ? Other->GetOwningNodeUnchecked() : nullptr;
				// The Contains test queues each node at most once, so the walk ends even on graphs
				// with rings.
				if (OtherNode && !LiveNodes.Contains(OtherNode))
				{
					LiveNodes.Add(OtherNode);
					Pending.Add(OtherNode);
				}
			}
		}
	}
}

TArray<TPair<FName, FKismetCompilerContext::FExtraValidator>>& FKismetCompilerContext::GetExtraValidators()
{
	// A function-local static is built on first use, so registrations from other modules' static
	// initialisers find it ready.
	static TArray<TPair<FName, FExtraValidator>> Validators;
	return Validators;
}

void FKismetCompilerContext::RegisterExtraValidator(FName ValidatorName, FExtraValidator Validator)
{
	TArray<TPair<FName, FExtraValidator>>& Validators = GetExtraValidators();
	// Registering a name that already exists replaces that entry's validator in place and keeps
	// its position; new names go to the end, and that order is the order Compile runs them in.
	const int32 Existing = Validators.IndexOfByPredicate([ValidatorName](const TPair<FName, FExtraValidator>& Entry) { return Entry.Key == ValidatorName; });
	if (Existing != INDEX_NONE)
	{
		Validators[Existing].Value = MoveTemp(Validator);
	}
	else
	{
		Validators.Add(TPair<FName, FExtraValidator>(ValidatorName, MoveTemp(Validator)));
	}
}

void FKismetCompilerContext::UnregisterExtraValidator(FName ValidatorName)
{
	// Removes every entry of that name; an unknown name changes nothing.
	GetExtraValidators().RemoveAll([ValidatorName](const TPair<FName, FExtraValidator>& Entry) { return Entry.Key == ValidatorName; });
}

uint8 FKismetCompilerContext::Compile()
{
	if (Blueprint == nullptr)
	{
		// A null Blueprint returns BS_Unknown without logging anything.
		return BS_Unknown;
	}
	// Counts are taken before the checks, so Status reflects only what this compile added even
	// when the log already holds earlier messages.
	const int32 ErrorsBefore = MessageLog.NumErrors;
	const int32 WarningsBefore = MessageLog.NumWarnings;
	TArray<UEdGraph*> Graphs;
	Blueprint->GetAllGraphs(Graphs);
	// Marks left by the previous compile go; this compile marks what it finds.
	for (UEdGraph* Graph : Graphs)
	{
		for (UEdGraphNode* Node : NodesOf(Graph))
		{
			if (Node)
			{
				// Node marks are cleared on every graph before any check runs, so a node shows
				// only this compile's messages.
				Node->bHasCompilerMessage = false;
				Node->ErrorType = 0;
				Node->ErrorMsg.Reset();
			}
		}
	}
	// The Blueprint-wide checks run before the graphs and do not depend on graph results.
	ValidateParentClass();
	ValidateMemberNames();
	ValidateVariables();
	ValidateComponents();
	ValidateInterfaces();

	TArray<UEdGraph*> EventGraphs;
	for (UEdGraph* Graph : Graphs)
	{
		if (Graph == nullptr)
		{
			continue;
		}
		// Each graph's kind is worked out once and used both to collect the event graphs and to
		// validate that graph.
		const EGraphKind Kind = GetGraphKind(Graph);
		if (Kind == EGraphKind::EventGraph)
		{
			EventGraphs.Add(Graph);
		}
		ValidateGraph(Graph, Kind);
	}
	// Runs after every graph is done, so duplicates across pages are seen together.
	ValidateEvents(EventGraphs);
	for (const TPair<FName, FExtraValidator>& Extra : GetExtraValidators())
	{
		// Extra validators run last, in registration order, and write to the same log; their
		// errors and warnings count toward Status.
		Extra.Value(Blueprint, MessageLog);
	}

	const bool bErrors = MessageLog.NumErrors > ErrorsBefore;
	const bool bWarnings = MessageLog.NumWarnings > WarningsBefore;
	// Errors win over warnings. Example: with 0 new errors and 2 new warnings, Status is
	// BS_UpToDateWithWarnings.
	Blueprint->Status = bErrors ? BS_Error : (bWarnings ? BS_UpToDateWithWarnings : BS_UpToDate);
	return Blueprint->Status;
}

namespace KismetCompilerPrivate
{
	/** Linked as a whole archive, so merely linking the module makes every compile use these checks. */
	struct FValidatorInstaller
	{
		FValidatorInstaller()
		{
			// The constructor of the static object below runs when the module is loaded,
			// installing CompileBlueprint before any compile can ask for a validator.
			FKismetEditorUtilities::SetBlueprintValidator(&FKismetCompilerContext::CompileBlueprint);
		}
	};
	FValidatorInstaller GValidatorInstaller;
}

// Matches FBlueprintValidatorFunc. Each call uses a fresh context, so no cache carries over from
// one compile to the next.
void FKismetCompilerContext::CompileBlueprint(UBlueprint* Blueprint, FCompilerResultsLog& Results)
{
	FKismetCompilerContext Context(Blueprint, Results);
	Context.Compile();
	// TryGet can return null, and then no refresh is requested.
	if (FBlueprintActionDatabase* Database = FBlueprintActionDatabase::TryGet())
	{
		Database->DeferAssetRefresh(Blueprint);
	}
}

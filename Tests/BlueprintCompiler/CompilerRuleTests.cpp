/*
 * Checks the Blueprint compiler's rules from a table. For each FRuleCase, the test builds a fresh
 * Blueprint, breaks one rule in Setup and compiles. It then expects a message of the case's
 * severity that contains its fragment, names the node Setup returned (if any) and leaves the
 * status that ExpectedStatus derives from the severity. Cases spawn nodes by title through Spawn,
 * or use CreateRawNode when node fields must be set or left empty before pins are allocated.
 * UCompilerTestAnimSchema gives one graph the animation type. Further tests cover a clean compile,
 * an error cleared by fixing its node, wildcard resolution through a linked array, and an extra
 * validator being registered and removed.
 */
#include "UObject/UObjectGlobals.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_CallFunction.h"
#include "K2Node_ComponentBoundEvent.h"
#include "K2Node_CreateDelegate.h"
#include "K2Node_EnhancedInputAction.h"
#include "K2Node_EnumLiteral.h"
#include "K2Node_GetSubsystem.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_DynamicCast.h"
#include "K2Node_InputAction.h"
#include "K2Node_InputAxisEvent.h"
#include "K2Node_InputKey.h"
#include "K2Node_MacroInstance.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "KismetCompiler.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

#include <functional>
#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

/** A schema whose graphs are animation graphs: pose-flow only, no execution. */
class UCompilerTestAnimSchema : public UEdGraphSchema_K2
{
	DECLARE_CLASS(UCompilerTestAnimSchema, UEdGraphSchema_K2)
public:
	UCompilerTestAnimSchema() = default;
	// Every graph using this schema is reported as GT_Animation, whatever graph is passed in; the
	// ExecInAnimationGraph case depends on this.
	virtual EGraphType GetGraphType(const UEdGraph* TestEdGraph) const override
	{
		(void)TestEdGraph;
		return GT_Animation;
	}
};
// StaticRegisterFields below registers nothing, because the schema adds no fields of its own.
IMPLEMENT_CLASS(UCompilerTestAnimSchema, TEXT("/Script/BlueprintCompilerTests"), CLASS_None)
void UCompilerTestAnimSchema::StaticRegisterFields(FClassRegistrar& Registrar)
{
	(void)Registrar;
}

namespace
{
	UEdGraph* EventGraphOf(UBlueprint* Blueprint)
	{
		// Assumes the Blueprint has at least one event graph page and always uses the first one.
		return Blueprint->UbergraphPages[0];
	}

	UEdGraph* AddFunctionGraph(UBlueprint* Blueprint, const TCHAR* Name, UClass* SchemaClass = UEdGraphSchema_K2::StaticClass())
	{
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(Name), UEdGraph::StaticClass(), SchemaClass);
		// Adding the graph as a user-created function graph with no signature source also gives it
		// its entry node; a later test takes that node from Nodes[0].
		FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Graph, true, nullptr);
		return Graph;
	}

	// Creates the node without selecting it and runs Setup before Finalize; Finalize completes
	// placement and allocates the default pins, so fields set in Setup (a function reference, an
	// input key, a name) decide which pins the node gets.
	template <typename TNode>
	TNode* CreateRawNode(UEdGraph* Graph, TFunction<void(TNode*)> Setup)
	{
		FGraphNodeCreator<TNode> Creator(*Graph);
		TNode* Node = Creator.CreateNode(false);
		Setup(Node);
		Creator.Finalize();
		return Node;
	}

	/** One compiler rule: a setup that breaks it (returning the node the message must name, or null) and what the compile reports. */
	struct FRuleCase
	{
		const char* Name;
		// Runs on a fresh Blueprint before the compile; a null return means the finding names no
		// node, as in the parent-class and RepNotify cases.
		std::function<UEdGraphNode*(UBlueprint*)> Setup;
		// Sets both which message is searched for and, through ExpectedStatus, which Blueprint
		// status is expected.
		EMessageSeverity::Type Severity;
		// A substring that the message text must contain, so wording outside it can change freely.
		const TCHAR* Fragment;
		// None of the cases below overrides this, so all of them compile Actor-based Blueprints.
		const TCHAR* ParentClass = TEXT("Actor");
	};

	TArray<FRuleCase> MakeRuleCases()
	{
		TArray<FRuleCase> Cases;
		Cases.Add({ "UnresolvedFunction", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// A self call to a member named NoSuchFunction, which the compile cannot resolve
				// to any function.
				return CreateRawNode<UK2Node_CallFunction>(EventGraphOf(BP), [](UK2Node_CallFunction* Node) { Node->FunctionReference.SetSelfMember(FName(TEXT("NoSuchFunction"))); });
			}, EMessageSeverity::Error, TEXT("Could not find a function named \"NoSuchFunction\"") });
		Cases.Add({ "VariableGone", [](UBlueprint* BP) -> UEdGraphNode*
			{
				FBlueprintEditorUtils::AddMemberVariable(BP, FName(TEXT("Temp")), MakePinType(UEdGraphSchema_K2::PC_Int));
				// The action database is refreshed so that the new variable's getter can be
				// spawned by its title.
				FBlueprintActionDatabase::Get().RefreshAssetActions(BP);
				UEdGraphNode* Getter = Spawn(EventGraphOf(BP), TEXT("Get Temp"), BP);
				// Removing every variable after spawning leaves the getter pointing at a variable
				// that no longer exists.
				BP->NewVariables.Reset();
				return Getter;
			}, EMessageSeverity::Error, TEXT("The variable 'Temp'") });
		Cases.Add({ "UnresolvedMacro", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// A macro instance created with no macro graph set.
				return CreateRawNode<UK2Node_MacroInstance>(EventGraphOf(BP), [](UK2Node_MacroInstance*) {});
			}, EMessageSeverity::Error, TEXT("refers to a macro graph that cannot be found") });
		Cases.Add({ "UnresolvedCastClass", [](UBlueprint* BP) -> UEdGraphNode*
			{
				UK2Node_DynamicCast* CastNode = Cast<UK2Node_DynamicCast>(Spawn(EventGraphOf(BP), TEXT("Cast To Character")));
				// Clearing the target after spawning leaves a cast node that still has its pins
				// but has no class.
				CastNode->TargetType = nullptr;
				return CastNode;
			}, EMessageSeverity::Error, TEXT("has no class to cast to") });
		Cases.Add({ "RefusedLink", [](UBlueprint* BP) -> UEdGraphNode*
			{
				UEdGraphNode* Event = Spawn(EventGraphOf(BP), TEXT("Event BeginPlay"));
				UEdGraphNode* Branch = Spawn(EventGraphOf(BP), TEXT("Branch"));
				// Written past the schema, as a bad paste would leave it.
				Event->FindPin(TEXT("then"), EGPD_Output)->MakeLinkTo(Branch->FindPin(TEXT("Condition"), EGPD_Input));
				// The event node owns the 'then' pin of the bad link, so it is the node the
				// message must name.
				return Event;
			}, EMessageSeverity::Error, TEXT("Cannot link pin 'then'") });
		Cases.Add({ "CastObjectOpen", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// A cast whose Object input is left unlinked.
				return Spawn(EventGraphOf(BP), TEXT("Cast To Character"));
			}, EMessageSeverity::Error, TEXT("The 'Object' pin of") });
		Cases.Add({ "TargetOpen", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// A function call whose Target pin is left unlinked.
				return Spawn(EventGraphOf(BP), TEXT("Add Movement Input"));
			}, EMessageSeverity::Error, TEXT("therefore the 'Target' pin") });
		Cases.Add({ "DuplicateCustomEvent", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// Both custom events get the same name, and the second one is the node the message
				// must name.
				Cast<UK2Node_CustomEvent>(Spawn(EventGraphOf(BP), TEXT("Add Custom Event...")))->CustomFunctionName = FName(TEXT("Fire"));
				UK2Node_CustomEvent* Second = Cast<UK2Node_CustomEvent>(Spawn(EventGraphOf(BP), TEXT("Add Custom Event...")));
				Second->CustomFunctionName = FName(TEXT("Fire"));
				return Second;
			}, EMessageSeverity::Error, TEXT("The name 'Fire' is used by more than one member") });
		Cases.Add({ "DuplicateEvent", [](UBlueprint* BP) -> UEdGraphNode*
			{
				Spawn(EventGraphOf(BP), TEXT("Event BeginPlay"));
				// The second BeginPlay override is the node the message must name.
				return Spawn(EventGraphOf(BP), TEXT("Event BeginPlay"));
			}, EMessageSeverity::Error, TEXT("implements the event 'ReceiveBeginPlay' a second time") });
		Cases.Add({ "InterfaceParent", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// The parent is set directly to an interface class, with no node involved.
				BP->ParentClass = FindClass(TEXT("BlendableInterface"));
				return nullptr;
			}, EMessageSeverity::Error, TEXT("cannot use the interface 'BlendableInterface' as its parent class") });
		Cases.Add({ "ParentCycle", [](UBlueprint* BP) -> UEdGraphNode*
			{
				UBlueprint* Other = NewBlueprint();
				Other->ParentClass = BP->GeneratedClass;
				// Each of the two Blueprints is made the other's parent, so following ParentClass
				// from BP leads back to BP.
				BP->ParentClass = Other->GeneratedClass;
				return nullptr;
			}, EMessageSeverity::Error, TEXT("loops back to itself") });
		Cases.Add({ "MissingRepNotify", [](UBlueprint* BP) -> UEdGraphNode*
			{
				FBlueprintEditorUtils::AddMemberVariable(BP, FName(TEXT("Score")), MakePinType(UEdGraphSchema_K2::PC_Int));
				// The RepNotify names a function that the Blueprint never defines.
				FBlueprintEditorUtils::SetBlueprintVariableRepNotifyFunc(BP, FName(TEXT("Score")), FName(TEXT("OnRep_Score")));
				return nullptr;
			}, EMessageSeverity::Error, TEXT("names the RepNotify function 'OnRep_Score'") });
		Cases.Add({ "ExecInPureFunction", [](UBlueprint* BP) -> UEdGraphNode*
			{
				UEdGraph* Graph = AddFunctionGraph(BP, TEXT("Compute"));
				const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
				// The pure flag is added through the K2 schema's default object, so the execution
				// pins of Print String break the rule in this graph.
				Schema->AddExtraFunctionFlags(Graph, FUNC_BlueprintPure);
				return Spawn(Graph, TEXT("Print String"));
			}, EMessageSeverity::Error, TEXT("which the pure function 'Compute' cannot hold") });
		Cases.Add({ "ExecInAnimationGraph", [](UBlueprint* BP) -> UEdGraphNode*
			{
				UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(BP, FName(TEXT("AnimGraph")), UEdGraph::StaticClass(), UCompilerTestAnimSchema::StaticClass());
				// The graph is added to FunctionGraphs directly rather than through
				// AddFunctionGraph, so it keeps the animation schema's graph type.
				BP->FunctionGraphs.Add(Graph);
				return Spawn(Graph, TEXT("Print String"));
			}, EMessageSeverity::Error, TEXT("which the animation graph 'AnimGraph' cannot hold") });
		Cases.Add({ "LatentInFunction", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// Delay is latent, and placing it in a function graph rather than an event graph
				// is what this case checks.
				return Spawn(AddFunctionGraph(BP, TEXT("Wait")), TEXT("Delay"));
			}, EMessageSeverity::Error, TEXT("calls the latent function 'Delay'") });
		Cases.Add({ "DeprecatedFunction", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// The expected warning quotes the function's deprecation message, including the
				// replacement it suggests.
				return Spawn(EventGraphOf(BP), TEXT("Old Function"));
			}, EMessageSeverity::Warning, TEXT("calls the deprecated function 'OldFunction': Use NewFunction instead") });
		// PerformanceWarning falls to the default branch of ExpectedStatus, so this case expects
		// BS_UpToDate even though a message is reported.
		Cases.Add({ "CostlyPureCall", [](UBlueprint* BP) -> UEdGraphNode*
			{
				UEdGraphNode* Things = Spawn(EventGraphOf(BP), TEXT("Get All Things"));
				// The pure call's single output feeds two Use Things nodes, which gives the count
				// 2 in the expected text.
				Link(Things, TEXT("ReturnValue"), Spawn(EventGraphOf(BP), TEXT("Use Things")), TEXT("Things"));
				Link(Things, TEXT("ReturnValue"), Spawn(EventGraphOf(BP), TEXT("Use Things")), TEXT("Things"));
				return Things;
			}, EMessageSeverity::PerformanceWarning, TEXT("feeds 2 execution nodes") });
		Cases.Add({ "UndeterminedWildcard", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// An array Get with nothing linked to TargetArray, so its wildcard pins have no
				// type.
				return Spawn(EventGraphOf(BP), TEXT("Get (a copy)"));
			}, EMessageSeverity::Error, TEXT("The type of TargetArray is undetermined. Connect something to") });
		Cases.Add({ "InputEventInFunction", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// The node class is passed explicitly and the key event is placed in a function
				// graph instead of an event graph.
				return Spawn(AddFunctionGraph(BP, TEXT("HandleInput")), TEXT("Space Bar"), UK2Node_InputKey::StaticClass());
			}, EMessageSeverity::Error, TEXT("cannot be placed in graph 'HandleInput'") });
		Cases.Add({ "InputAxisEventInFunction", [](UBlueprint* BP) -> UEdGraphNode*
			{
				return Spawn(AddFunctionGraph(BP, TEXT("HandleAxis")), TEXT("MoveRight"), UK2Node_InputAxisEvent::StaticClass());
			}, EMessageSeverity::Error, TEXT("cannot be placed in graph 'HandleAxis'") });
		Cases.Add({ "UnmappedInputAction", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// An action name that has no input mapping, which is only a warning.
				return CreateRawNode<UK2Node_InputAction>(EventGraphOf(BP), [](UK2Node_InputAction* Node) { Node->InputActionName = FName(TEXT("Crouch")); });
			}, EMessageSeverity::Warning, TEXT("InputAction Event references unknown Action 'Crouch' for") });
		Cases.Add({ "UnmappedInputAxis", [](UBlueprint* BP) -> UEdGraphNode*
			{
				return CreateRawNode<UK2Node_InputAxisEvent>(EventGraphOf(BP), [](UK2Node_InputAxisEvent* Node) { Node->Initialize(FName(TEXT("LookUp"))); });
			}, EMessageSeverity::Warning, TEXT("InputAxis Event references unknown Axis 'LookUp' for") });
		Cases.Add({ "UnknownInputKey", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// A key built from a name that matches no known key.
				return CreateRawNode<UK2Node_InputKey>(EventGraphOf(BP), [](UK2Node_InputKey* Node) { Node->InputKey = FKey(TEXT("NoSuchKey")); });
			}, EMessageSeverity::Warning, TEXT("InputKey Event specifies invalid FKey'NoSuchKey' for") });
		Cases.Add({ "EventOfMissingComponent", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// A component-bound event whose component property does not exist on the
				// Blueprint.
				return CreateRawNode<UK2Node_ComponentBoundEvent>(EventGraphOf(BP), [](UK2Node_ComponentBoundEvent* Node)
					{
						Node->ComponentPropertyName = FName(TEXT("PickupTrigger"));
						Node->DelegatePropertyName = FName(TEXT("OnComponentBeginOverlap"));
						Node->DelegateOwnerClass = FindClass(TEXT("PrimitiveComponent"));
						Node->CustomFunctionName = FName(TEXT("BndEvt__PickupTrigger_OnComponentBeginOverlap"));
					});
			}, EMessageSeverity::Warning, TEXT("does not have a valid matching component!") });
		Cases.Add({ "EnumLiteralWithoutEnum", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// An enum literal left with no enum.
				return CreateRawNode<UK2Node_EnumLiteral>(EventGraphOf(BP), [](UK2Node_EnumLiteral*) {});
			}, EMessageSeverity::Error, TEXT("refers to an enum that cannot be found") });
		Cases.Add({ "CreateEventOfMissingFunction", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// A Create Event node naming a function that the Blueprint does not have.
				return CreateRawNode<UK2Node_CreateDelegate>(EventGraphOf(BP), [](UK2Node_CreateDelegate* Node) { Node->SelectedFunctionName = FName(TEXT("HandleNothing")); });
			}, EMessageSeverity::Error, TEXT("names the function 'HandleNothing'") });
		Cases.Add({ "InputActionEventWithoutAsset", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// An input action event left with no action asset.
				return CreateRawNode<UK2Node_EnhancedInputAction>(EventGraphOf(BP), [](UK2Node_EnhancedInputAction*) {});
			}, EMessageSeverity::Error, TEXT("has no input action") });
		Cases.Add({ "SubsystemWithoutClass", [](UBlueprint* BP) -> UEdGraphNode*
			{
				// A subsystem getter left with no subsystem class.
				return CreateRawNode<UK2Node_GetSubsystemFromPC>(EventGraphOf(BP), [](UK2Node_GetSubsystemFromPC*) {});
			}, EMessageSeverity::Error, TEXT("has no subsystem class") });
		Cases.Add({ "DisabledNode", [](UBlueprint* BP) -> UEdGraphNode*
			{
				UEdGraphNode* Print = Spawn(EventGraphOf(BP), TEXT("Print String"));
				// A disabled node yields only an Info message, which ExpectedStatus maps to
				// BS_UpToDate.
				Print->SetEnabledState(ENodeEnabledState::Disabled, false);
				return Print;
			}, EMessageSeverity::Info, TEXT("is disabled") });
		return Cases;
	}

	// Error maps to BS_Error and Warning maps to BS_UpToDateWithWarnings; every other severity,
	// including Info and PerformanceWarning, maps to BS_UpToDate.
	EBlueprintStatus ExpectedStatus(EMessageSeverity::Type Severity)
	{
		switch (Severity)
		{
		case EMessageSeverity::Error:
			return BS_Error;
		case EMessageSeverity::Warning:
			return BS_UpToDateWithWarnings;
		default:
			return BS_UpToDate;
		}
	}
}

TEST(BlueprintCompilerRules, EachRuleReportsItsFindingAndNamesTheNode)
{
	for (const FRuleCase& Case : MakeRuleCases())
	{
		// Adds the case's name to every failure reported during this iteration.
		SCOPED_TRACE(Case.Name);
		// A new Blueprint per case, so findings from earlier cases do not carry over.
		UBlueprint* Blueprint = NewBlueprint(Case.ParentClass);
		ASSERT_NE(Blueprint, nullptr);
		UEdGraphNode* Node = Case.Setup(Blueprint);
		const FCompilerResultsLog Log = Compile(Blueprint);
		const TSharedPtr<FTokenizedMessage> Message = FindMessage(Log, Case.Severity, Case.Fragment);
		// An ASSERT inside the loop ends the whole test at the first case with no matching
		// message, and the full log is printed.
		ASSERT_TRUE(Message.IsValid()) << FTCHARToUTF8(*Describe(Log)).Get();
		const FString Text = Message->ToText().ToString();
		// A literal "@@" left in the text means a node placeholder in the message was never
		// replaced by the node's name.
		EXPECT_FALSE(Text.Contains(TEXT("@@"))) << FTCHARToUTF8(*Text).Get();
		if (Node)
		{
			// GetMessageNodes gives the nodes referenced by the message's tokens, and the node
			// from Setup must be among them.
			EXPECT_TRUE(FCompilerResultsLog::GetMessageNodes(*Message).Contains(Node)) << FTCHARToUTF8(*Text).Get();
		}
		EXPECT_EQ(Blueprint->Status, ExpectedStatus(Case.Severity)) << FTCHARToUTF8(*Describe(Log)).Get();
	}
}

TEST(BlueprintCompilerRules, CleanBlueprintCompilesSilentlyAndBuildsItsClass)
{
	UBlueprint* Blueprint = NewBlueprint();
	ASSERT_NE(Blueprint, nullptr);
	// The declared default "100.0" must parse as a real value for this call to succeed.
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Health")), MakePinType(UEdGraphSchema_K2::PC_Real), TEXT("100.0")));
	UEdGraph* Heal = AddFunctionGraph(Blueprint, TEXT("Heal"));
	FBlueprintActionDatabase::Get().RefreshAssetActions(Blueprint);
	UEdGraphNode* SetHealth = Spawn(Heal, TEXT("Set Health"), Blueprint);
	// The entry node that AddFunctionGraph created is taken as the first node of the new graph.
	UEdGraphNode* Entry = Heal->Nodes[0];
	ASSERT_TRUE(Link(Entry, TEXT("then"), SetHealth, TEXT("execute")));

	UEdGraphNode* BeginPlay = Spawn(EventGraphOf(Blueprint), TEXT("Event BeginPlay"));
	UEdGraphNode* Print = Spawn(EventGraphOf(Blueprint), TEXT("Print String"));
	ASSERT_TRUE(Link(BeginPlay, TEXT("then"), Print, TEXT("execute")));

	const FCompilerResultsLog Log = Compile(Blueprint);
	// Zero messages of any severity are expected, not just zero errors.
	EXPECT_EQ(Log.Messages.Num(), 0) << FTCHARToUTF8(*Describe(Log)).Get();
	EXPECT_EQ(Blueprint->Status, BS_UpToDate);
	UClass* Generated = Blueprint->GeneratedClass;
	ASSERT_NE(Generated, nullptr);
	EXPECT_NE(Generated->FindPropertyByName(FName(TEXT("Health"))), nullptr);
	EXPECT_NE(Generated->FindFunctionByName(FName(TEXT("Heal"))), nullptr);
	UObject* Default = Generated->GetDefaultObject();
	ASSERT_NE(Default, nullptr);
	EXPECT_TRUE(Default->IsA(Generated));
}

TEST(BlueprintCompilerRules, FixingTheFindingClearsTheError)
{
	UBlueprint* Blueprint = NewBlueprint();
	ASSERT_NE(Blueprint, nullptr);
	UEdGraphNode* CastNode = Spawn(EventGraphOf(Blueprint), TEXT("Cast To Character"));
	Compile(Blueprint);
	ASSERT_EQ(Blueprint->Status, BS_Error);

	// Spawned with the Actor class as its context, so Get Owner's return value can feed the cast's
	// Object pin.
	UEdGraphNode* GetOwner = Spawn(EventGraphOf(Blueprint), TEXT("Get Owner"), FindClass(TEXT("Actor")));
	ASSERT_TRUE(Link(GetOwner, TEXT("ReturnValue"), CastNode, TEXT("Object")));
	const FCompilerResultsLog Log = Compile(Blueprint);
	EXPECT_EQ(Log.NumErrors, 0) << FTCHARToUTF8(*Describe(Log)).Get();
	// Warnings are still allowed here; the check is only that the error is gone.
	EXPECT_NE(Blueprint->Status, BS_Error);
}

TEST(BlueprintCompilerRules, LinkingAnArrayResolvesTheWildcardsOfAnArrayCall)
{
	UBlueprint* Blueprint = NewBlueprint();
	ASSERT_NE(Blueprint, nullptr);
	UEdGraphNode* Get = Spawn(EventGraphOf(Blueprint), TEXT("Get (a copy)"));
	Compile(Blueprint);
	ASSERT_EQ(Blueprint->Status, BS_Error);

	ASSERT_TRUE(Link(Spawn(EventGraphOf(Blueprint), TEXT("Get All Things")), TEXT("ReturnValue"), Get, TEXT("TargetArray")));
	const FCompilerResultsLog Log = Compile(Blueprint);
	EXPECT_EQ(Log.NumErrors, 0) << FTCHARToUTF8(*Describe(Log)).Get();
	// Linking the int array returned by Get All Things resolves the Item pin's wildcard to int.
	EXPECT_TEXT_EQ(Get->FindPin(TEXT("Item"))->PinType.PinCategory, UEdGraphSchema_K2::PC_Int);
}

TEST(BlueprintCompilerRules, ExtraValidatorsJoinEveryCompile)
{
	UBlueprint* Blueprint = NewBlueprint();
	ASSERT_NE(Blueprint, nullptr);
	// Validators are registered globally by name and join every compile until removed; this one
	// adds a warning that names the compiled Blueprint.
	FKismetCompilerContext::RegisterExtraValidator(FName(TEXT("TestRule")), [](UBlueprint* Compiled, FCompilerResultsLog& Results)
		{
			Results.Warning(*FString::Printf(TEXT("Test rule looked at %s"), *Compiled->GetName()));
		});
	const FCompilerResultsLog Log = Compile(Blueprint);
	EXPECT_NE(FindMessage(Log, EMessageSeverity::Warning, FString::Printf(TEXT("Test rule looked at %s"), *Blueprint->GetName())), nullptr);
	EXPECT_EQ(Blueprint->Status, BS_UpToDateWithWarnings);

	// Removed by the same name, so the next compile reports nothing and the status goes back to
	// BS_UpToDate; later compiles in other tests no longer run it either.
	FKismetCompilerContext::UnregisterExtraValidator(FName(TEXT("TestRule")));
	const FCompilerResultsLog After = Compile(Blueprint);
	EXPECT_EQ(After.Messages.Num(), 0) << FTCHARToUTF8(*Describe(After)).Get();
	EXPECT_EQ(Blueprint->Status, BS_UpToDate);
}

/*
 * Checks the Blueprint editor's node menu against a table of entries. For each entry it finds the
 * spawner by menu name and owner, then compares the spawner's category and node class. It then
 * places the node in a fresh Character Blueprint's event graph and compares the visible input and
 * output pins. Further tests use the same helpers for several other cases: read-only native
 * properties having no setter, member variables choosing self or a target, Assign linking a new
 * custom event, switch and container nodes growing pins and taking a linked type, and promotable
 * operators choosing a library function. The last tests cover timelines, component events and
 * interface messages, which come from the Blueprint's own contents. VisiblePinNames turns a node's
 * pins into the comma-separated form the table uses, and FindOwner turns the table's owner name
 * into an object.
 */
#include "BlueprintActionDatabase.h"
#include "BlueprintNodeSpawner.h"
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Engine/TimelineTemplate.h"
#include "K2Node_AssignDelegate.h"
#include "K2Node_ComponentBoundEvent.h"
#include "K2Node_MakeContainer.h"
#include "K2Node_PromotableOperator.h"
#include "K2Node_SwitchInteger.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "SorvanTestStrings.h"
#include "Templates/Casts.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	/** A menu entry as the engine shows it: name, category, node class and the visible pins it places. */
	struct FNodeMenuCase
	{
		// Name as the menu shows it; it is also the trace label when a case fails.
		const TCHAR* MenuName;
		/** The class or enum whose actions hold the entry (empty: any). */
		const TCHAR* Owner;
		// Expected category path with '|' between levels; it is empty for an entry with no
		// category, such as Add Timeline...
		const TCHAR* Category;
		// Class name as UClass::GetName returns it, without the U prefix.
		const TCHAR* NodeClass;
		/** Visible pin names, comma-separated, in node order. */
		const TCHAR* Inputs;
		// Visible output pins in the same form as Inputs; it is empty when the node places no
		// visible outputs.
		const TCHAR* Outputs;
	};

	// Each row must name a spawner that FindSpawner can tell apart by menu name and owner alone.
	// The input key rows, for example, share K2Node_InputKey as owner and differ only by key name.
	const FNodeMenuCase NodeMenuCases[] = {
		{ TEXT("Delay"), TEXT(""), TEXT("Utilities|Flow Control"), TEXT("K2Node_CallFunction"), TEXT("execute,Duration"), TEXT("then") },
		{ TEXT("Set Max Walk Speed"), TEXT("CharacterMovementComponent"), TEXT("Variables|Character Movement: Walking"), TEXT("K2Node_VariableSet"), TEXT("execute,MaxWalkSpeed,self"), TEXT("then,Output_Get") },
		{ TEXT("Get Max Walk Speed"), TEXT("CharacterMovementComponent"), TEXT("Variables|Character Movement: Walking"), TEXT("K2Node_VariableGet"), TEXT("self"), TEXT("MaxWalkSpeed") },
		{ TEXT("Get Velocity"), TEXT("MovementComponent"), TEXT("Variables|Components|Movement"), TEXT("K2Node_VariableGet"), TEXT("self"), TEXT("Velocity") },
		{ TEXT("Bind Event to On Component Begin Overlap"), TEXT("PrimitiveComponent"), TEXT("Event Dispatchers|Collision"), TEXT("K2Node_AddDelegate"), TEXT("execute,self,Delegate"), TEXT("then") },
		{ TEXT("Unbind Event from On Component Begin Overlap"), TEXT("PrimitiveComponent"), TEXT("Event Dispatchers|Collision"), TEXT("K2Node_RemoveDelegate"), TEXT("execute,self,Delegate"), TEXT("then") },
		{ TEXT("Unbind all Events from On Component Begin Overlap"), TEXT("PrimitiveComponent"), TEXT("Event Dispatchers|Collision"), TEXT("K2Node_ClearDelegate"), TEXT("execute,self"), TEXT("then") },
		{ TEXT("Assign On Component Begin Overlap"), TEXT("PrimitiveComponent"), TEXT("Event Dispatchers|Collision"), TEXT("K2Node_AssignDelegate"), TEXT("execute,self,Delegate"), TEXT("then") },
		{ TEXT("Switch on Int"), TEXT(""), TEXT("Utilities|Flow Control|Switch"), TEXT("K2Node_SwitchInteger"), TEXT("execute,Selection"), TEXT("Default") },
		{ TEXT("Switch on String"), TEXT(""), TEXT("Utilities|Flow Control|Switch"), TEXT("K2Node_SwitchString"), TEXT("execute,Selection"), TEXT("Default") },
		{ TEXT("Switch on ECollisionResponse"), TEXT("ECollisionResponse"), TEXT("Utilities|Flow Control|Switch"), TEXT("K2Node_SwitchEnum"), TEXT("execute,Selection"), TEXT("ECR_Ignore,ECR_Overlap,ECR_Block") },
		{ TEXT("Add Timeline..."), TEXT(""), TEXT(""), TEXT("K2Node_Timeline"), TEXT("Play,PlayFromStart,Stop,Reverse,ReverseFromEnd,SetNewTime,NewTime"), TEXT("Update,Finished,Direction") },
		{ TEXT("Create Widget"), TEXT(""), TEXT("User Interface"), TEXT("K2Node_CreateWidget"), TEXT("execute,Class,OwningPlayer"), TEXT("then,ReturnValue") },
		{ TEXT("Make Array"), TEXT(""), TEXT("Utilities|Array"), TEXT("K2Node_MakeArray"), TEXT("[0]"), TEXT("Array") },
		{ TEXT("Make Set"), TEXT(""), TEXT("Utilities|Set"), TEXT("K2Node_MakeSet"), TEXT("[0]"), TEXT("Set") },
		{ TEXT("Make Map"), TEXT(""), TEXT("Utilities|Map"), TEXT("K2Node_MakeMap"), TEXT("Key 0,Value 0"), TEXT("Map") },
		{ TEXT("Format Text"), TEXT(""), TEXT("Utilities|Text"), TEXT("K2Node_FormatText"), TEXT("Format"), TEXT("Result") },
		{ TEXT("Construct Object from Class"), TEXT(""), TEXT("Game"), TEXT("K2Node_GenericCreateObject"), TEXT("execute,Class,Outer"), TEXT("then,ReturnValue") },
		{ TEXT("Set members in Vector"), TEXT(""), TEXT("Utilities|Struct"), TEXT("K2Node_SetFieldsInStruct"), TEXT("execute,StructRef,X,Y,Z"), TEXT("then,StructOut") },
		{ TEXT("Make Literal Int"), TEXT("KismetSystemLibrary"), TEXT("Math|Integer"), TEXT("K2Node_CallFunction"), TEXT("Value"), TEXT("ReturnValue") },
		{ TEXT("Make Literal String"), TEXT("KismetSystemLibrary"), TEXT("Utilities|String"), TEXT("K2Node_CallFunction"), TEXT("Value"), TEXT("ReturnValue") },
		{ TEXT("Add"), TEXT("K2Node_PromotableOperator"), TEXT("Utilities|Operators"), TEXT("K2Node_PromotableOperator"), TEXT("A,B"), TEXT("ReturnValue") },
		{ TEXT("Greater"), TEXT("K2Node_PromotableOperator"), TEXT("Utilities|Operators"), TEXT("K2Node_PromotableOperator"), TEXT("A,B"), TEXT("ReturnValue") },
		{ TEXT("Space Bar"), TEXT("K2Node_InputKey"), TEXT("Input|Keyboard Events"), TEXT("K2Node_InputKey"), TEXT(""), TEXT("Pressed,Released,Key") },
		{ TEXT("A"), TEXT("K2Node_InputKey"), TEXT("Input|Keyboard Events"), TEXT("K2Node_InputKey"), TEXT(""), TEXT("Pressed,Released,Key") },
		{ TEXT("F1"), TEXT("K2Node_InputKey"), TEXT("Input|Keyboard Events"), TEXT("K2Node_InputKey"), TEXT(""), TEXT("Pressed,Released,Key") },
		{ TEXT("Left Mouse Button"), TEXT("K2Node_InputKey"), TEXT("Input|Mouse Events"), TEXT("K2Node_InputKey"), TEXT(""), TEXT("Pressed,Released,Key") },
		{ TEXT("Gamepad Face Button Bottom"), TEXT("K2Node_InputKey"), TEXT("Input|Gamepad Events"), TEXT("K2Node_InputKey"), TEXT(""), TEXT("Pressed,Released,Key") },
		{ TEXT("Jump"), TEXT("K2Node_InputAction"), TEXT("Input|Action Events"), TEXT("K2Node_InputAction"), TEXT(""), TEXT("Pressed,Released,Key") },
		{ TEXT("MoveForward"), TEXT("K2Node_InputAxisEvent"), TEXT("Input|Axis Events"), TEXT("K2Node_InputAxisEvent"), TEXT(""), TEXT("OutputDelegate,then,AxisValue") },
	};

	// Keeps the pins of the given direction that are not hidden, in the node's own pin order, and
	// joins their names with commas. For a Delay node the inputs give "execute,Duration". A node
	// with no such pins gives an empty string, which matches an empty table field.
	FString VisiblePinNames(const UEdGraphNode* Node, EEdGraphPinDirection Direction)
	{
		TArray<FString> Names;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin->Direction == Direction && !Pin->bHidden)
			{
				Names.Add(Pin->PinName.ToString());
			}
		}
		return FString::Join(Names, TEXT(","));
	}

	// Resolves a table owner name to its type object by a slow search over loaded types. An empty
	// name gives null, meaning no owner filter. A non-empty name that is not found records a
	// non-fatal failure and still returns null, so the caller goes on with no owner.
	const UObject* FindOwner(const TCHAR* Name)
	{
		if (FString(Name).IsEmpty())
		{
			return nullptr;
		}
		UObject* Owner = UClass::TryFindTypeSlowObject(Name);
		EXPECT_NE(Owner, nullptr) << FTCHARToUTF8(Name).Get();
		return Owner;
	}
}

// All cases share one graph, so nodes placed by earlier cases stay in it while later cases run.
TEST(BlueprintNodeMenu, CommonNodesHaveTheEngineNamesCategoriesAndPins)
{
	UBlueprint* Blueprint = NewBlueprint(TEXT("Character"));
	ASSERT_NE(Blueprint, nullptr);
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	for (const FNodeMenuCase& Case : NodeMenuCases)
	{
		// Labels every failure below with the case's menu name, since one test runs all the cases.
		SCOPED_TRACE(FTCHARToUTF8(Case.MenuName).Get());
		UBlueprintNodeSpawner* Spawner = FindSpawner(Case.MenuName, FindOwner(Case.Owner));
		// An ASSERT inside the loop ends the whole test at the first missing spawner or node, and
		// later cases go unchecked.
		ASSERT_NE(Spawner, nullptr);
		// The category is read from the spawner's default UI spec, primed with a null context.
		EXPECT_TEXT_EQ(Spawner->PrimeDefaultUiSpec(nullptr).Category.ToString(), FString(Case.Category));
		ASSERT_NE(Spawner->NodeClass.Get(), nullptr);
		EXPECT_TEXT_EQ(Spawner->NodeClass.Get()->GetName(), FString(Case.NodeClass));
		// Placed at the origin with an empty binding set, so the pins compared are those of a
		// freshly placed node.
		UEdGraphNode* Node = Spawner->Invoke(Graph, FBindingSet(), FVector2D(0.0, 0.0));
		ASSERT_NE(Node, nullptr);
		EXPECT_TEXT_EQ(VisiblePinNames(Node, EGPD_Input), FString(Case.Inputs));
		EXPECT_TEXT_EQ(VisiblePinNames(Node, EGPD_Output), FString(Case.Outputs));
	}
}

// Walks every action the database holds, across all owners. It fails at the first spawner whose
// category still contains 'FlowControl' rather than the spaced 'Flow Control'. The search is
// case-sensitive, and the failure message carries that spawner's menu name.
TEST(BlueprintNodeMenu, EveryCategoryIsShownInDisplayForm)
{
	Initialize();
	for (const TPair<FObjectKey, FBlueprintActionDatabase::FActionList>& Entry : FBlueprintActionDatabase::Get().GetAllActions())
	{
		for (UBlueprintNodeSpawner* Spawner : Entry.Value)
		{
			const FString Category = Spawner->PrimeDefaultUiSpec(nullptr).Category.ToString();
			ASSERT_FALSE(Category.Contains(TEXT("FlowControl"), ESearchCase::CaseSensitive)) << FTCHARToUTF8(*Spawner->PrimeDefaultUiSpec(nullptr).MenuName.ToString()).Get();
		}
	}
}

TEST(BlueprintNodeMenu, NativePropertiesOfferGetAndSetUnlessReadOnly)
{
	Initialize();
	const UObject* Movement = FindOwner(TEXT("MovementComponent"));
	// bConstrainToPlane is BlueprintReadOnly: it can be read, not written.
	EXPECT_NE(FindSpawner(TEXT("Get Constrain To Plane"), Movement), nullptr);
	// Expecting null means that no setter entry exists at all for this owner.
	EXPECT_EQ(FindSpawner(TEXT("Set Constrain To Plane"), Movement), nullptr);

	// Inside a Blueprint of the owner class the member is the Blueprint's own; elsewhere it needs a target.
	UBlueprint* Actor = NewBlueprint(TEXT("Actor"));
	// Net Update Frequency is owned by Actor, the Blueprint's parent, so the getter refers to
	// self. Max Walk Speed belongs to CharacterMovementComponent, which an Actor is not, so that
	// setter keeps an explicit target.
	UEdGraphNode* Node = Spawn(Actor->UbergraphPages[0], TEXT("Get Net Update Frequency"), FindOwner(TEXT("Actor")));
	ASSERT_NE(Node, nullptr);
	EXPECT_TRUE(CastChecked<UK2Node_Variable>(Node)->VariableReference.IsSelfContext());
	UEdGraphNode* Speed = Spawn(Actor->UbergraphPages[0], TEXT("Set Max Walk Speed"), FindOwner(TEXT("CharacterMovementComponent")));
	ASSERT_NE(Speed, nullptr);
	EXPECT_FALSE(CastChecked<UK2Node_Variable>(Speed)->VariableReference.IsSelfContext());
	// The float property gives a pin of the real category.
	EXPECT_EQ(Speed->FindPin(TEXT("MaxWalkSpeed"), EGPD_Input)->PinType.PinCategory, UEdGraphSchema_K2::PC_Real);
}

TEST(BlueprintNodeMenu, AssignMakesAMatchingCustomEventBoundToTheDelegatePin)
{
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	UEdGraphNode* Assign = Spawn(Graph, TEXT("Assign On Component Begin Overlap"), FindOwner(TEXT("PrimitiveComponent")));
	ASSERT_NE(Assign, nullptr);
	// The count of 2 is the Assign node plus the event it creates; any node already in the graph
	// would change it.
	EXPECT_EQ(Graph->Nodes.Num(), 2);
	UEdGraphPin* Delegate = Assign->FindPin(TEXT("Delegate"), EGPD_Input);
	ASSERT_NE(Delegate, nullptr);
	// Exactly one link, to the new event's delegate output; the event is reached through this link
	// rather than by searching the graph.
	ASSERT_EQ(Delegate->LinkedTo.Num(), 1);
	const UEdGraphNode* Event = Delegate->LinkedTo[0]->GetOwningNode();
	EXPECT_TEXT_EQ(Event->GetClass()->GetName(), FString(TEXT("K2Node_CustomEvent")));
	// OtherActor is one of the overlap signature's parameters, so finding it shows the event took
	// the delegate's signature.
	EXPECT_NE(Event->FindPin(TEXT("OtherActor"), EGPD_Output), nullptr);
}

// Both halves check that a node adapts after a change: the switch after cases are added, and the
// array after a typed pin is linked and then unlinked.
TEST(BlueprintNodeMenu, SwitchesAndContainersGrowAndTakeTheirTypes)
{
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	UK2Node_SwitchInteger* Switch = Cast<UK2Node_SwitchInteger>(Spawn(Graph, TEXT("Switch on Int")));
	ASSERT_NE(Switch, nullptr);
	// Two added cases become pins 0 and 1 after Default.
	Switch->AddPinToSwitchNode();
	Switch->AddPinToSwitchNode();
	// The rebuild must keep the added cases, so the outputs still read Default,0,1 afterwards.
	Switch->ReconstructNode();
	EXPECT_TEXT_EQ(VisiblePinNames(Switch, EGPD_Output), FString(TEXT("Default,0,1")));

	UK2Node_MakeArray* MakeArray = Cast<UK2Node_MakeArray>(Spawn(Graph, TEXT("Make Array")));
	UEdGraphNode* Literal = Spawn(Graph, TEXT("Make Literal Int"), FindOwner(TEXT("KismetSystemLibrary")));
	ASSERT_TRUE(MakeArray && Literal);
	// The second element pin [1] exists before linking, so the check on [1] below shows that the
	// type reaches unlinked element pins too.
	MakeArray->AddInputPin();
	ASSERT_TRUE(Link(Literal, TEXT("ReturnValue"), MakeArray, TEXT("[0]")));
	EXPECT_EQ(MakeArray->FindPin(TEXT("[1]"))->PinType.PinCategory, UEdGraphSchema_K2::PC_Int);
	EXPECT_TRUE(MakeArray->GetOutputPin()->PinType.IsArray());
	EXPECT_EQ(MakeArray->GetOutputPin()->PinType.PinCategory, UEdGraphSchema_K2::PC_Int);
	// Removing the only typed link turns the output back to wildcard, so the type is not kept once
	// nothing fixes it.
	Literal->BreakAllNodeLinks();
	EXPECT_EQ(MakeArray->GetOutputPin()->PinType.PinCategory, UEdGraphSchema_K2::PC_Wildcard);
}

// The operator starts as a wildcard. Linking an int to B fixes A, the added C and ReturnValue to
// int and selects Add_IntInt. Unlinking clears both the pin types and the function reference.
TEST(BlueprintNodeMenu, PromotableOperatorPicksTheLibraryFunctionOfTheLinkedType)
{
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	UK2Node_PromotableOperator* Add = Cast<UK2Node_PromotableOperator>(Spawn(Graph, TEXT("Add"), FindOwner(TEXT("K2Node_PromotableOperator"))));
	UEdGraphNode* Literal = Spawn(Graph, TEXT("Make Literal Int"), FindOwner(TEXT("KismetSystemLibrary")));
	ASSERT_TRUE(Add && Literal);
	// Adds a third operand, C, which is checked below with A and the return value.
	Add->AddInputPin();
	ASSERT_TRUE(Link(Literal, TEXT("ReturnValue"), Add, TEXT("B")));
	EXPECT_TEXT_EQ(Add->FunctionReference.GetMemberName().ToString(), FString(TEXT("Add_IntInt")));
	for (const TCHAR* PinName : { TEXT("A"), TEXT("C"), TEXT("ReturnValue") })
	{
		EXPECT_EQ(Add->FindPin(PinName)->PinType.PinCategory, UEdGraphSchema_K2::PC_Int) << FTCHARToUTF8(PinName).Get();
	}
	Literal->BreakAllNodeLinks();
	EXPECT_EQ(Add->FindPin(TEXT("A"))->PinType.PinCategory, UEdGraphSchema_K2::PC_Wildcard);
	// None means that no library function is chosen while the operator is a wildcard.
	EXPECT_TRUE(Add->FunctionReference.GetMemberName().IsNone());
}

// The timeline entry must create a template in the Blueprint, and the node's pins follow that
// template's tracks. Component events are listed only once the construction script holds the
// component and the Blueprint's actions are refreshed.
TEST(BlueprintNodeMenu, TimelinesAndComponentEventsComeFromTheBlueprint)
{
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	UEdGraphNode* Timeline = Spawn(Graph, TEXT("Add Timeline..."));
	ASSERT_NE(Timeline, nullptr);
	ASSERT_EQ(Blueprint->Timelines.Num(), 1);
	EXPECT_TEXT_EQ(Timeline->GetNodeTitle(ENodeTitleType::FullTitle).ToString(), FString(TEXT("Timeline")));
	// A float track named Alpha is added to the template, and its output pin is looked for only
	// after ReconstructNode rebuilds the node.
	ASSERT_TRUE(Blueprint->Timelines[0]->AddTrack(TEXT("Float"), FName(TEXT("Alpha"))));
	Timeline->ReconstructNode();
	EXPECT_NE(Timeline->FindPin(TEXT("Alpha"), EGPD_Output), nullptr);

	USCS_Node* Sphere = Blueprint->SimpleConstructionScript->CreateNode(FindClass(TEXT("SphereComponent")), FName(TEXT("Sphere")));
	Blueprint->SimpleConstructionScript->AddNode(Sphere);
	// The refresh comes after AddNode so the Blueprint's actions are rebuilt with Sphere present;
	// FindSpawner then looks them up with the Blueprint as owner.
	FBlueprintActionDatabase::Get().RefreshAssetActions(Blueprint);
	UBlueprintNodeSpawner* Spawner = FindSpawner(TEXT("Add On Component Begin Overlap"), Blueprint);
	ASSERT_NE(Spawner, nullptr);
	// The category names the component variable, Sphere, followed by the delegate's category.
	EXPECT_TEXT_EQ(Spawner->PrimeDefaultUiSpec(nullptr).Category.ToString(), FString(TEXT("Add Event for Sphere|Collision")));
	UK2Node_ComponentBoundEvent* Event = Cast<UK2Node_ComponentBoundEvent>(Spawner->Invoke(Graph, FBindingSet(), FVector2D(0.0, 0.0)));
	ASSERT_NE(Event, nullptr);
	EXPECT_TEXT_EQ(Event->GetNodeTitle(ENodeTitleType::FullTitle).ToString(), FString(TEXT("On Component Begin Overlap (Sphere)")));
	EXPECT_NE(Event->FindPin(TEXT("OtherActor"), EGPD_Output), nullptr);
}

// Loads the sample interface, compiles it and refreshes its actions. It then checks that its
// function is offered as a '(Message)' entry whose node accepts any object as target.
TEST(BlueprintNodeMenu, InterfaceFunctionsAreOfferedAsMessages)
{
	Initialize();
	UBlueprint* Interface = LoadObject<UBlueprint>(nullptr, TEXT("/Game/Blueprints/BPI_Interactable.BPI_Interactable"));
	ASSERT_NE(Interface, nullptr);
	Compile(Interface);
	FBlueprintActionDatabase::Get().RefreshAssetActions(Interface);
	UBlueprintNodeSpawner* Spawner = FindSpawner(TEXT("Interact (Message)"), Interface);
	ASSERT_NE(Spawner, nullptr);
	EXPECT_TEXT_EQ(Spawner->NodeClass.Get()->GetName(), FString(TEXT("K2Node_Message")));
	UBlueprint* User = NewBlueprint(TEXT("Actor"));
	UEdGraphNode* Message = Spawner->Invoke(User->UbergraphPages[0], FBindingSet(), FVector2D(0.0, 0.0));
	ASSERT_NE(Message, nullptr);
	// A message goes to any object, with execution pins.
	EXPECT_TRUE(VisiblePinNames(Message, EGPD_Input).StartsWith(TEXT("execute,self,"), ESearchCase::CaseSensitive)) << FTCHARToUTF8(*VisiblePinNames(Message, EGPD_Input)).Get();
	const UEdGraphPin* Target = Message->FindPin(TEXT("self"), EGPD_Input);
	ASSERT_NE(Target, nullptr);
	// The target pin's subobject is UObject itself, so any object can be linked to it.
	EXPECT_EQ(Target->PinType.PinSubCategoryObject, (UObject*)UObject::StaticClass());
}

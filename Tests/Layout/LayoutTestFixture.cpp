/*
 * Supplies the shared fixture for the layout tests: it registers the test node and schema classes,
 * starts the object system and editor once per suite, and builds throwaway graphs in uniquely
 * named packages. Helpers create Blueprint nodes through FGraphNodeCreator, or bare test nodes
 * with numbered exec and int pins, and wire them through the owning node's schema. Checks measure
 * nodes with FSorvanixLayout::EstimateNodeSize boxes. The refusing schema's static switches are
 * shared across tests, so TearDown resets them after each one.
 */
#include "LayoutTestFixture.h"

#include "EdGraphNode_Comment.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "K2Node_CallFunction.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_Event.h"
#include "K2Node_Knot.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_CLASS(ULayoutTestNode, TEXT("/Script/SorvanixLayoutTests"), CLASS_None)
void ULayoutTestNode::StaticRegisterFields(FClassRegistrar&) {}
IMPLEMENT_CLASS(ULayoutTestEventIfThenElseNode, TEXT("/Script/SorvanixLayoutTests"), CLASS_None)
void ULayoutTestEventIfThenElseNode::StaticRegisterFields(FClassRegistrar&) {}
IMPLEMENT_CLASS(ULayoutTestMaterialSchema, TEXT("/Script/SorvanixLayoutTests"), CLASS_None)
void ULayoutTestMaterialSchema::StaticRegisterFields(FClassRegistrar&) {}
IMPLEMENT_CLASS(ULayoutTestRefusingSchema, TEXT("/Script/SorvanixLayoutTests"), CLASS_None)
void ULayoutTestRefusingSchema::StaticRegisterFields(FClassRegistrar&) {}

// Read by TryCreateConnection; tests set them around a FormatNodes call, and TearDown clears both
// even when an ASSERT ends the test body early.
bool ULayoutTestRefusingSchema::bRefuseFromKnots = false;
bool ULayoutTestRefusingSchema::bRefuseAll = false;

FText ULayoutTestNode::GetNodeTitle(ENodeTitleType::Type) const
{
	return FText::FromString(Title);
}

// Refuses every link while bRefuseAll is set, or only links whose first pin sits on a knot while
// bRefuseFromKnots is set; otherwise defers to the parent schema, so argument order decides which
// pin is checked.
bool ULayoutTestRefusingSchema::TryCreateConnection(UEdGraphPin* A, UEdGraphPin* B) const
{
	if (bRefuseAll || (bRefuseFromKnots && A->GetOwningNode()->IsA<UK2Node_Knot>()))
	{
		return false;
	}
	return Super::TryCreateConnection(A, B);
}

// Runs once before the suite's first test, because packages, graphs and Blueprints cannot be
// created before both are initialised.
void FLayoutTest::SetUpTestSuite()
{
	InitCoreUObject();
	UEditorEngine::InitializeEditor();
}

void FLayoutTest::TearDown()
{
	ULayoutTestRefusingSchema::bRefuseFromKnots = false;
	ULayoutTestRefusingSchema::bRefuseAll = false;
}

UEdGraph* FLayoutTest::MakeEventGraph()
{
	// Gives each Blueprint its own package and name (BP_Layout0, BP_Layout1, ...), so graphs from
	// different tests never share a path.
	static int32 Counter = 0;
	// Stored on the fixture because SpawnEvent binds events to it, so SpawnEvent needs an earlier
	// MakeEventGraph call.
	ActorClass = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
	EXPECT_NE(ActorClass, nullptr);
	const FString Name = FString::Printf(TEXT("BP_Layout%d"), Counter++);
	UPackage* Package = CreatePackage(*(FString(TEXT("/Game/LayoutTests/")) + Name));
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(ActorClass, Package, FName(*Name), BPTYPE_Normal);
	EXPECT_NE(Blueprint, nullptr);
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	// Start from an empty page: the default events would join every layout.
	while (Graph->Nodes.Num() > 0)
	{
		Graph->RemoveNode(Graph->Nodes.Last());
	}
	return Graph;
}

UEdGraph* FLayoutTest::MakeGraph(UClass* SchemaClass)
{
	// A separate counter from MakeEventGraph's, yielding Graph0, Graph1, ... under the same
	// folder.
	static int32 Counter = 0;
	UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/LayoutTests/Graph%d"), Counter++));
	UEdGraph* Graph = NewObject<UEdGraph>(Package);
	// SchemaClass may be null; the reroute tests use a schema-less graph to hit the skipping path.
	Graph->Schema = SchemaClass;
	return Graph;
}

UK2Node_CallFunction* FLayoutTest::SpawnCall(UEdGraph* Graph, const TCHAR* ClassPath, const TCHAR* Function, int32 X, int32 Y)
{
	UClass* Class = UClass::TryFindTypeSlow<UClass>(ClassPath);
	UFunction* Target = Class != nullptr ? Class->FindFunctionByName(FName(Function)) : nullptr;
	EXPECT_NE(Target, nullptr) << "catalogue function missing";
	FGraphNodeCreator<UK2Node_CallFunction> Creator(*Graph);
	UK2Node_CallFunction* Node = Creator.CreateNode(false);
	Node->NodePosX = X;
	Node->NodePosY = Y;
	Node->SetFromFunction(Target);
	Creator.Finalize();
	return Node;
}

UK2Node_Event* FLayoutTest::SpawnEvent(UEdGraph* Graph, const TCHAR* EventName, int32 X, int32 Y)
{
	FGraphNodeCreator<UK2Node_Event> Creator(*Graph);
	UK2Node_Event* Node = Creator.CreateNode(false);
	Node->NodePosX = X;
	Node->NodePosY = Y;
	Node->EventReference.SetExternalMember(FName(EventName), ActorClass);
	Node->bOverrideFunction = true;
	Creator.Finalize();
	return Node;
}

UK2Node_CustomEvent* FLayoutTest::SpawnCustomEvent(UEdGraph* Graph, const TCHAR* Name, int32 X, int32 Y)
{
	FGraphNodeCreator<UK2Node_CustomEvent> Creator(*Graph);
	UK2Node_CustomEvent* Node = Creator.CreateNode(false);
	Node->NodePosX = X;
	Node->NodePosY = Y;
	Node->CustomFunctionName = FName(Name);
	Creator.Finalize();
	return Node;
}

UK2Node_CallFunction* FLayoutTest::SpawnPrint(UEdGraph* Graph, int32 X, int32 Y)
{
	return SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), X, Y);
}

ULayoutTestNode* FLayoutTest::AddTestNode(UEdGraph* Graph, int32 ExecIn, int32 ExecOut, int32 DataIn, int32 DataOut, int32 X, int32 Y, UClass* Class)
{
	// Class lets a test pass a subclass such as ULayoutTestEventIfThenElseNode; the cast treats
	// the result as a ULayoutTestNode.
	ULayoutTestNode* Node = (ULayoutTestNode*)NewObject<UObject>(Graph, Class != nullptr ? Class : ULayoutTestNode::StaticClass());
	Node->SetFlags(RF_Transactional);
	Graph->AddNode(Node, false, false);
	Node->CreateNewGuid();
	for (int32 Index = 0; Index < ExecIn; ++Index)
	{
		// Naming example: ExecIn 2 gives execute and execute_1, and DataOut 3 gives Out0, Out1 and
		// Out2, which are the names the tests look up.
		Node->CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Exec, Index == 0 ? FName(TEXT("execute")) : FName(*FString::Printf(TEXT("execute_%d"), Index)));
	}
	for (int32 Index = 0; Index < ExecOut; ++Index)
	{
		Node->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, Index == 0 ? FName(TEXT("then")) : FName(*FString::Printf(TEXT("then_%d"), Index)));
	}
	for (int32 Index = 0; Index < DataIn; ++Index)
	{
		Node->CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Int, FName(*FString::Printf(TEXT("In%d"), Index)));
	}
	for (int32 Index = 0; Index < DataOut; ++Index)
	{
		Node->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Int, FName(*FString::Printf(TEXT("Out%d"), Index)));
	}
	Node->NodePosX = X;
	Node->NodePosY = Y;
	return Node;
}

UEdGraphNode* FLayoutTest::AddComment(UEdGraph* Graph, int32 X, int32 Y, int32 Width, int32 Height)
{
	UEdGraphNode_Comment* Comment = NewObject<UEdGraphNode_Comment>(Graph);
	Comment->SetFlags(RF_Transactional);
	Graph->AddNode(Comment, false, false);
	Comment->CreateNewGuid();
	Comment->NodePosX = X;
	Comment->NodePosY = Y;
	// CentreInside reads these stored dimensions directly rather than an estimate.
	Comment->NodeWidth = Width;
	Comment->NodeHeight = Height;
	return Comment;
}

UEdGraphPin* FLayoutTest::Pin(const UEdGraphNode* Node, const TCHAR* Name, EEdGraphPinDirection Direction)
{
	UEdGraphPin* Found = Node != nullptr ? Node->FindPin(Name, Direction) : nullptr;
	EXPECT_NE(Found, nullptr) << "missing pin " << TCHAR_TO_UTF8(Name);
	return Found;
}

void FLayoutTest::Connect(UEdGraphPin* A, UEdGraphPin* B)
{
	// An ASSERT inside a void helper returns only from Connect, so the calling test keeps running
	// after a null pin.
	ASSERT_TRUE(A != nullptr && B != nullptr);
	// Goes through the source node's schema, so the refusing switches apply here too; tests
	// therefore wire first and set the switches afterwards.
	EXPECT_TRUE(A->GetOwningNode()->GetSchema()->TryCreateConnection(A, B)) << TCHAR_TO_UTF8(*A->GetName()) << " -> " << TCHAR_TO_UTF8(*B->GetName());
}

bool FLayoutTest::AreLinked(const UEdGraphPin* A, const UEdGraphPin* B)
{
	// Both sides must list each other, so a link recorded on one pin only counts as unlinked.
	return A != nullptr && B != nullptr && A->LinkedTo.Contains(const_cast<UEdGraphPin*>(B)) && B->LinkedTo.Contains(const_cast<UEdGraphPin*>(A));
}

bool FLayoutTest::BoxesOverlap(const UEdGraphNode* A, const UEdGraphNode* B)
{
	const FNodeSize SA = FSorvanixLayout::EstimateNodeSize(A);
	const FNodeSize SB = FSorvanixLayout::EstimateNodeSize(B);
	// The intervals are half-open: a node at X 0 with width 100 and another at X 100 touch but do
	// not overlap.
	return A->NodePosX < B->NodePosX + SB.Width && B->NodePosX < A->NodePosX + SA.Width
		&& A->NodePosY < B->NodePosY + SB.Height && B->NodePosY < A->NodePosY + SA.Height;
}

void FLayoutTest::ExpectNoOverlaps(const UEdGraph* Graph, const char* Label)
{
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		for (const UEdGraphNode* Other : Graph->Nodes)
		{
			// Each pair is visited in both orders, so one overlap reports two failures.
			EXPECT_TRUE(Node == Other || !BoxesOverlap(Node, Other)) << Label << ": " << TCHAR_TO_UTF8(*Node->GetName()) << " / " << TCHAR_TO_UTF8(*Other->GetName());
		}
	}
}

bool FLayoutTest::CentreInside(const UEdGraphNode* Node, const UEdGraphNode* Comment)
{
	const FNodeSize Size = FSorvanixLayout::EstimateNodeSize(Node);
	// Integer division floors the centre: width 125 at X 0 gives CX 62. The bounds are inclusive,
	// so a centre on the comment's edge counts as inside.
	const int32 CX = Node->NodePosX + Size.Width / 2;
	const int32 CY = Node->NodePosY + Size.Height / 2;
	return CX >= Comment->NodePosX && CX <= Comment->NodePosX + Comment->NodeWidth && CY >= Comment->NodePosY && CY <= Comment->NodePosY + Comment->NodeHeight;
}

int32 FLayoutTest::CountNodesOfClass(const UEdGraph* Graph, const TCHAR* ClassName)
{
	int32 Count = 0;
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		// Compares the short class name, not the path, and skips null entries.
		Count += (Node != nullptr && Node->GetClass()->GetName() == ClassName) ? 1 : 0;
	}
	return Count;
}

TMap<FString, FIntPoint> FLayoutTest::Positions(const UEdGraph* Graph)
{
	TMap<FString, FIntPoint> Result;
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		// Keys the map by object name, so snapshots taken before and after a format can be
		// compared with EXPECT_EQ.
		Result.Add(Node->GetName(), FIntPoint(Node->NodePosX, Node->NodePosY));
	}
	return Result;
}

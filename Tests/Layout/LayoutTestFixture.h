#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "EdGraphSchema_K2.h"
#include "Layout/SorvanixLayout.h"

#include <gtest/gtest.h>

class UBlueprint;
class UK2Node_CallFunction;
class UK2Node_CustomEvent;
class UK2Node_Event;

/** A node with the pins and title a test asks for; the class name holds no size keyword. */
class ULayoutTestNode : public UEdGraphNode
{
	DECLARE_CLASS(ULayoutTestNode, UEdGraphNode)
public:
	FString Title = TEXT("Node");
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};

/** Same, with a class name that contains "Event" and "IfThenElse". */
class ULayoutTestEventIfThenElseNode : public ULayoutTestNode
{
	DECLARE_CLASS(ULayoutTestEventIfThenElseNode, ULayoutTestNode)
};

/** A data-only schema whose class name marks it as a material graph's. */
class ULayoutTestMaterialSchema : public UEdGraphSchema
{
	DECLARE_CLASS(ULayoutTestMaterialSchema, UEdGraphSchema)
};

/** The Blueprint schema, except that it refuses the connections a test switches off. */
class ULayoutTestRefusingSchema : public UEdGraphSchema_K2
{
	DECLARE_CLASS(ULayoutTestRefusingSchema, UEdGraphSchema_K2)
public:
	/** Refuse every connection that leaves a reroute knot. */
	static bool bRefuseFromKnots;
	/** Refuse every connection. */
	static bool bRefuseAll;
	virtual bool TryCreateConnection(UEdGraphPin* A, UEdGraphPin* B) const override;
};

/** Reaches the layout's private helpers. */
struct FSorvanixLayoutTestAccess
{
	static FLinearColor KeywordColorForTitle(const FString& Title) { return FSorvanixLayout::KeywordColorForTitle(Title); }
};

/** An object world with the class catalogue and an editor, and helpers that build graphs. */
class FLayoutTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite();
	void TearDown() override;

	/** The event graph of a fresh actor Blueprint. */
	UEdGraph* MakeEventGraph();
	/** A free-standing graph with the schema class (none when null). */
	UEdGraph* MakeGraph(UClass* SchemaClass);

	UK2Node_CallFunction* SpawnCall(UEdGraph* Graph, const TCHAR* ClassPath, const TCHAR* Function, int32 X = 0, int32 Y = 0);
	UK2Node_Event* SpawnEvent(UEdGraph* Graph, const TCHAR* EventName, int32 X = 0, int32 Y = 0);
	UK2Node_CustomEvent* SpawnCustomEvent(UEdGraph* Graph, const TCHAR* Name, int32 X = 0, int32 Y = 0);
	UK2Node_CallFunction* SpawnPrint(UEdGraph* Graph, int32 X = 0, int32 Y = 0);
	/** A test node with ExecIn/ExecOut exec pins ("execute", "then", "then_1", ...) and int pins ("In0", "Out0", ...). */
	ULayoutTestNode* AddTestNode(UEdGraph* Graph, int32 ExecIn, int32 ExecOut, int32 DataIn, int32 DataOut, int32 X = 0, int32 Y = 0, UClass* Class = nullptr);
	UEdGraphNode* AddComment(UEdGraph* Graph, int32 X, int32 Y, int32 Width, int32 Height);

	static UEdGraphPin* Pin(const UEdGraphNode* Node, const TCHAR* Name, EEdGraphPinDirection Direction = EGPD_MAX);
	/** Links two pins through the graph's schema; fails the test when refused. */
	static void Connect(UEdGraphPin* A, UEdGraphPin* B);
	/** Links two pins directly (graphs whose schema has no connection rules). */
	static void Link(UEdGraphPin* A, UEdGraphPin* B) { A->MakeLinkTo(B); }
	static bool AreLinked(const UEdGraphPin* A, const UEdGraphPin* B);

	static bool BoxesOverlap(const UEdGraphNode* A, const UEdGraphNode* B);
	/** Fails the test for every pair of the graph's nodes whose boxes overlap; Label names the case. */
	static void ExpectNoOverlaps(const UEdGraph* Graph, const char* Label = "");
	/** Whether the node's centre (estimated size) lies inside the node box of the comment. */
	static bool CentreInside(const UEdGraphNode* Node, const UEdGraphNode* Comment);
	static int32 CountNodesOfClass(const UEdGraph* Graph, const TCHAR* ClassName);
	/** Every node's position, by object name. */
	static TMap<FString, FIntPoint> Positions(const UEdGraph* Graph);

	UClass* ActorClass = nullptr;
};

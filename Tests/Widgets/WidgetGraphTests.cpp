/*
 * Drives the graph routes of FSorvanixModule against a Widget Blueprint's event graph: describing
 * it, inserting nodes, editing links and pin defaults, and compiling. Each route is called with a
 * JSON body naming the Blueprint by path. Node names returned by one insert feed the connect_from
 * or edit operations that follow, and the compile route's error count is the final check. A second
 * test covers events bound to a widget, which are offered only for widgets that are variables.
 */
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Blueprint/WidgetTree.h"
#include "WidgetBlueprint.h"
#include "WidgetTestWorld.h"

#include <gtest/gtest.h>

using namespace WidgetTest;

namespace
{
	// Extra is pasted inside the JSON object after "node", so it must begin with a comma or be
	// empty.
	FReply Insert(const UWidgetBlueprint* Blueprint, const TCHAR* Node, const FString& Extra = FString())
	{
		return Call(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT(R"({"blueprint":"%s","node":"%s"%s})"), *Blueprint->GetPathName(), Node, *Extra));
	}

	const UEdGraphPin* ThenPin(const UWidgetBlueprint* Blueprint, const FString& NodeName)
	{
		// Only the first ubergraph page is searched; returns the node's "then" output pin, or null
		// when no node has that name.
		for (const UEdGraphNode* Node : Blueprint->UbergraphPages[0]->Nodes)
		{
			if (Node->GetName() == NodeName)
			{
				return Node->FindPin(TEXT("then"), EGPD_Output);
			}
		}
		return nullptr;
	}

	/** The compile route's error count of the Blueprint; -1 when it did not answer success. */
	int32 CompileErrors(const UWidgetBlueprint* Blueprint)
	{
		const FReply Reply = Call(&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Blueprint->GetPathName()));
		// Starts at -1, so a reply without an "errors" number gives -1 and fails the comparison
		// against 0 in the tests.
		double Errors = -1;
		EXPECT_TRUE(Reply.Data() && Reply.Data()->TryGetNumberField(TEXT("errors"), Errors)) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_TEXT_EQ(Reply.DataText(TEXT("status")), TEXT("compiled"));
		// The count arrives as a JSON double and is truncated to an int.
		return (int32)Errors;
	}
}

TEST(WidgetGraphs, GraphToolsWorkOnTheEventGraph)
{
	UWidgetBlueprint* Blueprint = MakeWidgetBlueprint(TEXT("WBP_Graph"));
	const FReply Described = Call(&FSorvanixModule::HandleDescribeGraph, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Blueprint->GetPathName()));
	EXPECT_EQ(Described.Status, 200) << TCHAR_TO_UTF8(*Described.Body);

	const FReply Event = Insert(Blueprint, TEXT("Add Custom Event..."));
	ASSERT_EQ(Event.Status, 200) << TCHAR_TO_UTF8(*Event.Body);
	const FString EventName = Event.DataText(TEXT("node_name"));
	// connect_from wires the new node's input to the event's "then" pin as part of the insert.
	const FReply Wired = Insert(Blueprint, TEXT("Print String"), FString::Printf(TEXT(R"(,"connect_from":{"node":"%s","pin":"then"})"), *EventName));
	ASSERT_EQ(Wired.Status, 200) << TCHAR_TO_UTF8(*Wired.Body);
	// Exactly one link on the event's "then" pin shows that connect_from made a single connection.
	EXPECT_EQ(ThenPin(Blueprint, EventName)->LinkedTo.Num(), 1);

	const FReply Loose = Insert(Blueprint, TEXT("Print String"));
	ASSERT_EQ(Loose.Status, 200);
	const FString PrintName = Loose.DataText(TEXT("node_name"));
	// The first operation chains the wired Print String into the loose one, and the second sets
	// the loose one's InString default; both must succeed for the count to be 2.
	const FReply Edited = Call(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[
		{"action":"connect","source_node":"%s","source_pin":"then","target_node":"%s","target_pin":"execute"},
		{"action":"set_pin_default","node":"%s","pin":"InString","value":"hi"}]})"), *Blueprint->GetPathName(), *Wired.DataText(TEXT("node_name")), *PrintName, *PrintName));
	ASSERT_EQ(Edited.Status, 200) << TCHAR_TO_UTF8(*Edited.Body);
	EXPECT_EQ(Edited.Data()->GetNumberField(TEXT("operations_succeeded")), 2);
	EXPECT_EQ(CompileErrors(Blueprint), 0);
}

TEST(WidgetGraphs, BoundEventOfAVariableWidgetIsOfferedAndCompiles)
{
	UWidgetBlueprint* Blueprint = MakeWidgetBlueprint(TEXT("WBP_Bound"));
	const FString Root = Blueprint->WidgetTree->RootWidget->GetName();
	// Play is given no is_variable flag and Hidden is explicitly not a variable; the test expects
	// only Play's events to be offered.
	EditOk(Blueprint, FString::Printf(TEXT(R"([{"action":"add_widget","class":"Button","name":"Play","parent":"%s"},
		{"action":"add_widget","class":"Button","name":"Hidden","parent":"%s","is_variable":false}])"), *Root, *Root));
	const FReply Event = Insert(Blueprint, TEXT("On Clicked (Play)"));
	ASSERT_EQ(Event.Status, 200) << TCHAR_TO_UTF8(*Event.Body);
	// The insert must produce a bound event node for the button, not an ordinary custom event.
	EXPECT_TEXT_EQ(Event.DataText(TEXT("node_class")), TEXT("K2Node_ComponentBoundEvent"));
	const FReply Print = Insert(Blueprint, TEXT("Print String"), FString::Printf(TEXT(R"(,"connect_from":{"node":"%s","pin":"then"})"), *Event.DataText(TEXT("node_name"))));
	ASSERT_EQ(Print.Status, 200) << TCHAR_TO_UTF8(*Print.Body);
	EXPECT_EQ(CompileErrors(Blueprint), 0);
	// A widget that is no variable offers no events.
	EXPECT_NE(Insert(Blueprint, TEXT("On Clicked (Hidden)")).Status, 200);
}

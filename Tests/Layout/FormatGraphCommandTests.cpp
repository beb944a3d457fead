/*
 * Runs the format-graph command on a small Blueprint event graph in the editor. It checks that the
 * exec chain is laid out left to right, the loose node is moved clear, exactly one transaction
 * titled Format Graph is recorded, and undoing it restores every node's position without touching
 * the links. A null graph must record nothing.
 */
#include "LayoutTestFixture.h"

#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/Transactor.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "Layout/SorvanixFormatGraph.h"

TEST_F(FLayoutTest, FormatGraphIsOneUndoStepThatRestoresEveryPosition)
{
	UEdGraph* Graph = MakeEventGraph();
	UK2Node_Event* Event = SpawnEvent(Graph, TEXT("ReceiveBeginPlay"), 64, 64);
	UK2Node_CallFunction* First = SpawnPrint(Graph, 64, 64);
	UK2Node_CallFunction* Second = SpawnPrint(Graph, 64, 64);
	// The event and both prints start on one spot and the loose print overlaps them, so formatting
	// has to move nodes apart.
	UK2Node_CallFunction* Loose = SpawnPrint(Graph, 70, 90);
	Connect(Pin(Event, TEXT("then")), Pin(First, TEXT("execute")));
	Connect(Pin(First, TEXT("then")), Pin(Second, TEXT("execute")));
	// Positions are recorded by node name, so each node can be found again after undo.
	const TMap<FString, FIntPoint> Before = Positions(Graph);
	const int32 QueueBefore = GEditor->Trans->GetQueueLength();

	SorvanixFormatGraph::FormatGraphAsOneUndoStep(Graph);
	EXPECT_LT(Event->NodePosX, First->NodePosX);
	EXPECT_LT(First->NodePosX, Second->NodePosX);
	EXPECT_FALSE(BoxesOverlap(Loose, Event) || BoxesOverlap(Loose, First) || BoxesOverlap(Loose, Second));
	// Exactly one new entry in the transaction queue means the whole format is a single undo step.
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), QueueBefore + 1);
	EXPECT_TEXT_EQ(GEditor->Trans->GetUndoContext().Title.ToString(), TEXT("Format Graph"));

	ASSERT_TRUE(GEditor->UndoTransaction());
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		const FIntPoint* Old = Before.Find(Node->GetName());
		ASSERT_NE(Old, nullptr);
		EXPECT_EQ(Node->NodePosX, Old->X) << TCHAR_TO_UTF8(*Node->GetName());
		EXPECT_EQ(Node->NodePosY, Old->Y) << TCHAR_TO_UTF8(*Node->GetName());
	}
	// Undo took the layout back, not the wiring.
	EXPECT_TRUE(AreLinked(Pin(First, TEXT("then")), Pin(Second, TEXT("execute"))));

	// A null graph must be ignored without adding a transaction.
	SorvanixFormatGraph::FormatGraphAsOneUndoStep(nullptr);
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), QueueBefore + 1);
}

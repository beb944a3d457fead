/*
 * Tests the edit_graph handler end to end: request validation, the failure result of each
 * operation, refused deletions, non-atomic and atomic batches, undo and redo, name and link rules,
 * saving, and the in-process tool-error path. FPrintGraph builds an Actor Blueprint whose
 * BeginPlay event feeds one Print String while a second one stays unwired. Its Body and Edit
 * methods substitute the node names for {A}, {B} and {E} and post the batch through Call. Most
 * tests take snapshots of the graph's exported text, the package file, the dirty flag and the undo
 * depth before an edit and compare them afterwards.
 */
#include "EditTestWorld.h"
#include "SorvanTestBlueprintEvents.h"

#include "AnimGraphNodes.h"
#include "AnimGraphNode_SequencePlayer.h"
#include "Animation/AnimBlueprint.h"
#include "EdGraph/EdGraph.h"
#include "Editor.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_FunctionEntry.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "K2Node_Tunnel.h"
#include "AnimStateNodes.h"
#include "SorvanTestGraphs.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace EditTest;
using SorvanTestHandlers::GetStrings;

namespace
{
	/** An event graph with BeginPlay wired into one Print String and a second Print String unwired. */
	struct FPrintGraph
	{
		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		UEdGraphNode* Event = nullptr;
		// PrintA starts linked from Event's 'then'. PrintB has no links, which makes it the orphan
		// in the warning tests.
		UEdGraphNode* PrintA = nullptr;
		UEdGraphNode* PrintB = nullptr;

		// The positions 400,16 and 800,-48 are compared again later, to show that an edit moves no
		// node.
		explicit FPrintGraph(const TCHAR* Prefix = TEXT("BP_Edit"))
		{
			Blueprint = MakeActorBlueprint(Prefix);
			Graph = GetEventGraph(Blueprint);
			Event = Spawn(Graph, TEXT("Event BeginPlay"), 0, 0);
			PrintA = Spawn(Graph, TEXT("Print String"), 400, 16);
			PrintB = Spawn(Graph, TEXT("Print String"), 800, -48);
			// Halts the run if the link fails, because every test assumes Event→PrintA is wired.
			check(Link(Event, TEXT("then"), PrintA, TEXT("execute")));
		}

		/** An edit_graph body over the event graph; Operations is the JSON text of the array, with {A}, {B} and {E} for the node names. */
		FString Body(const FString& Operations, bool bAtomic = false) const
		{
			// Replaces each placeholder case-sensitively, in the order A, B, E. For example,
			// {"node":"{A}"} becomes {"node":"<PrintA's name>"}.
			FString Ops = Operations.Replace(TEXT("{A}"), *PrintA->GetName(), ESearchCase::CaseSensitive)
							  .Replace(TEXT("{B}"), *PrintB->GetName(), ESearchCase::CaseSensitive)
							  .Replace(TEXT("{E}"), *Event->GetName(), ESearchCase::CaseSensitive);
			// Operations is spliced in as raw text, so it must already be a JSON array. "atomic"
			// is appended only when it is requested, so otherwise the key is absent. For example,
			// Body("[]") gives {"blueprint":"<path>","graph":"EventGraph","operations":[]}.
			return FString::Printf(TEXT("{\"blueprint\":\"%s\",\"graph\":\"EventGraph\",\"operations\":%s%s}"), *Blueprint->GetPathName(), *Ops,
				bAtomic ? TEXT(",\"atomic\":true") : TEXT(""));
		}

		FReply Edit(const FString& Operations, bool bAtomic = false) const { return Call(&FSorvanixModule::HandleEditGraph, Body(Operations, bAtomic)); }
	};

	// Unwraps data.results into objects in operation order, so index i always answers operation i
	// in the tests below.
	TArray<TSharedPtr<FJsonObject>> GetResults(const FReply& Reply)
	{
		TArray<TSharedPtr<FJsonObject>> Results;
		for (const TSharedPtr<FJsonValue>& Value : Reply.Data()->GetArrayField(TEXT("results")))
		{
			Results.Add(Value->AsObject());
		}
		return Results;
	}

	// Returns the default text of an input pin. The pin must exist on the node, because the result
	// of FindPin is dereferenced directly.
	FString PinDefault(const UEdGraphNode* Node, const TCHAR* Pin)
	{
		return Node->FindPin(Pin, EGPD_Input)->GetDefaultAsString();
	}

	// True only when the named output pin lists the named input pin among its links. Both pins
	// must exist.
	bool IsLinked(const UEdGraphNode* From, const TCHAR* Output, const UEdGraphNode* To, const TCHAR* Input)
	{
		return From->FindPin(Output, EGPD_Output)->LinkedTo.Contains(To->FindPin(Input, EGPD_Input));
	}

	// Returns the first node in Graph that casts to TNode, or null when no node does.
	template <typename TNode>
	UEdGraphNode* FindNodeOfClass(const UEdGraph* Graph)
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (Cast<TNode>(Node))
			{
				return Node;
			}
		}
		return nullptr;
	}
}

TEST(EditGraphRequest, RequestFailuresAnswerTheirErrorsAndChangeNothing)
{
	FPrintGraph Fixture;
	const FString Path = Fixture.Blueprint->GetPathName();
	struct FCase
	{
		FString Body;
		int32 Status;
		const TCHAR* Code;
		FString Message;
	};
	const FCase Cases[] = {
		{TEXT("[]"), 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON")},
		{TEXT("{\"blueprint\":\"\",\"operations\":[]}"), 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string")},
		{TEXT("{\"operations\":[]}"), 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string")},
		{TEXT("{\"blueprint\":\"/Game/EditTests/BP_Nowhere\",\"operations\":[]}"), 404, TEXT("BLUEPRINT_NOT_FOUND"), TEXT("Blueprint not found: /Game/EditTests/BP_Nowhere")},
		{FString::Printf(TEXT("{\"blueprint\":\"%s\",\"graph\":\"NoSuchGraph\",\"operations\":[]}"), *Path), 404, TEXT("GRAPH_NOT_FOUND"), TEXT("Graph not found: NoSuchGraph")},
		{FString::Printf(TEXT("{\"blueprint\":\"%s\"}"), *Path), 400, TEXT("MISSING_FIELD"), TEXT("'operations' array is required")},
		{FString::Printf(TEXT("{\"blueprint\":\"%s\",\"operations\":\"connect\"}"), *Path), 400, TEXT("MISSING_FIELD"), TEXT("'operations' array is required")},
		// Engine content may be read and compiled but never edited or saved.
		{TEXT("{\"blueprint\":\"/Engine/EditorBlueprintResources/StandardMacros\",\"graph\":\"ForEachLoop\",\"operations\":[]}"), 403, TEXT("OUT_OF_SCOPE"),
			TEXT("Only /Game/ assets can be edited (got '/Engine/EditorBlueprintResources/StandardMacros')")},
	};
	// The snapshot is taken before any request, so that the final comparison shows none of the
	// failing requests changed the graph.
	const FString Before = ExportGraph(Fixture.Graph);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Body));
		const FReply Reply = Call(&FSorvanixModule::HandleEditGraph, Case.Body);
		// Each request must be answered exactly once, even when it fails early.
		EXPECT_EQ(Reply.Answers, 1);
		EXPECT_EQ(Reply.Status, Case.Status) << ToUtf8(Reply.Body);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message);
	}
	// None of the refused requests may leave an undo transaction behind.
	EXPECT_EQ(GetUndoDepth(), 0);
	EXPECT_TEXT_EQ(ExportGraph(Fixture.Graph), Before);

	// Cases[7] is the body that targets engine content. It is sent again here to read the
	// suggestions attached to its error.
	const FReply Engine = Call(&FSorvanixModule::HandleEditGraph, Cases[7].Body);
	EXPECT_TEXT_EQ(GetStrings(Engine.Error(), TEXT("suggestions")), TArray<FString>{TEXT("Engine, plugin, and script content is read-only via this tool")});
	UBlueprint* Macros = SorvanixUtils::FindBlueprint(TEXT("/Engine/EditorBlueprintResources/StandardMacros"));
	ASSERT_NE(Macros, nullptr);
	// The request was refused before it touched the asset, so the engine package is not marked
	// dirty.
	EXPECT_FALSE(Macros->GetOutermost()->IsDirty());
}

// Every failure an operation can meet, each a result of its own; the batch goes on past them.
TEST(EditGraphOperations, EachFailureIsReportedInItsResult)
{
	FPrintGraph Fixture;
	UAnimBlueprint* Anim = MakeAnimBlueprint(TEXT("ABP_EditFailures"));
	UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Anim);
	// The sequence player and the transition result are used by the animation-node failures at the
	// end of the test.
	UEdGraphNode* Player = SorvanTestGraphs::Place<UAnimGraphNode_SequencePlayer>(AnimGraph);
	UEdGraphNode* Result = SorvanTestGraphs::Place<UAnimGraphNode_TransitionResult>(AnimGraph);
	const FString Describe = TEXT("Use read_blueprint(mode=\"describe\") to see available node names");
	const FString PinHint = TEXT("Use read_blueprint(mode=\"t3d\") to see exact pin names");
	struct FCase
	{
		FString Operation;
		const TCHAR* Code;
		FString Error;
		int32 Suggestions;
	};
	const FString A = Fixture.PrintA->GetName();
	const FString E = Fixture.Event->GetName();
	// Suggestions is the number of hints each failure must carry; it is 0 where the error text
	// alone says enough. Where Error is empty, the wording comes from elsewhere and is checked by
	// prefix further down.
	const FCase Cases[] = {
		{TEXT("{\"node\":\"{A}\"}"), TEXT("MISSING_FIELD"), TEXT("'action' field is required"), 0},
		{TEXT("{\"action\":\"\"}"), TEXT("MISSING_FIELD"), TEXT("'action' field is required"), 0},
		{TEXT("\"not an object\""), TEXT("MISSING_FIELD"), TEXT("'action' field is required"), 0},
		{TEXT("{\"action\":\"connect\",\"source_node\":\"Nope\",\"source_pin\":\"then\",\"target_node\":\"Nada\",\"target_pin\":\"execute\"}"), TEXT("NODE_NOT_FOUND"), TEXT("Source node not found: Nope"), 1},
		{TEXT("{\"action\":\"disconnect\",\"source_node\":\"{E}\",\"source_pin\":\"then\",\"target_node\":\"Nada\",\"target_pin\":\"execute\"}"), TEXT("NODE_NOT_FOUND"), TEXT("Target node not found: Nada"), 1},
		{TEXT("{\"action\":\"connect\",\"source_node\":\"{E}\",\"source_pin\":\"execute\",\"target_node\":\"{A}\",\"target_pin\":\"then\"}"), TEXT("PIN_NOT_FOUND"), FString::Printf(TEXT("Source pin not found: %s.execute (output)"), *E), 1},
		{TEXT("{\"action\":\"connect\",\"source_node\":\"{E}\",\"source_pin\":\"then\",\"target_node\":\"{A}\",\"target_pin\":\"then\"}"), TEXT("PIN_NOT_FOUND"), FString::Printf(TEXT("Target pin not found: %s.then (input)"), *A), 1},
		{TEXT("{\"action\":\"connect\",\"source_node\":\"{E}\",\"source_pin\":\"then\",\"target_node\":\"{B}\",\"target_pin\":\"Duration\"}"), TEXT("CONNECTION_FAILED"), TEXT(""), 1},
		{TEXT("{\"action\":\"set_pin_default\",\"node\":\"Nope\",\"pin\":\"Duration\",\"value\":\"1\"}"), TEXT("NODE_NOT_FOUND"), TEXT("Node not found: Nope"), 1},
		{TEXT("{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"ReturnValue\",\"value\":\"1\"}"), TEXT("PIN_NOT_FOUND"), FString::Printf(TEXT("Pin not found: %s.ReturnValue (input)"), *A), 1},
		{TEXT("{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"Duration\",\"value\":\"abc\"}"), TEXT("INVALID_DEFAULT"), TEXT(""), 1},
		{TEXT("{\"action\":\"set_node_property\",\"node\":\"Nope\",\"property\":\"NodeComment\",\"value\":\"x\"}"), TEXT("NODE_NOT_FOUND"), TEXT("Node not found: Nope"), 0},
		{TEXT("{\"action\":\"set_node_property\",\"node\":\"{A}\",\"value\":\"x\"}"), TEXT("MISSING_FIELD"), TEXT("'property' is required for set_node_property"), 0},
		{TEXT("{\"action\":\"set_node_property\",\"node\":\"{A}\",\"property\":\"NoSuchField\",\"value\":\"x\"}"), TEXT("PROPERTY_NOT_FOUND"), TEXT("Property 'NoSuchField' not found on K2Node_CallFunction"), 1},
		{TEXT("{\"action\":\"set_node_property\",\"node\":\"{A}\",\"property\":\"NodePosX.Inner\",\"value\":\"x\"}"), TEXT("PROPERTY_NOT_FOUND"), TEXT("Property 'NodePosX' is not a struct; cannot descend into 'Inner'"), 1},
		{TEXT("{\"action\":\"set_node_property\",\"node\":\"{A}\",\"property\":\"..\",\"value\":\"x\"}"), TEXT("PROPERTY_NOT_FOUND"), TEXT("Property path '..' did not resolve"), 1},
		{TEXT("{\"action\":\"set_node_property\",\"node\":\"{A}\",\"property\":\"NodePosY\",\"value\":\"abc\"}"), TEXT("INVALID_PROPERTY_VALUE"), TEXT(""), 0},
		{TEXT("{\"action\":\"set_pin_visibility\",\"node\":\"Nope\",\"property\":\"PlayRate\"}"), TEXT("NODE_NOT_FOUND"), TEXT("Node not found: Nope"), 0},
		{TEXT("{\"action\":\"set_pin_visibility\",\"node\":\"{A}\"}"), TEXT("NOT_AN_ANIM_NODE"), FString::Printf(TEXT("set_pin_visibility only applies to animation nodes; '%s' is a K2Node_CallFunction"), *A), 0},
		{TEXT("{\"action\":\"delete_node\",\"node\":\"Nope\"}"), TEXT("NODE_NOT_FOUND"), TEXT("Node not found: Nope"), 1},
		{TEXT("{\"action\":\"explode\",\"node\":\"{A}\"}"), TEXT("UNKNOWN_ACTION"), TEXT("Unknown action: explode"), 1},
	};
	// Joins every case into one batch. Each operation gets a trailing comma, and the last comma is
	// then overwritten with ']', so the 21 cases make one valid JSON array of 21 operations.
	FString Operations = TEXT("[");
	for (const FCase& Case : Cases)
	{
		Operations += Case.Operation + TEXT(",");
	}
	Operations[Operations.Len() - 1] = TEXT(']');
	const FString Before = ExportGraph(Fixture.Graph);
	const FReply Reply = Fixture.Edit(Operations);
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	// Every case must fail; none of the operations may succeed or change the graph.
	EXPECT_EQ(Reply.Data()->GetIntegerField(TEXT("operations_failed")), int32(UE_ARRAY_COUNT(Cases)));
	EXPECT_EQ(Reply.Data()->GetIntegerField(TEXT("operations_succeeded")), 0);
	const TArray<TSharedPtr<FJsonObject>> Results = GetResults(Reply);
	ASSERT_EQ(Results.Num(), int32(UE_ARRAY_COUNT(Cases)));
	for (int32 Index = 0; Index < Results.Num(); ++Index)
	{
		const FCase& Case = Cases[Index];
		SCOPED_TRACE(ToUtf8(Case.Operation));
		EXPECT_FALSE(Results[Index]->GetBoolField(TEXT("success")));
		EXPECT_TEXT_EQ(Results[Index]->GetStringField(TEXT("error_code")), Case.Code);
		if (!Case.Error.IsEmpty())
		{
			EXPECT_TEXT_EQ(Results[Index]->GetStringField(TEXT("error")), Case.Error);
		}
		EXPECT_EQ(GetStrings(Results[Index], TEXT("suggestions")).Num(), Case.Suggestions);
		// A missing action leaves "action" out of the result.
		EXPECT_EQ(Results[Index]->HasField(TEXT("action")), Case.Operation.Contains(TEXT("\"action\":\"")) && !Case.Operation.Contains(TEXT("\"action\":\"\"")));
	}
	// Index 1 is the empty action string, which reads as a missing action, just like an absent
	// one.
	EXPECT_TEXT_EQ(Results[1]->GetStringField(TEXT("error")), TEXT("'action' field is required"));
	// These errors end with text the handler does not set itself, so only their prefixes are
	// checked.
	EXPECT_TRUE(Results[7]->GetStringField(TEXT("error")).StartsWith(TEXT("Connection failed: ")));
	EXPECT_TRUE(Results[10]->GetStringField(TEXT("error")).StartsWith(FString::Printf(TEXT("Invalid default for %s.Duration: "), *A)));
	// The suggestion names the pin's type, which is 'real' for Duration, and shows how struct
	// literals are written.
	EXPECT_TEXT_EQ(GetStrings(Results[10], TEXT("suggestions"))[0],
		TEXT("Pin type is 'real' \u2014 format the value to match. Struct pins use parenthesized literals, e.g. LinearColor: (R=1.000000,G=0.000000,B=0.000000,A=1.000000)"));
	EXPECT_TRUE(Results[16]->GetStringField(TEXT("error")).StartsWith(FString::Printf(TEXT("Could not set %s.NodePosY = 'abc': "), *A)));
	EXPECT_TEXT_EQ(GetStrings(Results[3], TEXT("suggestions")), TArray<FString>{Describe});
	EXPECT_TEXT_EQ(GetStrings(Results[5], TEXT("suggestions")), TArray<FString>{PinHint});
	// A batch whose operations all failed is still compiled and saved.
	EXPECT_TRUE(Reply.Data()->HasField(TEXT("compile_success")));
	EXPECT_FALSE(ReadPackageFile(Fixture.Blueprint).IsEmpty());
	// Failed operations left the nodes as they were (positions, pins, links).
	EXPECT_EQ(Fixture.PrintA->NodePosY, 16);
	// Carriage returns are stripped before comparing, so the check is not affected by how lines
	// end in the export, which is taken again after a save.
	EXPECT_TEXT_EQ(ExportGraph(Fixture.Graph).Replace(TEXT("\r"), TEXT("")), Before.Replace(TEXT("\r"), TEXT("")));

	// The animation-node failures, on an Animation Blueprint.
	const FString AnimBody = FString::Printf(TEXT("{\"blueprint\":\"%s\",\"operations\":["
												  "{\"action\":\"set_pin_visibility\",\"node\":\"%s\",\"property\":\"\"},"
												  "{\"action\":\"set_pin_visibility\",\"node\":\"%s\",\"property\":\"Speed\"},"
												  "{\"action\":\"set_pin_visibility\",\"node\":\"%s\",\"property\":\"bCanEnterTransition\",\"visible\":false}]}"),
		*Anim->GetPathName(), *Player->GetName(), *Player->GetName(), *Result->GetName());
	// Three set_pin_visibility failures: an empty property, a property the sequence player cannot
	// toggle, and a real pin on the transition result that cannot toggle visibility.
	const FReply AnimReply = Call(&FSorvanixModule::HandleEditGraph, AnimBody);
	ASSERT_EQ(AnimReply.Status, 200) << ToUtf8(AnimReply.Body);
	const TArray<TSharedPtr<FJsonObject>> AnimResults = GetResults(AnimReply);
	ASSERT_EQ(AnimResults.Num(), 3);
	EXPECT_TEXT_EQ(AnimResults[0]->GetStringField(TEXT("error")), TEXT("'property' is required for set_pin_visibility"));
	EXPECT_TEXT_EQ(AnimResults[1]->GetStringField(TEXT("error_code")), TEXT("PROPERTY_NOT_FOUND"));
	// The error lists the player's toggleable properties, in the order the handler reports them.
	EXPECT_TEXT_EQ(AnimResults[1]->GetStringField(TEXT("error")), FString::Printf(TEXT("No toggleable pin property 'Speed' on '%s'. Available: Sequence, PlayRate, bLoopAnimation, StartPosition"), *Player->GetName()));
	EXPECT_TEXT_EQ(AnimResults[2]->GetStringField(TEXT("error_code")), TEXT("PIN_NOT_TOGGLEABLE"));
	EXPECT_TEXT_EQ(AnimResults[2]->GetStringField(TEXT("error")), FString::Printf(TEXT("Pin 'bCanEnterTransition' on '%s' cannot toggle visibility"), *Result->GetName()));
}

// Nodes the editor never lets a user delete are refused, and nothing changes.
TEST(EditGraphOperations, DeleteRefusesNodesTheEditorKeeps)
{
	// EnsureWorld runs first because this test reads existing /Game assets rather than making
	// Blueprints of its own.
	EnsureWorld();
	struct FCase
	{
		const TCHAR* Blueprint;
		const TCHAR* Graph;
		UClass* NodeClass;
	};
	// A function entry, a macro tunnel, an animation root and a state-machine entry node: each
	// must be refused with NODE_NOT_DELETABLE.
	const FCase Cases[] = {
		{TEXT("/Game/Blueprints/BP_DemoActor"), TEXT("ApplyDamage"), UK2Node_FunctionEntry::StaticClass()},
		{TEXT("/Game/Blueprints/BP_DemoActor"), TEXT("PrintIfActive"), UK2Node_Tunnel::StaticClass()},
		{TEXT("/Game/Characters/ABP_Character"), TEXT("AnimGraph"), UAnimGraphNode_Root::StaticClass()},
		{TEXT("/Game/Characters/ABP_Character"), TEXT("AnimGraph/Locomotion"), UAnimStateEntryNode::StaticClass()},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Graph));
		UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(Case.Blueprint);
		ASSERT_NE(Blueprint, nullptr);
		UEdGraph* Graph = SorvanixUtils::FindGraph(Blueprint, Case.Graph);
		ASSERT_NE(Graph, nullptr);
		UEdGraphNode* Kept = nullptr;
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			// Keeps the last node of the class in the graph, skipping null entries.
			Kept = Node && Node->IsA(Case.NodeClass) ? Node : Kept;
		}
		ASSERT_NE(Kept, nullptr);
		const int32 Count = Graph->Nodes.Num();
		const FString FileBefore = ReadPackageFile(Blueprint);
		const FReply Reply = Call(&FSorvanixModule::HandleEditGraph,
			FString::Printf(TEXT("{\"blueprint\":\"%s\",\"graph\":\"%s\",\"operations\":[{\"action\":\"delete_node\",\"node\":\"%s\"}],\"atomic\":true}"),
				Case.Blueprint, Case.Graph, *Kept->GetName().ToLower()));
		ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
		const TArray<TSharedPtr<FJsonObject>> Results = GetResults(Reply);
		ASSERT_EQ(Results.Num(), 1);
		EXPECT_TEXT_EQ(Results[0]->GetStringField(TEXT("error_code")), TEXT("NODE_NOT_DELETABLE"));
		EXPECT_TEXT_EQ(Results[0]->GetStringField(TEXT("error")), FString::Printf(TEXT("Node '%s' cannot be deleted (the editor does not allow it)"), *Kept->GetName().ToLower()));
		EXPECT_EQ(Graph->Nodes.Num(), Count);
		EXPECT_TRUE(Graph->Nodes.Contains(Kept));
		// A refused delete neither marks the package dirty nor rewrites its file.
		EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
		EXPECT_TEXT_EQ(ReadPackageFile(Blueprint), FileBefore);
	}
}

// A batch with failures keeps what succeeded, compiles and saves; the failures change nothing.
TEST(EditGraphBatches, NonAtomicBatchKeepsTheValidDefaults)
{
	FPrintGraph Fixture;
	const FString Green = TEXT("(R=0.000000,G=1.000000,B=0.000000,A=1.000000)");
	const FString ColourBefore = PinDefault(Fixture.PrintA, TEXT("TextColor"));
	const FString DurationBefore = PinDefault(Fixture.PrintA, TEXT("Duration"));
	// The first and third values are invalid and the middle one is green, so only the middle
	// operation should take effect.
	const FReply Reply = Fixture.Edit(FString::Printf(TEXT("["
														   "{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"TextColor\",\"value\":\"not-a-color\"},"
														   "{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"TextColor\",\"value\":\"%s\"},"
														   "{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"Duration\",\"value\":\"abc\"}]"),
		*Green));
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	const TSharedPtr<FJsonObject> Data = Reply.Data();
	EXPECT_EQ(Data->GetIntegerField(TEXT("operations_succeeded")), 1);
	EXPECT_EQ(Data->GetIntegerField(TEXT("operations_failed")), 2);
	const TArray<TSharedPtr<FJsonObject>> Results = GetResults(Reply);
	ASSERT_EQ(Results.Num(), 3);
	EXPECT_TEXT_EQ(Results[0]->GetStringField(TEXT("error_code")), TEXT("INVALID_DEFAULT"));
	EXPECT_TRUE(Results[1]->GetBoolField(TEXT("success")));
	// previous_value is the pin's default text from before the batch, captured at the start of the
	// test.
	EXPECT_TEXT_EQ(Results[1]->GetStringField(TEXT("previous_value")), ColourBefore);
	EXPECT_TEXT_EQ(Results[1]->GetStringField(TEXT("new_value")), Green);
	EXPECT_TEXT_EQ(Results[2]->GetStringField(TEXT("error_code")), TEXT("INVALID_DEFAULT"));
	EXPECT_TEXT_EQ(PinDefault(Fixture.PrintA, TEXT("TextColor")), Green);
	EXPECT_TEXT_EQ(PinDefault(Fixture.PrintA, TEXT("Duration")), DurationBefore);
	EXPECT_TRUE(Data->GetBoolField(TEXT("compile_success")));
	EXPECT_TRUE(Data->HasField(TEXT("compile_messages")));
	// "saved" appears only when the save fails, as ReadOnlyPackageFileIsReportedAsNotSaved shows,
	// and "rolled_back" only for an atomic batch that rolled back.
	EXPECT_FALSE(Data->HasField(TEXT("saved")));
	EXPECT_FALSE(Data->HasField(TEXT("rolled_back")));
	// Saved: the file holds the new colour and the package is clean again.
	EXPECT_TRUE(ReadPackageFile(Fixture.Blueprint).Contains(TEXT("G=1.000000")));
	EXPECT_FALSE(Fixture.Blueprint->GetOutermost()->IsDirty());
	// The whole batch is one undo transaction, however many of its operations succeeded.
	EXPECT_EQ(GetUndoDepth(), 1);
}

// A rolled-back batch leaves the package file, the graph's text, the unsaved state and the undo history as they were.
TEST(EditGraphBatches, AtomicBatchRestoresEverything)
{
	FPrintGraph Fixture;
	// An empty batch saves the package first, so there is a file on disk to compare against after
	// the rollback.
	ASSERT_TRUE(Fixture.Edit(TEXT("[]")).Data().IsValid());
	const FString FileBefore = ReadPackageFile(Fixture.Blueprint);
	ASSERT_FALSE(FileBefore.IsEmpty());
	const FString GraphBefore = ExportGraph(Fixture.Graph);
	const int32 DepthBefore = GetUndoDepth();
	const int32 NodesBefore = Fixture.Graph->Nodes.Num();

	// Seven operations of every kind, with only the first and the last invalid. In atomic mode the
	// five operations that succeeded are undone as well.
	const FReply Reply = Fixture.Edit(TEXT("["
										   "{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"TextColor\",\"value\":\"not-a-color\"},"
										   "{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"TextColor\",\"value\":\"(R=0.000000,G=1.000000,B=0.000000,A=1.000000)\"},"
										   "{\"action\":\"connect\",\"source_node\":\"{A}\",\"source_pin\":\"then\",\"target_node\":\"{B}\",\"target_pin\":\"execute\"},"
										   "{\"action\":\"set_node_property\",\"node\":\"{B}\",\"property\":\"NodeComment\",\"value\":\"changed\"},"
										   "{\"action\":\"disconnect\",\"source_node\":\"{E}\",\"source_pin\":\"then\",\"target_node\":\"{A}\",\"target_pin\":\"execute\"},"
										   "{\"action\":\"delete_node\",\"node\":\"{B}\"},"
										   "{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"Duration\",\"value\":\"abc\"}]"),
		true);
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	const TSharedPtr<FJsonObject> Data = Reply.Data();
	EXPECT_TRUE(Data->GetBoolField(TEXT("rolled_back")));
	EXPECT_EQ(Data->GetIntegerField(TEXT("operations_succeeded")), 0);
	// Results are still reported per operation, so index 1 shows success even though it was rolled
	// back, while operations_succeeded reads 0.
	EXPECT_EQ(Data->GetIntegerField(TEXT("operations_failed")), 2);
	EXPECT_TEXT_EQ(Data->GetStringField(TEXT("message")), TEXT("atomic mode: 2 operation(s) failed; all changes rolled back, graph unchanged. Fix the failing operations and resend the full batch."));
	const TArray<TSharedPtr<FJsonObject>> Results = GetResults(Reply);
	ASSERT_EQ(Results.Num(), 7);
	EXPECT_TRUE(Results[1]->GetBoolField(TEXT("success")));
	// A batch that was rolled back is neither compiled nor reported as compiled.
	EXPECT_FALSE(Data->HasField(TEXT("compile_success")));

	EXPECT_EQ(Fixture.Graph->Nodes.Num(), NodesBefore);
	// PrintB was deleted by operation 5 and must be valid again after the rollback: the same
	// pointer, not a new node.
	EXPECT_TRUE(IsValid(Fixture.PrintB));
	EXPECT_TRUE(IsLinked(Fixture.Event, TEXT("then"), Fixture.PrintA, TEXT("execute")));
	EXPECT_FALSE(IsLinked(Fixture.PrintA, TEXT("then"), Fixture.PrintB, TEXT("execute")));
	EXPECT_TEXT_EQ(ExportGraph(Fixture.Graph), GraphBefore);
	EXPECT_TEXT_EQ(ReadPackageFile(Fixture.Blueprint), FileBefore);
	// The rollback leaves no undo entry behind.
	EXPECT_EQ(GetUndoDepth(), DepthBefore);
	EXPECT_FALSE(Fixture.Blueprint->GetOutermost()->IsDirty());
}

// Each deleted node changes the Blueprint's structure; a batch of deletions refreshes the Blueprint
// and compiles it once, after its last operation.
TEST(EditGraphBatches, DeletionsRefreshAndCompileOnce)
{
	FPrintGraph Fixture;
	// A third print, so that the batch deletes three nodes.
	const UEdGraphNode* PrintC = Spawn(Fixture.Graph, TEXT("Print String"), 1200, 0);
	const int32 DepthBefore = GetUndoDepth();
	FSorvanBlueprintEventCounter Counter(Fixture.Blueprint);
	// Three deletions, plus a pin edit on PrintB made before it is deleted. All four must succeed,
	// and only the event node remains.
	const FReply Reply = Fixture.Edit(FString::Printf(TEXT("[{\"action\":\"delete_node\",\"node\":\"{A}\"},{\"action\":\"set_pin_default\",\"node\":\"{B}\",\"pin\":\"Duration\",\"value\":\"4.0\"},")
		TEXT("{\"action\":\"delete_node\",\"node\":\"{B}\"},{\"action\":\"delete_node\",\"node\":\"%s\"}]"), *PrintC->GetName()));
	ASSERT_EQ(Reply.Data()->GetIntegerField(TEXT("operations_succeeded")), 4) << ToUtf8(Reply.Body);
	// Three deletions still produce a single refresh and a single compile.
	EXPECT_EQ(Counter.Refreshes, 1);
	EXPECT_EQ(Counter.Compiles, 1);
	EXPECT_EQ(Fixture.Graph->Nodes.Num(), 1);
	EXPECT_EQ(GetUndoDepth(), DepthBefore + 1);
}

// Every editing path is one undo step that redo brings back.
TEST(EditGraphUndo, EachActionUndoesAndRedoes)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Operation;
	};
	const FCase Cases[] = {
		{TEXT("connect"), TEXT("{\"action\":\"connect\",\"source_node\":\"{A}\",\"source_pin\":\"then\",\"target_node\":\"{B}\",\"target_pin\":\"execute\"}")},
		{TEXT("disconnect"), TEXT("{\"action\":\"disconnect\",\"source_node\":\"{E}\",\"source_pin\":\"then\",\"target_node\":\"{A}\",\"target_pin\":\"execute\"}")},
		{TEXT("set_pin_default"), TEXT("{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"InString\",\"value\":\"Changed\"}")},
		{TEXT("set_node_property"), TEXT("{\"action\":\"set_node_property\",\"node\":\"{A}\",\"property\":\"NodeComment\",\"value\":\"\\\"noted\\\"\"}")},
		{TEXT("delete_node"), TEXT("{\"action\":\"delete_node\",\"node\":\"{B}\"}")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Name));
		// A fresh fixture is built for each case, so the single edit is the only undo step to
		// revert.
		FPrintGraph Fixture;
		const FString Before = ExportGraph(Fixture.Graph);
		const int32 Count = Fixture.Graph->Nodes.Num();
		const FReply Reply = Fixture.Edit(FString::Printf(TEXT("[%s]"), Case.Operation));
		ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
		ASSERT_EQ(Reply.Data()->GetIntegerField(TEXT("operations_succeeded")), 1) << ToUtf8(Reply.Body);
		EXPECT_FALSE(GetResults(Reply)[0]->HasField(TEXT("warning"))) << "a change that was made needs no warning";
		const FString After = ExportGraph(Fixture.Graph);
		// Asserting that the export changed ensures that the undo comparison below actually proves
		// something.
		ASSERT_FALSE(After.Equals(Before, ESearchCase::CaseSensitive));
		ASSERT_EQ(GetUndoDepth(), 1);
		ASSERT_TRUE(Undo());
		EXPECT_TEXT_EQ(ExportGraph(Fixture.Graph), Before);
		EXPECT_EQ(Fixture.Graph->Nodes.Num(), Count);
		ASSERT_TRUE(Redo());
		EXPECT_TEXT_EQ(ExportGraph(Fixture.Graph), After);
	}

	// Showing an animation node's optional pin, on an Animation Blueprint.
	UAnimBlueprint* Anim = MakeAnimBlueprint(TEXT("ABP_EditUndo"));
	UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Anim);
	UEdGraphNode* Player = SorvanTestGraphs::Place<UAnimGraphNode_SequencePlayer>(AnimGraph);
	// Clears the editor's transaction buffer, so the visibility change is the only transaction
	// that Undo can revert.
	GEditor->ResetTransaction(FText::GetEmpty());
	// PlayRate starts hidden, so no pin exists until the property is shown.
	ASSERT_EQ(Player->FindPin(TEXT("PlayRate")), nullptr);
	const FString Before = ExportGraph(AnimGraph);
	// The action and the property are written in mixed and lower case. Both are matched regardless
	// of case, and the result echoes the property exactly as it was sent.
	const FReply Reply = Call(&FSorvanixModule::HandleEditGraph,
		FString::Printf(TEXT("{\"blueprint\":\"%s\",\"operations\":[{\"action\":\"Set_Pin_Visibility\",\"node\":\"%s\",\"property\":\"playrate\",\"visible\":true}]}"),
			*Anim->GetPathName(), *Player->GetName()));
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	const TArray<TSharedPtr<FJsonObject>> Results = GetResults(Reply);
	ASSERT_TRUE(Results[0]->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	EXPECT_TEXT_EQ(Results[0]->GetStringField(TEXT("property")), TEXT("playrate"));
	EXPECT_TRUE(Results[0]->GetBoolField(TEXT("visible")));
	EXPECT_NE(Player->FindPin(TEXT("PlayRate")), nullptr);
	ASSERT_TRUE(Undo());
	EXPECT_EQ(Player->FindPin(TEXT("PlayRate")), nullptr);
	EXPECT_TEXT_EQ(ExportGraph(AnimGraph), Before);
	ASSERT_TRUE(Redo());
	EXPECT_NE(Player->FindPin(TEXT("PlayRate")), nullptr);
}

TEST(EditGraphOperations, NamesActionsAndLinksFollowTheEditorsRules)
{
	FPrintGraph Fixture;
	// Positions are recorded before the edit; the event's come from wherever Spawn placed it.
	const int32 Positions[][2] = {{Fixture.Event->NodePosX, Fixture.Event->NodePosY}, {400, 16}, {800, -48}};
	// Capitals in the action and the node name; a title names nothing; unlinked pins disconnect fine.
	const FReply Reply = Fixture.Edit(FString::Printf(TEXT("["
														   "{\"action\":\"CONNECT\",\"source_node\":\"%s\",\"source_pin\":\"THEN\",\"target_node\":\"{B}\",\"target_pin\":\"execute\"},"
														   "{\"action\":\"disconnect\",\"source_node\":\"{E}\",\"source_pin\":\"then\",\"target_node\":\"{B}\",\"target_pin\":\"execute\"},"
														   "{\"action\":\"set_pin_default\",\"node\":\"Print String\",\"pin\":\"InString\",\"value\":\"x\"},"
														   "{\"action\":\"delete_node\",\"node\":\"{B}\"},"
														   "{\"action\":\"set_pin_default\",\"node\":\"{B}\",\"pin\":\"InString\",\"value\":\"x\"},"
														   "{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"Duration\",\"value\":2.5}]"),
		*Fixture.PrintA->GetName().ToUpper()));
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	const TArray<TSharedPtr<FJsonObject>> Results = GetResults(Reply);
	// Operation 1 disconnects a pair that was never linked, because operation 0 linked A to B, not
	// E to B. Operation 2 names a node by its title, which does not match any node name.
	ASSERT_EQ(Results.Num(), 6);
	EXPECT_TRUE(Results[0]->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	EXPECT_TEXT_EQ(Results[0]->GetStringField(TEXT("action")), TEXT("CONNECT"));
	// A number, as the agent's validator lets it through, is the value's text.
	EXPECT_TRUE(Results[5]->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	// Only the prefix is checked, because the stored default may carry more digits than 2.5.
	EXPECT_TRUE(Results[5]->GetStringField(TEXT("new_value")).StartsWith(TEXT("2.5"))) << ToUtf8(Reply.Body);
	EXPECT_TRUE(Results[1]->GetBoolField(TEXT("success")));
	// A disconnect that found no link says so rather than report a change.
	EXPECT_TEXT_EQ(Results[1]->GetStringField(TEXT("warning")),
		FString::Printf(TEXT("%s.then and %s.execute were not linked; nothing was disconnected"), *Fixture.Event->GetName(), *Fixture.PrintB->GetName()));
	EXPECT_FALSE(Results[0]->HasField(TEXT("warning")));
	EXPECT_TEXT_EQ(Results[2]->GetStringField(TEXT("error_code")), TEXT("NODE_NOT_FOUND"));
	EXPECT_TRUE(Results[3]->GetBoolField(TEXT("success")));
	// Operation 4 names the node deleted by operation 3, so later operations see earlier
	// deletions.
	EXPECT_TEXT_EQ(Results[4]->GetStringField(TEXT("error")), FString::Printf(TEXT("Node not found: %s"), *Fixture.PrintB->GetName()));
	EXPECT_FALSE(Fixture.Graph->Nodes.Contains(Fixture.PrintB));
	// Edits move no node.
	EXPECT_EQ(Fixture.Event->NodePosX, Positions[0][0]);
	EXPECT_EQ(Fixture.PrintA->NodePosX, Positions[1][0]);
	EXPECT_EQ(Fixture.PrintA->NodePosY, Positions[1][1]);
}

TEST(EditGraphOperations, ObjectPinsAndNodePropertiesFollowTheirValues)
{
	FPrintGraph Fixture;
	UEdGraphNode* Spawner = Spawn(Fixture.Graph, TEXT("Spawn Actor from Class"), 1200, 304);
	UEdGraphPin* ClassPin = Spawner->FindPin(TEXT("Class"), EGPD_Input);
	ASSERT_NE(ClassPin, nullptr);
	const FString Name = Spawner->GetName();
	// The first operation sets Actor. The second names a class that does not exist. The third puts
	// text into an integer property. The fourth clears the pin with a lowercase 'none'.
	const FReply Reply = Fixture.Edit(FString::Printf(TEXT("["
														   "{\"action\":\"set_pin_default\",\"node\":\"%s\",\"pin\":\"Class\",\"value\":\"/Script/Engine.Actor\"},"
														   "{\"action\":\"set_pin_default\",\"node\":\"%s\",\"pin\":\"Class\",\"value\":\"/Script/Engine.NoSuchClass\"},"
														   "{\"action\":\"set_node_property\",\"node\":\"{A}\",\"property\":\"NodePosY\",\"value\":\"not a number\"},"
														   "{\"action\":\"set_pin_default\",\"node\":\"%s\",\"pin\":\"Class\",\"value\":\"none\"}]"),
		*Name, *Name, *Name));
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	const TArray<TSharedPtr<FJsonObject>> Results = GetResults(Reply);
	ASSERT_EQ(Results.Num(), 4);
	EXPECT_TRUE(Results[0]->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	EXPECT_TEXT_EQ(Results[1]->GetStringField(TEXT("error")),
		FString::Printf(TEXT("Invalid default for %s.Class: Object not found: '/Script/Engine.NoSuchClass' (expected a full object path, or 'None' to clear)"), *Name));
	// A refused property value leaves the property as it was.
	EXPECT_TEXT_EQ(Results[2]->GetStringField(TEXT("error_code")), TEXT("INVALID_PROPERTY_VALUE"));
	EXPECT_EQ(Fixture.PrintA->NodePosY, 16);
	EXPECT_TRUE(Results[3]->GetBoolField(TEXT("success")));
	// The first operation's class is still in place when the fourth runs, because the second
	// operation was refused.
	EXPECT_TEXT_EQ(Results[3]->GetStringField(TEXT("previous_value")), Results[0]->GetStringField(TEXT("new_value")));
	// After the clear, the pin holds no object.
	EXPECT_EQ(ClassPin->DefaultObject, nullptr);
}

TEST(EditGraphWarnings, EmptyBatchesCompileSaveAndWarn)
{
	FPrintGraph Fixture;
	const FReply Reply = Fixture.Edit(TEXT("[]"));
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	const TSharedPtr<FJsonObject> Data = Reply.Data();
	EXPECT_EQ(Data->GetIntegerField(TEXT("operations_succeeded")), 0);
	EXPECT_EQ(Data->GetIntegerField(TEXT("operations_failed")), 0);
	EXPECT_FALSE(ReadPackageFile(Fixture.Blueprint).IsEmpty());
	// The unwired Print String is an orphan; nothing is unreachable.
	const TArray<FString> Orphans = GetStrings(Data, TEXT("orphaned_node_warnings"));
	// Only PrintB is reported, because Event and PrintA are linked to each other.
	ASSERT_EQ(Orphans.Num(), 1);
	EXPECT_TRUE(Orphans[0].StartsWith(FString::Printf(TEXT("ORPHANED NODE: '%s' ("), *Fixture.PrintB->GetName())));
	EXPECT_FALSE(Data->HasField(TEXT("unreachable_node_warnings")));

	// Wiring B after A and cutting A from the event leaves one dead path of two nodes.
	const FReply Cut = Fixture.Edit(TEXT("["
										 "{\"action\":\"connect\",\"source_node\":\"{A}\",\"source_pin\":\"then\",\"target_node\":\"{B}\",\"target_pin\":\"execute\"},"
										 "{\"action\":\"disconnect\",\"source_node\":\"{E}\",\"source_pin\":\"then\",\"target_node\":\"{A}\",\"target_pin\":\"execute\"}]"));
	ASSERT_EQ(Cut.Status, 200) << ToUtf8(Cut.Body);
	const TArray<FString> Unreachable = GetStrings(Cut.Data(), TEXT("unreachable_node_warnings"));
	ASSERT_EQ(Unreachable.Num(), 1) << ToUtf8(Cut.Body);
	// The dead path's head is PrintA, with PrintB as its one downstream node.
	EXPECT_TRUE(Unreachable[0].Contains(FString::Printf(TEXT("exec input 'execute' of '%s'"), *Fixture.PrintA->GetName())));
	EXPECT_TRUE(Unreachable[0].Contains(TEXT(" and 1 downstream node(s) can never execute.")));
	// The event lost its only link and becomes the orphan. PrintB, now linked from PrintA, is no
	// longer one.
	EXPECT_TEXT_EQ(GetStrings(Cut.Data(), TEXT("orphaned_node_warnings")),
		TArray<FString>{FString::Printf(TEXT("ORPHANED NODE: '%s' (Event BeginPlay) has no connections \u2014 consider deleting it with edit_blueprint delete_node"),
			*Fixture.Event->GetName())});
}

// A save that fails is reported in the reply; the edit stays in memory.
TEST(EditGraphSaving, ReadOnlyPackageFileIsReportedAsNotSaved)
{
	FPrintGraph Fixture;
	// An empty batch first writes the package, so that its file exists and can be made read-only.
	ASSERT_TRUE(Fixture.Edit(TEXT("[]")).Data().IsValid());
	const FString File = GetPackageFile(Fixture.Blueprint);
	const FString Saved = ReadPackageFile(Fixture.Blueprint);
	ASSERT_FALSE(Saved.IsEmpty());
	// Mode 0444 makes the file read-only for every user. The mode is put back to 0644 straight
	// after the edit, before any assertion could return early.
	ASSERT_EQ(::chmod(TCHAR_TO_UTF8(*File), 0444), 0);

	const FReply Reply = Fixture.Edit(TEXT("[{\"action\":\"set_pin_default\",\"node\":\"{A}\",\"pin\":\"InString\",\"value\":\"Kept in memory\"}]"));
	::chmod(TCHAR_TO_UTF8(*File), 0644);
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	const TSharedPtr<FJsonObject> Data = Reply.Data();
	EXPECT_EQ(Data->GetIntegerField(TEXT("operations_succeeded")), 1);
	ASSERT_TRUE(Data->HasField(TEXT("saved"))) << ToUtf8(Reply.Body);
	EXPECT_FALSE(Data->GetBoolField(TEXT("saved")));
	EXPECT_TRUE(Data->GetStringField(TEXT("save_error")).Contains(TEXT("read-only"))) << ToUtf8(Reply.Body);
	// The failed save leaves the package dirty and the edit in memory, while the file on disk
	// still holds the earlier save.
	EXPECT_TRUE(Fixture.Blueprint->GetOutermost()->IsDirty());
	EXPECT_TEXT_EQ(PinDefault(Fixture.PrintA, TEXT("InString")), TEXT("Kept in memory"));
	EXPECT_TEXT_EQ(ReadPackageFile(Fixture.Blueprint), Saved);
}

// A struct value that the importer complains about after reading some of its fields keeps none of them;
// a dotted path reaches a field of the runtime struct.
TEST(EditGraphOperations, RefusedPropertyValueKeepsThePreviousValue)
{
	UAnimBlueprint* Anim = MakeAnimBlueprint(TEXT("ABP_EditProperty"));
	UEdGraphNode* Player = SorvanTestGraphs::Place<UAnimGraphNode_SequencePlayer>(SorvanixUtils::FindAnimGraph(Anim));
	const FProperty* NodeProperty = Player->GetClass()->FindPropertyByName(TEXT("Node"));
	ASSERT_NE(NodeProperty, nullptr);
	auto ExportNode = [&]()
	{
		FString Text;
		// Exports the node's runtime struct as text, so the states before and after an edit can be
		// compared as strings.
		NodeProperty->ExportTextItem_Direct(Text, NodeProperty->ContainerPtrToValuePtr<void>(Player), nullptr, Player, 0);
		return Text;
	};
	const FString Before = ExportNode();
	auto SetProperty = [&](const TCHAR* Path, const TCHAR* Value)
	{
		return Call(&FSorvanixModule::HandleEditGraph,
			FString::Printf(TEXT("{\"blueprint\":\"%s\",\"operations\":[{\"action\":\"set_node_property\",\"node\":\"%s\",\"property\":\"%s\",\"value\":\"%s\"}]}"),
				*Anim->GetPathName(), *Player->GetName(), Path, Value));
	};
	// PlayRate is a real field and NoSuchField is not. The refused import must also leave PlayRate
	// as it was.
	const FReply Refused = SetProperty(TEXT("Node"), TEXT("(PlayRate=3.000000,NoSuchField=1)"));
	ASSERT_EQ(Refused.Status, 200) << ToUtf8(Refused.Body);
	const TSharedPtr<FJsonObject> Failure = GetResults(Refused)[0];
	EXPECT_TEXT_EQ(Failure->GetStringField(TEXT("error_code")), TEXT("INVALID_PROPERTY_VALUE"));
	EXPECT_TRUE(Failure->GetStringField(TEXT("error")).Contains(TEXT("NoSuchField"))) << ToUtf8(Refused.Body);
	EXPECT_TEXT_EQ(ExportNode(), Before);

	const FReply Accepted = SetProperty(TEXT("Node.PlayRate"), TEXT("2.5"));
	const TSharedPtr<FJsonObject> Success = GetResults(Accepted)[0];
	EXPECT_TRUE(Success->GetBoolField(TEXT("success"))) << ToUtf8(Accepted.Body);
	EXPECT_TEXT_EQ(Success->GetStringField(TEXT("property")), TEXT("Node.PlayRate"));
	EXPECT_TEXT_EQ(Success->GetStringField(TEXT("new_value")), TEXT("2.5"));
	// Only PlayRate may differ from the original export. The expected text assumes that the
	// default export contains PlayRate=1.000000.
	EXPECT_TEXT_EQ(ExportNode(), Before.Replace(TEXT("PlayRate=1.000000"), TEXT("PlayRate=2.500000")));
}

// The agent's body (an empty "graph", no "atomic") through the in-process call: a batch with a failed
// operation comes back as a tool error, a clean one as it is.
TEST(EditGraphInProcess, AFailedOperationMarksTheToolResultAsAnError)
{
	FPrintGraph Fixture;
	// ExecuteHandlerDirect answers with text rather than an HTTP reply, so the test inspects the
	// string's first characters.
	FSorvanixModule Module;
	auto Run = [&](const FString& Operations)
	{
		TSharedPtr<FJsonObject> Body;
		// The Blueprint is given by its short name and the graph is empty, as in the agent's body.
		// The clean batch below shows that this is accepted.
		const FString Json = FString::Printf(TEXT("{\"blueprint\":\"%s\",\"graph\":\"\",\"operations\":%s}"), *Fixture.Blueprint->GetName(), *Operations);
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Json), Body);
		return Module.ExecuteHandlerDirect(&FSorvanixModule::HandleEditGraph, Body);
	};
	const FString Failed = Run(TEXT("[{\"action\":\"delete_node\",\"node\":\"Nope\"}]"));
	// A single failed operation turns the whole answer into a tool error.
	EXPECT_TRUE(Failed.StartsWith(TEXT("<tool_use_error>"), ESearchCase::CaseSensitive)) << ToUtf8(Failed);
	const FString Clean = Run(FString::Printf(TEXT("[{\"action\":\"set_pin_default\",\"node\":\"%s\",\"pin\":\"InString\",\"value\":\"ok\"}]"), *Fixture.PrintA->GetName()));
	// A batch with no failures comes back as a plain JSON object, and its edit is applied.
	EXPECT_TRUE(Clean.StartsWith(TEXT("{"), ESearchCase::CaseSensitive)) << ToUtf8(Clean);
	EXPECT_TEXT_EQ(PinDefault(Fixture.PrintA, TEXT("InString")), TEXT("ok"));
}

// A custom event's name is a member's name: renaming the event through its property takes no name
// another member holds in any letter case, and the event keeps its own.
TEST(EditGraphOperations, ACustomEventIsNotRenamedToAnotherMembersName)
{
	UBlueprint* Blueprint = MakeActorBlueprint(TEXT("BP_RenameEvent"));
	// A float member variable named Gauge occupies the name that the rename will try to take.
	FEdGraphPinType Float;
	Float.PinCategory = UEdGraphSchema_K2::PC_Real;
	Float.PinSubCategory = UEdGraphSchema_K2::PC_Float;
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Gauge")), Float, FString()));
	UK2Node_CustomEvent* Event = SorvanTestGraphs::Place<UK2Node_CustomEvent>(GetEventGraph(Blueprint));
	Event->CustomFunctionName = FName(TEXT("OnFilled"));
	// The lowercase 'gauge' must still clash with the variable 'Gauge'.
	const FReply Reply = Call(&FSorvanixModule::HandleEditGraph, FString::Printf(
		TEXT("{\"blueprint\":\"%s\",\"operations\":[{\"action\":\"set_node_property\",\"node\":\"%s\",\"property\":\"CustomFunctionName\",\"value\":\"gauge\"}]}"),
		*Blueprint->GetPathName(), *Event->GetName()));
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	const TSharedPtr<FJsonObject> Failure = GetResults(Reply)[0];
	EXPECT_TEXT_EQ(Failure->GetStringField(TEXT("error_code")), TEXT("INVALID_NAME"));
	EXPECT_TEXT_EQ(Failure->GetStringField(TEXT("error")), TEXT("Invalid name 'gauge': the Blueprint already has the variable 'Gauge'"));
	// The refused rename leaves the event's own name in place.
	EXPECT_TEXT_EQ(Event->CustomFunctionName.ToString(), TEXT("OnFilled"));
}

// One batch renaming several events: each rename is checked against the names the batch's earlier
// operations gave or freed (a rename, a deleted event).
TEST(EditGraphOperations, RenamesInOneBatchSeeTheNamesEarlierOperationsGaveOrFreed)
{
	UBlueprint* Blueprint = MakeActorBlueprint(TEXT("BP_RenameEvents"));
	UK2Node_CustomEvent* Events[3];
	const TCHAR* Names[] = {TEXT("First"), TEXT("Second"), TEXT("Third")};
	for (int32 Index = 0; Index < 3; ++Index)
	{
		Events[Index] = SorvanTestGraphs::Place<UK2Node_CustomEvent>(GetEventGraph(Blueprint));
		Events[Index]->CustomFunctionName = FName(Names[Index]);
	}
	// Builds a set_node_property operation that renames the event through CustomFunctionName.
	const auto Rename = [](const UK2Node_CustomEvent* Event, const TCHAR* Name)
	{
		return FString::Printf(TEXT("{\"action\":\"set_node_property\",\"node\":\"%s\",\"property\":\"CustomFunctionName\",\"value\":\"%s\"}"), *Event->GetName(), Name);
	};
	// First takes a new name, Second takes First's old one, Third is refused First's new one, and
	// once Second is deleted Third takes the name Second held.
	const FString Operations = FString::Join(TArray<FString>{Rename(Events[0], TEXT("Opening")), Rename(Events[1], TEXT("first")), Rename(Events[2], TEXT("OPENING")),
		FString::Printf(TEXT("{\"action\":\"delete_node\",\"node\":\"%s\"}"), *Events[1]->GetName()), Rename(Events[2], TEXT("FIRST"))}, TEXT(","));
	const FReply Reply = Call(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT("{\"blueprint\":\"%s\",\"operations\":[%s]}"), *Blueprint->GetPathName(), *Operations));
	ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
	const TArray<TSharedPtr<FJsonObject>> Results = GetResults(Reply);
	ASSERT_EQ(Results.Num(), 5) << ToUtf8(Reply.Body);
	// Operation 0 renames First to Opening. Operation 1 gives Second the name First just freed.
	// Operation 3 deletes Second, and operation 4 takes the name Second held. Only operation 2 is
	// refused.
	for (const int32 Index : {0, 1, 3, 4})
	{
		EXPECT_TRUE(Results[Index]->GetBoolField(TEXT("success"))) << Index << ": " << ToUtf8(Reply.Body);
	}
	// The clash is with the name Events[0] received earlier in the same batch, matched regardless
	// of case.
	EXPECT_TEXT_EQ(Results[2]->GetStringField(TEXT("error")), TEXT("Invalid name 'OPENING': the Blueprint already has the custom event 'Opening'"));
	EXPECT_TEXT_EQ(Events[0]->CustomFunctionName.ToString(), TEXT("Opening"));
	// Third ends with the name held by Second, which the deletion freed.
	EXPECT_TEXT_EQ(Events[2]->CustomFunctionName.ToString(), TEXT("FIRST"));
}

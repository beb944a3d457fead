/*
 * Tests the Blueprint compile tool and the two graph diagnostics it reports: unreachable exec
 * paths, each named by the first node of a dead chain, and orphaned nodes that have no visible
 * links. FExecGraph builds an Actor Blueprint with an unlinked BeginPlay event and a chosen number
 * of Print String nodes, and each case then wires it. DeadLine rebuilds the exact warning text a
 * dead chain should produce, so the tests compare whole strings rather than fragments. The compile
 * tests post JSON bodies to HandleCompile through Call and read the reply's HTTP status, its
 * envelope and its data object. One test registers an extra compiler validator around two calls,
 * to see how the compile tool and the edit tool each name severities.
 */
#include "EditTestWorld.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphNode_Comment.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Blueprint.h"
#include "K2Node_Self.h"
#include "Kismet2/CompilerResultsLog.h"
#include "KismetCompiler.h"
#include "SorvanTestGraphs.h"
#include "GraphEditing/SorvanixCompile.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

using namespace EditTest;
using SorvanTestHandlers::GetStrings;

namespace
{
	/** A fresh event graph: Event BeginPlay and Count Print String nodes, nothing linked. */
	struct FExecGraph
	{
		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		UEdGraphNode* Event = nullptr;
		// Print String nodes in the order they were spawned; the case tables below refer to them
		// by index.
		TArray<UEdGraphNode*> Prints;

		// The third Spawn argument, 300 * (Index + 1), places the prints at 300, 600, 900 and so
		// on, so each one gets its own spot.
		explicit FExecGraph(int32 Count)
		{
			Blueprint = MakeActorBlueprint(TEXT("BP_Warnings"));
			Graph = GetEventGraph(Blueprint);
			Event = Spawn(Graph, TEXT("Event BeginPlay"));
			for (int32 Index = 0; Index < Count; ++Index)
			{
				Prints.Add(Spawn(Graph, TEXT("Print String"), 300 * (Index + 1)));
			}
		}

		// Links From's 'then' exec output to To's 'execute' input. The check halts the run if Link
		// reports failure, because every expectation that follows assumes the link exists.
		void Chain(UEdGraphNode* From, UEdGraphNode* To) { check(Link(From, TEXT("then"), To, TEXT("execute"))); }
	};

	// Builds the exact unreachable-path warning for a dead chain that starts at Head, where
	// Downstream counts the nodes after it. With Downstream 1 the text reads "... of 'Name' (Print
	// String) — it and 1 downstream node(s) can never execute."; with 0 the clause is dropped and
	// it reads "— it can never execute.".
	FString DeadLine(const FExecGraph& Fixture, const UEdGraphNode* Head, int32 Downstream)
	{
		return FString::Printf(TEXT("UNREACHABLE EXEC PATH in 'EventGraph': nothing connects to exec input 'execute' of '%s' (Print String) \u2014 it%s can never execute. "
									"Wire an exec output into it (edit_blueprint connect) or delete the dead path."),
			*Head->GetName(), Downstream > 0 ? *FString::Printf(TEXT(" and %d downstream node(s)"), Downstream) : TEXT(""));
	}
}

// Each case wires a fixture of three prints and lists the warnings it expects as (head print
// index, downstream count) pairs, in the order the collector must return them.
TEST(GraphWarnings, UnreachablePathsAreNamedByTheirHeads)
{
	struct FCase
	{
		const TCHAR* Name;
		TFunction<void(FExecGraph&)> Wire;
		/** (print index of the head, downstream count) per expected line, in order. */
		TArray<TPair<int32, int32>> Lines;
	};
	// A chain 0→1 with no event is one dead path with head 0 and one node after it. Prints that
	// have no exec links at all, as in "lone node", give no line. In the loop case, both prints
	// are heads, each with one node downstream.
	const FCase Cases[] = {
		{TEXT("chain without event"), [](FExecGraph& G) { G.Chain(G.Prints[0], G.Prints[1]); }, {{0, 1}}},
		{TEXT("chain wired to the event"), [](FExecGraph& G) { G.Chain(G.Event, G.Prints[0]); G.Chain(G.Prints[0], G.Prints[1]); }, {}},
		{TEXT("lone node"), [](FExecGraph&) {}, {}},
		{TEXT("behind a disabled node"),
			[](FExecGraph& G)
			{
				G.Chain(G.Event, G.Prints[0]);
				G.Chain(G.Prints[0], G.Prints[1]);
				G.Chain(G.Prints[1], G.Prints[2]);
				// Disabling the first print after the event cuts the path. The expected lines then
				// treat print 1 as a head with one node after it, and print 2 as a head of its own
				// with none.
				G.Prints[0]->EnabledState = ENodeEnabledState::Disabled;
			},
			{{1, 1}, {2, 0}}},
		{TEXT("loop without a way in"), [](FExecGraph& G) { G.Chain(G.Prints[0], G.Prints[1]); G.Chain(G.Prints[1], G.Prints[0]); }, {{0, 1}, {1, 1}}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Name));
		// Three prints are spawned even when a case wires only two. The unwired third print must
		// add no line, and the expected lists confirm that it does not.
		FExecGraph Fixture(3);
		Case.Wire(Fixture);
		TArray<FString> Expected;
		for (const TPair<int32, int32>& Line : Case.Lines)
		{
			Expected.Add(DeadLine(Fixture, Fixture.Prints[Line.Key], Line.Value));
		}
		// Compares the whole list, so the count and the order of the lines matter as well as their
		// text.
		EXPECT_TEXT_EQ(CollectUnreachableExecWarnings(Fixture.Graph), Expected);
	}
}

TEST(GraphWarnings, OrphansAreNodesWithoutVisibleLinks)
{
	FExecGraph Fixture(2);
	// A Self node with no links must be reported as an orphan. The comment node, also unlinked,
	// must not be.
	UEdGraphNode* Self = SorvanTestGraphs::Place<UK2Node_Self>(Fixture.Graph, 0, 400);
	UEdGraphNode_Comment* Comment = SorvanTestGraphs::Place<UEdGraphNode_Comment>(Fixture.Graph, 0, 800);
	Fixture.Chain(Fixture.Event, Fixture.Prints[0]);
	// The second print's only link is on a hidden pin.
	ASSERT_TRUE(Link(Fixture.Prints[0], TEXT("then"), Fixture.Prints[1], TEXT("execute")));
	// Hiding the input pin keeps the link but makes it invisible. Print 1 is therefore expected
	// among the orphans, even though a link still reaches it.
	Fixture.Prints[1]->FindPin(TEXT("execute"), EGPD_Input)->bHidden = true;

	TArray<FString> Names;
	// Keeps the text between the first two single quotes of each line, which is the node name in
	// "ORPHANED NODE: 'Name' (...)". The first Split keeps what follows the first quote, and the
	// second Split keeps what precedes the next quote.
	for (const FString& Line : CollectOrphanedNodeWarnings(Fixture.Graph))
	{
		FString Name;
		Line.Split(TEXT("'"), nullptr, &Name);
		Name.Split(TEXT("'"), &Name, nullptr);
		Names.Add(Name);
	}
	// Print 1 comes before Self in the expected list, and neither the event nor print 0 appears,
	// because those two hold a visible link between them.
	EXPECT_TEXT_EQ(Names, (TArray<FString>{Fixture.Prints[1]->GetName(), Self->GetName()}));
	EXPECT_FALSE(Names.Contains(Comment->GetName()));
	// The last warning is checked in full, with Self's full title in the parentheses.
	EXPECT_TEXT_EQ(CollectOrphanedNodeWarnings(Fixture.Graph).Last(),
		TEXT("ORPHANED NODE: '") + Self->GetName() + TEXT("' (") + Self->GetNodeTitle(ENodeTitleType::FullTitle).ToString() +
			TEXT(") has no connections \u2014 consider deleting it with edit_blueprint delete_node"));
	// Both collectors answer a null graph with an empty list rather than failing.
	EXPECT_TRUE(CollectOrphanedNodeWarnings(nullptr).IsEmpty());
	EXPECT_TRUE(CollectUnreachableExecWarnings(nullptr).IsEmpty());
}

// Malformed JSON, an empty blueprint name and an unknown asset each fail the HTTP call itself, and
// each carries its own status, error code and message.
TEST(CompileTool, RequestFailuresAnswerTheirErrors)
{
	struct FCase
	{
		const TCHAR* Body;
		int32 Status;
		const TCHAR* Code;
		const TCHAR* Message;
	};
	const FCase Cases[] = {
		{TEXT("not json"), 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON")},
		{TEXT("{\"blueprint\":\"\"}"), 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string")},
		{TEXT("{\"blueprint\":\"BP_NoSuchThing\"}"), 404, TEXT("BLUEPRINT_NOT_FOUND"), TEXT("Blueprint not found: BP_NoSuchThing")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Body));
		const FReply Reply = Call(&FSorvanixModule::HandleCompile, Case.Body);
		EXPECT_EQ(Reply.Status, Case.Status);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message);
	}
}

TEST(CompileTool, ReportsStatusMessagesAndDeadPathsWithoutSaving)
{
	FExecGraph Fixture(2);
	// Prints 0→1 with nothing from the event: one dead path, whose head is print 0, with one node
	// downstream.
	Fixture.Chain(Fixture.Prints[0], Fixture.Prints[1]);
	const FString Body = FString::Printf(TEXT("{\"blueprint\":\"%s\"}"), *Fixture.Blueprint->GetName());
	const FReply Dead = Call(&FSorvanixModule::HandleCompile, Body);
	ASSERT_EQ(Dead.Status, 200) << ToUtf8(Dead.Body);
	EXPECT_TRUE(Dead.Data()->GetBoolField(TEXT("success")));
	EXPECT_TEXT_EQ(Dead.Data()->GetStringField(TEXT("status")), TEXT("compiled"));
	EXPECT_TEXT_EQ(GetStrings(Dead.Data(), TEXT("unreachable_node_warnings")), TArray<FString>{DeadLine(Fixture, Fixture.Prints[0], 1)});
	Fixture.Chain(Fixture.Event, Fixture.Prints[0]);
	const FReply Live = Call(&FSorvanixModule::HandleCompile, Body);
	// Once the chain is reached, the field is left out altogether rather than sent as an empty
	// array.
	EXPECT_FALSE(Live.Data()->HasField(TEXT("unreachable_node_warnings"))) << ToUtf8(Live.Body);
	// Compiling must record no undo transaction, and it must write no package file for this
	// Blueprint.
	EXPECT_EQ(GetUndoDepth(), 0);
	EXPECT_TRUE(ReadPackageFile(Fixture.Blueprint).IsEmpty());

	// A failed compile is a successful call whose data says so.
	const FReply Broken = Call(&FSorvanixModule::HandleCompile, TEXT("{\"blueprint\":\"/Game/Blueprints/BP_Broken\"}"));
	ASSERT_EQ(Broken.Status, 200) << ToUtf8(Broken.Body);
	// The envelope's success stays true while the data's success is false. This is how a failed
	// compile is told apart from a failed request.
	EXPECT_TRUE(Broken.Envelope->GetBoolField(TEXT("success")));
	EXPECT_FALSE(Broken.Data()->GetBoolField(TEXT("success")));
	EXPECT_TEXT_EQ(Broken.Data()->GetStringField(TEXT("status")), TEXT("error"));
	EXPECT_GE(Broken.Data()->GetIntegerField(TEXT("errors")), 1);
	EXPECT_TEXT_EQ(Broken.Data()->GetArrayField(TEXT("messages"))[0]->AsObject()->GetStringField(TEXT("severity")), TEXT("error"));

	// Engine content compiles too: the compile tool may compile any Blueprint.
	const FReply Engine = Call(&FSorvanixModule::HandleCompile, TEXT("{\"blueprint\":\"/Engine/EditorBlueprintResources/StandardMacros\"}"));
	ASSERT_EQ(Engine.Status, 200) << ToUtf8(Engine.Body);
	EXPECT_TRUE(Engine.Envelope->GetBoolField(TEXT("success")));
}

// Performance warnings are "info" to the compile tool and "note" to the edit tool; the counts follow the severities.
TEST(CompileTool, SeveritiesAreNamedPerTool)
{
	FExecGraph Fixture(1);
	Fixture.Chain(Fixture.Event, Fixture.Prints[0]);
	// The validator is unregistered straight after the two calls and before any ASSERT. An ASSERT
	// that failed earlier would return from the test and leave the validator registered for later
	// tests.
	const FName Validator(TEXT("SorvanTestSeverities"));
	FKismetCompilerContext::RegisterExtraValidator(Validator,
		[Target = Fixture.Blueprint](UBlueprint* Blueprint, FCompilerResultsLog& Results)
		{
			// Only the fixture's Blueprint receives the three messages, so any other compile that
			// runs while the validator is registered is unaffected.
			if (Blueprint == Target)
			{
				Results.Warning(TEXT("test warning"));
				Results.PerformanceWarning(TEXT("test performance"));
				Results.Note(TEXT("test note"));
			}
		});
	const FReply Compiled = Call(&FSorvanixModule::HandleCompile, FString::Printf(TEXT("{\"blueprint\":\"%s\"}"), *Fixture.Blueprint->GetPathName()));
	// An empty operation list still compiles the Blueprint, so edit_graph's compile_messages carry
	// the same three messages as the compile reply.
	const FReply Edited = Call(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT("{\"blueprint\":\"%s\",\"operations\":[]}"), *Fixture.Blueprint->GetPathName()));
	FKismetCompilerContext::UnregisterExtraValidator(Validator);

	// Maps each message's text to its severity. Because TMap::Add replaces the value, a repeated
	// message keeps only the severity of its last entry.
	auto Severities = [](const TSharedPtr<FJsonObject>& Data, const TCHAR* Key)
	{
		TMap<FString, FString> ByMessage;
		for (const TSharedPtr<FJsonValue>& Value : Data->GetArrayField(Key))
		{
			ByMessage.Add(Value->AsObject()->GetStringField(TEXT("message")), Value->AsObject()->GetStringField(TEXT("severity")));
		}
		return ByMessage;
	};
	ASSERT_TRUE(Compiled.Data().IsValid() && Edited.Data().IsValid()) << ToUtf8(Compiled.Body) << ToUtf8(Edited.Body);
	const TMap<FString, FString> FromCompile = Severities(Compiled.Data(), TEXT("messages"));
	const TMap<FString, FString> FromEdit = Severities(Edited.Data(), TEXT("compile_messages"));
	EXPECT_TEXT_EQ(FromCompile.FindRef(TEXT("test warning")), TEXT("warning"));
	EXPECT_TEXT_EQ(FromCompile.FindRef(TEXT("test performance")), TEXT("info"));
	EXPECT_TEXT_EQ(FromCompile.FindRef(TEXT("test note")), TEXT("info"));
	EXPECT_TEXT_EQ(FromEdit.FindRef(TEXT("test performance")), TEXT("note"));
	EXPECT_TEXT_EQ(FromEdit.FindRef(TEXT("test note")), TEXT("info"));
	// Only the plain warning counts toward "warnings"; the performance warning, which is reported
	// as info, does not.
	EXPECT_EQ(Compiled.Data()->GetIntegerField(TEXT("warnings")), 1);
	EXPECT_EQ(Compiled.Data()->GetIntegerField(TEXT("errors")), 0);
}

// The compiler tells what the engine's does: pure nodes that read each other's values in a ring are
// a dependency cycle, and a node that makes an object of a chosen class needs that class.
TEST(CompileTool, ReportsDataCyclesAndMissingClasses)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(UEdGraph*, UEdGraphNode*)> Build;
		/** A part of the error the compile must report (and the node it names), or null for a clean compile. */
		const TCHAR* Error;
	};
	// Returns a builder that spawns the named node and links the event's exec output into it,
	// leaving its class input unset.
	auto ClassTaking = [](const TCHAR* MenuName)
	{
		return [MenuName](UEdGraph* Graph, UEdGraphNode* Event) { check(Link(Event, TEXT("then"), Spawn(Graph, MenuName, 300), TEXT("execute"))); };
	};
	// Builds Event→Branch with three NOT Boolean nodes chained 0→1→2 into the Branch's Condition.
	// When bRing is set, the builder also links 2→0, which closes a loop among the pure nodes.
	auto NotChain = [](bool bRing)
	{
		return [bRing](UEdGraph* Graph, UEdGraphNode* Event)
		{
			UEdGraphNode* Branch = Spawn(Graph, TEXT("Branch"), 600);
			check(Link(Event, TEXT("then"), Branch, TEXT("execute")));
			TArray<UEdGraphNode*> Nots;
			for (int32 Index = 0; Index < 3; ++Index)
			{
				Nots.Add(Spawn(Graph, TEXT("NOT Boolean"), 100 * Index, 200));
			}
			check(Link(Nots[0], TEXT("ReturnValue"), Nots[1], TEXT("A")));
			check(Link(Nots[1], TEXT("ReturnValue"), Nots[2], TEXT("A")));
			check(Link(Nots[2], TEXT("ReturnValue"), Branch, TEXT("Condition")));
			if (bRing)
			{
				check(Link(Nots[2], TEXT("ReturnValue"), Nots[0], TEXT("A")));
			}
		};
	};
	// A null Error means the compile must succeed with no error messages; otherwise the text is a
	// fragment that one of the errors must contain.
	const FCase Cases[] = {
		{"NOT into NOT into NOT in a ring, feeding a Branch", NotChain(true), TEXT("Dependency cycle detected, preventing node ")},
		{"the same chain without the ring", NotChain(false), nullptr},
		{"Create Widget without a class", ClassTaking(TEXT("Create Widget")), TEXT("must have a class specified")},
		{"Construct Object from Class without a class", ClassTaking(TEXT("Construct Object from Class")), TEXT("must have a class specified")},
		{"Spawn Actor from Class without a class", ClassTaking(TEXT("Spawn Actor from Class")), TEXT("must have a class specified")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UBlueprint* Blueprint = MakeActorBlueprint(TEXT("BP_Truth"));
		UEdGraph* Graph = GetEventGraph(Blueprint);
		Case.Build(Graph, Spawn(Graph, TEXT("Event BeginPlay")));
		const FReply Reply = Call(&FSorvanixModule::HandleCompile, FString::Printf(TEXT("{\"blueprint\":\"%s\"}"), *Blueprint->GetPathName()));
		ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
		TArray<FString> Errors;
		// Collects only error-severity messages; warnings and info messages are ignored for these
		// cases.
		for (const TSharedPtr<FJsonValue>& Message : Reply.Data()->GetArrayField(TEXT("messages")))
		{
			if (Message->AsObject()->GetStringField(TEXT("severity")) == TEXT("error"))
			{
				Errors.Add(Message->AsObject()->GetStringField(TEXT("message")));
			}
		}
		if (Case.Error == nullptr)
		{
			EXPECT_TRUE(Errors.IsEmpty()) << ToUtf8(Reply.Body);
			EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
			continue;
		}
		EXPECT_FALSE(Reply.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
		// The errors are joined with newlines, so the expected fragment can be found in any single
		// error message.
		EXPECT_TEXT_CONTAINS(FString::Join(Errors, TEXT("\n")), Case.Error);
	}
}

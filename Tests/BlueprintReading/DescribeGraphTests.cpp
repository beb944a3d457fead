/*
 * Tests the Sorvanix reading tools. Each test builds a JSON request body, sends it to a handler of
 * FSorvanixModule through Call, and checks the reply's status, the description text against golden
 * files, the counts, the error codes and the suggestions. Some tests call DescribeBlueprintGraph
 * or SorvanixUtils::FindGraph directly. The tests rely on the animation fixtures and on sample
 * assets under /Game. One test changes the character Blueprint's mesh template and sets it back at
 * the end, because the overview golden describes the sample's own setup.
 */
#include "AnimFixture.h"
#include "ReadingTestWorld.h"

#include "Dom/JsonObject.h"
#include "Blueprints/SorvanixComponentTemplate.h"
#include "Reading/SorvanixReadBlueprint.h"
#include "Shell/SorvanixUtils.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimationAsset.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphNode_Comment.h"
#include "Engine/Blueprint.h"
#include "Misc/PackageName.h"
#include "SorvanTestGraphs.h"
#include "Reading/SorvanixDescribe.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace ReadingTest;

namespace
{
	// Handler is the module method under test, Body is the request JSON, and Golden names the file
	// that ReadGolden loads. An EntryPoints value of -1 means the reply must have no entry_points
	// key.
	struct FGoldenCase
	{
		FSorvanixModule::FToolHandler Handler;
		const TCHAR* Body;
		const TCHAR* Golden;
		/** Blueprint graphs report their chains; animation graphs and overviews leave the key out. */
		int32 EntryPoints;
	};
}

// Every golden was checked line by line against the described text forms.
TEST(BlueprintReadingGolden, DescriptionsAndOverviewsMatchTheirGoldens)
{
	// Builds ABP_Reading before the cases ask for it by its path.
	GetReadingAnimBlueprint();
	FSorvanixModule Module;
	const FGoldenCase Cases[] = {
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor"})"), TEXT("describe_actor_eventgraph"), 3},
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"applydamage"})"), TEXT("describe_actor_applydamage"), 1},
		{&FSorvanixModule::HandleBlueprintOverview, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor"})"), TEXT("overview_actor"), -1},
		{&FSorvanixModule::HandleBlueprintOverview, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoCharacter"})"), TEXT("overview_character"), -1},
		{&FSorvanixModule::HandleBlueprintOverview, TEXT(R"({"blueprint":"/Game/ReadingTests/ABP_Reading"})"), TEXT("overview_anim"), -1},
		{&FSorvanixModule::HandleBlueprintOverview, TEXT(R"({"blueprint":"/Game/Characters/ABP_Character"})"), TEXT("overview_sample_anim"), -1},
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/ReadingTests/ABP_Reading"})"), TEXT("describe_anim_animgraph"), -1},
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/ReadingTests/ABP_Reading","graph":"AnimGraph/Locomotion"})"), TEXT("describe_anim_machine"), -1},
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/ReadingTests/ABP_Reading","graph":"AnimGraph/Locomotion/Idle"})"), TEXT("describe_anim_idle"), -1},
		// The sample's own Animation Blueprint, through every address form.
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph"})"), TEXT("describe_sample_animgraph"), -1},
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph/Locomotion"})"), TEXT("describe_sample_machine"), -1},
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph/Locomotion/WalkRun"})"), TEXT("describe_sample_state"), -1},
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph/Locomotion/WalkRun->Idle"})"), TEXT("describe_sample_transition"), -1},
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph/Locomotion/Idle->WalkRun#2"})"), TEXT("describe_sample_transition_2"), -1},
		{&FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/Characters/ABP_Character","graph":"AnimGraph/Locomotion/Idle->WalkRun#2@blend"})"), TEXT("describe_sample_blend"), -1},
	};
	for (const FGoldenCase& Case : Cases)
	{
		// Each failure is labelled with the name of its golden file.
		SCOPED_TRACE(ToUtf8(Case.Golden));
		const FReply Reply = Call(Module, Case.Handler, Case.Body);
		// On a non-200 status the reply body is printed, since it carries the error.
		ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
		const TSharedPtr<FJsonObject> Data = Reply.Data();
		ASSERT_TRUE(Data.IsValid());
		const FString Golden = ReadGolden(Case.Golden);
		// A missing or empty golden stops the case here, instead of being compared as empty text.
		ASSERT_FALSE(Golden.IsEmpty());
		EXPECT_TEXT_EQ(Data->GetStringField(TEXT("description")), Golden);
		// For example, the event graph case (3) must report entry_points with the value 3, while
		// an overview case (-1) must leave the key out.
		EXPECT_EQ(Data->HasField(TEXT("entry_points")), Case.EntryPoints >= 0);
		if (Case.EntryPoints >= 0)
		{
			EXPECT_EQ(Data->GetIntegerField(TEXT("entry_points")), Case.EntryPoints);
		}
	}
}

TEST(BlueprintReadingGolden, OverviewCountsFollowTheSections)
{
	FSorvanixModule Module;
	const FReply Reply = Call(Module, &FSorvanixModule::HandleBlueprintOverview, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor"})"));
	const TSharedPtr<FJsonObject> Data = Reply.Data();
	ASSERT_TRUE(Data.IsValid());
	// The expected counts per section of BP_DemoActor's overview, including 5 components and 0
	// dispatchers.
	const TPair<const TCHAR*, int32> Expected[] = {{TEXT("variable_count"), 3}, {TEXT("function_count"), 1}, {TEXT("macro_count"), 1},
		{TEXT("dispatcher_count"), 0}, {TEXT("interface_count"), 1}, {TEXT("component_count"), 5}};
	for (const auto& Entry : Expected)
	{
		EXPECT_EQ(Data->GetIntegerField(Entry.Key), Entry.Value) << ToUtf8(Entry.Key);
	}
}

// The skeletal mesh's animation note follows the template's class, mode and single-node animation.
TEST(BlueprintReadingGolden, OverviewAnimationNoteFollowsTheMeshTemplate)
{
	// Sets up the world before any asset is loaded.
	EnsureWorld();
	UBlueprint* Character = LoadObject<UBlueprint>(nullptr, TEXT("/Game/Blueprints/BP_DemoCharacter.BP_DemoCharacter"));
	ASSERT_NE(Character, nullptr);
	FString Source;
	// Gets the BodyMesh component template, the object whose animation properties the cases
	// change. Source is not used afterwards.
	UObject* Mesh = FindComponentTemplate(Character, TEXT("BodyMesh"), Source, false);
	ASSERT_NE(Mesh, nullptr);
	// Makes sure the animation assets named in the cases exist before their paths are imported.
	ASSERT_NE(LoadObject<UAnimationAsset>(nullptr, TEXT("/Game/Characters/AS_Idle.AS_Idle")), nullptr);
	ASSERT_NE(LoadObject<UAnimBlueprint>(nullptr, TEXT("/Game/Characters/ABP_Character.ABP_Character")), nullptr);
	// Sets a property from its text form. An ASSERT inside the lambda returns only from the
	// lambda, so the test goes on after a failed set.
	auto Set = [Mesh](const TCHAR* Property, const TCHAR* Text)
	{
		const FProperty* Field = Mesh->GetClass()->FindPropertyByName(Property);
		ASSERT_NE(Field, nullptr) << TCHAR_TO_UTF8(Property);
		ASSERT_NE(Field->ImportText_InContainer(Text, Mesh, Mesh, 0), nullptr) << TCHAR_TO_UTF8(Text);
	};
	struct FNoteCase
	{
		const TCHAR* Mode;
		const TCHAR* AnimClass;
		const TCHAR* AnimationData;
		const TCHAR* Note;
	};
	// The note lists only the parts the mode uses: the animation path for single-node mode, the
	// ABP path without _C for blueprint mode, and the mode alone for custom mode.
	const FNoteCase Cases[] = {
		{TEXT("AnimationSingleNode"), TEXT("None"), TEXT("(AnimToPlay=\"/Game/Characters/AS_Idle.AS_Idle\")"),
			TEXT("(anim: mode=AnimationSingleNode, anim=/Game/Characters/AS_Idle.AS_Idle)")},
		{TEXT("AnimationBlueprint"), TEXT("\"/Game/Characters/ABP_Character.ABP_Character_C\""), TEXT("(AnimToPlay=None)"),
			TEXT("(anim: ABP=/Game/Characters/ABP_Character.ABP_Character, mode=AnimationBlueprint)")},
		{TEXT("AnimationCustomMode"), TEXT("None"), TEXT("(AnimToPlay=None)"), TEXT("(anim: mode=AnimationCustomMode)")},
	};
	FSorvanixModule Module;
	for (const FNoteCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Note));
		Set(TEXT("AnimationMode"), Case.Mode);
		Set(TEXT("AnimClass"), Case.AnimClass);
		Set(TEXT("AnimationData"), Case.AnimationData);
		const FReply Reply = Call(Module, &FSorvanixModule::HandleBlueprintOverview, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoCharacter"})"));
		ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
		const FString Description = Reply.Data()->GetStringField(TEXT("description"));
		// The note must follow the component's line prefix exactly, and the comparison is
		// case-sensitive.
		EXPECT_TRUE(Description.Contains(FString(TEXT("- BodyMesh: SkeletalMeshComponent [Root] ")) + Case.Note, ESearchCase::CaseSensitive)) << ToUtf8(Description);
	}
	// Back to the sample's own setup, which the overview golden describes.
	Set(TEXT("AnimationMode"), TEXT("AnimationBlueprint"));
	Set(TEXT("AnimClass"), TEXT("None"));
	Set(TEXT("AnimationData"), TEXT("(AnimToPlay=None)"));
}

// Every address form of the animation Blueprint reaches the graph it names.
TEST(BlueprintReadingAnim, EveryAddressFormIsDescribed)
{
	// Builds the fixture that the paths below name.
	GetReadingAnimBlueprint();
	FSorvanixModule Module;
	// An empty graph name falls back to AnimGraph. "#1" picks the first of the two Idle->Walk
	// transitions, and "@blend" picks the second one's custom blend graph. Each value is a
	// fragment the description must contain.
	const TPair<const TCHAR*, const TCHAR*> Cases[] = {
		{TEXT(""), TEXT("## ABP_Reading / AnimGraph\n\nPose tree")},
		{TEXT("AnimGraph"), TEXT("## ABP_Reading / AnimGraph\n\nPose tree")},
		{TEXT("AnimGraph/Locomotion"), TEXT("## ABP_Reading / Locomotion (state machine)\n\nEntry -> Idle\n")},
		{TEXT("AnimGraph/Locomotion/Idle"), TEXT("## ABP_Reading / Idle\n\n")},
		{TEXT("AnimGraph/Locomotion/Idle->Walk#1"), TEXT("Pose tree (sink first, inputs indented):\n\n")},
		{TEXT("AnimGraph/Locomotion/Walk->Idle"), TEXT("\nNodes (")},
		{TEXT("AnimGraph/Locomotion/Idle->Walk#2@blend"), TEXT("Pose tree (sink first, inputs indented):\n\n")},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Key));
		// The placeholder is filled in by Printf and then replaced by the real asset path.
		const FString Body = FString::Printf(TEXT(R"({"blueprint":"ABP_Reading_unused","graph":"%s"})"), Case.Key)
			.Replace(TEXT("ABP_Reading_unused"), TEXT("/Game/ReadingTests/ABP_Reading"));
		const FReply Reply = Call(Module, &FSorvanixModule::HandleDescribeGraph, Body);
		ASSERT_EQ(Reply.Status, 200) << ToUtf8(Reply.Body);
		EXPECT_TRUE(Reply.Data()->GetStringField(TEXT("description")).Contains(Case.Value, ESearchCase::CaseSensitive))
			<< ToUtf8(Reply.Data()->GetStringField(TEXT("description")));
		// Animation graph descriptions never carry entry_points.
		EXPECT_FALSE(Reply.Data()->HasField(TEXT("entry_points")));
	}
}

TEST(BlueprintReadingErrors, FailuresAnswerTheirCodesStatusesAndSuggestions)
{
	struct FErrorCase
	{
		const TCHAR* Body;
		int32 Status;
		const TCHAR* Code;
		const TCHAR* Message;
	};
	// "[1]" is valid JSON but not an object, yet it is still answered with INVALID_JSON. A numeric
	// blueprint field gets the same MISSING_FIELD answer as an empty string.
	const FErrorCase Cases[] = {
		{TEXT("[1]"), 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON")},
		{TEXT(R"({"blueprint":7})"), 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string")},
		{TEXT(R"({"blueprint":""})"), 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string")},
		{TEXT(R"({"blueprint":"/Game/Blueprints/BP_Nope"})"), 404, TEXT("BLUEPRINT_NOT_FOUND"), TEXT("Blueprint not found: /Game/Blueprints/BP_Nope")},
		{TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"NoSuchGraph"})"), 404, TEXT("GRAPH_NOT_FOUND"), TEXT("Graph not found: NoSuchGraph")},
	};
	FSorvanixModule Module;
	// Describe and export must answer every case with the same status, code and message.
	for (FSorvanixModule::FToolHandler Handler : {&FSorvanixModule::HandleDescribeGraph, &FSorvanixModule::HandleExportT3D})
	{
		for (const FErrorCase& Case : Cases)
		{
			SCOPED_TRACE(ToUtf8(Case.Body));
			const FReply Reply = Call(Module, Handler, Case.Body);
			EXPECT_EQ(Reply.Status, Case.Status);
			EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
			EXPECT_TEXT_EQ(Reply.Envelope->GetObjectField(TEXT("error"))->GetStringField(TEXT("message")), Case.Message);
		}
	}
	// The overview reads no graph: a bad graph name does not matter there.
	EXPECT_EQ(Call(Module, &FSorvanixModule::HandleBlueprintOverview, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"x"})")).Status, 200);
	EXPECT_TEXT_EQ(Call(Module, &FSorvanixModule::HandleBlueprintOverview, TEXT("{}")).ErrorCode(), TEXT("MISSING_FIELD"));
}

TEST(BlueprintReadingErrors, AmbiguousGraphNameSuggestsTheCandidatePaths)
{
	// UAnimBlueprint derives from UBlueprint, so the pointer can be used where a UBlueprint is
	// expected.
	UBlueprint* Twins = (UBlueprint*)GetTwinsAnimBlueprint();
	TArray<FString> Candidates;
	// An ambiguous name returns null, and the full path of each match is written into Candidates.
	ASSERT_EQ(SorvanixUtils::FindGraph(Twins, TEXT("Idle"), &Candidates), nullptr);
	ASSERT_EQ(Candidates.Num(), 2);
	EXPECT_TEXT_CONTAINS(Candidates, TEXT("AnimGraph/Upper/Idle"));
	EXPECT_TEXT_CONTAINS(Candidates, TEXT("AnimGraph/Lower/Idle"));
	FSorvanixModule Module;
	for (FSorvanixModule::FToolHandler Handler : {&FSorvanixModule::HandleDescribeGraph, &FSorvanixModule::HandleExportT3D})
	{
		const FReply Reply = Call(Module, Handler, TEXT(R"({"blueprint":"/Game/ReadingTests/ABP_Twins","graph":"Idle"})"));
		EXPECT_EQ(Reply.Status, 404);
		ASSERT_TEXT_EQ(Reply.ErrorCode(), TEXT("GRAPH_NOT_FOUND"));
		const TArray<TSharedPtr<FJsonValue>> Suggestions = Reply.Envelope->GetObjectField(TEXT("error"))->GetArrayField(TEXT("suggestions"));
		ASSERT_EQ(Suggestions.Num(), 1);
		// The suggestion lists the candidates in the order FindGraph returned them, joined by ",
		// ".
		EXPECT_TEXT_EQ(Suggestions[0]->AsString(),
			FString(TEXT("Ambiguous name \u2014 address one by path: ")) + Candidates[0] + TEXT(", ") + Candidates[1]);
	}
	// A plain miss gets the code's default suggestions instead.
	const FReply Missing = Call(Module, &FSorvanixModule::HandleDescribeGraph, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"Nope"})"));
	const TArray<TSharedPtr<FJsonValue>> Defaults = Missing.Envelope->GetObjectField(TEXT("error"))->GetArrayField(TEXT("suggestions"));
	ASSERT_EQ(Defaults.Num(), 2);
	EXPECT_TEXT_EQ(Defaults[0]->AsString(), TEXT("Common graph names: EventGraph, or function/macro names"));
}


namespace
{
	// Returns an empty array when there is no envelope, no error object or no suggestions field,
	// so callers can check Num without crashing.
	TArray<FString> SuggestionsOf(const FReply& Reply)
	{
		TArray<FString> Texts;
		const TSharedPtr<FJsonObject>* Error = nullptr;
		if (Reply.Envelope.IsValid() && Reply.Envelope->TryGetObjectField(TEXT("error"), Error))
		{
			(*Error)->TryGetStringArrayField(TEXT("suggestions"), Texts);
		}
		return Texts;
	}

	// The name is inserted with no escaping, so it must not contain quotes or backslashes.
	FString DescribeBody(const FString& Blueprint)
	{
		return FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Blueprint);
	}
}

// What a failed Blueprint look-up suggests must itself find a Blueprint, also where a name is shared.
TEST(BlueprintReadingErrors, BlueprintSuggestionsLeadToABlueprint)
{
	// Two Blueprints share the asset name BP_ReadTwin in different folders, which makes the bare
	// name ambiguous.
	MakeActorBlueprint(TEXT("/Game/ReadingTests/TwinA/BP_ReadTwin"));
	MakeActorBlueprint(TEXT("/Game/ReadingTests/TwinB/BP_ReadTwin"));
	FSorvanixModule Module;
	const FReply Shared = Call(Module, &FSorvanixModule::HandleDescribeGraph, DescribeBody(TEXT("BP_ReadTwin")));
	EXPECT_EQ(Shared.Status, 404);
	const TArray<FString> Suggestions = SuggestionsOf(Shared);
	ASSERT_EQ(Suggestions.Num(), 1);
	// Both full object paths are given, TwinA's first.
	EXPECT_TEXT_EQ(Suggestions[0], TEXT("Ambiguous name \u2014 address one by path: /Game/ReadingTests/TwinA/BP_ReadTwin.BP_ReadTwin, ")
		TEXT("/Game/ReadingTests/TwinB/BP_ReadTwin.BP_ReadTwin"));
	// Each suggested path must find its Blueprint when sent back as written.
	for (const TCHAR* Path : {TEXT("/Game/ReadingTests/TwinA/BP_ReadTwin.BP_ReadTwin"), TEXT("/Game/ReadingTests/TwinB/BP_ReadTwin.BP_ReadTwin")})
	{
		EXPECT_EQ(Call(Module, &FSorvanixModule::HandleDescribeGraph, DescribeBody(Path)).Status, 200) << ToUtf8(Path);
	}

	// The default hint's example, made real next to a namesake elsewhere, is found as written.
	const TArray<FString> Defaults = SuggestionsOf(Call(Module, &FSorvanixModule::HandleDescribeGraph, DescribeBody(TEXT("BP_NoSuchThing"))));
	ASSERT_EQ(Defaults.Num(), 2);
	FString Example;
	// The hint's example follows "(e.g. ", and the closing parenthesis is removed next.
	ASSERT_TRUE(Defaults[0].Split(TEXT("(e.g. "), nullptr, &Example, ESearchCase::CaseSensitive));
	Example.RemoveFromEnd(TEXT(")"), ESearchCase::CaseSensitive);
	FString PackageName = Example;
	int32 Dot = INDEX_NONE;
	// Drops any ".Name" object suffix, so that a path such as "/Game/A/BP_X.BP_X" becomes the
	// package "/Game/A/BP_X".
	if (PackageName.FindChar(TEXT('.'), Dot))
	{
		PackageName.LeftInline(Dot);
	}
	MakeActorBlueprint(PackageName);
	// A namesake in another folder makes the bare asset name ambiguous, yet the example as written
	// must still resolve with status 200.
	MakeActorBlueprint(TEXT("/Game/ReadingTests/Elsewhere/") + FPackageName::GetLongPackageAssetName(PackageName));
	EXPECT_EQ(Call(Module, &FSorvanixModule::HandleDescribeGraph, DescribeBody(Example)).Status, 200) << ToUtf8(Example);
}

// A node list holds one line per node: a title's second line never reads as a node of its own.
TEST(BlueprintReadingDescribe, MultiLineTitlesStayOnTheirNodesLine)
{
	UBlueprint* Blueprint = MakeActorBlueprint(TEXT("/Game/ReadingTests/BP_Titles"));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	UEdGraphNode_Comment* Comment = SorvanTestGraphs::Place<UEdGraphNode_Comment>(Graph);
	// The text contains LF, CRLF and a fragment shaped like a node line, so any leaked break would
	// show up as a false node line.
	Comment->NodeComment = TEXT("Spawn logic\nK2Node_Fake_1: Print String\r\nend");
	int32 EntryPoints = 0;
	const FString Description = DescribeBlueprintGraph(Blueprint, Graph, EntryPoints);
	FString NodeList;
	ASSERT_TRUE(Description.Split(TEXT("### Nodes"), nullptr, &NodeList, ESearchCase::CaseSensitive));
	TArray<FString> Lines;
	// Passing true drops empty lines, which leaves one line ahead of the node lines and then
	// exactly one line per node.
	NodeList.ParseIntoArrayLines(Lines, true);
	ASSERT_EQ(Lines.Num(), Graph->Nodes.Num() + 1) << ToUtf8(NodeList);
	for (int32 Index = 0; Index < Graph->Nodes.Num(); ++Index)
	{
		// Node lines follow the order of Graph->Nodes, each starting with the node's object name
		// and ": ".
		EXPECT_TRUE(Lines[Index + 1].StartsWith(Graph->Nodes[Index]->GetName() + TEXT(": "), ESearchCase::CaseSensitive)) << ToUtf8(Lines[Index + 1]);
	}
	// The comment was placed last, and its line breaks read as single spaces.
	EXPECT_TEXT_EQ(Lines.Last(), Comment->GetName() + TEXT(": Spawn logic K2Node_Fake_1: Print String end"));
}

namespace
{
	/** The largest run of leading blanks on any line of the execution flow. */
	int32 DeepestIndent(const FString& Description)
	{
		FString Flow;
		Description.Split(TEXT("### Nodes"), &Flow, nullptr, ESearchCase::CaseSensitive);
		TArray<FString> Lines;
		Flow.ParseIntoArrayLines(Lines, true);
		int32 Deepest = 0;
		for (const FString& Line : Lines)
		{
			int32 Blanks = 0;
			while (Blanks < Line.Len() && Line[Blanks] == TEXT(' '))
			{
				++Blanks;
			}
			Deepest = FMath::Max(Deepest, Blanks);
		}
		return Deepest;
	}
}

// A long chain reads as a sequence, one node a line at the chain's own level; only branches indent,
// and nesting stops at the depth the tool's description states (8 levels, 16 blanks).
TEST(BlueprintReadingDescribe, ChainsReadAsSequencesAndBranchesIndentToABoundedDepth)
{
	// Fill builds the chain in the graph, and Nodes is the node count the built graph must have.
	// Ends may be null, in which case the line checks are skipped.
	struct FChainCase
	{
		const TCHAR* Path;
		void (*Fill)(UEdGraph* Graph);
		int32 Nodes;
		/** How the flow starts, for a chain whose every node is a step of it. */
		const TCHAR* Ends;
	};
	const FChainCase Chains[] = {
		{TEXT("/Game/ReadingTests/BP_LongChain"), [](UEdGraph* Graph) { SorvanTestGraphs::FillPrintChain(Graph, 2000); }, 2000, nullptr},
		// A knot's single output is the wire going on, not a branch of its own.
		{TEXT("/Game/ReadingTests/BP_KnotChain"), [](UEdGraph* Graph) { SorvanTestGraphs::FillKnotChain(Graph, 2000); }, 2002,
			TEXT("Event BeginPlay\nReroute Node\nReroute Node\n")},
	};
	// Each call overwrites this value. It is read right after each description.
	int32 EntryPoints = 0;
	for (const FChainCase& Case : Chains)
	{
		SCOPED_TRACE(ToUtf8(Case.Path));
		UBlueprint* Chain = MakeActorBlueprint(Case.Path);
		Case.Fill(Chain->UbergraphPages[0]);
		ASSERT_EQ(Chain->UbergraphPages[0]->Nodes.Num(), Case.Nodes);
		const FString Long = DescribeBlueprintGraph(Chain, Chain->UbergraphPages[0], EntryPoints);
		EXPECT_EQ(EntryPoints, 1);
		// No line of a pure chain may be indented.
		EXPECT_EQ(DeepestIndent(Long), 0);
		// Branch headers end with "]:", as in "[then_0]:". A chain must have none.
		EXPECT_FALSE(Long.Contains(TEXT("]:\n"), ESearchCase::CaseSensitive)) << "a chain has no branch headers";
		// 400 * 1024 is 409,600 characters.
		EXPECT_LT(Long.Len(), 400 * 1024) << "a 2,000-node chain reads in a few hundred KB";
		if (Case.Ends)
		{
			FString Flow;
			Long.Split(TEXT("### Nodes"), &Flow, nullptr, ESearchCase::CaseSensitive);
			TArray<FString> Lines;
			Flow.ParseIntoArrayLines(Lines, true);
			// Two heading lines come first, then exactly one line per node, for example 2,004
			// lines for 2,002 nodes.
			EXPECT_EQ(Lines.Num(), Case.Nodes + 2) << "the two headers, then one line per node";
			EXPECT_TEXT_CONTAINS(Flow, Case.Ends);
			// A reroute must lead straight into Print String on the next line.
			EXPECT_TEXT_CONTAINS(Flow, TEXT("Reroute Node\nPrint String"));
		}
	}

	UBlueprint* Nested = MakeActorBlueprint(TEXT("/Game/ReadingTests/BP_NestedSequences"));
	UEdGraph* Graph = Nested->UbergraphPages[0];
	UEdGraphNode* Previous = SorvanTestGraphs::FindSpawner(TEXT("Event BeginPlay"))->Invoke(Graph, FBindingSet(), FVector2D(0.0, 0.0));
	const TCHAR* Output = TEXT("then");
	// The first Sequence hangs off BeginPlay's then output, and each later one hangs off the
	// previous Sequence's then_0. This nests 20 levels, deeper than the 16-blank bound.
	for (int32 Level = 0; Level < 20; ++Level)
	{
		// Each Sequence is placed 200 units to the right of the previous one.
		UEdGraphNode* Sequence = SorvanTestGraphs::FindSpawner(TEXT("Sequence"))->Invoke(Graph, FBindingSet(), FVector2D(Level * 200.0, 0.0));
		ASSERT_TRUE(Graph->GetSchema()->TryCreateConnection(Previous->FindPin(Output, EGPD_Output), Sequence->FindPin(TEXT("execute"), EGPD_Input)));
		Previous = Sequence;
		Output = TEXT("then_0");
	}
	const FString Deep = DescribeBlueprintGraph(Nested, Graph, EntryPoints);
	// Nesting stops at 16 blanks, however deep the chain goes.
	EXPECT_EQ(DeepestIndent(Deep), 16) << ToUtf8(Deep);
	// Each level adds two blanks for its "[then_0]:" header and two more for the node under it.
	EXPECT_TEXT_CONTAINS(Deep, TEXT("Event BeginPlay\nSequence\n  [then_0]:\n    Sequence\n      [then_0]:\n"));
}

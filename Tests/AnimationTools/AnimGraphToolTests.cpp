// The Blueprint graph tools on a new Animation Blueprint's animation graph: a pure getter and a
// two-way blend wired through a shown optional pin, node properties and pin defaults on animation
// nodes, and a compile without errors.

#include "AnimToolsTestWorld.h"

#include "AnimGraphNodes.h"
#include "Animation/AnimBlueprint.h"
#include "EdGraphSchema_K2.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "SorvanTestGraphs.h"
#include "Shell/SorvanixUtils.h"

#include <gtest/gtest.h>

using namespace AnimToolsTest;

namespace
{
	// Initializes the world and forwards the JSON body to a handler of one module instance that
	// all calls in the process share.
	FReply Tool(FSorvanixModule::FToolHandler Handler, const FString& Body)
	{
		EnsureWorld();
		static FSorvanixModule Module;
		return SorvanTestHandlers::Call(Module, Handler, Body);
	}

	FString Insert(const UAnimBlueprint* Blueprint, const TCHAR* Node)
	{
		// No "graph" key is sent, so the node goes into the Blueprint's anim graph; the EXPECT
		// does not stop the test, and callers assert that the returned name is not empty.
		const FReply Reply = Tool(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT(R"({"blueprint":"%s","node":"%s"})"), *Blueprint->GetPathName(), Node));
		EXPECT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		return Reply.DataText(TEXT("node_name"));
	}
}

TEST(AnimGraphTools, GetterDrivesAShownBlendPinAndTheBlueprintCompilesClean)
{
	UAnimBlueprint* Blueprint = MakeAnimBlueprint();
	// Adding the variable is what makes the "Get bShouldJump" entry available to insert.
	FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("bShouldJump"), SorvanTestGraphs::MakePinType(UEdGraphSchema_K2::PC_Boolean));
	const FString Blend = Insert(Blueprint, TEXT("Two Way Blend"));
	const FString Getter = Insert(Blueprint, TEXT("Get bShouldJump"));
	const FString Cache = Insert(Blueprint, TEXT("New Save cached pose..."));
	ASSERT_FALSE(Blend.IsEmpty());
	ASSERT_FALSE(Getter.IsEmpty());
	ASSERT_FALSE(Cache.IsEmpty());

	// bActiveValue is an optional pin, so it is shown before the connect that uses it; the
	// lowercase "bactivevalue" still succeeds, since four of the five operations must succeed. The
	// last operation names a property that does not exist.
	const FReply Edited = Tool(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[)"
		R"({"action":"set_pin_visibility","node":"%s","property":"bactivevalue"},)"
		R"({"action":"connect","source_node":"%s","source_pin":"bShouldJump","target_node":"%s","target_pin":"bActiveValue"},)"
		R"({"action":"set_pin_default","node":"%s","pin":"Alpha","value":"0.75"},)"
		R"({"action":"set_node_property","node":"%s","property":"CacheName","value":"LocomotionPose"},)"
		R"({"action":"set_node_property","node":"%s","property":"NoSuchProp","value":"1"}]})"),
		*Blueprint->GetPathName(), *Blend, *Getter, *Blend, *Blend, *Cache, *Cache));
	ASSERT_EQ(Edited.Status, 200) << TCHAR_TO_UTF8(*Edited.Body);
	EXPECT_EQ(DataNumber(Edited, TEXT("operations_succeeded")), 4) << TCHAR_TO_UTF8(*Edited.Body);
	// Results are indexed from zero, so index 4 is the fifth operation, the NoSuchProp one.
	EXPECT_TEXT_EQ(Text(Result(Edited, 4), TEXT("error_code")), TEXT("PROPERTY_NOT_FOUND"));

	UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Blueprint);
	UEdGraphNode* BlendNode = nullptr;
	const UAnimGraphNode_SaveCachedPose* CacheNode = nullptr;
	// Nodes are matched by object name; the Cast yields null if the cache node has another class,
	// and the assert then catches it.
	for (UEdGraphNode* Node : AnimGraph->Nodes)
	{
		BlendNode = Node->GetName().Equals(Blend) ? Node : BlendNode;
		CacheNode = Node->GetName().Equals(Cache) ? Cast<UAnimGraphNode_SaveCachedPose>(Node) : CacheNode;
	}
	ASSERT_NE(BlendNode, nullptr);
	ASSERT_NE(CacheNode, nullptr);
	EXPECT_TEXT_EQ(CacheNode->CacheName, TEXT("LocomotionPose"));
	EXPECT_EQ(BlendNode->FindPin(TEXT("bActiveValue"))->LinkedTo.Num(), 1);
	EXPECT_TEXT_EQ(BlendNode->FindPin(TEXT("Alpha"))->DefaultValue, TEXT("0.75"));

	const FReply Compiled = Tool(&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Blueprint->GetPathName()));
	EXPECT_EQ(DataNumber(Compiled, TEXT("errors")), 0) << TCHAR_TO_UTF8(*Compiled.Body);
}

// insert_node offers in each graph of an Animation Blueprint what its add-node menu would: no macro
// with exec pins in an animation graph, no node at all in a state machine, only pure nodes in a
// transition rule. A refusal is a SCHEMA_MISMATCH that leaves graph and file as they were.
TEST(AnimGraphTools, InsertionKeepsEveryGraphLegal)
{
	UAnimBlueprint* Blueprint = CopySampleAnimBlueprint();
	ASSERT_NE(Blueprint, nullptr);
	const FString Path = Blueprint->GetPathName();
	// The package file on disk, read before and after each refused insertion to prove nothing was
	// written.
	const FString File = FPackageName::LongPackageNameToFilename(Blueprint->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	const struct
	{
		const TCHAR* Graph;
		const TCHAR* Node;
		int32 Status;
	} Cases[] = {
		{TEXT(""), TEXT("ForEachLoop"), 400},
		{TEXT(""), TEXT("Gate"), 400},
		{TEXT(""), TEXT("Do Once"), 400},
		{TEXT(""), TEXT("While Loop"), 400},
		{TEXT("Locomotion"), TEXT("Print String"), 400},
		{TEXT("Locomotion"), TEXT("Branch"), 400},
		{TEXT("AnimationTransitionGraph_0"), TEXT("Print String"), 400},
		{TEXT("AnimationTransitionGraph_0"), TEXT("Branch"), 400},
		{TEXT("AnimationTransitionGraph_0"), TEXT("NOT Boolean"), 200},
		{TEXT(""), TEXT("NOT Boolean"), 200},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*FString::Printf(TEXT("%s in '%s'"), Case.Node, Case.Graph)));
		FString Before;
		FFileHelper::LoadFileToString(Before, *File);
		const FReply Reply = Tool(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT(R"({"blueprint":"%s","graph":"%s","node":"%s"})"), *Path, Case.Graph, Case.Node));
		EXPECT_EQ(Reply.Status, Case.Status) << TCHAR_TO_UTF8(*Reply.Body);
		// Accepted insertions change the graph, and a status that already failed the expectation
		// leaves nothing reliable to compare, so both skip the file and dirty checks.
		if (Case.Status == 200 || Reply.Status != Case.Status)
		{
			continue;
		}
		EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("SCHEMA_MISMATCH"));
		FString After;
		FFileHelper::LoadFileToString(After, *File);
		EXPECT_TEXT_EQ(After, Before) << "nothing is saved";
		// A refusal must not mark the package dirty either, not just leave the file unchanged.
		EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
	}
	// The two accepted NOT Boolean nodes must still leave a Blueprint that compiles without
	// errors.
	const FReply Compiled = Tool(&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Path));
	EXPECT_EQ(DataNumber(Compiled, TEXT("errors")), 0) << TCHAR_TO_UTF8(*Compiled.Body);
}

// A pose connect_from that takes the source's only link says which link it cut.
TEST(AnimGraphTools, PoseConnectFromThatReplacesALinkSaysWhatItDisconnected)
{
	UAnimBlueprint* Blueprint = MakeAnimBlueprint();
	const FString Blend = Insert(Blueprint, TEXT("Two Way Blend"));
	// The same body is sent twice; each call inserts a new Two Way Blend and wires Blend's Pose
	// output into its A input.
	const FString Body = FString::Printf(TEXT(R"({"blueprint":"%s","node":"Two Way Blend","connect_from":{"node":"%s"}})"), *Blueprint->GetPathName(), *Blend);
	const FReply First = Tool(&FSorvanixModule::HandleInsertNode, Body);
	ASSERT_EQ(First.Status, 200) << TCHAR_TO_UTF8(*First.Body);
	const FString FirstNode = First.DataText(TEXT("node_name"));
	// Pose is a single-link output, so the second wiring cuts the link to the first inserted node,
	// and the reply must name both ends of the link it cut.
	const FReply Second = Tool(&FSorvanixModule::HandleInsertNode, Body);
	ASSERT_EQ(Second.Status, 200) << TCHAR_TO_UTF8(*Second.Body);
	EXPECT_TEXT_EQ(Second.DataText(TEXT("connect_from_result")), FString::Printf(TEXT("wired pose %s.Pose -> %s.A; note: %s.Pose previously linked to %s.A and is now disconnected"),
		*Blend, *Second.DataText(TEXT("node_name")), *Blend, *FirstNode));
}

// The Blueprint graph tools on a new Animation Blueprint's animation graph: a pure getter and a
// two-way blend wired through a shown optional pin, node properties and pin defaults on animation
// nodes, and a compile without errors.

#include "AnimToolsTestWorld.h"

#include "AnimGraphNodes.h"
#include "Animation/AnimBlueprint.h"
#include "EdGraphSchema_K2.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "SorvanTestGraphs.h"
#include "Shell/SorvanixUtils.h"

#include <gtest/gtest.h>

using namespace AnimToolsTest;

namespace
{
	FReply Tool(FSorvanixModule::FToolHandler Handler, const FString& Body)
	{
		EnsureWorld();
		static FSorvanixModule Module;
		return SorvanTestHandlers::Call(Module, Handler, Body);
	}

	FString Insert(const UAnimBlueprint* Blueprint, const TCHAR* Node)
	{
		const FReply Reply = Tool(&FSorvanixModule::HandleInsertNode, FString::Printf(TEXT(R"({"blueprint":"%s","node":"%s"})"), *Blueprint->GetPathName(), Node));
		EXPECT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		return Reply.DataText(TEXT("node_name"));
	}
}

TEST(AnimGraphTools, GetterDrivesAShownBlendPinAndTheBlueprintCompilesClean)
{
	UAnimBlueprint* Blueprint = MakeAnimBlueprint();
	FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("bShouldJump"), SorvanTestGraphs::MakePinType(UEdGraphSchema_K2::PC_Boolean));
	const FString Blend = Insert(Blueprint, TEXT("Two Way Blend"));
	const FString Getter = Insert(Blueprint, TEXT("Get bShouldJump"));
	const FString Cache = Insert(Blueprint, TEXT("New Save cached pose..."));
	ASSERT_FALSE(Blend.IsEmpty());
	ASSERT_FALSE(Getter.IsEmpty());
	ASSERT_FALSE(Cache.IsEmpty());

	const FReply Edited = Tool(&FSorvanixModule::HandleEditGraph, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[)"
		R"({"action":"set_pin_visibility","node":"%s","property":"bactivevalue"},)"
		R"({"action":"connect","source_node":"%s","source_pin":"bShouldJump","target_node":"%s","target_pin":"bActiveValue"},)"
		R"({"action":"set_pin_default","node":"%s","pin":"Alpha","value":"0.75"},)"
		R"({"action":"set_node_property","node":"%s","property":"CacheName","value":"LocomotionPose"},)"
		R"({"action":"set_node_property","node":"%s","property":"NoSuchProp","value":"1"}]})"),
		*Blueprint->GetPathName(), *Blend, *Getter, *Blend, *Blend, *Cache, *Cache));
	ASSERT_EQ(Edited.Status, 200) << TCHAR_TO_UTF8(*Edited.Body);
	EXPECT_EQ(DataNumber(Edited, TEXT("operations_succeeded")), 4) << TCHAR_TO_UTF8(*Edited.Body);
	EXPECT_TEXT_EQ(Text(Result(Edited, 4), TEXT("error_code")), TEXT("PROPERTY_NOT_FOUND"));

	UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Blueprint);
	UEdGraphNode* BlendNode = nullptr;
	const UAnimGraphNode_SaveCachedPose* CacheNode = nullptr;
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

#include "AnimationTestEnvironment.h"

#include "AnimBlueprintEditorUtils.h"
#include "AnimationGraph.h"
#include "AnimGraphNodes.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintAssetNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimSequence.h"
#include "Animation/Skeleton.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

using namespace AnimationTest;

// Linking the animation module is all it takes: the ordinary compile runs the animation rules.
TEST(AnimGraphHooks, OrdinaryCompileReportsTheAnimationRules)
{
	EnsureWorld();
	UPackage* Package = CreatePackage(*UniquePackageName(TEXT("ABP_Hooked")));
	UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, TEXT("ABP_Hooked"), MakeSkeleton(TEXT("SK_Hooked")));
	ASSERT_NE(Blueprint, nullptr);
	FCompilerResultsLog Log;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
	EXPECT_EQ(Log.CountMessagesContaining(TEXT("no pose connected"), EMessageSeverity::Warning), 1);
	EXPECT_EQ(Log.NumErrors, 0);
	EXPECT_EQ(Blueprint->Status, BS_UpToDateWithWarnings);

	// Wiring a pose into the result silences it: the warning really comes from the graph.
	UAnimationGraph* Graph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
	FGraphNodeCreator<UAnimGraphNode_SequencePlayer> Creator(*Graph);
	UAnimGraphNode_SequencePlayer* Player = Creator.CreateNode(false);
	Creator.Finalize();
	ASSERT_TRUE(Graph->GetSchema()->TryCreateConnection(Player->FindPin(TEXT("Pose")), Graph->FindSinkNode()->FindPin(TEXT("Result"))));
	FCompilerResultsLog CleanLog;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &CleanLog);
	EXPECT_EQ(CleanLog.Messages.Num(), 0);
	EXPECT_EQ(Blueprint->Status, BS_UpToDate);
}

// The add-node actions of animation graphs come from the shared database, asset players with the
// registry data that tells a compatible skeleton from another.
TEST(AnimGraphHooks, ActionDatabaseOffersAnimationNodesAndAssetPlayers)
{
	EnsureWorld();
	USkeleton* Target = MakeSkeleton(TEXT("SK_Target"));
	USkeleton* Compatible = MakeSkeleton(TEXT("SK_Compatible"));
	USkeleton* Other = MakeSkeleton(TEXT("SK_Other"));
	Target->AddCompatibleSkeleton(Compatible);
	UAnimSequence* Own = MakeSequence(TEXT("Own"), Target, 30);
	UAnimSequence* Borrowed = MakeSequence(TEXT("Borrowed"), Compatible, 30);
	UAnimSequence* Foreign = MakeSequence(TEXT("Foreign"), Other, 30);
	FBlueprintActionDatabase::Get().RefreshAll();

	TArray<FString> MenuNames;
	TMap<FString, bool> PlayerFitsTarget;
	for (const TPair<FObjectKey, FBlueprintActionDatabase::FActionList>& Entry : FBlueprintActionDatabase::Get().GetAllActions())
	{
		for (UBlueprintNodeSpawner* Spawner : Entry.Value)
		{
			const FString Name = Spawner->DefaultMenuSignature.MenuName.ToString();
			MenuNames.Add(Name);
			if (const UBlueprintAssetNodeSpawner* AssetSpawner = Cast<UBlueprintAssetNodeSpawner>(Spawner))
			{
				UObject* Loaded = AssetSpawner->GetAssetData().FastGetAsset();
				EXPECT_EQ(Entry.Key.ResolveObjectPtr(), Loaded ? Loaded : (UObject*)Spawner->NodeClass.Get()) << TCHAR_TO_UTF8(*Name);
				PlayerFitsTarget.Add(Name, Target->IsCompatibleForEditor(AssetSpawner->GetAssetData()));
			}
		}
	}
	for (const TCHAR* Expected : {TEXT("Sequence Player"), TEXT("Two Way Blend"), TEXT("Slot 'DefaultSlot'"), TEXT("State Machine")})
	{
		EXPECT_EQ(MenuNames.Find(FString(Expected)) != INDEX_NONE, true) << TCHAR_TO_UTF8(Expected);
	}
	EXPECT_FALSE(MenuNames.Contains(FString(TEXT("Output Pose"))));
	struct FCase
	{
		UAnimSequence* Sequence;
		bool bFits;
	};
	for (const FCase& Case : {FCase{Own, true}, FCase{Borrowed, true}, FCase{Foreign, false}})
	{
		const FString Name = FString::Printf(TEXT("Play '%s'"), *Case.Sequence->GetName());
		const bool* Fits = PlayerFitsTarget.Find(Name);
		ASSERT_NE(Fits, nullptr) << TCHAR_TO_UTF8(*Name);
		EXPECT_EQ(*Fits, Case.bFits) << TCHAR_TO_UTF8(*Name);
	}

	// The asset player really places a player of its sequence.
	UPackage* Package = CreatePackage(*UniquePackageName(TEXT("ABP_Menu")));
	UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, TEXT("ABP_Menu"), Target);
	const FBlueprintActionDatabase::FActionList* OwnActions = FBlueprintActionDatabase::Get().GetAllActions().Find(Own);
	ASSERT_NE(OwnActions, nullptr);
	ASSERT_EQ(OwnActions->Num(), 1);
	UAnimGraphNode_SequencePlayer* Player = Cast<UAnimGraphNode_SequencePlayer>((*OwnActions)[0]->Invoke(FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint), FBindingSet(), FVector2D(0.0, 0.0)));
	ASSERT_NE(Player, nullptr);
	EXPECT_EQ(Player->GetAnimationAsset(), Own);
}

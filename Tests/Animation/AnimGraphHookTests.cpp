#include "AnimationTestEnvironment.h"
#include "SorvanTestStrings.h"

#include "AnimBlueprintEditorUtils.h"
#include "AnimationGraph.h"
#include "AnimGraphNodes.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintAssetNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraphUtilities.h"
#include "K2Node_PlayMontage.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimSequence.h"
#include "Animation/Skeleton.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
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

// Play Montage as the engine writes it (the proxy classes left out, being the node's own): the node
// arrives with every execution output of the montage proxy, keeps its links and values, is offered
// by its menu name, and compiles in a character's event graph.
TEST(AnimGraphHooks, PlayMontagePastedFromTheEngineCompiles)
{
	EnsureWorld();
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *FPaths::Combine(FString(SORVAN_SOURCE_DIR), TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/PlayMontageOnDamage.t3d"))));
	UClass* Character = FindObject<UClass>(nullptr, TEXT("/Script/Engine.Character"));
	ASSERT_NE(Character, nullptr);
	UPackage* Package = CreatePackage(*UniquePackageName(TEXT("BP_Brawler")));
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Character, Package, TEXT("BP_Brawler"), BPTYPE_Normal);
	ASSERT_NE(Blueprint, nullptr);
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	TSet<UEdGraphNode*> Imported;
	FEdGraphUtilities::ImportNodesFromText(Graph, Text, Imported);
	ASSERT_EQ(Imported.Num(), 4);
	const UEdGraphNode* Montage = nullptr;
	for (const UEdGraphNode* Node : Imported)
	{
		Montage = Node->IsA<UK2Node_PlayMontage>() ? Node : Montage;
	}
	ASSERT_NE(Montage, nullptr);
	EXPECT_TEXT_EQ(Montage->GetNodeTitle(ENodeTitleType::FullTitle).ToString(), TEXT("Play Montage"));
	TArray<FString> Pins;
	for (const UEdGraphPin* Pin : Montage->Pins)
	{
		Pins.Add(FString(Pin->Direction == EGPD_Output ? TEXT(">") : TEXT("<")) + Pin->PinName.ToString() + (Pin->bOrphanedPin ? TEXT(" (orphaned)") : TEXT("")));
	}
	EXPECT_TEXT_EQ(FString::Join(Pins, TEXT(",")), TEXT("<execute,>then,>OnCompleted,>OnBlendOut,>OnInterrupted,>OnNotifyBegin,>OnNotifyEnd,>NotifyName,<InSkeletalMeshComponent,<MontageToPlay,<PlayRate,<StartingPosition,<StartingSection,<bShouldStopAllMontages"));
	EXPECT_EQ(Montage->FindPin(TEXT("OnCompleted"))->LinkedTo.Num(), 1);
	EXPECT_EQ(Montage->FindPin(TEXT("InSkeletalMeshComponent"))->LinkedTo.Num(), 1);
	EXPECT_TEXT_EQ(Montage->FindPin(TEXT("StartingSection"))->DefaultValue, TEXT("Recover"));
	EXPECT_TEXT_EQ(Montage->FindPin(TEXT("PlayRate"))->DefaultValue, TEXT("1.000000"));

	FCompilerResultsLog Log;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
	EXPECT_EQ(Log.NumErrors + Log.NumWarnings, 0);
	EXPECT_EQ(Blueprint->Status, BS_UpToDate);

	FBlueprintActionDatabase::Get().RefreshAll();
	bool bOffered = false;
	for (const TPair<FObjectKey, FBlueprintActionDatabase::FActionList>& Entry : FBlueprintActionDatabase::Get().GetAllActions())
	{
		for (UBlueprintNodeSpawner* Spawner : Entry.Value)
		{
			bOffered = bOffered || (Spawner->NodeClass.Get() == UK2Node_PlayMontage::StaticClass() && Spawner->DefaultMenuSignature.MenuName.ToString() == TEXT("Play Montage"));
		}
	}
	EXPECT_TRUE(bOffered);
}

/*
 * Tests the character content that AnimationSampleBuilder wrote under /Game/Characters. The first
 * test checks that a sequence known only to the asset registry is offered as exactly one add-node
 * action and is loaded only when that action is placed. The second test loads each asset, rebuilds
 * and compiles the Blueprint, saves it to a scratch folder and requires the same bytes as the
 * committed file. The third test walks the loaded Animation Blueprint from its Output Pose down
 * into the locomotion state machine. Each test first calls EnsureSampleWorld, and the first test
 * relies on running before the others load the sequences.
 */
#include "AnimationSampleBuilder.h"
#include "SampleContentBuilder.h"

#include "AnimBlueprintEditorUtils.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintAssetNodeSpawner.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"
#include "Animation/AnimSequence.h"
#include "AnimationGraph.h"
#include "AnimationStateMachineGraph.h"
#include "AnimGraphNode_StateMachine.h"
#include "AnimGraphNodes.h"
#include "AnimStateNodes.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimMontage.h"
#include "Animation/BlendSpace1D.h"
#include "Animation/Skeleton.h"
#include "Engine/SkeletalMesh.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	void EnsureSampleWorld()
	{
		// The flag is set before InitializeWorld runs, so the world is initialized at most once
		// per process even though every test calls this.
		static bool bDone = false;
		if (!bDone)
		{
			bDone = true;
			// SORVAN_SOURCE_DIR is the source tree root; the engine's and the demo project's
			// Content folders under it are handed to the world setup.
			const FString SourceDir(SORVAN_SOURCE_DIR);
			SampleContentBuilder::InitializeWorld(SourceDir / TEXT("Engine/Content"), SourceDir / TEXT("Samples/DemoProject/Content"));
		}
	}

	template <typename T>
	T* LoadSample(const TCHAR* Name)
	{
		// LoadObject<T> returns null when the asset is missing or is not a T, so every caller
		// asserts the result.
		return LoadObject<T>(nullptr, *AnimationSampleBuilder::GetObjectPath(Name));
	}
}

// First in this file, so the sample sequences are still only on disk when it runs.
TEST(CharacterSamples, AssetPlayersComeFromTheRegistryWithoutLoadingTheAssets)
{
	EnsureSampleWorld();
	FARFilter Filter;
	// bRecursiveClasses also matches subclasses of UAnimSequence.
	Filter.ClassPaths.Add(FTopLevelAssetPath(UAnimSequence::StaticClass()));
	Filter.bRecursiveClasses = true;
	TArray<FAssetData> Sequences;
	IAssetRegistry::GetChecked().GetAssets(Filter, Sequences);
	// Picks the first sequence the registry lists that is not in memory; the rest of the test
	// needs at least one such sequence.
	const FAssetData* OnDisk = Sequences.FindByPredicate([](const FAssetData& Asset) { return !Asset.IsAssetLoaded(); });
	ASSERT_NE(OnDisk, nullptr);
	// The menu name is matched case-sensitively against the spawner's UI spec, so this format must
	// match it exactly, for example "Play 'AS_Idle'".
	const FString MenuName = FString::Printf(TEXT("Play '%s'"), *OnDisk->AssetName.ToString());

	// Rebuilds the action database so that its asset spawners reflect the registry's current
	// contents.
	FBlueprintActionDatabase::Get().RefreshAll();
	const UBlueprintAssetNodeSpawner* Player = nullptr;
	int32 Count = 0;
	// Every matching spawner is counted so that a duplicate action for the same asset fails the
	// test.
	for (const TPair<FObjectKey, FBlueprintActionDatabase::FActionList>& Entry : FBlueprintActionDatabase::Get().GetAllActions())
	{
		for (UBlueprintNodeSpawner* Spawner : Entry.Value)
		{
			const UBlueprintAssetNodeSpawner* AssetSpawner = Cast<UBlueprintAssetNodeSpawner>(Spawner);
			if (AssetSpawner && AssetSpawner->PrimeDefaultUiSpec().MenuName.ToString().Equals(MenuName, ESearchCase::CaseSensitive))
			{
				Player = AssetSpawner;
				++Count;
			}
		}
	}
	// A count of exactly one also ensures Player is non-null before it is dereferenced below.
	ASSERT_EQ(Count, 1);
	FString Skeleton;
	// The Skeleton tag comes from the registry data held by the spawner, so reading it must not
	// load the asset, as the next checks confirm.
	EXPECT_TRUE(Player->GetAssetData().GetTagValue(FName(TEXT("Skeleton")), Skeleton));
	EXPECT_FALSE(Skeleton.IsEmpty());
	EXPECT_FALSE(OnDisk->IsAssetLoaded());

	// Placing the player loads the asset and points the node at it.
	UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(CreatePackage(TEXT("/Game/PlayerMenuTest/ABP_Players")), TEXT("ABP_Players"), nullptr);
	// Invoking the spawner places a sequence player at the origin of the anim graph with no
	// bindings; this is the step that loads the sequence.
	UAnimGraphNode_SequencePlayer* Node = Cast<UAnimGraphNode_SequencePlayer>(Player->Invoke(FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint), FBindingSet(), FVector2D(0.0, 0.0)));
	ASSERT_NE(Node, nullptr);
	ASSERT_NE(Node->Node.Sequence, nullptr);
	EXPECT_TEXT_EQ(Node->Node.Sequence->GetName(), OnDisk->AssetName.ToString());
}

// The committed content is exactly what loading, rebuilding every node, compiling and saving it
// produces: a node whose pins changed since the content was saved shows up here.
TEST(CharacterSamples, LoadCompileCleanAndSaveByteIdentically)
{
	EnsureSampleWorld();
	const FString TempDir = FPaths::Combine(SorvanTestTempDir::ProgramScratch(), TEXT("AnimationResave"));
	// Assets come in build order, so each one's dependencies are already loaded when it is loaded.
	for (const FString& Name : AnimationSampleBuilder::GetAssetNames())
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(*Name));
		UObject* Asset = LoadObject<UObject>(nullptr, *AnimationSampleBuilder::GetObjectPath(Name));
		ASSERT_NE(Asset, nullptr);
		if (UBlueprint* Blueprint = Cast<UBlueprint>(Asset))
		{
			// Reconstructing every node gives pins as the current node code makes them; any change
			// there changes the saved bytes and fails the comparison below.
			FBlueprintEditorUtils::RefreshAllNodes(Blueprint);
			FCompilerResultsLog Log;
			FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
			EXPECT_EQ(Log.Messages.Num(), 0) << (Log.Messages.Num() ? TCHAR_TO_UTF8(*Log.Messages[0]->ToText().ToString()) : "");
			EXPECT_EQ(Blueprint->Status, BS_UpToDate);
		}
		// The committed file's path on disk, derived from the package name.
		const FString Original = FPackageName::LongPackageNameToFilename(Asset->GetPackage()->GetName(), FPackageName::GetAssetPackageExtension());
		const FString Resaved = FPaths::Combine(TempDir, Name + FPackageName::GetAssetPackageExtension());
		FSavePackageArgs Args;
		// The package is saved to the scratch path, so the committed file stays untouched.
		ASSERT_TRUE(UPackage::Save(Asset->GetPackage(), Asset, *Resaved, Args).IsSuccessful());
		TArray<uint8> OriginalBytes;
		TArray<uint8> ResavedBytes;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(OriginalBytes, *Original));
		ASSERT_TRUE(FFileHelper::LoadFileToArray(ResavedBytes, *Resaved));
		EXPECT_TRUE(OriginalBytes == ResavedBytes) << "re-saved " << TCHAR_TO_UTF8(*Resaved) << " differs from " << TCHAR_TO_UTF8(*Original);
	}
	// On failure the scratch folder is kept so the differing files can be compared; otherwise the
	// whole tree is removed.
	if (!HasFailure())
	{
		IFileManager::Get().DeleteDirectory(*TempDir, false, true);
	}
}

// The loaded character Blueprint holds the locomotion machine as described to the tools.
TEST(CharacterSamples, CharacterBlueprintHoldsTheLocomotionMachine)
{
	EnsureSampleWorld();
	USkeleton* Skeleton = LoadSample<USkeleton>(TEXT("SK_Mannequin"));
	ASSERT_NE(Skeleton, nullptr);
	USkeletalMesh* Mesh = LoadSample<USkeletalMesh>(TEXT("SKM_Mannequin"));
	ASSERT_NE(Mesh, nullptr);
	EXPECT_EQ(Mesh->GetSkeleton(), Skeleton);
	UBlendSpace1D* BlendSpace = LoadSample<UBlendSpace1D>(TEXT("BS_WalkRun"));
	ASSERT_NE(BlendSpace, nullptr);
	EXPECT_EQ(BlendSpace->GetNumberOfBlendSamples(), 3);
	UAnimMontage* Montage = LoadSample<UAnimMontage>(TEXT("AM_JumpLand"));
	ASSERT_NE(Montage, nullptr);
	EXPECT_EQ(Montage->GetNumSections(), 2);
	EXPECT_TRUE(Montage->IsValidSlot(TEXT("DefaultSlot")));

	UAnimBlueprint* Blueprint = LoadSample<UAnimBlueprint>(TEXT("ABP_Character"));
	ASSERT_NE(Blueprint, nullptr);
	EXPECT_EQ(Blueprint->TargetSkeleton, Skeleton);
	UAnimationGraph* AnimGraph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
	ASSERT_NE(AnimGraph, nullptr);
	UAnimGraphNode_Base* Root = AnimGraph->FindSinkNode();
	ASSERT_NE(Root, nullptr);
	UEdGraphPin* Result = Root->FindPin(TEXT("Result"));
	// Each link count is asserted before LinkedTo[0] is read.
	ASSERT_EQ(Result->LinkedTo.Num(), 1);
	UAnimGraphNode_Slot* Slot = Cast<UAnimGraphNode_Slot>(Result->LinkedTo[0]->GetOwningNode());
	ASSERT_NE(Slot, nullptr);
	ASSERT_EQ(Slot->FindPin(TEXT("Source"))->LinkedTo.Num(), 1);
	UAnimGraphNode_StateMachine* MachineNode = Cast<UAnimGraphNode_StateMachine>(Slot->FindPin(TEXT("Source"))->LinkedTo[0]->GetOwningNode());
	ASSERT_NE(MachineNode, nullptr);
	UAnimationStateMachineGraph* Machine = MachineNode->EditorStateMachineGraph;
	ASSERT_NE(Machine, nullptr);
	EXPECT_TEXT_EQ(Machine->GetName(), FString(TEXT("Locomotion")));

	TMap<FString, UAnimStateNodeBase*> States;
	TArray<UAnimStateTransitionNode*> Transitions;
	// Transitions are tested first because a transition node is also a UAnimStateNodeBase; nodes
	// that are neither, such as the entry node, are skipped.
	for (UEdGraphNode* Node : Machine->Nodes)
	{
		if (UAnimStateTransitionNode* Transition = Cast<UAnimStateTransitionNode>(Node))
		{
			Transitions.Add(Transition);
		}
		else if (UAnimStateNodeBase* State = Cast<UAnimStateNodeBase>(Node))
		{
			// TMap::Add replaces an existing key, so two states with the same name would leave the
			// count below five.
			States.Add(State->GetStateName(), State);
		}
	}
	// The five are Idle, WalkRun, Jump, the Airborne conduit and the AnyState alias.
	ASSERT_EQ(States.Num(), 5);
	EXPECT_EQ(Machine->EntryNode->GetOutputNode(), States.FindRef(TEXT("Idle")));
	// FindRef returns null for an absent name, so presence is checked before IsA.
	EXPECT_TRUE(States.FindRef(TEXT("Airborne")) && States.FindRef(TEXT("Airborne"))->IsA<UAnimStateConduitNode>());
	UAnimStateAliasNode* Alias = Cast<UAnimStateAliasNode>(States.FindRef(TEXT("AnyState")));
	ASSERT_NE(Alias, nullptr);
	EXPECT_TRUE(Alias->bGlobalAlias);

	ASSERT_EQ(Transitions.Num(), 6);
	int32 IdleToWalkRun = 0;
	int32 WithBlendGraph = 0;
	for (UAnimStateTransitionNode* Transition : Transitions)
	{
		ASSERT_NE(Transition->GetPreviousState(), nullptr);
		ASSERT_NE(Transition->GetNextState(), nullptr);
		EXPECT_TRUE(Transition->IsRuleConnected()) << TCHAR_TO_UTF8(*Transition->GetPreviousState()->GetStateName());
		// The bool adds 0 or 1; two transitions must run from Idle to WalkRun.
		IdleToWalkRun += Transition->GetPreviousState()->GetStateName() == TEXT("Idle") && Transition->GetNextState()->GetStateName() == TEXT("WalkRun");
		// Exactly one transition has a custom blend graph, and it must use custom logic, priority
		// 2 and a linked blend result.
		if (Transition->CustomTransitionGraph)
		{
			++WithBlendGraph;
			EXPECT_EQ(Transition->LogicType, ETransitionLogicType::TLT_Custom);
			EXPECT_EQ(Transition->PriorityOrder, 2);
			UAnimGraphNode_Base* BlendResult = Cast<UAnimationCustomTransitionGraph>(Transition->CustomTransitionGraph)->FindSinkNode();
			ASSERT_NE(BlendResult, nullptr);
			EXPECT_EQ(BlendResult->FindPin(TEXT("Result"))->LinkedTo.Num(), 1);
		}
	}
	EXPECT_EQ(IdleToWalkRun, 2);
	EXPECT_EQ(WithBlendGraph, 1);
	for (const TCHAR* StateName : {TEXT("Idle"), TEXT("WalkRun"), TEXT("Jump")})
	{
		// The bound graph is read only when the state exists, so a missing name fails the assert
		// below instead of crashing.
		UAnimationStateGraph* StateGraph = Cast<UAnimationStateGraph>(States.FindRef(StateName) ? States.FindRef(StateName)->GetBoundGraph() : nullptr);
		ASSERT_NE(StateGraph, nullptr) << TCHAR_TO_UTF8(StateName);
		ASSERT_NE(StateGraph->GetResultNode(), nullptr);
		ASSERT_EQ(StateGraph->GetResultNode()->FindPin(TEXT("Result"))->LinkedTo.Num(), 1) << TCHAR_TO_UTF8(StateName);
		UAnimGraphNode_Base* Player = Cast<UAnimGraphNode_Base>(StateGraph->GetResultNode()->FindPin(TEXT("Result"))->LinkedTo[0]->GetOwningNode());
		ASSERT_NE(Player, nullptr);
		ASSERT_NE(Player->GetAnimationAsset(), nullptr) << TCHAR_TO_UTF8(StateName);
		// Each state's player asset must use a skeleton that the editor accepts as compatible with
		// SK_Mannequin.
		EXPECT_TRUE(Skeleton->IsCompatibleForEditor(Player->GetAnimationAsset()->GetSkeleton()));
	}
}

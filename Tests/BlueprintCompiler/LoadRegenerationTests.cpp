/*
 * Checks that loading an interface Blueprint and an actor Blueprint that implements it rebuilds
 * both generated classes and keeps every reference between them, whichever loads first and whether
 * or not the two packages refer to each other. For each case, MountFreshCopy writes text-rewritten
 * copies of the two sample packages under a mount root of their own. The test loop then asserts
 * that neither object exists yet and loads both in the case's order. It checks the class
 * hierarchy, the implemented interface, the interface function graph and, in cycle cases, the
 * interface parameter typed by the actor class. The copies are deleted only when nothing failed.
 */
#include "SorvanTestTempDir.h"
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "K2Node_FunctionEntry.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	// Every occurrence of this prefix in the package text is replaced by the case's root; for
	// Index 3, "/Game/" becomes "/BlueprintLoad3/".
	const TCHAR* const SamplePrefix = TEXT("/Game/");
	// In cycle cases, this pin type text in the interface package is replaced by the actor
	// Blueprint's generated class under the case's root.
	const TCHAR* const ActorPinType = TEXT("/Script/CoreUObject.Class'/Script/Engine.Actor'");

	struct FLoadCase
	{
		const TCHAR* Label;
		// When true, the interface package is loaded before the actor package; otherwise the actor
		// loads first.
		bool bInterfaceFirst;
		/** The interface's "Interact" takes the actor class (instead of Actor), so the two packages refer to each other. */
		bool bCycle;
	};

	/**
	 * The sample Blueprints copied under a root of their own, with their references rewritten to
	 * it: none of their objects exists yet, whatever other tests loaded.
	 */
	FString MountFreshCopy(const FLoadCase& Case, int32 Index, FString& OutDir)
	{
		// Index differs per case, so no case can find objects that an earlier case already loaded
		// under the same path.
		const FString Root = FString::Printf(TEXT("/BlueprintLoad%d/"), Index);
		const FString Dir = FPaths::Combine(SorvanTestTempDir::ProgramScratch(), FString::Printf(TEXT("BlueprintLoad-%d"), Index));
		const FString SourceDir = FString(SORVAN_SOURCE_DIR) / TEXT("Samples/DemoProject/Content/Blueprints");
		for (const TCHAR* Name : { TEXT("BPI_Interactable"), TEXT("BP_DemoActor") })
		{
			FString Text;
			// The package is handled as a string, so the replacements below are plain text edits
			// of its contents.
			EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *(SourceDir / FString(Name) + TEXT(".uasset"))));
			Text.ReplaceInline(SamplePrefix, *Root, ESearchCase::CaseSensitive);
			if (Case.bCycle && FString(Name) == TEXT("BPI_Interactable"))
			{
				const FString ActorClass = FString::Printf(TEXT("/Script/Engine.BlueprintGeneratedClass'%sBlueprints/BP_DemoActor.BP_DemoActor_C'"), *Root);
				// At least one replacement is required; otherwise a cycle case would quietly test
				// the non-cycle layout.
				EXPECT_GT(Text.ReplaceInline(ActorPinType, *ActorClass, ESearchCase::CaseSensitive), 0);
			}
			// Copies go under Dir/Blueprints, which matches the Root + "Blueprints/..." object
			// paths the test loads.
			EXPECT_TRUE(FFileHelper::SaveStringToFile(Text, *(Dir / TEXT("Blueprints") / FString(Name) + TEXT(".uasset"))));
		}
		// The mount is registered after both files are written and maps Root to Dir, so paths
		// under Root read these copies.
		FPackageName::RegisterMountPoint(Root, Dir + TEXT("/"));
		OutDir = Dir;
		return Root;
	}
}

// Loading a Blueprint builds its classes, the ones it depends on first, and drops nothing it
// refers to, in either load order and when two packages refer to each other.
TEST(BlueprintLoad, RegeneratesClassesWithDependenciesInAnyOrder)
{
	Initialize();
	const FLoadCase Cases[] = {
		{ TEXT("actor first"), false, false },
		{ TEXT("interface first"), true, false },
		{ TEXT("actor first, cycle"), false, true },
		{ TEXT("interface first, cycle"), true, true },
	};
	int32 Index = 0;
	// Each case adds a slot, and MountFreshCopy fills it with its directory for the cleanup at the
	// end.
	TArray<FString> CopyDirs;
	for (const FLoadCase& Case : Cases)
	{
		SCOPED_TRACE(FTCHARToUTF8(Case.Label).Get());
		const FString Root = MountFreshCopy(Case, ++Index, CopyDirs.AddDefaulted_GetRef());
		const FString ActorPath = Root + TEXT("Blueprints/BP_DemoActor.BP_DemoActor");
		const FString InterfacePath = Root + TEXT("Blueprints/BPI_Interactable.BPI_Interactable");
		// Nothing may exist in memory under the new root before loading, so the loads below must
		// build the classes from the copies.
		ASSERT_EQ(StaticFindObject(nullptr, nullptr, *ActorPath), nullptr);
		ASSERT_EQ(StaticFindObject(nullptr, nullptr, *InterfacePath), nullptr);

		UBlueprint* First = LoadObject<UBlueprint>(nullptr, Case.bInterfaceFirst ? *InterfacePath : *ActorPath);
		UBlueprint* Second = LoadObject<UBlueprint>(nullptr, Case.bInterfaceFirst ? *ActorPath : *InterfacePath);
		ASSERT_NE(First, nullptr);
		ASSERT_NE(Second, nullptr);
		// Roles are recovered from the load order, so the checks below do not depend on which
		// package loaded first.
		UBlueprint* Actor = Case.bInterfaceFirst ? Second : First;
		UBlueprint* Interface = Case.bInterfaceFirst ? First : Second;

		UClass* ActorClass = Actor->GeneratedClass;
		UClass* InterfaceClass = Interface->GeneratedClass;
		ASSERT_NE(ActorClass, nullptr);
		ASSERT_NE(InterfaceClass, nullptr);
		EXPECT_TEXT_EQ(ActorClass->GetPathName(), Root + TEXT("Blueprints/BP_DemoActor.BP_DemoActor_C"));
		EXPECT_NE(Actor->SkeletonGeneratedClass, nullptr);
		EXPECT_TRUE(InterfaceClass->HasAnyClassFlags(CLASS_Interface));
		EXPECT_TRUE(ActorClass->IsChildOf(UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"))));
		EXPECT_TRUE(ActorClass->ImplementsInterface(InterfaceClass));
		EXPECT_NE(ActorClass->FindFunctionByName(FName(TEXT("GetPrompt"))), nullptr);
		EXPECT_NE(ActorClass->FindPropertyByName(FName(TEXT("Health"))), nullptr);

		ASSERT_EQ(Actor->ImplementedInterfaces.Num(), 1);
		EXPECT_EQ(Actor->ImplementedInterfaces[0].Interface, InterfaceClass);
		ASSERT_EQ(Actor->ImplementedInterfaces[0].Graphs.Num(), 1);
		UEdGraph* PromptGraph = Actor->ImplementedInterfaces[0].Graphs[0];
		ASSERT_NE(PromptGraph, nullptr);
		EXPECT_TEXT_EQ(PromptGraph->GetName(), TEXT("GetPrompt"));
		UK2Node_FunctionEntry* Entry = nullptr;
		for (UEdGraphNode* Node : PromptGraph->Nodes)
		{
			// Keeps the first function entry node; later entries leave Entry unchanged.
			Entry = Entry ? Entry : Cast<UK2Node_FunctionEntry>(Node);
		}
		ASSERT_NE(Entry, nullptr);
		// The entry's function reference must resolve to the interface class, so the graph
		// implements the interface's function and is not a new function of the actor.
		EXPECT_EQ(Entry->FunctionReference.GetMemberParentClass(ActorClass), InterfaceClass);

		if (Case.bCycle)
		{
			// The interface refers to the actor's class, which one of the two orders meets before it is built.
			const UFunction* Interact = InterfaceClass->FindFunctionByName(FName(TEXT("Interact")));
			ASSERT_NE(Interact, nullptr);
			const FObjectProperty* Instigator = CastField<FObjectProperty>(Interact->FindPropertyByName(FName(TEXT("Instigator"))));
			ASSERT_NE(Instigator, nullptr);
			EXPECT_EQ(Instigator->PropertyClass, ActorClass);
		}

		// Loading must leave both packages unmodified.
		EXPECT_FALSE(Actor->GetPackage()->IsDirty());
		EXPECT_FALSE(Interface->GetPackage()->IsDirty());
	}
	// On failure the copies stay on disk for inspection.
	if (!HasFailure())
	{
		for (const FString& Dir : CopyDirs)
		{
			// The directory need not exist, and the whole tree is removed.
			IFileManager::Get().DeleteDirectory(*Dir, false, true);
		}
	}
}

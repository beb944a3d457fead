/*
 * Tests the editor's asset factories through IAssetTools::CreateAsset. Each animation factory must
 * make nothing without a target skeleton and make its own asset class with one. The montage
 * factory must wrap a source sequence, and the Blueprint factories must honour their parent class
 * and skeleton. Every asset goes under /Game/Test with a name from the AnimationTest counter,
 * after EnsureWorld has mounted the content folder.
 */
#include "SorvanTestStrings.h"
#include "AnimationTestEnvironment.h"
#include "Animation/AimOffsetBlendSpace.h"
#include "Animation/AimOffsetBlendSpace1D.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimComposite.h"
#include "Animation/AnimMontage.h"
#include "Animation/AnimSequence.h"
#include "Animation/BlendSpace1D.h"
#include "Animation/Skeleton.h"
#include "AssetToolsModule.h"
#include "EdGraph/EdGraph.h"
#include "Factories/AnimBlueprintFactory.h"
#include "Factories/AnimationAssetFactories.h"
#include "Factories/BlueprintFactory.h"
#include "IAssetTools.h"
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	IAssetTools& Tools()
	{
		// The module is built on first use and kept for the process, so every test shares one
		// IAssetTools.
		static FAssetToolsModule Module;
		return Module.Get();
	}

	FString NewName(const TCHAR* Base)
	{
		// Keeps only the asset-name part of the unique package path, because CreateAsset takes the
		// name and the /Game/Test path separately.
		return FPackageName::GetLongPackageAssetName(AnimationTest::UniquePackageName(Base));
	}

	struct FSkeletonFactoryCase
	{
		// These are pointers to each class's StaticClass function. Each is called inside the test
		// loop.
		UClass* (*FactoryClass)();
		UClass* (*AssetClass)();
	};

	/** The factory's skeleton property, set by reflection as the editor's dialogs do. */
	void SetTargetSkeleton(UFactory* Factory, USkeleton* Skeleton)
	{
		FObjectPropertyBase* Property = CastField<FObjectPropertyBase>(Factory->GetClass()->FindPropertyByName(FName(TEXT("TargetSkeleton"))));
		// ASSERT_NE in a helper returns only from this helper. The test records the failure and
		// carries on.
		ASSERT_NE(Property, nullptr);
		Property->SetObjectPropertyValue_InContainer(Factory, Skeleton);
	}
}

// Each animation asset factory makes its class of asset for the skeleton it is given, through
// IAssetTools::CreateAsset, and makes nothing without one.
TEST(AssetFactories, AnimationAssetFactoriesMakeTheirAssetForTheSkeleton)
{
	AnimationTest::EnsureWorld();
	USkeleton* Skeleton = AnimationTest::MakeSkeleton(TEXT("FactorySkeleton"));
	const FSkeletonFactoryCase Cases[] = {
		{ &UAnimSequenceFactory::StaticClass, &UAnimSequence::StaticClass },
		{ &UAnimMontageFactory::StaticClass, &UAnimMontage::StaticClass },
		{ &UAnimCompositeFactory::StaticClass, &UAnimComposite::StaticClass },
		{ &UBlendSpaceFactoryNew::StaticClass, &UBlendSpace::StaticClass },
		{ &UBlendSpaceFactory1D::StaticClass, &UBlendSpace1D::StaticClass },
		{ &UAimOffsetBlendSpaceFactoryNew::StaticClass, &UAimOffsetBlendSpace::StaticClass },
		{ &UAimOffsetBlendSpaceFactory1D::StaticClass, &UAimOffsetBlendSpace1D::StaticClass },
	};
	for (const FSkeletonFactoryCase& Case : Cases)
	{
		SCOPED_TRACE(FTCHARToUTF8(*Case.FactoryClass()->GetName()).Get());
		// Every factory in the table is expected to be a class of the UnrealEd module.
		EXPECT_TEXT_EQ(Case.FactoryClass()->GetPathName(), FString(TEXT("/Script/UnrealEd.")) + Case.FactoryClass()->GetName());
		UFactory* Factory = NewObject<UFactory>((UObject*)GetTransientPackage(), Case.FactoryClass());
		// No skeleton has been set yet, so CreateAsset must return null.
		EXPECT_EQ(Tools().CreateAsset(NewName(TEXT("NoSkeleton")), TEXT("/Game/Test"), nullptr, Factory), nullptr);

		// The skeleton is set through the reflected TargetSkeleton property, which works for every
		// factory class in the table.
		SetTargetSkeleton(Factory, Skeleton);
		UAnimationAsset* Asset = Cast<UAnimationAsset>(Tools().CreateAsset(NewName(TEXT("Made")), TEXT("/Game/Test"), nullptr, Factory));
		ASSERT_NE(Asset, nullptr);
		// The class must match exactly; a subclass of the expected asset class fails this check.
		EXPECT_EQ(Asset->GetClass(), Case.AssetClass());
		EXPECT_EQ(Asset->GetSkeleton(), Skeleton);
	}
}

// A montage made from a sequence takes its skeleton and holds it in the default slot, with the "Default" section.
TEST(AssetFactories, MontageFromASourceAnimation)
{
	AnimationTest::EnsureWorld();
	USkeleton* Skeleton = AnimationTest::MakeSkeleton(TEXT("MontageSkeleton"));
	UAnimSequence* Source = AnimationTest::MakeSequence(TEXT("Source"), Skeleton, 30);
	UAnimMontageFactory* Factory = NewObject<UAnimMontageFactory>((UObject*)GetTransientPackage());
	// Only SourceAnimation is set; the montage must take its skeleton from that sequence.
	Factory->SourceAnimation = Source;
	UAnimMontage* Montage = Cast<UAnimMontage>(Tools().CreateAsset(NewName(TEXT("AM_Source")), TEXT("/Game/Test"), nullptr, Factory));
	ASSERT_NE(Montage, nullptr);
	EXPECT_EQ(Montage->GetSkeleton(), Skeleton);
	const FAnimTrack* Track = Montage->GetAnimationData(FName(TEXT("DefaultSlot")));
	ASSERT_NE(Track, nullptr);
	ASSERT_EQ(Track->AnimSegments.Num(), 1);
	EXPECT_EQ(Track->AnimSegments[0].GetAnimReference(), Source);
	// The factory is expected to add a section named "Default" to the new montage.
	EXPECT_TRUE(Montage->IsValidSectionName(FName(TEXT("Default"))));
}

// The Blueprint factories make Blueprints of their parent class; the animation one needs a skeleton
// (unless it makes a template) and gives the Blueprint its animation graph.
TEST(AssetFactories, BlueprintFactoriesMakeBlueprintsOfTheirParent)
{
	AnimationTest::EnsureWorld();
	UBlueprintFactory* BlueprintFactory = NewObject<UBlueprintFactory>((UObject*)GetTransientPackage());
	// A new Blueprint factory is expected to default to the Actor parent class.
	ASSERT_NE(BlueprintFactory->ParentClass, nullptr);
	EXPECT_TEXT_EQ(BlueprintFactory->ParentClass->GetName(), TEXT("Actor"));
	// Character is found by its full script path.
	BlueprintFactory->ParentClass = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Character"));
	UBlueprint* Blueprint = Cast<UBlueprint>(Tools().CreateAsset(NewName(TEXT("BP_Made")), TEXT("/Game/Test"), nullptr, BlueprintFactory));
	ASSERT_NE(Blueprint, nullptr);
	EXPECT_EQ(Blueprint->GetClass(), UBlueprint::StaticClass());
	EXPECT_EQ(Blueprint->ParentClass, BlueprintFactory->ParentClass);
	ASSERT_NE(Blueprint->GeneratedClass, nullptr);
	BlueprintFactory->ParentClass = nullptr;
	// With no parent class, CreateAsset must return null.
	EXPECT_EQ(Tools().CreateAsset(NewName(TEXT("BP_NoParent")), TEXT("/Game/Test"), nullptr, BlueprintFactory), nullptr);

	UAnimBlueprintFactory* AnimFactory = NewObject<UAnimBlueprintFactory>((UObject*)GetTransientPackage());
	// With no skeleton, and no other setting changed, the animation factory makes nothing.
	EXPECT_EQ(Tools().CreateAsset(NewName(TEXT("ABP_NoSkeleton")), TEXT("/Game/Test"), nullptr, AnimFactory), nullptr);
	AnimFactory->TargetSkeleton = AnimationTest::MakeSkeleton(TEXT("AnimBlueprintSkeleton"));
	UAnimBlueprint* AnimBlueprint = Cast<UAnimBlueprint>(Tools().CreateAsset(NewName(TEXT("ABP_Made")), TEXT("/Game/Test"), nullptr, AnimFactory));
	ASSERT_NE(AnimBlueprint, nullptr);
	EXPECT_EQ(AnimBlueprint->TargetSkeleton, AnimFactory->TargetSkeleton);
	// The graph is matched by its name, AnimGraph; null entries in FunctionGraphs are skipped.
	EXPECT_TRUE(AnimBlueprint->FunctionGraphs.ContainsByPredicate([](const UEdGraph* Graph) { return Graph && Graph->GetName() == TEXT("AnimGraph"); }));
}

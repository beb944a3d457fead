/*
 * Sets up one editor world per process over a scratch copy of the sample content, and gives tests
 * helpers that build fresh animation assets and Animation Blueprints under unique
 * "/Game/AnimToolsTests/" package names. Other helpers send JSON bodies to the module's tool
 * handlers and read records and numbers back from the replies. Each asset maker and each handler
 * call runs EnsureWorld first, so tests need no setup order. Asset makers empty the editor's undo
 * history after creating, so a test's undo depth counts only the transactions its own requests
 * record.
 */
#include "AnimToolsTestWorld.h"

#include "AnimBlueprintEditorUtils.h"
#include "AssetToolsModule.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimSequence.h"
#include "Animation/AnimationAsset.h"
#include "Animation/Skeleton.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "IAssetTools.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "SorvanTestContent.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace AnimToolsTest
{
	namespace
	{
		// One process-wide counter serves every base name, so suffixes are unique overall rather
		// than per name: a first "AS_One" gives "/Game/AnimToolsTests/AS_One_1" and a following
		// "AM_Fixture" gives "AM_Fixture_2".
		FString NextPackageName(const TCHAR* BaseName)
		{
			static int32 Counter = 0;
			return FString::Printf(TEXT("/Game/AnimToolsTests/%s_%d"), BaseName, ++Counter);
		}

		// A single static module instance serves every request, so any state the module keeps
		// carries over between calls in the same process.
		FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
		{
			EnsureWorld();
			static FSorvanixModule Module;
			return SorvanTestHandlers::Call(Module, Handler, BodyJson);
		}
	}

	void EnsureWorld()
	{
		// Mounting happens inside the start callback, so the scratch content is in place before
		// any test loads from "/Game/".
		SorvanTestEditorWorld::StartOnce([]()
			{
				SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-animtools");
			});
	}

	FReply ManageAnimation(const FString& BodyJson)
	{
		return Call(&FSorvanixModule::HandleManageAnimation, BodyJson);
	}

	FReply ManageStateMachine(const FString& BodyJson)
	{
		return Call(&FSorvanixModule::HandleManageStateMachine, BodyJson);
	}

	FReply DescribeGraph(const FString& BodyJson)
	{
		return Call(&FSorvanixModule::HandleDescribeGraph, BodyJson);
	}

	FReply AnimationOps(const UObject* Asset, const FString& OperationsJson)
	{
		// OperationsJson is spliced in verbatim as the value of "operations", so callers pass
		// array text such as [{"action":"get"}]; this also lets tests send non-object elements.
		return ManageAnimation(FString::Printf(TEXT("{\"asset\": \"%s\", \"operations\": %s}"), *Asset->GetPathName(), *OperationsJson));
	}

	FReply MachineOps(const UAnimBlueprint* Blueprint, const FString& MachineAddress, const FString& OperationsJson)
	{
		return ManageStateMachine(FString::Printf(TEXT("{\"blueprint\": \"%s\", \"state_machine\": \"%s\", \"operations\": %s}"),
			*Blueprint->GetPathName(), *MachineAddress, *OperationsJson));
	}

	USkeleton* SampleSkeleton()
	{
		EnsureWorld();
		USkeleton* Skeleton = LoadObject<USkeleton>(nullptr, TEXT("/Game/Characters/SK_Mannequin.SK_Mannequin"));
		// Stops the run at once when the sample skeleton is missing instead of letting tests go on
		// with a null skeleton.
		check(Skeleton);
		return Skeleton;
	}

	UObject* MakeAnimAsset(UClass* Class, const TCHAR* BaseName, USkeleton* Skeleton)
	{
		EnsureWorld();
		UObject* Asset = SorvanTestContent::MakeAssetInPackage(NextPackageName(BaseName), Class);
		// Only animation assets get the skeleton; other classes, such as a USkeleton made with a
		// null skeleton, come back as created.
		if (UAnimationAsset* AnimAsset = Cast<UAnimationAsset>(Asset))
		{
			AnimAsset->SetSkeleton(Skeleton);
		}
		// Emptying the undo history keeps asset creation out of the undo stack, so GetUndoDepth
		// starts at 0 for the test.
		GEditor->ResetTransaction(FText::GetEmpty());
		return Asset;
	}

	UAnimSequence* MakeSequence(const TCHAR* BaseName, USkeleton* Skeleton, float Length)
	{
		UAnimSequence* Sequence = MakeAnimAsset<UAnimSequence>(BaseName, Skeleton);
		Sequence->SetPlayLength(Length);
		return Sequence;
	}

	UAnimBlueprint* CopySampleAnimBlueprint()
	{
		EnsureWorld();
		UBlueprint* Original = SorvanixUtils::FindBlueprint(TEXT("/Game/Characters/ABP_Character"));
		check(Original);
		const FString PackageName = NextPackageName(TEXT("ABP_Copy"));
		UAnimBlueprint* Copy = Cast<UAnimBlueprint>(FAssetToolsModule::GetModule().Get().DuplicateAsset(
			FPackageName::GetLongPackageAssetName(PackageName), FPackageName::GetLongPackagePath(PackageName), Original));
		check(Copy);
		FKismetEditorUtilities::CompileBlueprint(Copy);
		// Compiling and saving before the history is emptied leaves the copy built and its package
		// not dirty.
		check(SorvanTestContent::SaveAssetPackage(Copy));
		GEditor->ResetTransaction(FText::GetEmpty());
		return Copy;
	}

	UAnimBlueprint* MakeAnimBlueprint()
	{
		EnsureWorld();
		const FString PackageName = NextPackageName(TEXT("ABP_New"));
		UPackage* Package = CreatePackage(*PackageName);
		UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), SampleSkeleton());
		check(Blueprint);
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		check(SorvanTestContent::SaveAssetPackage(Blueprint));
		GEditor->ResetTransaction(FText::GetEmpty());
		return Blueprint;
	}

	TSharedPtr<FJsonObject> Result(const FReply& Reply, int32 Index)
	{
		const TArray<TSharedPtr<FJsonObject>> Records = Results(Reply);
		// A missing index or null record yields a fresh empty object, so chained field reads in
		// tests never dereference null.
		return Records.IsValidIndex(Index) && Records[Index].IsValid() ? Records[Index] : MakeShared<FJsonObject>();
	}

	double Number(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		// TryGetNumberField leaves this value unchanged when the object is null or the key is
		// absent or not numeric, so an expectation of 0 fails on a missing field instead of
		// passing.
		double Value = -12345.0;
		if (Object.IsValid())
		{
			Object->TryGetNumberField(Key, Value);
		}
		return Value;
	}

	double DataNumber(const FReply& Reply, const TCHAR* Key)
	{
		return Number(Reply.Data(), Key);
	}
}

/*
 * Shared helpers for the structure tests: they bring up the editor world once, send tool requests
 * in-process, make fresh Blueprint copies and materials, and read replies and Blueprint state.
 * Every helper that touches assets calls EnsureWorld first, so tests may call them in any order.
 * ManageBlueprint, ManageComponents and the Ops variants all go through Call, which uses one
 * static module shared by every test in the process. CopySample gives each test its own numbered,
 * compiled and saved duplicate. Snapshot turns a Blueprint into text so a test can compare state
 * before and after a refused batch.
 */
#include "StructureTestWorld.h"

#include "AssetToolsModule.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/Transactor.h"
#include "Engine/Blueprint.h"
#include "IAssetTools.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/PackageName.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "Shell/SorvanixUtils.h"
#include "Templates/Casts.h"
#include "UObject/ObjectText.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"


namespace StructureTest
{
	void EnsureWorld()
	{
		SorvanTestEditorWorld::StartOnce([]()
			{
				SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-structure");
			});
	}

	FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		EnsureWorld();
		// Created on the first call, after EnsureWorld has run, and then shared, so every handler
		// call in the process sees whatever state this one module keeps.
		static FSorvanixModule Module;
		return SorvanTestHandlers::Call(Module, Handler, BodyJson);
	}

	FReply ManageBlueprint(const FString& BodyJson)
	{
		return Call(&FSorvanixModule::HandleManageBlueprint, BodyJson);
	}

	FReply ManageComponents(const FString& BodyJson)
	{
		return Call(&FSorvanixModule::HandleManageComponents, BodyJson);
	}

	FReply ManageBlueprintOps(const UBlueprint* Blueprint, const FString& OperationsJson)
	{
		// OperationsJson is pasted in as is and must already be a JSON array text; the path goes
		// between quotes without escaping.
		return ManageBlueprint(FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": %s}"), *Blueprint->GetPathName(), *OperationsJson));
	}

	FReply ManageComponentsOps(const UBlueprint* Blueprint, const FString& OperationsJson)
	{
		return ManageComponents(FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": %s}"), *Blueprint->GetPathName(), *OperationsJson));
	}

	UBlueprint* CopySample(const TCHAR* SampleName)
	{
		EnsureWorld();
		// Shared by all samples, so names never repeat in one process: a first BP_DemoActor copy
		// is BP_DemoActor_Copy1, and a BP_DemoCharacter copy after it is BP_DemoCharacter_Copy2.
		static int32 Counter = 0;
		UBlueprint* Original = SorvanixUtils::FindBlueprint(FString::Printf(TEXT("/Game/Blueprints/%s"), SampleName));
		// A missing sample or a failed duplicate or save stops the process through check instead
		// of handing a test a null Blueprint.
		check(Original);
		const FString Name = FString::Printf(TEXT("%s_Copy%d"), SampleName, ++Counter);
		UBlueprint* Copy = Cast<UBlueprint>(FAssetToolsModule::GetModule().Get().DuplicateAsset(Name, TEXT("/Game/StructureTests"), Original));
		check(Copy);
		// Compiling and saving before returning gives the copy a generated class and a package on
		// disk, which Snapshot and the save tests read.
		FKismetEditorUtilities::CompileBlueprint(Copy);
		check(SorvanTestContent::SaveAssetPackage(Copy));
		// Reset after the duplicate, compile and save, so none of those steps is left in the undo
		// history for a test to undo.
		GEditor->ResetTransaction(FText::GetEmpty());
		return Copy;
	}

	UMaterial* MakeMaterial(const TCHAR* Name, uint8 Domain)
	{
		EnsureWorld();
		const FString PackageName = FString::Printf(TEXT("/Game/StructureTests/Materials/%s"), Name);
		// A material already in memory under the same name is returned as it is, so a second call
		// with that name ignores its Domain.
		if (UMaterial* Existing = FindObject<UMaterial>(nullptr, *FString::Printf(TEXT("%s.%s"), *PackageName, Name)))
		{
			return Existing;
		}
		UMaterial* Material = Cast<UMaterial>(SorvanTestContent::MakeAssetInPackage(PackageName, UMaterial::StaticClass()));
		// Only a newly made material gets the domain; callers pass 0 or MD_PostProcess.
		Material->MaterialDomain = (EMaterialDomain)Domain;
		return Material;
	}

	TArray<TSharedPtr<FJsonObject>> Results(const FReply& Reply)
	{
		return SorvanTestHandlers::ResultRecords(Reply);
	}

	TSharedPtr<FJsonObject> Result(const FReply& Reply, int32 Index)
	{
		return SorvanTestHandlers::ResultRecord(Reply, Index);
	}

	FString Text(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		return SorvanTestHandlers::TextOf(Object, Key);
	}

	FString Snapshot(const UBlueprint* Blueprint)
	{
		FString Out;
		// The Blueprint's text comes first, then its generated class and class default object; a
		// Blueprint with no generated class gives only its own text.
		ObjectText::ExportObject(Blueprint, Out);
		if (Blueprint->GeneratedClass)
		{
			ObjectText::ExportObject(Blueprint->GeneratedClass, Out);
			ObjectText::ExportObject(Blueprint->GeneratedClass->GetDefaultObject(), Out);
		}
		return Out;
	}
}

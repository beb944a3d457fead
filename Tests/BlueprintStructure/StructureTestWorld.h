#pragma once

#include "CoreMinimal.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestStrings.h"

class UBlueprint;
class UMaterial;
class UObject;

namespace StructureTest
{
	using SorvanTestHandlers::FReply;

	/** Object world, catalogue and editor once per process; "/Game/" is a scratch copy of the sample content. */
	void EnsureWorld();

	/** Runs a tool handler in-process with the JSON text as body. */
	FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson);
	FReply ManageBlueprint(const FString& BodyJson);
	FReply ManageComponents(const FString& BodyJson);
	/** One request for Blueprint with the operations given as a JSON array text. */
	FReply ManageBlueprintOps(const UBlueprint* Blueprint, const FString& OperationsJson);
	FReply ManageComponentsOps(const UBlueprint* Blueprint, const FString& OperationsJson);

	/** A copy of a sample Blueprint ("BP_DemoActor") as a new compiled asset under "/Game/StructureTests/"; the undo history is emptied. */
	UBlueprint* CopySample(const TCHAR* SampleName);

	/** A material asset "/Game/StructureTests/Materials/<Name>" of the domain, in memory. */
	UMaterial* MakeMaterial(const TCHAR* Name, uint8 Domain);

	/** The result records of a reply, and one of them. */
	TArray<TSharedPtr<FJsonObject>> Results(const FReply& Reply);
	TSharedPtr<FJsonObject> Result(const FReply& Reply, int32 Index = 0);
	FString Text(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);

	/** The text form of everything a batch may change: the Blueprint with its graphs and components, its generated class and class defaults. */
	FString Snapshot(const UBlueprint* Blueprint);

	using SorvanTestEditorWorld::GetUndoDepth;
	using SorvanTestEditorWorld::Undo;
	using SorvanTestEditorWorld::Redo;
}

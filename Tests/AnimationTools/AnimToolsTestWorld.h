#pragma once

#include "CoreMinimal.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestStrings.h"

class UAnimBlueprint;
class UAnimSequence;
class USkeleton;
class UObject;

namespace AnimToolsTest
{
	using SorvanTestHandlers::FReply;

	/** Object world and editor once per process; "/Game/" is a scratch copy of the sample content. */
	void EnsureWorld();

	FReply ManageAnimation(const FString& BodyJson);
	FReply ManageStateMachine(const FString& BodyJson);
	FReply DescribeGraph(const FString& BodyJson);
	/** One request on the asset (or Blueprint) with the operations given as a JSON array text. */
	FReply AnimationOps(const UObject* Asset, const FString& OperationsJson);
	FReply MachineOps(const UAnimBlueprint* Blueprint, const FString& MachineAddress, const FString& OperationsJson);

	/** The sample skeleton "/Game/Characters/SK_Mannequin". */
	USkeleton* SampleSkeleton();
	/** A new in-memory asset of the class under "/Game/AnimToolsTests/" for the skeleton (none when null), undo history emptied. */
	UObject* MakeAnimAsset(UClass* Class, const TCHAR* BaseName, USkeleton* Skeleton);
	template <typename T>
	T* MakeAnimAsset(const TCHAR* BaseName, USkeleton* Skeleton)
	{
		return (T*)MakeAnimAsset(T::StaticClass(), BaseName, Skeleton);
	}
	/** A sequence of the length in seconds (no data model), rate scale 1. */
	UAnimSequence* MakeSequence(const TCHAR* BaseName, USkeleton* Skeleton, float Length);
	/** A copy of the sample Animation Blueprint as a new saved asset; the undo history is emptied. */
	UAnimBlueprint* CopySampleAnimBlueprint();
	/** A new, saved Animation Blueprint of the sample skeleton with only its AnimGraph. */
	UAnimBlueprint* MakeAnimBlueprint();

	/** The result records of a reply, one of them (an empty object when missing) and a string member. */
	inline TArray<TSharedPtr<FJsonObject>> Results(const FReply& Reply) { return SorvanTestHandlers::BatchRecords(Reply); }
	TSharedPtr<FJsonObject> Result(const FReply& Reply, int32 Index = 0);
	inline FString Text(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key) { return SorvanTestHandlers::MemberText(Object, Key); }
	double Number(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** A reply's "data" number. */
	double DataNumber(const FReply& Reply, const TCHAR* Key);

	using SorvanTestEditorWorld::GetUndoDepth;
	using SorvanTestEditorWorld::Undo;
}

#pragma once

#include "CoreMinimal.h"
#include "SorvanixAnimationTools.h"

class FJsonObject;
class UAnimSequenceBase;
class UBlendSpace;
class USkeleton;
class UObject;

/** One operation of a manage_animation batch: the asset it works on, its keys and its result record. */
struct FAnimAssetOperation
{
	UObject* Asset = nullptr;
	USkeleton* Skeleton = nullptr;
	const FJsonObject& Keys;
	FJsonObject& Record;
	int32& FailedCount;
	/** Set by the notify operations: the batch sorts the notifies once at its end. */
	bool& bNotifiesChanged;

	/** Starts the success record; the action appends its result keys after it. Returns true. */
	bool Succeed();
	/** Fails the operation through MarkAnimOpFailed. Returns false. */
	bool Fail(const TCHAR* Code, const FString& Message);
	/** A number key; a refused value fails the operation (returns false), an absent one leaves Out as it is. */
	bool ReadFloat(const TCHAR* Key, float& Out, bool* bOutPresent = nullptr);
	bool ReadInt(const TCHAR* Key, int32& Out, bool* bOutPresent = nullptr);
};

/** Marks one operation failed: "success" false, "error_code", "error", and one more failure counted. */
void MarkAnimOpFailed(int32& FailedCount, FJsonObject& Record, const TCHAR* Code, const FString& Message);

/** The notify and blend-space operations of the batch. */
namespace SorvanixAnimNotifyOps
{
	bool AddNotify(FAnimAssetOperation& Op, UAnimSequenceBase* Sequence);
	bool RemoveNotify(FAnimAssetOperation& Op, UAnimSequenceBase* Sequence);
	bool SetAxis(FAnimAssetOperation& Op, UBlendSpace* BlendSpace);
	bool AddSample(FAnimAssetOperation& Op, UBlendSpace* BlendSpace);
	bool EditSample(FAnimAssetOperation& Op, UBlendSpace* BlendSpace);
	bool RemoveSample(FAnimAssetOperation& Op, UBlendSpace* BlendSpace);
}

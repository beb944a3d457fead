#pragma once

#include "CoreMinimal.h"
#include "SorvanixWidgetNames.h"
#include "Types/SlateEnums.h"

class FJsonObject;
class FJsonValue;
class UClass;
class UPanelSlot;
class UWidget;
class UWidgetBlueprint;

/** One edit_widget request's batch: the Blueprint, its counters and whether the hierarchy changed. */
struct FWidgetEditBatch
{
	UWidgetBlueprint* Blueprint = nullptr;
	int32 Succeeded = 0;
	int32 Failed = 0;
	bool bStructuralChange = false;
	/** Something was applied, also by an operation that failed for its other keys: the batch is saved. */
	bool bChangedAnything = false;
	/** Class texts the batch resolved already: resolving walks every loaded class, which a batch's widgets add to. */
	TMap<FString, UClass*> ResolvedClasses;
	/** The batch's look-ups of widgets and names; the operations tell it of the names they change. */
	FWidgetBatchNames Names;
};

/** The operations of edit_widget and the helpers they share. Game thread, inside the batch's transaction. */
namespace SorvanixWidgetEdit
{
	void MarkWidgetOpSucceeded(FJsonObject& Record, int32& Succeeded);
	void MarkWidgetOpFailed(FJsonObject& Record, int32& Failed, const FString& ErrorCode, const FString& Message);

	/** SorvanixUtils::ResolveWidgetClass, remembered for the rest of the batch when it finds a class. */
	UClass* ResolveWidgetClass(FWidgetEditBatch& Batch, const FString& ClassText, TArray<FString>& OutCandidates);

	/**
	 * Whether an instance of WidgetClass holds, at any depth, an instance of Target: WidgetClass is
	 * Target (or derives from it), or the Widget Blueprint behind WidgetClass or behind one of its
	 * parent classes has such a widget in its tree. Visited: the classes looked into so far.
	 */
	bool WidgetClassContains(const UClass* WidgetClass, const UClass* Target, TSet<const UClass*>& Visited);

	// The structural actions; each ends the record with exactly one Mark call.
	void AddWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record);
	void RemoveWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record);
	void ReparentWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record);
	void RenameWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record);
	void ReplaceWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record);

	// The property actions.
	void SetSlotProperty(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record);
	void SetWidgetProperty(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record);

	/** Applies one slot key; OutValidKeys gets the slot class's key list whatever happens, OutError the reason on false. */
	bool ApplySlotProperty(UPanelSlot* Slot, const FString& Key, const TSharedPtr<FJsonValue>& Value, FString& OutError, FString& OutValidKeys);
	bool ParseVector2DArray(const TSharedPtr<FJsonValue>& Value, double& OutX, double& OutY);
	bool ParseVector4Array(const TSharedPtr<FJsonValue>& Value, double OutValues[4]);
	EHorizontalAlignment ParseHorizontalAlignment(const FString& Text, bool& bOutFound);
	EVerticalAlignment ParseVerticalAlignment(const FString& Text, bool& bOutFound);
}

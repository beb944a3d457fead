#pragma once

#include "CoreMinimal.h"
#include "Misc/ITransaction.h"
#include "UObject/Object.h"

/** What the undo history shows of a transaction. */
struct FTransactionContext
{
	FGuid TransactionId;
	/** Who opened it (a tool or editor name); may be empty. */
	FString Context;
	FText Title;
	UObject* PrimaryObject = nullptr;

	bool IsValid() const { return TransactionId.IsValid(); }
};

/**
 * One undoable change. The first Modify of an object in the transaction records that object's
 * reflected state (the objects inside it are recorded by their own Modify); objects created in it are recorded as
 * not existing before. Applying the transaction swaps every recorded state with the present one,
 * so applying it again redoes what the first application undid.
 */
class FTransaction : public ITransaction
{
public:
	FTransaction(const TCHAR* InContext, const FText& InTitle, UObject* InPrimaryObject);
	virtual ~FTransaction() override;

	FTransaction(const FTransaction&) = delete;
	FTransaction& operator=(const FTransaction&) = delete;

	// ITransaction
	virtual void SaveObject(UObject* Object) override;
	virtual void ObjectCreated(UObject* Object) override;
	virtual bool ContainsObject(const UObject* Object) const override;
	virtual void SnapshotObject(UObject* Object) override;

	/** Records an object that is being destroyed without having been recorded (its state as it still is). */
	void ObjectDestroyed(UObject* Object);

	const FText& GetTitle() const { return Title; }
	FTransactionContext GetContext() const;
	UObject* GetPrimaryObject() const { return PrimaryObject; }
	/** Number of recorded objects. */
	int32 GetRecordCount() const;
	bool IsEmpty() const { return GetRecordCount() == 0; }
	/** Bytes the recorded states occupy. */
	SIZE_T GetDataSize() const;
	/**
	 * Bytes of the objects that only this transaction keeps alive (deleted nodes, the classes a
	 * recorded value names), as last measured by the undo history; it counts them with the records.
	 */
	SIZE_T GetKeptObjectBytes() const { return KeptObjectBytes; }
	void SetKeptObjectBytes(SIZE_T Bytes) { KeptObjectBytes = Bytes; }
	/** The recorded objects, in the order they were recorded. */
	void GetTransactionObjects(TArray<UObject*>& OutObjects) const;

	/** Swaps the recorded states with the present ones: records in reverse order for an undo, in order for a redo. */
	void Apply(bool bUndo);
	/** Everything the records name stays alive while the transaction can still be applied. */
	void AddReferencedObjects(FReferenceCollector& Collector);

private:
	struct FObjectRecord;

	void Record(UObject* Object, bool bExistedBefore);
	/** Returns every object that must exist to its recorded outer and name, outers first; the records placed, in order. Objects brought back from garbage go to OutRevived. */
	TArray<int32> RestorePlaces(const TArray<int32>& Order, TArray<UObject*>& OutRevived);
	/** Puts the inner objects of the placed records back in their recorded order, where it changed. */
	void RestoreInnerOrder(const TArray<int32>& Placement) const;

	FGuid Id;
	FString Context;
	FText Title;
	UObject* PrimaryObject = nullptr;
	TArray<TUniquePtr<FObjectRecord>> Records;
	TMap<const UObject*, int32> RecordIndex;
	/** GetDataSize's last answer, until a record is added or the states are swapped. */
	mutable SIZE_T CachedDataSize = 0;
	mutable bool bDataSizeKnown = false;
	SIZE_T KeptObjectBytes = 0;
};

/** The undo history's interface as the editor sees it. */
class UTransactor : public UObject
{
	DECLARE_CLASS(UTransactor, UObject)
public:
	UTransactor() = default;

	/** Opens a transaction, or joins the open one; returns its position in the queue. */
	virtual int32 Begin(const TCHAR* SessionContext, const FText& Description, UObject* PrimaryObject = nullptr) { (void)SessionContext; (void)Description; (void)PrimaryObject; return INDEX_NONE; }
	/** Closes one level; the outermost close commits (an empty transaction leaves no entry). Returns the number of open levels left. */
	virtual int32 End() { return 0; }
	/** Restores everything the open transaction recorded and drops it. */
	virtual void Cancel(int32 StartIndex = 0) { (void)StartIndex; }
	/** Forgets the whole history (the open transaction is dropped when it closes). */
	virtual void Reset(const FText& Reason) { (void)Reason; }
	virtual bool Undo(bool bCanRedo = true) { (void)bCanRedo; return false; }
	virtual bool Redo() { return false; }
	virtual bool CanUndo(FText* OutReason = nullptr) { (void)OutReason; return false; }
	virtual bool CanRedo(FText* OutReason = nullptr) { (void)OutReason; return false; }
	/** Entries in the history, undone ones included. */
	virtual int32 GetQueueLength() const { return 0; }
	/** Entries that have been undone and can be redone. */
	virtual int32 GetUndoCount() const { return 0; }
	virtual const FTransaction* GetTransaction(int32 QueueIndex) const { (void)QueueIndex; return nullptr; }
	virtual FTransactionContext GetUndoContext(bool bCheckWhetherUndoPossible = true) { (void)bCheckWhetherUndoPossible; return FTransactionContext(); }
	virtual FTransactionContext GetRedoContext() { return FTransactionContext(); }
	virtual bool IsActive() { return false; }
};

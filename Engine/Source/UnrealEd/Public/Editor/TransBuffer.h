#pragma once

#include "CoreMinimal.h"
#include "Editor/Transactor.h"

/**
 * The editor's undo history: a queue of committed transactions and the one being recorded. The queue
 * is bounded by MaxMemory, which counts the records and every object only they keep alive: past it
 * the oldest transactions are dropped (the newest always stays).
 */
class UTransBuffer : public UTransactor
{
	DECLARE_CLASS(UTransBuffer, UTransactor)
public:
	UTransBuffer();
	virtual ~UTransBuffer() override;
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

	virtual int32 Begin(const TCHAR* SessionContext, const FText& Description, UObject* PrimaryObject = nullptr) override;
	virtual int32 End() override;
	virtual void Cancel(int32 StartIndex = 0) override;
	virtual void Reset(const FText& Reason) override;
	virtual bool Undo(bool bCanRedo = true) override;
	virtual bool Redo() override;
	virtual bool CanUndo(FText* OutReason = nullptr) override;
	virtual bool CanRedo(FText* OutReason = nullptr) override;
	virtual int32 GetQueueLength() const override { return UndoBuffer.Num(); }
	virtual int32 GetUndoCount() const override { return UndoCount; }
	virtual const FTransaction* GetTransaction(int32 QueueIndex) const override;
	virtual FTransactionContext GetUndoContext(bool bCheckWhetherUndoPossible = true) override;
	virtual FTransactionContext GetRedoContext() override;
	virtual bool IsActive() override { return ActiveCount > 0; }

	/** Bytes the kept transactions occupy: their records and the objects only they keep alive (as last measured). */
	SIZE_T GetUndoSize() const;

	/** The most bytes the kept transactions may occupy (the editor's undo buffer size setting). */
	SIZE_T MaxMemory = DefaultMaxMemory;
	static constexpr SIZE_T DefaultMaxMemory = SIZE_T(16) * 1024 * 1024;
	/** Commits between two measures of the objects only the history keeps alive. */
	static constexpr int32 KeptObjectsMeasurePeriod = 8;

	/** Raised after an undo (true) or a redo (false) with the transaction's context. */
	TMulticastDelegate<void(const FTransactionContext&, bool)>& OnUndoRedo() { return UndoRedoEvent; }

private:
	void OnObjectDestroyed(UObject* Object);
	/** Counts with the step being committed the deleted objects it keeps (as garbage), in time as long as the step. */
	void CountDeletedObjects(FTransaction& Committed);
	void DropOldestBeyondMaxMemory();
	/** Measures, for each kept transaction, the objects nothing but the history keeps alive, each counted with the newest transaction that reaches it. */
	void MeasureKeptObjects();

	TArray<TSharedRef<FTransaction>> UndoBuffer;
	int32 UndoCount = 0;
	int32 CommitsSinceKeptMeasure = 0;
	TSharedPtr<FTransaction> ActiveTransaction;
	int32 ActiveCount = 0;
	/** The history was reset while a transaction was open: it is dropped when it closes. */
	bool bDiscardActive = false;
	FDelegateHandle DestroyedHandle;
	TMulticastDelegate<void(const FTransactionContext&, bool)> UndoRedoEvent;
};

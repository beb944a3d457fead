#include "Editor/TransBuffer.h"

#include "UObject/ObjectMemory.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UTransactor, TEXT("/Script/UnrealEd"), CLASS_Abstract | CLASS_Transient)
void UTransactor::StaticRegisterFields(FClassRegistrar& Registrar)
{
	(void)Registrar;
}

IMPLEMENT_CLASS(UTransBuffer, TEXT("/Script/UnrealEd"), CLASS_Transient)
void UTransBuffer::StaticRegisterFields(FClassRegistrar& Registrar)
{
	(void)Registrar;
}

UTransBuffer::UTransBuffer()
{
	DestroyedHandle = FCoreUObjectDelegates::GetOnObjectDestroyed().AddRaw(this, &UTransBuffer::OnObjectDestroyed);
}

UTransBuffer::~UTransBuffer()
{
	FCoreUObjectDelegates::GetOnObjectDestroyed().Remove(DestroyedHandle);
	if (ActiveTransaction.IsValid() && GUndo == ActiveTransaction.Get())
	{
		GUndo = nullptr;
	}
}

void UTransBuffer::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	UTransBuffer* This = (UTransBuffer*)InThis;
	for (const TSharedRef<FTransaction>& Transaction : This->UndoBuffer)
	{
		Transaction->AddReferencedObjects(Collector);
	}
	if (This->ActiveTransaction.IsValid())
	{
		This->ActiveTransaction->AddReferencedObjects(Collector);
	}
	Super::AddReferencedObjects(InThis, Collector);
}

void UTransBuffer::OnObjectDestroyed(UObject* Object)
{
	// A transactional object destroyed inside a transaction without Modify still comes back on undo.
	if (ActiveCount > 0 && !GIsTransacting && ActiveTransaction.IsValid() && Object->HasAnyFlags(RF_Transactional))
	{
		ActiveTransaction->ObjectDestroyed(Object);
	}
}

int32 UTransBuffer::Begin(const TCHAR* SessionContext, const FText& Description, UObject* PrimaryObject)
{
	if (ActiveCount++ == 0)
	{
		ActiveTransaction = MakeShared<FTransaction>(SessionContext, Description, PrimaryObject);
		bDiscardActive = false;
		GUndo = ActiveTransaction.Get();
	}
	return UndoBuffer.Num() - UndoCount;
}

int32 UTransBuffer::End()
{
	if (ActiveCount == 0)
	{
		return 0;
	}
	if (--ActiveCount > 0)
	{
		return ActiveCount;
	}
	GUndo = nullptr;
	TSharedPtr<FTransaction> Finished = MoveTemp(ActiveTransaction);
	ActiveTransaction.Reset();
	if (!bDiscardActive && Finished.IsValid() && !Finished->IsEmpty())
	{
		// A new change makes the undone entries unreachable.
		if (UndoCount > 0)
		{
			UndoBuffer.RemoveAt(UndoBuffer.Num() - UndoCount, UndoCount);
			UndoCount = 0;
		}
		CountDeletedObjects(*Finished);
		UndoBuffer.Add(Finished.ToSharedRef());
		DropOldestBeyondMaxMemory();
	}
	bDiscardActive = false;
	return 0;
}

SIZE_T UTransBuffer::GetUndoSize() const
{
	SIZE_T Bytes = 0;
	for (const TSharedRef<FTransaction>& Transaction : UndoBuffer)
	{
		Bytes += Transaction->GetDataSize() + Transaction->GetKeptObjectBytes();
	}
	return Bytes;
}

void UTransBuffer::MeasureKeptObjects()
{
	// Newest first: an object an older step reaches too stays while the newer one is kept.
	const int32 Num = UndoBuffer.Num();
	const TArray<TArray<UObject*>> Kept = ObjectMemory::FindObjectsKeptOnlyBy(this, Num,
		[this, Num](int32 Group, FReferenceCollector& Collector) { UndoBuffer[Num - 1 - Group]->AddReferencedObjects(Collector); });
	for (int32 Group = 0; Group < Num; ++Group)
	{
		SIZE_T Bytes = 0;
		for (const UObject* Object : Kept[Group])
		{
			Bytes += ObjectMemory::GetObjectBytes(Object);
		}
		UndoBuffer[Num - 1 - Group]->SetKeptObjectBytes(Bytes);
	}
}

void UTransBuffer::CountDeletedObjects(FTransaction& Committed)
{
	// What the step deleted is kept by the history alone from now on: counted at once, so that a
	// big deletion (a paste taken back) is weighed against the cap by the commit that made it.
	Committed.SetKeptObjectBytes(ObjectMemory::GetGarbageBytesReachedBy([&Committed](FReferenceCollector& Collector) { Committed.AddReferencedObjects(Collector); }));
}

void UTransBuffer::DropOldestBeyondMaxMemory()
{
	// The walk visits every object, a tenth again of a big graph's edit if run at each commit. Run
	// every few commits, it corrects what each commit counted of its own deletions and adds what
	// the history keeps without any deletion (an object a recorded value names that nothing else
	// does any more): past the cap by at most those few commits' such objects.
	if (++CommitsSinceKeptMeasure >= KeptObjectsMeasurePeriod)
	{
		MeasureKeptObjects();
		CommitsSinceKeptMeasure = 0;
	}
	SIZE_T Bytes = GetUndoSize();
	int32 Dropped = 0;
	while (UndoBuffer.Num() - Dropped > 1 && Bytes > MaxMemory)
	{
		Bytes -= UndoBuffer[Dropped]->GetDataSize() + UndoBuffer[Dropped]->GetKeptObjectBytes();
		++Dropped;
	}
	UndoBuffer.RemoveAt(0, Dropped);
}

void UTransBuffer::Cancel(int32 StartIndex)
{
	(void)StartIndex;
	if (ActiveCount == 0)
	{
		return;
	}
	GUndo = nullptr;
	TSharedPtr<FTransaction> Cancelled = MoveTemp(ActiveTransaction);
	ActiveTransaction.Reset();
	ActiveCount = 0;
	bDiscardActive = false;
	if (Cancelled.IsValid())
	{
		Cancelled->Apply(true);
	}
}

void UTransBuffer::Reset(const FText& Reason)
{
	(void)Reason;
	UndoBuffer.Empty();
	UndoCount = 0;
	if (ActiveCount > 0)
	{
		bDiscardActive = true;
	}
}

bool UTransBuffer::CanUndo(FText* OutReason)
{
	if (ActiveCount > 0)
	{
		if (OutReason)
		{
			*OutReason = NSLOCTEXT("TransactionSystem", "CantUndoDuringTransaction", "(Can't undo while action is in progress)");
		}
		return false;
	}
	if (UndoBuffer.Num() - UndoCount <= 0)
	{
		if (OutReason)
		{
			*OutReason = NSLOCTEXT("TransactionSystem", "CantUndoAfterTransaction", "(Can't undo after this action)");
		}
		return false;
	}
	return true;
}

bool UTransBuffer::CanRedo(FText* OutReason)
{
	if (ActiveCount > 0)
	{
		if (OutReason)
		{
			*OutReason = NSLOCTEXT("TransactionSystem", "CantRedoDuringTransaction", "(Can't redo while action is in progress)");
		}
		return false;
	}
	if (UndoCount == 0)
	{
		if (OutReason)
		{
			*OutReason = NSLOCTEXT("TransactionSystem", "NothingToRedo", "(Nothing to redo)");
		}
		return false;
	}
	return true;
}

bool UTransBuffer::Undo(bool bCanRedo)
{
	if (!CanUndo())
	{
		return false;
	}
	const TSharedRef<FTransaction> Transaction = UndoBuffer[UndoBuffer.Num() - UndoCount - 1];
	++UndoCount;
	Transaction->Apply(true);
	if (!bCanRedo)
	{
		UndoBuffer.RemoveAt(UndoBuffer.Num() - UndoCount, UndoCount);
		UndoCount = 0;
	}
	UndoRedoEvent.Broadcast(Transaction->GetContext(), true);
	return true;
}

bool UTransBuffer::Redo()
{
	if (!CanRedo())
	{
		return false;
	}
	const TSharedRef<FTransaction> Transaction = UndoBuffer[UndoBuffer.Num() - UndoCount];
	--UndoCount;
	Transaction->Apply(false);
	UndoRedoEvent.Broadcast(Transaction->GetContext(), false);
	return true;
}

const FTransaction* UTransBuffer::GetTransaction(int32 QueueIndex) const
{
	return UndoBuffer.IsValidIndex(QueueIndex) ? &UndoBuffer[QueueIndex].Get() : nullptr;
}

FTransactionContext UTransBuffer::GetUndoContext(bool bCheckWhetherUndoPossible)
{
	if (bCheckWhetherUndoPossible && !CanUndo())
	{
		return FTransactionContext();
	}
	const int32 Index = UndoBuffer.Num() - UndoCount - 1;
	return UndoBuffer.IsValidIndex(Index) ? UndoBuffer[Index]->GetContext() : FTransactionContext();
}

FTransactionContext UTransBuffer::GetRedoContext()
{
	if (!CanRedo())
	{
		return FTransactionContext();
	}
	return UndoBuffer[UndoBuffer.Num() - UndoCount]->GetContext();
}

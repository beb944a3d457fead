/*
 * Opens an editor transaction for the lifetime of this object and ends it on destruction, while
 * Cancel rolls it back instead. Index is assigned only when a transaction actually begins, and
 * both the destructor and Cancel act only when Index is non-negative.
 */
#include "ScopedTransaction.h"

#include "Editor.h"

FScopedTransaction::FScopedTransaction(const FText& SessionName, const bool bShouldActuallyTransact)
{
	Construct(TEXT(""), SessionName, nullptr, bShouldActuallyTransact);
}

FScopedTransaction::FScopedTransaction(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, const bool bShouldActuallyTransact)
{
	Construct(TransactionContext, SessionName, PrimaryObject, bShouldActuallyTransact);
}

void FScopedTransaction::Construct(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, const bool bShouldActuallyTransact)
{
	// No transaction opens while one is being applied (GIsTransacting), so undo and redo never
	// record into a new transaction.
	if (bShouldActuallyTransact && GEditor && GEditor->Trans && !GIsTransacting)
	{
		Index = GEditor->BeginTransaction(TransactionContext, SessionName, PrimaryObject);
	}
}

FScopedTransaction::~FScopedTransaction()
{
	if (Index >= 0 && GEditor)
	{
		GEditor->EndTransaction();
	}
}

void FScopedTransaction::Cancel()
{
	if (Index >= 0 && GEditor)
	{
		GEditor->CancelTransaction(Index);
		// Resetting Index stops the destructor from ending a transaction that has already been
		// cancelled.
		Index = INDEX_NONE;
	}
}

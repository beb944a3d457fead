#pragma once

#include "CoreMinimal.h"

class UObject;

/**
 * Opens an editor transaction for its scope: every Modify() until it ends is one undo entry with
 * this title. A scope opened inside another joins the outer transaction. Cancel restores what
 * was recorded and leaves no entry.
 */
class FScopedTransaction
{
public:
	explicit FScopedTransaction(const FText& SessionName, const bool bShouldActuallyTransact = true);
	FScopedTransaction(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, const bool bShouldActuallyTransact = true);
	~FScopedTransaction();

	FScopedTransaction(const FScopedTransaction&) = delete;
	FScopedTransaction& operator=(const FScopedTransaction&) = delete;

	/** Restores the objects the transaction recorded and drops it (the whole transaction when nested). */
	void Cancel();
	/** True while this scope holds an open transaction. */
	bool IsOutstanding() const { return Index >= 0; }

private:
	void Construct(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, const bool bShouldActuallyTransact);

	int32 Index = INDEX_NONE;
};

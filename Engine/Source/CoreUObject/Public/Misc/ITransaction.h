#pragma once

#include "CoreMinimal.h"

class UObject;

/**
 * The open undo transaction, as the object world sees it. The editor's transaction system
 * implements it and sets GUndo while a transaction is open; UObject::Modify records objects
 * through it.
 */
class ITransaction
{
public:
	virtual ~ITransaction() = default;

	/** Called by Modify for a transactional object (every call; record the object once per transaction). */
	virtual void SaveObject(UObject* Object) = 0;
	/** A transactional object was created while the transaction is open. */
	virtual void ObjectCreated(UObject* Object) { (void)Object; }
	/** Whether the object was already recorded in this transaction. */
	virtual bool ContainsObject(const UObject* Object) const
	{
		(void)Object;
		return false;
	}
	/** Refreshes the recorded after-state of an object (optional). */
	virtual void SnapshotObject(UObject* Object) { (void)Object; }
};

/** The open transaction, or nullptr outside one. */
extern ITransaction* GUndo;
/** True while a transaction is being undone or redone (objects then do not re-record). */
extern bool GIsTransacting;

#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtr.h"

/**
 * A map key that names an object without keeping it: equal keys name the same object, and a key
 * whose object is gone resolves to nullptr (its slot reused by another object does not match).
 */
struct FObjectKey
{
	FObjectKey() = default;
	FObjectKey(const UObject* Object)
		: WeakPtr(Object)
	{
	}

	/** The object, or nullptr once it is destroyed or garbage. */
	UObject* ResolveObjectPtr() const { return WeakPtr.Get(); }
	/** The object even when it is garbage. */
	UObject* ResolveObjectPtrEvenIfGarbage() const { return WeakPtr.GetEvenIfUnreachable(); }

	bool operator==(const FObjectKey& Other) const { return WeakPtr == Other.WeakPtr; }
	bool operator!=(const FObjectKey& Other) const { return !(WeakPtr == Other.WeakPtr); }
	friend uint32 GetTypeHash(const FObjectKey& Key) { return GetTypeHash(Key.WeakPtr); }

private:
	FWeakObjectPtr WeakPtr;
};

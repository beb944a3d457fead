/*
 * Holds a UObject reference as a stored object index plus serial number rather than a raw pointer,
 * and turns that pair back into an object on each Get. FWeakObjectPtr keeps the pair and does the
 * lookup. TWeakObjectPtr wraps one, casts results to T, and accepts only types whose pointers
 * convert to T*. Equality and hashing read the stored pair, not the object's current state.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/** A reference that does not keep the object and reads as null once it is destroyed. */
struct FWeakObjectPtr
{
	/* The default and nullptr constructors both leave the member defaults (INDEX_NONE, 0), the
	   same state Reset restores, so IsExplicitlyNull is true for them. */
	FWeakObjectPtr() = default;
	FWeakObjectPtr(std::nullptr_t)
	{
	}
	FWeakObjectPtr(const UObject* Object)
	{
		/* Construction from a pointer goes through operator=, so constructing and assigning fill
		   the index and serial the same way. */
		operator=(Object);
	}
	FWeakObjectPtr& operator=(const UObject* Object);

	/** The object, or nullptr when unset, destroyed (garbage) or replaced. */
	UObject* Get() const;
	/** The object even when it is garbage (not when its slot was reused). */
	UObject* GetEvenIfUnreachable() const;
	bool IsValid() const { return Get() != nullptr; }
	/** Was set and the object is gone. */
	bool IsStale() const;
	/* A pointer set to an object that was later destroyed keeps its index, so this stays false
	   while IsValid turns false; that difference is how being unset is told apart from being
	   stale. */
	bool IsExplicitlyNull() const { return ObjectIndex == INDEX_NONE; }
	void Reset()
	{
		ObjectIndex = INDEX_NONE;
		ObjectSerialNumber = 0;
	}
	/* Compares the stored pair, not Get(), so two pointers set to the same object stay equal after
	   it is destroyed. */
	bool operator==(const FWeakObjectPtr& Other) const { return ObjectIndex == Other.ObjectIndex && ObjectSerialNumber == Other.ObjectSerialNumber; }
	bool operator!=(const FWeakObjectPtr& Other) const { return !(*this == Other); }
	/* Hashes the same two fields that equality compares, so equal pointers always hash equally, as
	   map and set keys need. */
	friend uint32 GetTypeHash(const FWeakObjectPtr& Ptr) { return GetTypeHash(Ptr.ObjectIndex) ^ (GetTypeHash(Ptr.ObjectSerialNumber) * 31u); }

private:
	int32 ObjectIndex = INDEX_NONE;
	int32 ObjectSerialNumber = 0;
};

template <class T>
struct TWeakObjectPtr
{
	TWeakObjectPtr() = default;
	TWeakObjectPtr(std::nullptr_t)
	{
	}
	/* Enabled only when U* converts to T*: a TWeakObjectPtr<UObject> can be built from a pointer
	   to a derived class, but not the other way round. */
	template <class U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr(U* Object)
		: WeakPtr((const UObject*)Object)
	{
	}
	template <class U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr(const TWeakObjectPtr<U>& Other)
		: WeakPtr(Other.GetWeakPtr())
	{
	}
	template <class U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TWeakObjectPtr& operator=(U* Object)
	{
		WeakPtr = (const UObject*)Object;
		return *this;
	}

	T* Get() const { return (T*)WeakPtr.Get(); }
	/* True routes to GetEvenIfUnreachable, which still yields a garbage object; false is the plain
	   Get. */
	T* Get(bool bEvenIfPendingKill) const { return bEvenIfPendingKill ? (T*)WeakPtr.GetEvenIfUnreachable() : Get(); }
	T* operator->() const { return Get(); }
	T& operator*() const { return *Get(); }
	bool IsValid() const { return WeakPtr.IsValid(); }
	bool IsStale() const { return WeakPtr.IsStale(); }
	bool IsExplicitlyNull() const { return WeakPtr.IsExplicitlyNull(); }
	void Reset() { WeakPtr.Reset(); }
	explicit operator bool() const { return IsValid(); }
	const FWeakObjectPtr& GetWeakPtr() const { return WeakPtr; }

	/* Across element types only the stored index and serial are compared, so the result does not
	   depend on T or U. */
	template <class U>
	bool operator==(const TWeakObjectPtr<U>& Other) const { return WeakPtr == Other.GetWeakPtr(); }
	template <class U>
	bool operator!=(const TWeakObjectPtr<U>& Other) const { return !(WeakPtr == Other.GetWeakPtr()); }
	/* Compares the resolved object, so a stale pointer equals a null T* even though it is not
	   explicitly null. */
	bool operator==(const T* Other) const { return Get() == Other; }
	friend uint32 GetTypeHash(const TWeakObjectPtr& Ptr) { return GetTypeHash(Ptr.WeakPtr); }

private:
	FWeakObjectPtr WeakPtr;
};

/* T is deduced from the argument, so the caller need not name the element type. */
template <class T>
TWeakObjectPtr<T> MakeWeakObjectPtr(T* Object)
{
	return TWeakObjectPtr<T>(Object);
}

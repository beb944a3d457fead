/*
 * Soft references name an object by path and find it only on request. FSoftObjectPtr keeps the
 * path as its identity and a weak pointer as a cache of the object last resolved; the cache is
 * mutable, so const lookups can refresh it. The typed wrappers each hold one FSoftObjectPtr and
 * narrow what it returns: TSoftObjectPtr to T, TSoftClassPtr to classes derived from T. Assigning
 * a path always drops the cache, and equality and hashing read the path alone.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/WeakObjectPtr.h"

/** A path plus the object once found (the value of a soft object property). */
struct FSoftObjectPtr
{
	FSoftObjectPtr() = default;
	FSoftObjectPtr(const FSoftObjectPath& InPath)
		: Path(InPath)
	{
	}
	/* Goes through operator=(const UObject*), so building from an object and assigning one set the
	   path and cache the same way. */
	FSoftObjectPtr(const UObject* Object)
	{
		*this = Object;
	}
	FSoftObjectPtr& operator=(const UObject* Object);
	FSoftObjectPtr& operator=(const FSoftObjectPath& InPath)
	{
		Path = InPath;
		/* Dropping the cache keeps Get from returning the object found for the previous path. */
		Cached.Reset();
		return *this;
	}

	/** The object when it is in memory. */
	UObject* Get() const;
	UObject* LoadSynchronous() const;
	const FSoftObjectPath& ToSoftObjectPath() const { return Path; }
	FSoftObjectPath& GetUniqueID() { return Path; }
	const FSoftObjectPath& GetUniqueID() const { return Path; }
	bool IsNull() const { return Path.IsNull(); }
	bool IsValid() const { return Get() != nullptr; }
	/* A set path with nothing found by Get counts as pending; a null path never does. */
	bool IsPending() const { return !IsNull() && Get() == nullptr; }
	/* Reads only the cached weak pointer, not the path's target; a null path is never stale. */
	bool IsStale() const { return !IsNull() && Cached.IsStale(); }
	void Reset()
	{
		Path.Reset();
		Cached.Reset();
	}
	FString ToString() const { return Path.ToString(); }
	/* Only the paths are compared, so two pointers with equal paths are equal whatever their
	   caches hold; GetTypeHash hashes the path alone to match. */
	bool operator==(const FSoftObjectPtr& Other) const { return Path == Other.Path; }
	bool operator!=(const FSoftObjectPtr& Other) const { return !(Path == Other.Path); }
	friend uint32 GetTypeHash(const FSoftObjectPtr& Ptr) { return GetTypeHash(Ptr.Path); }

private:
	FSoftObjectPath Path;
	/* Mutable so const methods can update it; it never takes part in equality or hashing. */
	mutable FWeakObjectPtr Cached;
};

template <class T>
struct TSoftObjectPtr
{
	TSoftObjectPtr() = default;
	/* Needed because the template constructor below cannot deduce U from a nullptr literal; the
	   path stays null. */
	TSoftObjectPtr(std::nullptr_t)
	{
	}
	TSoftObjectPtr(const FSoftObjectPath& InPath)
		: SoftPtr(InPath)
	{
	}
	/* U* must convert to T*, so a pointer to an unrelated class does not compile; the object is
	   then stored untyped through FSoftObjectPtr. */
	template <class U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TSoftObjectPtr(U* Object)
		: SoftPtr((const UObject*)Object)
	{
	}

	T* Get() const
	{
		UObject* Object = SoftPtr.Get();
		/* A path that leads to an object of another class gives nullptr here, even though IsNull
		   is false. */
		return Object && Object->IsA(T::StaticClass()) ? (T*)Object : nullptr;
	}
	T* LoadSynchronous() const
	{
		/* The load still happens when the loaded object is of the wrong class; only the result is
		   nullptr. */
		UObject* Object = SoftPtr.LoadSynchronous();
		return Object && Object->IsA(T::StaticClass()) ? (T*)Object : nullptr;
	}
	T* operator->() const { return Get(); }
	const FSoftObjectPath& ToSoftObjectPath() const { return SoftPtr.ToSoftObjectPath(); }
	FString ToString() const { return SoftPtr.ToString(); }
	FString GetAssetName() const { return SoftPtr.ToSoftObjectPath().GetAssetName(); }
	FString GetLongPackageName() const { return SoftPtr.ToSoftObjectPath().GetLongPackageName(); }
	bool IsNull() const { return SoftPtr.IsNull(); }
	bool IsValid() const { return Get() != nullptr; }
	/* Uses the untyped lookup: an object of the wrong class at the path makes IsPending false
	   while IsValid is false too. */
	bool IsPending() const { return SoftPtr.IsPending(); }
	void Reset() { SoftPtr.Reset(); }
	explicit operator bool() const { return IsValid(); }
	bool operator==(const TSoftObjectPtr& Other) const { return SoftPtr == Other.SoftPtr; }
	friend uint32 GetTypeHash(const TSoftObjectPtr& Ptr) { return GetTypeHash(Ptr.SoftPtr); }

private:
	FSoftObjectPtr SoftPtr;
};

template <class T>
struct TSoftClassPtr
{
	TSoftClassPtr() = default;
	TSoftClassPtr(std::nullptr_t)
	{
	}
	TSoftClassPtr(const FSoftObjectPath& InPath)
		: SoftPtr(InPath)
	{
	}
	/* Takes any UClass with no compile-time check against T; Get and LoadSynchronous filter it
	   later. */
	TSoftClassPtr(UClass* Class)
		: SoftPtr((const UObject*)Class)
	{
	}

	UClass* Get() const;
	UClass* LoadSynchronous() const;
	const FSoftObjectPath& ToSoftObjectPath() const { return SoftPtr.ToSoftObjectPath(); }
	FString ToString() const { return SoftPtr.ToString(); }
	FString GetAssetName() const { return SoftPtr.ToSoftObjectPath().GetAssetName(); }
	FString GetLongPackageName() const { return SoftPtr.ToSoftObjectPath().GetLongPackageName(); }
	bool IsNull() const { return SoftPtr.IsNull(); }
	bool IsValid() const { return Get() != nullptr; }
	/* Untyped, as in TSoftObjectPtr: a found class not derived from T is neither pending nor
	   valid. */
	bool IsPending() const { return SoftPtr.IsPending(); }
	void Reset() { SoftPtr.Reset(); }
	bool operator==(const TSoftClassPtr& Other) const { return SoftPtr == Other.SoftPtr; }

private:
	FSoftObjectPtr SoftPtr;
};

namespace UE::CoreUObject::Private
{
	/** The object as a class derived from Base, else nullptr. */
	UClass* AsClassDerivedFrom(UObject* Object, const UClass* Base);
}

template <class T>
UClass* TSoftClassPtr<T>::Get() const
{
	/* Checked against T's class but returned as UClass*, since the object found is a class, not an
	   instance of T. */
	return UE::CoreUObject::Private::AsClassDerivedFrom(SoftPtr.Get(), T::StaticClass());
}

template <class T>
UClass* TSoftClassPtr<T>::LoadSynchronous() const
{
	return UE::CoreUObject::Private::AsClassDerivedFrom(SoftPtr.LoadSynchronous(), T::StaticClass());
}

/*
 * TObjectPtr holds a single T* and nothing else. It converts implicitly to and from raw pointers
 * of convertible types and compares and hashes by address, so it can stand in for a T*. The
 * static_assert holds that layout.
 */
#pragma once

#include "CoreMinimal.h"

class UObject;

/** A thin object pointer wrapper with the layout of a raw pointer (properties rely on that). */
template <typename T>
class TObjectPtr
{
public:
	TObjectPtr() = default;
	TObjectPtr(std::nullptr_t)
	{
	}
	/* The enable_if admits only a U* that converts to T*, so a derived pointer is accepted
	   implicitly but a base pointer is not. */
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TObjectPtr(U* InObject)
		: Pointer(InObject)
	{
	}
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TObjectPtr(const TObjectPtr<U>& Other)
		: Pointer(Other.Get())
	{
	}

	T* Get() const { return Pointer; }
	operator T*() const { return Pointer; }
	T* operator->() const { return Pointer; }
	T& operator*() const { return *Pointer; }
	explicit operator bool() const { return Pointer != nullptr; }
	bool operator!() const { return Pointer == nullptr; }

	template <typename U>
	bool operator==(const TObjectPtr<U>& Other) const { return Pointer == Other.Get(); }
	template <typename U>
	bool operator==(U* Other) const { return Pointer == Other; }
	bool operator==(std::nullptr_t) const { return Pointer == nullptr; }

	/* The hash is taken on the address as const void*, so it depends only on the object pointed to
	   and not on T. */
	friend uint32 GetTypeHash(const TObjectPtr& Ptr) { return GetTypeHash((const void*)Ptr.Pointer); }

private:
	T* Pointer = nullptr;
};

static_assert(sizeof(TObjectPtr<UObject>) == sizeof(UObject*), "TObjectPtr must have the layout of a raw pointer");

template <typename T>
T* ToRawPtr(const TObjectPtr<T>& Ptr)
{
	return Ptr.Get();
}

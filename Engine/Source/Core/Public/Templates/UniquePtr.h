/*
 * Provides single-owner pointers: TUniquePtr holds a raw pointer and calls its deleter on it when
 * it is replaced or destroyed, with an array specialization that deletes with delete[] and
 * supports indexing. Ownership moves only by move, through Release on the source, and MakeUnique
 * builds the object or array and wraps it.
 */
#pragma once

#include "CoreTypes.h"
#include "Templates/UnrealTemplate.h"

#include <type_traits>

// The converting constructor lets the deleter of a TUniquePtr<Derived> initialize that of a
// TUniquePtr<Base> during a converting move.
template <typename T>
struct TDefaultDelete
{
	TDefaultDelete() = default;
	template <typename U>
		requires std::is_convertible_v<U*, T*>
	TDefaultDelete(const TDefaultDelete<U>&)
	{
	}
	void operator()(T* Ptr) const
	{
		delete Ptr;
	}
};

template <typename T>
struct TDefaultDelete<T[]>
{
	void operator()(T* Ptr) const
	{
		delete[] Ptr;
	}
};

// Single-owner pointer.
template <typename T, typename Deleter = TDefaultDelete<T>>
class TUniquePtr : private Deleter
{
public:
	using ElementType = T;

	TUniquePtr() = default;
	TUniquePtr(std::nullptr_t) {}
	explicit TUniquePtr(T* InPtr)
		: Ptr(InPtr)
	{
	}
	TUniquePtr(T* InPtr, Deleter&& InDeleter)
		: Deleter(MoveTemp(InDeleter))
		, Ptr(InPtr)
	{
	}
	TUniquePtr(const TUniquePtr&) = delete;
	TUniquePtr& operator=(const TUniquePtr&) = delete;
	// Deleter is taken first, then the pointer through Release, which leaves Other null.
	TUniquePtr(TUniquePtr&& Other) noexcept
		: Deleter(MoveTemp(Other.GetDeleter()))
		, Ptr(Other.Release())
	{
	}
	template <typename U, typename OtherDeleter>
		requires std::is_convertible_v<U*, T*>
	TUniquePtr(TUniquePtr<U, OtherDeleter>&& Other) noexcept
		: Deleter(MoveTemp(Other.GetDeleter()))
		, Ptr(Other.Release())
	{
	}
	~TUniquePtr()
	{
		if (Ptr)
		{
			GetDeleter()(Ptr);
		}
	}
	TUniquePtr& operator=(TUniquePtr&& Other) noexcept
	{
		if (this != &Other)
		{
			// The old pointer is freed by this object's current deleter before Other's deleter
			// replaces it.
			Reset(Other.Release());
			GetDeleter() = MoveTemp(Other.GetDeleter());
		}
		return *this;
	}
	template <typename U, typename OtherDeleter>
		requires std::is_convertible_v<U*, T*>
	TUniquePtr& operator=(TUniquePtr<U, OtherDeleter>&& Other) noexcept
	{
		Reset(Other.Release());
		GetDeleter() = MoveTemp(Other.GetDeleter());
		return *this;
	}
	TUniquePtr& operator=(std::nullptr_t)
	{
		Reset();
		return *this;
	}

	FORCEINLINE bool IsValid() const { return Ptr != nullptr; }
	FORCEINLINE explicit operator bool() const { return Ptr != nullptr; }
	FORCEINLINE T* Get() const { return Ptr; }
	FORCEINLINE T* operator->() const
	{
		check(Ptr);
		return Ptr;
	}
	FORCEINLINE T& operator*() const
	{
		check(Ptr);
		return *Ptr;
	}
	T* Release()
	{
		// Hands the pointer to the caller without deleting it; this becomes null.
		return Exchange(Ptr, nullptr);
	}
	void Reset(T* InPtr = nullptr)
	{
		// Swaps in the new pointer before deleting, so the member no longer names the old object
		// while the deleter runs.
		T* Old = Exchange(Ptr, InPtr);
		// Resetting to the pointer already held does nothing rather than deleting the object still
		// kept.
		if (Old && Old != InPtr)
		{
			GetDeleter()(Old);
		}
	}
	// Deleter is a private base, so an empty deleter can add no size; GetDeleter reaches it by
	// converting this.
	Deleter& GetDeleter() { return *this; }
	const Deleter& GetDeleter() const { return *this; }

	bool operator==(const TUniquePtr& Other) const { return Ptr == Other.Ptr; }
	bool operator==(std::nullptr_t) const { return Ptr == nullptr; }

private:
	T* Ptr = nullptr;
};

template <typename T, typename Deleter>
class TUniquePtr<T[], Deleter> : private Deleter
{
public:
	TUniquePtr() = default;
	TUniquePtr(std::nullptr_t) {}
	explicit TUniquePtr(T* InPtr)
		: Ptr(InPtr)
	{
	}
	TUniquePtr(const TUniquePtr&) = delete;
	TUniquePtr& operator=(const TUniquePtr&) = delete;
	TUniquePtr(TUniquePtr&& Other) noexcept
		: Ptr(Other.Release())
	{
	}
	~TUniquePtr()
	{
		if (Ptr)
		{
			static_cast<Deleter&>(*this)(Ptr);
		}
	}
	TUniquePtr& operator=(TUniquePtr&& Other) noexcept
	{
		if (this != &Other)
		{
			Reset(Other.Release());
		}
		return *this;
	}
	FORCEINLINE bool IsValid() const { return Ptr != nullptr; }
	FORCEINLINE explicit operator bool() const { return Ptr != nullptr; }
	FORCEINLINE T* Get() const { return Ptr; }
	FORCEINLINE T& operator[](SIZE_T Index) const { return Ptr[Index]; }
	T* Release() { return Exchange(Ptr, nullptr); }
	void Reset(T* InPtr = nullptr)
	{
		T* Old = Exchange(Ptr, InPtr);
		if (Old && Old != InPtr)
		{
			static_cast<Deleter&>(*this)(Old);
		}
	}

private:
	T* Ptr = nullptr;
};

template <typename T, typename... ArgsType>
	requires(!std::is_array_v<T>)
TUniquePtr<T> MakeUnique(ArgsType&&... Args)
{
	return TUniquePtr<T>(new T(Forward<ArgsType>(Args)...));
}

template <typename T>
	requires std::is_unbounded_array_v<T>
TUniquePtr<T> MakeUnique(SIZE_T Size)
{
	using ElementType = std::remove_extent_t<T>;
	// The () value-initializes the elements: MakeUnique<int[]>(3) holds {0, 0, 0}.
	return TUniquePtr<T>(new ElementType[Size]());
}

template <typename T, typename D>
uint32 GetTypeHash(const TUniquePtr<T, D>& Ptr)
{
	// Hashed like a raw pointer of the same address.
	return GetTypeHash((const void*)Ptr.Get());
}

/*
 * Implements reference-counted ownership: TSharedPtr and TSharedRef hold a shared count and
 * TWeakPtr a weak count on one heap control block, FReferenceController, which destroys the object
 * when the shared count reaches zero and deletes itself when the weak count does. Blocks come
 * either from NewControllerWithDeleter, which wraps an existing raw pointer with a deleter, or
 * from MakeShared and MakeSharedPtr, which construct the object inside the block. Each path that
 * first takes ownership of an object also calls EnableSharedFromThis, which fills the
 * TSharedFromThis weak self-pointer when the type has that base, so AsShared works only after that
 * point. A block starts with one shared count that the first owner adopts rather than adds; copies
 * add, TSharedPtr and TWeakPtr moves transfer, TSharedRef moves copy, and destructors release. The
 * cast helpers build aliasing pointers that share a block but hold a converted address.
 */
#pragma once

#include "CoreTypes.h"
#include "Templates/UnrealTemplate.h"

#include <atomic>
#include <concepts>
#include <cstddef>
#include <new>
#include <type_traits>

// Reference-counted pointers. Counts are always atomic, so pointers to the same object may be
// copied and released from any thread; ESPMode is accepted and ignored.
enum class ESPMode : uint8
{
	// Both values produce the same atomic counting; the parameter still keeps pointer types apart,
	// since every conversion here requires a matching Mode.
	NotThreadSafe = 0,
	ThreadSafe = 1,
};

template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedPtr;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedRef;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TWeakPtr;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedFromThis;

template <typename T>
struct TIsTriviallyRelocatable;

// Two pointers, neither into the pointer itself: arrays of them grow by block copy.
template <typename ObjectType, ESPMode Mode>
struct TIsTriviallyRelocatable<TSharedPtr<ObjectType, Mode>>
{
	static constexpr bool Value = true;
};
template <typename ObjectType, ESPMode Mode>
struct TIsTriviallyRelocatable<TSharedRef<ObjectType, Mode>>
{
	// TSharedRef qualifies even though its moves copy: a relocation is a move plus destroying the
	// source, which nets to no count change, exactly what a block copy does.
	static constexpr bool Value = true;
};
template <typename ObjectType, ESPMode Mode>
struct TIsTriviallyRelocatable<TWeakPtr<ObjectType, Mode>>
{
	static constexpr bool Value = true;
};

namespace UE::Core::Private
{
	// Shared control block. SharedCount counts owning pointers; WeakCount counts weak pointers
	// plus one held by all owners together. Example: one TSharedPtr and one TWeakPtr give Shared 1
	// and Weak 2; releasing the shared pointer destroys the object and drops Weak to 1, and
	// releasing the weak pointer then drops it to 0 and deletes the block.
	class FReferenceController
	{
	public:
		FReferenceController() = default;
		// Not copyable: pointers hold this block's address and the counts belong to that one
		// block.
		FReferenceController(const FReferenceController&) = delete;
		FReferenceController& operator=(const FReferenceController&) = delete;
		// Virtual so that delete this in ReleaseWeakReference runs the most derived destructor
		// and, for blocks with their own storage, that class's operator delete with the full block
		// size.
		virtual ~FReferenceController() = default;
		virtual void DestroyObject() = 0;

		// Relaxed order is enough for an increment here: the caller already holds a shared pointer
		// to this block, so the count is at least 1 while it is raised.
		void AddSharedReference() { SharedCount.fetch_add(1, std::memory_order_relaxed); }
		// Takes a shared reference only while the object is alive (weak-to-shared promotion).
		bool ConditionallyAddSharedReference()
		{
			// compare_exchange_weak reloads Count on failure, so the loop re-tests the latest
			// value; once another thread drops it to 0 the loop ends and the object is never
			// revived.
			int32 Count = SharedCount.load(std::memory_order_relaxed);
			while (Count > 0)
			{
				// Acquire on success, so the caller sees the writes published by earlier releases
				// before it uses the object.
				if (SharedCount.compare_exchange_weak(Count, Count + 1, std::memory_order_acquire, std::memory_order_relaxed))
				{
					return true;
				}
			}
			return false;
		}
		void ReleaseSharedReference()
		{
			// fetch_sub returns the previous value, so 1 means this call removed the last owner;
			// acq_rel makes every other owner's earlier writes happen before the destruction.
			if (SharedCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
			{
				// The object goes first, then the owners' collective weak reference; the block
				// survives until remaining weak pointers are gone, because they still read
				// SharedCount.
				DestroyObject();
				ReleaseWeakReference();
			}
		}
		void AddWeakReference() { WeakCount.fetch_add(1, std::memory_order_relaxed); }
		void ReleaseWeakReference()
		{
			// Same test as for shared counts: a previous value of 1 means no weak pointer and no
			// owner remain.
			if (WeakCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
			{
				// The block frees itself; for MakeShared blocks this also frees the memory the
				// object lived in.
				delete this;
			}
		}
		// A snapshot; other threads may change the count right after it is read.
		int32 GetSharedReferenceCount() const { return SharedCount.load(std::memory_order_acquire); }

	private:
		// Starts at 1 for the first owner, which adopts this count instead of adding one.
		std::atomic<int32> SharedCount{1};
		// One weak reference is held collectively by all shared references.
		std::atomic<int32> WeakCount{1};
	};

	// Block for an object allocated elsewhere; it stores the pointer and the deleter and calls the
	// deleter once, when the last owner goes.
	template <typename ObjectType, typename DeleterType>
	class TReferenceControllerWithDeleter final : public FReferenceController
	{
	public:
		// Takes the deleter as an rvalue; NewControllerWithDeleter passes a decayed copy, so
		// lvalue deleters also reach here.
		TReferenceControllerWithDeleter(ObjectType* InObject, DeleterType&& InDeleter)
			: Object(InObject)
			, Deleter(MoveTemp(InDeleter))
		{
		}
		void DestroyObject() override
		{
			Deleter(Object);
		}

	private:
		// The exact type given at construction, so the deleter sees the original type even when
		// pointers to a base type own the object.
		ObjectType* Object;
		DeleterType Deleter;
	};

	// Plain delete, so it expects objects made with single-object new.
	struct FDefaultDeleter
	{
		template <typename ObjectType>
		void operator()(ObjectType* Object) const
		{
			delete Object;
		}
	};

	// A type may keep the single block MakeShared allocates (counts and object together) in storage
	// of its own by declaring, publicly:
	//   static void* AllocateSharedBlock(SIZE_T Size);
	//   static void FreeSharedBlock(void* Block, SIZE_T Size);
	// Useful for types made and freed by the million, such as parsed document nodes.
	template <typename ObjectType>
	concept CHasSharedBlockAllocator = requires(SIZE_T Size, void* Block) {
		{ ObjectType::AllocateSharedBlock(Size) } -> std::same_as<void*>;
		// Both statics must be callable with these argument types, and AllocateSharedBlock must
		// return exactly void*.
		ObjectType::FreeSharedBlock(Block, Size);
	};

	// The specialization is picked by testing the concept on ObjectType; the primary template adds
	// nothing, so the controller then uses global new and delete.
	template <typename ObjectType, bool bOwnStorage = CHasSharedBlockAllocator<ObjectType>>
	struct TSharedBlockStorage
	{
	};

	template <typename ObjectType>
	struct TSharedBlockStorage<ObjectType, true>
	{
		// Size is the whole controller, counts and Storage included, not sizeof(ObjectType).
		static void* operator new(std::size_t Size) { return ObjectType::AllocateSharedBlock(SIZE_T(Size)); }
		// The sized form hands FreeSharedBlock the same Size that AllocateSharedBlock received.
		static void operator delete(void* Block, std::size_t Size) { ObjectType::FreeSharedBlock(Block, SIZE_T(Size)); }
	};

	// Object and counts in one allocation, as MakeShared promises.
	template <typename ObjectType>
	class TIntrusiveReferenceController final : public FReferenceController, public TSharedBlockStorage<ObjectType>
	{
	public:
		template <typename... ArgsType>
		explicit TIntrusiveReferenceController(ArgsType&&... Args)
		{
			// Built in place inside Storage, so the object and its counts share one allocation.
			new (Storage) ObjectType(Forward<ArgsType>(Args)...);
		}
		// launder is needed because the object was created by placement new in a byte array, so a
		// plain cast of Storage does not yield a usable pointer to it.
		ObjectType* GetObjectPtr() { return std::launder(reinterpret_cast<ObjectType*>(Storage)); }
		void DestroyObject() override
		{
			// Runs only the destructor; Storage is released later together with the block.
			GetObjectPtr()->~ObjectType();
		}

	private:
		// Aligned for the object and sized for exactly one.
		alignas(ObjectType) unsigned char Storage[sizeof(ObjectType)];
	};

	template <typename ObjectType, typename DeleterType>
	FReferenceController* NewControllerWithDeleter(ObjectType* Object, DeleterType&& Deleter)
	{
		// decay_t stores the deleter by value: a lambda lvalue or a const reference is copied into
		// the block rather than referenced.
		return new TReferenceControllerWithDeleter<ObjectType, std::decay_t<DeleterType>>(Object, std::decay_t<DeleterType>(Forward<DeleterType>(Deleter)));
	}

	struct FStaticCastTag
	{
	};
	struct FConstCastTag
	{
	};

	// Two overloads: this template is chosen when the third argument converts to a TSharedFromThis
	// base, deducing OtherType and Mode from it; otherwise the ellipsis overload, which matches
	// anything and does nothing, is taken.
	template <typename SharedType, typename OtherType, ESPMode Mode>
	void EnableSharedFromThis(FReferenceController* Controller, SharedType* Object, const TSharedFromThis<OtherType, Mode>* Base);
	inline void EnableSharedFromThis(FReferenceController*, ...)
	{
	}
}

namespace UE::Core::Private
{
	// MakeShared straight into a TSharedPtr: converting the TSharedRef would add a count and drop it
	// again (two atomic operations), which shows when a parser makes millions of nodes.
	template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe, typename... ArgsType>
	TSharedPtr<ObjectType, Mode> MakeSharedPtr(ArgsType&&... Args);
}

// Wraps a raw pointer for conversion into a shared pointer (optionally with a custom deleter).
template <typename ObjectType>
struct TRawPtrProxy
{
	// Object to install in the shared pointer; null when MakeShareable got null.
	ObjectType* Object;
	// Block created by MakeShareable with its initial count already set; the first shared pointer
	// built from the proxy adopts that count.
	UE::Core::Private::FReferenceController* Controller;
};

template <typename ObjectType>
TRawPtrProxy<ObjectType> MakeShareable(ObjectType* Object)
{
	// A null object yields a null controller, so converting the proxy gives an empty TSharedPtr.
	return TRawPtrProxy<ObjectType>{Object, Object ? UE::Core::Private::NewControllerWithDeleter(Object, UE::Core::Private::FDefaultDeleter()) : nullptr};
}

template <typename ObjectType, typename DeleterType>
TRawPtrProxy<ObjectType> MakeShareable(ObjectType* Object, DeleterType&& Deleter)
{
	return TRawPtrProxy<ObjectType>{Object, Object ? UE::Core::Private::NewControllerWithDeleter(Object, Forward<DeleterType>(Deleter)) : nullptr};
}

template <typename ObjectType, ESPMode Mode>
class TSharedPtr
{
public:
	using ElementType = ObjectType;

	TSharedPtr() = default;
	TSharedPtr(std::nullptr_t) {}

	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	explicit TSharedPtr(OtherType* InObject)
	{
		// A null pointer leaves this empty and allocates no block.
		if (InObject)
		{
			Object = InObject;
			// OtherType is kept in the block, so destruction goes through the original type, not
			// ObjectType.
			Controller = UE::Core::Private::NewControllerWithDeleter(InObject, UE::Core::Private::FDefaultDeleter());
			// Passed twice: once as the object to record and once to select the
			// EnableSharedFromThis overload by its base classes.
			UE::Core::Private::EnableSharedFromThis(Controller, InObject, InObject);
		}
	}

	template <typename OtherType, typename DeleterType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TSharedPtr(OtherType* InObject, DeleterType&& Deleter)
	{
		if (InObject)
		{
			Object = InObject;
			Controller = UE::Core::Private::NewControllerWithDeleter(InObject, Forward<DeleterType>(Deleter));
			UE::Core::Private::EnableSharedFromThis(Controller, InObject, InObject);
		}
	}

	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TSharedPtr(const TRawPtrProxy<OtherType>& Proxy)
		: Object(Proxy.Object)
		, Controller(Proxy.Controller)
	{
		// Takes over the proxy's count without adding one.
		if (Controller)
		{
			UE::Core::Private::EnableSharedFromThis(Controller, Proxy.Object, Proxy.Object);
		}
	}

	TSharedPtr(const TSharedPtr& Other)
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		// Copies of an empty pointer stay empty without touching any block.
		if (Controller)
		{
			Controller->AddSharedReference();
		}
	}
	TSharedPtr(TSharedPtr&& Other) noexcept
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		// The source is left empty so its destructor releases nothing; counts do not change on a
		// move.
		Other.Object = nullptr;
		Other.Controller = nullptr;
	}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TSharedPtr(const TSharedPtr<OtherType, Mode>& Other)
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		if (Controller)
		{
			Controller->AddSharedReference();
		}
	}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TSharedPtr(TSharedPtr<OtherType, Mode>&& Other) noexcept
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		Other.Object = nullptr;
		Other.Controller = nullptr;
	}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TSharedPtr(const TSharedRef<OtherType, Mode>& Other)
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		// No null test: a TSharedRef gets its block at construction and its moves copy, so it
		// never holds a null one.
		Controller->AddSharedReference();
	}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TSharedPtr(TSharedRef<OtherType, Mode>&& Other)
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		// A shared reference must stay valid, so the moved-from one keeps its count.
		Controller->AddSharedReference();
	}

	// Aliasing and cast construction: shares ownership, points elsewhere.
	template <typename OtherType>
	TSharedPtr(const TSharedPtr<OtherType, Mode>& Other, ObjectType* InObject)
		: Object(InObject)
		, Controller(Other.Controller)
	{
		// Counts the shared block while Object points at any address; the block still destroys the
		// object it was created for.
		if (Controller)
		{
			Controller->AddSharedReference();
		}
	}

	~TSharedPtr()
	{
		if (Controller)
		{
			// May destroy the object and, if no weak pointers remain, the block.
			Controller->ReleaseSharedReference();
		}
	}

	TSharedPtr& operator=(const TSharedPtr& Other)
	{
		// Copy first, then swap: a self-assignment adds a count before dropping one, and the old
		// value is released when Copy leaves scope.
		TSharedPtr Copy(Other);
		SwapWith(Copy);
		return *this;
	}
	TSharedPtr& operator=(TSharedPtr&& Other) noexcept
	{
		// A self-move is skipped so the pointer keeps its value.
		if (this != &Other)
		{
			TSharedPtr Moved(MoveTemp(Other));
			SwapWith(Moved);
		}
		return *this;
	}
	TSharedPtr& operator=(std::nullptr_t)
	{
		Reset();
		return *this;
	}
	template <typename OtherType>
	TSharedPtr& operator=(const TRawPtrProxy<OtherType>& Proxy)
	{
		// Adopts the proxy's initial count, as the matching constructor does.
		TSharedPtr Copy(Proxy);
		SwapWith(Copy);
		return *this;
	}

	FORCEINLINE bool IsValid() const { return Object != nullptr; }
	// Tests Object, not Controller: an aliasing pointer with a null Object reads as empty even
	// while it holds a count.
	FORCEINLINE explicit operator bool() const { return Object != nullptr; }
	FORCEINLINE ObjectType* Get() const { return Object; }
	FORCEINLINE ObjectType* operator->() const
	{
		// check stops on null here; Get returns null without checking.
		check(Object);
		return Object;
	}
	template <typename T = ObjectType>
		requires(!std::is_void_v<T>)
	FORCEINLINE T& operator*() const
	{
		check(Object);
		return *Object;
	}
	void Reset()
	{
		// The old value moves into Empty and is released when Empty goes out of scope at the end
		// of Reset.
		TSharedPtr Empty;
		SwapWith(Empty);
	}
	TSharedRef<ObjectType, Mode> ToSharedRef() const&
	{
		check(IsValid());
		// The private TSharedRef constructor adds its own count, so this pointer keeps its
		// ownership.
		return TSharedRef<ObjectType, Mode>(*this);
	}
	TSharedRef<ObjectType, Mode> ToSharedRef() &&
	{
		check(IsValid());
		// Copies too: the rvalue overload adds a count just like the const one and leaves this
		// pointer holding its own.
		return TSharedRef<ObjectType, Mode>(*this);
	}
	// 0 for an empty pointer; otherwise the block's snapshot.
	int32 GetSharedReferenceCount() const { return Controller ? Controller->GetSharedReferenceCount() : 0; }
	// True only when no other owner existed at the moment of the read; weak pointers are not
	// counted.
	bool IsUnique() const { return GetSharedReferenceCount() == 1; }

private:
	// Swaps fields only, with no count changes, which is why the assignments build a counted
	// temporary first.
	void SwapWith(TSharedPtr& Other)
	{
		::Swap(Object, Other.Object);
		::Swap(Controller, Other.Controller);
	}

	ObjectType* Object = nullptr;
	UE::Core::Private::FReferenceController* Controller = nullptr;

	template <typename, ESPMode>
	friend class TSharedPtr;
	template <typename, ESPMode>
	friend class TSharedRef;
	template <typename, ESPMode>
	friend class TWeakPtr;
	// MakeSharedPtr fills Object and Controller directly to adopt the new block's count.
	template <typename T, ESPMode M, typename... ArgsType>
	friend TSharedPtr<T, M> UE::Core::Private::MakeSharedPtr(ArgsType&&... Args);
};

// A shared pointer that is never null.
template <typename ObjectType, ESPMode Mode>
class TSharedRef
{
public:
	using ElementType = ObjectType;

	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	explicit TSharedRef(OtherType* InObject)
		: Object(InObject)
	{
		// Stops on null before any block is allocated.
		check(InObject);
		Controller = UE::Core::Private::NewControllerWithDeleter(InObject, UE::Core::Private::FDefaultDeleter());
		UE::Core::Private::EnableSharedFromThis(Controller, InObject, InObject);
	}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TSharedRef(const TRawPtrProxy<OtherType>& Proxy)
		: Object(Proxy.Object)
		, Controller(Proxy.Controller)
	{
		// A proxy from a null pointer carries no block; the check stops there before
		// EnableSharedFromThis is reached.
		check(Proxy.Object);
		UE::Core::Private::EnableSharedFromThis(Controller, Proxy.Object, Proxy.Object);
	}
	TSharedRef(const TSharedRef& Other)
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		// Controller is not tested: every TSharedRef is built with a block.
		Controller->AddSharedReference();
	}
	// Moving copies: a shared reference is never left empty.
	TSharedRef(TSharedRef&& Other)
		: TSharedRef(static_cast<const TSharedRef&>(Other))
	{
	}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TSharedRef(const TSharedRef<OtherType, Mode>& Other)
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		Controller->AddSharedReference();
	}
	// Aliasing form used by StaticCastSharedRef and ConstCastSharedRef: same block, converted
	// address.
	template <typename OtherType>
	TSharedRef(const TSharedRef<OtherType, Mode>& Other, ObjectType* InObject)
		: Object(InObject)
		, Controller(Other.Controller)
	{
		Controller->AddSharedReference();
	}
	~TSharedRef()
	{
		// Unconditional release: there is no empty state to skip.
		Controller->ReleaseSharedReference();
	}

	TSharedRef& operator=(const TSharedRef& Other)
	{
		// Copy and swap, as in TSharedPtr: self-assignment adds before it drops, and the old value
		// leaves with Copy.
		TSharedRef Copy(Other);
		::Swap(Object, Copy.Object);
		::Swap(Controller, Copy.Controller);
		return *this;
	}
	TSharedRef& operator=(TSharedRef&& Other)
	{
		// Move assignment is a copy assignment, so Other keeps its object.
		return *this = static_cast<const TSharedRef&>(Other);
	}

	// No check: Object comes from a checked or already owning source.
	FORCEINLINE ObjectType* operator->() const { return Object; }
	template <typename T = ObjectType>
		requires(!std::is_void_v<T>)
	FORCEINLINE T& operator*() const
	{
		return *Object;
	}
	FORCEINLINE ObjectType& Get() const { return *Object; }
	// Constant true; lets generic code call IsValid on either pointer type.
	FORCEINLINE bool IsValid() const { return true; }
	TSharedPtr<ObjectType, Mode> ToSharedPtr() const { return TSharedPtr<ObjectType, Mode>(*this); }
	TWeakPtr<ObjectType, Mode> ToWeakPtr() const { return TWeakPtr<ObjectType, Mode>(*this); }
	int32 GetSharedReferenceCount() const { return Controller->GetSharedReferenceCount(); }
	bool IsUnique() const { return GetSharedReferenceCount() == 1; }

private:
	// Only from a valid shared pointer.
	explicit TSharedRef(const TSharedPtr<ObjectType, Mode>& Ptr)
		: Object(Ptr.Object)
		, Controller(Ptr.Controller)
	{
		// Both must be set; a TSharedPtr holding a count with a null Object also fails here.
		check(Object && Controller);
		Controller->AddSharedReference();
	}
	// Adopts InController's existing count without adding one; MakeSharedInternal uses it for a
	// freshly built block.
	TSharedRef(ObjectType* InObject, UE::Core::Private::FReferenceController* InController)
		: Object(InObject)
		, Controller(InController)
	{
	}

	ObjectType* Object;
	UE::Core::Private::FReferenceController* Controller;

	template <typename, ESPMode>
	friend class TSharedPtr;
	template <typename, ESPMode>
	friend class TSharedRef;
	template <typename, ESPMode>
	friend class TWeakPtr;
	template <typename T, ESPMode M, typename... ArgsType>
	friend TSharedRef<T, M> MakeSharedInternal(ArgsType&&... Args);
};

// Non-owning pointer: keeps the block alive but not the object. Object may dangle after the last
// owner goes, so it is dereferenced only through a successful Pin and otherwise used for identity
// and hashing.
template <typename ObjectType, ESPMode Mode>
class TWeakPtr
{
public:
	using ElementType = ObjectType;

	TWeakPtr() = default;
	TWeakPtr(std::nullptr_t) {}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TWeakPtr(const TSharedPtr<OtherType, Mode>& Shared)
		: Object(Shared.Object)
		, Controller(Shared.Controller)
	{
		if (Controller)
		{
			// A weak count only; the object's lifetime is unaffected.
			Controller->AddWeakReference();
		}
	}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TWeakPtr(const TSharedRef<OtherType, Mode>& Shared)
		: Object(Shared.Object)
		, Controller(Shared.Controller)
	{
		Controller->AddWeakReference();
	}
	TWeakPtr(const TWeakPtr& Other)
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		if (Controller)
		{
			Controller->AddWeakReference();
		}
	}
	TWeakPtr(TWeakPtr&& Other) noexcept
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		Other.Object = nullptr;
		Other.Controller = nullptr;
	}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TWeakPtr(const TWeakPtr<OtherType, Mode>& Other)
		: Object(Other.Object)
		, Controller(Other.Controller)
	{
		if (Controller)
		{
			Controller->AddWeakReference();
		}
	}
	~TWeakPtr()
	{
		if (Controller)
		{
			// Dropping the last weak reference after the object is gone frees the block.
			Controller->ReleaseWeakReference();
		}
	}

	TWeakPtr& operator=(const TWeakPtr& Other)
	{
		TWeakPtr Copy(Other);
		SwapWith(Copy);
		return *this;
	}
	TWeakPtr& operator=(TWeakPtr&& Other) noexcept
	{
		if (this != &Other)
		{
			TWeakPtr Moved(MoveTemp(Other));
			SwapWith(Moved);
		}
		return *this;
	}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TWeakPtr& operator=(const TSharedPtr<OtherType, Mode>& Shared)
	{
		TWeakPtr Copy(Shared);
		SwapWith(Copy);
		return *this;
	}
	template <typename OtherType>
		requires std::is_convertible_v<OtherType*, ObjectType*>
	TWeakPtr& operator=(const TSharedRef<OtherType, Mode>& Shared)
	{
		TWeakPtr Copy(Shared);
		SwapWith(Copy);
		return *this;
	}
	TWeakPtr& operator=(std::nullptr_t)
	{
		Reset();
		return *this;
	}

	TSharedPtr<ObjectType, Mode> Pin() const
	{
		TSharedPtr<ObjectType, Mode> Result;
		// Promotion fails once the shared count has reached 0, leaving Result empty.
		if (Controller && Controller->ConditionallyAddSharedReference())
		{
			// Set directly because ConditionallyAddSharedReference already took the count that
			// Result now adopts.
			Result.Object = Object;
			Result.Controller = Controller;
		}
		return Result;
	}
	// Reads the count once; a true result can be outdated by the time it is used, so Pin is the
	// way to reach the object.
	bool IsValid() const { return Controller && Controller->GetSharedReferenceCount() > 0; }
	void Reset()
	{
		TWeakPtr Empty;
		SwapWith(Empty);
	}
	// Pins first, so an expired pointer compares as null and then matches only a null Other.
	bool HasSameObject(const void* Other) const { return Pin().Get() == Other; }
	// Identity only; never dereferenced.
	const void* GetRawPointerForIdentity() const { return Object; }

	// Equal only with the same block and the same address: aliasing pointers into one block
	// differ, and the result stays the same after expiry.
	bool operator==(const TWeakPtr& Other) const { return Controller == Other.Controller && Object == Other.Object; }
	bool operator!=(const TWeakPtr& Other) const { return !(*this == Other); }

private:
	void SwapWith(TWeakPtr& Other)
	{
		::Swap(Object, Other.Object);
		::Swap(Controller, Other.Controller);
	}

	ObjectType* Object = nullptr;
	UE::Core::Private::FReferenceController* Controller = nullptr;

	template <typename, ESPMode>
	friend class TWeakPtr;
	template <typename, ESPMode>
	friend class TSharedFromThis;
	template <typename T, ESPMode M>
	friend uint32 GetTypeHash(const TWeakPtr<T, M>& Ptr);
};

// Lets an object owned by shared pointers hand out further shared or weak pointers to itself.
template <typename ObjectType, ESPMode Mode>
class TSharedFromThis
{
public:
	// Fails the check when no owner exists yet, including inside the object's constructor: the
	// weak self-pointer is recorded only after construction finishes.
	TSharedRef<ObjectType, Mode> AsShared()
	{
		TSharedPtr<ObjectType, Mode> Shared = WeakThis.Pin();
		check(Shared.IsValid());
		return Shared.ToSharedRef();
	}
	TSharedRef<const ObjectType, Mode> AsShared() const
	{
		TSharedPtr<ObjectType, Mode> Shared = WeakThis.Pin();
		check(Shared.IsValid());
		// Pins the non-const pointer, then converts the resulting reference to const.
		return TSharedRef<const ObjectType, Mode>(Shared.ToSharedRef());
	}
	TWeakPtr<ObjectType, Mode> AsWeak() { return WeakThis; }
	TWeakPtr<const ObjectType, Mode> AsWeak() const { return TWeakPtr<const ObjectType, Mode>(WeakThis); }
	// True while at least one owner exists.
	bool DoesSharedInstanceExist() const { return WeakThis.IsValid(); }

	// Called when the first shared pointer takes ownership.
	template <typename SharedType>
	void UpdateWeakReferenceInternal(UE::Core::Private::FReferenceController* Controller, SharedType* Object) const
	{
		// WeakThis is filled only when it has no live owner; while one is live, a later owner's
		// block is not recorded.
		if (!WeakThis.IsValid())
		{
			TWeakPtr<ObjectType, Mode> NewWeak;
			// Casts from the owning pointer's type to ObjectType and strips const so the mutable
			// member can store it.
			NewWeak.Object = static_cast<ObjectType*>(const_cast<std::remove_cv_t<SharedType>*>(Object));
			NewWeak.Controller = Controller;
			// The new weak pointer adopts this added count, and the move assignment releases
			// whatever WeakThis held before.
			Controller->AddWeakReference();
			WeakThis = MoveTemp(NewWeak);
		}
	}

protected:
	TSharedFromThis() = default;
	// Copying an object does not copy WeakThis: the copy has its own lifetime and gets its own
	// block when first shared.
	TSharedFromThis(const TSharedFromThis&) {}
	// Assignment keeps this object's WeakThis for the same reason.
	TSharedFromThis& operator=(const TSharedFromThis&) { return *this; }
	~TSharedFromThis() = default;

	template <typename OtherType>
	static TSharedRef<OtherType, Mode> SharedThis(OtherType* ThisPtr)
	{
		// Converts AsShared's reference to the caller's type; the result shares the same block.
		return StaticCastSharedRef<OtherType>(ThisPtr->AsShared());
	}
	template <typename OtherType>
	static TSharedRef<const OtherType, Mode> SharedThis(const OtherType* ThisPtr)
	{
		return StaticCastSharedRef<const OtherType>(ThisPtr->AsShared());
	}

private:
	// mutable so the const UpdateWeakReferenceInternal, reached through a const base pointer, can
	// set it.
	mutable TWeakPtr<ObjectType, Mode> WeakThis;
};

namespace UE::Core::Private
{
	template <typename SharedType, typename OtherType, ESPMode Mode>
	void EnableSharedFromThis(FReferenceController* Controller, SharedType* Object, const TSharedFromThis<OtherType, Mode>* Base)
	{
		if (Base)
		{
			Base->UpdateWeakReferenceInternal(Controller, Object);
		}
	}
}

template <typename ObjectType, ESPMode Mode, typename... ArgsType>
TSharedRef<ObjectType, Mode> MakeSharedInternal(ArgsType&&... Args)
{
	// One allocation holds counts and object; the controller's constructor builds the object in
	// place.
	auto* Controller = new UE::Core::Private::TIntrusiveReferenceController<ObjectType>(Forward<ArgsType>(Args)...);
	ObjectType* Object = Controller->GetObjectPtr();
	// Runs after construction, so the object's constructor cannot yet call AsShared.
	UE::Core::Private::EnableSharedFromThis(Controller, Object, Object);
	// Adopts the block's initial count through the private constructor.
	return TSharedRef<ObjectType, Mode>(Object, Controller);
}

template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe, typename... ArgsType>
TSharedRef<ObjectType, Mode> MakeShared(ArgsType&&... Args)
{
	return MakeSharedInternal<ObjectType, Mode>(Forward<ArgsType>(Args)...);
}

template <typename ObjectType, ESPMode Mode, typename... ArgsType>
TSharedPtr<ObjectType, Mode> UE::Core::Private::MakeSharedPtr(ArgsType&&... Args)
{
	auto* Controller = new TIntrusiveReferenceController<ObjectType>(Forward<ArgsType>(Args)...);
	ObjectType* Object = Controller->GetObjectPtr();
	EnableSharedFromThis(Controller, Object, Object);
	// Fields are set directly so the initial count is adopted without an add and a release.
	TSharedPtr<ObjectType, Mode> Result;
	Result.Object = Object;
	Result.Controller = Controller;
	return Result;
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
TSharedPtr<CastToType, Mode> StaticCastSharedPtr(const TSharedPtr<CastFromType, Mode>& InSharedPtr)
{
	// Aliasing construction: the result shares the block and adds one count; for an empty input
	// Get is null and no count is taken.
	return TSharedPtr<CastToType, Mode>(InSharedPtr, static_cast<CastToType*>(InSharedPtr.Get()));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
TSharedRef<CastToType, Mode> StaticCastSharedRef(const TSharedRef<CastFromType, Mode>& InSharedRef)
{
	return TSharedRef<CastToType, Mode>(InSharedRef, static_cast<CastToType*>(&InSharedRef.Get()));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
TSharedPtr<CastToType, Mode> ConstCastSharedPtr(const TSharedPtr<CastFromType, Mode>& InSharedPtr)
{
	// Only constness changes; the address stays the same.
	return TSharedPtr<CastToType, Mode>(InSharedPtr, const_cast<CastToType*>(InSharedPtr.Get()));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
TSharedRef<CastToType, Mode> ConstCastSharedRef(const TSharedRef<CastFromType, Mode>& InSharedRef)
{
	return TSharedRef<CastToType, Mode>(InSharedRef, const_cast<CastToType*>(&InSharedRef.Get()));
}

template <typename CastToType, typename CastFromType, ESPMode Mode>
TWeakPtr<CastToType, Mode> StaticCastWeakPtr(const TWeakPtr<CastFromType, Mode>& InWeakPtr)
{
	// Pins, so an expired input yields an empty weak pointer instead of one carrying the old
	// block; a live one briefly adds and drops a shared count.
	return TWeakPtr<CastToType, Mode>(StaticCastSharedPtr<CastToType>(InWeakPtr.Pin()));
}

// Comparisons compare the object pointers.
template <typename A, typename B, ESPMode Mode>
bool operator==(const TSharedPtr<A, Mode>& Lhs, const TSharedPtr<B, Mode>& Rhs) { return Lhs.Get() == Rhs.Get(); }
template <typename A, typename B, ESPMode Mode>
bool operator==(const TSharedRef<A, Mode>& Lhs, const TSharedRef<B, Mode>& Rhs) { return &Lhs.Get() == &Rhs.Get(); }
template <typename A, typename B, ESPMode Mode>
bool operator==(const TSharedPtr<A, Mode>& Lhs, const TSharedRef<B, Mode>& Rhs) { return Lhs.Get() == &Rhs.Get(); }
// Null here means a null Object, matching IsValid.
template <typename A, ESPMode Mode>
bool operator==(const TSharedPtr<A, Mode>& Lhs, std::nullptr_t) { return !Lhs.IsValid(); }
// Orders by address so pointers can key sorted containers.
template <typename A, typename B, ESPMode Mode>
bool operator<(const TSharedPtr<A, Mode>& Lhs, const TSharedPtr<B, Mode>& Rhs) { return Lhs.Get() < Rhs.Get(); }
template <typename A, typename B, ESPMode Mode>
bool operator<(const TSharedRef<A, Mode>& Lhs, const TSharedRef<B, Mode>& Rhs) { return &Lhs.Get() < &Rhs.Get(); }

// Hashes the address that equality compares, so equal pointers hash alike.
template <typename T, ESPMode Mode>
uint32 GetTypeHash(const TSharedPtr<T, Mode>& Ptr) { return GetTypeHash((const void*)Ptr.Get()); }
template <typename T, ESPMode Mode>
uint32 GetTypeHash(const TSharedRef<T, Mode>& Ref) { return GetTypeHash((const void*)&Ref.Get()); }
// Reads Object without pinning, so the hash stays the same after the object is destroyed and a set
// entry can still be found.
template <typename T, ESPMode Mode>
uint32 GetTypeHash(const TWeakPtr<T, Mode>& Ptr) { return GetTypeHash((const void*)Ptr.Object); }

using FSharedVoidPtr = TSharedPtr<void>;

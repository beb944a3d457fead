/*
 * Provides type-erased callables: TFunction copies, TUniqueFunction only moves, and TFunctionRef
 * borrows. Both owning kinds keep one heap-allocated TCallable behind a TCallableBase pointer in
 * TFunctionStorage. Assign wraps a callable, CopyFrom clones it, MoveFrom takes over the pointer,
 * and Invoke forwards the arguments through the virtual Call. TFunctionRef stores only the
 * callable's address and a static trampoline per type, so it allocates nothing.
 */
#pragma once

#include "CoreTypes.h"
#include "Templates/UnrealTemplate.h"

#include <functional>
#include <memory>
#include <new>
#include <type_traits>

namespace UE::Core::Private
{
	// Clone lets a copy duplicate the concrete callable through the base pointer without knowing
	// its type.
	template <typename Ret, typename... ParamTypes>
	struct TCallableBase
	{
		virtual ~TCallableBase() = default;
		virtual Ret Call(ParamTypes... Params) = 0;
		virtual TCallableBase* Clone() const = 0;
	};

	// bCopyable decides whether Clone copies the functor. The move-only kind returns nullptr
	// instead, so a move-only functor compiles; only TFunction calls CopyFrom, so that Clone is
	// never reached.
	template <typename FunctorType, bool bCopyable, typename Ret, typename... ParamTypes>
	struct TCallable final : TCallableBase<Ret, ParamTypes...>
	{
		template <typename F>
		explicit TCallable(F&& InFunctor)
			: Functor(Forward<F>(InFunctor))
		{
		}
		Ret Call(ParamTypes... Params) override
		{
			// The void branch discards any result, so a lambda returning int can be stored in a
			// TFunction<void()>.
			if constexpr (std::is_void_v<Ret>)
			{
				std::invoke(Functor, Forward<ParamTypes>(Params)...);
			}
			else
			{
				return std::invoke(Functor, Forward<ParamTypes>(Params)...);
			}
		}
		TCallableBase<Ret, ParamTypes...>* Clone() const override
		{
			if constexpr (bCopyable)
			{
				return new TCallable(Functor);
			}
			else
			{
				return nullptr;
			}
		}
		FunctorType Functor;
	};

	// Null function or member pointers and unset function objects give an empty storage instead of
	// a wrapper that would call nothing; any other object counts as set.
	template <typename F>
	bool IsNullCallable(const F& Functor)
	{
		if constexpr (std::is_pointer_v<F> || std::is_member_pointer_v<F>)
		{
			return Functor == nullptr;
		}
		else if constexpr (requires { Functor.IsSet(); })
		{
			return !Functor.IsSet();
		}
		else
		{
			return false;
		}
	}

	// Type-erased callable; copyable (TFunction) or move-only (TUniqueFunction).
	template <bool bCopyable, typename Signature>
	class TFunctionStorage;

	template <bool bCopyable, typename Ret, typename... ParamTypes>
	class TFunctionStorage<bCopyable, Ret(ParamTypes...)>
	{
	public:
		using BaseType = TCallableBase<Ret, ParamTypes...>;

		TFunctionStorage() = default;
		~TFunctionStorage()
		{
			delete Callable;
		}

		// The new wrapper is built before the old one is deleted, so the functor is still read
		// while anything it refers to inside the old wrapper is alive. The static_assert turns a
		// non-copyable functor in a TFunction into a compile error.
		template <typename F>
		void Assign(F&& Functor)
		{
			using DecayedType = std::decay_t<F>;
			static_assert(!bCopyable || std::is_copy_constructible_v<DecayedType>, "TFunction needs a copyable callable; use TUniqueFunction");
			BaseType* NewCallable = IsNullCallable(Functor) ? nullptr : new TCallable<DecayedType, bCopyable, Ret, ParamTypes...>(Forward<F>(Functor));
			delete Callable;
			Callable = NewCallable;
		}

		// Cloning comes before deleting, so the old callable is freed only once the copy exists; a
		// null source leaves this storage empty.
		void CopyFrom(const TFunctionStorage& Other)
		{
			BaseType* NewCallable = Other.Callable ? Other.Callable->Clone() : nullptr;
			delete Callable;
			Callable = NewCallable;
		}

		// Ownership passes over and the source is left empty, so no callable is deleted twice. The
		// self check keeps a self-move from deleting the callable it would keep.
		void MoveFrom(TFunctionStorage& Other)
		{
			if (this != &Other)
			{
				delete Callable;
				Callable = Other.Callable;
				Other.Callable = nullptr;
			}
		}

		void Reset()
		{
			delete Callable;
			Callable = nullptr;
		}

		bool IsSet() const { return Callable != nullptr; }

		// Calling an empty function fails the check. Invoke is const, yet the stored functor can
		// still change its own state through the non-const Call.
		Ret Invoke(ParamTypes... Params) const
		{
			check(Callable);
			return Callable->Call(Forward<ParamTypes>(Params)...);
		}

	private:
		BaseType* Callable = nullptr;
	};
}

template <typename Signature>
class TFunction;
template <typename Signature>
class TUniqueFunction;
template <typename Signature>
class TFunctionRef;

template <typename Ret, typename... ParamTypes>
class TFunction<Ret(ParamTypes...)>
{
public:
	TFunction() = default;
	TFunction(std::nullptr_t) {}
	// Excluding TFunction keeps copies and moves on the copy and move constructors. The invocable
	// test on the decayed lvalue matches how Call invokes the stored Functor.
	template <typename F>
		requires(!std::is_same_v<std::decay_t<F>, TFunction> && !std::is_same_v<std::decay_t<F>, std::nullptr_t>
			&& std::is_invocable_v<std::decay_t<F>&, ParamTypes...>)
	TFunction(F&& Functor)
	{
		Storage.Assign(Forward<F>(Functor));
	}
	TFunction(const TFunction& Other)
	{
		Storage.CopyFrom(Other.Storage);
	}
	TFunction(TFunction&& Other) noexcept
	{
		Storage.MoveFrom(Other.Storage);
	}
	TFunction& operator=(const TFunction& Other)
	{
		if (this != &Other)
		{
			Storage.CopyFrom(Other.Storage);
		}
		return *this;
	}
	// MoveFrom already guards self-moves, so no check is needed here.
	TFunction& operator=(TFunction&& Other) noexcept
	{
		Storage.MoveFrom(Other.Storage);
		return *this;
	}
	TFunction& operator=(std::nullptr_t)
	{
		Storage.Reset();
		return *this;
	}

	Ret operator()(ParamTypes... Params) const { return Storage.Invoke(Forward<ParamTypes>(Params)...); }
	bool IsSet() const { return Storage.IsSet(); }
	explicit operator bool() const { return Storage.IsSet(); }
	void Reset() { Storage.Reset(); }
	bool operator==(std::nullptr_t) const { return !IsSet(); }

private:
	UE::Core::Private::TFunctionStorage<true, Ret(ParamTypes...)> Storage;
};

// Move-only callable: may hold move-only captures.
template <typename Ret, typename... ParamTypes>
class TUniqueFunction<Ret(ParamTypes...)>
{
public:
	TUniqueFunction() = default;
	TUniqueFunction(std::nullptr_t) {}
	template <typename F>
		requires(!std::is_same_v<std::decay_t<F>, TUniqueFunction> && !std::is_same_v<std::decay_t<F>, std::nullptr_t>
			&& std::is_invocable_v<std::decay_t<F>&, ParamTypes...>)
	TUniqueFunction(F&& Functor)
	{
		Storage.Assign(Forward<F>(Functor));
	}
	TUniqueFunction(const TUniqueFunction&) = delete;
	TUniqueFunction& operator=(const TUniqueFunction&) = delete;
	TUniqueFunction(TUniqueFunction&& Other) noexcept
	{
		Storage.MoveFrom(Other.Storage);
	}
	TUniqueFunction& operator=(TUniqueFunction&& Other) noexcept
	{
		Storage.MoveFrom(Other.Storage);
		return *this;
	}
	TUniqueFunction& operator=(std::nullptr_t)
	{
		Storage.Reset();
		return *this;
	}

	Ret operator()(ParamTypes... Params) const { return Storage.Invoke(Forward<ParamTypes>(Params)...); }
	bool IsSet() const { return Storage.IsSet(); }
	explicit operator bool() const { return Storage.IsSet(); }
	void Reset() { Storage.Reset(); }
	bool operator==(std::nullptr_t) const { return !IsSet(); }

private:
	UE::Core::Private::TFunctionStorage<false, Ret(ParamTypes...)> Storage;
};

// Non-owning reference to a callable; must not outlive it.
template <typename Ret, typename... ParamTypes>
class TFunctionRef<Ret(ParamTypes...)>
{
public:
	// Only the address is stored, so a temporary lambda passed in stays valid only until the end
	// of the full expression. remove_reference_t keeps const, which the F* cast in CallFunctor
	// restores after the void* cast drops it.
	template <typename F>
		requires(!std::is_same_v<std::decay_t<F>, TFunctionRef> && std::is_invocable_v<F&, ParamTypes...>)
	TFunctionRef(F&& Functor)
		: Object((void*)std::addressof(Functor))
		, Trampoline(&CallFunctor<std::remove_reference_t<F>>)
	{
	}
	TFunctionRef(const TFunctionRef&) = default;
	// Copies share the same referenced callable; assignment is deleted, so a reference is never
	// rebound.
	TFunctionRef& operator=(const TFunctionRef&) = delete;

	Ret operator()(ParamTypes... Params) const
	{
		return Trampoline(Object, Forward<ParamTypes>(Params)...);
	}

private:
	template <typename F>
	static Ret CallFunctor(void* Obj, ParamTypes... Params)
	{
		if constexpr (std::is_void_v<Ret>)
		{
			std::invoke(*(F*)Obj, Forward<ParamTypes>(Params)...);
		}
		else
		{
			return std::invoke(*(F*)Obj, Forward<ParamTypes>(Params)...);
		}
	}

	// Object is the borrowed callable, and Trampoline is the CallFunctor instance that casts
	// Object back to its type and invokes it.
	void* Object;
	Ret (*Trampoline)(void*, ParamTypes...);
};

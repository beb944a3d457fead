/*
 * A binding is an IDelegateInstance held by shared pointer; the four concrete kinds call a lambda,
 * a lambda guarded by a weak owner, a method on a weakly held shared object, or a method on a raw
 * pointer, each appending stored payload values after the call arguments. TDelegate holds one
 * binding and copies share it; Execute keeps a local reference while calling. TMulticastDelegate
 * keeps a list of handle-and-delegate entries; removals during a Broadcast only mark entries, and
 * the outermost Broadcast compacts them when it ends. The DECLARE macros are typedefs over these
 * two templates.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Templates/SharedPointer.h"
#include "Templates/UnrealTemplate.h"

#include <functional>
#include <tuple>
#include <type_traits>

// Identifies one binding added to a multicast delegate.
class FDelegateHandle
{
public:
	// Tag argument that selects the constructor which draws a new non-zero ID; the default
	// constructor leaves ID at 0, the invalid value.
	enum EGenerateNewHandleType
	{
		GenerateNewHandle
	};

	FDelegateHandle() = default;
	explicit FDelegateHandle(EGenerateNewHandleType);

	bool IsValid() const { return ID != 0; }
	void Reset() { ID = 0; }
	bool operator==(const FDelegateHandle& Other) const { return ID == Other.ID; }
	bool operator!=(const FDelegateHandle& Other) const { return ID != Other.ID; }
	// Hashes by ID alone, consistent with operator==.
	friend uint32 GetTypeHash(const FDelegateHandle& Handle) { return GetTypeHash(Handle.ID); }

private:
	// 0 means no binding; multicast entries marked for removal are reset to 0, which is how
	// Broadcast and the queries skip them.
	uint64 ID = 0;
};

namespace UE::Core::Private
{
	template <typename Ret, typename... ParamTypes>
	class IDelegateInstance
	{
	public:
		virtual ~IDelegateInstance() = default;
		virtual Ret Execute(ParamTypes... Params) const = 0;
		// False once the object the binding depends on is gone.
		virtual bool IsSafeToExecute() const = 0;
		// The object the binding calls into, for RemoveAll; null for free functions and lambdas.
		virtual const void* GetObjectPtr() const = 0;
	};

	template <typename Ret, typename FunctorType, typename... Params, typename PayloadTuple>
	Ret InvokeWithPayload(FunctorType& Functor, const PayloadTuple& Payload, Params&&... Args)
	{
		// Call arguments come first, then payload: a binding called with (A, B) and payload (P)
		// runs Functor(A, B, P). std::invoke also accepts member pointers, and the cast to Ret
		// lets Ret be void.
		return std::apply([&](const auto&... PayloadArgs) -> Ret { return (Ret)std::invoke(Functor, Forward<Params>(Args)..., PayloadArgs...); }, Payload);
	}

	template <typename Signature, typename FunctorType, typename... PayloadTypes>
	class TLambdaInstance;
	template <typename Ret, typename... ParamTypes, typename FunctorType, typename... PayloadTypes>
	class TLambdaInstance<Ret(ParamTypes...), FunctorType, PayloadTypes...> final : public IDelegateInstance<Ret, ParamTypes...>
	{
	public:
		template <typename F, typename... P>
		explicit TLambdaInstance(F&& InFunctor, P&&... InPayload)
			: Functor(Forward<F>(InFunctor))
			, Payload(Forward<P>(InPayload)...)
		{
		}
		Ret Execute(ParamTypes... Params) const override
		{
			return InvokeWithPayload<Ret>(Functor, Payload, Forward<ParamTypes>(Params)...);
		}
		bool IsSafeToExecute() const override { return true; }
		const void* GetObjectPtr() const override { return nullptr; }

	private:
		// mutable because Execute is const while a lambda with its own mutable state needs a
		// non-const call operator.
		mutable FunctorType Functor;
		std::tuple<PayloadTypes...> Payload;
	};

	// Calls a lambda only while its owner is alive; the owner is pinned during the call.
	template <typename Signature, typename OwnerType, typename FunctorType, typename... PayloadTypes>
	class TWeakLambdaInstance;
	template <typename Ret, typename... ParamTypes, typename OwnerType, typename FunctorType, typename... PayloadTypes>
	class TWeakLambdaInstance<Ret(ParamTypes...), OwnerType, FunctorType, PayloadTypes...> final : public IDelegateInstance<Ret, ParamTypes...>
	{
	public:
		template <typename F, typename... P>
		TWeakLambdaInstance(TWeakPtr<OwnerType> InOwner, F&& InFunctor, P&&... InPayload)
			: Owner(MoveTemp(InOwner))
			, Functor(Forward<F>(InFunctor))
			, Payload(Forward<P>(InPayload)...)
		{
		}
		Ret Execute(ParamTypes... Params) const override
		{
			// Pinning keeps the owner alive for the whole call even if another reference is
			// dropped during it.
			TSharedPtr<OwnerType> Pinned = Owner.Pin();
			if constexpr (std::is_void_v<Ret>)
			{
				// With a void return an expired owner makes the call a no-op; with a value return
				// there is nothing to return, so it stops the process instead.
				if (Pinned)
				{
					InvokeWithPayload<Ret>(Functor, Payload, Forward<ParamTypes>(Params)...);
				}
			}
			else
			{
				check(Pinned.IsValid());
				return InvokeWithPayload<Ret>(Functor, Payload, Forward<ParamTypes>(Params)...);
			}
		}
		bool IsSafeToExecute() const override { return Owner.IsValid(); }
		// Identity address used by RemoveAll and IsBoundToObject to match this binding.
		const void* GetObjectPtr() const override { return Owner.GetRawPointerForIdentity(); }

	private:
		TWeakPtr<OwnerType> Owner;
		mutable FunctorType Functor;
		std::tuple<PayloadTypes...> Payload;
	};

	template <typename Signature, typename UserClass, typename MethodType, typename... PayloadTypes>
	class TSPMethodInstance;
	template <typename Ret, typename... ParamTypes, typename UserClass, typename MethodType, typename... PayloadTypes>
	class TSPMethodInstance<Ret(ParamTypes...), UserClass, MethodType, PayloadTypes...> final : public IDelegateInstance<Ret, ParamTypes...>
	{
	public:
		template <typename... P>
		TSPMethodInstance(TWeakPtr<UserClass> InObject, MethodType InMethod, P&&... InPayload)
			: Object(MoveTemp(InObject))
			, Method(InMethod)
			, Payload(Forward<P>(InPayload)...)
		{
		}
		Ret Execute(ParamTypes... Params) const override
		{
			// Same pinning rule as the weak lambda: a void method is skipped when the object is
			// gone, a value-returning one stops the process.
			TSharedPtr<UserClass> Pinned = Object.Pin();
			if constexpr (std::is_void_v<Ret>)
			{
				if (!Pinned)
				{
					return;
				}
			}
			else
			{
				check(Pinned.IsValid());
			}
			UserClass* Raw = Pinned.Get();
			// The wrapper turns the member-function call into a plain callable so
			// InvokeWithPayload can append the payload; it captures this to reach Method.
			auto Bound = [Raw, this](auto&&... Args) -> Ret { return (Ret)(Raw->*Method)(Forward<decltype(Args)>(Args)...); };
			return InvokeWithPayload<Ret>(Bound, Payload, Forward<ParamTypes>(Params)...);
		}
		bool IsSafeToExecute() const override { return Object.IsValid(); }
		const void* GetObjectPtr() const override { return Object.GetRawPointerForIdentity(); }

	private:
		TWeakPtr<UserClass> Object;
		MethodType Method;
		std::tuple<PayloadTypes...> Payload;
	};

	template <typename Signature, typename UserClass, typename MethodType, typename... PayloadTypes>
	class TRawMethodInstance;
	template <typename Ret, typename... ParamTypes, typename UserClass, typename MethodType, typename... PayloadTypes>
	class TRawMethodInstance<Ret(ParamTypes...), UserClass, MethodType, PayloadTypes...> final : public IDelegateInstance<Ret, ParamTypes...>
	{
	public:
		template <typename... P>
		TRawMethodInstance(UserClass* InObject, MethodType InMethod, P&&... InPayload)
			: Object(InObject)
			, Method(InMethod)
			, Payload(Forward<P>(InPayload)...)
		{
		}
		Ret Execute(ParamTypes... Params) const override
		{
			// No lifetime tracking exists for a raw pointer; the object must outlive the binding,
			// and IsSafeToExecute only rejects null.
			UserClass* Raw = Object;
			auto Bound = [Raw, this](auto&&... Args) -> Ret { return (Ret)(Raw->*Method)(Forward<decltype(Args)>(Args)...); };
			return InvokeWithPayload<Ret>(Bound, Payload, Forward<ParamTypes>(Params)...);
		}
		bool IsSafeToExecute() const override { return Object != nullptr; }
		const void* GetObjectPtr() const override { return Object; }

	private:
		UserClass* Object;
		MethodType Method;
		std::tuple<PayloadTypes...> Payload;
	};
}

template <typename Signature>
class TDelegate;

// Single-cast delegate. Copies share the same immutable binding.
template <typename Ret, typename... ParamTypes>
class TDelegate<Ret(ParamTypes...)>
{
	using InstanceType = UE::Core::Private::IDelegateInstance<Ret, ParamTypes...>;

public:
	using RetValType = Ret;

	TDelegate() = default;
	// Allows a delegate to be initialized or passed as nullptr, giving an unbound delegate.
	TDelegate(std::nullptr_t) {}

	template <typename FunctorType, typename... VarTypes>
	static TDelegate CreateLambda(FunctorType&& Functor, VarTypes&&... Vars)
	{
		TDelegate Result;
		Result.BindLambda(Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...);
		return Result;
	}
	template <typename OwnerType, typename FunctorType, typename... VarTypes>
	static TDelegate CreateWeakLambda(OwnerType&& Owner, FunctorType&& Functor, VarTypes&&... Vars)
	{
		TDelegate Result;
		Result.BindWeakLambda(Forward<OwnerType>(Owner), Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...);
		return Result;
	}
	template <typename ObjectType, typename MethodType, typename... VarTypes>
	static TDelegate CreateSP(ObjectType&& Object, MethodType Method, VarTypes&&... Vars)
	{
		TDelegate Result;
		Result.BindSP(Forward<ObjectType>(Object), Method, Forward<VarTypes>(Vars)...);
		return Result;
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	static TDelegate CreateRaw(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		TDelegate Result;
		Result.BindRaw(Object, Method, Forward<VarTypes>(Vars)...);
		return Result;
	}
	template <typename FunctionType, typename... VarTypes>
	static TDelegate CreateStatic(FunctionType Function, VarTypes&&... Vars)
	{
		TDelegate Result;
		Result.BindStatic(Function, Forward<VarTypes>(Vars)...);
		return Result;
	}

	template <typename FunctorType, typename... VarTypes>
	void BindLambda(FunctorType&& Functor, VarTypes&&... Vars)
	{
		using Instance = UE::Core::Private::TLambdaInstance<Ret(ParamTypes...), std::decay_t<FunctorType>, std::decay_t<VarTypes>...>;
		Bind(MakeShared<Instance>(Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...));
	}
	template <typename FunctionType, typename... VarTypes>
	void BindStatic(FunctionType Function, VarTypes&&... Vars)
	{
		// A free function is stored as a lambda instance, so GetObjectPtr is null and RemoveAll
		// never matches it.
		BindLambda(Function, Forward<VarTypes>(Vars)...);
	}

	// The lambda runs only while Owner is alive.
	template <typename OwnerType, ESPMode Mode, typename FunctorType, typename... VarTypes>
	void BindWeakLambda(const TSharedPtr<OwnerType, Mode>& Owner, FunctorType&& Functor, VarTypes&&... Vars)
	{
		using Instance = UE::Core::Private::TWeakLambdaInstance<Ret(ParamTypes...), OwnerType, std::decay_t<FunctorType>, std::decay_t<VarTypes>...>;
		Bind(MakeShared<Instance>(TWeakPtr<OwnerType>(Owner), Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...));
	}
	template <typename OwnerType, ESPMode Mode, typename FunctorType, typename... VarTypes>
	void BindWeakLambda(const TSharedRef<OwnerType, Mode>& Owner, FunctorType&& Functor, VarTypes&&... Vars)
	{
		BindWeakLambda(TSharedPtr<OwnerType, Mode>(Owner), Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...);
	}
	template <typename OwnerType, ESPMode Mode, typename FunctorType, typename... VarTypes>
	void BindWeakLambda(const TWeakPtr<OwnerType, Mode>& Owner, FunctorType&& Functor, VarTypes&&... Vars)
	{
		// Pins the weak pointer first; if the owner is already gone the binding is created with an
		// expired owner and IsBound reports false.
		BindWeakLambda(Owner.Pin(), Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...);
	}
	// An object that derives from TSharedFromThis.
	template <typename OwnerType, typename FunctorType, typename... VarTypes>
		requires requires(OwnerType* O) { O->AsShared(); }
	void BindWeakLambda(OwnerType* Owner, FunctorType&& Functor, VarTypes&&... Vars)
	{
		// Recovers the owning shared reference from the object itself, so the object must already
		// be managed by a shared pointer.
		BindWeakLambda(TSharedPtr<OwnerType>(StaticCastSharedRef<OwnerType>(Owner->AsShared())), Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...);
	}

	// The method is not called once the object is gone.
	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	void BindSP(const TSharedRef<UserClass, Mode>& Object, MethodType Method, VarTypes&&... Vars)
	{
		using Instance = UE::Core::Private::TSPMethodInstance<Ret(ParamTypes...), UserClass, MethodType, std::decay_t<VarTypes>...>;
		Bind(MakeShared<Instance>(TWeakPtr<UserClass>(Object), Method, Forward<VarTypes>(Vars)...));
	}
	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	void BindSP(const TSharedPtr<UserClass, Mode>& Object, MethodType Method, VarTypes&&... Vars)
	{
		BindSP(Object.ToSharedRef(), Method, Forward<VarTypes>(Vars)...);
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
		requires requires(UserClass* O) { O->AsShared(); }
	void BindSP(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		// Recovers the object's shared reference through AsShared, so only the weak form is stored
		// and the object is not kept alive by the binding.
		BindSP(StaticCastSharedRef<UserClass>(Object->AsShared()), Method, Forward<VarTypes>(Vars)...);
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	void BindRaw(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		using Instance = UE::Core::Private::TRawMethodInstance<Ret(ParamTypes...), UserClass, MethodType, std::decay_t<VarTypes>...>;
		Bind(MakeShared<Instance>(Object, Method, Forward<VarTypes>(Vars)...));
	}

	void Unbind() { Instance.Reset(); }
	// False when unbound, when a weak owner or object has expired, or when a raw binding holds
	// null.
	bool IsBound() const { return Instance.IsValid() && Instance->IsSafeToExecute(); }
	// A null Object never matches, so asking about null does not match free functions or lambdas,
	// whose GetObjectPtr is also null.
	bool IsBoundToObject(const void* Object) const { return Instance.IsValid() && Object && Instance->GetObjectPtr() == Object; }
	const void* GetObjectPtr() const { return Instance.IsValid() ? Instance->GetObjectPtr() : nullptr; }

	Ret Execute(ParamTypes... Params) const
	{
		// Stops the process on an unbound delegate; it does not test IsSafeToExecute, so an
		// expired weak binding then follows the instance's own void or non-void rule.
		check(Instance.IsValid());
		// Hold the binding so unbinding from inside the call is safe.
		const TSharedPtr<InstanceType> Local = Instance;
		return Local->Execute(Forward<ParamTypes>(Params)...);
	}

	// Limited to void returns, because an unbound call has no value to hand back.
	template <typename R = Ret>
		requires std::is_void_v<R>
	bool ExecuteIfBound(ParamTypes... Params) const
	{
		if (!IsBound())
		{
			return false;
		}
		const TSharedPtr<InstanceType> Local = Instance;
		Local->Execute(Forward<ParamTypes>(Params)...);
		return true;
	}

private:
	template <typename ConcreteType>
	void Bind(const TSharedRef<ConcreteType>& NewInstance)
	{
		// Replaces any earlier binding; copies of this delegate made before still share the old
		// binding and keep it alive.
		Instance = TSharedPtr<InstanceType>(NewInstance);
	}

	TSharedPtr<InstanceType> Instance;
};

template <typename Signature>
class TMulticastDelegate;

// Multicast delegate for void functions. Bindings run in the order they were added; removing
// bindings (including the running one) during Broadcast is safe, and bindings added during
// Broadcast first run on the next Broadcast.
template <typename... ParamTypes>
class TMulticastDelegate<void(ParamTypes...)>
{
public:
	using FDelegate = TDelegate<void(ParamTypes...)>;

	// An unbound delegate is not stored and gets an invalid handle, so a later Remove with it
	// returns false.
	FDelegateHandle Add(const FDelegate& Delegate)
	{
		if (!Delegate.IsBound())
		{
			return FDelegateHandle();
		}
		FDelegateHandle Handle(FDelegateHandle::GenerateNewHandle);
		Entries.Add(FEntry{Handle, Delegate});
		return Handle;
	}
	FDelegateHandle Add(FDelegate&& Delegate)
	{
		if (!Delegate.IsBound())
		{
			return FDelegateHandle();
		}
		FDelegateHandle Handle(FDelegateHandle::GenerateNewHandle);
		Entries.Add(FEntry{Handle, MoveTemp(Delegate)});
		return Handle;
	}
	template <typename FunctorType, typename... VarTypes>
	FDelegateHandle AddLambda(FunctorType&& Functor, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateLambda(Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...));
	}
	template <typename OwnerType, typename FunctorType, typename... VarTypes>
	FDelegateHandle AddWeakLambda(OwnerType&& Owner, FunctorType&& Functor, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateWeakLambda(Forward<OwnerType>(Owner), Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...));
	}
	template <typename ObjectType, typename MethodType, typename... VarTypes>
	FDelegateHandle AddSP(ObjectType&& Object, MethodType Method, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateSP(Forward<ObjectType>(Object), Method, Forward<VarTypes>(Vars)...));
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	FDelegateHandle AddRaw(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateRaw(Object, Method, Forward<VarTypes>(Vars)...));
	}
	template <typename FunctionType, typename... VarTypes>
	FDelegateHandle AddStatic(FunctionType Function, VarTypes&&... Vars)
	{
		return Add(FDelegate::CreateStatic(Function, Forward<VarTypes>(Vars)...));
	}

	bool Remove(FDelegateHandle Handle)
	{
		if (!Handle.IsValid())
		{
			return false;
		}
		// Linear search; handles are unique, so the first match is the only one.
		for (int32 Index = 0; Index < Entries.Num(); ++Index)
		{
			if (Entries[Index].Handle == Handle)
			{
				RemoveEntry(Index);
				return true;
			}
		}
		return false;
	}

	int32 RemoveAll(const void* Object)
	{
		int32 Removed = 0;
		// Walks backwards so that, outside a broadcast, RemoveAt shifting later entries down never
		// skips an unvisited one.
		for (int32 Index = Entries.Num() - 1; Index >= 0; --Index)
		{
			// Entries already marked for removal have an invalid handle and are skipped so they
			// are not counted twice.
			if (Entries[Index].Handle.IsValid() && Entries[Index].Delegate.IsBoundToObject(Object))
			{
				RemoveEntry(Index);
				++Removed;
			}
		}
		return Removed;
	}

	void Clear()
	{
		// Backwards for the same reason as RemoveAll; during a broadcast every entry is only
		// marked.
		for (int32 Index = Entries.Num() - 1; Index >= 0; --Index)
		{
			RemoveEntry(Index);
		}
	}

	bool IsBound() const
	{
		for (const FEntry& Entry : Entries)
		{
			// Marked entries and bindings whose object has expired both count as unbound.
			if (Entry.Handle.IsValid() && Entry.Delegate.IsBound())
			{
				return true;
			}
		}
		return false;
	}

	bool IsBoundToObject(const void* Object) const
	{
		for (const FEntry& Entry : Entries)
		{
			if (Entry.Handle.IsValid() && Entry.Delegate.IsBoundToObject(Object))
			{
				return true;
			}
		}
		return false;
	}

	void Broadcast(ParamTypes... Params) const
	{
		// A depth counter rather than a flag, so a callback that broadcasts this same delegate
		// again does not trigger compaction too early.
		++BroadcastDepth;
		// Entries appended by callbacks sit at indices at or beyond this count and are not run in
		// this pass.
		const int32 NumAtStart = Entries.Num();
		for (int32 Index = 0; Index < NumAtStart && Index < Entries.Num(); ++Index)
		{
			// Skips entries removed earlier in this broadcast or in an enclosing one.
			if (!Entries[Index].Handle.IsValid())
			{
				continue;
			}
			// A copy keeps the binding alive even if the callback removes it or grows the list.
			const FDelegate Delegate = Entries[Index].Delegate;
			Delegate.ExecuteIfBound(Params...);
		}
		// Only the outermost broadcast compacts. Example: a callback removes entry 0 while depth
		// is 1, so it is marked; after the loop depth drops to 0 and the entry is erased.
		if (--BroadcastDepth == 0 && bNeedsCompaction)
		{
			bNeedsCompaction = false;
			Entries.RemoveAll([](const FEntry& Entry) { return !Entry.Handle.IsValid(); });
		}
	}

private:
	struct FEntry
	{
		FDelegateHandle Handle;
		FDelegate Delegate;
	};

	void RemoveEntry(int32 Index)
	{
		// Shifting entries mid-walk would move the next entry into the current index and the loop
		// would skip it, so removal waits for compaction.
		if (BroadcastDepth > 0)
		{
			// Entries are only marked while a broadcast walks the list.
			Entries[Index].Handle.Reset();
			// Releases this entry's share of the binding; a running callback stays alive through
			// Broadcast's local copy.
			Entries[Index].Delegate.Unbind();
			bNeedsCompaction = true;
		}
		else
		{
			// RemoveAt shifts later entries down, keeping the remaining bindings in the order they
			// were added.
			Entries.RemoveAt(Index);
		}
	}

	// mutable because the const Broadcast must update the depth, the compaction flag and the list
	// itself.
	mutable TArray<FEntry> Entries;
	mutable int32 BroadcastDepth = 0;
	mutable bool bNeedsCompaction = false;
};

using FSimpleDelegate = TDelegate<void()>;
using FSimpleMulticastDelegate = TMulticastDelegate<void()>;

// Each macro is a plain typedef; the suffix gives the parameter count and RetVal forms put the
// return type first.
#define DECLARE_DELEGATE(DelegateName) typedef TDelegate<void()> DelegateName;
#define DECLARE_DELEGATE_OneParam(DelegateName, Param1Type) typedef TDelegate<void(Param1Type)> DelegateName;
#define DECLARE_DELEGATE_TwoParams(DelegateName, Param1Type, Param2Type) typedef TDelegate<void(Param1Type, Param2Type)> DelegateName;
#define DECLARE_DELEGATE_ThreeParams(DelegateName, Param1Type, Param2Type, Param3Type) \
	typedef TDelegate<void(Param1Type, Param2Type, Param3Type)> DelegateName;
#define DECLARE_DELEGATE_FourParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) \
	typedef TDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type)> DelegateName;
#define DECLARE_DELEGATE_FiveParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type) \
	typedef TDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)> DelegateName;
#define DECLARE_DELEGATE_RetVal(RetValType, DelegateName) typedef TDelegate<RetValType()> DelegateName;
#define DECLARE_DELEGATE_RetVal_OneParam(RetValType, DelegateName, Param1Type) typedef TDelegate<RetValType(Param1Type)> DelegateName;
#define DECLARE_DELEGATE_RetVal_TwoParams(RetValType, DelegateName, Param1Type, Param2Type) \
	typedef TDelegate<RetValType(Param1Type, Param2Type)> DelegateName;
#define DECLARE_DELEGATE_RetVal_ThreeParams(RetValType, DelegateName, Param1Type, Param2Type, Param3Type) \
	typedef TDelegate<RetValType(Param1Type, Param2Type, Param3Type)> DelegateName;
#define DECLARE_DELEGATE_RetVal_FourParams(RetValType, DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) \
	typedef TDelegate<RetValType(Param1Type, Param2Type, Param3Type, Param4Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE(DelegateName) typedef TMulticastDelegate<void()> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_OneParam(DelegateName, Param1Type) typedef TMulticastDelegate<void(Param1Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_TwoParams(DelegateName, Param1Type, Param2Type) \
	typedef TMulticastDelegate<void(Param1Type, Param2Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_ThreeParams(DelegateName, Param1Type, Param2Type, Param3Type) \
	typedef TMulticastDelegate<void(Param1Type, Param2Type, Param3Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_FourParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) \
	typedef TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_FiveParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type) \
	typedef TMulticastDelegate<void(Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)> DelegateName;

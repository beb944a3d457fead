/*
 * Tests for shared and weak pointers, TFunction variants and delegates. FCounted counts live
 * instances through a static atomic, so a test can prove exactly when destruction happens, even
 * when several threads release at once. FListener derives from TSharedFromThis and records its
 * calls in Calls and LastValue, so delegate bindings to it can be observed. FBase and FDerived
 * form a polymorphic pair for casts. A second group uses FPooledThing, whose static hooks record
 * the single block MakeShared takes and returns, to show that the block outlives the object until
 * the last weak pointer is gone.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
	struct FCounted
	{
		// The counter is atomic because the threaded test destroys instances from many threads at
		// once.
		static std::atomic<int32> NumAlive;
		FCounted() { ++NumAlive; }
		~FCounted() { --NumAlive; }
	};
	std::atomic<int32> FCounted::NumAlive{0};

	// TSharedFromThis lets the object hand out AsShared and AsWeak references to itself once a
	// shared pointer owns it.
	struct FListener : TSharedFromThis<FListener>
	{
		int32 Calls = 0;
		int32 LastValue = 0;
		void OnValue(int32 Value)
		{
			++Calls;
			LastValue = Value;
		}
		// Twice is const and returns a value, so it exercises binding a const member function to a
		// delegate with a return value.
		int32 Twice(int32 Value) const { return Value * 2; }
	};

	struct FBase
	{
		// The virtual destructor makes FBase polymorphic, so deleting through a base pointer runs
		// FDerived's destructor.
		virtual ~FBase() = default;
		int32 Tag = 1;
	};
	struct FDerived : FBase
	{
		// The derived constructor changes Tag, so reading 2 after a cast shows that the pointer
		// really refers to an FDerived.
		FDerived() { Tag = 2; }
	};
}

TEST(SharedPointerTest, OwnershipWeakPinAndCasts)
{
	TWeakPtr<FCounted> Weak;
	{
		TSharedPtr<FCounted> Shared = MakeShared<FCounted>();
		Weak = Shared;
		EXPECT_TRUE(Shared.IsUnique());
		// Pin adds a second strong reference. Both references end with this block, destroying the
		// single object, and after that the weak pointer can no longer pin.
		TSharedPtr<FCounted> Pinned = Weak.Pin();
		EXPECT_EQ(Shared.GetSharedReferenceCount(), 2);
		EXPECT_EQ(FCounted::NumAlive.load(), 1);
	}
	EXPECT_EQ(FCounted::NumAlive.load(), 0);
	EXPECT_FALSE(Weak.IsValid());
	EXPECT_FALSE(Weak.Pin().IsValid());

	TSharedRef<FBase> Base = MakeShared<FDerived>();
	// The cast shares the original reference count, which rises to 2 for the one object.
	TSharedPtr<FDerived> Derived = StaticCastSharedPtr<FDerived>(TSharedPtr<FBase>(Base));
	EXPECT_EQ(Derived->Tag, 2);
	EXPECT_EQ(Base.GetSharedReferenceCount(), 2);
	EXPECT_TRUE(Derived == Base.ToSharedPtr());

	// Once a shared pointer owns the object, AsShared returns a second owner (count 2) and AsWeak
	// pins back to the same pointer.
	TSharedPtr<FListener> Listener = MakeShareable(new FListener());
	EXPECT_EQ(Listener->AsShared().GetSharedReferenceCount(), 2);
	EXPECT_TRUE(Listener->AsWeak().Pin() == Listener);

	// Map keys compare by the object pointed to, so a pointer reached through a different cast
	// still finds the entry.
	TMap<TSharedPtr<FBase>, int32> ByPointer;
	ByPointer.Add(Base.ToSharedPtr(), 1);
	EXPECT_EQ(ByPointer.FindRef(StaticCastSharedPtr<FBase>(Derived)), 1);
}

TEST(SharedPointerTest, CopiesAndPinsFromManyThreads)
{
	TSharedPtr<FCounted> Shared = MakeShared<FCounted>();
	const TWeakPtr<FCounted> Weak = Shared;
	std::vector<std::thread> Threads;
	std::atomic<int32> FailedPins{0};
	// Eight threads each copy the strong pointer and pin the weak one 20000 times. Shared stays
	// alive throughout, so no pin may fail, and once all threads join only Shared remains, with a
	// count of 1.
	for (int32 T = 0; T < 8; ++T)
	{
		// Shared and Weak are captured by reference; the threads only read them, and nothing
		// writes them until every thread has joined.
		Threads.emplace_back([&Shared, &Weak, &FailedPins]()
			{
				for (int32 I = 0; I < 20000; ++I)
				{
					TSharedPtr<FCounted> Copy = Shared;
					TSharedPtr<FCounted> Pinned = Weak.Pin();
					if (!Pinned)
					{
						++FailedPins;
					}
				}
			});
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	EXPECT_EQ(FailedPins.load(), 0);
	EXPECT_EQ(Shared.GetSharedReferenceCount(), 1);

	// The last owners race to release; the object must be destroyed exactly once.
	TArray<TSharedPtr<FCounted>> Owners;
	// Eight owners share the object and the original reference is dropped, so the eight concurrent
	// Resets race to destroy it; a double destruction would drive NumAlive below 0.
	Owners.Init(Shared, 8);
	Shared.Reset();
	Threads.clear();
	for (int32 T = 0; T < 8; ++T)
	{
		Threads.emplace_back([&Owners, T]() { Owners[T].Reset(); });
	}
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	EXPECT_EQ(FCounted::NumAlive.load(), 0);
	EXPECT_FALSE(Weak.IsValid());
}

namespace
{
	/** Counts the blocks MakeShared takes from and gives back to the type's own storage. */
	struct FPooledThing : TSharedFromThis<FPooledThing>
	{
		static inline int32 NumAllocated = 0;
		static inline int32 NumFreed = 0;
		static inline SIZE_T LastSize = 0;
		static inline int32 NumAlive = 0;

		explicit FPooledThing(int32 InValue) : Value(InValue) { ++NumAlive; }
		~FPooledThing() { --NumAlive; }

		// MakeShared takes its single block from this hook. Size covers the object plus its
		// reference counts, which is why it is at least sizeof(FPooledThing).
		static void* AllocateSharedBlock(SIZE_T Size)
		{
			++NumAllocated;
			LastSize = Size;
			return ::operator new(Size);
		}
		// The block must come back with the same size that was handed out.
		static void FreeSharedBlock(void* Block, SIZE_T Size)
		{
			++NumFreed;
			EXPECT_EQ(Size, LastSize);
			::operator delete(Block);
		}

		int32 Value;
	};
}

// A type with its own block storage gets MakeShared's single block from it, and it goes back there
// only once the last weak pointer is gone, not when the object dies.
TEST(SharedPointerTest, OwnBlockStorageAndDirectSharedPtr)
{
	TWeakPtr<FPooledThing> Weak;
	{
		// MakeSharedPtr also uses the type's block hook, so it is the first of two allocations.
		// The count reads 1, but AsShared adds a second owner for as long as the returned
		// reference exists.
		TSharedPtr<FPooledThing> Made = UE::Core::Private::MakeSharedPtr<FPooledThing>(7);
		EXPECT_EQ(Made.GetSharedReferenceCount(), 1);
		EXPECT_EQ(Made->AsShared().GetSharedReferenceCount(), 2);
		TSharedRef<FPooledThing> Other = MakeShared<FPooledThing>(8);
		EXPECT_EQ(FPooledThing::NumAllocated, 2);
		EXPECT_GE(FPooledThing::LastSize, sizeof(FPooledThing));
		Weak = Made;
		EXPECT_EQ(Weak.Pin()->Value, 7);
	}
	// Both objects are destroyed at the end of the block. Other's block is freed at once because
	// no weak pointer refers to it, but Made's block waits for Weak, and Reset releases it,
	// bringing the count to 2.
	EXPECT_EQ(FPooledThing::NumAlive, 0);
	EXPECT_FALSE(Weak.IsValid());
	EXPECT_EQ(FPooledThing::NumFreed, 1);
	Weak.Reset();
	EXPECT_EQ(FPooledThing::NumFreed, 2);
}

TEST(FunctionTest, CopyMoveAndReference)
{
	int32 Calls = 0;
	TFunction<int32(int32)> Add = [&Calls](int32 V)
	{
		++Calls;
		return V + 1;
	};
	// The copy duplicates the lambda, but both share the by-reference capture of Calls: Add(1)=2
	// plus Copy(2)=3 gives 5, and Calls becomes 2.
	TFunction<int32(int32)> Copy = Add;
	EXPECT_EQ(Add(1) + Copy(2), 5);
	EXPECT_EQ(Calls, 2);
	TFunction<void()> Empty;
	EXPECT_FALSE(Empty.IsSet());
	// A move-only capture needs TUniqueFunction, and moving it leaves the source unset.
	TUniqueFunction<int32()> Unique = [Owned = MakeUnique<int32>(9)]() { return *Owned; };
	TUniqueFunction<int32()> Moved = MoveTemp(Unique);
	EXPECT_FALSE(Unique.IsSet());
	EXPECT_EQ(Moved(), 9);
	// TFunctionRef refers to the callable without owning it, which suits a parameter used only
	// during the call.
	auto Apply = [](TFunctionRef<int32(int32)> F) { return F(10); };
	EXPECT_EQ(Apply([](int32 V) { return V * 3; }), 30);
}

TEST(DelegateTest, SPBindingIsNotCalledAfterOwnerDies)
{
	DECLARE_DELEGATE_OneParam(FOnValue, int32);
	DECLARE_DELEGATE_RetVal_OneParam(int32, FGetTwice, int32);
	FOnValue OnValue;
	FGetTwice GetTwice;
	FSimpleDelegate Weak;
	int32 WeakCalls = 0;
	{
		TSharedRef<FListener> Listener = MakeShared<FListener>();
		// BindSP and BindWeakLambda hold only weak references to Listener. After it dies, OnValue
		// reports unbound, ExecuteIfBound returns false, and the lambda's count stays at 1.
		OnValue.BindSP(Listener, &FListener::OnValue);
		GetTwice.BindSP(Listener, &FListener::Twice);
		Weak.BindWeakLambda(Listener, [&WeakCalls]() { ++WeakCalls; });
		EXPECT_TRUE(OnValue.ExecuteIfBound(5));
		EXPECT_EQ(Listener->LastValue, 5);
		EXPECT_EQ(GetTwice.Execute(21), 42);
		EXPECT_TRUE(Weak.ExecuteIfBound());
	}
	EXPECT_FALSE(OnValue.IsBound());
	EXPECT_FALSE(OnValue.ExecuteIfBound(6));
	EXPECT_FALSE(Weak.ExecuteIfBound());
	EXPECT_EQ(WeakCalls, 1);

	FListener Raw;
	auto Static = [](int32 V, int32 Payload) { return V + Payload; };
	// Unary plus turns the captureless lambda into the function pointer CreateStatic needs, and
	// the payload 100 is passed after the call's own argument: 1+100.
	EXPECT_EQ(FGetTwice::CreateStatic(+Static, 100).Execute(1), 101);
	// A raw binding holds a plain pointer with no lifetime tracking; Raw stays alive on the stack
	// for the whole call.
	FOnValue::CreateRaw(&Raw, &FListener::OnValue).ExecuteIfBound(3);
	EXPECT_EQ(Raw.LastValue, 3);
}

TEST(DelegateTest, MulticastRemovalDuringBroadcast)
{
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnEvent, int32);
	FOnEvent Event;
	TArray<FString> Log;
	FDelegateHandle Second;
	FDelegateHandle Third;
	FListener Raw;
	// Broadcast 1 runs first, which removes third, then second, which removes itself and adds
	// late. Third is skipped because it was removed before its turn, late does not run in the
	// broadcast that added it, and the raw binding still runs. Broadcast 2 therefore runs first,
	// late and the raw binding.
	Event.AddLambda([&](int32 V)
		{
			Log.Add(FString::Printf(TEXT("first %d"), V));
			// Removing a later binding and itself while broadcasting.
			Event.Remove(Third);
		});
	Second = Event.AddLambda([&](int32 V)
		{
			Log.Add(FString::Printf(TEXT("second %d"), V));
			Event.Remove(Second);
			Event.AddLambda([&](int32 W) { Log.Add(FString::Printf(TEXT("late %d"), W)); });
		});
	Third = Event.AddLambda([&](int32 V) { Log.Add(FString::Printf(TEXT("third %d"), V)); });
	Event.AddRaw(&Raw, &FListener::OnValue);

	Event.Broadcast(1);
	EXPECT_TEXT_EQ(FString::Join(Log, TEXT(",")), FString(TEXT("first 1,second 1")));
	EXPECT_EQ(Raw.LastValue, 1);
	Log.Reset();
	Event.Broadcast(2);
	EXPECT_TEXT_EQ(FString::Join(Log, TEXT(",")), FString(TEXT("first 2,late 2")));
	// RemoveAll removes every binding on Raw and returns 1, so broadcast 3 leaves Calls at 2.
	EXPECT_EQ(Event.RemoveAll(&Raw), 1);
	Event.Broadcast(3);
	EXPECT_EQ(Raw.Calls, 2);
	// Removing a handle that was already removed returns false.
	EXPECT_FALSE(Event.Remove(Second));
	Event.Clear();
	EXPECT_FALSE(Event.IsBound());

	FSimpleMulticastDelegate Simple;
	{
		TSharedRef<FListener> Owner = MakeShared<FListener>();
		// The payload 7 is passed as OnValue's argument. Once Owner is gone and a broadcast has
		// run, the binding no longer counts as bound.
		Simple.AddSP(Owner, &FListener::OnValue, 7);
		Simple.Broadcast();
		EXPECT_EQ(Owner->LastValue, 7);
	}
	Simple.Broadcast();
	EXPECT_FALSE(Simple.IsBound());
}

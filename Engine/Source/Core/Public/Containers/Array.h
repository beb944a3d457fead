/*
 * Dynamic array of contiguous heap elements, with the engine's member names. Data, ArrayNum and
 * ArrayMax are its only state. Slots below ArrayNum hold live objects, and slots from ArrayNum up
 * to ArrayMax are raw storage. Every operation keeps that split: it constructs into raw slots with
 * placement new and destroys an object before giving its slot back. Capacity grows through
 * GrowCapacity, which doubles from 4. Elements move between blocks either by memcpy or memmove,
 * when TIsTriviallyRelocatable allows it, or by move-constructing and then destroying the source.
 */
#pragma once

#include "CoreTypes.h"
#include "Templates/UnrealTemplate.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <type_traits>

/**
 * True for types whose objects can change address by a plain copy of their bytes, the old bytes then
 * being forgotten without destruction: nothing points into the object and nothing records its
 * address. TArray grows, inserts and removes such elements with block copies. Trivially copyable
 * types qualify; containers, strings and shared pointers opt in next to their definitions.
 */
template <typename T>
struct TIsTriviallyRelocatable
{
	static constexpr bool Value = std::is_trivially_copyable_v<T>;
};

// Allocator tags accepted for source compatibility; every TArray uses the heap.
class FDefaultAllocator
{
};
template <int32 NumInlineElements>
class TInlineAllocator
{
};

namespace UE::Core::Private
{
	// Sorting an array of pointers hands the pointees to the predicate, as callers expect.
	template <typename T, typename PredicateType>
	struct TDereferencingPredicate
	{
		const PredicateType& Predicate;
		bool operator()(const T& A, const T& B) const
		{
			if constexpr (std::is_pointer_v<T>)
			{
				using PointeeType = std::remove_pointer_t<T>;
				// When the predicate accepts the pointees it gets *A and *B, otherwise the
				// pointers themselves. So Sort() with std::less<> on TArray<int*> orders by the
				// ints pointed to, not by address.
				if constexpr (std::is_invocable_r_v<bool, const PredicateType&, PointeeType&, PointeeType&>)
				{
					return Predicate(*A, *B);
				}
				else
				{
					return Predicate(A, B);
				}
			}
			else
			{
				return Predicate(A, B);
			}
		}
	};
}

// Dynamic array with the engine's member names. Elements are moved on growth (by block copy when
// TIsTriviallyRelocatable says the type allows it).
template <typename InElementType, typename InAllocator = FDefaultAllocator>
class TArray
{
public:
	using ElementType = InElementType;
	using SizeType = int32;

	TArray() = default;

	// Reserves the exact count first, so a three-item list gives ArrayMax 3, not the growth size
	// of 4.
	TArray(std::initializer_list<ElementType> Init)
	{
		Reserve((int32)Init.size());
		for (const ElementType& Item : Init)
		{
			new (Data + ArrayNum) ElementType(Item);
			++ArrayNum;
		}
	}

	TArray(const ElementType* Ptr, int32 Count)
	{
		Append(Ptr, Count);
	}

	TArray(const TArray& Other)
	{
		Append(Other.Data, Other.ArrayNum);
	}

	// The requires clause keeps this conversion from competing with the plain copy constructor.
	template <typename OtherAllocator>
		requires(!std::is_same_v<OtherAllocator, InAllocator>)
	TArray(const TArray<ElementType, OtherAllocator>& Other)
	{
		Append(Other.GetData(), Other.Num());
	}

	// Takes over the block; the source is left empty, with no allocation.
	TArray(TArray&& Other) noexcept
		: Data(Other.Data)
		, ArrayNum(Other.ArrayNum)
		, ArrayMax(Other.ArrayMax)
	{
		Other.Data = nullptr;
		Other.ArrayNum = 0;
		Other.ArrayMax = 0;
	}

	~TArray()
	{
		DestroyRange(0, ArrayNum);
		::operator delete(Data);
	}

	TArray& operator=(const TArray& Other)
	{
		if (this != &Other)
		{
			// Reset keeps the current block when it is already large enough, so copy-assigning
			// into an array with room does not reallocate.
			Reset(Other.ArrayNum);
			Append(Other.Data, Other.ArrayNum);
		}
		return *this;
	}

	TArray& operator=(TArray&& Other) noexcept
	{
		if (this != &Other)
		{
			// The old elements are destroyed and the old block freed before Other's block is
			// taken.
			DestroyRange(0, ArrayNum);
			::operator delete(Data);
			Data = Other.Data;
			ArrayNum = Other.ArrayNum;
			ArrayMax = Other.ArrayMax;
			Other.Data = nullptr;
			Other.ArrayNum = 0;
			Other.ArrayMax = 0;
		}
		return *this;
	}

	TArray& operator=(std::initializer_list<ElementType> Init)
	{
		Reset((int32)Init.size());
		for (const ElementType& Item : Init)
		{
			Add(Item);
		}
		return *this;
	}

	FORCEINLINE int32 Num() const { return ArrayNum; }
	FORCEINLINE int32 Max() const { return ArrayMax; }
	FORCEINLINE bool IsEmpty() const { return ArrayNum == 0; }
	FORCEINLINE bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < ArrayNum; }
	FORCEINLINE ElementType* GetData() { return Data; }
	FORCEINLINE const ElementType* GetData() const { return Data; }
	FORCEINLINE SIZE_T GetTypeSize() const { return sizeof(ElementType); }
	SIZE_T GetAllocatedSize() const { return (SIZE_T)ArrayMax * sizeof(ElementType); }

	FORCEINLINE ElementType& operator[](int32 Index)
	{
		check(Index >= 0 && Index < ArrayNum);
		return Data[Index];
	}
	FORCEINLINE const ElementType& operator[](int32 Index) const
	{
		check(Index >= 0 && Index < ArrayNum);
		return Data[Index];
	}

	ElementType& Last(int32 IndexFromEnd = 0)
	{
		check(IndexFromEnd >= 0 && IndexFromEnd < ArrayNum);
		// Last(0) is the final element; with 5 elements, Last(1) reads Data[3].
		return Data[ArrayNum - 1 - IndexFromEnd];
	}
	const ElementType& Last(int32 IndexFromEnd = 0) const
	{
		check(IndexFromEnd >= 0 && IndexFromEnd < ArrayNum);
		return Data[ArrayNum - 1 - IndexFromEnd];
	}
	ElementType& Top() { return Last(); }
	const ElementType& Top() const { return Last(); }

	void Reserve(int32 Number)
	{
		// Never shrinks; a smaller Number is ignored.
		if (Number > ArrayMax)
		{
			Reallocate(Number);
		}
	}

	void Shrink()
	{
		if (ArrayMax != ArrayNum)
		{
			Reallocate(ArrayNum);
		}
	}

	void Empty(int32 Slack = 0)
	{
		DestroyRange(0, ArrayNum);
		ArrayNum = 0;
		// Reallocates to exactly Slack whenever capacity differs: Empty() frees the block
		// (Allocate(0) gives null), and Empty(10) on a 64-slot array shrinks it to 10.
		if (ArrayMax != Slack)
		{
			Reallocate(Slack);
		}
	}

	void Reset(int32 NewSize = 0)
	{
		DestroyRange(0, ArrayNum);
		ArrayNum = 0;
		// Unlike Empty, this keeps the block and only grows it.
		Reserve(NewSize);
	}

	template <typename... ArgsType>
	int32 Emplace(ArgsType&&... Args)
	{
		if (ArrayNum == ArrayMax)
		{
			// The argument may live inside this array, so construct before freeing the old block.
			ElementType* NewData = Allocate(GrowCapacity(ArrayNum + 1));
			// The new element goes at slot ArrayNum of the new block, and MoveToNewBlock then
			// relocates the old elements in front of it.
			new (NewData + ArrayNum) ElementType(Forward<ArgsType>(Args)...);
			MoveToNewBlock(NewData);
		}
		else
		{
			new (Data + ArrayNum) ElementType(Forward<ArgsType>(Args)...);
		}
		// The post-increment returns the index of the element just built.
		return ArrayNum++;
	}

	template <typename... ArgsType>
	ElementType& Emplace_GetRef(ArgsType&&... Args)
	{
		// The add may reallocate, so the buffer is read only after it.
		const int32 Index = Emplace(Forward<ArgsType>(Args)...);
		return Data[Index];
	}

	FORCEINLINE int32 Add(const ElementType& Item) { return Emplace(Item); }
	FORCEINLINE int32 Add(ElementType&& Item) { return Emplace(MoveTemp(Item)); }
	ElementType& Add_GetRef(const ElementType& Item) { return Emplace_GetRef(Item); }
	ElementType& Add_GetRef(ElementType&& Item) { return Emplace_GetRef(MoveTemp(Item)); }
	FORCEINLINE void Push(const ElementType& Item) { Emplace(Item); }
	FORCEINLINE void Push(ElementType&& Item) { Emplace(MoveTemp(Item)); }

	int32 AddUnique(const ElementType& Item)
	{
		// Linear search through operator==, so every AddUnique costs a full scan when the item is
		// absent.
		const int32 Existing = Find(Item);
		return Existing != INDEX_NONE ? Existing : Add(Item);
	}
	int32 AddUnique(ElementType&& Item)
	{
		const int32 Existing = Find(Item);
		return Existing != INDEX_NONE ? Existing : Add(MoveTemp(Item));
	}

	int32 AddDefaulted(int32 Count = 1)
	{
		const int32 Index = ArrayNum;
		// Grows through GrowCapacity: adding 5 to a full 4-slot array needs 9, which gives
		// capacity 16.
		EnsureCapacity(ArrayNum + Count);
		for (int32 I = 0; I < Count; ++I)
		{
			new (Data + ArrayNum) ElementType();
			++ArrayNum;
		}
		return Index;
	}
	ElementType& AddDefaulted_GetRef()
	{
		const int32 Index = AddDefaulted(1);
		return Data[Index];
	}

	int32 AddZeroed(int32 Count = 1)
	{
		const int32 Index = AddUninitialized(Count);
		if (Count > 0)
		{
			std::memset((void*)(Data + Index), 0, sizeof(ElementType) * (SIZE_T)Count);
		}
		return Index;
	}
	ElementType& AddZeroed_GetRef()
	{
		const int32 Index = AddZeroed(1);
		return Data[Index];
	}

	// Only meaningful for trivially constructible elements; others are value-initialised.
	int32 AddUninitialized(int32 Count = 1)
	{
		const int32 Index = ArrayNum;
		EnsureCapacity(ArrayNum + Count);
		// Trivially constructible slots are only counted, so they keep whatever bytes the
		// allocation held.
		if constexpr (std::is_trivially_default_constructible_v<ElementType>)
		{
			ArrayNum += Count;
		}
		else
		{
			for (int32 I = 0; I < Count; ++I)
			{
				new (Data + ArrayNum) ElementType();
				++ArrayNum;
			}
		}
		return Index;
	}

	template <typename... ArgsType>
	void EmplaceAt(int32 Index, ArgsType&&... Args)
	{
		check(Index >= 0 && Index <= ArrayNum);
		// Temp is built before OpenGap because the arguments may refer to elements that the shift
		// is about to move.
		ElementType Temp(Forward<ArgsType>(Args)...);
		OpenGap(Index, 1);
		new (Data + Index) ElementType(MoveTemp(Temp));
	}

	int32 Insert(const ElementType& Item, int32 Index)
	{
		EmplaceAt(Index, Item);
		return Index;
	}
	int32 Insert(ElementType&& Item, int32 Index)
	{
		EmplaceAt(Index, MoveTemp(Item));
		return Index;
	}
	int32 Insert(const TArray& Items, int32 Index)
	{
		check(Index >= 0 && Index <= ArrayNum && &Items != this);
		OpenGap(Index, Items.ArrayNum);
		for (int32 I = 0; I < Items.ArrayNum; ++I)
		{
			new (Data + Index + I) ElementType(Items.Data[I]);
		}
		return Index;
	}
	int32 Insert(std::initializer_list<ElementType> Items, int32 Index)
	{
		check(Index >= 0 && Index <= ArrayNum);
		OpenGap(Index, (int32)Items.size());
		int32 I = 0;
		for (const ElementType& Item : Items)
		{
			new (Data + Index + I) ElementType(Item);
			++I;
		}
		return Index;
	}
	int32 InsertDefaulted(int32 Index, int32 Count = 1)
	{
		check(Index >= 0 && Index <= ArrayNum);
		OpenGap(Index, Count);
		for (int32 I = 0; I < Count; ++I)
		{
			new (Data + Index + I) ElementType();
		}
		return Index;
	}
	int32 InsertZeroed(int32 Index, int32 Count = 1)
	{
		check(Index >= 0 && Index <= ArrayNum);
		OpenGap(Index, Count);
		std::memset((void*)(Data + Index), 0, sizeof(ElementType) * (SIZE_T)Count);
		return Index;
	}

	void Append(const ElementType* Ptr, int32 Count)
	{
		if (Count <= 0)
		{
			return;
		}
		// A source inside this array is copied first, since EnsureCapacity may free the block Ptr
		// points into.
		if (Ptr >= Data && Ptr < Data + ArrayNum)
		{
			TArray Copy(Ptr, Count);
			Append(Copy.Data, Count);
			return;
		}
		EnsureCapacity(ArrayNum + Count);
		if constexpr (std::is_trivially_copyable_v<ElementType>)
		{
			std::memcpy((void*)(Data + ArrayNum), (const void*)Ptr, sizeof(ElementType) * (SIZE_T)Count);
			ArrayNum += Count;
		}
		else
		{
			for (int32 I = 0; I < Count; ++I)
			{
				new (Data + ArrayNum) ElementType(Ptr[I]);
				++ArrayNum;
			}
		}
	}
	template <typename OtherAllocator>
	void Append(const TArray<ElementType, OtherAllocator>& Other)
	{
		Append(Other.GetData(), Other.Num());
	}
	void Append(TArray&& Other)
	{
		if (ArrayNum == 0)
		{
			*this = MoveTemp(Other);
			return;
		}
		EnsureCapacity(ArrayNum + Other.ArrayNum);
		for (int32 I = 0; I < Other.ArrayNum; ++I)
		{
			new (Data + ArrayNum) ElementType(MoveTemp(Other.Data[I]));
			++ArrayNum;
		}
		// Destroys Other's moved-from elements and frees its block.
		Other.Empty();
	}
	void Append(std::initializer_list<ElementType> Items)
	{
		EnsureCapacity(ArrayNum + (int32)Items.size());
		for (const ElementType& Item : Items)
		{
			Add(Item);
		}
	}
	template <typename RangeType>
		requires(!std::is_same_v<std::decay_t<RangeType>, TArray> && requires(const RangeType& R) { R.begin(); R.end(); })
	void Append(const RangeType& Range)
	{
		for (const auto& Item : Range)
		{
			Add(Item);
		}
	}
	TArray& operator+=(const TArray& Other)
	{
		Append(Other);
		return *this;
	}
	TArray& operator+=(TArray&& Other)
	{
		Append(MoveTemp(Other));
		return *this;
	}

	void Init(const ElementType& Element, int32 Number)
	{
		// Empty(Number) leaves capacity exactly Number before the copies are placed.
		Empty(Number);
		for (int32 I = 0; I < Number; ++I)
		{
			new (Data + I) ElementType(Element);
		}
		ArrayNum = Number;
	}

	void SetNum(int32 NewNum, bool bAllowShrinking = true)
	{
		if (NewNum > ArrayNum)
		{
			AddDefaulted(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			// Shrinking goes through RemoveAt, which keeps the capacity because bAllowShrinking is
			// ignored.
			RemoveAt(NewNum, ArrayNum - NewNum, bAllowShrinking);
		}
	}
	void SetNumZeroed(int32 NewNum, bool bAllowShrinking = true)
	{
		if (NewNum > ArrayNum)
		{
			AddZeroed(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, bAllowShrinking);
		}
	}
	void SetNumUninitialized(int32 NewNum, bool bAllowShrinking = true)
	{
		if (NewNum > ArrayNum)
		{
			AddUninitialized(NewNum - ArrayNum);
		}
		else if (NewNum < ArrayNum)
		{
			RemoveAt(NewNum, ArrayNum - NewNum, bAllowShrinking);
		}
	}

	void RemoveAt(int32 Index, int32 Count = 1, bool bAllowShrinking = true)
	{
		(void)bAllowShrinking;
		if (Count <= 0)
		{
			return;
		}
		check(Index >= 0 && Count >= 0 && Index + Count <= ArrayNum);
		// With 6 elements, RemoveAt(1, 2) destroys slots 1 and 2, memmoves the 3 elements at 3 to
		// 5 down to 1 to 3, and leaves ArrayNum 4. No constructors or destructors run on the moved
		// tail.
		if constexpr (bRelocatable)
		{
			DestroyRange(Index, Index + Count);
			std::memmove((void*)(Data + Index), (const void*)(Data + Index + Count), sizeof(ElementType) * (SIZE_T)(ArrayNum - Index - Count));
		}
		else
		{
			// Each later element is move-assigned down by Count; the last Count slots then hold
			// moved-from objects and are destroyed.
			for (int32 I = Index; I + Count < ArrayNum; ++I)
			{
				Data[I] = MoveTemp(Data[I + Count]);
			}
			DestroyRange(ArrayNum - Count, ArrayNum);
		}
		ArrayNum -= Count;
	}

	void RemoveAtSwap(int32 Index, int32 Count = 1, bool bAllowShrinking = true)
	{
		(void)bAllowShrinking;
		if (Count <= 0)
		{
			return;
		}
		check(Index >= 0 && Index + Count <= ArrayNum);
		const int32 NumAfter = ArrayNum - Index - Count;
		// Fills the hole with at most Count elements taken from the end, so order is not kept.
		// With 8 elements, RemoveAtSwap(1, 2) has NumAfter 5 and moves elements 6 and 7 into slots
		// 1 and 2, then destroys slots 6 and 7.
		const int32 NumToMove = Count < NumAfter ? Count : NumAfter;
		for (int32 I = 0; I < NumToMove; ++I)
		{
			Data[Index + I] = MoveTemp(Data[ArrayNum - NumToMove + I]);
		}
		DestroyRange(ArrayNum - Count, ArrayNum);
		ArrayNum -= Count;
	}

	ElementType Pop(bool bAllowShrinking = true)
	{
		(void)bAllowShrinking;
		check(ArrayNum > 0);
		// The value is moved out first, then the moved-from slot is destroyed.
		ElementType Result = MoveTemp(Data[ArrayNum - 1]);
		DestroyRange(ArrayNum - 1, ArrayNum);
		--ArrayNum;
		return Result;
	}

	template <typename PredicateType>
	int32 RemoveAll(const PredicateType& Predicate)
	{
		// A single pass that compacts the survivors in their original order; the tail left behind
		// is destroyed, and the return value is how many were dropped.
		int32 WriteIndex = 0;
		for (int32 ReadIndex = 0; ReadIndex < ArrayNum; ++ReadIndex)
		{
			if (!Predicate(Data[ReadIndex]))
			{
				if (WriteIndex != ReadIndex)
				{
					Data[WriteIndex] = MoveTemp(Data[ReadIndex]);
				}
				++WriteIndex;
			}
		}
		const int32 Removed = ArrayNum - WriteIndex;
		DestroyRange(WriteIndex, ArrayNum);
		ArrayNum = WriteIndex;
		return Removed;
	}

	template <typename PredicateType>
	void RemoveAllSwap(const PredicateType& Predicate)
	{
		// Same as RemoveAll, so the order of the survivors is kept.
		RemoveAll(Predicate);
	}

	int32 Remove(const ElementType& Item)
	{
		// Copy first: Item may be an element of this array.
		const ElementType Copy = Item;
		// Removes every equal element, not just the first.
		return RemoveAll([&Copy](const ElementType& Element) { return Element == Copy; });
	}

	int32 RemoveSingle(const ElementType& Item)
	{
		const int32 Index = Find(Item);
		if (Index == INDEX_NONE)
		{
			return 0;
		}
		RemoveAt(Index);
		return 1;
	}

	int32 RemoveSwap(const ElementType& Item)
	{
		// Same as Remove: all matches go and order is kept.
		return Remove(Item);
	}

	int32 RemoveSingleSwap(const ElementType& Item)
	{
		const int32 Index = Find(Item);
		if (Index == INDEX_NONE)
		{
			return 0;
		}
		RemoveAtSwap(Index);
		return 1;
	}

	int32 Find(const ElementType& Item) const
	{
		for (int32 I = 0; I < ArrayNum; ++I)
		{
			if (Data[I] == Item)
			{
				return I;
			}
		}
		return INDEX_NONE;
	}
	bool Find(const ElementType& Item, int32& Index) const
	{
		Index = Find(Item);
		return Index != INDEX_NONE;
	}
	int32 FindLast(const ElementType& Item) const
	{
		for (int32 I = ArrayNum - 1; I >= 0; --I)
		{
			if (Data[I] == Item)
			{
				return I;
			}
		}
		return INDEX_NONE;
	}
	bool FindLast(const ElementType& Item, int32& Index) const
	{
		Index = FindLast(Item);
		return Index != INDEX_NONE;
	}
	template <typename PredicateType>
	int32 FindLastByPredicate(const PredicateType& Predicate) const
	{
		for (int32 I = ArrayNum - 1; I >= 0; --I)
		{
			if (Predicate(Data[I]))
			{
				return I;
			}
		}
		return INDEX_NONE;
	}

	template <typename KeyType>
	int32 IndexOfByKey(const KeyType& Key) const
	{
		for (int32 I = 0; I < ArrayNum; ++I)
		{
			// Compares element == key, so KeyType needs an operator== that takes the element on
			// the left.
			if (Data[I] == Key)
			{
				return I;
			}
		}
		return INDEX_NONE;
	}
	template <typename PredicateType>
	int32 IndexOfByPredicate(const PredicateType& Predicate) const
	{
		for (int32 I = 0; I < ArrayNum; ++I)
		{
			if (Predicate(Data[I]))
			{
				return I;
			}
		}
		return INDEX_NONE;
	}
	template <typename KeyType>
	ElementType* FindByKey(const KeyType& Key)
	{
		const int32 Index = IndexOfByKey(Key);
		// The pointer aims into the block and is stale after anything that reallocates.
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}
	template <typename KeyType>
	const ElementType* FindByKey(const KeyType& Key) const
	{
		const int32 Index = IndexOfByKey(Key);
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}
	template <typename PredicateType>
	ElementType* FindByPredicate(const PredicateType& Predicate)
	{
		const int32 Index = IndexOfByPredicate(Predicate);
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}
	template <typename PredicateType>
	const ElementType* FindByPredicate(const PredicateType& Predicate) const
	{
		const int32 Index = IndexOfByPredicate(Predicate);
		return Index != INDEX_NONE ? Data + Index : nullptr;
	}
	template <typename KeyType>
	bool Contains(const KeyType& Key) const
	{
		return IndexOfByKey(Key) != INDEX_NONE;
	}
	template <typename PredicateType>
	bool ContainsByPredicate(const PredicateType& Predicate) const
	{
		return IndexOfByPredicate(Predicate) != INDEX_NONE;
	}
	template <typename PredicateType>
	TArray FilterByPredicate(const PredicateType& Predicate) const
	{
		TArray Result;
		for (int32 I = 0; I < ArrayNum; ++I)
		{
			if (Predicate(Data[I]))
			{
				Result.Add(Data[I]);
			}
		}
		return Result;
	}

	void Sort()
	{
		Sort(std::less<>());
	}
	template <typename PredicateType>
	void Sort(const PredicateType& Predicate)
	{
		// std::sort is not stable; equal elements may change order.
		std::sort(Data, Data + ArrayNum, UE::Core::Private::TDereferencingPredicate<ElementType, PredicateType>{Predicate});
	}
	void StableSort()
	{
		StableSort(std::less<>());
	}
	template <typename PredicateType>
	void StableSort(const PredicateType& Predicate)
	{
		std::stable_sort(Data, Data + ArrayNum, UE::Core::Private::TDereferencingPredicate<ElementType, PredicateType>{Predicate});
	}

	void Swap(int32 A, int32 B)
	{
		check(IsValidIndex(A) && IsValidIndex(B));
		if (A != B)
		{
			::Swap(Data[A], Data[B]);
		}
	}
	void SwapMemory(int32 A, int32 B)
	{
		Swap(A, B);
	}

	bool operator==(const TArray& Other) const
	{
		// Sizes are compared first, then elements pairwise with operator==.
		if (ArrayNum != Other.ArrayNum)
		{
			return false;
		}
		for (int32 I = 0; I < ArrayNum; ++I)
		{
			if (!(Data[I] == Other.Data[I]))
			{
				return false;
			}
		}
		return true;
	}
	bool operator!=(const TArray& Other) const
	{
		return !(*this == Other);
	}

	// Iteration: raw pointers for range-for; index iterators that can remove the current element.
	FORCEINLINE ElementType* begin() { return Data; }
	// Raw pointers: any add that reallocates invalidates a loop in progress.
	FORCEINLINE ElementType* end() { return Data + ArrayNum; }
	FORCEINLINE const ElementType* begin() const { return Data; }
	FORCEINLINE const ElementType* end() const { return Data + ArrayNum; }

	template <bool bConst>
	class TIndexedIterator
	{
	public:
		using ContainerType = std::conditional_t<bConst, const TArray, TArray>;
		using ReferenceType = std::conditional_t<bConst, const ElementType&, ElementType&>;
		using PointerType = std::conditional_t<bConst, const ElementType*, ElementType*>;

		// Holds the container and an index rather than a pointer, so it stays usable across
		// reallocation.
		TIndexedIterator(ContainerType& InContainer, int32 StartIndex = 0)
			: Container(InContainer)
			, Index(StartIndex)
		{
		}
		TIndexedIterator& operator++()
		{
			++Index;
			return *this;
		}
		TIndexedIterator& operator--()
		{
			--Index;
			return *this;
		}
		ReferenceType operator*() const { return Container[Index]; }
		PointerType operator->() const { return &Container[Index]; }
		// Becomes false once the index leaves the valid range, which ends the loop.
		explicit operator bool() const { return Container.IsValidIndex(Index); }
		int32 GetIndex() const { return Index; }
		void Reset() { Index = 0; }
		void SetToEnd() { Index = Container.Num(); }
		void RemoveCurrent()
		{
			Container.RemoveAt(Index);
			// Steps back so the next ++ visits the element that slid into this slot. At index 2,
			// removal leaves Index 1, and ++ returns to 2, which now holds the old element 3.
			--Index;
		}
		void RemoveCurrentSwap()
		{
			Container.RemoveAtSwap(Index);
			// Same step back, so the element swapped in from the end is visited next.
			--Index;
		}

	private:
		ContainerType& Container;
		int32 Index;
	};
	using TIterator = TIndexedIterator<false>;
	using TConstIterator = TIndexedIterator<true>;

	TIterator CreateIterator() { return TIterator(*this); }
	TConstIterator CreateConstIterator() const { return TConstIterator(*this); }

private:
	static constexpr bool bRelocatable = TIsTriviallyRelocatable<ElementType>::Value;

	// Moves Count live elements from Source into raw storage at Target, leaving Source raw.
	static void RelocateElements(ElementType* Target, ElementType* Source, int32 Count)
	{
		if constexpr (bRelocatable)
		{
			if (Count > 0)
			{
				std::memcpy((void*)Target, (const void*)Source, sizeof(ElementType) * (SIZE_T)Count);
			}
		}
		else
		{
			for (int32 I = 0; I < Count; ++I)
			{
				// Each element is move-constructed into the new slot, and the source is then
				// destroyed so the old block holds no live object.
				new (Target + I) ElementType(MoveTemp(Source[I]));
				Source[I].~ElementType();
			}
		}
	}

	static ElementType* Allocate(int32 Count)
	{
		// Returns raw, unconstructed memory; a count of 0 gives null.
		return Count > 0 ? static_cast<ElementType*>(::operator new(sizeof(ElementType) * (SIZE_T)Count)) : nullptr;
	}

	static int32 GrowCapacity(int32 Needed)
	{
		// Doubles from 4 until Needed fits: Needed 5 gives 8, Needed 9 gives 16. Once NewMax
		// reaches 0x20000000, it jumps straight to Needed.
		int32 NewMax = 4;
		while (NewMax < Needed)
		{
			NewMax = NewMax < 0x20000000 ? NewMax * 2 : Needed;
		}
		return NewMax;
	}

	void MoveToNewBlock(ElementType* NewData)
	{
		// ArrayMax is set by the caller's GrowCapacity choice, recomputed here for simplicity.
		const int32 NewMax = GrowCapacity(ArrayNum + 1);
		RelocateElements(NewData, Data, ArrayNum);
		::operator delete(Data);
		Data = NewData;
		ArrayMax = NewMax;
	}

	void Reallocate(int32 NewMax)
	{
		// Clamped so live elements always fit; Shrink and Empty can never drop elements this way.
		if (NewMax < ArrayNum)
		{
			NewMax = ArrayNum;
		}
		ElementType* NewData = Allocate(NewMax);
		RelocateElements(NewData, Data, ArrayNum);
		::operator delete(Data);
		Data = NewData;
		ArrayMax = NewMax;
	}

	void EnsureCapacity(int32 Needed)
	{
		if (Needed > ArrayMax)
		{
			Reallocate(GrowCapacity(Needed));
		}
	}

	// Makes room for Count unconstructed slots at Index, shifting later elements up.
	void OpenGap(int32 Index, int32 Count)
	{
		if (Count <= 0)
		{
			return;
		}
		EnsureCapacity(ArrayNum + Count);
		if constexpr (bRelocatable)
		{
			// memmove, because the source and target ranges overlap.
			std::memmove((void*)(Data + Index + Count), (const void*)(Data + Index), sizeof(ElementType) * (SIZE_T)(ArrayNum - Index));
		}
		else
		{
			// Walks from the end, so each element moves into a slot no live element occupies yet.
			for (int32 I = ArrayNum - 1; I >= Index; --I)
			{
				new (Data + I + Count) ElementType(MoveTemp(Data[I]));
				Data[I].~ElementType();
			}
		}
		ArrayNum += Count;
	}

	void DestroyRange(int32 From, int32 To)
	{
		// Destroys the half-open range [From, To); nothing runs for trivially destructible types.
		if constexpr (!std::is_trivially_destructible_v<ElementType>)
		{
			for (int32 I = From; I < To; ++I)
			{
				Data[I].~ElementType();
			}
		}
	}

	ElementType* Data = nullptr;
	int32 ArrayNum = 0;
	int32 ArrayMax = 0;

	template <typename, typename>
	friend class TArray;
};

// An array holds only a pointer to its block and two counts.
template <typename T, typename A>
struct TIsTriviallyRelocatable<TArray<T, A>>
{
	static constexpr bool Value = true;
};

template <typename K, typename V>
struct TIsTriviallyRelocatable<TPair<K, V>>
{
	// A pair is relocatable only when both of its parts are.
	static constexpr bool Value = TIsTriviallyRelocatable<K>::Value && TIsTriviallyRelocatable<V>::Value;
};

template <typename T, typename A>
uint32 GetTypeHash(const TArray<T, A>& Array)
{
	// Folds element hashes in order starting from 0, so an empty array hashes to 0 and reordering
	// changes the hash.
	uint32 Hash = 0;
	for (const T& Item : Array)
	{
		Hash = HashCombineFast(Hash, GetTypeHash(Item));
	}
	return Hash;
}

// Lets TArray{1, 2, 3} deduce TArray<int>.
template <typename T>
TArray(std::initializer_list<T>) -> TArray<T>;

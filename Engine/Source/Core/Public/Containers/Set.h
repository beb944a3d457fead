/*
 * Implements the insertion-ordered hash table behind TSet and TMap, plus TSet itself and its
 * iterator and id types. Elements sit in a slot array, each slot holding an optional element and
 * its cached hash. Once a table outgrows 8 slots, a power-of-two bucket array maps mixed hashes to
 * slot indices by linear probing. Removal empties a slot and tombstones its bucket; a rehash, run
 * on growth, by Reserve or Empty with more than 8 expected, or by Sort, squeezes out the holes and
 * rebuilds the buckets. Iterators and FSetElementId are plain slot indices, so they survive
 * removals of other elements but not a compacting rehash.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Misc/Optional.h"
#include "Templates/UnrealTemplate.h"

#include <type_traits>

namespace UE::Core::Private
{
	// Hash is cached so lookups compare it before calling Matches, and so rehashing never
	// recomputes hashes. It keeps its old value after the element is reset, so the linear scan
	// also checks IsSet.
	template <typename ElementType>
	struct TOrderedHashSlot
	{
		TOptional<ElementType> Element;
		uint32 Hash = 0;
	};
}

// A slot is an optional element (bytes and a flag) and a hash: as relocatable as the element.
template <typename ElementType>
struct TIsTriviallyRelocatable<UE::Core::Private::TOrderedHashSlot<ElementType>>
{
	static constexpr bool Value = TIsTriviallyRelocatable<ElementType>::Value;
};

namespace UE::Core::Private
{
	// Hash table that remembers insertion order: elements live in a dense slot array (holes where
	// something was removed) indexed by an open-addressing bucket array. Removal leaves a hole so
	// iteration order and iterators stay intact; holes are squeezed out when the table grows.
	template <typename ElementType, typename KeyFuncs>
	class TOrderedHashTable
	{
	public:
		using KeyType = typename KeyFuncs::KeyType;

		using FSlot = TOrderedHashSlot<ElementType>;

		// Num counts live elements; GetMaxIndex counts slots including holes and is the end
		// position for iteration.
		int32 Num() const { return NumAlive; }
		int32 GetMaxIndex() const { return Slots.Num(); }
		// Get has no such check: it dereferences the optional, so callers must pass only indices
		// that IsValidIndex would accept.
		bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Slots.Num() && Slots[Index].Element.IsSet(); }
		ElementType& Get(int32 Index) { return *Slots[Index].Element; }
		const ElementType& Get(int32 Index) const { return *Slots[Index].Element; }

		// An empty table answers at once and skips the hash call.
		int32 FindIndex(const KeyType& Key) const
		{
			if (NumAlive == 0)
			{
				return INDEX_NONE;
			}
			return FindIndexByHash(Key, KeyFuncs::GetKeyHash(Key));
		}

		// Returns the slot of the key, constructing the element with MakeElement() when it is new.
		template <typename MakerType>
		int32 FindOrAddWith(const KeyType& Key, MakerType&& MakeElement, bool* bOutAlreadyExisted = nullptr)
		{
			// The hash is computed once and reused for the lookup, the stored slot and bucket
			// insertion.
			const uint32 Hash = KeyFuncs::GetKeyHash(Key);
			const int32 Existing = NumAlive != 0 ? FindIndexByHash(Key, Hash) : INDEX_NONE;
			if (bOutAlreadyExisted)
			{
				*bOutAlreadyExisted = Existing != INDEX_NONE;
			}
			if (Existing != INDEX_NONE)
			{
				return Existing;
			}
			// Build the element before any rehash: its source may live in this table.
			ElementType NewElement = MakeElement();
			// In linear mode, a rehash happens when a 9th slot is about to be added. With buckets,
			// it happens when the slots would exceed three quarters of them, for example at the
			// 13th slot with 16 buckets. Slots.Num() counts holes, so tombstones also lead to the
			// compacting rehash.
			if (Buckets.Num() == 0 ? Slots.Num() >= LinearSearchLimit : (Slots.Num() + 1) * 4 > Buckets.Num() * 3)
			{
				// NumAlive + 1 leaves room for this element; after compaction, a table with few
				// live elements may drop back to linear mode.
				Rehash(NumAlive + 1);
			}
			const int32 SlotIndex = Slots.AddDefaulted();
			Slots[SlotIndex].Element.Emplace(MoveTemp(NewElement));
			Slots[SlotIndex].Hash = Hash;
			// A table in linear mode keeps no buckets; the stored hash is enough for the scan.
			if (Buckets.Num() != 0)
			{
				InsertBucket(Hash, SlotIndex);
			}
			++NumAlive;
			return SlotIndex;
		}

		// Invalid indices and holes return false, so Remove with a missing key and stale ids
		// change nothing.
		bool RemoveIndex(int32 SlotIndex)
		{
			if (!IsValidIndex(SlotIndex))
			{
				return false;
			}
			if (Buckets.Num() != 0)
			{
				const uint32 Hash = Slots[SlotIndex].Hash;
				const uint32 Mask = (uint32)Buckets.Num() - 1;
				// In bucket mode every live slot has exactly one bucket, so this probe always
				// finds it and stops.
				for (uint32 Bucket = HomeBucket(Hash, Mask);; Bucket = (Bucket + 1) & Mask)
				{
					if (Buckets[(int32)Bucket] == SlotIndex)
					{
						// The bucket is marked deleted, not empty: an empty bucket ends probes,
						// which would make keys placed past this one unreachable.
						Buckets[(int32)Bucket] = DeletedBucket;
						break;
					}
				}
			}
			Slots[SlotIndex].Element.Reset();
			--NumAlive;
			// With nothing left, holes and tombstones are discarded outright, so the next inserts
			// start at slot 0 without a rehash.
			if (NumAlive == 0)
			{
				Slots.Reset();
				for (int32& Bucket : Buckets)
				{
					Bucket = EmptyBucket;
				}
			}
			return true;
		}

		int32 Remove(const KeyType& Key)
		{
			return RemoveIndex(FindIndex(Key)) ? 1 : 0;
		}

		// Frees both arrays. An ExpectedNum above 8 builds buckets sized for it; for example, 20
		// gives 64 buckets.
		void Empty(int32 ExpectedNum = 0)
		{
			Slots.Empty();
			Buckets.Empty();
			NumAlive = 0;
			if (ExpectedNum > 0)
			{
				Rehash(ExpectedNum);
				Slots.Reserve(ExpectedNum);
			}
		}

		// Keeps both allocations; the buckets keep their size but are emptied.
		void Reset()
		{
			Slots.Reset();
			for (int32& Bucket : Buckets)
			{
				Bucket = EmptyBucket;
			}
			NumAlive = 0;
		}

		// Sizes the slot array as well as the buckets, so that Number insertions allocate nothing.
		void Reserve(int32 Number)
		{
			// Rehash also compacts the holes. Slots then reserves room for Number live elements
			// plus any holes still present.
			if (Number > LinearSearchLimit && Number * 4 > Buckets.Num() * 3)
			{
				Rehash(Number);
			}
			Slots.Reserve(Number + (Slots.Num() - NumAlive));
		}

		template <typename PredicateType>
		void Sort(const PredicateType& Predicate)
		{
			// Elements are moved out of their slots, stably sorted, and re-added to a table
			// emptied and presized for them, so the new slot order is the sorted order.
			TArray<ElementType> Elements;
			Elements.Reserve(NumAlive);
			for (FSlot& Slot : Slots)
			{
				if (Slot.Element.IsSet())
				{
					Elements.Add(MoveTemp(*Slot.Element));
				}
			}
			Elements.StableSort(Predicate);
			Empty(Elements.Num());
			for (ElementType& Element : Elements)
			{
				// Keys were unique before, so every element gets a fresh slot.
				const KeyType& Key = KeyFuncs::GetSetKey(Element);
				// Key points into Element; FindOrAddWith reads it only before calling the maker
				// that moves Element away.
				FindOrAddWith(Key, [&Element]() { return MoveTemp(Element); });
			}
		}

		// Index of the next live slot at or after Index (GetMaxIndex() when none).
		int32 NextValid(int32 Index) const
		{
			while (Index < Slots.Num() && !Slots[Index].Element.IsSet())
			{
				++Index;
			}
			return Index;
		}

	private:
		// A bucket holds a slot index when occupied, -1 when never used, which stops a probe, or
		// -2 for a removed entry, which probes continue past and inserts may reuse.
		static constexpr int32 EmptyBucket = -1;
		static constexpr int32 DeletedBucket = -2;
		// Tables of up to this many slots have no buckets: a scan of the stored hashes is faster
		// than probing and spares small maps (most JSON objects) an allocation.
		static constexpr int32 LinearSearchLimit = 8;

		/**
		 * The first bucket probed for a hash. The hash is mixed first: keys with consecutive hashes
		 * (names with numbers, indices) would otherwise fill runs of buckets that other keys probe through.
		 */
		static uint32 HomeBucket(uint32 Hash, uint32 Mask)
		{
			Hash ^= Hash >> 16;
			Hash *= 0x85EBCA6Bu;
			Hash ^= Hash >> 13;
			return Hash & Mask;
		}

		// Linear mode scans every slot, holes included. The cached hash filters before Matches,
		// and IsSet rejects holes whose old hash is still stored.
		int32 FindIndexByHash(const KeyType& Key, uint32 Hash) const
		{
			if (Buckets.Num() == 0)
			{
				const FSlot* SlotData = Slots.GetData();
				const int32 NumSlots = Slots.Num();
				for (int32 SlotIndex = 0; SlotIndex < NumSlots; ++SlotIndex)
				{
					const FSlot& Slot = SlotData[SlotIndex];
					if (Slot.Hash == Hash && Slot.Element.IsSet() && KeyFuncs::Matches(KeyFuncs::GetSetKey(*Slot.Element), Key))
					{
						return SlotIndex;
					}
				}
				return INDEX_NONE;
			}
			const uint32 Mask = (uint32)Buckets.Num() - 1;
			// Probing ends because occupied plus deleted buckets never exceed the slot count,
			// which the growth rule keeps under three quarters of the buckets.
			for (uint32 Bucket = HomeBucket(Hash, Mask);; Bucket = (Bucket + 1) & Mask)
			{
				const int32 SlotIndex = Buckets[(int32)Bucket];
				if (SlotIndex == EmptyBucket)
				{
					return INDEX_NONE;
				}
				// Negative entries are skipped: -2 lets the probe continue, and -1 has already
				// returned.
				if (SlotIndex >= 0 && Slots[SlotIndex].Hash == Hash && KeyFuncs::Matches(KeyFuncs::GetSetKey(*Slots[SlotIndex].Element), Key))
				{
					return SlotIndex;
				}
			}
		}

		void InsertBucket(uint32 Hash, int32 SlotIndex)
		{
			const uint32 Mask = (uint32)Buckets.Num() - 1;
			for (uint32 Bucket = HomeBucket(Hash, Mask);; Bucket = (Bucket + 1) & Mask)
			{
				// Takes the first empty or deleted bucket on the probe path.
				if (Buckets[(int32)Bucket] < 0)
				{
					Buckets[(int32)Bucket] = SlotIndex;
					return;
				}
			}
		}

		void Rehash(int32 MinElements)
		{
			// Compaction keeps live elements in their order but changes their indices, which is
			// why ids and iterators do not survive a rehash.
			if (Slots.Num() != NumAlive)
			{
				int32 Write = 0;
				for (int32 Read = 0; Read < Slots.Num(); ++Read)
				{
					if (Slots[Read].Element.IsSet())
					{
						if (Write != Read)
						{
							Slots[Write] = MoveTemp(Slots[Read]);
						}
						++Write;
					}
				}
				Slots.SetNum(Write);
			}
			// Few enough elements send the table back to linear mode, with no bucket array.
			if (MinElements <= LinearSearchLimit && Slots.Num() <= LinearSearchLimit)
			{
				Buckets.Empty();
				return;
			}
			// Starts at 16 buckets and doubles until there are at least twice MinElements; for
			// example, 9 gives 32, so the table is at most half full right after a rehash.
			int32 NumBuckets = 16;
			while (NumBuckets < MinElements * 2)
			{
				NumBuckets *= 2;
			}
			// Old tombstones are dropped, and each slot is inserted afresh under its cached hash.
			Buckets.Init(EmptyBucket, NumBuckets);
			for (int32 Index = 0; Index < Slots.Num(); ++Index)
			{
				InsertBucket(Slots[Index].Hash, Index);
			}
		}

		// Slots is in insertion order. Buckets is either empty or a power of two in size, which
		// the masking in HomeBucket and the probes relies on.
		TArray<FSlot> Slots;
		TArray<int32> Buckets;
		// NumAlive counts set slots and is less than Slots.Num() while holes remain.
		int32 NumAlive = 0;
	};

	template <typename TableType, typename ElementType, typename ContainerType>
	class TOrderedTableIterator
	{
	public:
		// Starts at the first live slot at or after StartIndex, so begin() skips leading holes.
		TOrderedTableIterator(ContainerType& InContainer, TableType& InTable, int32 StartIndex)
			: Container(&InContainer)
			, Table(&InTable)
			, Index(InTable.NextValid(StartIndex))
		{
		}
		TOrderedTableIterator& operator++()
		{
			Index = Table->NextValid(Index + 1);
			return *this;
		}
		explicit operator bool() const { return Index < Table->GetMaxIndex(); }
		bool operator!() const { return !(bool)*this; }
		ElementType& operator*() const { return Table->Get(Index); }
		ElementType* operator->() const { return &Table->Get(Index); }
		// Only the index is compared, so iterators of different tables are not told apart.
		bool operator==(const TOrderedTableIterator& Other) const { return Index == Other.Index; }
		bool operator!=(const TOrderedTableIterator& Other) const { return Index != Other.Index; }
		int32 GetIndex() const { return Index; }
		// Safe during iteration: removal leaves a hole and the walk continues after it.
		void RemoveCurrent() { Table->RemoveIndex(Index); }

	protected:
		ContainerType* Container;
		TableType* Table;
		int32 Index;
	};
}

// Key functions for sets whose elements are their own keys.
template <typename ElementType>
struct DefaultKeyFuncs
{
	using KeyType = ElementType;
	static FORCEINLINE const KeyType& GetSetKey(const ElementType& Element) { return Element; }
	static FORCEINLINE bool Matches(const KeyType& A, const KeyType& B) { return A == B; }
	static FORCEINLINE uint32 GetKeyHash(const KeyType& Key) { return GetTypeHash(Key); }
};

// Wraps a slot index, with INDEX_NONE marking an invalid id. An id keeps naming its element
// through removals of others, but not across a rehash.
class FSetElementId
{
public:
	FSetElementId() = default;
	static FSetElementId FromInteger(int32 Integer)
	{
		FSetElementId Id;
		Id.Index = Integer;
		return Id;
	}
	bool IsValidId() const { return Index != INDEX_NONE; }
	int32 AsInteger() const { return Index; }
	bool operator==(const FSetElementId& Other) const { return Index == Other.Index; }

private:
	int32 Index = INDEX_NONE;
};

// Hash set that iterates in insertion order. Hashing through GetTypeHash, equality through ==.
template <typename InElementType, typename KeyFuncs = DefaultKeyFuncs<InElementType>>
class TSet
{
	using TableType = UE::Core::Private::TOrderedHashTable<InElementType, KeyFuncs>;

public:
	using ElementType = InElementType;

	TSet() = default;
	// When the list repeats an element, the first occurrence is kept.
	TSet(std::initializer_list<ElementType> Init)
	{
		for (const ElementType& Element : Init)
		{
			Add(Element);
		}
	}
	explicit TSet(const TArray<ElementType>& Elements)
	{
		Append(Elements);
	}

	// The element is copied only when new. A duplicate leaves the stored element unchanged and
	// returns its id, setting *bIsAlreadyInSetPtr to true when it is given.
	FSetElementId Add(const ElementType& Element, bool* bIsAlreadyInSetPtr = nullptr)
	{
		return FSetElementId::FromInteger(Table.FindOrAddWith(KeyFuncs::GetSetKey(Element), [&Element]() { return ElementType(Element); }, bIsAlreadyInSetPtr));
	}
	// Element is moved from only when absent; on a duplicate it is left intact.
	FSetElementId Add(ElementType&& Element, bool* bIsAlreadyInSetPtr = nullptr)
	{
		return FSetElementId::FromInteger(Table.FindOrAddWith(KeyFuncs::GetSetKey(Element), [&Element]() { return ElementType(MoveTemp(Element)); }, bIsAlreadyInSetPtr));
	}
	template <typename... ArgsType>
	FSetElementId Emplace(ArgsType&&... Args)
	{
		// Builds the element before the lookup, so a duplicate still costs a construction.
		return Add(ElementType(Forward<ArgsType>(Args)...));
	}
	template <typename RangeType>
	void Append(const RangeType& Range)
	{
		for (const auto& Element : Range)
		{
			Add(Element);
		}
	}
	void Append(std::initializer_list<ElementType> Init)
	{
		for (const ElementType& Element : Init)
		{
			Add(Element);
		}
	}

	bool Contains(const typename KeyFuncs::KeyType& Key) const { return Table.FindIndex(Key) != INDEX_NONE; }
	ElementType* Find(const typename KeyFuncs::KeyType& Key)
	{
		const int32 Index = Table.FindIndex(Key);
		return Index != INDEX_NONE ? &Table.Get(Index) : nullptr;
	}
	const ElementType* Find(const typename KeyFuncs::KeyType& Key) const
	{
		const int32 Index = Table.FindIndex(Key);
		return Index != INDEX_NONE ? &Table.Get(Index) : nullptr;
	}
	FSetElementId FindId(const typename KeyFuncs::KeyType& Key) const
	{
		return FSetElementId::FromInteger(Table.FindIndex(Key));
	}
	int32 Remove(const typename KeyFuncs::KeyType& Key) { return Table.Remove(Key); }
	// RemoveIndex ignores stale or invalid ids.
	void Remove(FSetElementId Id) { Table.RemoveIndex(Id.AsInteger()); }
	// There is no check here: the id must name a live slot.
	ElementType& operator[](FSetElementId Id) { return Table.Get(Id.AsInteger()); }
	const ElementType& operator[](FSetElementId Id) const { return Table.Get(Id.AsInteger()); }

	int32 Num() const { return Table.Num(); }
	bool IsEmpty() const { return Table.Num() == 0; }
	void Empty(int32 ExpectedNumElements = 0) { Table.Empty(ExpectedNumElements); }
	void Reset() { Table.Reset(); }
	void Reserve(int32 Number) { Table.Reserve(Number); }
	void Shrink() {}
	void Compact() {}

	TArray<ElementType> Array() const
	{
		TArray<ElementType> Result;
		Result.Reserve(Num());
		for (const ElementType& Element : *this)
		{
			Result.Add(Element);
		}
		return Result;
	}

	// The result keeps this set's order, followed by those of Other's elements that this set
	// lacked.
	TSet Union(const TSet& Other) const
	{
		TSet Result(*this);
		Result.Append(Other);
		return Result;
	}
	// Keeps this set's order; Difference below does the same.
	TSet Intersect(const TSet& Other) const
	{
		TSet Result;
		for (const ElementType& Element : *this)
		{
			if (Other.Contains(KeyFuncs::GetSetKey(Element)))
			{
				Result.Add(Element);
			}
		}
		return Result;
	}
	TSet Difference(const TSet& Other) const
	{
		TSet Result;
		for (const ElementType& Element : *this)
		{
			if (!Other.Contains(KeyFuncs::GetSetKey(Element)))
			{
				Result.Add(Element);
			}
		}
		return Result;
	}
	bool Includes(const TSet& Other) const
	{
		for (const ElementType& Element : Other)
		{
			if (!Contains(KeyFuncs::GetSetKey(Element)))
			{
				return false;
			}
		}
		return true;
	}

	template <typename PredicateType>
	void Sort(const PredicateType& Predicate)
	{
		// Predicate compares whole elements. The sort is stable and rebuilds the table, so ids
		// taken before the call no longer apply.
		Table.Sort(Predicate);
	}

	// Same elements, in any order.
	bool operator==(const TSet& Other) const
	{
		// Equal counts plus inclusion are enough, because elements are unique.
		return Num() == Other.Num() && Includes(Other);
	}

	using TIterator = UE::Core::Private::TOrderedTableIterator<TableType, ElementType, TSet>;
	using TConstIterator = UE::Core::Private::TOrderedTableIterator<const TableType, const ElementType, const TSet>;

	TIterator CreateIterator() { return TIterator(*this, Table, 0); }
	TConstIterator CreateConstIterator() const { return TConstIterator(*this, Table, 0); }

	TIterator begin() { return TIterator(*this, Table, 0); }
	TIterator end() { return TIterator(*this, Table, Table.GetMaxIndex()); }
	TConstIterator begin() const { return TConstIterator(*this, Table, 0); }
	TConstIterator end() const { return TConstIterator(*this, Table, Table.GetMaxIndex()); }

private:
	TableType Table;
};

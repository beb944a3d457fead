/*
 * Maps keys to values by storing TPair elements in a TOrderedHashTable whose key functions hash
 * and compare only the pair's Key. Every lookup, insertion and removal goes through the single
 * Table member. Iteration walks the table's slot array, so pairs come out in insertion order and
 * removed ones are skipped. Add overwrites the value of an existing key, FindOrAdd keeps it, and
 * operator[] asserts instead of inserting. The sorts and FilterByPredicate build the pairs in a
 * new order.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Set.h"
#include "Templates/UnrealTemplate.h"

// Key policy that lets the ordered table hash and compare a pair by its Key alone, so the value
// never affects lookup.
template <typename KeyType, typename ValueType>
struct TDefaultMapKeyFuncs
{
	using ElementType = TPair<KeyType, ValueType>;
	using KeyInitType = KeyType;
	static FORCEINLINE const KeyType& GetSetKey(const ElementType& Element) { return Element.Key; }
	static FORCEINLINE bool Matches(const KeyType& A, const KeyType& B) { return A == B; }
	static FORCEINLINE uint32 GetKeyHash(const KeyType& Key) { return GetTypeHash(Key); }
};

// Hash map that iterates in insertion order. Adding an existing key replaces its value in place;
// removing a key keeps the order of the others. FString and FName keys ignore case.
template <typename InKeyType, typename InValueType, typename SetAllocator = FDefaultAllocator>
class TMap
{
	// Adds the KeyType alias that TOrderedHashTable reads from its key functions, which
	// TDefaultMapKeyFuncs does not declare.
	struct FKeyFuncs : TDefaultMapKeyFuncs<InKeyType, InValueType>
	{
		using KeyType = InKeyType;
	};
	using TableType = UE::Core::Private::TOrderedHashTable<TPair<InKeyType, InValueType>, FKeyFuncs>;

public:
	using KeyType = InKeyType;
	using ValueType = InValueType;
	using ElementType = TPair<KeyType, ValueType>;

	TMap() = default;
	// A key repeated later in the list overwrites the value of its first entry, which keeps its
	// position.
	TMap(std::initializer_list<ElementType> Init)
	{
		for (const ElementType& Element : Init)
		{
			Add(Element.Key, Element.Value);
		}
	}

	// Lookup uses Key, bound before anything is forwarded. The maker lambda runs only for a new
	// key, so InKey and InValue are each consumed at most once on either path. For an existing
	// key, the stored key object stays and only the value is reassigned, so the pair keeps its
	// iteration position.
	template <typename K, typename V>
	ValueType& Add(K&& InKey, V&& InValue)
	{
		bool bExisted = false;
		const KeyType& Key = InKey;
		const int32 Index = Table.FindOrAddWith(Key, [&]() { return ElementType(KeyType(Forward<K>(InKey)), ValueType(Forward<V>(InValue))); }, &bExisted);
		if (bExisted)
		{
			Table.Get(Index).Value = ValueType(Forward<V>(InValue));
		}
		return Table.Get(Index).Value;
	}
	// Each overload calls the forwarding template with explicit arguments, so a const reference is
	// copied and an rvalue is moved.
	ValueType& Add(const KeyType& InKey, const ValueType& InValue)
	{
		return Add<const KeyType&, const ValueType&>(InKey, InValue);
	}
	ValueType& Add(const KeyType& InKey, ValueType&& InValue)
	{
		return Add<const KeyType&, ValueType>(InKey, MoveTemp(InValue));
	}
	ValueType& Add(KeyType&& InKey, const ValueType& InValue)
	{
		return Add<KeyType, const ValueType&>(MoveTemp(InKey), InValue);
	}
	ValueType& Add(KeyType&& InKey, ValueType&& InValue)
	{
		return Add<KeyType, ValueType>(MoveTemp(InKey), MoveTemp(InValue));
	}
	// An existing entry's value is overwritten with a default-constructed one, unlike FindOrAdd.
	ValueType& Add(const KeyType& InKey)
	{
		return Add(InKey, ValueType());
	}
	ValueType& Add(const ElementType& Pair)
	{
		return Add(Pair.Key, Pair.Value);
	}
	// Key and value are built up front even when the key exists; in that case the built value is
	// then moved over the old one.
	template <typename K, typename... ArgsType>
	ValueType& Emplace(K&& InKey, ArgsType&&... Args)
	{
		return Add(KeyType(Forward<K>(InKey)), ValueType(Forward<ArgsType>(Args)...));
	}

	// Returns the existing value untouched, or inserts a default-constructed one. A later
	// insertion can reallocate the slot array, so do not hold the reference across one.
	ValueType& FindOrAdd(const KeyType& Key)
	{
		return Table.Get(Table.FindOrAddWith(Key, [&]() { return ElementType(Key, ValueType()); })).Value;
	}
	// Key is moved from only inside the maker, after the lookup that reads it has finished.
	ValueType& FindOrAdd(KeyType&& Key)
	{
		const KeyType& KeyRef = Key;
		return Table.Get(Table.FindOrAddWith(KeyRef, [&]() { return ElementType(MoveTemp(Key), ValueType()); })).Value;
	}
	// DefaultValue is used only when the key is new; an existing value is left as is.
	template <typename V>
	ValueType& FindOrAdd(const KeyType& Key, V&& DefaultValue)
	{
		return Table.Get(Table.FindOrAddWith(Key, [&]() { return ElementType(Key, ValueType(Forward<V>(DefaultValue))); })).Value;
	}

	ValueType* Find(const KeyType& Key)
	{
		const int32 Index = Table.FindIndex(Key);
		return Index != INDEX_NONE ? &Table.Get(Index).Value : nullptr;
	}
	const ValueType* Find(const KeyType& Key) const
	{
		const int32 Index = Table.FindIndex(Key);
		return Index != INDEX_NONE ? &Table.Get(Index).Value : nullptr;
	}
	// Returns a copy, or a default-constructed value when the key is missing.
	ValueType FindRef(const KeyType& Key) const
	{
		const ValueType* Value = Find(Key);
		return Value ? *Value : ValueType();
	}
	ValueType FindRef(const KeyType& Key, const ValueType& DefaultValue) const
	{
		const ValueType* Value = Find(Key);
		return Value ? *Value : DefaultValue;
	}
	// Asserts through check when the key is absent instead of returning null.
	ValueType& FindChecked(const KeyType& Key)
	{
		ValueType* Value = Find(Key);
		check(Value != nullptr);
		return *Value;
	}
	const ValueType& FindChecked(const KeyType& Key) const
	{
		const ValueType* Value = Find(Key);
		check(Value != nullptr);
		return *Value;
	}
	// Unlike std::map, indexing never inserts: a missing key fails the check in FindChecked.
	ValueType& operator[](const KeyType& Key) { return FindChecked(Key); }
	const ValueType& operator[](const KeyType& Key) const { return FindChecked(Key); }

	// Linear scan in iteration order that returns the first key whose value compares equal, or
	// null.
	const KeyType* FindKey(const ValueType& Value) const
	{
		for (const ElementType& Pair : *this)
		{
			if (Pair.Value == Value)
			{
				return &Pair.Key;
			}
		}
		return nullptr;
	}

	bool Contains(const KeyType& Key) const { return Table.FindIndex(Key) != INDEX_NONE; }
	// Returns 1 when a pair was removed and 0 otherwise; the removed slot becomes a hole, so the
	// others keep their order.
	int32 Remove(const KeyType& Key) { return Table.Remove(Key); }
	// Moves the value out before the slot is destroyed; OutRemovedValue is left unchanged when the
	// key is absent.
	bool RemoveAndCopyValue(const KeyType& Key, ValueType& OutRemovedValue)
	{
		const int32 Index = Table.FindIndex(Key);
		if (Index == INDEX_NONE)
		{
			return false;
		}
		OutRemovedValue = MoveTemp(Table.Get(Index).Value);
		Table.RemoveIndex(Index);
		return true;
	}
	ValueType FindAndRemoveChecked(const KeyType& Key)
	{
		const int32 Index = Table.FindIndex(Key);
		check(Index != INDEX_NONE);
		ValueType Result = MoveTemp(Table.Get(Index).Value);
		Table.RemoveIndex(Index);
		return Result;
	}

	int32 Num() const { return Table.Num(); }
	bool IsEmpty() const { return Table.Num() == 0; }
	// An ExpectedNumElements above 8 presizes the buckets; at 8 or fewer, the table stays in its
	// bucket-free linear mode.
	void Empty(int32 ExpectedNumElements = 0) { Table.Empty(ExpectedNumElements); }
	void Reset() { Table.Reset(); }
	void Reserve(int32 Number) { Table.Reserve(Number); }
	void Shrink() {}
	void Compact() {}

	// Other's values replace this map's values for shared keys, and keys new to this map go to the
	// end in Other's order.
	template <typename OtherMapType>
	void Append(const OtherMapType& Other)
	{
		for (const auto& Pair : Other)
		{
			Add(Pair.Key, Pair.Value);
		}
	}

	int32 GenerateKeyArray(TArray<KeyType>& OutArray) const
	{
		OutArray.Reset(Num());
		for (const ElementType& Pair : *this)
		{
			OutArray.Add(Pair.Key);
		}
		return OutArray.Num();
	}
	int32 GenerateValueArray(TArray<ValueType>& OutArray) const
	{
		OutArray.Reset(Num());
		for (const ElementType& Pair : *this)
		{
			OutArray.Add(Pair.Value);
		}
		return OutArray.Num();
	}
	int32 GetKeys(TArray<KeyType>& OutKeys) const
	{
		return GenerateKeyArray(OutKeys);
	}
	// Resets OutKeys first, so the count returned is exactly this map's key count.
	int32 GetKeys(TSet<KeyType>& OutKeys) const
	{
		OutKeys.Reset();
		for (const ElementType& Pair : *this)
		{
			OutKeys.Add(Pair.Key);
		}
		return OutKeys.Num();
	}
	TArray<ElementType> Array() const
	{
		TArray<ElementType> Result;
		Result.Reserve(Num());
		for (const ElementType& Pair : *this)
		{
			Result.Add(Pair);
		}
		return Result;
	}

	// The sort is stable, so keys that compare equal keep their relative order. It rebuilds the
	// table, so slot indices and references taken before the call no longer apply.
	template <typename PredicateType>
	void KeySort(const PredicateType& Predicate)
	{
		Table.Sort([&Predicate](const ElementType& A, const ElementType& B) { return Predicate(A.Key, B.Key); });
	}
	template <typename PredicateType>
	void ValueSort(const PredicateType& Predicate)
	{
		Table.Sort([&Predicate](const ElementType& A, const ElementType& B) { return Predicate(A.Value, B.Value); });
	}

	// Predicate receives the whole pair; the result keeps the matching pairs in this map's order.
	template <typename PredicateType>
	TMap FilterByPredicate(const PredicateType& Predicate) const
	{
		TMap Result;
		for (const ElementType& Pair : *this)
		{
			if (Predicate(Pair))
			{
				Result.Add(Pair.Key, Pair.Value);
			}
		}
		return Result;
	}

	// Same pairs, in any order.
	bool OrderIndependentCompareEqual(const TMap& Other) const
	{
		// Equal counts, plus every key here being found with an equal value, mean the key sets
		// match too, because keys are unique.
		if (Num() != Other.Num())
		{
			return false;
		}
		for (const ElementType& Pair : *this)
		{
			const ValueType* OtherValue = Other.Find(Pair.Key);
			if (!OtherValue || !(*OtherValue == Pair.Value))
			{
				return false;
			}
		}
		return true;
	}

	// Adds Key() and Value() over the shared ordered-table iterator. Key() stays const even on the
	// mutable iterator, because a changed key would sit under the wrong hash.
	template <bool bConst>
	class TBaseIterator : public UE::Core::Private::TOrderedTableIterator<std::conditional_t<bConst, const TableType, TableType>,
							  std::conditional_t<bConst, const ElementType, ElementType>, std::conditional_t<bConst, const TMap, TMap>>
	{
		using Super = UE::Core::Private::TOrderedTableIterator<std::conditional_t<bConst, const TableType, TableType>,
			std::conditional_t<bConst, const ElementType, ElementType>, std::conditional_t<bConst, const TMap, TMap>>;

	public:
		using Super::Super;
		const KeyType& Key() const { return (**this).Key; }
		std::conditional_t<bConst, const ValueType&, ValueType&> Value() const { return (**this).Value; }
	};
	using TIterator = TBaseIterator<false>;
	using TConstIterator = TBaseIterator<true>;

	TIterator CreateIterator() { return TIterator(*this, Table, 0); }
	TConstIterator CreateConstIterator() const { return TConstIterator(*this, Table, 0); }
	TIterator begin() { return TIterator(*this, Table, 0); }
	// End sits at the slot count, which NextValid also returns once no live slot remains, so a
	// walk over trailing holes still reaches it.
	TIterator end() { return TIterator(*this, Table, Table.GetMaxIndex()); }
	TConstIterator begin() const { return TConstIterator(*this, Table, 0); }
	TConstIterator end() const { return TConstIterator(*this, Table, Table.GetMaxIndex()); }

private:
	TableType Table;
};

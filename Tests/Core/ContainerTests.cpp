/*
 * Tests the engine containers as used here. Maps and sets keep insertion order through
 * replacement, removal and growth; FString and FName keys match without regard to case; and array
 * relocation keeps every element intact. One test drives TMap with a random sequence of adds,
 * removes and reserves, and compares it step by step against a plain ordered list. KeysOf gives a
 * map's keys in iteration order, and Strings builds the expected string arrays.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>

namespace
{
	// Collects keys in iteration order, so comparisons check the order as well as membership.
	template <typename MapType>
	TArray<FString> KeysOf(const MapType& Map)
	{
		TArray<FString> Keys;
		for (const auto& Pair : Map)
		{
			Keys.Add(Pair.Key);
		}
		return Keys;
	}

	TArray<FString> Strings(std::initializer_list<const TCHAR*> Items)
	{
		TArray<FString> Result;
		for (const TCHAR* Item : Items)
		{
			Result.Add(Item);
		}
		return Result;
	}
}

TEST(TMapTest, KeepsInsertionOrderAcrossReplaceRemoveAndGrowth)
{
	TMap<FString, int32> Map;
	Map.Add(TEXT("zeta"), 1);
	Map.Add(TEXT("alpha"), 2);
	Map.Add(TEXT("mid"), 3);
	// Replacing keeps the place and the first spelling of the key.
	Map.Add(TEXT("ZETA"), 10);
	EXPECT_EQ(Map.Num(), 3);
	EXPECT_TEXT_EQ(KeysOf(Map), Strings({TEXT("zeta"), TEXT("alpha"), TEXT("mid")}));
	EXPECT_EQ(Map.FindRef(TEXT("Zeta")), 10);

	// Removal matches case-insensitively, so the exact spelling then finds nothing.
	EXPECT_EQ(Map.Remove(TEXT("ALPHA")), 1);
	EXPECT_EQ(Map.Remove(TEXT("alpha")), 0);
	// A new key goes at the end, not into the slot "alpha" left.
	Map.Add(TEXT("new"), 4);
	EXPECT_TEXT_EQ(KeysOf(Map), Strings({TEXT("zeta"), TEXT("mid"), TEXT("new")}));

	// Growth (rehash and compaction of removed slots) keeps the order.
	for (int32 I = 0; I < 200; ++I)
	{
		Map.Add(FString::Printf(TEXT("k%d"), I), I);
		if (I % 3 == 0)
		{
			Map.Remove(FString::Printf(TEXT("k%d"), I));
		}
	}
	TArray<FString> Keys;
	Map.GenerateKeyArray(Keys);
	EXPECT_TEXT_EQ(Keys[0], FString(TEXT("zeta")));
	// After zeta, mid and new, k0 was removed, so k1 and k2 follow and k3 is skipped.
	EXPECT_TEXT_EQ(Keys[3], FString(TEXT("k1")));
	EXPECT_TEXT_EQ(Keys[4], FString(TEXT("k2")));
	EXPECT_TEXT_EQ(Keys[5], FString(TEXT("k4")));
	// Of 200 keys, the 67 numbered 0, 3, …, 198 are removed, leaving 133 plus the three earlier
	// keys.
	EXPECT_EQ(Map.Num(), 3 + 133);
	for (int32 I = 0; I < 200; ++I)
	{
		// An upper-case "K" still finds each key that remains.
		const int32* Value = Map.Find(FString::Printf(TEXT("K%d"), I));
		EXPECT_EQ(Value != nullptr, I % 3 != 0);
	}
}

TEST(TMapTest, LookupAndIterationApi)
{
	TMap<FString, int32> Map;
	Map.FindOrAdd(TEXT("a")) += 5;
	// "A" reaches the same entry as "a", so 5 + 5 gives 10.
	Map.FindOrAdd(TEXT("A")) += 5;
	EXPECT_EQ(Map[TEXT("a")], 10);
	EXPECT_EQ(Map.FindOrAdd(TEXT("b"), 7), 7);
	// The given value is used only when the key is absent; "b" keeps its 7.
	EXPECT_EQ(Map.FindOrAdd(TEXT("b"), 9), 7);
	EXPECT_EQ(Map.Find(TEXT("missing")), nullptr);
	// FindRef gives a default-constructed value (0) for a missing key.
	EXPECT_EQ(Map.FindRef(TEXT("missing")), 0);
	// FindKey searches by value and gives the key of the match.
	ASSERT_NE(Map.FindKey(7), nullptr);
	EXPECT_TEXT_EQ(*Map.FindKey(7), FString(TEXT("b")));
	int32 Removed = 0;
	EXPECT_TRUE(Map.RemoveAndCopyValue(TEXT("A"), Removed));
	EXPECT_EQ(Removed, 10);

	Map.Add(TEXT("c"), 3);
	Map.Add(TEXT("d"), 4);
	// The map holds b=7, c=3 and d=4 here, so removing odd values leaves only d.
	for (auto It = Map.CreateIterator(); It; ++It)
	{
		if (It.Value() % 2 == 1)
		{
			It.RemoveCurrent();
		}
	}
	EXPECT_TEXT_EQ(KeysOf(Map), Strings({TEXT("d")}));

	Map.Add(TEXT("b"), 2);
	Map.Add(TEXT("a"), 1);
	Map.KeySort([](const FString& A, const FString& B) { return A < B; });
	EXPECT_TEXT_EQ(KeysOf(Map), Strings({TEXT("a"), TEXT("b"), TEXT("d")}));
	// Sorting values in descending order gives d=4, b=2, a=1.
	Map.ValueSort([](int32 A, int32 B) { return A > B; });
	EXPECT_TEXT_EQ(KeysOf(Map), Strings({TEXT("d"), TEXT("b"), TEXT("a")}));
	// Lookups still work after both sorts.
	EXPECT_EQ(Map.FindRef(TEXT("B")), 2);

	// Move-only values; Emplace builds the TUniquePtr from a raw pointer.
	TMap<FString, TUniquePtr<int32>> Owning;
	Owning.Add(TEXT("p"), MakeUnique<int32>(3));
	Owning.Emplace(TEXT("q"), new int32(4));
	EXPECT_EQ(**Owning.Find(TEXT("Q")), 4);
}

// Small tables are searched without buckets and switch to buckets as they grow; sizes that bounce
// across that boundary, with holes from removals and reservations in between, must behave exactly
// like a plain ordered list.
TEST(TMapTest, MatchesOrderedListModelAcrossTableSizes)
{
	TMap<FString, int32> Map;
	TArray<TPair<FString, int32>> Model;
	// A fixed seed makes every run take the same sequence of steps.
	uint32 Seed = 12345;
	const auto Next = [&Seed](uint32 Limit)
	{
		// A linear congruential step; the higher bits left by the shift feed the modulo.
		Seed = Seed * 1103515245u + 12345u;
		return (Seed >> 16) % Limit;
	};
	for (int32 Step = 0; Step < 4000; ++Step)
	{
		// Keys come from 24 numbers in two case spellings, so the same key recurs in a different
		// case.
		const FString Key = FString::Printf(Next(2) ? TEXT("key%d") : TEXT("KEY%d"), Next(24));
		const int32 ModelIndex = Model.IndexOfByPredicate([&Key](const TPair<FString, int32>& Pair) { return Pair.Key == Key; });
		// Two-fifths of the steps add, two-fifths remove and one-fifth reserves.
		switch (Next(5))
		{
		case 0:
		case 1:
			Map.Add(Key, Step);
			if (ModelIndex == INDEX_NONE)
			{
				Model.Add(TPair<FString, int32>(Key, Step));
			}
			else
			{
				// The model keeps the entry's position on replacement, as the map must.
				Model[ModelIndex].Value = Step;
			}
			break;
		case 2:
		case 3:
			ASSERT_EQ(Map.Remove(Key), ModelIndex == INDEX_NONE ? 0 : 1);
			if (ModelIndex != INDEX_NONE)
			{
				Model.RemoveAt(ModelIndex);
			}
			break;
		default:
			// Reserving between 0 and 19 slots must change neither the contents nor the order.
			Map.Reserve(int32(Next(20)));
			break;
		}
		ASSERT_EQ(Map.Num(), Model.Num());
		int32 Index = 0;
		for (const auto& Pair : Map)
		{
			ASSERT_TRUE(Pair.Key.Equals(Model[Index].Key) && Pair.Value == Model[Index].Value) << "step " << Step;
			++Index;
		}
		for (const TPair<FString, int32>& Expected : Model)
		{
			// Upper-casing every key checks that case-insensitive lookup still works after every
			// step.
			const int32* Found = Map.Find(Expected.Key.ToUpper());
			ASSERT_TRUE(Found != nullptr && *Found == Expected.Value) << "step " << Step;
		}
	}
}

TEST(TSetTest, InsertionOrderCaseInsensitiveStringsAndSetAlgebra)
{
	TSet<FString> Set;
	bool bAlreadyThere = false;
	Set.Add(TEXT("Beta"));
	Set.Add(TEXT("alpha"));
	// The flag reports that "BETA" matched the existing "Beta", and nothing was added.
	Set.Add(TEXT("BETA"), &bAlreadyThere);
	EXPECT_TRUE(bAlreadyThere);
	EXPECT_EQ(Set.Num(), 2);
	EXPECT_TRUE(Set.Contains(TEXT("ALPHA")));
	// The first spelling, "Beta", is the one kept.
	EXPECT_TEXT_EQ(Set.Array(), Strings({TEXT("Beta"), TEXT("alpha")}));
	EXPECT_EQ(Set.Remove(TEXT("beta")), 1);
	Set.Add(TEXT("gamma"));
	EXPECT_TEXT_EQ(Set.Array(), Strings({TEXT("alpha"), TEXT("gamma")}));

	const TSet<int32> A = {1, 2, 3, 4};
	const TSet<int32> B = {3, 4, 5};
	// The set operations keep the order of the elements in A.
	EXPECT_EQ(A.Intersect(B).Array(), (TArray<int32>{3, 4}));
	EXPECT_EQ(A.Difference(B).Array(), (TArray<int32>{1, 2}));
	EXPECT_EQ(A.Union(B).Array(), (TArray<int32>{1, 2, 3, 4, 5}));
	EXPECT_TRUE(A.Includes(TSet<int32>{2, 3}));
}

// Text keys equal without regard to case are one key, in every alphabet the case mapping folds:
// the string hash folds ASCII on a path of its own, and names go through a table of their own.
TEST(TMapTest, TextKeysEqualButForCaseAreOneKeyInEveryFoldedAlphabet)
{
	// Each pair spells one word in two cases.
	const TPair<const TCHAR*, const TCHAR*> Spellings[] = {
		{TEXT("Label"), TEXT("lABEL")},
		{TEXT("\u00c9T\u00c9"), TEXT("\u00e9t\u00e9")},
		{TEXT("\u0178es"), TEXT("\u00ffES")},
		{TEXT("\u0132ssel"), TEXT("\u0133SSEL")},
		{TEXT("\u03a3\u039f\u03a6\u0399\u0391"), TEXT("\u03c3\u03bf\u03c6\u03b9\u03b1")},
		{TEXT("\u0401\u041b\u041a\u0410"), TEXT("\u0451\u043b\u043a\u0430")},
	};
	for (const TPair<const TCHAR*, const TCHAR*>& Pair : Spellings)
	{
		const FString First(Pair.Key);
		const FString Second(Pair.Value);
		SCOPED_TRACE(TCHAR_TO_UTF8(*First));
		// The two spellings must compare equal, or the rest of the checks would mean nothing.
		ASSERT_TRUE(First == Second);
		// Equal keys must hash alike, or the map would put them in different buckets.
		EXPECT_EQ(GetTypeHash(First), GetTypeHash(Second));

		TMap<FString, int32> Map;
		Map.Add(First, 1);
		Map.Add(Second, 2);
		EXPECT_EQ(Map.Num(), 1);
		EXPECT_EQ(Map.FindRef(First), 2);
		EXPECT_TEXT_EQ(KeysOf(Map), Strings({Pair.Key}));

		TSet<FString> Set;
		Set.Add(First);
		EXPECT_TRUE(Set.Contains(Second));

		// FName keys fold case through their own table and must agree with FString.
		TMap<FName, int32> Names;
		Names.Add(FName(*First), 1);
		Names.Add(FName(*Second), 2);
		EXPECT_EQ(Names.Num(), 1);
		EXPECT_EQ(Names.FindRef(FName(*First)), 2);
	}
}

namespace
{
	/** Knows its own address, so a byte copy instead of a move would show. */
	struct FSelfAware
	{
		// Self records the object's own address at construction.
		explicit FSelfAware(int32 InValue) : Self(this), Value(InValue) {}
		// A copy points Self at the new object and not at the source.
		FSelfAware(const FSelfAware& Other) : Self(this), Value(Other.Value) {}
		// Assignment copies only Value; Self stays the address of this object.
		FSelfAware& operator=(const FSelfAware& Other)
		{
			Value = Other.Value;
			return *this;
		}
		// A byte copy would carry the old address, and this check would catch it.
		bool IsIntact() const { return Self == this; }

		FSelfAware* Self;
		int32 Value;
	};
	// Ensures TArray relocates this type through its constructors, not by block copy.
	static_assert(!TIsTriviallyRelocatable<FSelfAware>::Value);
}

// Growth, insertion and removal move elements: by block copy for strings and shared pointers, by
// their own constructors for everything else. Both must leave every element whole and in order.
TEST(TArrayTest, RelocationKeepsElementsWhole)
{
	TArray<FSelfAware> Aware;
	TArray<FString> Texts;
	TArray<TSharedPtr<int32>> Shared;
	// Holds one extra reference to each pointer, so reference counts can be checked at the end.
	TArray<TSharedPtr<int32>> Keep;
	TArray<int32> Expected;
	for (int32 Index = 0; Index < 40; ++Index)
	{
		Aware.Add(FSelfAware(Index));
		Texts.Add(FString::Printf(TEXT("text number %d"), Index));
		Keep.Add(MakeShared<int32>(Index));
		Shared.Add(Keep.Last());
		Expected.Add(Index);
	}
	for (int32 Index = 0; Index < 10; ++Index)
	{
		// The modulus Num + 1 lets At reach the end, which appends. Index 0 inserts at 0, and
		// Index 1 at 7 % 41 = 7.
		const int32 At = (Index * 7) % (Expected.Num() + 1);
		Aware.Insert(FSelfAware(100 + Index), At);
		Texts.Insert(FString::Printf(TEXT("text number %d"), 100 + Index), At);
		Keep.Add(MakeShared<int32>(100 + Index));
		Shared.Insert(Keep.Last(), At);
		Expected.Insert(100 + Index, At);
	}
	for (int32 Index = 0; Index < 6; ++Index)
	{
		// The modulus Num - 3 keeps both removed slots in range.
		const int32 At = (Index * 11) % (Expected.Num() - 3);
		Aware.RemoveAt(At, 2);
		Texts.RemoveAt(At, 2);
		Shared.RemoveAt(At, 2);
		Expected.RemoveAt(At, 2);
	}
	// Shrink reallocates to the exact size, one more relocation to check.
	Aware.Shrink();
	Texts.Shrink();
	Shared.Shrink();
	ASSERT_EQ(Aware.Num(), Expected.Num());
	ASSERT_EQ(Texts.Num(), Expected.Num());
	ASSERT_EQ(Shared.Num(), Expected.Num());
	for (int32 Index = 0; Index < Expected.Num(); ++Index)
	{
		EXPECT_TRUE(Aware[Index].IsIntact());
		EXPECT_EQ(Aware[Index].Value, Expected[Index]);
		EXPECT_TRUE(Texts[Index].Equals(FString::Printf(TEXT("text number %d"), Expected[Index])));
		EXPECT_EQ(*Shared[Index], Expected[Index]);
	}
	// Every kept pointer is shared by exactly as many array slots as still hold it.
	for (const TSharedPtr<int32>& Kept : Keep)
	{
		// Each value is distinct, so Contains tells whether the array still holds a reference on
		// top of Keep's own.
		EXPECT_EQ(Kept.GetSharedReferenceCount(), 1 + (Expected.Contains(*Kept) ? 1 : 0));
	}
}

TEST(TArrayTest, CoreOperations)
{
	TArray<FString> Array = {TEXT("a"), TEXT("b"), TEXT("a"), TEXT("c")};
	// Find matches case-insensitively, so "A" finds the first "a".
	EXPECT_EQ(Array.Find(FString(TEXT("A"))), 0);
	EXPECT_EQ(Array.FindLast(FString(TEXT("a"))), 2);
	// Both "a" elements are removed.
	EXPECT_EQ(Array.Remove(FString(TEXT("a"))), 2);
	EXPECT_TEXT_EQ(Array, Strings({TEXT("b"), TEXT("c")}));
	Array.Insert(FString(TEXT("z")), 0);
	Array.EmplaceAt(1, TEXT("y"));
	EXPECT_TEXT_EQ(Array, Strings({TEXT("z"), TEXT("y"), TEXT("b"), TEXT("c")}));
	// AddUnique finds "b" without regard to case and returns its index, 2, without adding.
	EXPECT_EQ(Array.AddUnique(FString(TEXT("B"))), 2);
	Array.Sort();
	EXPECT_TEXT_EQ(Array, Strings({TEXT("b"), TEXT("c"), TEXT("y"), TEXT("z")}));
	// The last element moves into the freed first slot: b, c, y, z becomes z, c, y.
	Array.RemoveAtSwap(0);
	EXPECT_TEXT_EQ(Array, Strings({TEXT("z"), TEXT("c"), TEXT("y")}));
	EXPECT_TEXT_EQ(Array.Pop(), FString(TEXT("y")));
	EXPECT_EQ(Array.RemoveAll([](const FString& S) { return S == TEXT("z"); }), 1);
	EXPECT_EQ(Array.Num(), 1);

	// Adding an element of the array to itself must survive the reallocation.
	TArray<FString> Self = {TEXT("long enough to own heap memory")};
	for (int32 I = 0; I < 10; ++I)
	{
		Self.Add(Self[0]);
	}
	EXPECT_TEXT_EQ(Self.Last(), Self[0]);

	TArray<int32> Numbers = {5, 1, 4, 1};
	// A descending stable sort keeps the two 1s in their original order.
	Numbers.StableSort([](int32 L, int32 R) { return L > R; });
	EXPECT_EQ(Numbers, (TArray<int32>{5, 4, 1, 1}));
	for (auto It = Numbers.CreateIterator(); It; ++It)
	{
		if (*It == 1)
		{
			It.RemoveCurrent();
		}
	}
	EXPECT_EQ(Numbers, (TArray<int32>{5, 4}));
	EXPECT_EQ(*Numbers.FindByPredicate([](int32 V) { return V < 5; }), 4);
	EXPECT_EQ(Numbers.IndexOfByKey(9), INDEX_NONE);
	// Growing with SetNumZeroed fills the new slots with zeros.
	Numbers.SetNumZeroed(4);
	EXPECT_EQ(Numbers, (TArray<int32>{5, 4, 0, 0}));

	// Sorting pointers hands the predicate the pointees.
	int32 Values[] = {3, 1, 2};
	TArray<int32*> Pointers = {&Values[0], &Values[1], &Values[2]};
	// For an array of pointers, the predicate compares the pointed-to ints.
	Pointers.Sort([](const int32& L, const int32& R) { return L < R; });
	EXPECT_EQ(*Pointers[0], 1);
	EXPECT_EQ(*Pointers[2], 3);
}

TEST(TArrayTest, GetRefAddsReturnTheNewElementWhenTheBufferGrows)
{
	// Each add below starts from a full buffer, so the reference must be taken after reallocation.
	TArray<FString> Strings;
	for (int32 Index = 0; Index < 40; ++Index)
	{
		// Cycles through the three GetRef forms of adding, one per index.
		FString& Added = (Index % 3 == 0) ? Strings.AddDefaulted_GetRef()
			: (Index % 3 == 1) ? Strings.Add_GetRef(FString(TEXT("x")))
			: Strings.Emplace_GetRef(TEXT("y"));
		// Writing through the reference must reach the stored element, not a slot of the freed
		// buffer.
		Added = FString::FromInt(Index);
	}
	TArray<int32> Numbers;
	for (int32 Index = 0; Index < 40; ++Index)
	{
		// The zero-filled element's reference takes the value after any reallocation.
		Numbers.AddZeroed_GetRef() = Index;
	}
	for (int32 Index = 0; Index < 40; ++Index)
	{
		EXPECT_TEXT_EQ(Strings[Index], FString::FromInt(Index));
		EXPECT_EQ(Numbers[Index], Index);
	}
}

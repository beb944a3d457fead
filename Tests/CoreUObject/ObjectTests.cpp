/*
 * Tests of an object system's naming, look-up, renaming, release and garbage rules, iteration,
 * transactions, default sub-objects and typed pointers. Each test gets a fresh package from the
 * ObjectTest fixture, builds objects under it with NewObject, and checks them through path and
 * outer look-ups (StaticFindObject, FindObject) and inner lists (GetInnerObjects). Release tests
 * drive ReleaseRetiredObjects and hook into it through UTestPart's static OnBeginDestroy and
 * Lifecycle. Each test sets these just before the release and clears them right after, so no later
 * test runs them. The transaction test handles the global GUndo the same way.
 */
#include "TestTypes.h"

#include <gtest/gtest.h>

namespace
{
	// The fixture has no TearDown, so packages and objects made by earlier tests stay in the
	// world; tests therefore compare only what lies in their own Package.
	class ObjectTest : public ::testing::Test
	{
	protected:
		// The object world must exist before CreatePackage. Counter++ numbers the package, so the
		// first test run gets Pkg_0 and the next Pkg_1, and no two tests share a package name.
		void SetUp() override
		{
			EnsureObjectWorld();
			Package = CreatePackage(*FString::Printf(TEXT("/Game/ObjectTests/Pkg_%d"), Counter++));
			// A fatal failure in SetUp keeps the test body from running with a null Package.
			ASSERT_NE(Package, nullptr);
		}

		// Shared by every instance and never reset, so the number keeps growing through the whole
		// run.
		static int32 Counter;
		UPackage* Package = nullptr;
	};

	int32 ObjectTest::Counter = 0;
}

TEST_F(ObjectTest, DefaultNamesAreUniqueWithinTheOuterAndPathsFollowTheOuterChain)
{
	// Objects made without a name get one from their class plus a suffix that differs per object
	// in the same outer.
	UTestThing* First = NewObject<UTestThing>(Package);
	UTestThing* Second = NewObject<UTestThing>(Package);
	EXPECT_TRUE(First->GetName().StartsWith(TEXT("TestThing_"), ESearchCase::CaseSensitive));
	EXPECT_NE(First->GetFName(), Second->GetFName());

	UTestThing* Asset = NewObject<UTestThing>(Package, TEXT("Asset"), RF_Public | RF_Standalone);
	UTestPart* Inner = NewObject<UTestPart>(Asset, TEXT("Inner"));
	UTestPart* Deeper = NewObject<UTestPart>(Inner, TEXT("Deeper"));
	const FString PackageName = Package->GetName();
	// Separators follow the outer chain: "." after the package, ":" between the top-level asset
	// and its inner, "." below that, so Deeper is Pkg_N.Asset:Inner.Deeper.
	EXPECT_TEXT_EQ(Asset->GetPathName(), PackageName + TEXT(".Asset"));
	EXPECT_TEXT_EQ(Inner->GetPathName(), PackageName + TEXT(".Asset:Inner"));
	EXPECT_TEXT_EQ(Deeper->GetPathName(), PackageName + TEXT(".Asset:Inner.Deeper"));
	// The full name is the class name, a space, then the path name.
	EXPECT_TEXT_EQ(Deeper->GetFullName(), FString(TEXT("TestPart ")) + PackageName + TEXT(".Asset:Inner.Deeper"));
	EXPECT_EQ(Deeper->GetPackage(), Package);
	// The outermost object stops below the package: it is the top-level Asset, not Package.
	EXPECT_EQ(Deeper->GetOutermostObject(), Asset);
	EXPECT_EQ(Deeper->GetTypedOuter<UTestThing>(), Asset);
	EXPECT_TRUE(Deeper->IsIn(Asset));
	// With a null outer, the string is read as a whole path from the package down.
	EXPECT_EQ(StaticFindObject(UTestPart::StaticClass(), nullptr, *Deeper->GetPathName()), Deeper);
	EXPECT_EQ(FindObject<UTestThing>(Package, TEXT("asset")), Asset) << "names compare without letter case";
	// Inner is a UTestPart, so a search restricted to UTestThing misses it even with its exact
	// path.
	EXPECT_EQ(StaticFindObject(UTestThing::StaticClass(), nullptr, *Inner->GetPathName()), nullptr) << "class filter applies";
}

TEST_F(ObjectTest, RenameRefusesATakenNameAndMovesBetweenOuters)
{
	UTestThing* A = NewObject<UTestThing>(Package, TEXT("A"));
	UTestThing* B = NewObject<UTestThing>(Package, TEXT("B"));
	// A name already held by a sibling under the same outer is refused, and the old name stays.
	EXPECT_FALSE(B->Rename(TEXT("A")));
	EXPECT_TEXT_EQ(B->GetName(), TEXT("B"));
	// REN_Test reports whether the rename would succeed but changes nothing.
	EXPECT_TRUE(B->Rename(TEXT("C"), nullptr, REN_Test));
	EXPECT_TEXT_EQ(B->GetName(), TEXT("B")) << "REN_Test only checks";
	// A rename with a new outer moves the object: it leaves Package's look-ups and is found under
	// A by its new name.
	EXPECT_TRUE(B->Rename(TEXT("C"), A));
	EXPECT_EQ(B->GetOuter(), A);
	EXPECT_EQ(FindObject<UTestThing>(Package, TEXT("B")), nullptr);
	EXPECT_EQ(FindObject<UTestThing>(A, TEXT("C")), B);
	// B now lies inside A, so moving A into B would make A its own outer; the rename returns
	// false.
	EXPECT_FALSE(A->Rename(nullptr, B)) << "an object cannot move inside itself";
}

TEST_F(ObjectTest, ObjectsAreFoundByPathInLongInnerListsWhateverOtherOutersHoldTheSameNames)
{
	// Two outers with many inners of the same numbered names, as two loaded graphs hold nodes named alike.
	UTestThing* Left = NewObject<UTestThing>(Package, TEXT("Left"));
	UTestThing* Right = NewObject<UTestThing>(Package, TEXT("Right"));
	TArray<UTestPart*> LeftParts;
	TArray<UTestPart*> RightParts;
	// Both outers receive the same hundred names, created alternately, so their lists grow
	// together and a look-up that ignored the outer would return the wrong part.
	for (int32 Index = 0; Index < 100; ++Index)
	{
		const FString Name = FString::Printf(TEXT("Part_%d"), Index);
		RightParts.Add(NewObject<UTestPart>(Right, *Name));
		LeftParts.Add(NewObject<UTestPart>(Left, *Name));
	}
	// Both ends of the list and a few neighbouring indices between them.
	for (int32 Index : {0, 1, 31, 32, 33, 99})
	{
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, *LeftParts[Index]->GetPathName()), LeftParts[Index]);
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, *RightParts[Index]->GetPathName()), RightParts[Index]);
		EXPECT_EQ(FindObject<UTestPart>(Left, *FString::Printf(TEXT("part_%d"), Index)), LeftParts[Index]) << "names compare without letter case";
	}
	// Part_100 is one past the last index made, so it must find nothing.
	EXPECT_EQ(FindObject<UTestPart>(Left, TEXT("Part_100")), nullptr);
	// With an outer given, the string is a path relative to that outer.
	EXPECT_EQ(StaticFindObject(nullptr, Left, TEXT("Part_7")), LeftParts[7]) << "a path below a given outer";

	// Moved and renamed, a part is found where it is now and no longer where it was.
	ASSERT_TRUE(LeftParts[40]->Rename(TEXT("Moved"), Right));
	// The old outer no longer answers to the old name, while Right keeps its own Part_40 beside
	// the arrival.
	EXPECT_EQ(FindObject<UTestPart>(Left, TEXT("Part_40")), nullptr);
	EXPECT_EQ(FindObject<UTestPart>(Right, TEXT("Moved")), LeftParts[40]);
	EXPECT_EQ(FindObject<UTestPart>(Right, TEXT("Part_40")), RightParts[40]);
	// A rename without a new outer keeps the part in Right; afterwards the old name finds nothing
	// there, and Left's part of that name is unaffected.
	ASSERT_TRUE(RightParts[41]->Rename(TEXT("Part_41_Renamed")));
	EXPECT_EQ(FindObject<UTestPart>(Right, TEXT("Part_41")), nullptr);
	EXPECT_EQ(FindObject<UTestPart>(Left, TEXT("Part_41")), LeftParts[41]);

	// Malformed paths find nothing.
	for (const TCHAR* Path : {TEXT(""), TEXT("None"), TEXT("  none  "), TEXT("/Game/ObjectTests/NoSuchPackage.X")})
	{
		// Covers the empty string, the none name in any letter case or padding, and a package that
		// was never made.
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, Path), nullptr) << TCHAR_TO_UTF8(Path);
	}
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, *(Left->GetPathName() + TEXT("..Part_1"))), nullptr) << "an empty name between separators";
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, *(Left->GetPathName() + TEXT("."))), nullptr) << "a path ending in a separator";
	// Blanks around the path are trimmed, so the padded path still finds Left.
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, *(FString(TEXT("  ")) + Left->GetPathName() + TEXT(" "))), Left) << "blanks around a path";
}

// A session looks up many names that name nothing yet (a free path before a copy, a rename's target):
// the name pool is never freed, so a look-up that added its name would keep it for good.
TEST_F(ObjectTest, LookUpsOfWhatDoesNotExistAddNoNames)
{
	UTestThing* Thing = NewObject<UTestThing>(Package, TEXT("Looked"));
	// Names with a suffix that nothing else here creates, one for each look-up route: package,
	// full path, name under an outer, and first object by name.
	const TCHAR* const Missing[] = {TEXT("/Game/ObjectTests/NeverMadePackage_q7"), TEXT("NeverMadeAsset_q7"), TEXT("NeverMadeInner_q7"), TEXT("NeverMadeFirst_q7")};
	EXPECT_EQ(FindPackage(nullptr, Missing[0]), nullptr);
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, *(Package->GetPathName() + TEXT(".") + Missing[1])), nullptr);
	EXPECT_EQ(FindObject<UTestPart>(Thing, Missing[2]), nullptr);
	EXPECT_EQ(StaticFindFirstObject(nullptr, Missing[3]), nullptr);
	for (const TCHAR* Name : Missing)
	{
		// FNAME_Find only searches the pool, so IsNone shows that none of the look-ups above added
		// the name.
		EXPECT_TRUE(FName(Name, FNAME_Find).IsNone()) << TCHAR_TO_UTF8(Name) << " was added by its look-up";
	}
	EXPECT_EQ(FindObject<UTestThing>(Package, TEXT("looked")), Thing) << "what exists is still found, without letter case";
}

TEST_F(ObjectTest, ReleasedObjectsLeaveTheirOutersAndTheRestKeepTheirOrder)
{
	// Two outers holding parts of the same names; a release takes a scattered set from one of them,
	// oldest, newest and an inner of a part included, as a tick releases a compile's replaced entries.
	UTestThing* Left = NewObject<UTestThing>(Package, TEXT("Left"));
	UTestThing* Right = NewObject<UTestThing>(Package, TEXT("Right"));
	// Each starts with its default subobjects.
	TArray<UObject*> Kept;
	TArray<UObject*> RightInners;
	// Kept starts as Left's default sub-objects; the surviving parts are appended below in
	// creation order, giving the exact list Left must hold after the release.
	Left->GetInnerObjects(Kept);
	Right->GetInnerObjects(RightInners);
	TArray<UObject*> LeftParts;
	TArray<UObject*> RightParts;
	for (int32 Index = 0; Index < 60; ++Index)
	{
		const FString Name = FString::Printf(TEXT("Part_%d"), Index);
		LeftParts.Add(NewObject<UTestPart>(Left, *Name));
		RightParts.Add(NewObject<UTestPart>(Right, *Name));
	}
	// Right loses nothing, so its expected list is its defaults followed by all sixty parts.
	RightInners.Append(RightParts);
	// Nested sits under Part_30, which is released (30 % 3 == 0), so it must vanish with its
	// outer.
	UTestPart* Nested = NewObject<UTestPart>(LeftParts[30], TEXT("Nested"));
	const FString NestedPath = Nested->GetPathName();
	TArray<UObject*> Released;
	// Indices 0, 3, …, 57 plus 59 go to Released (21 parts); the other 39 go to Kept in order.
	for (int32 Index = 0; Index < 60; ++Index)
	{
		(Index % 3 == 0 || Index == 59 ? Released : Kept).Add(LeftParts[Index]);
	}
	ReleaseRetiredObjects(Released);

	TArray<UObject*> Inners;
	Left->GetInnerObjects(Inners);
	EXPECT_EQ(Inners, Kept) << "the parts left stay in creation order";
	// Inners is reused without being emptied, so this check also requires GetInnerObjects to
	// replace the array's contents rather than append to them.
	Right->GetInnerObjects(Inners);
	EXPECT_EQ(Inners, RightInners) << "the other outer's same-named parts are untouched";
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, *NestedPath), nullptr) << "an inner of a released part goes with it";
	// 0, 30 and 59 were released, while 1, 31 and 58 (58 % 3 == 1) were kept; Right's part of each
	// name must survive either way.
	for (int32 Index : {0, 1, 30, 31, 58, 59})
	{
		const FString Name = FString::Printf(TEXT("Part_%d"), Index);
		const bool bReleased = Index % 3 == 0 || Index == 59;
		EXPECT_EQ(FindObject<UTestPart>(Left, *Name), bReleased ? nullptr : LeftParts[Index]) << TCHAR_TO_UTF8(*Name);
		EXPECT_EQ(FindObject<UTestPart>(Right, *Name), RightParts[Index]) << TCHAR_TO_UTF8(*Name);
	}
	// A released name is free again, and a new part goes to the end of the list.
	UTestPart* Again = NewObject<UTestPart>(Left, TEXT("Part_0"));
	// Inners is refilled to see where the new part landed.
	Left->GetInnerObjects(Inners);
	ASSERT_FALSE(Inners.IsEmpty());
	EXPECT_EQ(Inners.Last(), Again);
	EXPECT_EQ(FindObject<UTestPart>(Left, TEXT("Part_0")), Again);
}

TEST_F(ObjectTest, AnObjectMovedWhileOthersAreReleasedIsOnlyInItsNewOuter)
{
	UTestThing* From = NewObject<UTestThing>(Package, TEXT("From"));
	UTestThing* To = NewObject<UTestThing>(Package, TEXT("To"));
	UTestPart* Doomed = NewObject<UTestPart>(From, TEXT("Doomed"));
	UTestPart* Moved = NewObject<UTestPart>(From, TEXT("Moved"));
	// The hook runs while Doomed is being released and moves Moved to another outer mid-release;
	// the release must leave no entry for Moved in From.
	UTestPart::OnBeginDestroy = [Doomed, Moved, To](UTestPart* Part)
	{
		if (Part == Doomed)
		{
			Moved->Rename(TEXT("Arrived"), To);
		}
	};
	ReleaseRetiredObjects({Doomed});
	// The hook is static, so clearing it keeps later releases from running it.
	UTestPart::OnBeginDestroy = nullptr;

	TArray<UObject*> Inners;
	From->GetInnerObjects(Inners);
	EXPECT_FALSE(Inners.Contains(Moved));
	To->GetInnerObjects(Inners);
	EXPECT_TRUE(Inners.Contains(Moved));
	EXPECT_EQ(FindObject<UTestPart>(To, TEXT("Arrived")), Moved);
	EXPECT_EQ(FindObject<UTestPart>(From, TEXT("Moved")), nullptr);
}

namespace
{
	/** True when every "finished" entry of the log comes before every "freed" one. */
	bool FinishesBeforeAnyFree(const TArray<FString>& Log)
	{
		// FirstFree is INDEX_NONE when nothing was freed, which passes. LastFinish is INDEX_NONE
		// (-1) when nothing finished, below any index. "finished A, freed A" gives 0 < 1, true;
		// "finished A, freed A, finished B" gives 2 > 1, false.
		const int32 FirstFree = Log.IndexOfByPredicate([](const FString& Entry) { return Entry.StartsWith(TEXT("freed "), ESearchCase::CaseSensitive); });
		const int32 LastFinish = Log.FindLastByPredicate([](const FString& Entry) { return Entry.StartsWith(TEXT("finished "), ESearchCase::CaseSensitive); });
		return FirstFree == INDEX_NONE || LastFinish < FirstFree;
	}
}

// A release that starts while another runs (here from a BeginDestroy) must not free what the outer
// release still holds and is still telling: its objects join the outer batch and go with it.
TEST_F(ObjectTest, AReleaseInsideAReleaseFreesNothingBeforeTheOuterBatchIsDone)
{
	struct FCase
	{
		const char* Name;
		/** The inner release names a part outside the outer batch (C), or one the batch holds (B). */
		bool bInnerNamesABatchPart;
	};
	// In the first run C lies outside the batch and must be released too; in the second, B is
	// already in the batch and must not be released twice.
	for (const FCase& Case : {FCase{"a part outside the batch", false}, FCase{"a part the batch holds", true}})
	{
		SCOPED_TRACE(Case.Name);
		UTestThing* Holder = NewObject<UTestThing>(Package);
		UTestPart* A = NewObject<UTestPart>(Holder, TEXT("A"));
		UTestPart* B = NewObject<UTestPart>(Holder, TEXT("B"));
		UTestPart* C = NewObject<UTestPart>(Holder, TEXT("C"));
		// The part that the nested release started from A's BeginDestroy will name.
		UTestPart* Inner = Case.bInnerNamesABatchPart ? B : C;
		// Weak pointers outlive their objects, so IsStale afterwards shows which ones were freed.
		const FWeakObjectPtr Weak[] = {A, B, C};
		TArray<FString> Log;
		// Lifecycle is static; UTestPart writes its finished and freed entries into Log while it
		// points there.
		UTestPart::Lifecycle = &Log;
		// A's BeginDestroy starts the nested release, so that release runs while the outer batch
		// is still being torn down.
		UTestPart::OnBeginDestroy = [A, Inner](UTestPart* Part)
		{
			if (Part == A)
			{
				ReleaseRetiredObjects({Inner});
			}
		};
		ReleaseRetiredObjects({A, B});
		UTestPart::OnBeginDestroy = nullptr;
		UTestPart::Lifecycle = nullptr;

		// On failure, the whole log is printed joined by commas.
		EXPECT_TRUE(FinishesBeforeAnyFree(Log)) << TCHAR_TO_UTF8(*FString::Join(Log, TEXT(", ")));
		// Each released part must log its finish and its free exactly once; B, named by both
		// releases, still appears once for each event.
		TArray<FString> Released = {TEXT("A"), TEXT("B")};
		if (!Case.bInnerNamesABatchPart)
		{
			Released.Add(TEXT("C"));
		}
		for (const FString& Name : Released)
		{
			for (const TCHAR* Event : {TEXT("finished "), TEXT("freed ")})
			{
				const FString Entry = Event + Name;
				EXPECT_EQ(Log.FilterByPredicate([&Entry](const FString& Logged) { return Logged.Equals(Entry, ESearchCase::CaseSensitive); }).Num(), 1) << TCHAR_TO_UTF8(*Entry);
			}
		}
		EXPECT_TRUE(Weak[0].IsStale() && Weak[1].IsStale());
		// C is freed only in the run where the nested release named it.
		EXPECT_EQ(Weak[2].IsStale(), !Case.bInnerNamesABatchPart);
	}
}

// An object that is already garbage and is renamed into another outer while a release runs (by
// another object's BeginDestroy) is freed with the batch: no list may still name it afterwards.
TEST_F(ObjectTest, GarbageRenamedDuringAReleaseLeavesNoTraceInItsNewOuter)
{
	UTestThing* From = NewObject<UTestThing>(Package, TEXT("From"));
	UTestThing* To = NewObject<UTestThing>(Package, TEXT("To"));
	// Enough parts that a look-up in To goes through the name index rather than To's list.
	for (int32 Index = 0; Index < 40; ++Index)
	{
		// Forty parts under To.
		NewObject<UTestPart>(To, *FString::Printf(TEXT("Part_%d"), Index));
	}
	TArray<UObject*> Inners;
	To->GetInnerObjects(Inners);
	const int32 InnersBefore = Inners.Num();
	// Garbage is marked before the release starts, unlike Doomed.
	UTestPart* Garbage = NewObject<UTestPart>(From, TEXT("Garbage"));
	UTestPart* Doomed = NewObject<UTestPart>(From, TEXT("Doomed"));
	Garbage->MarkAsGarbage();
	// The address is kept only for comparison after the object is freed; it is never dereferenced.
	const UObject* const GarbageAddress = Garbage;
	UTestPart::OnBeginDestroy = [Doomed, Garbage, To](UTestPart* Part)
	{
		if (Part == Doomed)
		{
			Garbage->Rename(TEXT("Arrived"), To);
		}
	};
	// Both are in one batch; while Doomed is destroyed, Garbage, already being released, is
	// renamed into To.
	ReleaseRetiredObjects({Garbage, Doomed});
	UTestPart::OnBeginDestroy = nullptr;

	To->GetInnerObjects(Inners);
	ASSERT_FALSE(Inners.Contains(GarbageAddress)) << "the freed object stays in its new outer's list";
	// To's list holds its defaults and forty parts again, nothing more.
	EXPECT_EQ(Inners.Num(), InnersBefore);
	EXPECT_EQ(FindObject<UTestPart>(To, TEXT("Arrived")), nullptr);
	// The name Arrived must be free for a new object, so no index may still hold it.
	UTestPart* Arrived = NewObject<UTestPart>(To, TEXT("Arrived"));
	EXPECT_EQ(FindObject<UTestPart>(To, TEXT("Arrived")), Arrived);
}

// Undo brings garbage back by moving it to its recorded place first: it is found there once revived.
TEST_F(ObjectTest, GarbageMovedAndRevivedIsFoundUnderItsNewName)
{
	UTestThing* From = NewObject<UTestThing>(Package, TEXT("From"));
	UTestThing* To = NewObject<UTestThing>(Package, TEXT("To"));
	UTestPart* Part = NewObject<UTestPart>(From, TEXT("Part"));
	Part->MarkAsGarbage();
	// A rename succeeds on an object marked as garbage.
	ASSERT_TRUE(Part->Rename(TEXT("Back"), To));
	EXPECT_EQ(FindObject<UTestPart>(To, TEXT("Back")), nullptr) << "garbage is found nowhere";
	// Clearing the mark makes the object findable at its new place, and only there.
	Part->ClearGarbage();
	EXPECT_EQ(FindObject<UTestPart>(To, TEXT("Back")), Part);
	EXPECT_EQ(FindObject<UTestPart>(From, TEXT("Part")), nullptr);
	TArray<UObject*> Inners;
	To->GetInnerObjects(Inners);
	// Exactly one entry: the rename and the revival must not each add Part to To's list.
	EXPECT_EQ(Inners.FilterByPredicate([Part](const UObject* Inner) { return Inner == Part; }).Num(), 1);
}

TEST_F(ObjectTest, GarbageObjectsStayAddressableButAreNotFoundOrValid)
{
	UTestThing* Thing = NewObject<UTestThing>(Package, TEXT("Doomed"));
	UTestPart* Child = NewObject<UTestPart>(Thing, TEXT("Child"));
	// Taken before the mark, to show that it turns stale afterwards.
	TWeakObjectPtr<UTestThing> Weak(Thing);
	ASSERT_TRUE(Weak.IsValid());
	Thing->MarkAsGarbage();
	EXPECT_FALSE(IsValid(Thing));
	EXPECT_FALSE(IsValid(Child)) << "inner objects go with their outer";
	EXPECT_EQ(Weak.Get(), nullptr);
	EXPECT_TRUE(Weak.IsStale());
	EXPECT_EQ(FindObject<UTestThing>(Package, TEXT("Doomed")), nullptr);
	EXPECT_TEXT_EQ(Thing->GetName(), TEXT("Doomed")) << "memory stays readable";
	bool bIterated = false;
	// The iterator skips garbage, so Thing is never visited.
	for (TObjectIterator<UTestThing> It; It; ++It)
	{
		bIterated = bIterated || *It == Thing;
	}
	EXPECT_FALSE(bIterated);
	// A garbage object does not keep its name taken: a new object of the same name can be made and
	// is a different object.
	UTestThing* Replacement = NewObject<UTestThing>(Package, TEXT("Doomed"));
	EXPECT_NE(Replacement, Thing);
}

TEST_F(ObjectTest, IteratorWalksObjectsInCreationOrderAndSkipsDefaults)
{
	TArray<UTestThingChild*> Made;
	for (int32 Index = 0; Index < 4; ++Index)
	{
		Made.Add(NewObject<UTestThingChild>(Package));
	}
	TArray<UTestThingChild*> Seen;
	// Objects from earlier tests' packages are in the same world, so only this package's objects
	// are collected.
	for (UTestThingChild* Child : TObjectRange<UTestThingChild>())
	{
		if (Child->GetPackage() == Package)
		{
			Seen.Add(Child);
		}
	}
	// Array equality also checks order, so iteration must follow creation order.
	EXPECT_EQ(Seen, Made);
	// No class default object is visited.
	for (TObjectIterator<UTestThing> It; It; ++It)
	{
		EXPECT_FALSE(It->HasAnyFlags(RF_ClassDefaultObject));
	}
}

TEST_F(ObjectTest, ModifyRecordsInTheOpenTransactionAndAlwaysDirtiesThePackage)
{
	UTestThing* Transactional = NewObject<UTestThing>(Package, TEXT("T"), RF_Transactional);
	UTestThing* Plain = NewObject<UTestThing>(Package, TEXT("P"));
	// Starts clean, so each IsDirty below shows what Modify did.
	Package->SetDirtyFlag(false);

	// Modify returns false when nothing records it, but it still marks the package dirty.
	EXPECT_FALSE(Transactional->Modify()) << "no transaction is open";
	EXPECT_TRUE(Package->IsDirty());
	Package->SetDirtyFlag(false);

	FRecordingTransaction Transaction;
	// GUndo is global; while it points at Transaction, Modify calls and creations of transactional
	// objects are recorded there. It is reset before Transaction leaves scope.
	GUndo = &Transaction;
	EXPECT_TRUE(Transactional->Modify());
	EXPECT_FALSE(Plain->Modify()) << "only transactional objects are recorded";
	// Made while the transaction is open, so it is listed in Created, not in Saved.
	UTestPart* Created = NewObject<UTestPart>(Transactional, TEXT("Made"), RF_Transactional);
	GUndo = nullptr;

	// Saved holds only Transactional; Plain lacks RF_Transactional and was not recorded.
	EXPECT_EQ(Transaction.Saved, TArray<UObject*>({Transactional}));
	EXPECT_TRUE(Transaction.Created.Contains(Created));
	EXPECT_TRUE(Package->IsDirty());

	int32 Changes = 0;
	// The package is dirty here, so the first SetDirtyFlag(false) changes it and fires once; the
	// second finds it already clean and fires nothing, leaving Changes at 1.
	FDelegateHandle Handle = UPackage::PackageDirtyStateChangedEvent.AddLambda([&Changes](UPackage*) { ++Changes; });
	Package->SetDirtyFlag(false);
	Package->SetDirtyFlag(false);
	UPackage::PackageDirtyStateChangedEvent.Remove(Handle);
	EXPECT_EQ(Changes, 1) << "the event fires on changes only";
}

TEST_F(ObjectTest, DefaultSubobjectsBelongToEachInstanceAndFollowTheirArchetype)
{
	// The class default object owns the archetype sub-object that each instance's Part follows.
	UTestThing* Defaults = UTestThing::StaticClass()->GetDefaultObject<UTestThing>();
	ASSERT_NE(Defaults, nullptr);
	ASSERT_NE(Defaults->Part.Get(), nullptr);
	EXPECT_TRUE(Defaults->HasAnyFlags(RF_ClassDefaultObject));
	EXPECT_TRUE(Defaults->Part->HasAllFlags(RF_DefaultSubObject | RF_ArchetypeObject));

	UTestThing* Thing = NewObject<UTestThing>(Package);
	ASSERT_NE(Thing->Part.Get(), nullptr);
	EXPECT_EQ(Thing->Part->GetOuter(), Thing);
	EXPECT_EQ(Thing->GetDefaultSubobjectByName(TEXT("Part")), Thing->Part.Get());
	// The instance's sub-object has the default object's sub-object as its archetype.
	EXPECT_EQ(Thing->Part->GetArchetype(), Defaults->Part.Get());
	EXPECT_EQ(Thing->GetArchetype(), Defaults);

	// Thing serves as the template: the copy gets its own Part, whose outer is Copy, rather than
	// sharing Thing's.
	UTestThing* Copy = NewObject<UTestThing>(Package, UTestThing::StaticClass(), NAME_None, RF_NoFlags, Thing);
	EXPECT_EQ(Copy->Part->GetOuter(), Copy) << "references to the template's sub-objects are remapped";
}

TEST_F(ObjectTest, TypedPointersAndCasts)
{
	UTestThingChild* Child = NewObject<UTestThingChild>(Package);
	UObject* AsObject = Child;
	EXPECT_EQ(Cast<UTestThing>(AsObject), Child);
	EXPECT_EQ(Cast<UTestPart>(AsObject), nullptr);
	// ExactCast matches only the exact class; the object is a UTestThingChild, so asking for
	// UTestThing gives null.
	EXPECT_EQ(ExactCast<UTestThing>(AsObject), nullptr);
	EXPECT_EQ(CastChecked<UTestThingChild>(AsObject), Child);
	// UTestThing does not derive from UTestPart, so the subclass holder stays null.
	TSubclassOf<UTestPart> PartClass(UTestThing::StaticClass());
	EXPECT_EQ(PartClass.Get(), nullptr) << "a subclass reference refuses an unrelated class";
	// A strong pointer roots the object while it holds it, and Reset unroots it.
	TStrongObjectPtr<UTestThingChild> Strong(Child);
	EXPECT_TRUE(Child->IsRooted());
	Strong.Reset();
	EXPECT_FALSE(Child->IsRooted());
	TSoftObjectPtr<UTestThing> Soft(Child);
	// A soft pointer keeps the object's path and resolves to the object while it is loaded.
	EXPECT_TEXT_EQ(Soft.ToSoftObjectPath().ToString(), Child->GetPathName());
	EXPECT_EQ(Soft.Get(), Child);
}

#include "../BlueprintGraph/BlueprintGraphTestFixture.h"
#include "../CoreUObject/TestTypes.h"

#include "BlueprintActionDatabase.h"
#include "BlueprintNodeSpawner.h"
#include "Containers/Ticker.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "ScopedTransaction.h"
#include "SorvanTestGraphs.h"
#include "UObject/GCObject.h"
#include "UObject/Package.h"
#include "UObject/StrongObjectPtr.h"
#include "UObject/UObjectIterator.h"
#include "UObject/WeakObjectPtr.h"

#include <functional>

namespace
{
	void Collect()
	{
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	}

	/** Released means gone from the object list, not merely marked garbage. */
	bool IsReleased(const FWeakObjectPtr& Weak)
	{
		return Weak.GetEvenIfUnreachable() == nullptr;
	}

	/** The host ticks between requests: what a request's compiles retired is released there. */
	void TickBetweenRequests()
	{
		FTSTicker::GetCoreTicker().Tick(0.0f);
	}

	/** Objects in the object list, garbage not yet collected included; CountLiveObjects leaves garbage out. */
	int32 CountObjects()
	{
		int32 Count = 0;
		for (int32 Index = 0; Index < UE::CoreUObject::Private::GetObjectArrayNum(); ++Index)
		{
			Count += UE::CoreUObject::Private::GetObjectAtIndex(Index) ? 1 : 0;
		}
		return Count;
	}

	int32 CountLiveObjects()
	{
		int32 Count = 0;
		for (TObjectIterator<UObject> It(RF_NoFlags); It; ++It)
		{
			++Count;
		}
		return Count;
	}

	class FTestHolder final : public FGCObject
	{
	public:
		explicit FTestHolder(UObject* InHeld)
			: Held(InHeld)
		{
		}
		virtual void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(Held); }
		virtual FString GetReferencerName() const override { return TEXT("FTestHolder"); }
		UObject* Held;
	};

	class GarbageCollectionTest : public ::testing::Test
	{
	public:
		void SetUp() override
		{
			EnsureObjectWorld();
			static int32 Counter = 0;
			Package = TStrongObjectPtr<UPackage>(CreatePackage(*FString::Printf(TEXT("/Game/GarbageCollectionTests/Pkg_%d"), Counter++)));
		}

		UTestThing* MakeThing(UObject* Outer = nullptr, EObjectFlags Flags = RF_NoFlags)
		{
			return NewObject<UTestThing>(Outer ? Outer : Package.Get(), NAME_None, Flags);
		}

		TStrongObjectPtr<UPackage> Package;
	};
}

TEST_F(GarbageCollectionTest, WhatKeepsAnObjectAndWhatDoesNot)
{
	struct FCase
	{
		const char* Name;
		bool bKept;
		/** Makes the candidate and whatever should (or should not) keep it; returns the candidate. */
		std::function<UObject*(GarbageCollectionTest&, TArray<TFunction<void()>>& Cleanup)> Make;
	};
	const FCase Cases[] = {
		{"nothing refers to it", false, [](GarbageCollectionTest& T, auto&) { return T.MakeThing(); }},
		{"rooted", true, [](GarbageCollectionTest& T, auto& Cleanup) {
			 UTestThing* Thing = T.MakeThing();
			 Thing->AddToRoot();
			 Cleanup.Add([Thing]() { Thing->RemoveFromRoot(); });
			 return Thing; }},
		{"standalone (an asset)", true, [](GarbageCollectionTest& T, auto& Cleanup) {
			 UTestThing* Thing = T.MakeThing(nullptr, RF_Public | RF_Standalone);
			 Cleanup.Add([Thing]() { Thing->ClearFlags(RF_Standalone); });
			 return Thing; }},
		{"standalone but destroyed", false, [](GarbageCollectionTest& T, auto&) {
			 UTestThing* Thing = T.MakeThing(nullptr, RF_Public | RF_Standalone);
			 Thing->MarkAsGarbage();
			 return Thing; }},
		{"named by a rooted object's object property", true, [](GarbageCollectionTest& T, auto& Cleanup) {
			 UTestThing* Holder = T.MakeThing(nullptr, RF_Standalone);
			 Holder->Target = T.MakeThing();
			 Cleanup.Add([Holder]() { Holder->ClearFlags(RF_Standalone); });
			 return Holder->Target; }},
		{"named by a kept object's TObjectPtr", true, [](GarbageCollectionTest& T, auto& Cleanup) {
			 UTestThing* Holder = T.MakeThing(nullptr, RF_Standalone);
			 Holder->Part = NewObject<UTestPart>(Holder);
			 Cleanup.Add([Holder]() { Holder->ClearFlags(RF_Standalone); });
			 return (UObject*)Holder->Part.Get(); }},
		{"inner of a kept object that nothing names", false, [](GarbageCollectionTest& T, auto& Cleanup) {
			 UTestThing* Holder = T.MakeThing(nullptr, RF_Standalone);
			 Cleanup.Add([Holder]() { Holder->ClearFlags(RF_Standalone); });
			 return (UObject*)NewObject<UTestPart>(Holder); }},
		{"outer of a rooted inner", true, [](GarbageCollectionTest& T, auto& Cleanup) {
			 UTestThing* Outer = T.MakeThing();
			 UTestPart* Inner = NewObject<UTestPart>(Outer);
			 Inner->AddToRoot();
			 Cleanup.Add([Inner]() { Inner->RemoveFromRoot(); });
			 return (UObject*)Outer; }},
		{"held by a native holder", true, [](GarbageCollectionTest& T, auto& Cleanup) {
			 FTestHolder* Holder = new FTestHolder(T.MakeThing());
			 Cleanup.Add([Holder]() { delete Holder; });
			 return Holder->Held; }},
		{"only a weak pointer names it", false, [](GarbageCollectionTest& T, auto&) {
			 static TWeakObjectPtr<UTestThing> Weak;
			 UTestThing* Thing = T.MakeThing();
			 Weak = Thing;
			 return Thing; }},
		{"two objects naming each other and nothing else", false, [](GarbageCollectionTest& T, auto&) {
			 UTestThing* First = T.MakeThing();
			 UTestThing* Second = T.MakeThing();
			 First->Target = Second;
			 Second->Target = First;
			 return First; }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TArray<TFunction<void()>> Cleanup;
		const FWeakObjectPtr Candidate(Case.Make(*this, Cleanup));
		Collect();
		EXPECT_EQ(!IsReleased(Candidate), Case.bKept);
		if (Case.bKept)
		{
			EXPECT_TRUE(IsValid(Candidate.Get()));
		}
		for (TFunction<void()>& Step : Cleanup)
		{
			Step();
		}
		Collect();
		EXPECT_TRUE(IsReleased(Candidate)) << "released once its keeper lets go";
	}
}

TEST_F(GarbageCollectionTest, ReleasedObjectsLeaveTheLookupsAndTheirSlotsReadNull)
{
	UTestThing* Thing = MakeThing();
	Thing->Rename(TEXT("Doomed"));
	const FString Path = Thing->GetPathName();
	const int32 Index = Thing->GetInternalIndex();
	const TWeakObjectPtr<UTestThing> Weak(Thing);

	Collect();

	EXPECT_FALSE(Weak.IsValid());
	EXPECT_TRUE(Weak.IsStale());
	EXPECT_EQ(UE::CoreUObject::Private::GetObjectAtIndex(Index), nullptr);
	EXPECT_EQ(FindObject<UTestThing>(nullptr, *Path), nullptr);
	// The name is free again.
	EXPECT_TEXT_EQ(NewObject<UTestThing>(Package.Get(), TEXT("Doomed"))->GetPathName(), Path);
}

// A release started by an object the collection is releasing (here from its BeginDestroy) joins the
// collection's batch: what both name is told once and freed once, after everything was told.
TEST_F(GarbageCollectionTest, AReleaseDuringACollectionJoinsItsBatch)
{
	Collect();
	UTestPart* A = NewObject<UTestPart>(Package.Get(), TEXT("A"));
	UTestPart* B = NewObject<UTestPart>(Package.Get(), TEXT("B"));
	TArray<FString> Log;
	UTestPart::Lifecycle = &Log;
	UTestPart::OnBeginDestroy = [A, B](UTestPart* Part)
	{
		if (Part == A)
		{
			ReleaseRetiredObjects({B});
		}
	};
	Collect();
	UTestPart::OnBeginDestroy = nullptr;
	UTestPart::Lifecycle = nullptr;

	const TArray<FString> Expected = {TEXT("finished A"), TEXT("finished B"), TEXT("freed A"), TEXT("freed B")};
	EXPECT_TEXT_EQ(Log, Expected);
}

namespace
{
	/**
	 * Every object the lookups lead to is one the object list holds: no outer, inner list or name
	 * lookup points at freed memory. Pointers are compared, never followed, before they are known live.
	 */
	void ExpectEveryListLeadsToLiveObjects(const TArray<const TCHAR*>& Names)
	{
		TSet<UObject*> Live;
		for (int32 Index = 0; Index < UE::CoreUObject::Private::GetObjectArrayNum(); ++Index)
		{
			if (UObject* Object = UE::CoreUObject::Private::GetObjectAtIndex(Index))
			{
				Live.Add(Object);
			}
		}
		for (UObject* Object : Live)
		{
			EXPECT_TRUE(Object->GetOuter() == nullptr || Live.Contains(Object->GetOuter())) << "the outer of " << TCHAR_TO_UTF8(*Object->GetName());
			TArray<UObject*> Inners;
			GetObjectsWithOuter(Object, Inners, false);
			for (UObject* Inner : Inners)
			{
				EXPECT_TRUE(Live.Contains(Inner)) << "an inner of " << TCHAR_TO_UTF8(*Object->GetName());
			}
		}
		for (const TCHAR* Name : Names)
		{
			const UObject* Found = StaticFindFirstObject(UObject::StaticClass(), Name);
			EXPECT_TRUE(Found == nullptr || Live.Contains(const_cast<UObject*>(Found))) << "the object named " << TCHAR_TO_UTF8(Name);
		}
	}
}

namespace
{
	/** A collection in which Acting, when it is released, does Act. */
	void CollectWhileActing(UTestPart* Acting, const TFunction<void(UTestPart*)>& Act)
	{
		UTestPart::OnBeginDestroy = [Acting, &Act](UTestPart* Part)
		{
			if (Part == Acting)
			{
				Act(Part);
			}
		};
		Collect();
		UTestPart::OnBeginDestroy = nullptr;
	}
}

// What an object's BeginDestroy does to other objects of the same collection, or puts into them,
// goes with the collection: a revived object is released all the same and leaves the lookups, and
// an object moved into or made in an object being released is released with its outer.
TEST_F(GarbageCollectionTest, WhatAReleaseRevivesOrPutsIntoItsObjectsGoesWithIt)
{
	using FAct = TFunction<void(UTestPart* Dying)>;
	struct FCase
	{
		const char* Name;
		/** Makes what the case needs before the acting object; returns what that object's BeginDestroy does. */
		std::function<FAct(GarbageCollectionTest&, FWeakObjectPtr& Straggler)> Make;
	};
	const FCase Cases[] = {
		{"an object the release told before revived", [](GarbageCollectionTest& T, FWeakObjectPtr& Straggler) -> FAct {
			 UTestPart* Revived = NewObject<UTestPart>(T.Package.Get(), TEXT("Revived"));
			 Straggler = Revived;
			 return [Revived](UTestPart*) { Revived->ClearGarbage(); }; }},
		{"an inner of an object the release told revived", [](GarbageCollectionTest& T, FWeakObjectPtr& Straggler) -> FAct {
			 UTestPart* Outer = NewObject<UTestPart>(T.Package.Get(), TEXT("DyingOuter"));
			 UTestPart* Inner = NewObject<UTestPart>(Outer, TEXT("RevivedInner"));
			 Straggler = Inner;
			 return [Inner](UTestPart*) { Inner->ClearGarbage(); }; }},
		{"an object of the release moved into a kept object and revived", [](GarbageCollectionTest& T, FWeakObjectPtr& Straggler) -> FAct {
			 UTestThing* Kept = T.MakeThing(nullptr, RF_Standalone);
			 UTestPart* Moved = NewObject<UTestPart>(T.Package.Get(), TEXT("MovedOut"));
			 Straggler = Moved;
			 return [Moved, Kept](UTestPart*) {
				 Moved->Rename(nullptr, Kept);
				 Moved->ClearGarbage(); }; }},
		{"a kept object moved into the acting object", [](GarbageCollectionTest& T, FWeakObjectPtr& Straggler) -> FAct {
			 UTestThing* Moved = T.MakeThing(nullptr, RF_Standalone);
			 Moved->Rename(TEXT("MovedIn"));
			 NewObject<UTestPart>(Moved, TEXT("MovedInInner"));
			 Straggler = Moved;
			 return [Moved](UTestPart* Dying) { Moved->Rename(nullptr, Dying); }; }},
		{"an object made in the acting object", [](GarbageCollectionTest&, FWeakObjectPtr& Straggler) -> FAct {
			 return [&Straggler](UTestPart* Dying) { Straggler = NewObject<UTestThing>(Dying, TEXT("MadeInside")); }; }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Collect();
		FWeakObjectPtr Straggler;
		const FAct Act = Case.Make(*this, Straggler);
		CollectWhileActing(NewObject<UTestPart>(Package.Get(), TEXT("Acting")), Act);

		EXPECT_TRUE(Straggler.GetEvenIfUnreachable() == nullptr && Straggler.IsStale()) << "released with the collection";
		ExpectEveryListLeadsToLiveObjects({TEXT("Acting"), TEXT("Revived"), TEXT("RevivedInner"), TEXT("MovedOut"), TEXT("MovedIn"), TEXT("MovedInInner"), TEXT("MadeInside")});
	}
}

// What a release's telling leaves kept (a root, or a live object that names it) survives the release,
// and so does its outer: nothing kept points at freed memory, in this collection or the next.
TEST_F(GarbageCollectionTest, WhatAReleaseLeavesKeptSurvivesItWithItsOuter)
{
	using FAct = TFunction<void(UTestPart* Dying)>;
	struct FCase
	{
		const char* Name;
		/** Makes what the case needs; returns what the acting object's BeginDestroy does, and sets Kept and how to let it go. */
		std::function<FAct(GarbageCollectionTest&, FWeakObjectPtr& Kept, TFunction<void()>& LetGo)> Make;
	};
	const FCase Cases[] = {
		{"a rooted object moved into the acting object", [](GarbageCollectionTest& T, FWeakObjectPtr& Kept, TFunction<void()>& LetGo) -> FAct {
			 UTestThing* Rooted = T.MakeThing();
			 Rooted->Rename(TEXT("RootedMovedIn"));
			 NewObject<UTestPart>(Rooted, TEXT("RootedMovedInInner"));
			 Rooted->AddToRoot();
			 Kept = Rooted;
			 LetGo = [Rooted]() { Rooted->RemoveFromRoot(); };
			 return [Rooted](UTestPart* Dying) { Rooted->Rename(nullptr, Dying); }; }},
		{"an object the release told, revived and stored in a kept object", [](GarbageCollectionTest& T, FWeakObjectPtr& Kept, TFunction<void()>& LetGo) -> FAct {
			 UTestThing* Holder = T.MakeThing(nullptr, RF_Standalone);
			 UTestPart* Revived = NewObject<UTestPart>(T.Package.Get(), TEXT("RevivedKept"));
			 Kept = Revived;
			 LetGo = [Holder]() { Holder->ClearFlags(RF_Standalone); };
			 return [Revived, Holder](UTestPart*) {
				 Revived->ClearGarbage();
				 Holder->Part = Revived; }; }},
		{"an object made in the acting object and stored in a kept object", [](GarbageCollectionTest& T, FWeakObjectPtr& Kept, TFunction<void()>& LetGo) -> FAct {
			 UTestThing* Holder = T.MakeThing(nullptr, RF_Standalone);
			 LetGo = [Holder]() { Holder->ClearFlags(RF_Standalone); };
			 return [Holder, &Kept](UTestPart* Dying) {
				 Holder->Part = NewObject<UTestPart>(Dying, TEXT("MadeKept"));
				 Kept = Holder->Part.Get(); }; }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Collect();
		FWeakObjectPtr Kept;
		TFunction<void()> LetGo;
		const FAct Act = Case.Make(*this, Kept, LetGo);
		CollectWhileActing(NewObject<UTestPart>(Package.Get(), TEXT("ActingKeeper")), Act);

		ASSERT_FALSE(IsReleased(Kept)) << "kept, so not freed";
		EXPECT_TRUE(IsValid(Kept.GetEvenIfUnreachable()));
		ExpectEveryListLeadsToLiveObjects({TEXT("ActingKeeper"), TEXT("RootedMovedIn"), TEXT("RootedMovedInInner"), TEXT("RevivedKept"), TEXT("MadeKept")});
		// The next collection walks from what keeps it, through its outer.
		Collect();
		ASSERT_FALSE(IsReleased(Kept));
		ExpectEveryListLeadsToLiveObjects({TEXT("ActingKeeper"), TEXT("RootedMovedIn"), TEXT("RevivedKept"), TEXT("MadeKept")});
		LetGo();
		Collect();
		EXPECT_TRUE(IsReleased(Kept)) << "released once its keeper lets go";
		ExpectEveryListLeadsToLiveObjects({TEXT("ActingKeeper"), TEXT("RootedMovedIn"), TEXT("RevivedKept"), TEXT("MadeKept")});
	}
}

namespace
{
	/** An int property that counts its destructions, to tell whether its owner freed it. */
	class FCountedProperty final : public FIntProperty
	{
	public:
		using FIntProperty::FIntProperty;
		virtual ~FCountedProperty() override { ++Freed; }
		static inline int32 Freed = 0;
	};
}

// A rebuild retires a class's own properties and drops its functions: the functions' parameters go
// with the functions, the retired properties with the class.
TEST_F(GarbageCollectionTest, ReleasedTypesFreeTheirPropertiesRetiredOnesIncluded)
{
	FCountedProperty::Freed = 0;
	UClass* Generated = NewObject<UClass>(Package.Get(), TEXT("GC_Rebuilt_C"), RF_Public);
	Generated->SetSuperStruct(UTestThing::StaticClass());
	Generated->AddCppProperty(new FCountedProperty(Generated, TEXT("Health")));
	UFunction* Heal = NewObject<UFunction>(Generated, TEXT("Heal"), RF_Public);
	Heal->AddCppProperty(new FCountedProperty(Heal, TEXT("Amount")));
	Heal->AddCppProperty(new FCountedProperty(Heal, TEXT("ReturnValue")));
	Heal->StaticLink(true);
	Generated->AddFunction(Heal);
	Generated->StaticLink(true);
	TStrongObjectPtr<UClass> Held(Generated);
	const FWeakObjectPtr WeakHeal(Heal);

	Generated->PurgeClass(false);
	Collect();
	ASSERT_TRUE(IsReleased(WeakHeal));
	EXPECT_EQ(FCountedProperty::Freed, 2) << "the dropped function's parameters";

	const FWeakObjectPtr WeakClass(Generated);
	Held.Reset();
	Collect();
	ASSERT_TRUE(IsReleased(WeakClass));
	EXPECT_EQ(FCountedProperty::Freed, 3) << "the property the rebuild retired";
}

TEST_F(FBlueprintGraphTest, CompiledBlueprintSurvivesCollectionsUnchanged)
{
	UEdGraph* Graph = EventGraph();
	UK2Node_Event* BeginPlay = SpawnEvent(Graph, TEXT("ReceiveBeginPlay"));
	UEdGraphNode* Previous = BeginPlay;
	for (int32 Index = 0; Index < 20; ++Index)
	{
		UK2Node_CallFunction* Print = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 300 * (Index + 1), 0);
		ASSERT_TRUE(Schema()->TryCreateConnection(Pin(Previous, TEXT("then")), Pin(Print, TEXT("execute"))));
		Previous = Print;
	}
	FCompilerResultsLog FirstLog;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &FirstLog);
	const FString Before = SorvanTestGraphs::ExportWholeGraph(Graph);
	const FWeakObjectPtr GeneratedClass(Blueprint->GeneratedClass);

	for (int32 Round = 0; Round < 3; ++Round)
	{
		Collect();
		FCompilerResultsLog Log;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
		EXPECT_EQ(Log.NumErrors, 0);
	}
	Collect();

	EXPECT_TEXT_EQ(SorvanTestGraphs::ExportWholeGraph(Graph), Before);
	EXPECT_EQ(GeneratedClass.Get(), Blueprint->GeneratedClass);
	EXPECT_NE(Blueprint->GeneratedClass->GetDefaultObject(false), nullptr);
	EXPECT_EQ(Graph->Nodes.Num(), 21);
}

TEST_F(FBlueprintGraphTest, DeletedNodesStayWhileUndoCanBringThemBack)
{
	UEdGraph* Graph = EventGraph();
	UK2Node_Event* BeginPlay = SpawnEvent(Graph, TEXT("ReceiveBeginPlay"));
	UK2Node_CallFunction* Print = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 300, 0);
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(BeginPlay, TEXT("then")), Pin(Print, TEXT("execute"))));
	Pin(Print, TEXT("InString"))->DefaultValue = TEXT("Kept by the history");
	const FString Before = SorvanTestGraphs::ExportWholeGraph(Graph);
	const FWeakObjectPtr Deleted(Print);
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Delete")));
		FBlueprintEditorUtils::RemoveNode(Blueprint, Print, true);
	}
	Collect();
	ASSERT_FALSE(IsReleased(Deleted));

	ASSERT_TRUE(GEditor->UndoTransaction());
	Collect();
	EXPECT_TEXT_EQ(SorvanTestGraphs::ExportWholeGraph(Graph), Before);
	EXPECT_TRUE(AreLinked(Pin(BeginPlay, TEXT("then")), Pin(Print, TEXT("execute"))));

	ASSERT_TRUE(GEditor->RedoTransaction());
	GEditor->ResetTransaction(FText::FromString(TEXT("Test")));
	Collect();
	EXPECT_TRUE(IsReleased(Deleted));
	EXPECT_TRUE(Pin(BeginPlay, TEXT("then"))->LinkedTo.IsEmpty());
}

TEST_F(FBlueprintGraphTest, ACollectionUnlinksReleasedNodesFromLiveOnes)
{
	UEdGraph* Graph = EventGraph();
	UK2Node_Event* BeginPlay = SpawnEvent(Graph, TEXT("ReceiveBeginPlay"));
	UK2Node_CallFunction* Kept = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 300, 0);
	UK2Node_CallFunction* Dropped = SpawnCall(Graph, TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 600, 0);
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(BeginPlay, TEXT("then")), Pin(Kept, TEXT("execute"))));
	ASSERT_TRUE(Schema()->TryCreateConnection(Pin(Kept, TEXT("then")), Pin(Dropped, TEXT("execute"))));
	// Rebuilding trashes the old pins; the collection releases them while the new ones keep the links.
	Kept->ReconstructNode();
	// Taken out of the graph with its links left in place: only the released node's pins may go.
	Graph->RemoveNode(Dropped, false);
	const FWeakObjectPtr DroppedWeak(Dropped);

	Collect();

	EXPECT_TRUE(IsReleased(DroppedWeak));
	EXPECT_TRUE(Pin(Kept, TEXT("then"))->LinkedTo.IsEmpty());
	EXPECT_TRUE(AreLinked(Pin(BeginPlay, TEXT("then")), Pin(Kept, TEXT("execute"))));
}

// The by-class walks read an index the object world keeps beside its object list; after every kind
// of change both must list the same objects in the same (creation) order.
TEST_F(GarbageCollectionTest, WalksOfOneClassListWhatTheWholeObjectListHolds)
{
	UClass* Runtime = NewObject<UClass>(Package.Get(), TEXT("GC_Indexed_C"), RF_Public);
	Runtime->SetSuperStruct(UTestThing::StaticClass());
	Runtime->Bind();
	Runtime->StaticLink(true);
	// The whole list's slots hold what a walk over every object meets, which comes in creation order.
	const auto WalkWholeList = [](const UClass* Class, bool bDerived)
	{
		TArray<UObject*> Found;
		for (TObjectIterator<UObject> It(RF_NoFlags); It; ++It)
		{
			if (bDerived ? It->IsA(Class) : It->GetClass() == Class)
			{
				Found.Add(*It);
			}
		}
		TArray<UObject*> InSlots;
		for (int32 Index = 0; Index < UE::CoreUObject::Private::GetObjectArrayNum(); ++Index)
		{
			UObject* Object = UE::CoreUObject::Private::GetObjectAtIndex(Index);
			if (Object && !Object->IsGarbage() && (bDerived ? Object->IsA(Class) : Object->GetClass() == Class))
			{
				InSlots.Add(Object);
			}
		}
		TArray<UObject*> Walked = Found;
		Walked.Sort();
		InSlots.Sort();
		EXPECT_EQ(Walked, InSlots) << "the walk over every object meets what the slots hold";
		return Found;
	};
	const auto ExpectSameWalks = [&](const char* Step)
	{
		SCOPED_TRACE(Step);
		for (const UClass* Class : TArray<const UClass*>{UTestThing::StaticClass(), UTestThingChild::StaticClass(), Runtime})
		{
			for (const bool bDerived : {true, false})
			{
				TArray<UObject*> Iterated;
				for (TObjectIterator<UObject> It(const_cast<UClass*>(Class), RF_NoFlags, bDerived); It; ++It)
				{
					Iterated.Add(*It);
				}
				TArray<UObject*> Gathered;
				GetObjectsOfClass(Class, Gathered, bDerived, RF_NoFlags);
				const TArray<UObject*> Expected = WalkWholeList(Class, bDerived);
				EXPECT_EQ(Iterated, Expected) << TCHAR_TO_UTF8(*Class->GetName()) << (bDerived ? " and subclasses" : "");
				EXPECT_EQ(Gathered, Expected) << TCHAR_TO_UTF8(*Class->GetName()) << (bDerived ? " and subclasses" : "");
			}
		}
	};
	TArray<UObject*> Made;
	for (int32 Index = 0; Index < 6; ++Index)
	{
		Made.Add(MakeThing());
		Made.Add(NewObject<UTestThingChild>(Package.Get()));
		Made.Add(NewObject<UObject>(Package.Get(), Runtime));
	}
	ExpectSameWalks("made");
	Made[0]->Rename(TEXT("Moved"), Made[1]);
	Made[4]->Rename(TEXT("Renamed"));
	ExpectSameWalks("renamed and moved to another outer");
	Made[2]->MarkAsGarbage();
	Made[3]->MarkAsGarbage();
	ExpectSameWalks("marked as garbage");
	Made[3]->ClearGarbage();
	ExpectSameWalks("brought back");
	TStrongObjectPtr<UClass> KeepClass(Runtime);
	TArray<TStrongObjectPtr<UObject>> Kept;
	for (int32 Index = 5; Index < Made.Num(); Index += 2)
	{
		Kept.Emplace(Made[Index]);
	}
	Collect();
	ExpectSameWalks("collected");
	Runtime->SetSuperStruct(UObject::StaticClass());
	ExpectSameWalks("reparented");
	Made.Reset();
	Kept.Reset();
	KeepClass.Reset();
	Collect();
	ExpectSameWalks("class and its objects released");
}

// What a session makes and lets go of leaves no trace in the object list: a released object's slot
// goes to a later object, so the list (and every walk over it) stays as long as what lives. Weak
// pointers to the released objects stay null, and every walk still meets objects in creation order.
TEST_F(GarbageCollectionTest, ReleasedSlotsGoToLaterObjectsAndWalksKeepCreationOrder)
{
	const auto MakeAndCollect = [this](int32 Count)
	{
		TArray<TWeakObjectPtr<UTestThing>> Weak;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Weak.Add(MakeThing());
		}
		Collect();
		return Weak;
	};
	MakeAndCollect(1000);
	const int32 Slots = UE::CoreUObject::Private::GetObjectArrayNum();
	TArray<TWeakObjectPtr<UTestThing>> Released;
	for (int32 Round = 0; Round < 20; ++Round)
	{
		Released = MakeAndCollect(1000);
	}
	EXPECT_EQ(UE::CoreUObject::Private::GetObjectArrayNum(), Slots) << "20,000 objects made and released";

	// Survivors, with later objects taking the slots of released ones between them.
	TArray<UObject*> Survivors;
	TArray<TStrongObjectPtr<UObject>> Kept;
	for (int32 Index = 0; Index < 30; ++Index)
	{
		UObject* Made = Index % 3 == 0 ? (UObject*)NewObject<UTestThingChild>(Package.Get()) : (UObject*)MakeThing();
		if (Index % 2 == 0)
		{
			Survivors.Add(Made);
			Kept.Emplace(Made);
		}
	}
	Collect();
	const TArray<TWeakObjectPtr<UTestThing>> ReleasedLast = Released;
	for (int32 Index = 0; Index < 10; ++Index)
	{
		UObject* Made = Index % 3 == 0 ? (UObject*)NewObject<UTestThingChild>(Package.Get()) : (UObject*)MakeThing();
		Survivors.Add(Made);
		Kept.Emplace(Made);
	}
	EXPECT_EQ(UE::CoreUObject::Private::GetObjectArrayNum(), Slots);
	for (const TWeakObjectPtr<UTestThing>& Weak : ReleasedLast)
	{
		EXPECT_TRUE(IsReleased(Weak.GetWeakPtr()));
	}
	const auto Walked = [](UClass* Class, bool bDerived)
	{
		TArray<UObject*> Found;
		for (TObjectIterator<UObject> It(Class, RF_NoFlags, bDerived); It; ++It)
		{
			Found.Add(*It);
		}
		return Found;
	};
	const auto OfClass = [&Survivors](const UClass* Class, bool bDerived)
	{
		return Survivors.FilterByPredicate([Class, bDerived](const UObject* Object) { return bDerived ? Object->IsA(Class) : Object->GetClass() == Class; });
	};
	const auto Mine = [this](const TArray<UObject*>& Objects) { return Objects.FilterByPredicate([this](const UObject* Object) { return Object->GetOuter() == Package.Get(); }); };
	EXPECT_EQ(Mine(Walked(UObject::StaticClass(), true)), Survivors) << "every object";
	EXPECT_EQ(Mine(Walked(UTestThing::StaticClass(), true)), OfClass(UTestThing::StaticClass(), true)) << "a class and its subclasses";
	EXPECT_EQ(Mine(Walked(UTestThing::StaticClass(), false)), OfClass(UTestThing::StaticClass(), false)) << "one class";
	TArray<UObject*> Gathered;
	GetObjectsOfClass(UTestThingChild::StaticClass(), Gathered, false, RF_NoFlags);
	EXPECT_EQ(Mine(Gathered), OfClass(UTestThingChild::StaticClass(), false));

	// A walk over every object that a collection interrupts goes on after the object it met last, also
	// when the collection released more objects than live and so compacted the creation order.
	const int32 MoreThanLive = CountObjects() + 1000;
	TArray<UObject*> Interrupted;
	for (TObjectIterator<UObject> It(RF_NoFlags); It; ++It)
	{
		if (It->GetOuter() == Package.Get())
		{
			Interrupted.Add(*It);
			if (Interrupted.Num() == 5)
			{
				MakeAndCollect(MoreThanLive);
			}
		}
	}
	EXPECT_EQ(Interrupted, Survivors);
}

// A compile has the Blueprint's add-node menu entry rebuilt at the next look-up of the menu. The
// spawners that rebuild replaces are released at the host's next tick; before, each compile left its
// whole entry behind for the collector.
TEST_F(FBlueprintGraphTest, RepeatedCompilesLeaveTheObjectCountFlat)
{
	for (int32 Index = 0; Index < 10; ++Index)
	{
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(*FString::Printf(TEXT("Count_%d"), Index)), MakeType(UEdGraphSchema_K2::PC_Int), TEXT("0")));
	}
	SpawnCall(EventGraph(), TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"), 300, 0);
	FBlueprintActionDatabase::Get().GetAllActions();
	const auto CompileOnce = [this]()
	{
		FCompilerResultsLog Log;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
		EXPECT_EQ(Log.NumErrors, 0);
		FBlueprintActionDatabase::Get().GetAllActions();
		TickBetweenRequests();
	};
	CompileOnce();
	Collect();
	const int32 Objects = CountObjects();
	const int32 LiveObjects = CountLiveObjects();
	const int32 Spawners = FBlueprintActionDatabase::Get().GetNumActions();

	for (int32 Round = 0; Round < 20; ++Round)
	{
		CompileOnce();
	}

	EXPECT_EQ(CountLiveObjects(), LiveObjects);
	EXPECT_EQ(FBlueprintActionDatabase::Get().GetNumActions(), Spawners);
	// What is left for the collector (the replaced class default object and functions) it releases.
	Collect();
	EXPECT_EQ(CountObjects(), Objects);
	int32 LiveSpawners = 0;
	for (TObjectIterator<UBlueprintNodeSpawner> It(RF_NoFlags); It; ++It)
	{
		++LiveSpawners;
	}
	EXPECT_EQ(LiveSpawners, Spawners) << "every live spawner is listed by the database";

	// Compiles without a look-up in between make no spawners at all; the next look-up rebuilds the entry once.
	for (int32 Round = 0; Round < 3; ++Round)
	{
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
	}
	int32 SpawnersAfterCompiles = 0;
	for (TObjectIterator<UBlueprintNodeSpawner> It(RF_NoFlags); It; ++It)
	{
		++SpawnersAfterCompiles;
	}
	EXPECT_EQ(SpawnersAfterCompiles, Spawners);
}

// A handler may walk a list of spawners, or hold the one it found, while the compile it causes
// rebuilds the entry: those stay usable (a collection included) until the request is over.
TEST_F(FBlueprintGraphTest, SpawnersHeldThroughACompileStayUsableUntilTheNextTick)
{
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Speed")), MakeType(UEdGraphSchema_K2::PC_Real), TEXT("600.0")));
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	const FBlueprintActionDatabase::FActionList* Entry = FBlueprintActionDatabase::Get().GetAllActions().Find(Blueprint);
	ASSERT_NE(Entry, nullptr);
	const FBlueprintActionDatabase::FActionList Held = *Entry;
	UBlueprintNodeSpawner* Getter = nullptr;
	for (UBlueprintNodeSpawner* Spawner : Held)
	{
		Getter = Spawner->PrimeDefaultUiSpec().MenuName.ToString() == TEXT("Get Speed") ? Spawner : Getter;
	}
	ASSERT_NE(Getter, nullptr);
	TArray<FWeakObjectPtr> Weak;
	for (UBlueprintNodeSpawner* Spawner : Held)
	{
		Weak.Emplace(Spawner);
	}

	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	ASSERT_EQ(FBlueprintActionDatabase::Get().GetAllActions().Find(Blueprint)->Num(), Held.Num()) << "the look-up after the compile rebuilt the entry";
	EXPECT_NE(FBlueprintActionDatabase::Get().GetAllActions().Find(Blueprint)->GetData()[0], Held[0]);
	Collect();

	for (const FWeakObjectPtr& Spawner : Weak)
	{
		EXPECT_TRUE(IsValid(Spawner.Get()));
	}
	EXPECT_TEXT_EQ(Getter->PrimeDefaultUiSpec().MenuName.ToString(), TEXT("Get Speed"));
	UEdGraphNode* Placed = Getter->Invoke(EventGraph(), FBindingSet(), FVector2D(0.0, 400.0));
	ASSERT_NE(Placed, nullptr);
	EXPECT_NE(Getter->GetTemplateNode(), nullptr);
	EXPECT_TRUE(EventGraph()->Nodes.Contains(Placed));

	TickBetweenRequests();

	for (const FWeakObjectPtr& Spawner : Weak)
	{
		EXPECT_TRUE(IsReleased(Spawner));
	}
	const FBlueprintActionDatabase::FActionList* Rebuilt = FBlueprintActionDatabase::Get().GetAllActions().Find(Blueprint);
	ASSERT_NE(Rebuilt, nullptr);
	EXPECT_EQ(Rebuilt->Num(), Held.Num());
	for (UBlueprintNodeSpawner* Spawner : *Rebuilt)
	{
		EXPECT_TRUE(IsValid(Spawner));
	}
	Collect();
	EXPECT_TRUE(EventGraph()->Nodes.Contains(Placed)) << "the node a released spawner placed is the graph's";
	FCompilerResultsLog Log;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
	EXPECT_EQ(Log.NumErrors, 0);
}

// Compiles with a live object of the class, through an edit, its undo and its redo, with the ticks
// and collections between them: the object is rebuilt each time and keeps its values.
TEST_F(FBlueprintGraphTest, LiveInstancesKeepTheirValuesThroughCompilesUndoAndRedo)
{
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Health")), MakeType(UEdGraphSchema_K2::PC_Int), TEXT("0")));
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	UPackage* Package = Blueprint->GetPackage();
	// Kept as an asset is: a collection keeps it, and the rebuilt one takes its flags.
	const UObject* const First = NewObject<UObject>(Package, Blueprint->GeneratedClass, TEXT("Live"), RF_Public | RF_Standalone);
	const auto Live = [Package]() { return StaticFindObjectFast(nullptr, Package, FName(TEXT("Live"))); };
	const auto HealthOf = [](UObject* Object)
	{
		const FIntProperty* Health = CastField<FIntProperty>(Object->GetClass()->FindPropertyByName(FName(TEXT("Health"))));
		return Health ? Health->GetPropertyValue_InContainer(Object) : -1;
	};
	const auto SetHealth = [](UObject* Object, int32 Value)
	{
		const FIntProperty* Health = CastField<FIntProperty>(Object->GetClass()->FindPropertyByName(FName(TEXT("Health"))));
		ASSERT_NE(Health, nullptr);
		Health->SetPropertyValue_InContainer(Object, Value);
	};
	SetHealth(Live(), 42);
	const auto CompileAndTick = [this]()
	{
		FCompilerResultsLog Log;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
		EXPECT_EQ(Log.NumErrors, 0);
		TickBetweenRequests();
		Collect();
	};
	const auto HasArmor = [&Live]() { return Live()->GetClass()->FindPropertyByName(FName(TEXT("Armor"))) != nullptr; };

	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Add Armor")));
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Armor")), MakeType(UEdGraphSchema_K2::PC_Int), TEXT("5")));
	}
	CompileAndTick();
	ASSERT_NE(Live(), nullptr);
	EXPECT_NE(Live(), First) << "rebuilt for the new layout";
	EXPECT_EQ(Live()->GetClass(), Blueprint->GeneratedClass);
	EXPECT_EQ(HealthOf(Live()), 42);
	EXPECT_TRUE(HasArmor());

	for (const bool bUndo : {true, false, true})
	{
		SCOPED_TRACE(bUndo ? "undo" : "redo");
		ASSERT_TRUE(bUndo ? GEditor->UndoTransaction() : GEditor->RedoTransaction());
		CompileAndTick();
		ASSERT_NE(Live(), nullptr);
		EXPECT_EQ(HealthOf(Live()), 42);
		EXPECT_EQ(HasArmor(), !bUndo);
	}
	Live()->ClearFlags(RF_Standalone);
}

// A rebuild retires the class's properties. They are freed at the next tick, unless a subclass's
// layout still links them or an undo record still holds a value they lay out; then they go at the
// first tick after that is gone. Before, every rebuild's properties stayed until the class went.
TEST_F(FBlueprintGraphTest, RetiredPropertiesGoAtTheNextTickOnceNothingReadsThem)
{
	struct FCase
	{
		const char* Name;
		/** Makes what still reads the class's properties; returns the step that lets go of it (empty: nothing does). */
		std::function<TFunction<void()>(UClass* Rebuilt)> Hold;
	};
	const FCase Cases[] = {
		{"nothing reads them", [](UClass*) { return TFunction<void()>(); }},
		{"a subclass links them", [](UClass* Rebuilt) {
			 UClass* Subclass = NewObject<UClass>(GetTransientPackage(), NAME_None, RF_Public);
			 Subclass->SetSuperStruct(Rebuilt);
			 Subclass->Bind();
			 Subclass->StaticLink(true);
			 return TFunction<void()>([Subclass]() { Subclass->MarkAsGarbage(); Collect(); }); }},
		{"an undo record holds a value", [](UClass* Rebuilt) {
			 UObject* Recorded = NewObject<UObject>(GetTransientPackage(), Rebuilt, NAME_None, RF_Transactional);
			 {
				 FScopedTransaction Transaction(FText::FromString(TEXT("Change")));
				 Recorded->Modify();
			 }
			 return TFunction<void()>([]() { GEditor->ResetTransaction(FText::FromString(TEXT("Test"))); }); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Collect(); // the previous case's class goes now, not in this case's count
		FCountedProperty::Freed = 0;
		UClass* Rebuilt = NewObject<UClass>(Blueprint->GetPackage(), NAME_None, RF_Public);
		TStrongObjectPtr<UClass> Held(Rebuilt);
		Rebuilt->SetSuperStruct(UObject::StaticClass());
		Rebuilt->Bind();
		Rebuilt->AddCppProperty(new FCountedProperty(Rebuilt, TEXT("Health")));
		Rebuilt->StaticLink(true);
		const TFunction<void()> LetGo = Case.Hold(Rebuilt);

		Rebuilt->PurgeClass(false);
		Rebuilt->AddCppProperty(new FCountedProperty(Rebuilt, TEXT("Health")));
		Rebuilt->StaticLink(true);
		TickBetweenRequests();

		EXPECT_EQ(FCountedProperty::Freed, LetGo ? 0 : 1);
		if (LetGo)
		{
			LetGo();
			TickBetweenRequests();
			EXPECT_EQ(FCountedProperty::Freed, 1);
		}
		EXPECT_NE(Rebuilt->FindPropertyByName(FName(TEXT("Health"))), nullptr) << "the rebuilt layout stays";
	}
}

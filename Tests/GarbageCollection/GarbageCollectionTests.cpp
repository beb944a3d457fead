#include "../BlueprintGraph/BlueprintGraphTestFixture.h"
#include "../CoreUObject/TestTypes.h"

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

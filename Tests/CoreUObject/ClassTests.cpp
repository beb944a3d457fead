/*
 * Exercises the reflection layer through its public calls: it looks up classes, functions,
 * properties and enums by path, builds classes at run time from loose properties and rebuilds them
 * after a purge, and loads catalogue text from JSON strings or the default directory. The
 * fixture's SetUp calls EnsureObjectWorld before every test, so each path lookup relies on that
 * world being present. The run-time tests follow one order: set the super struct, add properties,
 * Bind, then StaticLink, and only then ask for the default object or make instances. The loading
 * tests check both the returned flag and the wording of the error text.
 */
#include "TestTypes.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
	// Looks a class up by its full path with no outer. A path that matches nothing yields null, so
	// the first test asserts on every result before it uses any of them.
	UClass* FindClass(const TCHAR* Path)
	{
		return FindObject<UClass>(nullptr, Path);
	}

	// Collects property names in iterator order. The two flags decide whether super-struct
	// properties and deprecated properties are included, so one helper gives both the full list
	// and the own-only lists.
	TArray<FString> OwnPropertyNames(const UStruct* Struct, EFieldIteratorFlags::SuperClassFlags Super, EFieldIteratorFlags::DeprecatedPropertyFlags Deprecated)
	{
		TArray<FString> Names;
		for (TFieldIterator<FProperty> It(Struct, Super, Deprecated); It; ++It)
		{
			Names.Add(It->GetName());
		}
		return Names;
	}
}

// The fixture runs EnsureObjectWorld before every test, so within one run it is called many times
// over the same world.
class ClassTest : public ::testing::Test
{
protected:
	void SetUp() override { EnsureObjectWorld(); }
};

TEST_F(ClassTest, CatalogueClassesHaveTheEngineHierarchyFlagsAndMetadata)
{
	UClass* Actor = FindClass(TEXT("/Script/Engine.Actor"));
	UClass* Character = FindClass(TEXT("/Script/Engine.Character"));
	UClass* Mesh = FindClass(TEXT("/Script/Engine.StaticMeshComponent"));
	UClass* Scene = FindClass(TEXT("/Script/Engine.SceneComponent"));
	UClass* Widget = FindClass(TEXT("/Script/UMG.UserWidget"));
	UClass* AIController = FindClass(TEXT("/Script/AIModule.AIController"));
	// One assertion covers all six lookups, because the checks below dereference every one of
	// these pointers.
	ASSERT_TRUE(Actor && Character && Mesh && Scene && Widget && AIController);
	EXPECT_TRUE(Character->IsChildOf(Actor));
	EXPECT_TRUE(Mesh->IsChildOf(Scene));
	// IsChildOf follows the super chain in one direction only. Actor is not expected to sit below
	// SceneComponent, so this check is false.
	EXPECT_FALSE(Actor->IsChildOf(Scene));
	EXPECT_TRUE(AIController->IsChildOf(FindClass(TEXT("/Script/Engine.Controller"))));
	EXPECT_TRUE(Actor->HasAnyClassFlags(CLASS_Native));
	EXPECT_TRUE(FindClass(TEXT("/Script/Engine.PrimitiveComponent"))->HasAnyClassFlags(CLASS_Abstract));
	EXPECT_TRUE(Mesh->HasMetaData(TEXT("BlueprintSpawnableComponent")));
	EXPECT_TEXT_EQ(FindClass(TEXT("/Script/Engine.CapsuleComponent"))->GetMetaData(TEXT("DisplayName")), TEXT("Capsule Collision"));
	// GetPrefixCPP gives the letter alone, while GetNameCPP joins prefix and name. For example,
	// "A" plus "Character" gives ACharacter; component classes take "U".
	EXPECT_TEXT_EQ(Actor->GetPrefixCPP(), FString(TEXT("A")));
	EXPECT_TEXT_EQ(Character->GetNameCPP(), TEXT("ACharacter"));
	EXPECT_TEXT_EQ(Mesh->GetNameCPP(), TEXT("UStaticMeshComponent"));

	TArray<UClass*> Derived;
	// GetDerivedClasses fills Derived with the subclasses of ShapeComponent. The count of 3 pins
	// the set to exactly the three shapes named, so any further subclass in the catalogue fails
	// this test.
	GetDerivedClasses(FindClass(TEXT("/Script/Engine.ShapeComponent")), Derived);
	TArray<FString> Names;
	for (UClass* Class : Derived)
	{
		Names.Add(Class->GetName());
	}
	EXPECT_TEXT_CONTAINS(Names, TEXT("CapsuleComponent"));
	EXPECT_TEXT_CONTAINS(Names, TEXT("BoxComponent"));
	EXPECT_TEXT_CONTAINS(Names, TEXT("SphereComponent"));
	EXPECT_EQ(Names.Num(), 3);

	// A search by short name with NativeFirst is expected to land on the same object as the
	// full-path lookup.
	EXPECT_EQ(StaticFindFirstObject(UClass::StaticClass(), TEXT("Pawn"), EFindFirstObjectOptions::NativeFirst), FindClass(TEXT("/Script/Engine.Pawn")));
}

TEST_F(ClassTest, CatalogueFunctionsCarryParametersFlagsAndDefaults)
{
	UClass* System = FindClass(TEXT("/Script/Engine.KismetSystemLibrary"));
	ASSERT_NE(System, nullptr);
	// The lowercase name "printstring" is expected to find the function, so function lookup
	// ignores letter case.
	UFunction* Print = System->FindFunctionByName(TEXT("printstring"));
	ASSERT_NE(Print, nullptr);
	EXPECT_TRUE(Print->HasAllFunctionFlags(FUNC_Static | FUNC_BlueprintCallable | FUNC_Native | FUNC_Public));
	EXPECT_FALSE(Print->HasAnyFunctionFlags(FUNC_BlueprintPure));
	// A parameter's default value is kept as metadata under "CPP_Default_" followed by the
	// parameter name, here InString.
	EXPECT_TEXT_EQ(Print->GetMetaData(TEXT("CPP_Default_InString")), TEXT("Hello"));
	EXPECT_TEXT_EQ(Print->GetMetaData(TEXT("Category")), TEXT("Development"));
	TArray<FString> Params;
	// Iterating a function's fields walks its parameters, and every one of them is expected to
	// carry CPF_Parm.
	for (TFieldIterator<FProperty> It(Print); It; ++It)
	{
		Params.Add(It->GetName());
		EXPECT_TRUE(It->HasAnyPropertyFlags(CPF_Parm));
	}
	// The expected list fixes both the parameter names and their declaration order.
	EXPECT_TEXT_EQ(Params, TArray<FString>({TEXT("WorldContextObject"), TEXT("InString"), TEXT("bPrintToScreen"), TEXT("bPrintToLog"), TEXT("TextColor"), TEXT("Duration"), TEXT("Key")}));

	UFunction* SetLocation = FindClass(TEXT("/Script/Engine.Actor"))->FindFunctionByName(TEXT("K2_SetActorLocation"));
	ASSERT_NE(SetLocation, nullptr);
	FProperty* Sweep = SetLocation->FindPropertyByName(TEXT("SweepHitResult"));
	ASSERT_NE(Sweep, nullptr);
	EXPECT_TRUE(Sweep->HasAnyPropertyFlags(CPF_OutParm));
	EXPECT_NE(CastField<FStructProperty>(Sweep), nullptr);
	// The return value is itself a property that carries both ReturnParm and OutParm. Together
	// with the SweepHitResult out parameter, this is expected to set FUNC_HasOutParms on the
	// function.
	FProperty* Return = SetLocation->GetReturnProperty();
	ASSERT_NE(Return, nullptr);
	EXPECT_TRUE(Return->HasAllPropertyFlags(CPF_ReturnParm | CPF_OutParm));
	EXPECT_NE(CastField<FBoolProperty>(Return), nullptr);
	EXPECT_TRUE(SetLocation->HasAnyFunctionFlags(FUNC_HasOutParms));
	EXPECT_TEXT_EQ(SetLocation->GetMetaData(TEXT("DisplayName")), TEXT("SetActorLocation"));

	UFunction* Add = FindClass(TEXT("/Script/Engine.KismetMathLibrary"))->FindFunctionByName(TEXT("Add_VectorVector"));
	ASSERT_NE(Add, nullptr);
	EXPECT_TRUE(Add->HasAllFunctionFlags(FUNC_BlueprintPure | FUNC_BlueprintCallable | FUNC_Static));
	UFunction* BeginPlay = FindClass(TEXT("/Script/Engine.Actor"))->FindFunctionByName(TEXT("ReceiveBeginPlay"));
	ASSERT_NE(BeginPlay, nullptr);
	EXPECT_TRUE(BeginPlay->HasAllFunctionFlags(FUNC_BlueprintEvent | FUNC_Event));
	// ReceiveBeginPlay is expected to be a blueprint event that has no native body flag.
	EXPECT_FALSE(BeginPlay->HasAnyFunctionFlags(FUNC_Native));

	UFunction* Inherited = FindClass(TEXT("/Script/Engine.Character"))->FindFunctionByName(TEXT("K2_GetActorLocation"));
	EXPECT_NE(Inherited, nullptr) << "functions are found through the super chain";
	// ExcludeSuper limits the search to the class's own functions. K2_GetActorLocation is declared
	// above Character, so the search gives null here.
	EXPECT_EQ(FindClass(TEXT("/Script/Engine.Character"))->FindFunctionByName(TEXT("K2_GetActorLocation"), EIncludeSuperFlag::ExcludeSuper), nullptr);

	int32 Callable = 0;
	// TObjectIterator walks every live UFunction, so the count spans all loaded classes. The bound
	// of 300 only checks that the catalogue is broadly populated.
	for (TObjectIterator<UFunction> It; It; ++It)
	{
		Callable += It->HasAnyFunctionFlags(FUNC_BlueprintCallable) ? 1 : 0;
	}
	EXPECT_GT(Callable, 300);
}

TEST_F(ClassTest, PropertiesCarryFlagsMetadataAndAreFoundWithoutLetterCase)
{
	UClass* Movement = FindClass(TEXT("/Script/Engine.CharacterMovementComponent"));
	ASSERT_NE(Movement, nullptr);
	FProperty* Speed = Movement->FindPropertyByName(TEXT("maxwalkspeed"));
	ASSERT_NE(Speed, nullptr);
	EXPECT_TRUE(Speed->HasAllPropertyFlags(CPF_Edit | CPF_BlueprintVisible));
	EXPECT_TEXT_EQ(Speed->GetMetaData(TEXT("Category")), TEXT("Character Movement: Walking"));
	EXPECT_NE(Movement->FindPropertyByName(TEXT("bAutoActivate")), nullptr) << "inherited from ActorComponent";

	FProperty* Location = FindClass(TEXT("/Script/Engine.SceneComponent"))->FindPropertyByName(TEXT("RelativeLocation"));
	ASSERT_NE(Location, nullptr);
	// A replicated property carries CPF_Net. With a notify it also carries CPF_RepNotify, and the
	// name of the notify function is stored in RepNotifyFunc.
	EXPECT_TRUE(Location->HasAllPropertyFlags(CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly | CPF_Net | CPF_RepNotify));
	EXPECT_TEXT_EQ(Location->RepNotifyFunc, FName(TEXT("OnRep_Transform")));
	EXPECT_TEXT_EQ(Location->GetCPPType(), TEXT("FVector"));

	FProperty* DefaultPawn = FindClass(TEXT("/Script/Engine.GameModeBase"))->FindPropertyByName(TEXT("DefaultPawnClass"));
	// CastField returns null when the property is of another kind, so the assertion below also
	// checks the type. MetaClass is the base that the class reference is limited to, and it shapes
	// the C++ type text, TSubclassOf<APawn>.
	const FClassProperty* AsClass = CastField<FClassProperty>(DefaultPawn);
	ASSERT_NE(AsClass, nullptr);
	EXPECT_EQ(AsClass->MetaClass, FindClass(TEXT("/Script/Engine.Pawn")));
	EXPECT_TEXT_EQ(AsClass->GetCPPType(), TEXT("TSubclassOf<APawn>"));

	FProperty* Tags = FindClass(TEXT("/Script/Engine.Actor"))->FindPropertyByName(TEXT("Tags"));
	EXPECT_TEXT_EQ(Tags->GetCPPType(), TEXT("TArray<FName>"));
	FProperty* Enabled = UTestThing::StaticClass()->FindPropertyByName(TEXT("bEnabled"));
	EXPECT_TRUE(Enabled->HasAllPropertyFlags(CPF_Edit | CPF_BlueprintVisible));
	EXPECT_TEXT_EQ(Enabled->GetMetaData(TEXT("Category")), TEXT("State"));
	EXPECT_TEXT_EQ(UTestThing::StaticClass()->GetMetaData(TEXT("DisplayName")), TEXT("Test Thing"));

	UEnum* Collision = FindObject<UEnum>(nullptr, TEXT("/Script/Engine.ECollisionEnabled"));
	ASSERT_NE(Collision, nullptr);
	// Value 3 gives the short name QueryAndPhysics from GetNameStringByValue and the qualified
	// name ECollisionEnabled::QueryAndPhysics from GetNameByValue. The reverse lookup turns the
	// short name QueryOnly into 1, and the display text of 1 comes from metadata.
	EXPECT_TEXT_EQ(Collision->GetNameStringByValue(3), TEXT("QueryAndPhysics"));
	EXPECT_TEXT_EQ(Collision->GetNameByValue(3).ToString(), TEXT("ECollisionEnabled::QueryAndPhysics"));
	EXPECT_EQ(Collision->GetValueByNameString(TEXT("QueryOnly")), 1);
	EXPECT_TEXT_EQ(Collision->GetDisplayNameTextByValue(1).ToString(), TEXT("Query Only (No Physics Collision)"));
	EXPECT_TEXT_EQ(StaticEnum<ETestMode>()->GetNameStringByValue(2), TEXT("Flying"));
}

TEST_F(ClassTest, FieldIteratorListsOwnPropertiesFirstThenSupers)
{
	// The child's own properties come first, ChildValue and then OldValue, followed by bEnabled
	// from UTestThing. Only the first three positions are pinned, and the total is only bounded
	// from below.
	const TArray<FString> All = OwnPropertyNames(UTestThingChild::StaticClass(), EFieldIteratorFlags::IncludeSuper, EFieldIteratorFlags::IncludeDeprecated);
	ASSERT_GE(All.Num(), 4);
	EXPECT_TEXT_EQ(All[0], TEXT("ChildValue"));
	EXPECT_TEXT_EQ(All[1], TEXT("OldValue"));
	EXPECT_TEXT_EQ(All[2], TEXT("bEnabled"));
	EXPECT_TEXT_EQ(OwnPropertyNames(UTestThingChild::StaticClass(), EFieldIteratorFlags::ExcludeSuper, EFieldIteratorFlags::IncludeDeprecated), TArray<FString>({TEXT("ChildValue"), TEXT("OldValue")}));
	// Excluding deprecated properties drops OldValue, which shows that OldValue is the deprecated
	// one.
	EXPECT_TEXT_EQ(OwnPropertyNames(UTestThingChild::StaticClass(), EFieldIteratorFlags::ExcludeSuper, EFieldIteratorFlags::ExcludeDeprecated), TArray<FString>({TEXT("ChildValue")}));

	TArray<FString> Functions;
	// The default iterator flags include supers, which is how Grow appears here even though it is
	// looked up on UTestThing below.
	for (TFieldIterator<UFunction> It(UTestThingChild::StaticClass()); It; ++It)
	{
		Functions.Add(It->GetName());
	}
	EXPECT_TEXT_EQ(Functions, TArray<FString>({TEXT("GetCount"), TEXT("Grow")}));
	UFunction* Grow = UTestThing::StaticClass()->FindFunctionByName(TEXT("Grow"));
	ASSERT_NE(Grow, nullptr);
	EXPECT_TRUE(Grow->FindPropertyByName(TEXT("OutWhere"))->HasAnyPropertyFlags(CPF_OutParm));
	// NumParms is expected to count two parameters, one of which is OutWhere, marked as an out
	// parameter.
	EXPECT_EQ(Grow->NumParms, 2);
}

TEST_F(ClassTest, RunTimeClassesAreAssembledGetDefaultsAndCanBeRebuilt)
{
	UPackage* Package = CreatePackage(TEXT("/Game/ClassTests/BP_Runtime"));
	UClass* Parent = UTestThing::StaticClass();
	UClass* Generated = NewObject<UClass>(Package, TEXT("BP_Runtime_C"), RF_Public);
	// The parent is set before any property is added and linked, so linking places the new
	// properties after the parent's members. The offset check below relies on this.
	Generated->SetSuperStruct(Parent);
	FIntProperty* Health = new FIntProperty(Generated, TEXT("Health"));
	Health->SetPropertyFlags(CPF_Edit | CPF_BlueprintVisible);
	Generated->AddCppProperty(Health);
	FStrProperty* Nick = new FStrProperty(Generated, TEXT("Nick"));
	Generated->AddCppProperty(Nick);
	FArrayProperty* Items = new FArrayProperty(Generated, TEXT("Items"));
	// An array property needs an inner element property owned by the array. Here the inner
	// property reuses the array's name.
	Items->AddCppProperty(new FStrProperty(Items, TEXT("Items")));
	Generated->AddCppProperty(Items);
	Generated->ClassFlags |= CLASS_CompiledFromBlueprint;
	// Bind comes before StaticLink, and the offset and size checks that follow read the layout
	// that linking produced.
	Generated->Bind();
	Generated->StaticLink(true);

	EXPECT_GE(Health->GetOffset_ForInternal(), (int32)sizeof(UTestThing));
	EXPECT_GT(Generated->GetPropertiesSize(), (int32)sizeof(UTestThing));
	EXPECT_TRUE(Generated->IsChildOf(Parent));

	// Values written into the default object become the template for later instances. This
	// includes the native member Count, which is reached through a cast that holds because the
	// class derives from UTestThing.
	UObject* Defaults = Generated->GetDefaultObject();
	ASSERT_NE(Defaults, nullptr);
	Health->SetPropertyValue_InContainer(Defaults, 75);
	Nick->SetPropertyValue_InContainer(Defaults, TEXT("Default nick"));
	((UTestThing*)Defaults)->Count = 42;

	// The instance is made after the defaults were written, so it copies them. Its Part is
	// expected to be made anew with the instance as its outer.
	UObject* Instance = NewObject<UObject>(Package, Generated);
	ASSERT_NE(Instance, nullptr);
	EXPECT_EQ(Health->GetPropertyValue_InContainer(Instance), 75) << "instances take the generated class's defaults";
	EXPECT_TEXT_EQ(Nick->GetPropertyValue_InContainer(Instance), TEXT("Default nick"));
	EXPECT_EQ(((UTestThing*)Instance)->Count, 42) << "native members too";
	EXPECT_EQ(((UTestThing*)Instance)->Part->GetOuter(), Instance);
	// FScriptArrayHelper edits the raw array inside the instance. AddValue grows it by one default
	// element, and slot 0 is then overwritten with "sword".
	FScriptArrayHelper Array(Items, Items->ContainerPtrToValuePtr<void>(Instance));
	Array.AddValue();
	*(FString*)Array.GetRawPtr(0) = TEXT("sword");
	FString Exported;
	// Export writes the array as quoted elements inside parentheses, so a single element gives
	// ("sword").
	Items->ExportTextItem_Direct(Exported, Items->ContainerPtrToValuePtr<void>(Instance), nullptr, Instance, PPF_None);
	EXPECT_TEXT_EQ(Exported, TEXT("(\"sword\")"));

	// Rebuild with a different layout: the old default object goes, the new one has the new property.
	Generated->PurgeClass(false);
	EXPECT_EQ(Generated->FindPropertyByName(TEXT("Health")), nullptr);
	FFloatProperty* Speed = new FFloatProperty(Generated, TEXT("Speed"));
	Generated->AddCppProperty(Speed);
	Generated->Bind();
	Generated->StaticLink(true);
	UObject* NewDefaults = Generated->GetDefaultObject();
	ASSERT_NE(NewDefaults, nullptr);
	// Rebuilding and relinking is expected to produce a new default object and leave the old one
	// invalid.
	EXPECT_NE(NewDefaults, Defaults);
	EXPECT_FALSE(IsValid(Defaults));
	EXPECT_NE(Generated->FindPropertyByName(TEXT("Speed")), nullptr);
	// The new default object of the rebuilt layout starts with Speed at zero.
	EXPECT_EQ(Speed->GetPropertyValue_InContainer(NewDefaults), 0.0f);
}

// A class of many variables is searched by name through an index of its own properties: whatever
// changes the list (properties added, a property renamed, a rebuild) is found as the list now is,
// on the game thread and off it.
TEST_F(ClassTest, PropertiesOfALongListAreFoundAsTheListNowIs)
{
	UPackage* Package = CreatePackage(TEXT("/Game/ClassTests/BP_ManyVariables"));
	UClass* Generated = NewObject<UClass>(Package, TEXT("BP_ManyVariables_C"), RF_Public);
	Generated->SetSuperStruct(UTestThing::StaticClass());
	TArray<FIntProperty*> Made;
	for (int32 Index = 0; Index < 40; ++Index)
	{
		// Forty properties, Var_0 to Var_39, are made in one loop. Made keeps their pointers so
		// the checks below can compare identity.
		Made.Add(new FIntProperty(Generated, FName(*FString::Printf(TEXT("Var_%d"), Index))));
		Generated->AddCppProperty(Made.Last());
	}
	Generated->Bind();
	Generated->StaticLink(true);
	const auto Find = [Generated](const TCHAR* Name) { return Generated->FindPropertyByName(FName(Name)); };

	EXPECT_EQ(Find(TEXT("Var_0")), Made[0]);
	EXPECT_EQ(Find(TEXT("var_39")), Made[39]) << "letter case ignored";
	EXPECT_EQ(Find(TEXT("Count")), UTestThing::StaticClass()->FindPropertyByName(TEXT("Count"))) << "inherited";
	EXPECT_EQ(Find(TEXT("Var_40")), nullptr);

	// Late is added without Bind or StaticLink, yet the lookup is expected to find it, so name
	// lookup cannot depend on state taken only at link time.
	FIntProperty* Late = new FIntProperty(Generated, TEXT("Var_40"));
	Generated->AddCppProperty(Late);
	EXPECT_EQ(Find(TEXT("Var_40")), Late) << "added after the first look-ups";

	// After Rename the new name must match, and the old name must no longer resolve to anything.
	Made[5]->Rename(TEXT("Renamed"));
	EXPECT_EQ(Find(TEXT("Renamed")), Made[5]);
	EXPECT_EQ(Find(TEXT("Var_5")), nullptr);

	FProperty* OffThread = nullptr;
	// The lookup runs on a separate std::thread. join comes before OffThread is read, because the
	// lambda writes that variable by reference.
	std::thread Worker([&Find, &OffThread]() { OffThread = Find(TEXT("Var_20")); });
	Worker.join();
	EXPECT_EQ(OffThread, Made[20]);

	Generated->PurgeClass(false);
	EXPECT_EQ(Find(TEXT("Var_0")), nullptr) << "a rebuild empties the list";
	// The rebuild reuses the name Var_0 for a float property, and the lookup must return the new
	// property rather than the old int one.
	FFloatProperty* Again = new FFloatProperty(Generated, TEXT("Var_0"));
	Generated->AddCppProperty(Again);
	Generated->Bind();
	Generated->StaticLink(true);
	EXPECT_EQ(Find(TEXT("Var_0")), Again);
	EXPECT_EQ(Find(TEXT("Var_1")), nullptr);
}

TEST_F(ClassTest, LoadingAClassRefusesOneNotDerivedFromTheBase)
{
	// StaticLoadClass takes the required base class first. With UObject any class passes; with
	// Actor the component class is refused with null, the same result as a path that does not
	// exist.
	EXPECT_EQ(StaticLoadClass(UObject::StaticClass(), nullptr, TEXT("/Script/Engine.Pawn")), FindClass(TEXT("/Script/Engine.Pawn")));
	EXPECT_EQ(StaticLoadClass(FindClass(TEXT("/Script/Engine.Actor")), nullptr, TEXT("/Script/Engine.StaticMeshComponent")), nullptr);
	EXPECT_EQ(StaticLoadClass(UObject::StaticClass(), nullptr, TEXT("/Script/Engine.DoesNotExist")), nullptr);
	EXPECT_EQ(StaticLoadObject(UClass::StaticClass(), nullptr, TEXT("/Script/CoreUObject.Vector")), nullptr) << "a struct is not a class";
	// A path wrapped as Class'...' is also accepted and is expected to resolve to the Actor class
	// itself.
	EXPECT_EQ(StaticLoadObject(UObject::StaticClass(), nullptr, TEXT("/Script/CoreUObject.Class'/Script/Engine.Actor'")), FindClass(TEXT("/Script/Engine.Actor")));
}

TEST_F(ClassTest, TheCatalogueFilesLoadWithoutErrorsAndLoadingAgainChangesNothing)
{
	UClass* Actor = FindClass(TEXT("/Script/Engine.Actor"));
	// The count is taken before reloading, so the checks after it can show that the reload keeps
	// the same class object and adds no duplicate functions.
	const int32 FunctionsBefore = Actor->GetFunctions().Num();
	FString Error;
	// The error text is converted to UTF-8 so it prints beside a failed expectation.
	EXPECT_TRUE(FObjectCatalogue::LoadDirectory(FObjectCatalogue::GetDefaultDirectory(), &Error)) << TCHAR_TO_UTF8(*Error);
	EXPECT_EQ(FindClass(TEXT("/Script/Engine.Actor")), Actor);
	EXPECT_EQ(Actor->GetFunctions().Num(), FunctionsBefore);

	const TCHAR* Broken = TEXT("{\"Package\": \"/Script/SorvanBroken\", \"Classes\": [{\"Name\": \"Lost\", \"Super\": \"NoSuchBase\"}]}");
	EXPECT_FALSE(FObjectCatalogue::LoadFromString(Broken, &Error));
	EXPECT_TEXT_CONTAINS(Error, TEXT("NoSuchBase"));
	// The type "struct:Nope" names a struct that is not known, and the error is expected to quote
	// it.
	const TCHAR* BadType = TEXT("{\"Package\": \"/Script/SorvanBroken\", \"Classes\": [{\"Name\": \"Odd\", \"Super\": \"Object\", \"Properties\": [{\"Name\": \"P\", \"Type\": \"struct:Nope\"}]}]}");
	EXPECT_FALSE(FObjectCatalogue::LoadFromString(BadType, &Error));
	EXPECT_TEXT_CONTAINS(Error, TEXT("Nope"));
}

// A parent class the catalogue neither declares nor has loaded fails the load before anything of it
// is made: the message names the class and the parent, not a class stuck behind it, and no struct,
// enum or class of the text is left half-made.
TEST_F(ClassTest, AClassWithAnUnknownParentFailsTheLoadFirstNamingBoth)
{
	FString Error;
	EXPECT_FALSE(FObjectCatalogue::LoadFromString(TEXT(R"({"Package": "/Script/SorvanOrphanParent",
		"Enums": [{"Name": "EOrphanMode", "Values": ["One", "Two"]}],
		"Structs": [{"Name": "OrphanStats", "Properties": [{"Name": "Size", "Type": "int"}]}],
		"Classes": [{"Name": "OrphanChild", "Super": "OrphanMiddle"}, {"Name": "OrphanMiddle", "Super": "NoSuchParent"}, {"Name": "OrphanFine", "Super": "Object"}]})"), &Error));
	// For text passed as a string, the message uses <text> as its source label.
	EXPECT_TEXT_EQ(Error, TEXT("<text>: class OrphanMiddle names the parent class NoSuchParent, which is neither in the catalogue nor loaded"));
	// Every name the text would have created is checked, enums and structs included, to show that
	// nothing survived the failed load.
	for (const TCHAR* Made : {TEXT("/Script/SorvanOrphanParent.OrphanChild"), TEXT("/Script/SorvanOrphanParent.OrphanMiddle"), TEXT("/Script/SorvanOrphanParent.OrphanFine"),
			 TEXT("/Script/SorvanOrphanParent.OrphanStats"), TEXT("/Script/SorvanOrphanParent.EOrphanMode")})
	{
		EXPECT_EQ(StaticFindObject(UObject::StaticClass(), nullptr, Made), nullptr) << TCHAR_TO_UTF8(Made);
	}
	// Parents declared later in the text, by path or with the C++ prefix, are known.
	EXPECT_TRUE(FObjectCatalogue::LoadFromString(TEXT(R"({"Package": "/Script/SorvanLaterParent", "Classes": [
		{"Name": "LaterChild", "Super": "/Script/SorvanLaterParent.LaterBase"}, {"Name": "LaterOther", "Super": "ULaterBase"}, {"Name": "LaterBase", "Super": "Object"}]})"), &Error)) << TCHAR_TO_UTF8(*Error);
	// Two classes that name each other as parent form a cycle, which is refused with "derives from
	// itself".
	EXPECT_FALSE(FObjectCatalogue::LoadFromString(TEXT(R"({"Package": "/Script/SorvanLoop", "Classes": [{"Name": "LoopA", "Super": "LoopB"}, {"Name": "LoopB", "Super": "LoopA"}]})"), &Error));
	EXPECT_TEXT_CONTAINS(Error, TEXT("derives from itself"));
}

// Declared defaults go onto the default object and its sub-objects; a declaration that names no
// property, does not read as the property's type or names no concrete sub-object class fails the load.
TEST_F(ClassTest, CatalogueDefaultsAndSubobjectsAreCheckedAndApplied)
{
	// Each case pairs a catalogue text that must fail with a fragment its error message must
	// contain.
	struct FCatalogueCase
	{
		const TCHAR* Json;
		const TCHAR* ErrorFragment;
	};
	// The three failures are a default for an undeclared property, a value that does not read as a
	// float, and a sub-object class that does not exist. The fragment "Speed=fast" shows that the
	// message quotes the name and the value.
	const FCatalogueCase Broken[] = {
		{ TEXT(R"({"Package": "/Script/SorvanDefaultsA", "Classes": [{"Name": "DefA", "Super": "Object", "Defaults": {"Missing": "1"}}]})"), TEXT("Missing") },
		{ TEXT(R"({"Package": "/Script/SorvanDefaultsB", "Classes": [{"Name": "DefB", "Super": "Object", "Properties": [{"Name": "Speed", "Type": "float"}], "Defaults": {"Speed": "fast"}}]})"), TEXT("Speed=fast") },
		{ TEXT(R"({"Package": "/Script/SorvanDefaultsC", "Classes": [{"Name": "DefC", "Super": "Object", "Subobjects": [{"Name": "Part", "Class": "NoSuchClass"}]}]})"), TEXT("NoSuchClass") },
	};
	for (const FCatalogueCase& Case : Broken)
	{
		FString Error;
		// Error is declared inside the loop, so each case is checked against its own message only.
		EXPECT_FALSE(FObjectCatalogue::LoadFromString(Case.Json, &Error)) << TCHAR_TO_UTF8(Case.Json);
		EXPECT_TRUE(Error.Contains(Case.ErrorFragment)) << TCHAR_TO_UTF8(*Error);
	}

	FString Error;
	// DefPart defaults Size to 4. DefOwner declares ThePart, a DefPart stored in its Part
	// property, and overrides Size to 9 there. DefChild adds nothing, so the checks show that
	// defaults and sub-objects pass down to a subclass.
	ASSERT_TRUE(FObjectCatalogue::LoadFromString(TEXT(R"({"Package": "/Script/SorvanDefaultsOk", "Classes": [
		{"Name": "DefPart", "Super": "Object", "Properties": [{"Name": "Size", "Type": "int"}], "Defaults": {"Size": "4"}},
		{"Name": "DefOwner", "Super": "Object", "Properties": [{"Name": "Speed", "Type": "float"}, {"Name": "Part", "Type": "object:DefPart"}],
		 "Defaults": {"Speed": "3.5"}, "Subobjects": [{"Name": "ThePart", "Class": "DefPart", "Properties": ["Part"], "Defaults": {"Size": "9"}}]},
		{"Name": "DefChild", "Super": "DefOwner"}]})"), &Error)) << TCHAR_TO_UTF8(*Error);
	UClass* Child = FindClass(TEXT("/Script/SorvanDefaultsOk.DefChild"));
	ASSERT_NE(Child, nullptr);
	UObject* Instance = NewObject<UObject>(GetTransientPackage(), Child);
	const FFloatProperty* Speed = CastField<FFloatProperty>(Child->FindPropertyByName(TEXT("Speed")));
	const FObjectProperty* Part = CastField<FObjectProperty>(Child->FindPropertyByName(TEXT("Part")));
	ASSERT_TRUE(Speed && Part);
	EXPECT_EQ(Speed->GetPropertyValue_InContainer(Instance), 3.5f);
	UObject* InstancePart = Part->GetObjectPropertyValue_InContainer(Instance);
	ASSERT_NE(InstancePart, nullptr);
	// Each instance gets its own sub-object, with the instance as outer and the
	// RF_DefaultSubObject flag set.
	EXPECT_EQ(InstancePart->GetOuter(), Instance);
	EXPECT_TRUE(InstancePart->HasAnyFlags(RF_DefaultSubObject));
	const FIntProperty* Size = CastField<FIntProperty>(InstancePart->GetClass()->FindPropertyByName(TEXT("Size")));
	EXPECT_EQ(Size->GetPropertyValue_InContainer(InstancePart), 9);
	// The override to 9 lives only on the sub-object, while DefPart's own default object keeps 4.
	EXPECT_EQ(Size->GetPropertyValue_InContainer(InstancePart->GetClass()->GetDefaultObject()), 4);
}

// A class's own functions are kept once each, in the order they came, however they are added; a
// removed function can come back, and a purge forgets them all.
TEST_F(ClassTest, OwnFunctionsAreKeptOnceInOrderThroughAddsRemovalsAndPurges)
{
	UPackage* Package = CreatePackage(TEXT("/Game/ClassTests/BP_Functions"));
	UClass* Generated = NewObject<UClass>(Package, TEXT("BP_Functions_C"), RF_Public);
	Generated->SetSuperStruct(UTestThing::StaticClass());
	// Creating a function with the class as outer does not list it. Only AddFunction puts it into
	// GetFunctions.
	UFunction* Jump = NewObject<UFunction>(Generated, TEXT("Jump"));
	UFunction* Run = NewObject<UFunction>(Generated, TEXT("Run"));
	// Joining the names with commas shows both order and duplicates in one string.
	const auto Names = [Generated]()
	{
		TArray<FString> Out;
		for (const UFunction* Function : Generated->GetFunctions())
		{
			Out.Add(Function->GetName());
		}
		return FString::Join(Out, TEXT(","));
	};

	Generated->AddFunction(Jump);
	Generated->AddFunction(Run);
	// Adding Jump a second time is expected to leave the list unchanged.
	Generated->AddFunction(Jump);
	// Mapping Run under the extra name Sprint makes it findable by that name but does not add a
	// second entry to the list.
	Generated->AddFunctionToFunctionMap(Run, TEXT("Sprint"));
	EXPECT_TEXT_EQ(Names(), TEXT("Jump,Run"));
	EXPECT_EQ(Generated->FindFunctionByName(TEXT("Sprint"), EIncludeSuperFlag::ExcludeSuper), Run);

	Generated->RemoveFunction(Jump);
	EXPECT_TEXT_EQ(Names(), TEXT("Run"));
	Generated->AddFunctionToFunctionMap(Jump, TEXT("Jump"));
	// A function added again after removal goes to the end, so Jump now follows Run.
	Generated->AddFunction(Jump);
	EXPECT_TEXT_EQ(Names(), TEXT("Run,Jump"));

	Generated->PurgeClass(false);
	// After the purge the list is empty, and the next AddFunction starts a fresh list.
	EXPECT_TEXT_EQ(Names(), TEXT(""));
	UFunction* Crouch = NewObject<UFunction>(Generated, TEXT("Crouch"));
	Generated->AddFunction(Crouch);
	EXPECT_TEXT_EQ(Names(), TEXT("Crouch"));
}

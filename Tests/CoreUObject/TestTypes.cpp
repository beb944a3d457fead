/*
 * Registers the enum, struct and three classes declared in TestTypes.h into the
 * "/Script/SorvanTests" package, each class or struct through its StaticRegisterFields callback.
 * It also gives every test one entry point, EnsureObjectWorld, that starts the object world.
 * Properties are named and bound to a member pointer, so each reflected property reads and writes
 * the C++ member it names. UTestThing registers one property of each kind the tests use, and
 * UTestThingChild adds two more on top of those it inherits.
 */
#include "TestTypes.h"

#include "Misc/Paths.h"

// The values 0, 1 and 2 match ETestMode's enumerators, which are declared without initialisers in
// that order.
IMPLEMENT_ENUM(ETestMode, TEXT("/Script/SorvanTests"), UEnum::ECppForm::EnumClass, {{TEXT("Idle"), 0}, {TEXT("Walking"), 1}, {TEXT("Flying"), 2}})

IMPLEMENT_STRUCT(FTestPair, TEXT("/Script/SorvanTests"))

void FTestPair::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("Count"), &FTestPair::Count, CPF_Edit);
	R.Property(TEXT("Label"), &FTestPair::Label, CPF_Edit);
}

IMPLEMENT_CLASS(UTestPart, TEXT("/Script/SorvanTests"), CLASS_None)
TFunction<void(UTestPart*)> UTestPart::OnBeginDestroy;
TArray<FString>* UTestPart::Lifecycle = nullptr;

void UTestPart::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Weight"), &UTestPart::Weight, CPF_Edit | CPF_BlueprintVisible);
}

IMPLEMENT_CLASS(UTestThing, TEXT("/Script/SorvanTests"), CLASS_None)

UTestThing::UTestThing()
{
	// Each UTestThing gets its own UTestPart named "Part" as a default subobject, and the Part
	// property below registers that pointer with CPF_InstancedReference.
	Part = CreateDefaultSubobject<UTestPart>(TEXT("Part"));
}

void UTestThing::StaticRegisterFields(FClassRegistrar& R)
{
	R.Meta(TEXT("BlueprintType"), TEXT("true"));
	R.Meta(TEXT("DisplayName"), TEXT("Test Thing"));
	// Flags for bEnabled come from specifier text rather than a CPF_ mask, unlike the other
	// properties here.
	R.Property(TEXT("bEnabled"), &UTestThing::bEnabled).Specifiers(TEXT("EditAnywhere, BlueprintReadWrite, Category=State"));
	R.Property(TEXT("Flags"), &UTestThing::Flags);
	// Level is added as a hand-built FByteProperty at an offset taken from the member pointer,
	// rather than through Property, so the explicit property-and-offset path is registered as
	// well.
	R.AddProperty(new FByteProperty(R.GetStruct(), FName(TEXT("Level"))), UE::CoreUObject::Private::MemberOffset(&UTestThing::Level), CPF_Edit);
	R.Property(TEXT("Count"), &UTestThing::Count, CPF_Edit | CPF_BlueprintVisible).Meta(TEXT("Category"), TEXT("Stats")).Meta(TEXT("ToolTip"), TEXT("How many"));
	R.Property(TEXT("Big"), &UTestThing::Big);
	R.Property(TEXT("Ratio"), &UTestThing::Ratio);
	R.Property(TEXT("Precise"), &UTestThing::Precise);
	R.Property(TEXT("Label"), &UTestThing::Label);
	R.Property(TEXT("Tag"), &UTestThing::Tag);
	R.Property(TEXT("Title"), &UTestThing::Title);
	R.Property(TEXT("Mode"), &UTestThing::Mode);
	R.Property(TEXT("Location"), &UTestThing::Location);
	R.Property(TEXT("Rotation"), &UTestThing::Rotation);
	R.Property(TEXT("Tint"), &UTestThing::Tint);
	R.Property(TEXT("Id"), &UTestThing::Id);
	R.Property(TEXT("Pair"), &UTestThing::Pair);
	R.Property(TEXT("Numbers"), &UTestThing::Numbers);
	R.Property(TEXT("Names"), &UTestThing::Names);
	R.Property(TEXT("Points"), &UTestThing::Points);
	R.Property(TEXT("Keywords"), &UTestThing::Keywords);
	R.Property(TEXT("Scores"), &UTestThing::Scores);
	R.Property(TEXT("Target"), &UTestThing::Target);
	R.Property(TEXT("Part"), &UTestThing::Part, CPF_InstancedReference);
	R.Property(TEXT("AnyClass"), &UTestThing::AnyClass);
	R.Property(TEXT("PartClass"), &UTestThing::PartClass);
	R.Property(TEXT("SoftTarget"), &UTestThing::SoftTarget);
	R.Property(TEXT("Slots"), &UTestThing::Slots);
	R.Property(TEXT("OnChanged"), &UTestThing::OnChanged, CPF_BlueprintAssignable);
	// Scratch is the only field marked CPF_Transient.
	R.Property(TEXT("Scratch"), &UTestThing::Scratch, CPF_Transient);
	// Functions are declared by name, flags and signature only; no function pointer is passed.
	// Grow's default for Amount is given as text metadata under "CPP_Default_Amount", and OutWhere
	// is an out parameter through CPF_OutParm.
	R.Function(TEXT("GetCount"), FUNC_BlueprintCallable | FUNC_BlueprintPure | FUNC_Const).Return<int32>().Meta(TEXT("Category"), TEXT("Stats"));
	R.Function(TEXT("Grow"), FUNC_BlueprintCallable).Param<int32>(TEXT("Amount")).Param<FVector>(TEXT("OutWhere"), CPF_OutParm).Meta(TEXT("CPP_Default_Amount"), TEXT("1"));
}

IMPLEMENT_CLASS(UTestThingChild, TEXT("/Script/SorvanTests"), CLASS_None)

void UTestThingChild::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("ChildValue"), &UTestThingChild::ChildValue, CPF_Edit);
	// OldValue is the one property flagged CPF_Deprecated.
	R.Property(TEXT("OldValue"), &UTestThingChild::OldValue, CPF_Deprecated);
}

void EnsureObjectWorld()
{
	static bool bStarted = false;
	if (!bStarted)
	{
		// The flag is set before InitCoreUObject runs, so a call made again during start-up
		// returns without starting a second time.
		bStarted = true;
		// The engine folder is the Engine directory under the tree named by the SORVAN_SOURCE_DIR
		// build macro, and it is set before InitCoreUObject is called.
		FPaths::SetEngineDir(FString(TEXT(SORVAN_SOURCE_DIR)) + TEXT("/Engine/"));
		InitCoreUObject();
	}
}

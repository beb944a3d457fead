/*
 * Checks that the reflected properties of UTestThing go to and from the engine's text form. Each
 * test sets or imports values on one object and reads them back through ExportValue, so an import
 * is judged by the text that comes back out. Before every test, SetUp builds a package holding a
 * UTestThing and a named UTestPart. Imports pass an FFeedbackContext that gathers the error and
 * warning lines the tests inspect. The last two tests build bitfield bools by hand and copy and
 * compare every property between two objects.
 */
#include "TestTypes.h"

#include <gtest/gtest.h>

namespace
{
	// One import case, run against the shared Thing in array order.
	struct FTextCase
	{
		const TCHAR* Property;
		const TCHAR* Input;
		/** Expected export with PPF_None after the import; nullptr means the input itself. */
		const TCHAR* Exported;
	};

	// One import that must fail, with a word its last error line has to contain.
	struct FBadCase
	{
		const TCHAR* Property;
		const TCHAR* Input;
		/** A word the reason must contain. */
		const TCHAR* ReasonContains;
	};

	// The name must belong to the object's class, since the lookup result is used without a check.
	FString ExportValue(UObject* Object, const TCHAR* PropertyName, int32 PortFlags = PPF_None)
	{
		FProperty* Property = Object->GetClass()->FindPropertyByName(PropertyName);
		FString Out;
		// ContainerPtrToValuePtr turns the object address into the address of this property's
		// value; with no default value passed, the whole value is written.
		Property->ExportTextItem_Direct(Out, Property->ContainerPtrToValuePtr<void>(Object), nullptr, Object, PortFlags);
		return Out;
	}

	class PropertyTextTest : public ::testing::Test
	{
	protected:
		// The object world has to exist before CreatePackage and NewObject are called. Other gets
		// a fixed name so its path name, used by the Target cases, is known.
		void SetUp() override
		{
			EnsureObjectWorld();
			Package = CreatePackage(TEXT("/Game/PropertyTextTests/Things"));
			Thing = NewObject<UTestThing>(Package);
			Other = NewObject<UTestPart>(Package, TEXT("OtherPart"));
		}

		UPackage* Package = nullptr;
		UTestThing* Thing = nullptr;
		UTestPart* Other = nullptr;
	};
}

TEST_F(PropertyTextTest, EachKindExportsTheEngineTextForm)
{
	Thing->Location = FVector(10.0, 0.0, 50.0);
	Thing->bEnabled = false;
	Thing->Mode = ETestMode::Walking;
	// The label holds a quote and a backslash, so the plain and delimited exports differ.
	Thing->Label = TEXT("say \"hi\"\\now");
	Thing->Numbers = {1, 2, 3};
	Thing->Scores.Add(TEXT("red"), 4);
	Thing->Target = Other;
	Thing->Tint = FLinearColor(1.f, 0.5f, 0.f, 1.f);

	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("Location")), TEXT("(X=10.000000,Y=0.000000,Z=50.000000)"));
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("bEnabled")), TEXT("False"));
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("Mode")), TEXT("Walking"));
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("Label")), TEXT("say \"hi\"\\now")) << "plain without PPF_Delimited";
	// With PPF_Delimited the text is wrapped in quotes, and each quote and backslash gets a
	// backslash: say "hi"\now becomes "say \"hi\"\\now".
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("Label"), PPF_Delimited), TEXT("\"say \\\"hi\\\"\\\\now\""));
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("Numbers")), TEXT("(1,2,3)"));
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("Scores")), TEXT("((\"red\", 4))"));
	// An object reference is written as the class path, a quote, the object's path name and a
	// closing quote.
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("Target")), FString(TEXT("/Script/SorvanTests.TestPart'")) + Other->GetPathName() + TEXT("'"));
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("Tint")), TEXT("(R=1.000000,G=0.500000,B=0.000000,A=1.000000)"));
	// Count, Ratio and AnyClass are not set above, so these are the values the UTestThing instance
	// starts with.
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("Count")), TEXT("7"));
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("Ratio")), TEXT("0.500000"));
	EXPECT_TEXT_EQ(ExportValue(Thing, TEXT("AnyClass")), TEXT("None"));
}

TEST_F(PropertyTextTest, ImportAcceptsEachKindsForms)
{
	const FString OtherPath = Other->GetPathName();
	const FString OtherExport = FString(TEXT("/Script/SorvanTests.TestPart'")) + OtherPath + TEXT("'");
	const FString GuidText = TEXT("0123456789ABCDEF0123456789ABCDEF");
	// The cases run in order on one object, so a case can depend on the one before it. After
	// (X=1,Y=2.5,Z=-3), the text (Z=4) leaves X=1 and Y=2.5 in place, which shows that struct
	// members left out of the text are not reset. Also traced here: the bool text "1" reads as
	// True, a quoted string for a text property exports as INVTEXT, the set text (One,Two,One)
	// keeps One once, and a bare class name such as Pawn resolves to its full path.
	const FTextCase Cases[] = {
		{TEXT("bEnabled"), TEXT("True"), nullptr},
		{TEXT("bEnabled"), TEXT("false"), TEXT("False")},
		{TEXT("bEnabled"), TEXT("1"), TEXT("True")},
		{TEXT("Flags"), TEXT("200"), nullptr},
		{TEXT("Count"), TEXT("-12"), nullptr},
		{TEXT("Big"), TEXT("9000000000"), nullptr},
		{TEXT("Ratio"), TEXT("2.5"), TEXT("2.500000")},
		{TEXT("Precise"), TEXT("1e3"), TEXT("1000.000000")},
		{TEXT("Label"), TEXT("\"quoted \\\"text\\\"\""), TEXT("quoted \"text\"")},
		{TEXT("Label"), TEXT("plain words, with comma"), nullptr},
		{TEXT("Tag"), TEXT("MyTag"), nullptr},
		{TEXT("Tag"), TEXT("None"), TEXT("None")},
		{TEXT("Title"), TEXT("NSLOCTEXT(\"Ns\", \"Key\", \"Hello\")"), nullptr},
		{TEXT("Title"), TEXT("\"Just text\""), TEXT("INVTEXT(\"Just text\")")},
		{TEXT("Mode"), TEXT("Flying"), nullptr},
		{TEXT("Mode"), TEXT("ETestMode::Idle"), TEXT("Idle")},
		{TEXT("Location"), TEXT("(X=1,Y=2.5,Z=-3)"), TEXT("(X=1.000000,Y=2.500000,Z=-3.000000)")},
		{TEXT("Location"), TEXT("(Z=4)"), TEXT("(X=1.000000,Y=2.500000,Z=4.000000)")},
		{TEXT("Rotation"), TEXT("(Pitch=0,Yaw=90,Roll=0)"), TEXT("(Pitch=0.000000,Yaw=90.000000,Roll=0.000000)")},
		{TEXT("Id"), *GuidText, nullptr},
		{TEXT("Pair"), TEXT("(Count=3,Label=\"x, y\")"), TEXT("(Count=3,Label=\"x, y\")")},
		{TEXT("Numbers"), TEXT("(4, 5,6)"), TEXT("(4,5,6)")},
		{TEXT("Numbers"), TEXT("()"), nullptr},
		{TEXT("Names"), TEXT("(\"a,b\",c)"), TEXT("(\"a,b\",\"c\")")},
		{TEXT("Points"), TEXT("((X=1,Y=0,Z=0),(X=0,Y=2,Z=0))"), TEXT("((X=1.000000,Y=0.000000,Z=0.000000),(X=0.000000,Y=2.000000,Z=0.000000))")},
		{TEXT("Keywords"), TEXT("(One,Two,One)"), TEXT("(\"One\",\"Two\")")},
		{TEXT("Scores"), TEXT("((\"a\", 1),(\"b\", 2))"), nullptr},
		{TEXT("Target"), *OtherExport, nullptr},
		{TEXT("Target"), *OtherPath, *OtherExport},
		{TEXT("Target"), TEXT("None"), nullptr},
		{TEXT("AnyClass"), TEXT("/Script/CoreUObject.Class'/Script/Engine.Actor'"), nullptr},
		{TEXT("AnyClass"), TEXT("Pawn"), TEXT("/Script/CoreUObject.Class'/Script/Engine.Pawn'")},
		{TEXT("PartClass"), TEXT("/Script/SorvanTests.TestPart"), TEXT("/Script/CoreUObject.Class'/Script/SorvanTests.TestPart'")},
		{TEXT("SoftTarget"), TEXT("/Game/Somewhere/Asset.Asset"), nullptr},
		{TEXT("SoftTarget"), TEXT("None"), nullptr},
	};
	for (const FTextCase& Case : Cases)
	{
		FProperty* Property = UTestThing::StaticClass()->FindPropertyByName(Case.Property);
		ASSERT_NE(Property, nullptr) << TCHAR_TO_UTF8(Case.Property);
		FFeedbackContext Errors;
		// A non-null result means the import succeeded. On failure the last line gathered in
		// Errors is printed as the reason.
		const TCHAR* Result = Property->ImportText_Direct(Case.Input, Property->ContainerPtrToValuePtr<void>(Thing), Thing, PPF_None, &Errors);
		EXPECT_NE(Result, nullptr) << TCHAR_TO_UTF8(Case.Property) << " <- " << TCHAR_TO_UTF8(Case.Input) << ": " << (Errors.GetLines().Num() ? TCHAR_TO_UTF8(*Errors.GetLines().Last()) : "");
		// When Exported is null, the input itself has to come back unchanged.
		EXPECT_TEXT_EQ(ExportValue(Thing, Case.Property), FString(Case.Exported ? Case.Exported : Case.Input)) << TCHAR_TO_UTF8(Case.Property) << " <- " << TCHAR_TO_UTF8(Case.Input);
	}
}

TEST_F(PropertyTextTest, BadTextFailsWithAReasonAndLeavesTheValue)
{
	// These non-default starting values let the check below spot any partial write made by a
	// failing import.
	Thing->Count = 5;
	Thing->Numbers = {9};
	Thing->Location = FVector(1.0, 1.0, 1.0);
	// Each reason has to quote the rejected text or name what is missing or wrong, such as the
	// out-of-range value, the missing opening paren or the missing comma in a map pair.
	const FBadCase Cases[] = {
		{TEXT("Count"), TEXT("12abc"), TEXT("12abc")},
		{TEXT("Count"), TEXT("9999999999"), TEXT("range")},
		{TEXT("Flags"), TEXT("-1"), TEXT("range")},
		{TEXT("Ratio"), TEXT("fast"), TEXT("fast")},
		{TEXT("bEnabled"), TEXT("Maybe"), TEXT("Maybe")},
		{TEXT("Mode"), TEXT("Swimming"), TEXT("Swimming")},
		{TEXT("Location"), TEXT("X=1,Y=2"), TEXT("(")},
		{TEXT("Numbers"), TEXT("(1,two)"), TEXT("two")},
		{TEXT("Numbers"), TEXT("(1,2"), TEXT(")")},
		{TEXT("Label"), TEXT("\"unterminated"), TEXT("quote")},
		{TEXT("Target"), TEXT("/Game/Nowhere/Missing.Missing"), TEXT("Missing")},
		{TEXT("Part"), TEXT("/Script/Engine.Actor"), TEXT("not a")},
		{TEXT("PartClass"), TEXT("/Script/Engine.Actor"), TEXT("child")},
		{TEXT("Id"), TEXT("not-a-guid"), TEXT("Guid")},
		{TEXT("Scores"), TEXT("((\"a\" 1))"), TEXT(",")},
	};
	for (const FBadCase& Case : Cases)
	{
		FProperty* Property = UTestThing::StaticClass()->FindPropertyByName(Case.Property);
		// Captured fresh for each case, since the cases share one object.
		const FString Before = ExportValue(Thing, Case.Property);
		FFeedbackContext Errors;
		const TCHAR* Result = Property->ImportText_Direct(Case.Input, Property->ContainerPtrToValuePtr<void>(Thing), Thing, PPF_None, &Errors);
		EXPECT_EQ(Result, nullptr) << TCHAR_TO_UTF8(Case.Property) << " <- " << TCHAR_TO_UTF8(Case.Input);
		// An assert rather than an expect, because Last() would otherwise be called on an empty
		// list.
		ASSERT_GT(Errors.GetLines().Num(), 0) << TCHAR_TO_UTF8(Case.Property) << " gave no reason";
		EXPECT_TEXT_CONTAINS(Errors.GetLines().Last(), Case.ReasonContains);
		EXPECT_TEXT_EQ(ExportValue(Thing, Case.Property), Before) << TCHAR_TO_UTF8(Case.Property) << " changed on failure";
	}
}

// A struct member whose value cannot be read keeps its value, with the reason logged, and the
// members after it are still read (a reference to a class this editor lacks loses nothing else).
TEST_F(PropertyTextTest, StructTextSkipsAMemberItCannotRead)
{
	// Starting from all ones shows that the unreadable X keeps its old value.
	Thing->Location = FVector(1.0, 1.0, 1.0);
	FProperty* Property = UTestThing::StaticClass()->FindPropertyByName(TEXT("Location"));
	FFeedbackContext Errors;
	// X=one cannot be read. Y follows it and is still read, and the quoted member name "Z" is also
	// accepted.
	const TCHAR* Result = Property->ImportText_Direct(TEXT("(X=one,Y=7.5,\"Z\"=2)"), Property->ContainerPtrToValuePtr<void>(Thing), Thing, PPF_None, &Errors);
	ASSERT_NE(Result, nullptr);
	// The whole text is consumed, including the part after the bad member.
	EXPECT_EQ(*Result, TEXT('\0'));
	EXPECT_EQ(Thing->Location, FVector(1.0, 7.5, 2.0));
	ASSERT_GT(Errors.GetLines().Num(), 0);
	EXPECT_TEXT_CONTAINS(FString::Join(Errors.GetLines(), TEXT("\n")), TEXT("one"));
}

// A struct member, a map key or a set element given more than once inside one value is told to
// the reader with the value kept (the later one, as for a property line given twice) and what is
// not; a value that gives each once tells nothing.
TEST_F(PropertyTextTest, AKeyGivenTwiceInsideAValueIsNamedWithTheValueKept)
{
	struct FCase
	{
		const TCHAR* Property;
		const TCHAR* Input;
		/** What the reader is told; nullptr: nothing. */
		const TCHAR* Told;
		// The export expected after the import; every case gives it.
		const TCHAR* Exported;
	};
	// When a map key appears three times, the message says "3 times" and "the last", and lists
	// every dropped value in order.
	const FCase Cases[] = {
		{TEXT("Pair"), TEXT("(Count=1,Count=2,Label=\"a\")"), TEXT("member Count of the TestPair value is given twice: the later value 2 is kept, 1 is not"), TEXT("(Count=2,Label=\"a\")")},
		{TEXT("Location"), TEXT("(X=1,Y=2,Z=3,X=4)"), TEXT("member X of the Vector value is given twice: the later value 4 is kept, 1 is not"),
			TEXT("(X=4.000000,Y=2.000000,Z=3.000000)")},
		{TEXT("Scores"), TEXT("((\"a\", 1),(\"b\", 2),(\"a\", 3))"), TEXT("key \"a\" of the Scores map is given twice: the later value 3 is kept, 1 is not"),
			TEXT("((\"a\", 3),(\"b\", 2))")},
		{TEXT("Scores"), TEXT("((\"a\", 1),(\"a\", 2),(\"a\", 3))"), TEXT("key \"a\" of the Scores map is given 3 times: the last value 3 is kept, 1, 2 are not"),
			TEXT("((\"a\", 3))")},
		{TEXT("Keywords"), TEXT("(One,Two,One)"), TEXT("the element One of the Keywords set is given more than once; it is kept once"), TEXT("(\"One\",\"Two\")")},
		{TEXT("Pair"), TEXT("(Count=1,Label=\"a\")"), nullptr, TEXT("(Count=1,Label=\"a\")")},
		{TEXT("Scores"), TEXT("((\"a\", 1),(\"b\", 2))"), nullptr, TEXT("((\"a\", 1),(\"b\", 2))")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Input));
		FProperty* Property = UTestThing::StaticClass()->FindPropertyByName(Case.Property);
		FFeedbackContext Told;
		// A key given twice is not a failure; the import still succeeds.
		ASSERT_NE(Property->ImportText_Direct(Case.Input, Property->ContainerPtrToValuePtr<void>(Thing), Thing, PPF_None, &Told), nullptr);
		if (Case.Told)
		{
			// The message must be the only warning.
			ASSERT_EQ(Told.Warnings.Num(), 1) << TCHAR_TO_UTF8(*FString::Join(Told.GetLines(), TEXT("\n")));
			EXPECT_TEXT_EQ(Told.Warnings[0], Case.Told);
		}
		else
		{
			// Neither warnings nor errors may appear.
			EXPECT_EQ(Told.GetLines().Num(), 0) << TCHAR_TO_UTF8(*FString::Join(Told.GetLines(), TEXT("\n")));
		}
		EXPECT_TEXT_EQ(ExportValue(Thing, Case.Property), Case.Exported);
	}
}

TEST_F(PropertyTextTest, BitfieldBoolsTouchOnlyTheirBit)
{
	// Padding sits at offset 0 and Bits at offset 1. Both properties below use offset 1 with
	// different masks, so they share one byte.
	struct FFlagsHolder
	{
		uint8 Padding = 0;
		uint8 Bits = 0;
	} Holder;
	FBoolProperty Second(FFieldVariant(), TEXT("bSecond"));
	// A one-byte bitfield bool, not a native bool, that owns mask 0x02.
	Second.SetBoolSize(1, false, 0x02);
	Second.SetOffset_Internal(1);
	FBoolProperty Fourth(FFieldVariant(), TEXT("bFourth"));
	Fourth.SetBoolSize(1, false, 0x08);
	Fourth.SetOffset_Internal(1);
	EXPECT_FALSE(Second.IsNativeBool());
	EXPECT_NE(Second.ImportText_InContainer(TEXT("True"), &Holder, nullptr, PPF_None), nullptr);
	// Importing True sets only bit 0x02.
	EXPECT_EQ(Holder.Bits, 0x02);
	Fourth.SetPropertyValue_InContainer(&Holder, true);
	// Setting Fourth ORs in 0x08: 0x02 | 0x08 = 0x0A.
	EXPECT_EQ(Holder.Bits, 0x0A);
	Second.SetPropertyValue_InContainer(&Holder, false);
	// Clearing Second removes 0x02 and leaves Fourth's 0x08.
	EXPECT_EQ(Holder.Bits, 0x08);
	EXPECT_TRUE(Fourth.GetPropertyValue_InContainer(&Holder));
	// Padding is unchanged, so every write stayed inside byte 1.
	EXPECT_EQ(Holder.Padding, 0);
}

TEST_F(PropertyTextTest, IdenticalCopyAndStaticArrays)
{
	UTestThing* A = NewObject<UTestThing>(Package);
	UTestThing* B = NewObject<UTestThing>(Package);
	A->Points = {FVector(1.0, 2.0, 3.0)};
	A->Scores.Add(TEXT("k"), 1);
	A->Slots[2] = 8;
	// Walks every property of the class through its PropertyLink chain, leaving out Part.
	for (FProperty* Property = UTestThing::StaticClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		if (Property->GetFName() == FName(TEXT("Part")))
		{
			continue;
		}
		Property->CopyCompleteValue_InContainer(B, A);
		// Identical is checked for each element, so Slots is compared at indices 0 through 2.
		for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
		{
			EXPECT_TRUE(Property->Identical_InContainer(A, B, Index)) << TCHAR_TO_UTF8(*Property->GetName());
		}
	}
	EXPECT_EQ(B->Slots[2], 8);
	// Changing one member of one element is enough to make the whole array property differ.
	B->Points[0].Z = 4.0;
	FProperty* Points = UTestThing::StaticClass()->FindPropertyByName(TEXT("Points"));
	EXPECT_FALSE(Points->Identical_InContainer(A, B));
	FProperty* Slots = UTestThing::StaticClass()->FindPropertyByName(TEXT("Slots"));
	EXPECT_EQ(Slots->ArrayDim, 3);
	// For a static array, GetCPPType gives the element type without the dimension.
	EXPECT_TEXT_EQ(Slots->GetCPPType(), TEXT("int32"));
	EXPECT_TEXT_EQ(Points->GetCPPType(), TEXT("TArray<FVector>"));
	EXPECT_TEXT_EQ(UTestThing::StaticClass()->FindPropertyByName(TEXT("Part"))->GetCPPType(), TEXT("TObjectPtr<UTestPart>"));
	EXPECT_TEXT_EQ(UTestThing::StaticClass()->FindPropertyByName(TEXT("Scores"))->GetCPPType(), TEXT("TMap<FString, int32>"));
}

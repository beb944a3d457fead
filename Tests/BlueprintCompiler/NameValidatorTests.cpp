/*
 * Checks Blueprint member name validation on a Character-parented Blueprint that has a variable
 * Ammo and a component Body. A table of names covers names that are free, empty, taken
 * case-insensitively, kept by their own member, inherited, holding refused characters, or too
 * long. It then checks names inside a function's scope and finding a free variant of a taken name.
 */
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/Kismet2NameValidators.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

// Blueprint member names are refused when any member of the Blueprint or its parents has them,
// when empty, too long or holding characters names may not hold; a member may keep its own name.
TEST(KismetNameValidator, RefusesTakenEmptyLongAndInvalidNames)
{
	Initialize();
	UBlueprint* Blueprint = NewBlueprint(TEXT("Character"));
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Ammo")), MakePinType(TEXT("int"))));
	USCS_Node* Body = Blueprint->SimpleConstructionScript->CreateNode(FindClass(TEXT("StaticMeshComponent")), FName(TEXT("Body")));
	Blueprint->SimpleConstructionScript->AddNode(Body);
	// Compiled so the generated class exists for the function lookup below; the result is not
	// checked.
	Compile(Blueprint);

	struct FNameCase
	{
		FString Name;
		const TCHAR* ExistingName;
		EValidatorResult Expected;
	};
	// Here "." and ":" are refused while a space is accepted. The last name is 1024 "a" characters
	// long.
	const FNameCase Cases[] = {
		{ TEXT("Fresh"), nullptr, EValidatorResult::Ok },
		{ TEXT(""), nullptr, EValidatorResult::EmptyName },
		{ TEXT("Ammo"), nullptr, EValidatorResult::AlreadyInUse },
		{ TEXT("ammo"), nullptr, EValidatorResult::AlreadyInUse },
		{ TEXT("Ammo"), TEXT("Ammo"), EValidatorResult::Ok },
		{ TEXT("EventGraph"), nullptr, EValidatorResult::AlreadyInUse },
		{ TEXT("Body"), nullptr, EValidatorResult::AlreadyInUse },
		{ TEXT("JumpMaxCount"), nullptr, EValidatorResult::AlreadyInUse },
		{ TEXT("CapsuleComponent"), nullptr, EValidatorResult::AlreadyInUse },
		{ TEXT("K2_SetActorLocation"), nullptr, EValidatorResult::AlreadyInUse },
		{ TEXT("Bad.Name"), nullptr, EValidatorResult::ContainsInvalidCharacters },
		{ TEXT("Bad Name"), nullptr, EValidatorResult::Ok },
		{ TEXT("Bad:Name"), nullptr, EValidatorResult::ContainsInvalidCharacters },
		{ FString::ChrN(1024, TEXT('a')), nullptr, EValidatorResult::TooLong },
	};
	for (const FNameCase& Case : Cases)
	{
		// The trace uses only the first 40 characters, so the long name stays readable.
		SCOPED_TRACE(FTCHARToUTF8(*Case.Name.Left(40)).Get());
		// ExistingName is the member's current name, so renaming Ammo to Ammo counts as Ok; a null
		// pointer becomes NAME_None.
		FKismetNameValidator Validator(Blueprint, Case.ExistingName ? FName(Case.ExistingName) : NAME_None);
		EXPECT_EQ(Validator.IsValid(Case.Name), Case.Expected);
	}

	// Inside a function, its parameters and locals are taken too.
	const UFunction* Scope = Blueprint->GeneratedClass->FindFunctionByName(TEXT("K2_SetActorLocation"));
	ASSERT_NE(Scope, nullptr);
	// NewLocation is a parameter of the inherited function: taken only when that function is the
	// scope.
	EXPECT_EQ(FKismetNameValidator(Blueprint, NAME_None, Scope).IsValid(FString(TEXT("NewLocation"))), EValidatorResult::LocallyInUse);
	EXPECT_EQ(FKismetNameValidator(Blueprint).IsValid(FString(TEXT("NewLocation"))), EValidatorResult::Ok);

	FString Taken = TEXT("Ammo");
	FKismetNameValidator Validator(Blueprint);
	// FindValidString reports that the given name was taken and changes Taken in place to a name
	// that then validates as Ok.
	EXPECT_EQ(Validator.FindValidString(Taken), EValidatorResult::AlreadyInUse);
	EXPECT_EQ(Validator.IsValid(Taken), EValidatorResult::Ok);
}

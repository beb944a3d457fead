/*
 * Creates a user-defined enumeration and a user-defined structure through the editor utilities,
 * edits their members, and checks that the edits come back after a save and a load. Each type is
 * also used as a Blueprint variable, and the compiled property must point at the loaded type.
 * MakePackage mounts "/Label/" on a Save folder under the scratch directory and creates the
 * package there. SaveAndLoadFresh then saves that package and copies its text into a Load folder,
 * changing the root to "/LabelLoad/", and loads the object from that copy. Because of this,
 * MakePackage must have run for the same label before SaveAndLoadFresh. DisplayNames flattens an
 * enumeration into one string, so a whole enumeration is compared in one check.
 */
#include "SorvanTestStrings.h"
#include "BlueprintTestWorld.h"
#include "SorvanTestTempDir.h"
#include "EdGraphSchema_K2.h"
#include "Engine/UserDefinedEnum.h"
#include "Engine/UserDefinedStruct.h"
#include "HAL/PlatformProcess.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/EnumEditorUtils.h"
#include "Kismet2/StructureEditorUtils.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	/** Saves the asset under a root of its own, then loads the file from a second root where nothing of it exists. */
	UObject* SaveAndLoadFresh(UObject* Asset, const TCHAR* Label)
	{
		// Uses the same scratch layout as MakePackage for this label; only the Load subfolder is
		// written here.
		const FString Dir = FString::Printf(TEXT("%s/UserTypes-%s/"), *SorvanTestTempDir::ProgramScratch(), Label);
		// The filename is resolved through the mount point that MakePackage registered, so it
		// lands in that label's Save folder.
		const FString File = FPackageName::LongPackageNameToFilename(Asset->GetPackage()->GetName(), FPackageName::GetAssetPackageExtension());
		// A failed save returns null, and every caller stops on that with ASSERT_NE.
		if (!UPackage::Save(Asset->GetPackage(), Asset, *File, FSavePackageArgs()).IsSuccessful())
		{
			return nullptr;
		}
		FString Text;
		// The saved package is read back as a string so that its package paths can be rewritten
		// before the copy is written.
		FFileHelper::LoadFileToString(Text, *File);
		const FString Root = FString::Printf(TEXT("/%sLoad/"), Label);
		// Each case-sensitive "/Label/" becomes "/LabelLoad/", so "/UserEnums/E_Color" in the
		// saved text turns into "/UserEnumsLoad/E_Color" in the copy.
		Text.ReplaceInline(*FString::Printf(TEXT("/%s/"), Label), *Root, ESearchCase::CaseSensitive);
		// The copy is named after the asset, which is the file name the load path below resolves
		// to.
		FFileHelper::SaveStringToFile(Text, *(Dir + TEXT("Load/") + Asset->GetName() + TEXT(".uasset")));
		// The new root must be mounted before StaticLoadObject can map a "/LabelLoad/" path onto a
		// file in the Load folder.
		FPackageName::RegisterMountPoint(Root, Dir + TEXT("Load/"));
		// The object path is root, name, dot, name, as in "/UserEnumsLoad/E_Color.E_Color".
		// Nothing exists under that root yet, which is why callers can expect an object other than
		// the one that was saved.
		return StaticLoadObject(nullptr, nullptr, *FString::Printf(TEXT("%s%s.%s"), *Root, *Asset->GetName(), *Asset->GetName()));
	}

	// Mounts "/Label/" on the label's Save folder so that saving can turn the package name into a
	// file path, then creates "/Label/Name".
	UPackage* MakePackage(const TCHAR* Label, const TCHAR* Name)
	{
		const FString Dir = FString::Printf(TEXT("%s/UserTypes-%s/"), *SorvanTestTempDir::ProgramScratch(), Label);
		FPackageName::RegisterMountPoint(FString::Printf(TEXT("/%s/"), Label), Dir + TEXT("Save/"));
		return CreatePackage(*FString::Printf(TEXT("/%s/%s"), Label, Name));
	}

	// Formats each enumerator as "name=value:display" and joins them with commas, for example
	// "NewEnumerator2=0:Blue,NewEnumerator0=1:Red".
	FString DisplayNames(const UUserDefinedEnum* Enum)
	{
		TArray<FString> Names;
		// Stops one short of NumEnums() to skip the last entry, which the enumeration test shows
		// is the generated E_Color_MAX.
		for (int32 Index = 0; Index < Enum->NumEnums() - 1; ++Index)
		{
			// The value is cast to long long so that it matches the %lld format.
			Names.Add(FString::Printf(TEXT("%s=%lld:%s"), *Enum->GetNameStringByIndex(Index), (long long)Enum->GetValueByIndex(Index), *FEnumEditorUtils::GetEnumeratorDisplayName(Enum, Index).ToString()));
		}
		return FString::Join(Names, TEXT(","));
	}
}

// Enumerators of a user enumeration keep their generated names and take contiguous values; users
// edit their display names (unique within the enumeration); all of it is saved and loaded.
TEST(UserDefinedEnum, EnumeratorsAddRenameRemoveMoveAndSurviveSaveAndLoad)
{
	Initialize();
	// Cast yields null if the utility returns some other object; the ASSERT below stops the test
	// in that case.
	UUserDefinedEnum* Enum = Cast<UUserDefinedEnum>(FEnumEditorUtils::CreateUserDefinedEnum(MakePackage(TEXT("UserEnums"), TEXT("E_Color")), FName(TEXT("E_Color")), RF_Public | RF_Standalone | RF_Transactional));
	ASSERT_NE(Enum, nullptr);
	// Three additions give generated names NewEnumerator0 to 2, values 0 to 2 and display names
	// equal to those names; the MAX entry follows at index 3.
	for (int32 Index = 0; Index < 3; ++Index)
	{
		FEnumEditorUtils::AddNewEnumeratorForUserDefinedEnum(Enum);
	}
	EXPECT_TEXT_EQ(DisplayNames(Enum), TEXT("NewEnumerator0=0:NewEnumerator0,NewEnumerator1=1:NewEnumerator1,NewEnumerator2=2:NewEnumerator2"));
	EXPECT_TEXT_EQ(Enum->GetNameByIndex(3).ToString(), TEXT("E_Color::E_Color_MAX"));
	EXPECT_TRUE(FEnumEditorUtils::SetEnumeratorDisplayName(Enum, 0, FText::FromString(TEXT("Red"))));
	EXPECT_TRUE(FEnumEditorUtils::SetEnumeratorDisplayName(Enum, 1, FText::FromString(TEXT("Green"))));
	EXPECT_TRUE(FEnumEditorUtils::SetEnumeratorDisplayName(Enum, 2, FText::FromString(TEXT("Blue"))));
	// The change is refused because "red" differs from the existing "Red" only in letter case, so
	// display names are compared without case.
	EXPECT_FALSE(FEnumEditorUtils::SetEnumeratorDisplayName(Enum, 2, FText::FromString(TEXT("red"))));
	// A display name made only of whitespace is refused as well.
	EXPECT_FALSE(FEnumEditorUtils::SetEnumeratorDisplayName(Enum, 2, FText::FromString(TEXT(" "))));
	// Removing index 1 drops Green, which leaves NewEnumerator0 (Red) at 0 and NewEnumerator2
	// (Blue) at 1.
	FEnumEditorUtils::RemoveEnumeratorFromUserDefinedEnum(Enum, 1);
	// Moving index 1 up puts Blue first. Values follow position and become 0 and 1, while the
	// generated names stay with their enumerators.
	FEnumEditorUtils::MoveEnumeratorInUserDefinedEnum(Enum, 1, true);
	EXPECT_TEXT_EQ(DisplayNames(Enum), TEXT("NewEnumerator2=0:Blue,NewEnumerator0=1:Red"));
	// The enumeration's own display name lookup agrees with the editor utility's display name.
	EXPECT_TEXT_EQ(Enum->GetDisplayNameTextByIndex(0).ToString(), TEXT("Blue"));

	UUserDefinedEnum* Loaded = Cast<UUserDefinedEnum>(SaveAndLoadFresh(Enum, TEXT("UserEnums")));
	ASSERT_NE(Loaded, nullptr);
	// A different object shows that the result was read from the copied file and is not the
	// enumeration already in memory.
	ASSERT_NE(Loaded, Enum);
	EXPECT_TEXT_EQ(DisplayNames(Loaded), TEXT("NewEnumerator2=0:Blue,NewEnumerator0=1:Red"));
	EXPECT_TEXT_EQ(Loaded->GetDisplayNameTextByIndex(1).ToString(), TEXT("Red"));

	// A Blueprint variable of the enumeration is a byte property of it.
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	// A byte pin whose subcategory object is the loaded enumeration declares the variable as that
	// enumeration.
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Tint")), MakePinType(UEdGraphSchema_K2::PC_Byte, Loaded)));
	Compile(Blueprint);
	const FByteProperty* Property = CastField<FByteProperty>(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Tint")));
	ASSERT_NE(Property, nullptr);
	// The compiled property refers to the loaded enumeration, not the original.
	EXPECT_EQ(Property->Enum, Loaded);
}

// Members of a user structure: added with generated names, renamed by display name, typed, given
// defaults that new values start with; the last one stays; all of it is saved and loaded.
TEST(UserDefinedStruct, MembersAddRenameRetypeDefaultAndSurviveSaveAndLoad)
{
	Initialize();
	UUserDefinedStruct* Struct = FStructureEditorUtils::CreateUserDefinedStruct(MakePackage(TEXT("UserStructs"), TEXT("S_Loadout")), FName(TEXT("S_Loadout")), RF_Public | RF_Standalone | RF_Transactional);
	ASSERT_NE(Struct, nullptr);
	// A new structure starts with exactly one member, whose guid is kept for the edits below.
	ASSERT_EQ(FStructureEditorUtils::GetVarDesc(Struct).Num(), 1);
	const FGuid First = FStructureEditorUtils::GetVarDesc(Struct)[0].VarGuid;
	EXPECT_TEXT_EQ(FStructureEditorUtils::GetVariableFriendlyName(Struct, First), TEXT("MemberVar_0"));
	// Removing the only member is refused, so a structure never has zero members.
	EXPECT_FALSE(FStructureEditorUtils::RemoveVariable(Struct, First));
	// An exec pin type is refused as a member type.
	EXPECT_FALSE(FStructureEditorUtils::AddVariable(Struct, MakePinType(UEdGraphSchema_K2::PC_Exec)));

	ASSERT_TRUE(FStructureEditorUtils::AddVariable(Struct, MakePinType(UEdGraphSchema_K2::PC_Int)));
	const FGuid Second = FStructureEditorUtils::GetVarDesc(Struct)[1].VarGuid;
	EXPECT_TRUE(FStructureEditorUtils::RenameVariable(Struct, Second, TEXT("Rounds")));
	// The rename clashes with "Rounds" by letter case alone, so it is refused.
	EXPECT_FALSE(FStructureEditorUtils::RenameVariable(Struct, First, TEXT("rounds")));
	// A friendly name that contains a dot is refused.
	EXPECT_FALSE(FStructureEditorUtils::RenameVariable(Struct, First, TEXT("Bad.Name")));
	// The default is stored as text; Check reads it back as the int 30 from a freshly initialised
	// value.
	EXPECT_TRUE(FStructureEditorUtils::ChangeVariableDefaultValue(Struct, Second, TEXT("30")));
	EXPECT_TRUE(FStructureEditorUtils::RenameVariable(Struct, First, TEXT("bSilenced")));
	// Removal succeeds now because First is no longer the only member.
	EXPECT_TRUE(FStructureEditorUtils::RemoveVariable(Struct, First));
	// Adding a string member brings the count back to the two members that Check expects.
	EXPECT_TRUE(FStructureEditorUtils::AddVariable(Struct, MakePinType(UEdGraphSchema_K2::PC_String)));

	// Runs the same checks on the edited and the loaded structure. Members are found by friendly
	// name because the stored names differ from it.
	auto Check = [](UUserDefinedStruct* Target) {
		const FStructVariableDescription* Rounds = FStructureEditorUtils::GetVarDesc(Target).FindByPredicate([](const FStructVariableDescription& Description) { return Description.FriendlyName == TEXT("Rounds"); });
		ASSERT_NE(Rounds, nullptr);
		// After the rename, the stored member name begins with the friendly name followed by
		// "_1_"; the full name is printed if the check fails.
		EXPECT_TRUE(Rounds->VarName.ToString().StartsWith(TEXT("Rounds_1_"), ESearchCase::CaseSensitive)) << FTCHARToUTF8(*Rounds->VarName.ToString()).Get();
		const FIntProperty* Property = CastField<FIntProperty>(Target->FindPropertyByName(Rounds->VarName));
		ASSERT_NE(Property, nullptr);
		EXPECT_TEXT_EQ(Property->GetMetaData(TEXT("DisplayName")), TEXT("Rounds"));
		TArray<uint8> Value;
		// A zeroed buffer of the structure's size, on which InitializeStruct then writes the
		// member defaults.
		Value.SetNumZeroed(Target->GetStructureSize());
		Target->InitializeStruct(Value.GetData());
		EXPECT_EQ(Property->GetPropertyValue_InContainer(Value.GetData()), 30);
		// DestroyStruct is paired with InitializeStruct so that the string member's storage is
		// released before the buffer goes away.
		Target->DestroyStruct(Value.GetData());
		EXPECT_EQ(FStructureEditorUtils::GetVarDesc(Target).Num(), 2);
	};
	Check(Struct);
	UUserDefinedStruct* Loaded = Cast<UUserDefinedStruct>(SaveAndLoadFresh(Struct, TEXT("UserStructs")));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_NE(Loaded, Struct);
	// The loaded copy must hold the same members, metadata and default as the structure before the
	// save.
	Check(Loaded);

	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	// A struct pin whose subcategory object is the loaded structure makes the variable a property
	// of that structure.
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Loadout")), MakePinType(UEdGraphSchema_K2::PC_Struct, Loaded)));
	Compile(Blueprint);
	const FStructProperty* Property = CastField<FStructProperty>(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Loadout")));
	ASSERT_NE(Property, nullptr);
	EXPECT_EQ(Property->Struct, Loaded);
}

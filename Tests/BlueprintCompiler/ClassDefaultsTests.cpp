#include "BlueprintTestWorld.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	/**
	 * Copies a package file under a mount root of its own, with its "/Game/" references rewritten
	 * to that root: loading it there finds none of its objects already in memory.
	 */
	FString MountCopy(const FString& SourceFile, const FString& FromRoot, const TCHAR* Label, const FString& AssetName)
	{
		FString TempRoot = FPlatformMisc::GetEnvironmentVariable(TEXT("TMPDIR"));
		if (TempRoot.IsEmpty())
		{
			TempRoot = TEXT("/tmp");
		}
		const FString Root = FString::Printf(TEXT("/%s/"), Label);
		const FString Dir = FPaths::Combine(TempRoot, FString::Printf(TEXT("SorvanClassDefaults-%d-%s"), (int32)FPlatformProcess::GetCurrentProcessId(), Label));
		FString Text;
		EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *SourceFile));
		Text.ReplaceInline(*FromRoot, *Root, ESearchCase::CaseSensitive);
		EXPECT_TRUE(FFileHelper::SaveStringToFile(Text, *(Dir / TEXT("Blueprints") / AssetName + TEXT(".uasset"))));
		FPackageName::RegisterMountPoint(Root, Dir + TEXT("/"));
		return Root;
	}

	UBlueprint* LoadBlueprint(const FString& Root, const FString& Name)
	{
		return LoadObject<UBlueprint>(nullptr, *FString::Printf(TEXT("%sBlueprints/%s.%s"), *Root, *Name, *Name));
	}

	int32 ReadInt(const UObject* Object, const TCHAR* PropertyName)
	{
		const FIntProperty* Property = CastField<FIntProperty>(Object->GetClass()->FindPropertyByName(FName(PropertyName)));
		return Property ? Property->GetPropertyValue_InContainer(Object) : -1;
	}

	void WriteInt(UObject* Object, const TCHAR* PropertyName, int32 Value)
	{
		FIntProperty* Property = CastField<FIntProperty>(Object->GetClass()->FindPropertyByName(FName(PropertyName)));
		ASSERT_NE(Property, nullptr);
		Property->SetPropertyValue_InContainer(Object, Value);
	}

	FString PackageFile(const UBlueprint* Blueprint)
	{
		return FPackageName::LongPackageNameToFilename(Blueprint->GetPackage()->GetName(), FPackageName::GetAssetPackageExtension());
	}
}

// A Blueprint's edited class defaults survive compiles, are written to the package as changes
// against the parent's defaults, and come back when the package is loaded where nothing of it exists.
TEST(BlueprintClassDefaults, EditedDefaultsSurviveCompileSaveAndLoad)
{
	Initialize();
	const FString SampleFile = FString(SORVAN_SOURCE_DIR) / TEXT("Samples/DemoProject/Content/Blueprints/BP_DemoCharacter.uasset");
	const FString FirstRoot = MountCopy(SampleFile, TEXT("/Game/"), TEXT("ClassDefaultsEdit"), TEXT("BP_DemoCharacter"));
	UBlueprint* Character = LoadBlueprint(FirstRoot, TEXT("BP_DemoCharacter"));
	ASSERT_NE(Character, nullptr);
	ASSERT_NE(Character->GeneratedClass, nullptr);

	WriteInt(Character->GeneratedClass->GetDefaultObject(), TEXT("JumpMaxCount"), 3);
	Compile(Character);
	EXPECT_EQ(ReadInt(Character->GeneratedClass->GetDefaultObject(), TEXT("JumpMaxCount")), 3) << "lost by the compile";
	Compile(Character);
	EXPECT_EQ(ReadInt(Character->GeneratedClass->GetDefaultObject(), TEXT("JumpMaxCount")), 3) << "lost by a second compile";

	FSavePackageArgs Args;
	ASSERT_TRUE(UPackage::Save(Character->GetPackage(), Character, *PackageFile(Character), Args).IsSuccessful());
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *PackageFile(Character)));
	EXPECT_TRUE(Saved.Contains(TEXT("JumpMaxCount=3"), ESearchCase::CaseSensitive)) << FTCHARToUTF8(*Saved).Get();
	// Only changes are written: values the parent class gives are left out.
	EXPECT_FALSE(Saved.Contains(TEXT("JumpMaxHoldTime="), ESearchCase::CaseSensitive));

	const FString SecondRoot = MountCopy(PackageFile(Character), FirstRoot, TEXT("ClassDefaultsLoad"), TEXT("BP_DemoCharacter"));
	UBlueprint* Loaded = LoadBlueprint(SecondRoot, TEXT("BP_DemoCharacter"));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_NE(Loaded->GeneratedClass, nullptr);
	EXPECT_EQ(ReadInt(Loaded->GeneratedClass->GetDefaultObject(), TEXT("JumpMaxCount")), 3);

	// The saved defaults are not an asset of the package.
	EXPECT_EQ(Loaded->GetPackage()->FindAssetInPackage(), Loaded);
}

// A new Blueprint variable's declared default reaches the default object; an edit of the default
// object's value for it lasts until the declared default is changed.
TEST(BlueprintClassDefaults, VariableDefaultsAndEditsBothReachTheDefaultObject)
{
	Initialize();
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	FBPVariableDescription Variable;
	Variable.VarName = TEXT("Ammo");
	Variable.VarGuid = FGuid::NewGuid();
	Variable.VarType = MakePinType(TEXT("int"));
	Variable.DefaultValue = TEXT("7");
	Blueprint->NewVariables.Add(Variable);
	Compile(Blueprint);
	EXPECT_EQ(ReadInt(Blueprint->GeneratedClass->GetDefaultObject(), TEXT("Ammo")), 7);

	Blueprint->NewVariables[0].DefaultValue.Reset();
	WriteInt(Blueprint->GeneratedClass->GetDefaultObject(), TEXT("Ammo"), 12);
	Compile(Blueprint);
	EXPECT_EQ(ReadInt(Blueprint->GeneratedClass->GetDefaultObject(), TEXT("Ammo")), 12);
}

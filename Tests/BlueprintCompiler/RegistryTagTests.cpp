/*
 * Creates three Blueprints under a scratch mount point: an interface, a Character child, and a
 * child of that one which implements the interface. It saves them, unloads them and rescans the
 * path, then reads tags from the asset registry's records. Each tag case also checks that the
 * package is not loaded, so the values must come from the saved files. Last, FindByParent filters
 * the registry on the ParentClass tag to show that each Blueprint is found by its parent.
 */
#include "SorvanTestStrings.h"
#include "BlueprintTestWorld.h"
#include "SorvanTestTempDir.h"
#include "AssetRegistry/AssetRegistryModule.h"
#include "HAL/PlatformProcess.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	// Long package root for the test assets; the mount point maps it to a scratch directory, and
	// object paths are built as Root + Name + '.' + Name.
	const TCHAR* const Root = TEXT("/RegistryTags/");

	// The package is Root plus Name and the asset takes Name, so BP_Base lives at
	// /RegistryTags/BP_Base.BP_Base.
	UBlueprint* MakeSavedBlueprint(const FString& Name, UClass* Parent, EBlueprintType Type = BPTYPE_Normal)
	{
		UPackage* Package = CreatePackage(*(FString(Root) + Name));
		return FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*Name), Type);
	}

	// Writes the package to the file its long name maps to under the mount point, with the
	// Blueprint as the saved asset. It returns true only when the save succeeds.
	bool Save(UBlueprint* Blueprint)
	{
		const FString File = FPackageName::LongPackageNameToFilename(Blueprint->GetPackage()->GetName(), FPackageName::GetAssetPackageExtension());
		return UPackage::Save(Blueprint->GetPackage(), Blueprint, *File, FSavePackageArgs()).IsSuccessful();
	}

	// Returns '<no tag>' when the tag is absent, so a missing tag fails differently from an empty
	// value such as BP_Base's expected ImplementedInterfaces.
	FString Tag(const FAssetData& Data, const TCHAR* Name)
	{
		FString Value;
		return Data.GetTagValue(FName(Name), Value) ? Value : FString(TEXT("<no tag>"));
	}

	/** Names of the assets under the test root whose ParentClass tag is ParentReference, comma-separated. */
	FString FindByParent(const FString& ParentReference)
	{
		FARFilter Filter;
		Filter.PackagePaths.Add(FName(TEXT("/RegistryTags")));
		Filter.bRecursivePaths = true;
		// Matches the tag value exactly; the sort below makes the result independent of registry
		// order.
		Filter.TagsAndValues.Add(FName(TEXT("ParentClass")), TOptional<FString>(ParentReference));
		TArray<FAssetData> Found;
		IAssetRegistry::GetChecked().GetAssets(Filter, Found);
		TArray<FString> Names;
		for (const FAssetData& Data : Found)
		{
			Names.Add(Data.AssetName.ToString());
		}
		Names.Sort();
		return FString::Join(Names, TEXT(","));
	}
}

// A saved Blueprint's record, read from the file after a rescan (the package not loaded), carries
// the engine's Blueprint tags, so Blueprints are found by their parent class.
TEST(BlueprintRegistryTags, SavedBlueprintsAreFoundByTheirTagsWithoutLoading)
{
	Initialize();
	const FString Dir = SorvanTestTempDir::ProgramScratch() + TEXT("/RegistryTags/");
	// The mount point must exist before packages are created under Root, so that their file names
	// resolve into Dir.
	FPackageName::RegisterMountPoint(Root, Dir);
	UBlueprint* Interface = MakeSavedBlueprint(TEXT("BPI_Usable"), FindClass(TEXT("Interface")), BPTYPE_Interface);
	UBlueprint* Base = MakeSavedBlueprint(TEXT("BP_Base"), FindClass(TEXT("Character")));
	ASSERT_TRUE(Interface && Base);
	// The parent is Base's generated class, so Child's ParentClass tag names BP_Base_C while its
	// NativeParentClass stays Character.
	UBlueprint* Child = MakeSavedBlueprint(TEXT("BP_Child"), Base->GeneratedClass);
	ASSERT_NE(Child, nullptr);
	FBPInterfaceDescription Implemented;
	Implemented.Interface = Interface->GeneratedClass;
	Child->ImplementedInterfaces.Add(Implemented);
	Compile(Child);
	for (UBlueprint* Blueprint : { Interface, Base, Child })
	{
		ASSERT_TRUE(Save(Blueprint));
	}
	// Unloaded child first, the reverse of the order in which they depend on each other.
	for (UBlueprint* Blueprint : { Child, Base, Interface })
	{
		UnloadPackage(Blueprint->GetPackage());
	}
	// The synchronous, recursive rescan rebuilds the records from the files on disk before any
	// lookup below.
	IAssetRegistry::GetChecked().ScanPathsSynchronous({ TEXT("/RegistryTags") }, true);

	struct FTagCase
	{
		const TCHAR* Asset;
		const TCHAR* Tag;
		const TCHAR* Expected;
	};
	const FTagCase Cases[] = {
		{ TEXT("BP_Base"), TEXT("ParentClass"), TEXT("/Script/CoreUObject.Class'/Script/Engine.Character'") },
		{ TEXT("BP_Base"), TEXT("NativeParentClass"), TEXT("/Script/CoreUObject.Class'/Script/Engine.Character'") },
		{ TEXT("BP_Base"), TEXT("GeneratedClass"), TEXT("/Script/Engine.BlueprintGeneratedClass'/RegistryTags/BP_Base.BP_Base_C'") },
		{ TEXT("BP_Base"), TEXT("BlueprintType"), TEXT("BPTYPE_Normal") },
		{ TEXT("BP_Base"), TEXT("IsDataOnly"), TEXT("True") },
		{ TEXT("BP_Base"), TEXT("ImplementedInterfaces"), TEXT("") },
		{ TEXT("BP_Child"), TEXT("ParentClass"), TEXT("/Script/Engine.BlueprintGeneratedClass'/RegistryTags/BP_Base.BP_Base_C'") },
		{ TEXT("BP_Child"), TEXT("NativeParentClass"), TEXT("/Script/CoreUObject.Class'/Script/Engine.Character'") },
		{ TEXT("BP_Child"), TEXT("IsDataOnly"), TEXT("False") },
		{ TEXT("BP_Child"), TEXT("ImplementedInterfaces"), TEXT("/RegistryTags/BPI_Usable.BPI_Usable_C,") },
		{ TEXT("BPI_Usable"), TEXT("BlueprintType"), TEXT("BPTYPE_Interface") },
		{ TEXT("BPI_Usable"), TEXT("IsDataOnly"), TEXT("False") },
	};
	for (const FTagCase& Case : Cases)
	{
		SCOPED_TRACE(FTCHARToUTF8(*FString::Printf(TEXT("%s %s"), Case.Asset, Case.Tag)).Get());
		const FString ObjectPath = FString::Printf(TEXT("%s%s.%s"), Root, Case.Asset, Case.Asset);
		// The second argument limits the lookup to assets read from disk, so an in-memory record
		// cannot satisfy it.
		const FAssetData Data = IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(ObjectPath), true);
		ASSERT_TRUE(Data.IsValid());
		EXPECT_EQ(FindPackage(nullptr, *Data.PackageName.ToString()), nullptr) << "the package is loaded";
		EXPECT_TEXT_EQ(Tag(Data, Case.Tag), Case.Expected);
	}
	EXPECT_TEXT_EQ(FindByParent(TEXT("/Script/CoreUObject.Class'/Script/Engine.Character'")), TEXT("BP_Base"));
	EXPECT_TEXT_EQ(FindByParent(TEXT("/Script/Engine.BlueprintGeneratedClass'/RegistryTags/BP_Base.BP_Base_C'")), TEXT("BP_Child"));
}

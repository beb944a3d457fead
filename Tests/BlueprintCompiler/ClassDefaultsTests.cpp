/*
 * Tests how a Blueprint's class defaults and component templates hold up through compile, save,
 * load and duplication. MountCopy copies a package file under a new mount root and rewrites its
 * paths, so a reload builds new objects instead of finding ones already in memory. LoadBlueprint
 * then loads that copy by object path. ReadInt/WriteInt and ReadText/WriteText reach a default
 * object's or template's properties by name through reflection, and PackageFile gives the on-disk
 * file of a package so it can be saved and reread. Each test calls Initialize before it builds or
 * loads any Blueprint.
 */
#include "SorvanTestStrings.h"
#include "BlueprintTestWorld.h"
#include "SorvanTestTempDir.h"
#include "AssetRegistry/AssetRegistryModule.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Templates/Casts.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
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
		// The label serves as both the mount root and part of the scratch directory name:
		// "ClassDefaultsEdit" gives root "/ClassDefaultsEdit/" and directory
		// "ClassDefaults-ClassDefaultsEdit", so two different labels never write to the same
		// files.
		const FString Root = FString::Printf(TEXT("/%s/"), Label);
		const FString Dir = FPaths::Combine(SorvanTestTempDir::ProgramScratch(), FString::Printf(TEXT("ClassDefaults-%s"), Label));
		FString Text;
		EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *SourceFile));
		// A case-sensitive rewrite of every occurrence of FromRoot in the file's text, so a
		// reference such as "/Game/Blueprints/BP_DemoCharacter" becomes
		// "/ClassDefaultsEdit/Blueprints/BP_DemoCharacter".
		Text.ReplaceInline(*FromRoot, *Root, ESearchCase::CaseSensitive);
		// The copy is written to <Dir>/Blueprints/<AssetName>.uasset, which is where the path
		// "<Root>Blueprints/<Name>" used by LoadBlueprint resolves once Root is mapped to Dir
		// below.
		EXPECT_TRUE(FFileHelper::SaveStringToFile(Text, *(Dir / TEXT("Blueprints") / AssetName + TEXT(".uasset"))));
		// The mount is registered only after the file exists, and the trailing slash on Dir
		// matches the trailing slash on Root.
		FPackageName::RegisterMountPoint(Root, Dir + TEXT("/"));
		return Root;
	}

	UBlueprint* LoadBlueprint(const FString& Root, const FString& Name)
	{
		// Builds the path "<Root>Blueprints/<Name>.<Name>", for example
		// "/ClassDefaultsLoad/Blueprints/BP_DemoCharacter.BP_DemoCharacter", where the asset
		// object has the same name as its package.
		return LoadObject<UBlueprint>(nullptr, *FString::Printf(TEXT("%sBlueprints/%s.%s"), *Root, *Name, *Name));
	}

	int32 ReadInt(const UObject* Object, const TCHAR* PropertyName)
	{
		const FIntProperty* Property = CastField<FIntProperty>(Object->GetClass()->FindPropertyByName(FName(PropertyName)));
		// Returns -1 when the class has no int property of that name, so a missing property makes
		// the equality checks against 3, 7 or 12 fail instead of crashing.
		return Property ? Property->GetPropertyValue_InContainer(Object) : -1;
	}

	void WriteInt(UObject* Object, const TCHAR* PropertyName, int32 Value)
	{
		FIntProperty* Property = CastField<FIntProperty>(Object->GetClass()->FindPropertyByName(FName(PropertyName)));
		// In gtest, an ASSERT inside a void helper returns only from the helper; the calling test
		// is marked failed but keeps running.
		ASSERT_NE(Property, nullptr);
		Property->SetPropertyValue_InContainer(Object, Value);
	}

	FString PackageFile(const UBlueprint* Blueprint)
	{
		// Maps the package's long name through the registered mount points to its file with the
		// asset extension; the same file is used for the save and for reading it back.
		return FPackageName::LongPackageNameToFilename(Blueprint->GetPackage()->GetName(), FPackageName::GetAssetPackageExtension());
	}
}

// A Blueprint's edited class defaults survive compiles, are written to the package as changes
// against the parent's defaults, and come back when the package is loaded where nothing of it exists.
TEST(BlueprintClassDefaults, EditedDefaultsSurviveCompileSaveAndLoad)
{
	Initialize();
	// The sample refers to its own objects under "/Game/", and MountCopy rewrites those references
	// to the first root.
	const FString SampleFile = FString(SORVAN_SOURCE_DIR) / TEXT("Samples/DemoProject/Content/Blueprints/BP_DemoCharacter.uasset");
	const FString FirstRoot = MountCopy(SampleFile, TEXT("/Game/"), TEXT("ClassDefaultsEdit"), TEXT("BP_DemoCharacter"));
	UBlueprint* Character = LoadBlueprint(FirstRoot, TEXT("BP_DemoCharacter"));
	ASSERT_NE(Character, nullptr);
	ASSERT_NE(Character->GeneratedClass, nullptr);

	// The value is written straight onto the generated class's default object, not declared
	// anywhere; each compile below rebuilds the class, and the edit must be carried over both
	// times.
	WriteInt(Character->GeneratedClass->GetDefaultObject(), TEXT("JumpMaxCount"), 3);
	Compile(Character);
	EXPECT_EQ(ReadInt(Character->GeneratedClass->GetDefaultObject(), TEXT("JumpMaxCount")), 3) << "lost by the compile";
	Compile(Character);
	EXPECT_EQ(ReadInt(Character->GeneratedClass->GetDefaultObject(), TEXT("JumpMaxCount")), 3) << "lost by a second compile";

	FSavePackageArgs Args;
	// The save overwrites the first copy's file under FirstRoot; the sample file itself is left
	// unchanged.
	ASSERT_TRUE(UPackage::Save(Character->GetPackage(), Character, *PackageFile(Character), Args).IsSuccessful());
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *PackageFile(Character)));
	// The package is read as text and searched for the assignment, so the edited default must
	// appear in the file in this form; on failure the whole file is printed.
	EXPECT_TRUE(Saved.Contains(TEXT("JumpMaxCount=3"), ESearchCase::CaseSensitive)) << FTCHARToUTF8(*Saved).Get();
	// Only changes are written: values the parent class gives are left out.
	EXPECT_FALSE(Saved.Contains(TEXT("JumpMaxHoldTime="), ESearchCase::CaseSensitive));

	// A second copy rewrites FirstRoot to yet another root, so the load cannot reuse the
	// Blueprint, class or default object already in memory, and the value 3 has to come from the
	// file.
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
	// The declared default is a string that the compile converts into the property's value, so "7"
	// becomes the int 7 on the default object.
	Variable.DefaultValue = TEXT("7");
	Blueprint->NewVariables.Add(Variable);
	Compile(Blueprint);
	EXPECT_EQ(ReadInt(Blueprint->GeneratedClass->GetDefaultObject(), TEXT("Ammo")), 7);

	// The declared default is cleared before the direct edit, so the next compile has no declared
	// value to apply and the edited 12 is expected to remain.
	Blueprint->NewVariables[0].DefaultValue.Reset();
	WriteInt(Blueprint->GeneratedClass->GetDefaultObject(), TEXT("Ammo"), 12);
	Compile(Blueprint);
	EXPECT_EQ(ReadInt(Blueprint->GeneratedClass->GetDefaultObject(), TEXT("Ammo")), 12);
}

namespace
{
	// Exports the property's value as text, so a float 5.0 reads back as "5.000000"; if the
	// property is missing, the result is an empty string.
	FString ReadText(const UObject* Object, const TCHAR* PropertyName)
	{
		const FProperty* Property = Object->GetClass()->FindPropertyByName(FName(PropertyName));
		FString Text;
		if (Property)
		{
			// Because no default value is passed to diff against, the full value is exported
			// rather than only its changes.
			Property->ExportTextItem_Direct(Text, Property->ContainerPtrToValuePtr<void>(Object), nullptr, const_cast<UObject*>(Object), PPF_None);
		}
		return Text;
	}

	void WriteText(UObject* Object, const TCHAR* PropertyName, const TCHAR* Value)
	{
		const FProperty* Property = Object->GetClass()->FindPropertyByName(FName(PropertyName));
		ASSERT_NE(Property, nullptr);
		// ImportText_InContainer returns null when it cannot parse the text, so a malformed value
		// fails here instead of being ignored silently.
		ASSERT_NE(Property->ImportText_InContainer(Value, Object, Object, PPF_None), nullptr);
	}

	USCS_Node* FindNode(const UBlueprint* Blueprint, const TCHAR* VariableName)
	{
		// Returns null when the Blueprint has no construction script or when no node has that
		// variable name.
		return Blueprint->SimpleConstructionScript ? Blueprint->SimpleConstructionScript->FindSCSNode(FName(VariableName)) : nullptr;
	}
}

// Component templates live in the generated class, as in the engine: named "<Variable>_GEN_VARIABLE",
// kept across compiles, saved with the package and found there again on load.
TEST(BlueprintComponentTemplates, TemplatesLiveInTheGeneratedClassThroughCompileSaveAndLoad)
{
	Initialize();
	const FString Dir = SorvanTestTempDir::ProgramScratch() + TEXT("/TemplateShape/");
	// A separate root for a package made in memory, so the save below has a file name to resolve
	// and write.
	FPackageName::RegisterMountPoint(TEXT("/TemplateShape/"), Dir);
	UPackage* Package = CreatePackage(TEXT("/TemplateShape/Blueprints/BP_Shape"));
	// Created through the editor utilities in a package that already has a name, because this
	// Blueprint has to be saved under the mounted root.
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(FindClass(TEXT("Actor")), Package, FName(TEXT("BP_Shape")), BPTYPE_Normal);
	ASSERT_NE(Blueprint, nullptr);
	USimpleConstructionScript* SCS = Blueprint->SimpleConstructionScript;
	USCS_Node* Body = SCS->CreateNode(FindClass(TEXT("StaticMeshComponent")), FName(TEXT("Body")));
	SCS->AddNode(Body);
	// The scale is set before the compiles and the save, so reading it back after the load shows
	// that it survived all of them.
	WriteText(Body->ComponentTemplate, TEXT("RelativeScale3D"), TEXT("(X=2.000000,Y=2.000000,Z=2.000000)"));
	UObject* Template = Body->ComponentTemplate;
	// The outer is checked right after AddNode, before any compile has run.
	EXPECT_EQ(Template->GetOuter(), Blueprint->GeneratedClass);
	EXPECT_TEXT_EQ(Template->GetName(), TEXT("Body_GEN_VARIABLE"));
	Compile(Blueprint);
	Compile(Blueprint);
	// This checks object identity, not equal values: two compiles must keep the very same template
	// object.
	EXPECT_EQ(Body->ComponentTemplate, Template);
	EXPECT_EQ(Template->GetOuter(), Blueprint->GeneratedClass);

	ASSERT_TRUE(UPackage::Save(Package, Blueprint, *PackageFile(Blueprint), FSavePackageArgs()).IsSuccessful());
	// The file's class and class-defaults blocks are no assets of their own.
	IAssetRegistry::GetChecked().ScanPathsSynchronous({ TEXT("/TemplateShape") }, true);
	TArray<FAssetData> OnDisk;
	// The scan above makes the saved file known to the registry, and passing true restricts the
	// query to assets that are on disk.
	IAssetRegistry::GetChecked().GetAssetsByPackageName(Package->GetFName(), OnDisk, true);
	// Exactly one asset, the Blueprint, is expected, even though the file also stores the
	// generated class and its default object.
	ASSERT_EQ(OnDisk.Num(), 1);
	EXPECT_TEXT_EQ(OnDisk[0].AssetName.ToString(), TEXT("BP_Shape"));

	// The reload comes from a copy under a new root, so the objects built in memory above cannot
	// be reused.
	const FString Root = MountCopy(PackageFile(Blueprint), TEXT("/TemplateShape/"), TEXT("TemplateShapeLoad"), TEXT("BP_Shape"));
	UBlueprint* Loaded = LoadBlueprint(Root, TEXT("BP_Shape"));
	ASSERT_NE(Loaded, nullptr);
	USCS_Node* LoadedBody = FindNode(Loaded, TEXT("Body"));
	ASSERT_TRUE(LoadedBody && LoadedBody->ComponentTemplate);
	EXPECT_EQ(LoadedBody->ComponentTemplate->GetOuter(), Loaded->GeneratedClass);
	EXPECT_TEXT_EQ(LoadedBody->ComponentTemplate->GetName(), TEXT("Body_GEN_VARIABLE"));
	EXPECT_TEXT_EQ(ReadText(LoadedBody->ComponentTemplate, TEXT("RelativeScale3D")), TEXT("(X=2.000000,Y=2.000000,Z=2.000000)"));

	// The templates and the class defaults are reachable from the Blueprint: a collection keeps them.
	UClass* LoadedClass = Loaded->GeneratedClass;
	// LoadedClass is captured before the collection, so the template's outer can be compared with
	// the same class object afterwards; a collection at this point frees anything the Blueprint
	// does not reach.
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	ASSERT_TRUE(IsValid(LoadedBody->ComponentTemplate));
	EXPECT_EQ(LoadedBody->ComponentTemplate->GetOuter(), LoadedClass);
	EXPECT_TEXT_EQ(ReadText(LoadedBody->ComponentTemplate, TEXT("RelativeScale3D")), TEXT("(X=2.000000,Y=2.000000,Z=2.000000)"));
	// The compile may replace GeneratedClass, so the outer is compared with the current generated
	// class, not with LoadedClass.
	Compile(Loaded);
	EXPECT_EQ(LoadedBody->ComponentTemplate->GetOuter(), Loaded->GeneratedClass);
}

// A copy of a Blueprint gets classes of its own, with copies of the original's component templates
// and class defaults; editing the copy leaves the original as it was.
TEST(BlueprintComponentTemplates, ACopyOwnsItsClassesTemplatesAndDefaults)
{
	Initialize();
	UBlueprint* Original = NewBlueprint(TEXT("Actor"));
	USCS_Node* Body = Original->SimpleConstructionScript->CreateNode(FindClass(TEXT("StaticMeshComponent")), FName(TEXT("Body")));
	Original->SimpleConstructionScript->AddNode(Body);
	Compile(Original);
	// The value is written after the compile, so it exists only on the compiled class's default
	// object, and the duplicate has to carry that value over.
	WriteText(Original->GeneratedClass->GetDefaultObject(), TEXT("InitialLifeSpan"), TEXT("5.0"));

	UPackage* CopyPackage = CreatePackage(*(Original->GetPackage()->GetName() + TEXT("_Copy")));
	// The copy goes into its own package, with "_Copy" added to both the package name and the
	// object name.
	UBlueprint* Copy = Cast<UBlueprint>(StaticDuplicateObject(Original, CopyPackage, FName(*(Original->GetName() + TEXT("_Copy")))));
	ASSERT_NE(Copy, nullptr);
	ASSERT_NE(Copy->GeneratedClass, nullptr);
	EXPECT_NE(Copy->GeneratedClass, Original->GeneratedClass);
	// The copy's generated class must lead back to the copy, not to the original.
	EXPECT_EQ(UBlueprint::GetBlueprintFromClass(Copy->GeneratedClass), Copy);
	USCS_Node* CopyBody = FindNode(Copy, TEXT("Body"));
	ASSERT_TRUE(CopyBody && CopyBody->ComponentTemplate);
	EXPECT_NE(CopyBody->ComponentTemplate, Body->ComponentTemplate);
	EXPECT_EQ(CopyBody->ComponentTemplate->GetOuter(), Copy->GeneratedClass);
	// The float is exported as text, so the 5.0 written above reads back as "5.000000".
	EXPECT_TEXT_EQ(ReadText(Copy->GeneratedClass->GetDefaultObject(), TEXT("InitialLifeSpan")), TEXT("5.000000"));

	// Both the copy's default and its template are edited here; the three checks that follow show
	// that the original's value, its template flag and its template's outer are unchanged.
	WriteText(Copy->GeneratedClass->GetDefaultObject(), TEXT("InitialLifeSpan"), TEXT("7.0"));
	WriteText(CopyBody->ComponentTemplate, TEXT("bVisible"), TEXT("False"));
	EXPECT_TEXT_EQ(ReadText(Original->GeneratedClass->GetDefaultObject(), TEXT("InitialLifeSpan")), TEXT("5.000000"));
	EXPECT_TEXT_EQ(ReadText(Body->ComponentTemplate, TEXT("bVisible")), TEXT("True"));
	EXPECT_EQ(Body->ComponentTemplate->GetOuter(), Original->GeneratedClass);
}

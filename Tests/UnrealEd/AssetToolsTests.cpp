/*
 * Checks the asset tools and related editor calls: creating and duplicating assets, renaming with
 * redirectors left at old paths and referencers patched, deleting with reference checks, and
 * tracking open asset editors. Before each test, SetUp gives it a fresh folder and saves Sword,
 * Knight (which refers to Sword) and Armory (which refers to Knight). It then unloads all three
 * and scans the folder, so every test starts from disk records only. OnDisk and Known tell a disk
 * record apart from one that may come from memory. The rename tests rely on one order of saves: a
 * redirector at an old path is written only after the asset it points to.
 */
#include "AssetRegistry/AssetRegistryModule.h"
#include "AssetToolsModule.h"
#include "Editor.h"
#include "EditorTestTypes.h"
#include "Factories/Factory.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "ObjectTools.h"
#include "ScopedTransaction.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "UObject/ObjectRedirector.h"

#include <gtest/gtest.h>

namespace
{
	// Maps a package name to its file with the asset package extension, for checks made on the
	// file itself.
	FString FileOf(const TCHAR* PackageName)
	{
		return FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
	}

	// True only when the registry holds an on-disk record for the object path.
	bool OnDisk(const TCHAR* ObjectPath)
	{
		return IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(ObjectPath), true).IsValid();
	}

	// Counts in-memory records too, so an asset created and never saved is already known.
	bool Known(const TCHAR* ObjectPath)
	{
		return IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(ObjectPath)).IsValid();
	}

	/** Saved and unloaded: /Game/Tools/Sword, /Game/Tools/Knight (refers to Sword), /Game/Tools/Armory (refers to Knight). */
	class FAssetToolsTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			EdTest::StartEditorWorld();
			// The static counter gives each test its own folder, /Game/Tools1, then /Game/Tools2
			// and so on, so one test's files stay out of the next test's folder.
			static int32 Counter = 0;
			Folder = FString::Printf(TEXT("/Game/Tools%d"), ++Counter);
			UEdTestAsset* Sword = EdTest::MakeAsset(Folder + TEXT("/Sword"));
			// A Count of 3 is the value the duplicate and redirector tests check on copies and
			// reloaded assets.
			Sword->Count = 3;
			UEdTestAsset* Knight = EdTest::MakeAsset(Folder + TEXT("/Knight"));
			Knight->Ref = Sword;
			UEdTestAsset* Armory = EdTest::MakeAsset(Folder + TEXT("/Armory"));
			Armory->Ref = Knight;
			for (UEdTestAsset* Asset : {Sword, Knight, Armory})
			{
				ASSERT_TRUE(EdTest::Save(Asset));
			}
			// Referencers are unloaded first: Armory, then Knight, then Sword.
			for (UEdTestAsset* Asset : {Armory, Knight, Sword})
			{
				UnloadPackage(Asset->GetPackage());
			}
			IAssetRegistry::GetChecked().ScanPathsSynchronous({Folder}, true);
		}

		// Builds a path under this test's folder, e.g. P("/Sword") gives /Game/Tools1/Sword in the
		// first test.
		FString P(const TCHAR* Rest) const { return Folder + Rest; }
		// Loads from the file, since SetUp unloaded every package; Rest names the object, e.g.
		// /Sword.Sword.
		UEdTestAsset* Load(const TCHAR* Rest) const { return LoadObject<UEdTestAsset>(nullptr, *P(Rest)); }
		IAssetTools& Tools() { return FAssetToolsModule::GetModule().Get(); }

		FString Folder;
	};

	TEST_F(FAssetToolsTest, CreateAssetMakesAnInMemoryAssetAndRefusesATakenName)
	{
		// The trailing slash in the path is accepted: the asset lands at /Gear/Shield.Shield.
		UObject* Created = Tools().CreateAsset(TEXT("Shield"), P(TEXT("/Gear/")), UEdTestAsset::StaticClass(), nullptr);
		ASSERT_NE(Created, nullptr);
		EXPECT_TEXT_EQ(Created->GetPathName(), P(TEXT("/Gear/Shield.Shield")));
		// Created only in memory: the package is dirty, the registry knows it, and no disk record
		// exists.
		EXPECT_TRUE(Created->GetPackage()->IsDirty());
		EXPECT_TRUE(Known(*P(TEXT("/Gear/Shield.Shield"))));
		EXPECT_FALSE(OnDisk(*P(TEXT("/Gear/Shield.Shield"))));

		// The same package named without the trailing slash already exists in memory, so creation
		// returns nullptr.
		EXPECT_EQ(Tools().CreateAsset(TEXT("Shield"), P(TEXT("/Gear")), UEdTestAsset::StaticClass(), nullptr), nullptr);
		EXPECT_EQ(Tools().CreateAsset(TEXT("Sword"), Folder, UEdTestAsset::StaticClass(), nullptr), nullptr) << "taken on disk";
		// A name with a space, and a path that climbs out with .., are both refused.
		EXPECT_EQ(Tools().CreateAsset(TEXT("Bad Name"), Folder, UEdTestAsset::StaticClass(), nullptr), nullptr);
		EXPECT_EQ(Tools().CreateAsset(TEXT("X"), TEXT("/Game/../Escape"), UEdTestAsset::StaticClass(), nullptr), nullptr);

		// Created inside a transaction: undo takes it out of memory and out of the registry.
		UObject* Undone = nullptr;
		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Create")));
			// This call passes a factory; the transaction closes at the end of the block, before
			// the undo.
			Undone = Tools().CreateAsset(TEXT("Helmet"), P(TEXT("/Gear")), UEdTestAsset::StaticClass(), NewObject<UFactory>(GetTransientPackage()));
		}
		ASSERT_NE(Undone, nullptr);
		// Undo marks the new object as garbage and drops its record; redo brings the record back.
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TRUE(Undone->IsGarbage());
		EXPECT_FALSE(Known(*P(TEXT("/Gear/Helmet.Helmet"))));
		ASSERT_TRUE(GEditor->RedoTransaction());
		EXPECT_TRUE(Known(*P(TEXT("/Gear/Helmet.Helmet"))));
	}

	TEST_F(FAssetToolsTest, DuplicateCopiesValuesAndSavesToItsOwnFile)
	{
		UEdTestAsset* Sword = Load(TEXT("/Sword.Sword"));
		ASSERT_NE(Sword, nullptr);
		// The copy is made in memory under /Copies; Count shows that property values come across.
		UObject* Copy = Tools().DuplicateAsset(TEXT("Sword2"), P(TEXT("/Copies")), Sword);
		ASSERT_NE(Copy, nullptr);
		EXPECT_EQ(((UEdTestAsset*)Copy)->Count, 3);
		EXPECT_TRUE(Known(*P(TEXT("/Copies/Sword2.Sword2"))));
		EXPECT_FALSE(OnDisk(*P(TEXT("/Copies/Sword2.Sword2"))));
		// A second copy to the same name is refused while the first exists only in memory.
		EXPECT_EQ(Tools().DuplicateAsset(TEXT("Sword2"), P(TEXT("/Copies")), Sword), nullptr);
		ASSERT_TRUE(EdTest::Save(Copy));
		EXPECT_TRUE(OnDisk(*P(TEXT("/Copies/Sword2.Sword2"))));
		// Saving the copy writes its own file and leaves Sword's disk record in place.
		EXPECT_TRUE(OnDisk(*P(TEXT("/Sword.Sword"))));
	}

	TEST_F(FAssetToolsTest, RenameMovesTheAssetAndFixesItsReferencers)
	{
		UEdTestAsset* Sword = Load(TEXT("/Sword.Sword"));
		ASSERT_NE(Sword, nullptr);
		// Knight is not loaded before the rename, so patching its reference requires loading it.
		ASSERT_EQ(FindPackage(nullptr, *P(TEXT("/Knight"))), nullptr);
		// Taken before the rename, while P still names the old package.
		const FString OldFile = FileOf(*P(TEXT("/Sword")));
		ASSERT_TRUE(Tools().RenameAssets({FAssetRenameData(Sword, P(TEXT("/Blades")), TEXT("Excalibur"))}));
		EXPECT_TEXT_EQ(Sword->GetPathName(), P(TEXT("/Blades/Excalibur.Excalibur")));

		UEdTestAsset* Knight = FindObject<UEdTestAsset>(nullptr, *P(TEXT("/Knight.Knight")));
		ASSERT_NE(Knight, nullptr) << "the referencer was loaded";
		// Knight's Ref now points at the renamed object, and its package stays dirty until saved.
		EXPECT_EQ(Knight->Ref, Sword);
		EXPECT_TRUE(Knight->GetPackage()->IsDirty());

		// The old path holds a redirector in memory; its file keeps the asset until that is saved.
		const UObjectRedirector* Redirector = FindObject<UObjectRedirector>(nullptr, *P(TEXT("/Sword.Sword")));
		ASSERT_NE(Redirector, nullptr);
		EXPECT_EQ(Redirector->DestinationObject, Sword);
		EXPECT_TRUE(Redirector->GetPackage()->IsDirty());
		// Loading the old path resolves through the redirector to the moved object.
		EXPECT_EQ(LoadObject<UEdTestAsset>(nullptr, *P(TEXT("/Sword.Sword"))), Sword);
		FString OldText;
		ASSERT_TRUE(FFileHelper::LoadFileToString(OldText, *OldFile));
		// Until the redirector is saved, the old file still holds the object named Sword.
		EXPECT_TEXT_CONTAINS(OldText, TEXT("Name=\"Sword\""));
		EXPECT_TRUE(Known(*P(TEXT("/Blades/Excalibur.Excalibur"))));
		EXPECT_FALSE(OnDisk(*P(TEXT("/Blades/Excalibur.Excalibur"))));
		TArray<FName> Referencers;
		// The registry already lists the new referencer, though neither package is saved yet.
		IAssetRegistry::GetChecked().GetReferencers(FName(*P(TEXT("/Blades/Excalibur"))), Referencers);
		EXPECT_EQ(Referencers, TArray<FName>{FName(*P(TEXT("/Knight")))});

		// Saved, the referencer's file names the new path and the registry agrees.
		ASSERT_TRUE(EdTest::Save(Sword));
		ASSERT_TRUE(EdTest::Save(Knight));
		FString KnightText;
		ASSERT_TRUE(FFileHelper::LoadFileToString(KnightText, *FileOf(*P(TEXT("/Knight")))));
		// Knight's saved file names the new object path and no longer the old one.
		EXPECT_TEXT_CONTAINS(KnightText, P(TEXT("/Blades/Excalibur.Excalibur")));
		EXPECT_FALSE(KnightText.Contains(P(TEXT("/Sword.Sword"))));
		EXPECT_TRUE(OnDisk(*P(TEXT("/Blades/Excalibur.Excalibur"))));

		// Armory exists at that name, so renaming Knight onto it fails.
		EXPECT_FALSE(Tools().RenameAssets({FAssetRenameData(Knight, Folder, TEXT("Armory"))})) << "target taken";
	}

	// Knight is saved before the rename and never after: it finds the asset through the saved redirector.
	TEST_F(FAssetToolsTest, APackageSavedBeforeARenameLoadsThroughTheRedirector)
	{
		UEdTestAsset* Sword = Load(TEXT("/Sword.Sword"));
		ASSERT_NE(Sword, nullptr);
		const FString OldFile = FileOf(*P(TEXT("/Sword")));
		ASSERT_TRUE(Tools().RenameAssets({FAssetRenameData(Sword, P(TEXT("/Blades")), TEXT("Excalibur"))}));
		UPackage* OldPackage = FindPackage(nullptr, *P(TEXT("/Sword")));
		ASSERT_NE(OldPackage, nullptr);
		// The old package keeps a redirector as its asset.
		UObject* Redirector = OldPackage->FindAssetInPackage();
		ASSERT_TRUE(Redirector && Redirector->IsA<UObjectRedirector>());

		// Written first, the redirector would replace the only copy of the asset on disk.
		EXPECT_FALSE(EdTest::Save(Redirector));
		FString OldText;
		ASSERT_TRUE(FFileHelper::LoadFileToString(OldText, *OldFile));
		EXPECT_FALSE(OldText.Contains(TEXT("ObjectRedirector")));
		// Once the moved asset is saved, the redirector may be written; the old file then holds it
		// under the name Sword.
		ASSERT_TRUE(EdTest::Save(Sword));
		ASSERT_TRUE(EdTest::Save(Redirector));
		ASSERT_TRUE(FFileHelper::LoadFileToString(OldText, *OldFile));
		EXPECT_TEXT_CONTAINS(OldText, TEXT("Class=/Script/CoreUObject.ObjectRedirector Name=\"Sword\""));

		// Unloading all four packages makes the next load read Knight's file, which was never
		// saved again and still names the old path.
		for (const TCHAR* Package : {TEXT("/Armory"), TEXT("/Knight"), TEXT("/Sword"), TEXT("/Blades/Excalibur")})
		{
			UnloadPackage(FindPackage(nullptr, *P(Package)));
		}
		UEdTestAsset* Knight = Load(TEXT("/Knight.Knight"));
		ASSERT_NE(Knight, nullptr);
		// Knight's Ref resolves through the saved redirector to Excalibur, and a Count of 3 shows
		// the real asset was loaded.
		ASSERT_NE(Knight->Ref, nullptr);
		EXPECT_TEXT_EQ(Knight->Ref->GetPathName(), P(TEXT("/Blades/Excalibur.Excalibur")));
		EXPECT_EQ(((UEdTestAsset*)Knight->Ref)->Count, 3);
	}

	// Renamed and saved, then renamed back: the asset takes the place of its own redirector, and the
	// name it leaves keeps a redirector in turn.
	TEST_F(FAssetToolsTest, RenamingBackToAnEarlierNameTakesTheRedirectorsPlace)
	{
		UEdTestAsset* Sword = Load(TEXT("/Sword.Sword"));
		ASSERT_NE(Sword, nullptr);
		ASSERT_TRUE(Tools().RenameAssets({FAssetRenameData(Sword, P(TEXT("/Blades")), TEXT("Excalibur"))}));
		ASSERT_TRUE(EdTest::Save(Sword));
		// Saving the redirector left at /Sword and then unloading its package leaves that
		// redirector only on disk.
		ASSERT_TRUE(EdTest::Save(FindPackage(nullptr, *P(TEXT("/Sword")))->FindAssetInPackage()));
		UnloadPackage(FindPackage(nullptr, *P(TEXT("/Sword"))));

		// Renaming back puts Sword at the name its own saved redirector occupies.
		ASSERT_TRUE(Tools().RenameAssets({FAssetRenameData(Sword, Folder, TEXT("Sword"))}));
		EXPECT_TEXT_EQ(Sword->GetPathName(), P(TEXT("/Sword.Sword")));
		// The name Sword leaves behind now holds a redirector in turn.
		UObject* Left = FindPackage(nullptr, *P(TEXT("/Blades/Excalibur")))->FindAssetInPackage();
		ASSERT_TRUE(Left && Left->IsA<UObjectRedirector>());
		EXPECT_FALSE(EdTest::Save(Left)) << "its asset is not saved yet";
		ASSERT_TRUE(EdTest::Save(Sword));
		ASSERT_TRUE(EdTest::Save(Left));

		for (const TCHAR* Package : {TEXT("/Armory"), TEXT("/Knight"), TEXT("/Sword"), TEXT("/Blades/Excalibur")})
		{
			UnloadPackage(FindPackage(nullptr, *P(Package)));
		}
		// Loading the name it left follows that redirector to the asset, now back at /Sword.
		UEdTestAsset* Loaded = LoadObject<UEdTestAsset>(nullptr, *P(TEXT("/Blades/Excalibur.Excalibur")));
		ASSERT_NE(Loaded, nullptr);
		EXPECT_TEXT_EQ(Loaded->GetPathName(), P(TEXT("/Sword.Sword")));
		EXPECT_EQ(Loaded->Count, 3);
	}

	TEST_F(FAssetToolsTest, DeleteRefusesReferencedAssetsAndRemovesFiles)
	{
		UEdTestAsset* Knight = Load(TEXT("/Knight.Knight"));
		ASSERT_NE(Knight, nullptr);
		// DeleteObjects returns the count deleted; zero leaves Knight's disk record in place.
		EXPECT_EQ(ObjectTools::DeleteObjects({Knight}, false), 0) << "the armory on disk refers to it";
		EXPECT_TRUE(OnDisk(*P(TEXT("/Knight.Knight"))));

		TArray<FAssetData> Armory;
		// Armory is deleted from its disk record without being loaded, and both its file and its
		// record go.
		IAssetRegistry::GetChecked().GetAssetsByPackageName(FName(*P(TEXT("/Armory"))), Armory, true);
		ASSERT_EQ(Armory.Num(), 1);
		EXPECT_EQ(ObjectTools::DeleteAssets(Armory, false), 1);
		EXPECT_FALSE(IFileManager::Get().FileExists(*FileOf(*P(TEXT("/Armory")))));
		EXPECT_FALSE(Known(*P(TEXT("/Armory.Armory"))));

		// With Armory gone nothing refers to Knight, so it is deleted and marked garbage.
		EXPECT_EQ(ObjectTools::DeleteObjects({Knight}, false), 1);
		EXPECT_TRUE(Knight->IsGarbage());
		EXPECT_FALSE(Known(*P(TEXT("/Knight.Knight"))));
		TArray<FName> Referencers;
		IAssetRegistry::GetChecked().GetReferencers(FName(*P(TEXT("/Sword"))), Referencers);
		// Knight was Sword's only referencer, so none is left.
		EXPECT_EQ(Referencers.Num(), 0);
	}

	// What refers to an asset in memory without the registry knowing it is still found: an object of a
	// package never saved, and a package loaded from a file that names an old path of the asset.
	TEST_F(FAssetToolsTest, DeleteFindsHoldersInUnsavedPackagesAndThroughOldPaths)
	{
		UEdTestAsset* Lone = EdTest::MakeAsset(P(TEXT("/Lone")));
		ASSERT_TRUE(EdTest::Save(Lone));
		UEdTestAsset* Unsaved = EdTest::MakeAsset(P(TEXT("/Unsaved")));
		Unsaved->Ref = Lone;
		// With the dirty flag cleared, the in-memory reference is the only sign of Unsaved's hold
		// on Lone.
		Unsaved->GetPackage()->SetDirtyFlag(false);
		EXPECT_EQ(ObjectTools::DeleteObjects({Lone}, false), 0) << "a package never saved refers to it";
		EXPECT_TRUE(IsValid(Lone));

		UEdTestAsset* Sword = Load(TEXT("/Sword.Sword"));
		ASSERT_NE(Sword, nullptr);
		// The rename and both saves put a redirector at /Sword on disk; Knight's file, never saved
		// again, still names that old path.
		ASSERT_TRUE(Tools().RenameAssets({FAssetRenameData(Sword, P(TEXT("/Blades")), TEXT("Excalibur"))}));
		ASSERT_TRUE(EdTest::Save(Sword));
		ASSERT_TRUE(EdTest::Save(FindPackage(nullptr, *P(TEXT("/Sword")))->FindAssetInPackage()));
		UnloadPackage(FindPackage(nullptr, *P(TEXT("/Knight"))));
		// The registry reads again what the file names: the old path.
		IAssetRegistry::GetChecked().ScanFilesSynchronous({FileOf(*P(TEXT("/Knight")))}, true);
		// The load follows the old path through the redirector, so Knight->Ref is Sword and the
		// package stays clean.
		UEdTestAsset* Knight = Load(TEXT("/Knight.Knight"));
		ASSERT_TRUE(Knight && Knight->Ref == Sword);
		ASSERT_FALSE(Knight->GetPackage()->IsDirty());
		TArray<UObject*> Holders;
		ObjectTools::GatherObjectReferencersForDeletion(Sword, Holders);
		EXPECT_TRUE(Holders.Contains(Knight)) << "its file names the old path";
		// Knight still holds Sword, so deletion is refused.
		EXPECT_EQ(ObjectTools::DeleteObjects({Sword}, false), 0);
	}

	TEST_F(FAssetToolsTest, AssetEditorsAreListedInOpeningOrder)
	{
		UAssetEditorSubsystem* Editors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>();
		ASSERT_NE(Editors, nullptr);
		UEdTestAsset* Knight = Load(TEXT("/Knight.Knight"));
		UEdTestAsset* Sword = Load(TEXT("/Sword.Sword"));
		// Opening Knight a second time adds no entry, and the list keeps the order of first
		// opening.
		ASSERT_TRUE(Editors->OpenEditorForAsset(Knight));
		ASSERT_TRUE(Editors->OpenEditorForAsset(Sword));
		ASSERT_TRUE(Editors->OpenEditorForAsset(Knight));
		EXPECT_EQ(Editors->GetAllEditedAssets(), (TArray<UObject*>{Knight, Sword}));
		IAssetEditorInstance* Editor = Editors->FindEditorForAsset(Sword, false);
		ASSERT_NE(Editor, nullptr);
		EXPECT_TEXT_EQ(Editor->GetEditorName(), FName(TEXT("EdTestAssetEditor")));
		// One editor is closed for Knight, since the second open did not make another.
		EXPECT_EQ(Editors->CloseAllEditorsForAsset(Knight), 1);
		EXPECT_EQ(Editors->GetAllEditedAssets(), TArray<UObject*>{Sword});
		EXPECT_EQ(Editors->FindEditorForAsset(Knight, false), nullptr);
		EXPECT_FALSE(Editors->OpenEditorForAsset(nullptr));
		Editors->CloseAllAssetEditors();
		EXPECT_EQ(Editors->GetAllEditedAssets().Num(), 0);
	}
}

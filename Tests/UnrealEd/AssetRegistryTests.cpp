/*
 * Checks the asset registry against packages written to a scratch content folder. It covers
 * filters by class, path and searchable tag, package dependencies and referencers, hard against
 * soft edges, and in-memory against on-disk records. It also covers scans that pass over files
 * that are not packages, and files changed on disk by other programs. The suite fixture saves
 * three linked packages once, unloads them and scans their folder, so tests that read them see
 * records taken from the files. Log output is captured by adding a device to GLog around a single
 * scan or query and reading its lines afterwards.
 */
#include "AssetRegistry/AssetRegistryModule.h"
#include "EditorTestTypes.h"
#include "HAL/FileManager.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/PackageName.h"
#include "SorvanTestHostileFiles.h"
#include "SorvanTestStrings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
	/** Three packages saved under /Game/Reg and unloaded, so the registry knows them from disk only:
	 *  Characters/Hero (derived class), Characters/Enemies/Goblin (refers to Hero), Props/Crate (refers to Goblin). */
	class FAssetRegistryTest : public ::testing::Test
	{
	protected:
		// Runs once before the suite's tests. Crate is unloaded before Goblin and Goblin before
		// Hero, each referencer ahead of what it refers to. The synchronous scan then reads the
		// records of all three from their files.
		static void SetUpTestSuite()
		{
			// Returns at once after its first call, so every suite can call it.
			EdTest::StartEditorWorld();
			// Hero is of the derived class, which is what makes the exact and recursive class
			// filters below return different sets.
			UEdTestAsset* Hero = EdTest::MakeAsset(TEXT("/Game/Reg/Characters/Hero"), UEdTestDerivedAsset::StaticClass());
			Hero->Category = TEXT("Hero");
			UEdTestAsset* Goblin = EdTest::MakeAsset(TEXT("/Game/Reg/Characters/Enemies/Goblin"));
			Goblin->Category = TEXT("Enemy");
			// This hard reference is the Goblin-to-Hero dependency read back by the dependency
			// test; Crate's reference to Goblin gives Hero no second referencer.
			Goblin->Ref = Hero;
			UEdTestAsset* Crate = EdTest::MakeAsset(TEXT("/Game/Reg/Props/Crate"));
			Crate->Ref = Goblin;
			for (UEdTestAsset* Asset : {Hero, Goblin, Crate})
			{
				// A failed save makes ASSERT_TRUE return from this setup, so later assets stay
				// unsaved and nothing is unloaded or scanned.
				ASSERT_TRUE(EdTest::Save(Asset));
			}
			for (UEdTestAsset* Asset : {Crate, Goblin, Hero})
			{
				UnloadPackage(Asset->GetPackage());
			}
			IAssetRegistry::GetChecked().ScanPathsSynchronous({TEXT("/Game/Reg")}, true);
		}

		// Sorts the names so results compare the same whatever order the registry returns them in;
		// e.g. records for Hero and Crate give {Crate, Hero}.
		static TArray<FString> Names(const TArray<FAssetData>& Assets)
		{
			TArray<FString> Result;
			for (const FAssetData& Data : Assets)
			{
				Result.Add(Data.AssetName.ToString());
			}
			Result.Sort();
			return Result;
		}

		IAssetRegistry& Registry() { return IAssetRegistry::GetChecked(); }
	};

	TEST_F(FAssetRegistryTest, FiltersFindAssetsByClassPathAndTag)
	{
		// The scan in setup was synchronous, so nothing should still be loading and the queries
		// below see complete results.
		EXPECT_FALSE(Registry().IsLoadingAssets());
		// One filter with the sorted names it must return; What labels the case in failure output.
		struct FCase
		{
			const TCHAR* What;
			FARFilter Filter;
			TArray<FString> Expected;
		};
		TArray<FCase> Cases;
		{
			// AddDefaulted returns the new index; the reference is used only inside its block,
			// before the next add can move the array's storage.
			FCase& Case = Cases[Cases.AddDefaulted()];
			Case.What = TEXT("class with subclasses");
			Case.Filter.ClassPaths.Add(FTopLevelAssetPath(UEdTestAsset::StaticClass()));
			Case.Filter.bRecursiveClasses = true;
			// Recursive classes take in UEdTestDerivedAsset too, so Hero joins Crate and Goblin.
			Case.Expected = {TEXT("Crate"), TEXT("Goblin"), TEXT("Hero")};
		}
		{
			FCase& Case = Cases[Cases.AddDefaulted()];
			Case.What = TEXT("exact class");
			Case.Filter.ClassPaths.Add(FTopLevelAssetPath(UEdTestAsset::StaticClass()));
			// Without recursion only the exact class matches, so Hero, of the derived class, is
			// left out.
			Case.Expected = {TEXT("Crate"), TEXT("Goblin")};
		}
		{
			FCase& Case = Cases[Cases.AddDefaulted()];
			Case.What = TEXT("class minus excluded subclass");
			Case.Filter.ClassPaths.Add(FTopLevelAssetPath(UEdTestAsset::StaticClass()));
			Case.Filter.bRecursiveClasses = true;
			// Recursion with the derived class excluded gives the same two names as the
			// exact-class case, by a different route.
			Case.Filter.RecursiveClassPathsExclusionSet.Add(FTopLevelAssetPath(UEdTestDerivedAsset::StaticClass()));
			Case.Expected = {TEXT("Crate"), TEXT("Goblin")};
		}
		{
			FCase& Case = Cases[Cases.AddDefaulted()];
			Case.What = TEXT("recursive path");
			Case.Filter.PackagePaths.Add(FName(TEXT("/Game/Reg/Characters")));
			Case.Filter.bRecursivePaths = true;
			// Recursion reaches Characters/Enemies/Goblin as well as Characters/Hero; Props/Crate
			// lies outside the path.
			Case.Expected = {TEXT("Goblin"), TEXT("Hero")};
		}
		{
			FCase& Case = Cases[Cases.AddDefaulted()];
			Case.What = TEXT("direct path");
			Case.Filter.PackagePaths.Add(FName(TEXT("/Game/Reg/Characters")));
			// Only packages directly in Characters match; Goblin sits one folder deeper.
			Case.Expected = {TEXT("Hero")};
		}
		{
			FCase& Case = Cases[Cases.AddDefaulted()];
			Case.What = TEXT("tag value with path");
			Case.Filter.PackagePaths.Add(FName(TEXT("/Game/Reg")));
			Case.Filter.bRecursivePaths = true;
			// Category is registered as registry-searchable, so it is a tag of the disk record; of
			// the three assets only Goblin holds Enemy.
			Case.Filter.TagsAndValues.Add(FName(TEXT("Category")), TOptional<FString>(FString(TEXT("Enemy"))));
			Case.Expected = {TEXT("Goblin")};
		}
		for (FCase& Case : Cases)
		{
			// Other suites of this process make assets of the same classes elsewhere.
			if (Case.Filter.PackagePaths.Num() == 0)
			{
				// Cases that name a path keep it as given, so the direct-path case stays
				// non-recursive.
				Case.Filter.PackagePaths.Add(FName(TEXT("/Game/Reg")));
				Case.Filter.bRecursivePaths = true;
			}
			TArray<FAssetData> Found;
			Registry().GetAssets(Case.Filter, Found);
			// Comparing the joined strings checks count and order at once; What is streamed into
			// the failure message.
			EXPECT_TEXT_EQ(FString::Join(Names(Found), TEXT(",")), FString::Join(Case.Expected, TEXT(","))) << TCHAR_TO_UTF8(Case.What);
		}

		// Object paths take the form Package.Object. The record comes from disk, since the fixture
		// unloaded the package, yet still carries path, class and the Category tag.
		const FAssetData Hero = Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Reg/Characters/Hero.Hero")));
		ASSERT_TRUE(Hero.IsValid());
		EXPECT_TEXT_EQ(Hero.PackagePath, FName(TEXT("/Game/Reg/Characters")));
		EXPECT_EQ(Hero.AssetClassPath, FTopLevelAssetPath(UEdTestDerivedAsset::StaticClass()));
		EXPECT_TEXT_EQ(Hero.GetTagValueRef(FName(TEXT("Category"))), TEXT("Hero"));
		EXPECT_FALSE(Hero.IsAssetLoaded());

		TArray<FString> SubPaths;
		// With the last argument false only direct sub-folders return: Characters and Props, not
		// Characters/Enemies.
		Registry().GetSubPaths(FString(TEXT("/Game/Reg")), SubPaths, false);
		SubPaths.Sort();
		EXPECT_TEXT_EQ(SubPaths, (TArray<FString>{TEXT("/Game/Reg/Characters"), TEXT("/Game/Reg/Props")}));
	}

	TEST_F(FAssetRegistryTest, DependenciesAndReferencersComeFromThePackageFiles)
	{
		TArray<FName> Dependencies;
		Registry().GetDependencies(FName(TEXT("/Game/Reg/Characters/Enemies/Goblin")), Dependencies);
		EXPECT_TRUE(Dependencies.Contains(FName(TEXT("/Game/Reg/Characters/Hero"))));
		// The class's script package counts as a dependency too, next to the hard reference to
		// Hero.
		EXPECT_TRUE(Dependencies.Contains(FName(TEXT("/Script/UnrealEdTests"))));
		// A package is not listed among its own dependencies.
		EXPECT_FALSE(Dependencies.Contains(FName(TEXT("/Game/Reg/Characters/Enemies/Goblin"))));

		TArray<FName> Referencers;
		Registry().GetReferencers(FName(TEXT("/Game/Reg/Characters/Hero")), Referencers);
		// Referencers are direct only: Crate reaches Hero through Goblin and is not listed.
		EXPECT_EQ(Referencers, TArray<FName>{FName(TEXT("/Game/Reg/Characters/Enemies/Goblin"))});
		Referencers.Reset();
		Registry().GetReferencers(FName(TEXT("/Game/Reg/Props/Crate")), Referencers);
		EXPECT_EQ(Referencers.Num(), 0);
	}

	TEST_F(FAssetRegistryTest, HardAndSoftDependenciesAreToldApartByTheQuery)
	{
		// These packages stay loaded; the registry learns their edges from the saves below.
		UEdTestAsset* Target = EdTest::MakeAsset(TEXT("/Game/Reg/Soft/Target"));
		UEdTestAsset* Other = EdTest::MakeAsset(TEXT("/Game/Reg/Soft/Other"));
		UEdTestAsset* Holder = EdTest::MakeAsset(TEXT("/Game/Reg/Soft/Holder"));
		Holder->Ref = Other;
		Holder->SoftRef = TSoftObjectPtr<UObject>(Target);
		// Target refers back to Holder softly: a cycle of a hard and a soft edge.
		Target->SoftRef = TSoftObjectPtr<UObject>(Holder);
		for (UEdTestAsset* Asset : {Target, Other, Holder})
		{
			ASSERT_TRUE(EdTest::Save(Asset));
		}
		using namespace UE::AssetRegistry;
		// Runs a package-category dependency or referencer query with the given flags. It keeps
		// only /Game/ names, in the order returned, so script packages such as the class's own
		// drop out.
		const auto Query = [this](bool bDependencies, const TCHAR* Package, EDependencyQuery Flags)
		{
			TArray<FName> Found;
			if (bDependencies)
			{
				Registry().GetDependencies(FName(Package), Found, EDependencyCategory::Package, FDependencyQuery(Flags));
			}
			else
			{
				Registry().GetReferencers(FName(Package), Found, EDependencyCategory::Package, FDependencyQuery(Flags));
			}
			TArray<FString> Names;
			for (const FName& Name : Found)
			{
				if (Name.ToString().StartsWith(TEXT("/Game/")))
				{
					Names.Add(Name.ToString());
				}
			}
			return Names;
		};
		const FString HolderName = TEXT("/Game/Reg/Soft/Holder");
		const FString TargetName = TEXT("/Game/Reg/Soft/Target");
		const FString OtherName = TEXT("/Game/Reg/Soft/Other");
		// With no requirement both edges count: Other through the hard Ref field, and Target
		// through SoftRef.
		EXPECT_TEXT_EQ(Query(true, *HolderName, EDependencyQuery::NoRequirements), (TArray<FString>{OtherName, TargetName}));
		EXPECT_TEXT_EQ(Query(true, *HolderName, EDependencyQuery::Hard), TArray<FString>{OtherName});
		EXPECT_TEXT_EQ(Query(true, *HolderName, EDependencyQuery::Soft), TArray<FString>{TargetName});
		// Holder's soft reference makes it a soft referencer of Target, and no hard referencer
		// exists.
		EXPECT_TEXT_EQ(Query(false, *TargetName, EDependencyQuery::Soft), TArray<FString>{HolderName});
		EXPECT_TEXT_EQ(Query(false, *TargetName, EDependencyQuery::Hard), TArray<FString>());
		// Target's soft reference back to Holder makes Target Holder's only /Game/ referencer.
		EXPECT_TEXT_EQ(Query(false, *HolderName, EDependencyQuery::NoRequirements), TArray<FString>{TargetName});
		EXPECT_TEXT_EQ(Query(false, *OtherName, EDependencyQuery::Hard), TArray<FString>{HolderName});
	}

	TEST_F(FAssetRegistryTest, InMemoryAssetsAreKnownUntilSavedAndThenOnDisk)
	{
		// Made in memory and not saved, so only an in-memory record can exist yet.
		UEdTestAsset* Fresh = EdTest::MakeAsset(TEXT("/Game/RegFresh/Newcomer"));
		const FSoftObjectPath Path(TEXT("/Game/RegFresh/Newcomer.Newcomer"));
		TArray<FAssetData> OnDisk;
		// With the second argument true the lookup takes on-disk records only, and there is none
		// before the save.
		EXPECT_TRUE(Registry().GetAssetByObjectPath(Path).IsValid());
		EXPECT_FALSE(Registry().GetAssetByObjectPath(Path, true).IsValid());
		Registry().GetAssetsByPackageName(FName(TEXT("/Game/RegFresh/Newcomer")), OnDisk, true);
		EXPECT_EQ(OnDisk.Num(), 0);

		Fresh->Category = TEXT("Fresh");
		// The in-memory record follows the property change at once, with no save or scan.
		EXPECT_TEXT_EQ(Registry().GetAssetByObjectPath(Path).GetTagValueRef(FName(TEXT("Category"))), TEXT("Fresh"));

		ASSERT_TRUE(EdTest::Save(Fresh));
		// OnDisk held no entries before this call, so a count of one means the save produced
		// exactly one disk record.
		Registry().GetAssetsByPackageName(FName(TEXT("/Game/RegFresh/Newcomer")), OnDisk, true);
		EXPECT_EQ(OnDisk.Num(), 1);

		// Destroyed in memory: the on-disk record stays.
		UnloadPackage(Fresh->GetPackage());
		EXPECT_TRUE(Registry().GetAssetByObjectPath(Path, true).IsValid());

		// Made and unloaded without a save, it leaves no record of either kind.
		UEdTestAsset* Transient = EdTest::MakeAsset(TEXT("/Game/RegFresh/Ephemeral"));
		UnloadPackage(Transient->GetPackage());
		EXPECT_FALSE(Registry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/RegFresh/Ephemeral.Ephemeral"))).IsValid());
	}

	// Files named like packages that are not: a FIFO, a device and a huge file neither hold the scan
	// nor stop it; each is passed over with a warning that names it and why, and the real assets are found.
	TEST_F(FAssetRegistryTest, FilesNamedLikePackagesThatAreNotAreSkippedWithAWarning)
	{
		namespace Hostile = SorvanTestHostileFiles;
		// Saved, then unloaded, so the scan below has to find BP_Real from its file alone.
		UEdTestAsset* Real = EdTest::MakeAsset(TEXT("/Game/RegHostile/BP_Real"));
		ASSERT_TRUE(EdTest::Save(Real));
		UnloadPackage(Real->GetPackage());
		// Gives the file path of a package name under /Game/RegHostile, with the asset package
		// extension.
		const auto File = [](const TCHAR* Name)
		{ return FPackageName::LongPackageNameToFilename(FString(TEXT("/Game/RegHostile/")) + Name, FPackageName::GetAssetPackageExtension()); };
		const std::string Fifo = TCHAR_TO_UTF8(*File(TEXT("BP_Fifo")));
		ASSERT_TRUE(Hostile::MakeFifo(Fifo));
		ASSERT_TRUE(Hostile::MakeLink("/dev/zero", TCHAR_TO_UTF8(*File(TEXT("BP_Device")))));
		// One byte over MaxPackageFileBytes, so the size check is met at its edge.
		ASSERT_TRUE(Hostile::MakeSparse(TCHAR_TO_UTF8(*File(TEXT("BP_Huge"))), FPackageName::MaxPackageFileBytes + 1));
		const Hostile::FFifoUnblocker Unblocker(Fifo);

		// The device is attached only around the scan, so the lines checked come from the scan
		// alone.
		FCaptureOutputDevice Log;
		GLog->AddOutputDevice(&Log);
		Registry().ScanPathsSynchronous({TEXT("/Game/RegHostile")}, true);
		GLog->RemoveOutputDevice(&Log);
		TArray<FString> Warnings;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			if (Line.Category == FName(TEXT("LogAssetRegistry")))
			{
				Warnings.Add(Line.Text);
			}
		}
		// The exact list demands one warning per bad file, in this order, and no other registry
		// lines. The size warning names both the file's size and the cap.
		EXPECT_TEXT_EQ(Warnings, TArray<FString>({
			FString::Printf(TEXT("Skipped %s: not a regular file"), *File(TEXT("BP_Device"))),
			FString::Printf(TEXT("Skipped %s: not a regular file"), *File(TEXT("BP_Fifo"))),
			FString::Printf(TEXT("Skipped %s: %lld bytes, over the cap of %lld bytes"), *File(TEXT("BP_Huge")),
				FPackageName::MaxPackageFileBytes + 1, FPackageName::MaxPackageFileBytes),
		}));
		TArray<FAssetData> Found;
		// The three skipped files leave no record, so the recursive lookup finds BP_Real only.
		Registry().GetAssetsByPath(FName(TEXT("/Game/RegHostile")), Found, true);
		EXPECT_TEXT_EQ(Names(Found), TArray<FString>({TEXT("BP_Real")}));
	}

	/** Where another program writes: a content file by its package name, or a folder outside the content. */
	FString DiskFileOf(const FString& PackageName)
	{
		// Uses the asset package extension, so e.g. /Game/RegDisk/Child maps to
		// RegDisk/Child.uasset under the content folder.
		return FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
	}

	/** A package file of one test asset, referring to Target (a package name) when given, written as another program writes it: the registry is told nothing. */
	void WriteAsAnotherProgram(const FString& File, const FString& PackageName, const FString& Target = FString())
	{
		// The short name becomes the object name, giving object paths such as
		// /Game/RegDisk/Child.Child.
		const FString Name = FPackageName::GetShortName(PackageName);
		FString Text = FString::Printf(TEXT("Begin Package Name=\"%s\"\nBegin Object Class=%s Name=\"%s\" Flags=\"Public|Standalone|Transactional\"\n"), *PackageName,
			*UEdTestAsset::StaticClass()->GetPathName(), *Name);
		if (!Target.IsEmpty())
		{
			// Writes Ref as Class'Package.Name', which makes the written package a referencer of
			// Target once the registry reads it.
			Text += FString::Printf(TEXT("   Ref=\"%s'%s.%s'\"\n"), *UEdTestAsset::StaticClass()->GetPathName(), *Target, *FPackageName::GetShortName(Target));
		}
		Text += TEXT("End Object\nEnd Package\n");
		// A failed write returns from this helper through ASSERT_TRUE and fails the calling test.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *File));
	}

	// What other programs add, change, move and remove under the content folder while the editor runs
	// (a sync, a source-control update) is read before the next query, and only that: each step reads the
	// files it touched, not the folder, nor the tree.
	TEST_F(FAssetRegistryTest, FollowsWhatOtherProgramsChangeOnDiskReadingOnlyThat)
	{
		namespace fs = std::filesystem;
		const FString Folder = TEXT("/Game/RegDisk");
		const FString Target = Folder + TEXT("/Target");
		const fs::path Content = TCHAR_TO_UTF8(*EdTest::GetContentDir());
		// A sibling of the content folder, so files written there lie outside the scanned tree
		// until the rename moves them in.
		const fs::path Outside = Content.parent_path() / "Elsewhere";
		const struct
		{
			const char* Name;
			TFunction<void()> Change;
			/** Asset names under the folder, and the referencers of Target, after the change. */
			const TCHAR* Assets;
			const TCHAR* Referencers;
			// The count parsed from the registry's Reading line during the step's path query; zero
			// when no such line appears.
			int32 FilesRead;
		} Steps[] = {
			{"added", [&] { WriteAsAnotherProgram(DiskFileOf(Target), Target); WriteAsAnotherProgram(DiskFileOf(Folder + TEXT("/Child")), Folder + TEXT("/Child"), Target); },
				TEXT("Child,Target"), TEXT("/Game/RegDisk/Child"), 2},
			{"changed", [&] { WriteAsAnotherProgram(DiskFileOf(Folder + TEXT("/Child")), Folder + TEXT("/Child")); }, TEXT("Child,Target"), TEXT(""), 1},
			{"removed", [&] { IFileManager::Get().Delete(*DiskFileOf(Folder + TEXT("/Child"))); }, TEXT("Target"), TEXT(""), 0},
			{"folder moved in", [&]
				{
					fs::create_directories(Outside / "Inner");
					// The package name already matches where the rename will put the file:
					// /Game/RegDisk/Moved/Inner/Holder.
					WriteAsAnotherProgram(UTF8_TO_TCHAR((Outside / "Inner" / "Holder.uasset").c_str()), Folder + TEXT("/Moved/Inner/Holder"), Target);
					fs::rename(Outside, Content / "RegDisk" / "Moved");
				},
				TEXT("Holder,Target"), TEXT("/Game/RegDisk/Moved/Inner/Holder"), 1},
			{"folder removed", [&] { fs::remove_all(Content / "RegDisk" / "Moved"); }, TEXT("Target"), TEXT(""), 0},
			{"renamed in letter case", [&] { fs::rename(Content / "RegDisk" / "Target.uasset", Content / "RegDisk" / "target.uasset"); }, TEXT("Target"), TEXT(""), 1},
			// What this editor saves was read from the save's bytes: its file is not read again.
			{"saved by the editor", [&] { ASSERT_TRUE(EdTest::Save(EdTest::MakeAsset(Folder + TEXT("/Saved")))); }, TEXT("Saved,Target"), TEXT(""), 0},
		};
		IFileManager::Get().MakeDirectory(*(EdTest::GetContentDir() / TEXT("RegDisk")), true);
		// What earlier tests changed is read first, so each step counts its own files.
		TArray<FString> Paths;
		Registry().GetAllCachedPaths(Paths);
		for (const auto& Step : Steps)
		{
			SCOPED_TRACE(Step.Name);
			Step.Change();
			// Capture spans only the path query, where the step's changes are read; the referencer
			// query after it is not counted.
			FCaptureOutputDevice Log;
			GLog->AddOutputDevice(&Log);
			TArray<FAssetData> Found;
			Registry().GetAssetsByPath(FName(*Folder), Found, true);
			GLog->RemoveOutputDevice(&Log);
			EXPECT_TEXT_EQ(FString::Join(Names(Found), TEXT(",")), Step.Assets);
			TArray<FName> Referencers;
			Registry().GetReferencers(FName(*Target), Referencers);
			TArray<FString> ReferencerNames;
			for (const FName& Referencer : Referencers)
			{
				ReferencerNames.Add(Referencer.ToString());
			}
			EXPECT_TEXT_EQ(FString::Join(ReferencerNames, TEXT(",")), Step.Referencers);
			int32 Read = 0;
			for (const FCapturedLogLine& Line : Log.GetLines())
			{
				if (Line.Text.StartsWith(TEXT("Reading ")))
				{
					// The last Reading line wins. Mid(8) skips the eight characters of "Reading "
					// and Atoi takes the number after them, e.g. "Reading 2" gives 2.
					Read = FCString::Atoi(*Line.Text.Mid(8));
				}
			}
			EXPECT_EQ(Read, Step.FilesRead) << "package files read for the change";
		}
		// Child was deleted in the removed step, so no disk record is left.
		EXPECT_FALSE(Registry().DoesPackageExistOnDisk(FName(*(Folder + TEXT("/Child")))));
		FString Spelled;
		// The second argument receives the package name as spelled on disk, which is lowercase
		// since the case rename.
		EXPECT_TRUE(Registry().DoesPackageExistOnDisk(FName(*Target), &Spelled));
		EXPECT_TEXT_EQ(Spelled, TEXT("/Game/RegDisk/target"));
	}
}

/*
 * Tests SorvanixAutoSave through AutoSave. Only dirty packages under /Game/ are written, and only
 * once per change. The SORVANIX_EVAL_ALLOW variable is read once per process and turns saving off
 * for "1" or any casing of "true". A failed write leaves the change in memory and logs one
 * warning. The fixture mounts /Game/, /Temp/ and a plugin root on folders inside the test's HOME.
 * It also clears the variable and resets the switch around each test, so every test starts with
 * saving enabled.
 */
#include "ModuleShellTestSupport.h"

#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "Shell/SorvanixAutoSave.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

using namespace ModuleShellTest;

namespace
{
	/** "/Game/", "/Temp/" and a plugin root, each on its own folder of the test's HOME. */
	class AutoSaveTest : public FModuleShellTest
	{
	protected:
		// The base setup runs first; the mount points are registered only after CoreUObject and
		// the editor are up. The variable is then unset and the switch reset, so a value from an
		// earlier test cannot carry over.
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			InitCoreUObject();
			UEditorEngine::InitializeEditor();
			for (const auto& [Root, Folder] : Mounts)
			{
				FPackageName::RegisterMountPoint(FromUtf8(Root), FromUtf8(HomeNative + Folder));
			}
			Env.Set("SORVANIX_EVAL_ALLOW", std::nullopt);
			SorvanixAutoSave::ResetSwitchForTesting();
		}

		// Unregisters the same root/folder pairs that SetUp registered, and resets the switch
		// again.
		void TearDown() override
		{
			for (const auto& [Root, Folder] : Mounts)
			{
				FPackageName::UnRegisterMountPoint(FromUtf8(Root), FromUtf8(HomeNative + Folder));
			}
			SorvanixAutoSave::ResetSwitchForTesting();
			FModuleShellTest::TearDown();
		}

		/** A public asset in a new package, marked as changed unless bDirty is false. */
		UObject* MakeAsset(const FString& PackageName, bool bDirty = true)
		{
			// The asset is a Blueprint-class object named after the package's last path segment.
			// The dirty flag is set explicitly so cases can start with an unchanged package.
			UPackage* Package = CreatePackage(*PackageName);
			UObject* Asset = NewObject<UObject>(Package, UBlueprint::StaticClass(), FName(*FPackageName::GetLongPackageAssetName(PackageName)),
				RF_Public | RF_Standalone | RF_Transactional);
			Package->SetDirtyFlag(bDirty);
			return Asset;
		}

		// The on-disk file a package saves to, resolved through the mount points registered in
		// SetUp.
		static std::string FileOf(const FString& PackageName)
		{
			return ToUtf8(FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension()));
		}

		// Pairs of mount root and folder, relative to HomeNative.
		const std::vector<std::pair<std::string, std::string>> Mounts = {
			{"/Game/", "/Project/Content"}, {"/Temp/", "/Project/Saved/Temp"}, {"/SorvanPlugin/", "/Plugin/Content"}};
	};

	TEST_F(AutoSaveTest, BlueprintOverloadSavesAChangedGamePackageOnce)
	{
		UClass* Actor = (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, TEXT("/Script/Engine.Actor"));
		ASSERT_NE(Actor, nullptr);
		UPackage* Package = CreatePackage(TEXT("/Game/Blueprints/BP_Saved"));
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(TEXT("BP_Saved")), BPTYPE_Normal,
			UBlueprint::StaticClass(), UBlueprintGeneratedClass::StaticClass());
		ASSERT_NE(Blueprint, nullptr);
		Blueprint->MarkPackageDirty();
		const std::string File = FileOf(TEXT("/Game/Blueprints/BP_Saved"));
		// rfind at position 0 is a prefix test: the file must sit under the HOME's Project/Content
		// folder.
		ASSERT_EQ(File.rfind(HomeNative + "/Project/Content/", 0), 0u) << File;

		EXPECT_TRUE(AutoSave(Blueprint));
		EXPECT_TRUE(std::filesystem::exists(File));
		EXPECT_NE(ReadFileBytes(File).find("Name=\"BP_Saved\""), std::string::npos);
		EXPECT_FALSE(Package->IsDirty());

		// Nothing changed since: nothing is written again.
		std::filesystem::remove(File);
		// The first save cleared the dirty flag, so this call returns false and does not recreate
		// the removed file.
		EXPECT_FALSE(AutoSave(Blueprint));
		EXPECT_FALSE(std::filesystem::exists(File));
		EXPECT_TRUE(Warnings().empty());
	}

	TEST_F(AutoSaveTest, OnlyChangedPackagesUnderGameAreSaved)
	{
		struct FCase
		{
			const TCHAR* PackageName;
			bool bDirty;
			bool bSaved;
		};
		// The lowercase "/temp/" root and the plugin root are refused just like "/Temp/"; an
		// unchanged /Game package is skipped.
		const FCase Cases[] = {
			{TEXT("/Game/Refusals/Changed"), true, true},
			{TEXT("/Game/Refusals/Unchanged"), false, false},
			{TEXT("/Temp/Refusals/Scratch"), true, false},
			{TEXT("/temp/Refusals/LowerScratch"), true, false},
			{TEXT("/SorvanPlugin/Refusals/Foreign"), true, false},
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(ToUtf8(Case.PackageName));
			UObject* Asset = MakeAsset(Case.PackageName, Case.bDirty);
			EXPECT_EQ(AutoSave(Asset), Case.bSaved);
			EXPECT_EQ(std::filesystem::exists(FileOf(Case.PackageName)), Case.bSaved);
			// A package stays dirty only when it started dirty and was not saved.
			EXPECT_EQ(Asset->GetPackage()->IsDirty(), Case.bDirty && !Case.bSaved);
		}
		EXPECT_FALSE(AutoSave(static_cast<UObject*>(nullptr)));
		EXPECT_FALSE(AutoSave(static_cast<UBlueprint*>(nullptr)));
		EXPECT_TRUE(Warnings().empty());
	}

	TEST_F(AutoSaveTest, EvalSwitchIsReadOnceAndOnlyOneOrTrueTurnsSavingOff)
	{
		struct FCase
		{
			std::optional<std::string> Value;
			bool bSaved;
		};
		// Only the exact text "1", or "true" in any case, turns saving off; " 1" with a leading
		// space and the empty string leave it on.
		const FCase Cases[] = {
			{std::nullopt, true}, {"0", true}, {"yes", true}, {"", true}, {" 1", true},
			{"1", false}, {"true", false}, {"TRUE", false}, {"tRuE", false},
		};
		int32 Index = 0;
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Value.value_or("<unset>"));
			// Resets before each case so the switch rereads the variable that was just set.
			SorvanixAutoSave::ResetSwitchForTesting();
			Env.Set("SORVANIX_EVAL_ALLOW", Case.Value);
			// Index gives each case its own package, so an earlier save cannot hide a later one.
			const FString Name = FString::Printf(TEXT("/Game/Switch/Asset%d"), Index++);
			EXPECT_EQ(AutoSave(MakeAsset(Name)), Case.bSaved);
			EXPECT_EQ(std::filesystem::exists(FileOf(Name)), Case.bSaved);
		}

		// The first call decides for the rest of the process.
		SorvanixAutoSave::ResetSwitchForTesting();
		Env.Set("SORVANIX_EVAL_ALLOW", "1");
		EXPECT_FALSE(AutoSave(MakeAsset(TEXT("/Game/Switch/Before"))));
		Env.Set("SORVANIX_EVAL_ALLOW", "0");
		EXPECT_FALSE(AutoSave(MakeAsset(TEXT("/Game/Switch/After"))));
		EXPECT_FALSE(std::filesystem::exists(FileOf(TEXT("/Game/Switch/After"))));
	}

	TEST_F(AutoSaveTest, ReadOnlyFileFailsWithTheWarningAndKeepsTheChangeInMemory)
	{
		const FString Name = TEXT("/Game/Locked/BP_Locked");
		UBlueprint* Asset = (UBlueprint*)MakeAsset(Name);
		ASSERT_TRUE(AutoSave(Asset));
		const std::string File = FileOf(Name);
		const std::string SavedBytes = ReadFileBytes(File);
		// Leaves only read permission on the saved file, so the next write to it fails.
		std::filesystem::permissions(File, std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read);

		Asset->BlueprintDescription = TEXT("changed after the save");
		Asset->MarkPackageDirty();
		EXPECT_FALSE(AutoSave(Asset));

		// Exactly one warning is expected, and the file keeps its earlier bytes.
		EXPECT_EQ(Warnings(), std::vector<std::string>{"AutoSave: failed to save /Game/Locked/BP_Locked (read-only or locked by source control?)"});
		EXPECT_EQ(ReadFileBytes(File), SavedBytes);
		EXPECT_TRUE(Asset->GetPackage()->IsDirty());
		// The asset is still loaded at its path and still holds the unsaved edit.
		EXPECT_EQ(StaticFindObject(UBlueprint::StaticClass(), nullptr, TEXT("/Game/Locked/BP_Locked.BP_Locked")), Asset);
		EXPECT_TEXT_EQ(Asset->BlueprintDescription, FString(TEXT("changed after the save")));
	}
}

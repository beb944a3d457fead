#include "AssetRegistry/IAssetRegistry.h"
#include "AssetTestWorld.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <climits>

// The rules a new asset's name and folder keep to, on every tool path that takes one: creating an
// asset or a material instance, duplicating, renaming and moving.
namespace
{
	/** A tool path that takes a new name or folder, as a request made from the text to judge. */
	struct FToolPath
	{
		const char* Name;
		FSorvanixModule::FToolHandler Handler;
		/** The request's body, %s standing for the text judged. */
		const TCHAR* BodyFormat;
		int32 Status;
		const TCHAR* Code;
	};

	/** The tool paths that take a name: the text is the new asset's name. */
	const FToolPath NamePaths[] = {
		{"create_asset name", &FSorvanixModule::HandleCreateAsset, TEXT(R"({"asset_type":"Blueprint","name":"%s","path":"/Game/NameRules"})"), 400, TEXT("INVALID_ASSET_NAME")},
		{"create_material_instance name", &FSorvanixModule::HandleCreateMaterialInstance, TEXT(R"({"name":"%s","path":"/Game/NameRules","parent":"/Game/NameRules/M_Parent"})"), 400, TEXT("INVALID_ASSET_NAME")},
		{"duplicate new_name", &FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"duplicate","asset_path":"/Game/Audio/SW_Step","new_name":"%s"})"), 400, TEXT("INVALID_ASSET_NAME")},
		{"rename new_name", &FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"rename","asset_path":"/Game/Audio/SW_Step","new_name":"%s"})"), 400, TEXT("INVALID_ASSET_NAME")},
	};

	/** The tool paths that take a folder: the text is a folder name under /Game/NameRules/. */
	const FToolPath FolderPaths[] = {
		{"create_asset path", &FSorvanixModule::HandleCreateAsset, TEXT(R"({"asset_type":"Blueprint","name":"BP_Made","path":"/Game/NameRules/%s"})"), 403, TEXT("OUT_OF_SCOPE")},
		{"create_material_instance path", &FSorvanixModule::HandleCreateMaterialInstance, TEXT(R"({"name":"MI_Made","path":"/Game/NameRules/%s","parent":"/Game/NameRules/M_Parent"})"), 403, TEXT("OUT_OF_SCOPE")},
		{"duplicate new_path", &FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"duplicate","asset_path":"/Game/Audio/SW_Step","new_name":"SW_Made","new_path":"/Game/NameRules/%s"})"), 403, TEXT("OUT_OF_SCOPE")},
		{"rename new_path", &FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"rename","asset_path":"/Game/Audio/SW_Step","new_name":"SW_Made","new_path":"/Game/NameRules/%s"})"), 403, TEXT("OUT_OF_SCOPE")},
		{"move new_path", &FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"move","asset_path":"/Game/Audio/SW_Step","new_path":"/Game/NameRules/%s"})"), 403, TEXT("OUT_OF_SCOPE")},
	};

	/** A text breaking one rule (JSON escapes), and what the refusal says of it. */
	struct FNameRule
	{
		const char* Name;
		const TCHAR* Text;
		const TCHAR* Said;
	};

	const FNameRule NameRules[] = {
		{"right-to-left override", TEXT("BP_\\u202Eevil"), TEXT("U+202E, a bidirectional control character")},
		{"left-to-right embedding", TEXT("BP_\\u202Ax"), TEXT("U+202A, a bidirectional control character")},
		{"first-strong isolate", TEXT("BP_\\u2068x"), TEXT("U+2068, a bidirectional control character")},
		{"right-to-left mark", TEXT("BP_\\u200Fx"), TEXT("U+200F, a bidirectional control character")},
		{"Arabic letter mark", TEXT("BP_\\u061Cx"), TEXT("U+061C, a bidirectional control character")},
		{"zero-width space", TEXT("BP_\\u200Bx"), TEXT("U+200B, an invisible (zero-width) character")},
		{"zero-width joiner", TEXT("BP_\\u200Dx"), TEXT("U+200D, an invisible (zero-width) character")},
		{"word joiner", TEXT("BP_\\u2060x"), TEXT("U+2060, an invisible (zero-width) character")},
		{"byte-order mark", TEXT("BP_\\uFEFFx"), TEXT("U+FEFF, an invisible (zero-width) character")},
		{"decomposed letters (NFD)", TEXT("BP_Cafe\\u0301"), TEXT("not in Unicode's composed form (NFC), in which the same letters always make the same name: write it as '")},
	};

	SorvanTestHandlers::FReply CallWith(const FToolPath& Path, const FString& Text)
	{
		return AssetTest::Call(Path.Handler, FString::Printf(Path.BodyFormat, *Text));
	}

	/** Folder names of Length characters each, as many as make a path of at least Total characters. */
	FString FolderOfLength(int32 Total, int32 PartLength)
	{
		FString Folder;
		for (int32 Part = 0; Folder.Len() < Total; ++Part)
		{
			Folder += (Folder.IsEmpty() ? TEXT("") : TEXT("/")) + FString::ChrN(PartLength, TCHAR('a' + Part % 26));
		}
		return Folder;
	}

	TEST(AssetNameRules, EveryPathThatTakesANewNameOrFolderRefusesTextsThatReadOtherwiseThanStored)
	{
		AssetTest::EnsureWorld();
		for (const FNameRule& Rule : NameRules)
		{
			for (const FToolPath& Path : NamePaths)
			{
				SCOPED_TRACE(std::string(Rule.Name) + " in " + Path.Name);
				const SorvanTestHandlers::FReply Reply = CallWith(Path, Rule.Text);
				EXPECT_EQ(Reply.Status, Path.Status) << TCHAR_TO_UTF8(*Reply.Body);
				EXPECT_TEXT_EQ(Reply.ErrorCode(), Path.Code);
				EXPECT_TEXT_CONTAINS(Reply.ErrorMessage(), Rule.Said);
			}
			for (const FToolPath& Path : FolderPaths)
			{
				SCOPED_TRACE(std::string(Rule.Name) + " in " + Path.Name);
				const SorvanTestHandlers::FReply Reply = CallWith(Path, FString(TEXT("Dir_")) + (Rule.Text + 3));
				EXPECT_EQ(Reply.Status, Path.Status) << TCHAR_TO_UTF8(*Reply.Body);
				EXPECT_TEXT_EQ(Reply.ErrorCode(), Path.Code);
				EXPECT_TEXT_CONTAINS(Reply.ErrorMessage(), Rule.Said);
			}
		}
		EXPECT_TRUE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Audio/SW_Step")))) << "a refused rename or move changed nothing";
	}

	// A folder the file system cannot hold is refused when the asset is made or moved there, not first at its save.
	TEST(AssetNameRules, PathsTheFileSystemCannotHoldAreRefusedBeforeAnythingChanges)
	{
		AssetTest::EnsureWorld();
		const struct
		{
			const char* Name;
			FString Folder;
			const TCHAR* Said;
		} Cases[] = {
			{"a folder name of 300 bytes", FString::ChrN(300, TEXT('F')), TEXT("bytes long; a folder or file name holds at most 255")},
			{"a folder path of about 5,000 characters", FolderOfLength(5000, 200), TEXT("and the file system holds at most 4095")},
		};
		for (const auto& Case : Cases)
		{
			for (const FToolPath& Path : FolderPaths)
			{
				SCOPED_TRACE(std::string(Case.Name) + " in " + Path.Name);
				const SorvanTestHandlers::FReply Reply = CallWith(Path, Case.Folder);
				EXPECT_EQ(Reply.Status, Path.Status) << TCHAR_TO_UTF8(*Reply.Body.Left(400));
				EXPECT_TEXT_EQ(Reply.ErrorCode(), Path.Code);
				EXPECT_TEXT_CONTAINS(Reply.ErrorMessage(), Case.Said);
			}
		}

		// A folder that fits, where the asset's own name, kept by a move, does not.
		FString ContentFile;
		ASSERT_TRUE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/Game/NameRules/X"), ContentFile, FString()));
		const int32 Base = FTCHARToUTF8(*FPaths::ConvertRelativePathToFull(ContentFile)).Length() - 1;
		const FString Folder = FolderOfLength(PATH_MAX - 1 - Base - 4, 200).Left(PATH_MAX - 1 - Base - 4);
		const SorvanTestHandlers::FReply Moved = AssetTest::Call(&FSorvanixModule::HandleManageAsset,
			FString::Printf(TEXT(R"({"action":"move","asset_path":"/Game/Audio/SW_Step","new_path":"/Game/NameRules/%s"})"), *Folder));
		EXPECT_EQ(Moved.Status, 400) << TCHAR_TO_UTF8(*Moved.Body.Left(400));
		EXPECT_TEXT_EQ(Moved.ErrorCode(), TEXT("INVALID_ASSET_PATH"));
		EXPECT_TEXT_CONTAINS(Moved.ErrorMessage(), TEXT("and the file system holds at most 4095"));
		EXPECT_TRUE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Audio/SW_Step"))));
	}

	// Names that differ only in letter case, or in Unicode form, name one asset: every path that would
	// put a second one beside it answers 409 naming the asset that is there.
	TEST(AssetNameRules, ANameTakenInAnotherLetterCaseOrFormIsAConflictNamingTheAsset)
	{
		AssetTest::EnsureWorld();
		ASSERT_EQ(AssetTest::Call(&FSorvanixModule::HandleCreateAsset, TEXT(R"({"asset_type":"Blueprint","name":"bp_hero","path":"/Game/NameRulesCase"})")).Status, 200);
		// Kept from before names were held to one form: its name is decomposed.
		AssetTest::WritePackageFile(TEXT("/Game/NameRulesCase/BP_Cafe\u0301"), TEXT("/Script/Engine.SoundWave"));
		IAssetRegistry::GetChecked().ScanFilesSynchronous({AssetTest::PackageFile(TEXT("/Game/NameRulesCase/BP_Cafe\u0301"))}, true);
		const struct
		{
			const char* Name;
			FSorvanixModule::FToolHandler Handler;
			const TCHAR* Body;
			const TCHAR* Named;
		} Cases[] = {
			{"create", &FSorvanixModule::HandleCreateAsset, TEXT(R"({"asset_type":"Blueprint","name":"BP_HERO","path":"/Game/Characters"})"), TEXT("'/Game/Characters/BP_Hero'")},
			{"create, composed form of a decomposed name", &FSorvanixModule::HandleCreateAsset, TEXT(R"({"asset_type":"Blueprint","name":"BP_Caf\u00e9","path":"/Game/NameRulesCase"})"), TEXT("'/Game/NameRulesCase/BP_Cafe\u0301'")},
			{"duplicate", &FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"duplicate","asset_path":"/Game/Audio/SW_Step","new_name":"sw_step"})"), TEXT("'/Game/Audio/SW_Step'")},
			{"duplicate into another folder", &FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"duplicate","asset_path":"/Game/Audio/SW_Step","new_name":"BP_HERO","new_path":"/Game/Characters"})"), TEXT("'/Game/Characters/BP_Hero'")},
			{"rename", &FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"rename","asset_path":"/Game/Textures/T_Rock_2","new_name":"t_rock_10"})"), TEXT("'/Game/Textures/T_Rock_10'")},
			{"move", &FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"move","asset_path":"/Game/NameRulesCase/bp_hero","new_path":"/Game/Characters"})"), TEXT("'/Game/Characters/BP_Hero'")},
		};
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			const SorvanTestHandlers::FReply Reply = AssetTest::Call(Case.Handler, Case.Body);
			EXPECT_EQ(Reply.Status, 409) << TCHAR_TO_UTF8(*Reply.Body);
			EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("ASSET_ALREADY_EXISTS"));
			EXPECT_TEXT_CONTAINS(Reply.ErrorMessage(), Case.Named);
		}
		EXPECT_TRUE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Textures/T_Rock_2"))));

		// The asset itself may take its own name in another letter case.
		const SorvanTestHandlers::FReply Recased = AssetTest::Call(&FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"rename","asset_path":"/Game/NameRulesCase/bp_hero","new_name":"BP_Hero"})"));
		EXPECT_EQ(Recased.Status, 200) << TCHAR_TO_UTF8(*Recased.Body);

		// The other tests of the world search it: it leaves no asset behind.
		for (const TCHAR* Made : {TEXT("/Game/NameRulesCase/BP_Hero"), TEXT("/Game/NameRulesCase/BP_Cafe\u0301")})
		{
			const SorvanTestHandlers::FReply Deleted = AssetTest::Call(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"delete","asset_path":"%s"})"), Made));
			EXPECT_EQ(Deleted.Status, 200) << TCHAR_TO_UTF8(*Deleted.Body);
		}
		// Once the decomposed one is gone, its name in composed form is free.
		const SorvanTestHandlers::FReply Freed = AssetTest::Call(&FSorvanixModule::HandleCreateAsset, TEXT(R"({"asset_type":"Blueprint","name":"BP_Caf\u00e9","path":"/Game/NameRulesCase"})"));
		EXPECT_EQ(Freed.Status, 200) << TCHAR_TO_UTF8(*Freed.Body);
		EXPECT_EQ(AssetTest::Call(&FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"delete","asset_path":"/Game/NameRulesCase/BP_Caf\u00e9"})")).Status, 200);
	}
}

namespace
{
	/** A Blueprint deriving from Actor, as another program (a sync, a source-control update) writes it into the content folder. */
	void WriteBlueprintAsAnotherProgram(const FString& PackageName)
	{
		const FString Name = FPackageName::GetShortName(PackageName);
		const FString Text = FString::Printf(TEXT("Begin Package Name=\"%s\"\nBegin Object Class=/Script/Engine.Blueprint Name=\"%s\" Flags=\"Public|Standalone|Transactional\"\n")
			TEXT("   ParentClass=\"/Script/CoreUObject.Class'/Script/Engine.Actor'\"\nEnd Object\nEnd Package\n"), *PackageName, *Name);
		const FString File = AssetTest::PackageFile(PackageName);
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(File), true);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *File, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	}

	// One asset has one name in every form: a path in another letter case or Unicode form reaches the
	// asset the tools refuse that form as, in every tool that reads a path, loaded or not. The asset's
	// name is decomposed (kept from before names were held to one form) and its file came from another
	// program while the editor ran.
	TEST(AssetNameRules, AnAssetIsReachedByItsNameInAnotherLetterCaseOrUnicodeForm)
	{
		AssetTest::EnsureWorld();
		const FString Stored = TEXT("/Game/NameForms/BP_Cafe\u0301");
		WriteBlueprintAsAnotherProgram(Stored);
		// Its file came while the editor ran: the name is taken all the same, in every form.
		const SorvanTestHandlers::FReply Created = AssetTest::Call(&FSorvanixModule::HandleCreateAsset, TEXT(R"({"asset_type":"Blueprint","name":"bp_caf\u00e9","path":"/Game/NameForms"})"));
		EXPECT_EQ(Created.Status, 409) << TCHAR_TO_UTF8(*Created.Body);
		EXPECT_TEXT_CONTAINS(Created.ErrorMessage(), FString::Printf(TEXT("'%s'"), *Stored));
		const TCHAR* const Forms[] = {TEXT("/Game/NameForms/BP_Caf\u00e9"), TEXT("/game/nameforms/bp_cafe\u0301"), TEXT("/Game/NAMEFORMS/BP_CAF\u00c9")};
		const struct
		{
			const char* Name;
			FSorvanixModule::FToolHandler Handler;
			/** %s stands for the path. */
			const TCHAR* Body;
			/** What the reply says of the asset it reached. */
			const TCHAR* Said;
		} Tools[] = {
			{"manage_asset save", &FSorvanixModule::HandleManageAsset, TEXT(R"({"action":"save","asset_path":"%s"})"), TEXT("BP_Cafe\u0301.uasset")},
			{"get_references", &FSorvanixModule::HandleGetReferences, TEXT(R"({"asset_path":"%s"})"), TEXT("\"referencers\"")},
			{"compile", &FSorvanixModule::HandleCompile, TEXT(R"({"blueprint":"%s"})"), TEXT("\"compiled\"")},
			{"inspect_class", &FSorvanixModule::HandleInspectClass, TEXT(R"({"class_name":"%s"})"), TEXT("BP_Cafe\u0301_C")},
		};
		for (const bool bLoaded : {false, true})
		{
			for (const TCHAR* Form : Forms)
			{
				for (const auto& Tool : Tools)
				{
					SCOPED_TRACE(std::string(Tool.Name) + (bLoaded ? ", loaded, " : ", not loaded, ") + TCHAR_TO_UTF8(Form));
					if (!bLoaded)
					{
						if (UPackage* Loaded = FindPackage(nullptr, *Stored))
						{
							UnloadPackage(Loaded);
						}
					}
					const SorvanTestHandlers::FReply Reply = AssetTest::Call(Tool.Handler, FString::Printf(Tool.Body, Form));
					EXPECT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
					EXPECT_TEXT_CONTAINS(Reply.Body, Tool.Said);
				}
			}
		}
		// A bare name in another form is the same name too.
		const SorvanTestHandlers::FReply ByName = AssetTest::Call(&FSorvanixModule::HandleCompile, TEXT(R"({"blueprint":"bp_caf\u00e9"})"));
		EXPECT_EQ(ByName.Status, 200) << TCHAR_TO_UTF8(*ByName.Body);
		TArray<FString> Files;
		IFileManager::Get().FindFiles(Files, *FPaths::GetPath(AssetTest::PackageFile(Stored)), TEXT("*.uasset"));
		EXPECT_TEXT_EQ(Files, TArray<FString>{TEXT("BP_Cafe\u0301.uasset")}) << "one file for the name";
	}
}

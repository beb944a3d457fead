/*
 * Tests, under GoogleTest, of the module's manage-asset handler: refusals of out-of-scope paths,
 * bad names and unknown actions, then duplicate, rename, move, delete and save. Each test sends a
 * JSON body through Manage and checks the reply's status, error code, message or data fields. It
 * then checks the files under the project's content folder, the objects in memory and the asset
 * registry. MakeSkeleton and MakeSequenceOf build a skeleton and a sequence that refers to it, and
 * Restart unloads packages and collects garbage so later loads come from files. Several tests use
 * assets the test world already holds, such as BP_Hero, SK_Hero and SW_Step, and all of them share
 * one content folder and one set of loaded objects.
 */
#include "Animation/AnimSequence.h"
#include "Animation/Skeleton.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "AssetTestWorld.h"
#include "Assets/SorvanixClassLookup.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "SorvanTestContent.h"
#include "SorvanTestFaultyFolder.h"
#include "SorvanTestGraphs.h"
#include "Materials/MaterialInstanceConstant.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

#include <gtest/gtest.h>

namespace
{
	// Sends Body to the module's manage-asset handler through AssetTest::Call and returns its
	// reply; every manage_asset request below goes through it.
	SorvanTestHandlers::FReply Manage(const FString& Body)
	{
		return AssetTest::Call(&FSorvanixModule::HandleManageAsset, Body);
	}

	// Calls EnsureWorld before making the asset, so a test may begin with this helper. Tests that
	// need the skeleton on disk save it afterwards, through SorvanTestContent::SaveAssetPackage or
	// a save request.
	USkeleton* MakeSkeleton(const FString& PackageName)
	{
		AssetTest::EnsureWorld();
		return (USkeleton*)SorvanTestContent::MakeAssetInPackage(PackageName, USkeleton::StaticClass());
	}

	// Points the new sequence at Skeleton, which makes the sequence a referencer of the skeleton.
	// It does not call EnsureWorld; each caller here makes the skeleton through MakeSkeleton
	// first, and that call does.
	UAnimSequence* MakeSequenceOf(const FString& PackageName, USkeleton* Skeleton)
	{
		UAnimSequence* Sequence = (UAnimSequence*)SorvanTestContent::MakeAssetInPackage(PackageName, UAnimSequence::StaticClass());
		Sequence->SetSkeleton(Skeleton);
		return Sequence;
	}

	// The load's result is not checked, so an unreadable or missing file gives empty text. Tests
	// read package files as text to see which object paths a save wrote.
	FString FileText(const FString& PackageName)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *AssetTest::PackageFile(PackageName));
		return Text;
	}

	TEST(ManageAsset, RefusesPathsNamesActionsAndMissingAssets)
	{
		// One row per request: the JSON body, the expected HTTP status, the error code, and the
		// full error message or nullptr when only status and code are checked. Paths outside
		// /Game/ or malformed ones give 403, bad names and unknown actions give 400, and a missing
		// asset gives 404.
		const struct
		{
			const TCHAR* Body;
			int32 Status;
			const TCHAR* Code;
			const TCHAR* Message;
		} Cases[] = {
			{TEXT(R"({"action":"save"})"), 403, TEXT("OUT_OF_SCOPE"), TEXT("Only /Game/ assets can be managed (got '')")},
			{TEXT(R"({"action":"save","asset_path":"/Game"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr},
			{TEXT(R"({"action":"delete","asset_path":"/Engine/BasicShapes/Cube"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr},
			{TEXT(R"({"action":"delete","asset_path":"/GameFoo/BP_Hero"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr},
			{TEXT(R"({"action":"delete","asset_path":"/Game/../Engine/BasicShapes/Cube"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr},
			{TEXT(R"({"action":"delete","asset_path":"/Game/Characters//BP_Hero"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr},
			{TEXT(R"({"action":"save","asset_path":"/Game/Characters/BP_Hero","new_path":"/Engine/Stuff"})"), 403, TEXT("OUT_OF_SCOPE"), TEXT("new_path must stay inside /Game/ (got '/Engine/Stuff')")},
			{TEXT(R"({"action":"move","asset_path":"/Game/Characters/BP_Hero","new_path":"/Game/A\\B"})"), 403, TEXT("OUT_OF_SCOPE"), nullptr},
			// A path inside /Game/ that names no folder is told apart from one outside it.
			{TEXT(R"({"action":"move","asset_path":"/Game/Characters/BP_Hero","new_path":"/Game/Sp ace"})"), 403, TEXT("OUT_OF_SCOPE"),
				TEXT("new_path '/Game/Sp ace' is not a valid folder: Package name '/Game/Sp ace' contains invalid characters (backslashes, control characters or any of \\:*?\"<>|' ,.&!~@#)")},
			{TEXT(R"({"action":"save","asset_path":"/Game/Sp ace/BP_Hero"})"), 403, TEXT("OUT_OF_SCOPE"),
				TEXT("asset_path '/Game/Sp ace/BP_Hero' is not a valid asset path: Package name '/Game/Sp ace/BP_Hero' contains invalid characters (backslashes, control characters or any of \\:*?\"<>|' ,.&!~@#)")},
			{TEXT(R"({"action":"rename","asset_path":"/Game/Characters/BP_Hero","new_name":"Bad Name!"})"), 400, TEXT("INVALID_ASSET_NAME"), nullptr},
			{TEXT(R"({"action":"duplicate","asset_path":"/Game/Characters/BP_Hero"})"), 400, TEXT("INVALID_ASSET_NAME"), nullptr},
			{TEXT(R"({"action":"save","asset_path":"/Game/Nope/Missing"})"), 404, TEXT("ASSET_NOT_FOUND"), TEXT("Asset not found: '/Game/Nope/Missing'")},
			{TEXT(R"({"action":"explode","asset_path":"/Game/Audio/SW_Step"})"), 400, TEXT("UNKNOWN_ACTION"), TEXT("Unknown action: 'explode'")},
		};
		// The rows are independent, because none of them succeeds and none changes any asset.
		for (const auto& Case : Cases)
		{
			const SorvanTestHandlers::FReply Reply = Manage(Case.Body);
			// Streaming the body labels a failed check with the row that produced it.
			EXPECT_EQ(Reply.Status, Case.Status) << TCHAR_TO_UTF8(Case.Body);
			EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code) << TCHAR_TO_UTF8(Case.Body);
			// A null Message skips the text check, leaving only status and code for that row.
			if (Case.Message)
			{
				EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message);
			}
		}
	}

	// A refused name is judged as the package it would become, and a name too long for a file is refused before anything changes.
	TEST(ManageAsset, NameRefusalsNameTheTargetPackageAndCatchNamesTooLongToSave)
	{
		// This is the same rename as the table's row, but here the message must name the package
		// the asset would become: the source's folder joined with new_name.
		const SorvanTestHandlers::FReply Spaced = Manage(TEXT(R"({"action":"rename","asset_path":"/Game/Characters/BP_Hero","new_name":"Bad Name!"})"));
		EXPECT_TEXT_EQ(Spaced.ErrorCode(), TEXT("INVALID_ASSET_NAME"));
		EXPECT_TEXT_CONTAINS(Spaced.ErrorMessage(), TEXT("/Game/Characters/Bad Name!"));
		// With new_path given, the folder comes from new_path and its trailing slash is not
		// doubled. '/Game/Copies/' plus 'Bad Name!' must read '/Game/Copies/Bad Name!', which a
		// '//' would not contain.
		const SorvanTestHandlers::FReply Elsewhere = Manage(TEXT(R"({"action":"duplicate","asset_path":"/Game/Characters/BP_Hero","new_name":"Bad Name!","new_path":"/Game/Copies/"})"));
		EXPECT_TEXT_CONTAINS(Elsewhere.ErrorMessage(), TEXT("/Game/Copies/Bad Name!"));

		// 300 copies of 'L' use only allowed characters, so only the length can cause the refusal.
		const FString Long = FString::ChrN(300, TEXT('L'));
		const SorvanTestHandlers::FReply TooLong = Manage(FString::Printf(TEXT(R"({"action":"rename","asset_path":"/Game/Characters/BP_Hero","new_name":"%s"})"), *Long));
		EXPECT_EQ(TooLong.Status, 400);
		EXPECT_TEXT_CONTAINS(TooLong.ErrorMessage(), TEXT("too long to be saved"));
		// The source's file still existing shows that the refusal came before the rename changed
		// anything.
		EXPECT_TRUE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Characters/BP_Hero"))));
		// The same long name through create-asset must also be refused, with the
		// INVALID_ASSET_NAME code.
		const SorvanTestHandlers::FReply Created = AssetTest::Call(&FSorvanixModule::HandleCreateAsset,
			FString::Printf(TEXT(R"({"asset_type":"Blueprint","name":"%s","path":"/Game/Made"})"), *Long));
		EXPECT_TEXT_EQ(Created.ErrorCode(), TEXT("INVALID_ASSET_NAME"));
	}

	TEST(ManageAsset, DuplicatePutsAnUnsavedCopyNextToTheSourceOrInTheGivenFolder)
	{
		// The source is given in lower-case '/game' and in object-path form; both are accepted.
		const SorvanTestHandlers::FReply Beside = Manage(TEXT(R"({"action":"duplicate","asset_path":"/game/Audio/SW_Step.SW_Step","new_name":"SW_Step_Copy"})"));
		ASSERT_EQ(Beside.Status, 200) << TCHAR_TO_UTF8(*Beside.Body);
		// result_path is canonical, with '/Game' and the object name repeated after the dot, while
		// source echoes the request exactly as sent.
		EXPECT_TEXT_EQ(Beside.DataText(TEXT("result_path")), TEXT("/Game/Audio/SW_Step_Copy.SW_Step_Copy"));
		EXPECT_TEXT_EQ(Beside.DataText(TEXT("source")), TEXT("/game/Audio/SW_Step.SW_Step"));
		// A duplicate exists only in memory until it is saved, so no file appears.
		EXPECT_FALSE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Audio/SW_Step_Copy"))));

		// new_path with a trailing slash still gives a single slash before the new name.
		const SorvanTestHandlers::FReply Elsewhere = Manage(TEXT(R"({"action":"duplicate","asset_path":"/Game/Audio/SW_Step","new_name":"SW_Step_Elsewhere","new_path":"/Game/Copies/"})"));
		EXPECT_TEXT_EQ(Elsewhere.DataText(TEXT("result_path")), TEXT("/Game/Copies/SW_Step_Elsewhere.SW_Step_Elsewhere"));
	}

	/** Every node of every graph with its GUID, pin defaults and links, as text that names no package. */
	TArray<FString> DescribeGraphs(UBlueprint* Blueprint)
	{
		// Graph and node object names are used, not full paths. Source and copy therefore give
		// equal lines only if the duplicate kept every name, GUID, pin default and link in the
		// same order.
		TArray<FString> Lines;
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		for (const UEdGraph* Graph : Graphs)
		{
			for (const UEdGraphNode* Node : Graph->Nodes)
			{
				Lines.Add(FString::Printf(TEXT("%s/%s %s"), *Graph->GetName(), *Node->GetName(), *Node->NodeGuid.ToString()));
				for (const UEdGraphPin* Pin : Node->Pins)
				{
					Lines.Add(FString::Printf(TEXT("  %s default=%s object=%s text=%s"), *Pin->PinName.ToString(), *Pin->DefaultValue,
						Pin->DefaultObject ? *Pin->DefaultObject->GetName() : TEXT(""), *Pin->DefaultTextValue.ToString()));
					for (const UEdGraphPin* Linked : Pin->LinkedTo)
					{
						Lines.Add(FString::Printf(TEXT("    -> %s.%s"), *Linked->GetOwningNode()->GetName(), *Linked->PinName.ToString()));
					}
				}
			}
		}
		return Lines;
	}

	// A duplicate is the same graph: every node, default and link survives, and it compiles as its source does.
	TEST(ManageAsset, DuplicateOfABlueprintKeepsEveryNodeDefaultAndLink)
	{
		// The world must exist before the sample Blueprints are loaded and compiled.
		AssetTest::EnsureWorld();
		// The sample actor and the interface it implements, at their sample paths.
		for (const TCHAR* Name : {TEXT("BP_DemoActor"), TEXT("BPI_Interactable")})
		{
			FString Text;
			// The samples are copied into the project's content folder through a text load and
			// save, so BP_DemoActor loads from a file like any project asset.
			ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *(FString(SORVAN_SOURCE_DIR) / TEXT("Samples/DemoProject/Content/Blueprints") / Name + TEXT(".uasset"))));
			const FString File = AssetTest::PackageFile(FString(TEXT("/Game/Blueprints/")) + Name);
			IFileManager::Get().MakeDirectory(*FPaths::GetPath(File), true);
			ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *File));
		}
		// The source is loaded before the request, so the duplicate is made from an object in
		// memory.
		UBlueprint* Source = LoadObject<UBlueprint>(nullptr, TEXT("/Game/Blueprints/BP_DemoActor.BP_DemoActor"));
		ASSERT_NE(Source, nullptr);
		const SorvanTestHandlers::FReply Reply = Manage(TEXT(R"({"action":"duplicate","asset_path":"/Game/Blueprints/BP_DemoActor.BP_DemoActor","new_name":"BP_DemoActor_Twin"})"));
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		UBlueprint* Copy = LoadObject<UBlueprint>(nullptr, TEXT("/Game/Blueprints/BP_DemoActor_Twin.BP_DemoActor_Twin"));
		ASSERT_NE(Copy, nullptr);
		ASSERT_NE(Copy, Source);
		const TArray<FString> Expected = DescribeGraphs(Source);
		// Lines starting with '    -> ' are links. Requiring at least one keeps the comparison
		// from passing on a graph with no links at all.
		int32 Links = 0;
		for (const FString& Line : Expected)
		{
			Links += Line.StartsWith(TEXT("    -> ")) ? 1 : 0;
		}
		ASSERT_GT(Links, 0);
		EXPECT_TEXT_EQ(DescribeGraphs(Copy), Expected);
		// Equal names cannot show whether a link points back into the source, so each linked pin's
		// owning node in the copy's ubergraph pages must sit inside the copy.
		for (const UEdGraph* Graph : Copy->UbergraphPages)
		{
			for (const UEdGraphNode* Node : Graph->Nodes)
			{
				for (const UEdGraphPin* Pin : Node->Pins)
				{
					for (const UEdGraphPin* Linked : Pin->LinkedTo)
					{
						EXPECT_TRUE(Linked->GetOwningNode()->IsIn(Copy)) << "a link of the copy stays in the copy";
					}
				}
			}
		}
		const SorvanTestHandlers::FReply SourceCompiled = AssetTest::Call(&FSorvanixModule::HandleCompile, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor.BP_DemoActor"})"));
		const SorvanTestHandlers::FReply CopyCompiled = AssetTest::Call(&FSorvanixModule::HandleCompile, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor_Twin.BP_DemoActor_Twin"})"));
		// Renaming the twin back to the source's name, case-sensitively, lets the two compile
		// replies be compared as whole bodies.
		EXPECT_TEXT_EQ(CopyCompiled.Body.Replace(TEXT("BP_DemoActor_Twin"), TEXT("BP_DemoActor"), ESearchCase::CaseSensitive), SourceCompiled.Body) << "the copy compiles as its source does";
	}

	TEST(ManageAsset, RenameAndMoveKeepWhatTheyAreNotGiven)
	{
		MakeSkeleton(TEXT("/Game/Made/SK_Renamed"));
		// The action name is matched regardless of case and echoed in the reply as sent
		// ('Rename').
		const SorvanTestHandlers::FReply Renamed = Manage(TEXT(R"({"action":"Rename","asset_path":"/Game/Made/SK_Renamed.SK_Renamed","new_name":"SK_Renamed2"})"));
		ASSERT_EQ(Renamed.Status, 200) << TCHAR_TO_UTF8(*Renamed.Body);
		EXPECT_TEXT_EQ(Renamed.DataText(TEXT("action")), TEXT("Rename"));
		// Unlike duplicate, rename reports result_path as the package path, with no '.Object'
		// suffix.
		EXPECT_TEXT_EQ(Renamed.DataText(TEXT("result_path")), TEXT("/Game/Made/SK_Renamed2"));
		EXPECT_TEXT_EQ(Renamed.DataText(TEXT("message")), TEXT("Renamed '/Game/Made/SK_Renamed.SK_Renamed' to '/Game/Made/SK_Renamed2'"));

		// The result path names the unsaved asset at once.
		EXPECT_EQ(Manage(FString::Printf(TEXT(R"({"action":"save","asset_path":"%s"})"), *Renamed.DataText(TEXT("result_path")))).Status, 200);
		// new_path alone moves the asset and keeps its name; the trailing slash is absorbed as in
		// duplicate.
		const SorvanTestHandlers::FReply Moved = Manage(TEXT(R"({"action":"move","asset_path":"/Game/Made/SK_Renamed2.SK_Renamed2","new_path":"/Game/Moved/"})"));
		EXPECT_TEXT_EQ(Moved.DataText(TEXT("result_path")), TEXT("/Game/Moved/SK_Renamed2"));
		// The object is found at the new path in memory, before any save.
		EXPECT_NE(StaticFindObject(USkeleton::StaticClass(), nullptr, TEXT("/Game/Moved/SK_Renamed2.SK_Renamed2")), nullptr);

		MakeSkeleton(TEXT("/Game/Made/SK_Taken"));
		// new_name and new_path together send the asset to '/Game/Made/SK_Taken', which exists, so
		// the reply is 409 and the message names the package path.
		const SorvanTestHandlers::FReply Collision = Manage(TEXT(R"({"action":"rename","asset_path":"/Game/Moved/SK_Renamed2.SK_Renamed2","new_name":"SK_Taken","new_path":"/Game/Made"})"));
		EXPECT_EQ(Collision.Status, 409);
		EXPECT_TEXT_EQ(Collision.ErrorCode(), TEXT("ASSET_ALREADY_EXISTS"));
		EXPECT_TEXT_EQ(Collision.ErrorMessage(), TEXT("Asset already exists at '/Game/Made/SK_Taken'"));
	}

	TEST(ManageAsset, RenameFixesAReferencerInMemoryThatASaveThenWrites)
	{
		USkeleton* Skeleton = MakeSkeleton(TEXT("/Game/Made/SK_Mem"));
		UAnimSequence* Sequence = MakeSequenceOf(TEXT("/Game/Made/AS_Mem"), Skeleton);
		// Clearing the flag first means the dirty check below can only pass if the rename itself
		// marked the referencer.
		Sequence->GetPackage()->SetDirtyFlag(false);
		ASSERT_EQ(Manage(TEXT(R"({"action":"rename","asset_path":"/Game/Made/SK_Mem.SK_Mem","new_name":"SK_Mem2"})")).Status, 200);
		EXPECT_TRUE(Sequence->GetPackage()->IsDirty());
		// The sequence still holds the same skeleton object, which now reports the new path.
		EXPECT_TEXT_EQ(Sequence->GetSkeleton()->GetPathName(), TEXT("/Game/Made/SK_Mem2.SK_Mem2"));

		const SorvanTestHandlers::FReply Saved = Manage(TEXT(R"({"action":"save","asset_path":"/Game/Made/AS_Mem.AS_Mem"})"));
		ASSERT_EQ(Saved.Status, 200) << TCHAR_TO_UTF8(*Saved.Body);
		EXPECT_TEXT_EQ(Saved.DataText(TEXT("file_path")), AssetTest::PackageFile(TEXT("/Game/Made/AS_Mem")));
		// The two checks differ by one character: 'SK_Mem2.SK_Mem2' does not contain
		// 'SK_Mem.SK_Mem', so the second check only fails if the old path was written.
		EXPECT_TEXT_CONTAINS(FileText(TEXT("/Game/Made/AS_Mem")), TEXT("/Game/Made/SK_Mem2.SK_Mem2"));
		EXPECT_FALSE(FileText(TEXT("/Game/Made/AS_Mem")).Contains(TEXT("SK_Mem.SK_Mem"), ESearchCase::CaseSensitive));
	}

	TEST(ManageAsset, RenameFixesAReferencerThatIsOnlyOnDisk)
	{
		USkeleton* Skeleton = MakeSkeleton(TEXT("/Game/Disk/SK_Disk"));
		UAnimSequence* Sequence = MakeSequenceOf(TEXT("/Game/Disk/AS_Disk"), Skeleton);
		ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(Skeleton));
		ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(Sequence));
		// Unloading the sequence leaves its reference to the skeleton only in its saved file.
		UnloadPackage(Sequence->GetPackage());
		// A move with no trailing slash on new_path; the handler must still find and fix the
		// referencer that is only on disk.
		ASSERT_EQ(Manage(TEXT(R"({"action":"move","asset_path":"/Game/Disk/SK_Disk","new_path":"/Game/Disk/Moved"})")).Status, 200);

		const SorvanTestHandlers::FReply References = AssetTest::Call(&FSorvanixModule::HandleGetReferences, TEXT(R"({"asset_path":"/Game/Disk/Moved/SK_Disk.SK_Disk"})"));
		// The reference query at the new path lists exactly AS_Disk, so the registry's record of
		// the referencer follows the move.
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(References.Data(), TEXT("referencers"), TEXT("path")), TArray<FString>{TEXT("/Game/Disk/AS_Disk")});
		// Saving AS_Disk by path loads it from its file and writes it again with the new skeleton
		// path.
		ASSERT_EQ(Manage(TEXT(R"({"action":"save","asset_path":"/Game/Disk/AS_Disk"})")).Status, 200);
		EXPECT_TEXT_CONTAINS(FileText(TEXT("/Game/Disk/AS_Disk")), TEXT("/Game/Disk/Moved/SK_Disk.SK_Disk"));
		// The old file keeps the asset until its redirector is saved.
		EXPECT_TEXT_CONTAINS(FileText(TEXT("/Game/Disk/SK_Disk")), TEXT("Class=/Script/Engine.Skeleton Name=\"SK_Disk\""));
	}

	TEST(ManageAsset, DeleteIsRefusedWhileProjectAssetsReferToIt)
	{
		// SK_Hero is a test-world asset that five test-world assets refer to; the refusal leaves
		// its file in place.
		const SorvanTestHandlers::FReply Reply = Manage(TEXT(R"({"action":"delete","asset_path":"/Game/Characters/SK_Hero"})"));
		EXPECT_EQ(Reply.Status, 409);
		// The message repeats asset_path as given, here in package form, followed by the count and
		// each referencing package.
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), TEXT("Cannot delete '/Game/Characters/SK_Hero': 5 asset(s) reference it. Referencers: /Game/Characters/ABP_Hero, /Game/Characters/AO_Aim, /Game/Characters/AS_Run, /Game/Characters/BS_Lean1D, /Game/Characters/BS_Move"));
		EXPECT_TRUE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Characters/SK_Hero"))));
	}

	TEST(ManageAsset, DeleteRemovesTheFileAndTheRegistryRecord)
	{
		// The skeleton is saved first, so the delete has a file to remove.
		ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(MakeSkeleton(TEXT("/Game/Made/SK_Gone"))));
		const SorvanTestHandlers::FReply Reply = Manage(TEXT(R"({"action":"delete","asset_path":"/Game/Made/SK_Gone.SK_Gone"})"));
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		// deleted_count is read as a double from the JSON and cast to compare with 1.
		EXPECT_EQ(int32(Reply.Data()->GetNumberField(TEXT("deleted_count"))), 1);
		EXPECT_FALSE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Made/SK_Gone"))));
		// Neither the registry nor the search handler may still know the deleted asset.
		EXPECT_FALSE(IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Made/SK_Gone.SK_Gone"))).IsValid());
		EXPECT_EQ(int32(AssetTest::Call(&FSorvanixModule::HandleSearchAssets, TEXT(R"({"query":"SK_Gone"})")).Data()->GetNumberField(TEXT("total"))), 0);
	}

	TEST(ManageAsset, DeletingABlueprintTakesItsClassesAndItsFile)
	{
		ASSERT_EQ(AssetTest::Call(&FSorvanixModule::HandleCreateAsset, TEXT(R"({"asset_type":"Blueprint","name":"BP_Doomed","path":"/Game/Made"})")).Status, 200);
		ASSERT_EQ(Manage(TEXT(R"({"action":"save","asset_path":"/Game/Made/BP_Doomed.BP_Doomed"})")).Status, 200);
		ASSERT_TRUE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Made/BP_Doomed"))));
		// The Blueprint is deleted by its package path, without the '.Object' suffix.
		const SorvanTestHandlers::FReply Reply = Manage(TEXT(R"({"action":"delete","asset_path":"/Game/Made/BP_Doomed"})"));
		ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		EXPECT_FALSE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Made/BP_Doomed"))));
		// The generated class must go with the Blueprint, so a lookup by its path finds nothing.
		EXPECT_EQ(ResolveClassByName(TEXT("/Game/Made/BP_Doomed.BP_Doomed_C")), nullptr);
	}

	SorvanTestHandlers::FReply CreateBlueprint(const TCHAR* Name, const TCHAR* Folder, const TCHAR* Parent)
	{
		// Parent is given either as a class name such as 'Actor' or as another Blueprint's package
		// path.
		return AssetTest::Call(&FSorvanixModule::HandleCreateAsset,
			FString::Printf(TEXT(R"({"asset_type":"Blueprint","name":"%s","path":"%s","parent_class":"%s"})"), Name, Folder, Parent));
	}

	// Unsaved work is known only in memory: an asset that a loaded asset points at, or a Blueprint that
	// an unsaved Blueprint derives from, is not deleted from under it.
	TEST(ManageAsset, DeleteCountsReferencersInMemoryClassReferencesIncluded)
	{
		USkeleton* Held = MakeSkeleton(TEXT("/Game/Made/SK_Held"));
		MakeSequenceOf(TEXT("/Game/Made/AS_Holder"), Held);
		// The holder sequence was never saved, so its reference to SK_Held exists only in memory;
		// the delete must still count it.
		const SorvanTestHandlers::FReply Held409 = Manage(TEXT(R"({"action":"delete","asset_path":"/Game/Made/SK_Held.SK_Held"})"));
		EXPECT_EQ(Held409.Status, 409);
		EXPECT_TEXT_EQ(Held409.ErrorMessage(), TEXT("Cannot delete '/Game/Made/SK_Held.SK_Held': 1 asset(s) reference it. Referencers: /Game/Made/AS_Holder"));
		// The refused delete left the skeleton object alive.
		EXPECT_TRUE(IsValid(Held));

		ASSERT_EQ(CreateBlueprint(TEXT("BP_Elder"), TEXT("/Game/Kin"), TEXT("Actor")).Status, 200);
		ASSERT_EQ(Manage(TEXT(R"({"action":"save","asset_path":"/Game/Kin/BP_Elder"})")).Status, 200);
		// BP_Younger is unsaved and derives from the saved BP_Elder, so the only record of that
		// class reference is in memory.
		ASSERT_EQ(CreateBlueprint(TEXT("BP_Younger"), TEXT("/Game/Kin"), TEXT("/Game/Kin/BP_Elder")).Status, 200);
		const SorvanTestHandlers::FReply Parent409 = Manage(TEXT(R"({"action":"delete","asset_path":"/Game/Kin/BP_Elder"})"));
		EXPECT_EQ(Parent409.Status, 409) << TCHAR_TO_UTF8(*Parent409.Body);
		EXPECT_TEXT_CONTAINS(Parent409.ErrorMessage(), TEXT("Referencers: /Game/Kin/BP_Younger"));
		EXPECT_TRUE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Kin/BP_Elder"))));

		// Saved, the child names its parent on disk too.
		ASSERT_EQ(Manage(TEXT(R"({"action":"save","asset_path":"/Game/Kin/BP_Younger"})")).Status, 200);
		// With the child saved and unloaded, the parent's delete is still refused, now from what
		// the child's file records.
		UnloadPackage(FindPackage(nullptr, TEXT("/Game/Kin/BP_Younger")));
		EXPECT_EQ(Manage(TEXT(R"({"action":"delete","asset_path":"/Game/Kin/BP_Elder"})")).Status, 409);
	}

	// The generated and skeleton classes go with the Blueprint; the child that derives from it, and the
	// files a save writes, name the new class; the old path leads to the renamed class.
	TEST(ManageAsset, RenameTakesTheBlueprintsClassesAndFixesItsChild)
	{
		// Both Blueprints are created and then saved, so BP_Base has a file to keep under its old
		// name after the rename.
		ASSERT_EQ(CreateBlueprint(TEXT("BP_Base"), TEXT("/Game/Ren"), TEXT("Actor")).Status, 200);
		ASSERT_EQ(CreateBlueprint(TEXT("BP_Derived"), TEXT("/Game/Ren"), TEXT("/Game/Ren/BP_Base")).Status, 200);
		for (const TCHAR* Path : {TEXT("/Game/Ren/BP_Base"), TEXT("/Game/Ren/BP_Derived")})
		{
			ASSERT_EQ(Manage(FString::Printf(TEXT(R"({"action":"save","asset_path":"%s"})"), Path)).Status, 200);
		}
		const SorvanTestHandlers::FReply Renamed = Manage(TEXT(R"({"action":"rename","asset_path":"/Game/Ren/BP_Base","new_name":"BP_BaseRenamed"})"));
		ASSERT_EQ(Renamed.Status, 200) << TCHAR_TO_UTF8(*Renamed.Body);

		// The Blueprint object is looked up at the new path only, so this test needs no load from
		// disk.
		UBlueprint* Base = (UBlueprint*)StaticFindObject(UBlueprint::StaticClass(), nullptr, TEXT("/Game/Ren/BP_BaseRenamed.BP_BaseRenamed"));
		ASSERT_NE(Base, nullptr);
		ASSERT_NE(Base->GeneratedClass, nullptr);
		EXPECT_TEXT_EQ(Base->GeneratedClass->GetPathName(), TEXT("/Game/Ren/BP_BaseRenamed.BP_BaseRenamed_C"));
		ASSERT_NE(Base->SkeletonGeneratedClass, nullptr);
		EXPECT_TEXT_EQ(Base->SkeletonGeneratedClass->GetPathName(), TEXT("/Game/Ren/BP_BaseRenamed.SKEL_BP_BaseRenamed_C"));
		EXPECT_EQ(ResolveClassByName(TEXT("/Game/Ren/BP_BaseRenamed.BP_BaseRenamed_C")), Base->GeneratedClass);
		// A lookup of the old class path leads to the renamed generated class.
		EXPECT_EQ(ResolveClassByName(TEXT("/Game/Ren/BP_Base.BP_Base_C")), Base->GeneratedClass);
		// The old file still holds the Blueprint under its old name until a save replaces it.
		EXPECT_TEXT_CONTAINS(FileText(TEXT("/Game/Ren/BP_Base")), TEXT("Class=/Script/Engine.Blueprint Name=\"BP_Base\""));

		UBlueprint* Derived = (UBlueprint*)StaticFindObject(UBlueprint::StaticClass(), nullptr, TEXT("/Game/Ren/BP_Derived.BP_Derived"));
		ASSERT_NE(Derived, nullptr);
		// The child's parent class is the renamed class object itself, and fixing it marked the
		// child's package dirty.
		EXPECT_EQ(Derived->ParentClass, Base->GeneratedClass);
		EXPECT_TRUE(Derived->GetPackage()->IsDirty());
		for (const TCHAR* Path : {TEXT("/Game/Ren/BP_BaseRenamed"), TEXT("/Game/Ren/BP_Derived")})
		{
			ASSERT_EQ(Manage(FString::Printf(TEXT(R"({"action":"save","asset_path":"%s"})"), Path)).Status, 200);
			// 'BP_BaseRenamed_C' does not contain 'BP_Base_C', because 'Renamed' sits between
			// them, so this check catches only the old class name.
			EXPECT_FALSE(FileText(Path).Contains(TEXT("BP_Base_C"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(Path);
		}
		EXPECT_TEXT_CONTAINS(FileText(TEXT("/Game/Ren/BP_Derived")), TEXT("/Game/Ren/BP_BaseRenamed.BP_BaseRenamed_C"));

		// The registry lists the Blueprints, never their classes, old or new.
		const SorvanTestHandlers::FReply Search = AssetTest::Call(&FSorvanixModule::HandleSearchAssets, TEXT(R"({"query":"BP_Base","path":"/Game/Ren"})"));
		// 'BP_Base' matches BP_BaseRenamed and would match both class names; only the Blueprint
		// itself must be listed.
		EXPECT_TEXT_EQ(AssetTest::FieldOfEach(Search.Data(), TEXT("assets"), TEXT("asset_name")), TArray<FString>{TEXT("BP_BaseRenamed")});
	}

	/** Unloads the packages as a restart would; the next look-up loads them from their files. */
	void Restart(std::initializer_list<const TCHAR*> Packages)
	{
		// Names that are not loaded are skipped. Garbage is collected once, after all the unloads,
		// so that no stale object answers the next LoadObject.
		for (const TCHAR* Name : Packages)
		{
			if (UPackage* Loaded = FindPackage(nullptr, Name))
			{
				UnloadPackage(Loaded);
			}
		}
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	}

	FString JoinedStrings(const SorvanTestHandlers::FReply& Reply, const TCHAR* Key)
	{
		// Joining with ', ' lets a test compare a whole list, order included, in one check.
		return FString::Join(SorvanTestHandlers::GetStrings(Reply.Data(), Key), TEXT(", "));
	}

	// A rename lasts once its new path, its old path and its fixed-up referencers are saved: the reply
	// lists them, and saving the new path saves them all.
	TEST(ManageAsset, RenameListsWhatKeepsItAndSavingTheNewPathSavesThemAll)
	{
		ASSERT_EQ(CreateBlueprint(TEXT("BP_Kept"), TEXT("/Game/Keep"), TEXT("Actor")).Status, 200);
		ASSERT_EQ(CreateBlueprint(TEXT("BP_KeptChild"), TEXT("/Game/Keep"), TEXT("/Game/Keep/BP_Kept")).Status, 200);
		// Only the child is saved, yet the parent's file must exist next: saving the child also
		// wrote its unsaved parent.
		ASSERT_EQ(Manage(TEXT(R"({"action":"save","asset_path":"/Game/Keep/BP_KeptChild"})")).Status, 200);
		ASSERT_TRUE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Keep/BP_Kept"))));

		const SorvanTestHandlers::FReply Renamed = Manage(TEXT(R"({"action":"rename","asset_path":"/Game/Keep/BP_Kept","new_name":"BP_KeptRenamed"})"));
		ASSERT_EQ(Renamed.Status, 200) << TCHAR_TO_UTF8(*Renamed.Body);
		// The order is the new path, then the old path, which will hold the redirector, then each
		// fixed-up referencer.
		EXPECT_TEXT_EQ(JoinedStrings(Renamed, TEXT("packages_to_save")), TEXT("/Game/Keep/BP_KeptRenamed, /Game/Keep/BP_Kept, /Game/Keep/BP_KeptChild"));

		const SorvanTestHandlers::FReply Saved = Manage(TEXT(R"({"action":"save","asset_path":"/Game/Keep/BP_KeptRenamed"})"));
		ASSERT_EQ(Saved.Status, 200) << TCHAR_TO_UTF8(*Saved.Body);
		// also_saved is packages_to_save without the path that was asked for.
		EXPECT_TEXT_EQ(JoinedStrings(Saved, TEXT("also_saved")), TEXT("/Game/Keep/BP_Kept, /Game/Keep/BP_KeptChild"));
		// Saving the old path turned its file into a redirector.
		EXPECT_TEXT_CONTAINS(FileText(TEXT("/Game/Keep/BP_Kept")), TEXT("ObjectRedirector"));

		// All three packages, the old path included, are unloaded, so the child's parent must be
		// resolved through the files alone.
		Restart({TEXT("/Game/Keep/BP_KeptChild"), TEXT("/Game/Keep/BP_KeptRenamed"), TEXT("/Game/Keep/BP_Kept")});
		const UBlueprint* Child = LoadObject<UBlueprint>(nullptr, TEXT("/Game/Keep/BP_KeptChild.BP_KeptChild"));
		ASSERT_NE(Child, nullptr);
		ASSERT_NE(Child->ParentClass, nullptr);
		EXPECT_TEXT_EQ(Child->ParentClass->GetPathName(), TEXT("/Game/Keep/BP_KeptRenamed.BP_KeptRenamed_C"));
	}

	// What a rename left to save goes with the renamed asset's delete: a later asset of the new
	// name saves alone, and a new asset at the old path keeps its unsaved work out of that save.
	TEST(ManageAsset, ARenamedAssetDeletedTakesWhatItsRenameLeftToSave)
	{
		ASSERT_EQ(CreateBlueprint(TEXT("BP_Gone"), TEXT("/Game/Gone"), TEXT("Actor")).Status, 200);
		ASSERT_EQ(Manage(TEXT(R"({"action":"save","asset_path":"/Game/Gone/BP_Gone"})")).Status, 200);
		const SorvanTestHandlers::FReply Renamed = Manage(TEXT(R"({"action":"rename","asset_path":"/Game/Gone/BP_Gone","new_name":"BP_GoneRenamed"})"));
		ASSERT_EQ(Renamed.Status, 200) << TCHAR_TO_UTF8(*Renamed.Body);
		// With no referencers, only the new and old paths remain to be saved.
		EXPECT_TEXT_EQ(JoinedStrings(Renamed, TEXT("packages_to_save")), TEXT("/Game/Gone/BP_GoneRenamed, /Game/Gone/BP_Gone"));
		// Deleting the renamed asset must also drop the pending save of its old path.
		ASSERT_EQ(Manage(TEXT(R"({"action":"delete","asset_path":"/Game/Gone/BP_GoneRenamed"})")).Status, 200);

		// New, unrelated assets take both the old name and the new name.
		ASSERT_EQ(CreateBlueprint(TEXT("BP_Gone"), TEXT("/Game/Gone"), TEXT("Actor")).Status, 200);
		ASSERT_EQ(CreateBlueprint(TEXT("BP_GoneRenamed"), TEXT("/Game/Gone"), TEXT("Actor")).Status, 200);
		const SorvanTestHandlers::FReply Saved = Manage(TEXT(R"({"action":"save","asset_path":"/Game/Gone/BP_GoneRenamed"})"));
		ASSERT_EQ(Saved.Status, 200) << TCHAR_TO_UTF8(*Saved.Body);
		// Saving the new name writes nothing else, so nothing the deleted rename left behind was
		// kept.
		EXPECT_TEXT_EQ(JoinedStrings(Saved, TEXT("also_saved")), TEXT(""));
		EXPECT_FALSE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Gone/BP_Gone")))) << "the new asset at the old path stays unsaved";
		EXPECT_TRUE(FindPackage(nullptr, TEXT("/Game/Gone/BP_Gone"))->IsDirty());
	}

	// What a saved asset refers to and no file holds yet is saved first, and named.
	TEST(ManageAsset, SaveWritesFirstTheUnsavedPackagesTheAssetNeeds)
	{
		// A child saved after its parent's rename, the parent's new path never saved.
		ASSERT_EQ(CreateBlueprint(TEXT("BP_Elder2"), TEXT("/Game/Order"), TEXT("Actor")).Status, 200);
		ASSERT_EQ(CreateBlueprint(TEXT("BP_Child2"), TEXT("/Game/Order"), TEXT("/Game/Order/BP_Elder2")).Status, 200);
		// This save also writes BP_Elder2, since the child depends on it.
		ASSERT_EQ(Manage(TEXT(R"({"action":"save","asset_path":"/Game/Order/BP_Child2"})")).Status, 200);
		// After the rename, the child's parent is at BP_Elder3, which no save has written yet.
		ASSERT_EQ(Manage(TEXT(R"({"action":"rename","asset_path":"/Game/Order/BP_Elder2","new_name":"BP_Elder3"})")).Status, 200);
		const SorvanTestHandlers::FReply Child = Manage(TEXT(R"({"action":"save","asset_path":"/Game/Order/BP_Child2"})"));
		ASSERT_EQ(Child.Status, 200) << TCHAR_TO_UTF8(*Child.Body);
		// Saving the child writes BP_Elder3 first and names it in also_saved.
		EXPECT_TEXT_EQ(JoinedStrings(Child, TEXT("also_saved")), TEXT("/Game/Order/BP_Elder3"));
		// The old path BP_Elder2 is unloaded too, so the reload cannot reach the parent through
		// memory.
		Restart({TEXT("/Game/Order/BP_Child2"), TEXT("/Game/Order/BP_Elder3"), TEXT("/Game/Order/BP_Elder2")});
		const UBlueprint* Reloaded = LoadObject<UBlueprint>(nullptr, TEXT("/Game/Order/BP_Child2.BP_Child2"));
		ASSERT_NE(Reloaded, nullptr);
		ASSERT_NE(Reloaded->ParentClass, nullptr);
		EXPECT_TEXT_EQ(Reloaded->ParentClass->GetPathName(), TEXT("/Game/Order/BP_Elder3.BP_Elder3_C"));

		// An instance saved before its new parent material.
		ASSERT_EQ(AssetTest::Call(&FSorvanixModule::HandleCreateAsset, TEXT(R"({"asset_type":"Material","name":"M_Fresh","path":"/Game/Order"})")).Status, 200);
		const SorvanTestHandlers::FReply Instance = AssetTest::Call(&FSorvanixModule::HandleCreateMaterialInstance, TEXT(R"({"name":"MI_Fresh","path":"/Game/Order","parent":"/Game/Order/M_Fresh"})"));
		ASSERT_EQ(Instance.Status, 200) << TCHAR_TO_UTF8(*Instance.Body);
		const SorvanTestHandlers::FReply SavedInstance = Manage(TEXT(R"({"action":"save","asset_path":"/Game/Order/MI_Fresh"})"));
		ASSERT_EQ(SavedInstance.Status, 200) << TCHAR_TO_UTF8(*SavedInstance.Body);
		// A material instance whose new parent material was never saved gets the same treatment:
		// the parent is written first and named.
		EXPECT_TEXT_EQ(JoinedStrings(SavedInstance, TEXT("also_saved")), TEXT("/Game/Order/M_Fresh"));
		Restart({TEXT("/Game/Order/MI_Fresh"), TEXT("/Game/Order/M_Fresh")});
		const UMaterialInstanceConstant* ReloadedInstance = LoadObject<UMaterialInstanceConstant>(nullptr, TEXT("/Game/Order/MI_Fresh.MI_Fresh"));
		ASSERT_NE(ReloadedInstance, nullptr);
		ASSERT_NE(ReloadedInstance->Parent, nullptr);
		EXPECT_TEXT_EQ(ReloadedInstance->Parent->GetPathName(), TEXT("/Game/Order/M_Fresh.M_Fresh"));
	}

	// The redirector a rename leaves leads only to the asset: it does not keep the asset from being
	// deleted, and goes with it.
	TEST(ManageAsset, DeleteAfterARenameTakesTheAssetsOwnRedirector)
	{
		ASSERT_TRUE(SorvanTestContent::SaveAssetPackage(MakeSkeleton(TEXT("/Game/Gone/SK_Once"))));
		// The rename follows a save of the skeleton, so the old path keeps a file.
		ASSERT_EQ(Manage(TEXT(R"({"action":"rename","asset_path":"/Game/Gone/SK_Once","new_name":"SK_Twice"})")).Status, 200);
		ASSERT_EQ(Manage(TEXT(R"({"action":"save","asset_path":"/Game/Gone/SK_Twice"})")).Status, 200);
		// After the new path is saved, the old path's file still exists, holding the redirector.
		ASSERT_TRUE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Gone/SK_Once"))));
		// Both are unloaded, so the delete finds the redirector from disk.
		Restart({TEXT("/Game/Gone/SK_Once"), TEXT("/Game/Gone/SK_Twice")});

		const SorvanTestHandlers::FReply Deleted = Manage(TEXT(R"({"action":"delete","asset_path":"/Game/Gone/SK_Twice"})"));
		ASSERT_EQ(Deleted.Status, 200) << TCHAR_TO_UTF8(*Deleted.Body);
		// redirectors_deleted names the old path, whose file goes with the asset's.
		EXPECT_TEXT_EQ(JoinedStrings(Deleted, TEXT("redirectors_deleted")), TEXT("/Game/Gone/SK_Once"));
		EXPECT_FALSE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Gone/SK_Twice"))));
		EXPECT_FALSE(FPaths::FileExists(AssetTest::PackageFile(TEXT("/Game/Gone/SK_Once"))));
	}

	/** How many objects the walks over objects visited for one manage_asset request, and its status. */
	TPair<int32, uint64> StatusAndObjectsVisited(const FString& Body)
	{
		// The count is the difference between the counter read just before the request and just
		// after it; the status is kept so callers can check that each request succeeded.
		const uint64 Before = UE::CoreUObject::Private::GetObjectsVisitedByWalks();
		const int32 Status = Manage(Body).Status;
		return {Status, UE::CoreUObject::Private::GetObjectsVisitedByWalks() - Before};
	}

	/**
	 * A rename, a move and a delete of a skeleton that an unsaved sequence refers to (the sequence is
	 * deleted first): the objects each visited, in that order.
	 */
	TArray<uint64> ObjectsVisitedByRenameMoveAndDelete(const FString& Tag)
	{
		// Tag gives each round its own folder, so repeated rounds never clash over names.
		const FString Folder = TEXT("/Game/Visits") + Tag;
		MakeSequenceOf(Folder + TEXT("/AS_Holder"), MakeSkeleton(Folder + TEXT("/SK_Held")));
		TArray<TPair<int32, uint64>> Visits;
		Visits.Add(StatusAndObjectsVisited(FString::Printf(TEXT(R"({"action":"rename","asset_path":"%s/SK_Held","new_name":"SK_Renamed"})"), *Folder)));
		Visits.Add(StatusAndObjectsVisited(FString::Printf(TEXT(R"({"action":"move","asset_path":"%s/SK_Renamed","new_path":"%s/Moved"})"), *Folder, *Folder)));
		// The sequence is deleted before the skeleton, because a delete with an in-memory
		// referencer is refused with 409; this delete is not measured.
		EXPECT_EQ(Manage(FString::Printf(TEXT(R"({"action":"delete","asset_path":"%s/AS_Holder"})"), *Folder)).Status, 200);
		Visits.Add(StatusAndObjectsVisited(FString::Printf(TEXT(R"({"action":"delete","asset_path":"%s/Moved/SK_Renamed"})"), *Folder)));
		TArray<uint64> Visited;
		for (const TPair<int32, uint64>& Visit : Visits)
		{
			EXPECT_EQ(Visit.Key, 200) << TCHAR_TO_UTF8(*Tag);
			Visited.Add(Visit.Value);
		}
		return Visited;
	}

	// A rename, a move or a delete reads what may refer to the asset (what the registry names, what
	// holds unsaved changes), not every object loaded: a big Blueprint loaded beside it, saved and
	// unchanged, adds no more than its package to what each visits.
	TEST(ManageAsset, RenameMoveAndDeleteVisitWhatMayReferToTheAssetNotEveryObjectLoaded)
	{
		AssetTest::EnsureWorld();
		// This round's counts are discarded; only the rounds after it are compared.
		ObjectsVisitedByRenameMoveAndDelete(TEXT("Warm"));
		const TArray<uint64> Alone = ObjectsVisitedByRenameMoveAndDelete(TEXT("Alone"));
		// 3000 nodes is far larger than the 64-object allowance below, so walking the Blueprint's
		// nodes would show.
		constexpr int32 BesideNodes = 3000;
		const UBlueprint* Beside = SorvanTestGraphs::MakeSavedMixedBlueprint(TEXT("/Game/Beside/BP_Beside"), BesideNodes);
		ASSERT_NE(Beside, nullptr);
		// The big Blueprint is saved and clean, so it is not among the packages holding unsaved
		// changes.
		ASSERT_FALSE(Beside->GetPackage()->IsDirty());
		const TArray<uint64> WithBeside = ObjectsVisitedByRenameMoveAndDelete(TEXT("Beside"));
		const TCHAR* const Kinds[] = {TEXT("rename"), TEXT("move"), TEXT("delete")};
		for (int32 Kind = 0; Kind < 3; ++Kind)
		{
			// A few more for the packages the earlier rounds left and the one loaded beside: never its thousands of nodes.
			EXPECT_LE(WithBeside[Kind], Alone[Kind] + 64) << TCHAR_TO_UTF8(Kinds[Kind]) << ": " << Alone[Kind] << " objects visited alone, " << WithBeside[Kind]
				<< " beside " << BesideNodes << " nodes loaded";
		}
	}

	TEST(ManageAsset, SaveWritesLevelsAsMapsAndReportsAFailedSave)
	{
		// A World asset is a level, and a save must write it with the map extension.
		SorvanTestContent::MakeAssetInPackage(TEXT("/Game/Maps/L_Saved"), AssetTest::FindClass(TEXT("/Script/Engine.World")));
		const SorvanTestHandlers::FReply Level = Manage(TEXT(R"({"action":"save","asset_path":"/Game/Maps/L_Saved.L_Saved"})"));
		ASSERT_EQ(Level.Status, 200) << TCHAR_TO_UTF8(*Level.Body);
		// file_path ends in '.umap' under Content/Maps, not '.uasset'.
		EXPECT_TRUE(Level.DataText(TEXT("file_path")).EndsWith(TEXT("/Content/Maps/L_Saved.umap"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(FPaths::FileExists(Level.DataText(TEXT("file_path"))));

		// A file where the package's folder should be: no save can succeed.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("in the way"), *(AssetTest::ProjectDir() / TEXT("Content/Blocked"))));
		// The skeleton's folder would be Content/Blocked, which is now a file, so the save cannot
		// create its directory.
		MakeSkeleton(TEXT("/Game/Blocked/SK_Stuck"));
		const SorvanTestHandlers::FReply Stuck = Manage(TEXT(R"({"action":"save","asset_path":"/Game/Blocked/SK_Stuck.SK_Stuck"})"));
		EXPECT_EQ(Stuck.Status, 500);
		EXPECT_TEXT_EQ(Stuck.ErrorCode(), TEXT("SAVE_FAILED"));
		// The reply names the file and the file system's reason, not a guess.
		EXPECT_TRUE(Stuck.ErrorMessage().StartsWith(TEXT("Failed to save '/Game/Blocked/SK_Stuck.SK_Stuck': Cannot write "), ESearchCase::CaseSensitive))
			<< TCHAR_TO_UTF8(*Stuck.ErrorMessage());
		// The message names the target '.uasset' file, followed by ': ' and the file system's
		// reason.
		EXPECT_TEXT_CONTAINS(Stuck.ErrorMessage(), TEXT("/Content/Blocked/SK_Stuck.uasset: "));
	}

	// A Content folder that is read-only or on a full disk: the reply names the file and the file
	// system's own reason, and the asset stays in memory for a later save.
	TEST(ManageAsset, AFailedSaveNamesTheFileSystemsReason)
	{
		for (const ESorvanWriteFault Fault : {ESorvanWriteFault::ReadOnly, ESorvanWriteFault::Full})
		{
			// SCOPED_TRACE puts the fault's name on every failure inside this iteration.
			SCOPED_TRACE(SorvanWriteFaultName(Fault));
			// Each fault gets its own folder, so the ReadOnly round never disturbs the Full round.
			const FString Name = FString::Printf(TEXT("/Game/Faulty%s/SK_Kept"), UTF8_TO_TCHAR(SorvanWriteFaultName(Fault)));
			MakeSkeleton(Name);
			// The fault is applied to the folder that will hold the package file.
			FSorvanFaultyFolder Folder(TCHAR_TO_UTF8(*FPaths::GetPath(AssetTest::PackageFile(Name))), Fault);
			// When the fault cannot be set up here, GTEST_SKIP ends the whole test, including any
			// fault not yet tried.
			if (!Folder.Problem().empty())
			{
				GTEST_SKIP() << Folder.Problem();
			}
			const SorvanTestHandlers::FReply Refused = Manage(FString::Printf(TEXT(R"({"action":"save","asset_path":"%s"})"), *Name));
			EXPECT_EQ(Refused.Status, 500);
			EXPECT_TEXT_EQ(Refused.ErrorCode(), TEXT("SAVE_FAILED"));
			EXPECT_TEXT_CONTAINS(Refused.ErrorMessage(), AssetTest::PackageFile(Name));
			// The message carries the file system's own wording, as reported by the faulty folder.
			EXPECT_TEXT_CONTAINS(Refused.ErrorMessage(), UTF8_TO_TCHAR(Folder.Reason()));
			EXPECT_FALSE(FPaths::FileExists(AssetTest::PackageFile(Name)));
			// Once the fault is lifted, the same save succeeds, so the refused save left the asset
			// in memory.
			Folder.Lift();
			EXPECT_EQ(Manage(FString::Printf(TEXT(R"({"action":"save","asset_path":"%s"})"), *Name)).Status, 200);
			EXPECT_TRUE(FPaths::FileExists(AssetTest::PackageFile(Name)));
		}
	}
}

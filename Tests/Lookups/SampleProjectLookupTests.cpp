/*
 * Tests FindBlueprint, FindGraph and two request handlers against a copy of the repository's demo
 * project mounted as /Game/. Suite set-up copies the sample content into a fresh temporary folder,
 * registers the mount, starts the editor and asset registry and runs a synchronous scan. Tear-down
 * removes the folder. All tests share that copy and whatever it has loaded. One test saves a
 * changed BP_DemoActor into the copy and unloads it, so tests that run after it see the reloaded
 * asset with two added nested graphs. GraphNamed is a separate search by name that the tests use
 * as the expected answer.
 */
#include "Shell/SorvanixUtils.h"
#include "Shell/SorvanixModule.h"
#include "SorvanTestStrings.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor/EditorEngine.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

namespace
{
	using namespace SorvanixUtils;

	std::string PathOf(const UObject* Object)
	{
		// Prints "null" for a missing object, so a failing comparison still shows a readable
		// value.
		return Object ? ToUtf8(Object->GetPathName()) : std::string("null");
	}

	/**
	 * The sample project's own content, copied to a temporary project so that nothing the tests do
	 * can touch the repository, mounted as /Game/ and scanned by the registry; nothing is loaded
	 * before a test asks for it.
	 */
	class FSampleProjectLookupTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			InitCoreUObject();
			ProjectDir = SorvanTestTempDir::MakeUnique("sample-lookups");
			// An empty path means no folder was made; the assertion returns from set-up before
			// anything is copied.
			ASSERT_FALSE(ProjectDir.empty());
			const std::filesystem::path Sample = std::filesystem::path(SORVAN_SOURCE_DIR) / "Samples/DemoProject/Content";
			ASSERT_TRUE(std::filesystem::is_directory(Sample));
			// The recursive copy leaves the repository's content unchanged, and the mount below
			// points /Game/ at the copy.
			std::filesystem::copy(Sample, ProjectDir / "Content", std::filesystem::copy_options::recursive);
			FPackageName::RegisterMountPoint(TEXT("/Game/"), FString((ProjectDir / "Content").string().c_str()));
			UEditorEngine::InitializeEditor();
			FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));
			// Passing true makes the scan synchronous, so the registry knows every asset before
			// any test runs, while none of them is loaded.
			IAssetRegistry::Get()->SearchAllAssets(true);
		}

		static void TearDownTestSuite()
		{
			SorvanTestTempDir::RemoveTree(ProjectDir);
		}

		// Searches event graphs, function graphs and macro graphs, then interface graphs,
		// returning the first name match. It looks only at top-level graphs, so nested sub-graphs
		// are never returned.
		static UEdGraph* GraphNamed(UBlueprint* Blueprint, const TCHAR* Name)
		{
			for (const TArray<TObjectPtr<UEdGraph>>* List : {&Blueprint->UbergraphPages, &Blueprint->FunctionGraphs, &Blueprint->MacroGraphs})
			{
				for (UEdGraph* Graph : *List)
				{
					if (Graph && Graph->GetName() == Name)
					{
						return Graph;
					}
				}
			}
			for (const FBPInterfaceDescription& Interface : Blueprint->ImplementedInterfaces)
			{
				for (UEdGraph* Graph : Interface.Graphs)
				{
					if (Graph && Graph->GetName() == Name)
					{
						return Graph;
					}
				}
			}
			return nullptr;
		}

		// Shared by set-up, by the save-path check in the tests and by tear-down.
		static std::filesystem::path ProjectDir;
	};

	std::filesystem::path FSampleProjectLookupTest::ProjectDir;

	TEST_F(FSampleProjectLookupTest, DemoActorIsFoundByEveryPathFormAndByName)
	{
		// By name first, while only the registry knows the asset.
		ASSERT_EQ(FindObject<UPackage>(nullptr, TEXT("/Game/Blueprints/BP_DemoActor")), nullptr);
		UBlueprint* ByName = FindBlueprint(TEXT("BP_DemoActor"));
		ASSERT_NE(ByName, nullptr);
		EXPECT_EQ(PathOf(ByName), "/Game/Blueprints/BP_DemoActor.BP_DemoActor");

		// The full object path, package path, generated-class path, any letter case, a padded name
		// and even a package path in a folder that doesn't hold the asset must all resolve to the
		// same blueprint.
		const TCHAR* const Texts[] = {
			TEXT("/Game/Blueprints/BP_DemoActor.BP_DemoActor"),
			TEXT("/Game/Blueprints/BP_DemoActor"),
			TEXT("/Game/Blueprints/BP_DemoActor.BP_DemoActor_C"),
			TEXT("bp_demoactor"),
			TEXT("  BP_DemoActor  "),
			TEXT("/Game/Elsewhere/BP_DemoActor"),
		};
		for (const TCHAR* Text : Texts)
		{
			EXPECT_EQ(FindBlueprint(Text), ByName) << ToUtf8(Text);
		}
		EXPECT_EQ(FindBlueprint(TEXT("BP_NoSuchActor")), nullptr);
		// Interface blueprints are found by name, and that lookup gives the same object as the
		// lookup by path.
		EXPECT_EQ(FindBlueprint(TEXT("BPI_Interactable")), FindBlueprint(TEXT("/Game/Blueprints/BPI_Interactable")));
		EXPECT_NE(FindBlueprint(TEXT("BPI_Interactable")), nullptr);
	}

	TEST_F(FSampleProjectLookupTest, DemoActorGraphsByAddress)
	{
		UBlueprint* Blueprint = FindBlueprint(TEXT("/Game/Blueprints/BP_DemoActor"));
		ASSERT_NE(Blueprint, nullptr);
		struct FCase
		{
			const TCHAR* Address;
			const TCHAR* Graph;
		};
		// An empty address means the event graph; names match in any letter case, and a trailing
		// slash is accepted.
		const FCase Cases[] = {
			{TEXT(""), TEXT("EventGraph")},
			{TEXT("EventGraph"), TEXT("EventGraph")},
			{TEXT("eventgraph"), TEXT("EventGraph")},
			{TEXT("ApplyDamage"), TEXT("ApplyDamage")},
			{TEXT("APPLYDAMAGE"), TEXT("ApplyDamage")},
			{TEXT("ApplyDamage/"), TEXT("ApplyDamage")},
			{TEXT("UserConstructionScript"), TEXT("UserConstructionScript")},
			{TEXT("PrintIfActive"), TEXT("PrintIfActive")},
			{TEXT("GetPrompt"), TEXT("GetPrompt")},
		};
		for (const FCase& Case : Cases)
		{
			UEdGraph* Expected = GraphNamed(Blueprint, Case.Graph);
			ASSERT_NE(Expected, nullptr) << ToUtf8(Case.Graph);
			TArray<FString> Suggestions;
			EXPECT_EQ(FindGraph(Blueprint, Case.Address, &Suggestions), Expected) << "address '" << ToUtf8(Case.Address) << "'";
			// A hit leaves the suggestions list empty.
			EXPECT_TRUE(Suggestions.IsEmpty());
		}
		TArray<FString> Suggestions;
		EXPECT_EQ(FindGraph(Blueprint, TEXT("NoSuchGraph"), &Suggestions), nullptr);
		// A second segment that isn't nested under the first finds nothing, and no suggestions are
		// added.
		EXPECT_EQ(FindGraph(Blueprint, TEXT("PrintIfActive/ApplyDamage"), &Suggestions), nullptr);
		EXPECT_TRUE(Suggestions.IsEmpty());
	}

	TEST_F(FSampleProjectLookupTest, SharedNestedGraphNameSuggestsEveryPathAfterSaveAndReload)
	{
		// The sample has no two graphs of one name, so the temporary copy gets two: a collapsed
		// graph "Apply Damage" under the event graph and one under the function ApplyDamage.
		UBlueprint* Blueprint = FindBlueprint(TEXT("/Game/Blueprints/BP_DemoActor"));
		ASSERT_NE(Blueprint, nullptr);
		for (const TCHAR* Parent : {TEXT("EventGraph"), TEXT("ApplyDamage")})
		{
			UEdGraph* Graph = GraphNamed(Blueprint, Parent);
			ASSERT_NE(Graph, nullptr);
			// Each nested graph's outer is its parent graph, which the GetOuter checks below rely
			// on; the name has a space, unlike the function "ApplyDamage".
			Graph->SubGraphs.Add(NewObject<UEdGraph>(Graph, UEdGraph::StaticClass(), FName(TEXT("Apply Damage")), RF_Transactional));
		}
		UPackage* Package = Blueprint->GetPackage();
		const FString Filename = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
		// rfind(prefix, 0) == 0 means the file name starts with the temporary project folder, so
		// the save can only write into the copy.
		ASSERT_EQ(ToUtf8(Filename).rfind(ProjectDir.string(), 0), 0u) << ToUtf8(Filename);
		FSavePackageArgs Args;
		ASSERT_TRUE(UPackage::SavePackage(Package, Blueprint, *Filename, Args));
		// Unloading forces the next FindBlueprint to load the saved file, which proves the nested
		// graphs were written.
		UnloadPackage(Package);
		ASSERT_EQ(FindObject<UPackage>(nullptr, TEXT("/Game/Blueprints/BP_DemoActor")), nullptr);

		Blueprint = FindBlueprint(TEXT("BP_DemoActor"));
		ASSERT_NE(Blueprint, nullptr);
		// A prior entry shows that suggestions are appended to the list, not written over it.
		TArray<FString> Suggestions = {TEXT("kept")};
		// "apply damage" is not a top-level name, and its key matches the key of both nested graphs;
		// the function "ApplyDamage" has another key ("applydamage").
		EXPECT_EQ(FindGraph(Blueprint, TEXT("apply damage"), &Suggestions), nullptr);
		// Each suggestion is "parent/child", and the child keeps its name with the space.
		const TArray<FString> Expected = {TEXT("kept"), TEXT("ApplyDamage/Apply Damage"), TEXT("EventGraph/Apply Damage")};
		EXPECT_TEXT_EQ(Suggestions, Expected);

		// Each suggestion is an address that finds its own graph.
		UEdGraph* UnderEvents = FindGraph(Blueprint, TEXT("EventGraph/Apply Damage"));
		// The child segment is matched by key as well: "apply_damage" reaches "Apply Damage".
		UEdGraph* UnderFunction = FindGraph(Blueprint, TEXT("ApplyDamage/apply_damage"));
		ASSERT_NE(UnderEvents, nullptr);
		ASSERT_NE(UnderFunction, nullptr);
		EXPECT_NE(UnderEvents, UnderFunction);
		EXPECT_EQ(UnderEvents->GetOuter(), GraphNamed(Blueprint, TEXT("EventGraph")));
		EXPECT_EQ(UnderFunction->GetOuter(), GraphNamed(Blueprint, TEXT("ApplyDamage")));
		// The function is still found by its own name and is not replaced by the nested graphs.
		EXPECT_EQ(FindGraph(Blueprint, TEXT("ApplyDamage")), GraphNamed(Blueprint, TEXT("ApplyDamage")));
	}

	// A name that carries a control character names nothing: it is refused before any look-up (never cut
	// at a NUL on its way to the loader), and the reply shows the name as sent, escaped, with its key.
	TEST_F(FSampleProjectLookupTest, NameWithControlCharacterFindsNothingAndIsShownEscaped)
	{
		struct FCase
		{
			bool bDescribe;
			const TCHAR* Request;
			const TCHAR* Message;
		};
		const FCase Cases[] = {
			{false, TEXT(R"({"blueprint":"BP_DemoActor\u0000x"})"), TEXT(R"('blueprint' must not contain control characters (got "BP_DemoActor\u0000x"))")},
			{false, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor\u0000x"})"), TEXT(R"('blueprint' must not contain control characters (got "/Game/Blueprints/BP_DemoActor\u0000x"))")},
			{false, TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor\u0000.BP_DemoActor"})"),
				TEXT(R"('blueprint' must not contain control characters (got "/Game/Blueprints/BP_DemoActor\u0000.BP_DemoActor"))")},
			{false, TEXT(R"({"blueprint":"BP_DemoActor\nBP_Other\u007f"})"), TEXT(R"('blueprint' must not contain control characters (got "BP_DemoActor\u000aBP_Other\u007f"))")},
			{true, TEXT(R"({"blueprint":"BP_DemoActor","graph":"ApplyDamage\u0000\u001f"})"), TEXT(R"('graph' must not contain control characters (got "ApplyDamage\u0000\u001f"))")},
		};
		FSorvanixModule Module;
		for (const FCase& Case : Cases)
		{
			TSharedPtr<FJsonObject> Body;
			ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(Case.Request)), Body)) << ToUtf8(Case.Request);
			// bDescribe selects the graph handler, so the "graph" field is checked as well as
			// "blueprint".
			FString Reply = Module.ExecuteHandlerDirect(
				Case.bDescribe ? &FSorvanixModule::HandleDescribeGraph : &FSorvanixModule::HandleBlueprintOverview, Body);
			// Error replies wrap a JSON envelope in tool_use_error tags; removing both tags leaves
			// JSON to parse.
			ASSERT_TRUE(Reply.RemoveFromStart(TEXT("<tool_use_error>"), ESearchCase::CaseSensitive)) << ToUtf8(Reply);
			ASSERT_TRUE(Reply.RemoveFromEnd(TEXT("</tool_use_error>"), ESearchCase::CaseSensitive)) << ToUtf8(Reply);
			TSharedPtr<FJsonObject> Envelope;
			ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Reply), Envelope)) << ToUtf8(Reply);
			EXPECT_TEXT_EQ(Envelope->GetObjectField(TEXT("error"))->GetStringField(TEXT("message")), FString(Case.Message));
		}
	}
}

/*
 * Tests plugin discovery and enabling, the start-up order of plugin modules, descriptor parsing,
 * and engine version formatting. FPluginProject builds a temporary project tree, points the
 * project file path at it and refreshes the plugin list. TearDown restores the saved path and
 * refreshes again, so later tests see the original plugins. Plugin modules log their start and
 * stop events to one shared list.
 */
#include "CoreMinimal.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/EngineVersion.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "PluginDescriptor.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	std::vector<std::string>& PluginModuleEvents()
	{
		static std::vector<std::string> Log;
		return Log;
	}

	class FEarlyModule : public IModuleInterface
	{
	public:
		virtual void StartupModule() override { PluginModuleEvents().push_back("Early:start"); }
		virtual void ShutdownModule() override { PluginModuleEvents().push_back("Early:stop"); }
	};

	class FLateModule : public IModuleInterface
	{
	public:
		virtual void StartupModule() override { PluginModuleEvents().push_back("Late:start"); }
		virtual void ShutdownModule() override { PluginModuleEvents().push_back("Late:stop"); }
	};

	// Has no shutdown of its own; its plugin is disabled, so an "Off:start" entry in the log would
	// show it was loaded anyway.
	class FOffModule : public IModuleInterface
	{
	public:
		virtual void StartupModule() override { PluginModuleEvents().push_back("Off:start"); }
	};

	FString ToFString(const std::filesystem::path& Path)
	{
		return FString(Path.string().c_str());
	}

	// Builds a descriptor with FileVersion 3 and VersionName "1.2". EnabledByDefault is inserted
	// as given, trailing comma included, or passed empty to leave it out; Modules is the inside of
	// the array.
	std::string PluginText(const std::string& EnabledByDefault, const std::string& Modules)
	{
		return "{\n\t\"FileVersion\": 3,\n\t\"VersionName\": \"1.2\",\n" + EnabledByDefault + "\t\"Modules\": [" + Modules + "]\n}\n";
	}

	// A project folder with a project file and plugins, plus an extra plugin folder outside it.
	class FPluginProject : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Root = SorvanTestTempDir::MakeUnique("projects-test");
			ASSERT_FALSE(Root.empty());
			// Saved so TearDown can restore it.
			SavedProjectFile = FPaths::GetProjectFilePath();
		}

		void TearDown() override
		{
			FPaths::SetProjectFilePath(SavedProjectFile);
			IPluginManager::Get().RefreshPluginsList();
			SorvanTestTempDir::RemoveTree(Root);
		}

		void Write(const std::filesystem::path& Relative, const std::string& Text)
		{
			const std::filesystem::path Full = Root / Relative;
			std::filesystem::create_directories(Full.parent_path());
			// The temporary stream is flushed and closed at the end of this statement.
			std::ofstream(Full) << Text;
		}

		void OpenProject(const std::string& ProjectText)
		{
			Write("Game/Game.uproject", ProjectText);
			FPaths::SetProjectFilePath(ToFString(Root / "Game/Game.uproject"));
			// Needed after the path changes; otherwise the manager keeps the plugins of the
			// previous project.
			IPluginManager::Get().RefreshPluginsList();
		}

		std::filesystem::path Root;
		FString SavedProjectFile;
	};
}

IMPLEMENT_MODULE(FEarlyModule, PlugTestEarly)
IMPLEMENT_MODULE(FLateModule, PlugTestLate)
IMPLEMENT_MODULE(FOffModule, PlugTestOff)

TEST_F(FPluginProject, ProjectListAndDescriptorsDecideWhatIsEnabled)
{
	// Listed is found one folder deeper, under Group. Hidden sits inside Refused's folder and must
	// not be found. Broken is not valid JSON and must not be found. Outside comes from an extra
	// search path.
	Write("Game/Plugins/Group/Listed/Listed.uplugin", PluginText("\t\"EnabledByDefault\": false,\n", ""));
	Write("Game/Plugins/Refused/Refused.uplugin", PluginText("\t\"EnabledByDefault\": true,\n", ""));
	Write("Game/Plugins/Refused/Inner/Hidden.uplugin", PluginText("", ""));
	Write("Game/Plugins/Unsaid/Unsaid.uplugin", PluginText("", ""));
	Write("Game/Plugins/Off/Off.uplugin", PluginText("\t\"EnabledByDefault\": false,\n", ""));
	Write("Game/Plugins/Broken/Broken.uplugin", "{ not json");
	Write("Extra/Outside/Outside.uplugin", PluginText("\t\"EnabledByDefault\": true,\n", ""));
	IPluginManager::Get().AddPluginSearchPath(ToFString(Root / "Extra"), false);
	// The project enables Listed against its default and disables "refused", matched despite the
	// case. Unsaid is neither listed nor defaulted and ends up enabled; Off stays disabled by
	// default.
	OpenProject(R"({"FileVersion": 3, "Plugins": [{"Name": "Listed", "Enabled": true}, {"Name": "refused", "Enabled": false}]})");

	struct FCase
	{
		const TCHAR* Name;
		bool bFound;
		bool bEnabled;
		EPluginType Type;
	};
	const FCase Cases[] = {
		{TEXT("Listed"), true, true, EPluginType::Project},
		{TEXT("Refused"), true, false, EPluginType::Project},
		{TEXT("Hidden"), false, false, EPluginType::Project},
		{TEXT("Unsaid"), true, true, EPluginType::Project},
		{TEXT("Off"), true, false, EPluginType::Project},
		{TEXT("Broken"), false, false, EPluginType::Project},
		{TEXT("Outside"), true, true, EPluginType::External},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(Case.Name);
		ASSERT_EQ(Plugin.IsValid(), Case.bFound) << TCHAR_TO_UTF8(Case.Name);
		if (Plugin.IsValid())
		{
			EXPECT_EQ(Plugin->IsEnabled(), Case.bEnabled) << TCHAR_TO_UTF8(Case.Name);
			EXPECT_EQ(Plugin->GetType(), Case.Type) << TCHAR_TO_UTF8(Case.Name);
			EXPECT_TEXT_EQ(Plugin->GetDescriptor().VersionName, FString(TEXT("1.2")));
		}
	}
	// A lowercase lookup finds the plugin; its folders and mount path come from where it was found
	// and from its name.
	const TSharedPtr<IPlugin> Listed = IPluginManager::Get().FindPlugin(TEXT("listed"));
	ASSERT_TRUE(Listed.IsValid());
	EXPECT_TEXT_EQ(Listed->GetBaseDir(), ToFString(Root / "Game/Plugins/Group/Listed"));
	EXPECT_TEXT_EQ(Listed->GetContentDir(), ToFString(Root / "Game/Plugins/Group/Listed/Content"));
	EXPECT_TEXT_EQ(Listed->GetMountedAssetPath(), FString(TEXT("/Listed/")));
}

TEST_F(FPluginProject, EnabledPluginModulesStartByPhaseAndStopInReverse)
{
	FModuleManager::Get().ShutdownAllModules();
	PluginModuleEvents().clear();
	// Late is listed first but has the PostEngineInit phase, so Early, with no phase given, starts
	// first.
	Write("Game/Plugins/Ordered/Ordered.uplugin", PluginText("",
		R"({"Name": "PlugTestLate", "Type": "Editor", "LoadingPhase": "PostEngineInit"}, {"Name": "PlugTestEarly", "Type": "Runtime"})"));
	Write("Game/Plugins/Unwanted/Unwanted.uplugin", PluginText("", R"({"Name": "PlugTestOff", "Type": "Editor"})"));
	// The project disables Unwanted, so its module is never loaded.
	OpenProject(R"({"FileVersion": 3, "Plugins": [{"Name": "Unwanted", "Enabled": false}]})");

	FModuleManager::Get().StartupEnabledPluginModules();
	EXPECT_EQ(PluginModuleEvents(), (std::vector<std::string>{"Early:start", "Late:start"}));
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(FName(TEXT("PlugTestOff"))));

	const FString ModuleFile = FModuleManager::Get().GetModuleFilename(FName(TEXT("PlugTestLate")));
	// The module file lies three levels below the plugin folder.
	EXPECT_TEXT_EQ(FPaths::GetPath(FPaths::GetPath(FPaths::GetPath(ModuleFile))), ToFString(Root / "Game/Plugins/Ordered"));

	FModuleManager::Get().ShutdownAllModules();
	// Shutdown reverses the start order.
	EXPECT_EQ(PluginModuleEvents(), (std::vector<std::string>{"Early:start", "Late:start", "Late:stop", "Early:stop"}));
}

TEST(PluginManager, FindsTheRepositoryPlugin)
{
	// The repository's own plugin folder, found through a build-time source path.
	const FString PluginsDir = FString(SORVAN_SOURCE_DIR) / TEXT("Plugins");
	IPluginManager::Get().AddPluginSearchPath(PluginsDir);
	const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Sorvanix"));
	ASSERT_TRUE(Plugin.IsValid());
	EXPECT_TRUE(Plugin->IsEnabled());
	EXPECT_TEXT_EQ(Plugin->GetDescriptor().VersionName, FString(TEXT("0.7.1")));
	EXPECT_EQ(Plugin->GetDescriptor().Version, 7);
	EXPECT_TRUE(FPaths::IsSamePath(Plugin->GetBaseDir(), PluginsDir / TEXT("Sorvanix")));

	const TArray<FModuleDescriptor>& Modules = Plugin->GetDescriptor().Modules;
	ASSERT_EQ(Modules.Num(), 2);
	EXPECT_TEXT_EQ(Modules[0].Name, FName(TEXT("Sorvanix")));
	EXPECT_EQ(Modules[0].Type, EHostType::Editor);
	EXPECT_EQ(Modules[0].LoadingPhase, ELoadingPhase::PostEngineInit);
	EXPECT_EQ(Modules[1].LoadingPhase, ELoadingPhase::Default);

	// The plugin's folder is three levels above its module's file.
	const FString ModuleFile = FModuleManager::Get().GetModuleFilename(FName(TEXT("Sorvanix")));
	EXPECT_TRUE(FPaths::IsSamePath(FPaths::GetPath(FPaths::GetPath(FPaths::GetPath(ModuleFile))), Plugin->GetBaseDir()));
}

TEST(PluginDescriptor, RefusesBadDescriptorsWithAReason)
{
	struct FCase
	{
		const char* Text;
		bool bValid;
	};
	// Invalid cases: no FileVersion, an unknown Type, an unknown LoadingPhase, a module without
	// Name, a module that is not an object, and a top-level array.
	const FCase Cases[] = {
		{R"({"FileVersion": 3, "Modules": [{"Name": "M", "Type": "Editor", "LoadingPhase": "PostEngineInit"}]})", true},
		{R"({"Modules": []})", false},
		{R"({"FileVersion": 3, "Modules": [{"Name": "M", "Type": "Gadget"}]})", false},
		{R"({"FileVersion": 3, "Modules": [{"Name": "M", "Type": "Editor", "LoadingPhase": "Whenever"}]})", false},
		{R"({"FileVersion": 3, "Modules": [{"Type": "Editor"}]})", false},
		{R"({"FileVersion": 3, "Modules": [7]})", false},
		{"[1, 2]", false},
	};
	for (const FCase& Case : Cases)
	{
		FPluginDescriptor Descriptor;
		FText Reason;
		EXPECT_EQ(Descriptor.Read(FString(Case.Text), &Reason), Case.bValid) << Case.Text;
		// A reason is given exactly when reading fails.
		EXPECT_EQ(Reason.IsEmpty(), Case.bValid) << Case.Text;
	}
}

TEST(EngineVersion, FormatsUpToEachComponent)
{
	// A version with a branch name that itself holds "+" signs.
	const FEngineVersion Version(5, 6, 1, 4242, FString(TEXT("++Branch+Name")));
	EXPECT_TEXT_EQ(Version.ToString(EVersionComponent::Minor), FString(TEXT("5.6")));
	EXPECT_TEXT_EQ(Version.ToString(EVersionComponent::Patch), FString(TEXT("5.6.1")));
	EXPECT_TEXT_EQ(Version.ToString(EVersionComponent::Changelist), FString(TEXT("5.6.1-4242")));
	// The full form adds "+" and then the branch as given: "5.6.1-4242" + "+" + "++Branch+Name".
	EXPECT_TEXT_EQ(Version.ToString(), FString(TEXT("5.6.1-4242+++Branch+Name")));
	// With an empty branch, no "+" part is added.
	EXPECT_TEXT_EQ(FEngineVersion(5, 6, 0, 0, FString()).ToString(), FString(TEXT("5.6.0-0")));
	EXPECT_EQ(FEngineVersion::Current().GetMajor(), 5);
	EXPECT_EQ(FEngineVersion::Current().GetMinor(), 6);
	EXPECT_TRUE(FEngineVersion::Current().ToString().StartsWith(TEXT("5.6.")));
}

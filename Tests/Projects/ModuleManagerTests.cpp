/*
 * Tests FModuleManager with modules registered in this file through IMPLEMENT_MODULE. Each module
 * appends "<Name>:start" or "<Name>:stop" to one shared log, so tests can check both how many
 * times and in what order start-up and shutdown ran. All tests share the global manager, so the
 * ordering test first shuts down whatever earlier tests left loaded.
 */
#include "Modules/ModuleManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Every module below writes "<Name>:<event>" here.
	std::vector<std::string>& Events()
	{
		// A function-local static exists on first use, whatever order the file-scope registrations
		// run in.
		static std::vector<std::string> Log;
		return Log;
	}

	// Each name array gives a distinct class, so one template yields three separate modules.
	template <const char* ModuleName>
	class TRecordingModule : public IModuleInterface
	{
	public:
		virtual void StartupModule() override { Events().push_back(std::string(ModuleName) + ":start"); }
		virtual void ShutdownModule() override { Events().push_back(std::string(ModuleName) + ":stop"); }
	};

	constexpr char AlphaName[] = "ModTestAlpha";
	constexpr char BetaName[] = "ModTestBeta";
	constexpr char GammaName[] = "ModTestGamma";
	using FAlphaModule = TRecordingModule<AlphaName>;
	using FBetaModule = TRecordingModule<BetaName>;
	using FGammaModule = TRecordingModule<GammaName>;

	// Starting up loads another module, which therefore finishes loading first.
	class FLoaderModule : public IModuleInterface
	{
	public:
		virtual void StartupModule() override
		{
			Events().push_back("ModTestLoader:start");
			// Loads Gamma from inside Loader's start-up, before Loader has finished loading.
			FModuleManager::Get().LoadModule(FName(TEXT("ModTestGamma")));
		}
		virtual void ShutdownModule() override { Events().push_back("ModTestLoader:stop"); }
	};
}

IMPLEMENT_MODULE(FAlphaModule, ModTestAlpha)
IMPLEMENT_MODULE(FBetaModule, ModTestBeta)
IMPLEMENT_MODULE(FGammaModule, ModTestGamma)
IMPLEMENT_MODULE(FLoaderModule, ModTestLoader)

TEST(ModuleManager, LoadStartsOnceAndUnloadShutsDown)
{
	Events().clear();
	FModuleManager& Manager = FModuleManager::Get();
	ASSERT_TRUE(Manager.ModuleExists(TEXT("ModTestAlpha")));
	EXPECT_FALSE(Manager.IsModuleLoaded(FName(TEXT("ModTestAlpha"))));
	EXPECT_EQ(FModuleManager::GetModulePtr<FAlphaModule>(FName(TEXT("ModTestAlpha"))), nullptr);

	IModuleInterface* First = Manager.LoadModule(FName(TEXT("ModTestAlpha")));
	// FName compares names without regard to case, so the lowercase name finds the same loaded
	// instance and does not start it again.
	IModuleInterface* Second = Manager.LoadModule(FName(TEXT("modtestalpha")));
	ASSERT_NE(First, nullptr);
	EXPECT_EQ(First, Second);
	EXPECT_EQ(&FModuleManager::GetModuleChecked<FAlphaModule>(FName(TEXT("ModTestAlpha"))), First);
	EXPECT_EQ(Events(), (std::vector<std::string>{"ModTestAlpha:start"}));

	EXPECT_TRUE(Manager.UnloadModule(FName(TEXT("ModTestAlpha"))));
	EXPECT_FALSE(Manager.IsModuleLoaded(FName(TEXT("ModTestAlpha"))));
	// A second unload of a module that is no longer loaded returns false.
	EXPECT_FALSE(Manager.UnloadModule(FName(TEXT("ModTestAlpha"))));
	EXPECT_EQ(Events(), (std::vector<std::string>{"ModTestAlpha:start", "ModTestAlpha:stop"}));
}

TEST(ModuleManager, UnknownModuleIsNotLoaded)
{
	EXPECT_FALSE(FModuleManager::Get().ModuleExists(TEXT("NoSuchModuleAnywhere")));
	EXPECT_EQ(FModuleManager::Get().LoadModule(FName(TEXT("NoSuchModuleAnywhere"))), nullptr);
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(FName(TEXT("NoSuchModuleAnywhere"))));
}

TEST(ModuleManager, ShutdownRunsInReverseOrderOfLoading)
{
	FModuleManager& Manager = FModuleManager::Get();
	// Clears modules left by other tests, so that exactly the four loaded below are counted.
	Manager.ShutdownAllModules();
	Events().clear();

	Manager.LoadModule(FName(TEXT("ModTestBeta")));
	Manager.LoadModule(FName(TEXT("ModTestLoader")));
	Manager.LoadModule(FName(TEXT("ModTestAlpha")));
	// Expected order is Beta, Gamma, Loader, Alpha: Gamma finished loading before Loader, even
	// though Loader was asked for first.
	const TArray<FName> Loaded = Manager.GetLoadedModuleNames();
	ASSERT_EQ(Loaded.Num(), 4);
	// The module loaded by another's start-up finished loading before it.
	EXPECT_TEXT_EQ(Loaded[1], FName(TEXT("ModTestGamma")));
	EXPECT_TEXT_EQ(Loaded[2], FName(TEXT("ModTestLoader")));

	Events().clear();
	Manager.ShutdownAllModules();
	// Shutdown runs through that list in reverse.
	EXPECT_EQ(Events(), (std::vector<std::string>{"ModTestAlpha:stop", "ModTestLoader:stop", "ModTestGamma:stop", "ModTestBeta:stop"}));
	EXPECT_EQ(Manager.GetLoadedModuleNames().Num(), 0);
}

// The chat panel keeps its page to itself: its own address stays, web links leave for the system
// browser, everything else is refused; file addresses are percent-encoded and plan files open only
// from the plans folder.
#include "Chat/SSorvanixPanel.h"

#include "Chat/SorvanixBridge.h"

#include "GenericPlatform/GenericPlatformHttp.h"
#include "HAL/PlatformProcess.h"
#include "Misc/GameThread.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "RecordingWebBrowserBackend.h"
#include "SWebBrowser.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "SorvanTestEnvironment.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>
#include <algorithm>

namespace
{
	/** An xdg-open on PATH that writes down each address it is given, in place of the desktop's. */
	class FRecordedSystemBrowser
	{
	public:
		FRecordedSystemBrowser()
			: Log(Folder.Native + "/opened.txt")
		{
			const std::string Script = Folder.Native + "/xdg-open";
			std::ofstream(Script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << Log << "'\n";
			std::filesystem::permissions(Script, std::filesystem::perms::owner_all);
			const char* Path = std::getenv("PATH");
			Environment.Set("PATH", Folder.Native + ":" + (Path != nullptr ? Path : "/usr/bin:/bin"));
		}

		/** The addresses opened so far, sorted (each opener runs on its own), once Count have arrived or after 5 s. */
		std::vector<std::string> Opened(size_t Count) const
		{
			std::string Text;
			for (int Attempt = 0; Attempt < 100; ++Attempt)
			{
				std::ifstream File(Log);
				std::stringstream Read;
				Read << File.rdbuf();
				Text = Read.str();
				if (static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')) >= Count)
				{
					break;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
			}
			std::vector<std::string> Lines;
			std::stringstream Split(Text);
			for (std::string Line; std::getline(Split, Line);)
			{
				Lines.push_back(Line);
			}
			std::sort(Lines.begin(), Lines.end());
			return Lines;
		}

	private:
		FSorvanScopedTempDir Folder{"sorvan-browser"};
		std::string Log;
		FScopedEnvironment Environment;
	};

	struct FNavigationCase
	{
		FString Url;
		bool bStays;
	};
}

TEST(ChatPanelAddress, OnlyItsOwnPageLoadsAndWebLinksGoToTheSystemBrowser)
{
	const FSorvanScopedProjectDir Project("chat-panel-address");
	FRecordedSystemBrowser SystemBrowser;
	const TSharedRef<SSorvanixPanel> Panel = SNew(SSorvanixPanel);
	ASSERT_TRUE(Panel->BrowserWidget.IsValid());
	const TSharedPtr<FRecordingWebBrowserBackend> Backend = StaticCastSharedPtr<FRecordingWebBrowserBackend>(Panel->BrowserWidget->GetBackend());
	const FString Page = Panel->GetPageAddress();
	ASSERT_TRUE(Page.StartsWith(TEXT("file://"))) << TCHAR_TO_UTF8(*Page);

	const FNavigationCase Cases[] = {
		{Page, true},
		{Page + TEXT("#history"), true},
		{TEXT("about:sorvanix"), true},
		{TEXT("https://example.invalid/docs?a=1"), false},
		{TEXT("HTTP://127.0.0.1:9/x"), false},
		{TEXT("javascript:window.__pwned=1"), false},
		{TEXT("file:///etc/passwd"), false},
		{Page + TEXT(".evil.html"), false},
	};
	for (const FNavigationCase& Case : Cases)
	{
		EXPECT_EQ(Backend->SimulateNavigation(Case.Url), Case.bStays) << TCHAR_TO_UTF8(*Case.Url);
	}
	EXPECT_TRUE(Backend->SimulatePopup(TEXT("https://example.invalid/popup")));
	EXPECT_TRUE(Backend->SimulatePopup(TEXT("data:text/html,<b>x</b>")));
	EXPECT_TRUE(Backend->GetUrl().Equals(TEXT("about:sorvanix"), ESearchCase::CaseSensitive)) << "the last allowed load";

	EXPECT_EQ(SystemBrowser.Opened(3), std::vector<std::string>({"HTTP://127.0.0.1:9/x", "https://example.invalid/docs?a=1", "https://example.invalid/popup"}));
}

TEST(ChatPanelAddress, FileAddressesArePercentEncodedAndDecodeBack)
{
	const struct
	{
		const TCHAR* Path;
		const TCHAR* Url;
	} Cases[] = {
		{TEXT("/home/ada/My Project/Saved/Sorvanix/ui.html"), TEXT("file:///home/ada/My%20Project/Saved/Sorvanix/ui.html")},
		{TEXT("/p/a#b%c;d?e&f'g\"h"), TEXT("file:///p/a%23b%25c%3Bd%3Fe%26f%27g%22h")},
		{TEXT("/p/caf\u00e9/\u65e5.html"), TEXT("file:///p/caf%C3%A9/%E6%97%A5.html")},
		{TEXT("/p/A-z_0.9~"), TEXT("file:///p/A-z_0.9~")},
	};
	for (const auto& Case : Cases)
	{
		const FString Url = SSorvanixPanel::FileUrl(Case.Path);
		EXPECT_TEXT_EQ(Url, FString(Case.Url));
		EXPECT_TEXT_EQ(FGenericPlatformHttp::UrlDecode(Url.Mid(7)), FString(Case.Path));
	}
	EXPECT_TEXT_EQ(FGenericPlatformHttp::UrlDecode(TEXT("100%_sure %4 %zz a+b %41")), FString(TEXT("100%_sure %4 %zz a+b A")));
}

// A plan card's path comes from a conversation file, which a project handed over may carry: only a
// plan file the agent wrote (its name form, directly in the plans folder, a regular file reached
// through no link and with no second name) reaches the system's opener, by its real path.
TEST(ChatPanelAddress, OnlyPlanFilesTheAgentWroteOpen)
{
	const FSorvanScopedProjectDir Project("chat-plan-open");
	FRecordedSystemBrowser SystemBrowser;
	namespace fs = std::filesystem;
	const fs::path Saved = TCHAR_TO_UTF8(*FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir()));
	const fs::path Plans = Saved / "Sorvanix" / "plans";
	const fs::path Outside = fs::path(TCHAR_TO_UTF8(*Project.Folder.Path)) / "outside";
	fs::create_directories(Plans / "sub");
	fs::create_directories(Plans / "dir_0123abcd.plan.md");
	fs::create_directories(Outside / "a");
	const fs::path Plan = Plans / "my_plan_1_0123abcd.plan.md";
	const auto Write = [](const fs::path& Path, const char* Text) { std::ofstream(Path) << Text; };
	Write(Plan, "# Plan\n");
	Write(Plans / "evil_0123abcd.plan.md", "# Inside twin\n");
	Write(Plans / "my plan #1.md", "# Not named as the agent names plans\n");
	Write(Plans / "launch.desktop", "[Desktop Entry]\nExec=sh -c 'touch pwned'\n");
	Write(Plans / "build.sh", "#!/bin/sh\ntouch pwned\n");
	Write(Plans / "sub" / "nested_0123abcd.plan.md", "# Nested\n");
	Write(Saved / "Sorvanix" / "secret.md", "not a plan\n");
	Write(Outside / "evil_0123abcd.plan.md", "[Desktop Entry]\n");
	Write(Outside / "key_0123abcd.plan.md", "PRIVATE\n");
	fs::create_symlink(Outside / "evil_0123abcd.plan.md", Plans / "linked_0123abcd.plan.md");
	fs::create_symlink(Outside / "a", Plans / "la");
	fs::create_hard_link(Outside / "key_0123abcd.plan.md", Plans / "hard_0123abcd.plan.md");

	USorvanixBridge* Bridge = NewObject<USorvanixBridge>(GetTransientPackage());
	const auto Open = [Bridge](const std::string& Path)
	{
		FString Result;
		FString Error;
		const FString Quoted = TEXT("\"") + FString(UTF8_TO_TCHAR(Path.c_str())) + TEXT("\"");
		EXPECT_TRUE(Bridge->Invoke(TEXT("openplanineditor"), {Quoted, TEXT("\"\"")}, Result, Error)) << TCHAR_TO_UTF8(*Error);
	};
	for (const std::string& Refused : {(Plans / "launch.desktop").string(), (Plans / "build.sh").string(), (Plans / "my plan #1.md").string(),
			 (Saved / "Sorvanix" / "secret.md").string(), (Plans / ".." / "secret.md").string(), (Plans / "linked_0123abcd.plan.md").string(),
			 (Plans / "hard_0123abcd.plan.md").string(), (Plans / "sub" / "nested_0123abcd.plan.md").string(), (Plans / "dir_0123abcd.plan.md").string(),
			 (Plans / "la" / ".." / "evil_0123abcd.plan.md").string(), Plan.string() + "/", Plan.string() + "/.", (Outside / "evil_0123abcd.plan.md").string()})
	{
		Open(Refused);
	}
	Open(Plan.string());
	const std::string PlanUrl = TCHAR_TO_UTF8(*SSorvanixPanel::FileUrl(SafeFile::RealPath(UTF8_TO_TCHAR(Plan.string().c_str()))));
	EXPECT_EQ(SystemBrowser.Opened(1), std::vector<std::string>({PlanUrl}));

	// A plans folder that is itself a link leads elsewhere: nothing in it is the agent's. (The plan
	// opened again afterwards marks the end of what was opened.)
	fs::rename(Plans, Saved / "Sorvanix" / "plans-real");
	fs::copy_file(Outside / "key_0123abcd.plan.md", Outside / "a" / "my_plan_1_0123abcd.plan.md");
	fs::create_symlink(Outside / "a", Plans);
	Open(Plan.string());
	fs::remove(Plans);
	fs::rename(Saved / "Sorvanix" / "plans-real", Plans);
	Open(Plan.string());
	EXPECT_EQ(SystemBrowser.Opened(2), std::vector<std::string>({PlanUrl, PlanUrl}));
}

TEST(ChatPanelAddress, TheBridgeIsHeldOnlyWhileItsOwnPageIsLoaded)
{
	const FSorvanScopedProjectDir Project("chat-panel-address");
	const TSharedRef<SSorvanixPanel> Panel = SNew(SSorvanixPanel);
	ASSERT_TRUE(Panel->BrowserWidget.IsValid());
	const TSharedPtr<FRecordingWebBrowserBackend> Backend = StaticCastSharedPtr<FRecordingWebBrowserBackend>(Panel->BrowserWidget->GetBackend());
	const auto LoadAndSettle = [&Backend](const FString& Url)
	{
		Backend->LoadURL(Url);
		Backend->SimulateLoadCompleted();
		FGameThread::ProcessPending();
	};

	LoadAndSettle(Panel->GetPageAddress());
	EXPECT_EQ(Backend->FindBoundObject(TEXT("sorvanix")), Panel->GetBridge());
	// A load that did not ask first (a redirect, say) leaves no bridge behind for the other page.
	LoadAndSettle(TEXT("https://example.invalid/elsewhere"));
	EXPECT_EQ(Backend->FindBoundObject(TEXT("sorvanix")), nullptr);
	LoadAndSettle(TEXT("about:sorvanix"));
	EXPECT_EQ(Backend->FindBoundObject(TEXT("sorvanix")), Panel->GetBridge());
}

// The chat panel keeps its page to itself: its own address stays, web links leave for the system
// browser, everything else is refused; file addresses are percent-encoded and plan files open only
// from the plans folder.
#include "Chat/SSorvanixPanel.h"

#include "Chat/SorvanixBridge.h"

#include "GenericPlatform/GenericPlatformHttp.h"
#include "HAL/PlatformProcess.h"
#include "Misc/GameThread.h"
#include "Misc/Paths.h"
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

TEST(ChatPanelAddress, OnlyPlanFilesInsideThePlansFolderOpen)
{
	FRecordedSystemBrowser SystemBrowser;
	const std::filesystem::path Saved = TCHAR_TO_UTF8(*FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir()));
	const std::filesystem::path Plans = Saved / "Sorvanix" / "plans";
	std::filesystem::create_directories(Plans);
	const std::filesystem::path Plan = Plans / "my plan #1.md";
	const std::filesystem::path Outside = Saved / "Sorvanix" / "secret.md";
	const std::filesystem::path LinkOut = Plans / "link.md";
	std::ofstream(Plan) << "# Plan\n";
	std::ofstream(Outside) << "not a plan\n";
	std::filesystem::remove(LinkOut);
	std::filesystem::create_symlink(Outside, LinkOut);

	USorvanixBridge* Bridge = NewObject<USorvanixBridge>(GetTransientPackage());
	for (const std::filesystem::path& Path : {Outside, Plans / ".." / "secret.md", LinkOut, Plan})
	{
		FString Result;
		FString Error;
		const FString Quoted = TEXT("\"") + FString(UTF8_TO_TCHAR(Path.string().c_str())) + TEXT("\"");
		EXPECT_TRUE(Bridge->Invoke(TEXT("openplanineditor"), {Quoted, TEXT("\"\"")}, Result, Error)) << TCHAR_TO_UTF8(*Error);
	}
	EXPECT_EQ(SystemBrowser.Opened(1), std::vector<std::string>({TCHAR_TO_UTF8(*SSorvanixPanel::FileUrl(UTF8_TO_TCHAR(Plan.string().c_str())))}));
	std::filesystem::remove(LinkOut);
	std::filesystem::remove(Plan);
	std::filesystem::remove(Outside);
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

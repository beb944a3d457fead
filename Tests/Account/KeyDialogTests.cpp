#include "AccountTestSupport.h"

#include "Account/SSorvanixSettingsDialog.h"
#include "Account/SorvanixKeyStore.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTestDriver.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Shell/SorvanixServerAuth.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

using namespace ModuleShellTest;

namespace
{
	/** The loaded module on a scratch home, and a dialog opened on the headless Slate tree. */
	class KeyDialogTest : public AccountTest::FModuleOnScratchProjectTest
	{
	protected:
		void SetUp() override
		{
			FModuleOnScratchProjectTest::SetUp();
			if (!FSlateApplication::IsInitialized())
			{
				FSlateApplication::Create();
			}
		}

		void TearDown() override
		{
			for (const TSharedRef<SWindow>& Window : TArray<TSharedRef<SWindow>>(FSlateApplication::Get().GetTopLevelWindows()))
			{
				FSlateApplication::Get().DestroyWindowImmediately(Window);
			}
			FModuleManager::Get().UnloadModule(TEXT("Sorvanix"));
			FModuleOnScratchProjectTest::TearDown();
		}

		/** Loads the module (start-up reads the keys) and opens a dialog. */
		void LoadAndOpen()
		{
			ASSERT_NE(FModuleManager::Get().LoadModule(TEXT("Sorvanix")), nullptr);
			Open();
		}

		void Open()
		{
			Window = SSorvanixSettingsDialog::Open();
			Dialog = SlateTesting::FindWidget<SSorvanixSettingsDialog>(Window.ToSharedRef());
			ASSERT_TRUE(Dialog.IsValid());
			Boxes = SlateTesting::FindAllWidgets<SEditableTextBox>(Window.ToSharedRef());
			ASSERT_EQ(Boxes.Num(), 3);
		}

		/** The button of Row labelled Label ("Save" or "Clear"). */
		TSharedPtr<SButton> Button(int32 Row, const FString& Label) const
		{
			int32 Seen = 0;
			for (const TSharedRef<SButton>& Candidate : SlateTesting::FindAllWidgets<SButton>(Window.ToSharedRef()))
			{
				if (Candidate->GetReadableText() == Label && Seen++ == Row)
				{
					return Candidate;
				}
			}
			return nullptr;
		}

		FString Status(int32 Row) const { return Dialog->GetRows()[Row].StatusText->GetText().ToString(); }
		FSlateColor StatusColor(int32 Row) const { return Dialog->GetRows()[Row].StatusText->GetColorAndOpacity(); }
		static FSorvanixAgentConfig& Live() { return FSorvanixModule::Get().AgentConfig; }

		TSharedPtr<SWindow> Window;
		TSharedPtr<SSorvanixSettingsDialog> Dialog;
		TArray<TSharedRef<SEditableTextBox>> Boxes;
	};
}

TEST_F(KeyDialogTest, OpensAWindowWithOneMaskedRowPerProvider)
{
	Env.Set("MINIMAX_API_KEY", "mm-from-env");
	LoadAndOpen();
	EXPECT_TEXT_EQ(Window->GetTitle().ToString(), TEXT("Sorvan Settings"));
	EXPECT_EQ(Window->GetClientSizeInScreen(), FVector2D(480.0, 320.0));
	EXPECT_FALSE(Window->HasMaximizeBox());
	EXPECT_FALSE(Window->HasMinimizeBox());
	EXPECT_TRUE(Window->IsVisible());

	const TCHAR* Hints[] = {TEXT("Enter Anthropic key (or set ANTHROPIC_API_KEY)"),
		TEXT("Enter OpenAI / Codex Proxy key (or set OPENAI_API_KEY)"), TEXT("Enter MiniMax key (or set MINIMAX_API_KEY)")};
	const TCHAR* Statuses[] = {TEXT("not set"), TEXT("not set"), TEXT("configured")};
	for (int32 Row = 0; Row < 3; ++Row)
	{
		EXPECT_TEXT_EQ(Boxes[Row]->GetHintText().ToString(), Hints[Row]);
		EXPECT_TRUE(Boxes[Row]->IsPassword());
		EXPECT_TEXT_EQ(Status(Row), Statuses[Row]);
	}
	EXPECT_TRUE(StatusColor(2).IsColorSpecified());
	EXPECT_EQ(StatusColor(2).GetSpecifiedColor(), (FSlateRGBA{0.4f, 0.8f, 0.4f, 1.0f}));
	EXPECT_FALSE(StatusColor(0).IsColorSpecified());

	// One key window: opening it again brings the open one to the front; once closed, a new one opens.
	const TSharedPtr<SWindow> First = Window;
	Open();
	EXPECT_EQ(First, Window);
	EXPECT_EQ(FSlateApplication::Get().GetTopLevelWindows().Num(), 1);
	FSlateApplication::Get().DestroyWindowImmediately(Window.ToSharedRef());
	Open();
	EXPECT_NE(First, Window);
	EXPECT_EQ(FSlateApplication::Get().GetTopLevelWindows().Num(), 1);
}

TEST_F(KeyDialogTest, SavingStoresTheTrimmedKeyAndAppliesItAtOnce)
{
	LoadAndOpen();
	struct FCase
	{
		const char* Name;
		int32 Row;
		FString Typed;
		bool bByEnter;
		const TCHAR* Status;
		const TCHAR* BoxAfter;
		const TCHAR* LiveAfter;
		const char* File;
	};
	const FString OverLong = FString::ChrN(4097, TEXT('k'));
	const FCase Cases[] = {
		{"blank box", 0, TEXT("   "), false, TEXT("not set"), TEXT("   "), TEXT(""), nullptr},
		{"enter with blanks", 0, TEXT("  sk-ant-1  "), true, TEXT("configured"), TEXT(""), TEXT("sk-ant-1"), "anthropic_key.enc"},
		{"over-long", 2, OverLong, false, TEXT("save failed: The key is longer than 4096 bytes"), *OverLong, TEXT(""), nullptr},
		{"openai button", 1, TEXT("sk-oai"), false, TEXT("configured"), TEXT(""), TEXT("sk-oai"), "openai_key.enc"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(Boxes[Case.Row]->SimulateTextEntry(FText::FromString(Case.Typed)));
		if (Case.bByEnter)
		{
			EXPECT_TRUE(Boxes[Case.Row]->SimulateCommit(ETextCommit::OnEnter));
		}
		else
		{
			Button(Case.Row, TEXT("Save"))->SimulateClick();
		}
		EXPECT_TEXT_EQ(Status(Case.Row), Case.Status);
		EXPECT_TEXT_EQ(Boxes[Case.Row]->GetText().ToString(), Case.BoxAfter);
		const FString& LiveKey = Case.Row == 0 ? Live().AnthropicApiKey : Case.Row == 1 ? Live().OpenAIApiKey : Live().MinimaxApiKey;
		EXPECT_TEXT_EQ(LiveKey, Case.LiveAfter);
		if (Case.File)
		{
			EXPECT_TRUE(std::filesystem::exists(HomeNative + "/.sorvan/" + Case.File));
		}
	}
	EXPECT_FALSE(std::filesystem::exists(HomeNative + "/.sorvan/minimax_key.enc"));
	EXPECT_EQ(StatusColor(2).GetSpecifiedColor(), (FSlateRGBA{0.9f, 0.4f, 0.4f, 1.0f}));
	FString Stored;
	EXPECT_TRUE(SorvanixKeyStore::LoadAnthropicKey(Stored));
	EXPECT_TEXT_EQ(Stored, TEXT("sk-ant-1"));

	// Leaving the box commits nothing.
	Boxes[2]->SimulateTextEntry(FText::FromString(TEXT("mm-key")));
	Boxes[2]->SimulateCommit(ETextCommit::OnUserMovedFocus);
	EXPECT_TEXT_EQ(Live().MinimaxApiKey, TEXT(""));
}

TEST_F(KeyDialogTest, ClearingFallsBackToTheEnvironmentAndSaysWhenTheFileStays)
{
	ASSERT_TRUE(SorvanixKeyStore::SaveAnthropicKey(TEXT("stored-ant")));
	ASSERT_TRUE(SorvanixKeyStore::SaveMinimaxKey(TEXT("stored-mm")));
	Env.Set("ANTHROPIC_API_KEY", "env-ant");
	LoadAndOpen();
	struct FCase
	{
		const char* Name;
		int32 Row;
		const TCHAR* Status;
		const TCHAR* Live;
	};
	const FCase Cases[] = {
		{"variable set", 0, TEXT("configured"), TEXT("env-ant")},
		{"variable unset", 2, TEXT("not set"), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Boxes[Case.Row]->SimulateTextEntry(FText::FromString(TEXT("typed")));
		Button(Case.Row, TEXT("Clear"))->SimulateClick();
		EXPECT_TEXT_EQ(Status(Case.Row), Case.Status);
		EXPECT_TEXT_EQ(Boxes[Case.Row]->GetText().ToString(), TEXT(""));
		EXPECT_TEXT_EQ(Case.Row == 0 ? Live().AnthropicApiKey : Live().MinimaxApiKey, Case.Live);
	}
	EXPECT_FALSE(std::filesystem::exists(HomeNative + "/.sorvan/anthropic_key.enc"));
	EXPECT_FALSE(std::filesystem::exists(HomeNative + "/.sorvan/minimax_key.enc"));

	// A deletion that fails must not read as success, and the live key stays in step with the file that stays.
	ApplyKeyToAgentConfig(EProviderKeyField::Minimax, TEXT("stored-mm"));
	Dialog->GetRows()[2].ClearKey = SorvanixSettingsDialog::MakeEntry(FText::GetEmpty(), TEXT("MINIMAX_API_KEY"), EProviderKeyField::Minimax,
		[]() { return true; }, &SorvanixKeyStore::SaveMinimaxKey, []() { return false; }).ClearKey;
	Button(2, TEXT("Clear"))->SimulateClick();
	EXPECT_TEXT_EQ(Status(2), TEXT("clear failed"));
	EXPECT_TEXT_EQ(Live().MinimaxApiKey, TEXT("stored-mm"));
}

TEST_F(KeyDialogTest, OpenAIRowReadsTheKeyTheRunWillSend)
{
	Env.Set("SORVANIX_CODEX_PROXY_KEY", "proxy-key");
	ASSERT_NE(FModuleManager::Get().LoadModule(TEXT("Sorvanix")), nullptr);
	Live().OpenAIApiKey.Empty();
	struct FCase
	{
		const TCHAR* Model;
		const TCHAR* Status;
	};
	const FCase Cases[] = {{TEXT("gpt-5.1-codex"), TEXT("configured")}, {TEXT("gpt-5.1"), TEXT("not set")}};
	for (const FCase& Case : Cases)
	{
		Live().Model = Case.Model;
		Open();
		EXPECT_TEXT_EQ(Status(1), Case.Status);
	}
}

/*
 * Builds the API key window: one row per provider, each with a masked text box, Save and Clear
 * buttons and a status line. BuildProviderTable turns the key store's save and clear functions
 * into FProviderKeyEntry callbacks through MakeEntry, so a successful save or clear also rewrites
 * the matching field of the module's live AgentConfig through ApplyKeyToAgentConfig. Construct
 * builds the rows in table order, and each row's handlers find their entry by index into Rows, so
 * Rows must keep its order and size after Construct. Open keeps at most one window through a weak
 * pointer and fills it with a fresh dialog when it is opened again.
 */
#include "SSorvanixSettingsDialog.h"
#include "Shell/SorvanixDialogWindow.h"

#include "Account/SorvanixKeyStore.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/PlatformMisc.h"
#include "Providers/SorvanixLLMProvider.h"
#include "Shell/SorvanixModule.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "Styling/AppStyle.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/Layout/SSeparator.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "SorvanixSettingsDialog"

namespace SorvanixSettingsDialog
{
	// Status colours: green for a key in effect, red for a failed save or clear; "not set" uses
	// the subdued foreground instead.
	const FLinearColor ConfiguredColor(0.4f, 0.8f, 0.4f, 1.0f);
	const FLinearColor FailureColor(0.9f, 0.4f, 0.4f, 1.0f);

	// Maps the enum to the config member it edits; any value not named in a case, Anthropic
	// included, lands on the Anthropic key.
	FString& FieldOf(FSorvanixAgentConfig& Config, EProviderKeyField Field)
	{
		switch (Field)
		{
		case EProviderKeyField::OpenAI:
			return Config.OpenAIApiKey;
		case EProviderKeyField::Minimax:
			return Config.MinimaxApiKey;
		default:
			return Config.AnthropicApiKey;
		}
	}

	FProviderKeyEntry MakeEntry(const FText& Name, const TCHAR* EnvVar, EProviderKeyField Field, TFunction<bool()> HasKey,
		bool (*Save)(const FString&, FString*), bool (*Clear)())
	{
		FProviderKeyEntry Entry;
		Entry.DisplayName = Name;
		Entry.EnvVar = EnvVar;
		Entry.HasKey = MoveTemp(HasKey);
		// The live config changes only after the store has accepted the key, so a refused key
		// never becomes active; the store's reason goes back to the dialog through OutReason.
		Entry.SaveKey = [Field, Save](const FString& Key, FString& OutReason)
		{
			if (!Save(Key, &OutReason))
			{
				return false;
			}
			ApplyKeyToAgentConfig(Field, Key);
			return true;
		};
		// Copied into an FString so the lambda owns the variable name instead of holding the
		// caller's TCHAR pointer.
		const FString Variable = EnvVar;
		Entry.ClearKey = [Field, Clear, Variable]()
		{
			// A key file that stays brings its key back at the next start: the live key stays with it.
			if (!Clear())
			{
				return false;
			}
			// With the stored key gone, the live field takes whatever the environment variable
			// holds right now; an unset variable gives an empty string, which HasKey then reports
			// as not set.
			ApplyKeyToAgentConfig(Field, FPlatformMisc::GetEnvironmentVariable(*Variable));
			return true;
		};
		return Entry;
	}
}

// Copies the whole config, edits one field and writes it back, so every other field of AgentConfig
// keeps its value.
void ApplyKeyToAgentConfig(EProviderKeyField Field, const FString& Key)
{
	FSorvanixModule& Module = FSorvanixModule::Get();
	FSorvanixAgentConfig Config = Module.AgentConfig;
	SorvanixSettingsDialog::FieldOf(Config, Field) = Key;
	Module.AgentConfig = Config;
	// From now on the key is one of the user's: every path out scrubs it, before any run uses it.
	SorvanixSecretScrub::RememberSecret(Key);
}

SSorvanixSettingsDialog::~SSorvanixSettingsDialog() = default;

// The table order is the row order: Anthropic, OpenAI, MiniMax. Each HasKey reads the live config,
// not the key store, so a key supplied only by the environment also counts as configured.
TArray<FProviderKeyEntry> SSorvanixSettingsDialog::BuildProviderTable()
{
	using namespace SorvanixSettingsDialog;
	TArray<FProviderKeyEntry> Table;
	Table.Add(MakeEntry(LOCTEXT("Anthropic", "Anthropic"), TEXT("ANTHROPIC_API_KEY"), EProviderKeyField::Anthropic,
		[]() { return !FSorvanixModule::Get().AgentConfig.AnthropicApiKey.IsEmpty(); }, &SorvanixKeyStore::SaveAnthropicKey,
		&SorvanixKeyStore::ClearAnthropicKey));
	// The status reads the key a run of the configured model would send, the Codex proxy's for a Codex id.
	Table.Add(MakeEntry(LOCTEXT("OpenAI", "OpenAI / Codex Proxy"), TEXT("OPENAI_API_KEY"), EProviderKeyField::OpenAI,
		[]() { return !GetOpenAIRunKey(FSorvanixModule::Get().AgentConfig).IsEmpty(); }, &SorvanixKeyStore::SaveOpenAIKey,
		&SorvanixKeyStore::ClearOpenAIKey));
	Table.Add(MakeEntry(LOCTEXT("MiniMax", "MiniMax"), TEXT("MINIMAX_API_KEY"), EProviderKeyField::Minimax,
		[]() { return !FSorvanixModule::Get().AgentConfig.MinimaxApiKey.IsEmpty(); }, &SorvanixKeyStore::SaveMinimaxKey,
		&SorvanixKeyStore::ClearMinimaxKey));
	return Table;
}

namespace
{
	/** The one key window: opening it again brings it to the front instead of making a second one. */
	TWeakPtr<SWindow> OpenKeyWindow;
}

TSharedRef<SWindow> SSorvanixSettingsDialog::Open()
{
	// Only a window that is still visible and not already being destroyed is reused; any other
	// case makes a new window and replaces the weak pointer.
	if (const TSharedPtr<SWindow> Existing = OpenKeyWindow.Pin(); Existing.IsValid() && Existing->IsVisible() && !Existing->IsDestroyRequested())
	{
		// Fresh rows: a key may have changed since the window opened.
		Existing->SetContent(SNew(SSorvanixSettingsDialog));
		Existing->BringToFront(true);
		return Existing.ToSharedRef();
	}
	// A fixed 480 by 320 starting size that the user may resize; maximize and minimize are turned
	// off.
	const TSharedRef<SWindow> Window = SNew(SWindow)
		.Title(LOCTEXT("Title", "Sorvan Settings"))
		.ClientSize(FVector2D(480.0, 320.0))
		.SizingRule(ESizingRule::UserSized)
		.SupportsMaximize(false)
		.SupportsMinimize(false);
	Window->SetContent(SNew(SSorvanixSettingsDialog));

	SorvanixDialogWindow::Show(Window);
	// A weak pointer, so closing the window frees it, and the next Open then finds it invalid and
	// builds a new one.
	OpenKeyWindow = Window;
	return Window;
}

void SSorvanixSettingsDialog::Construct(const FArguments&)
{
	// Rows must be filled before BuildProviderRow runs, since that indexes into Rows and writes
	// the row's widget pointers into its entry.
	Rows = BuildProviderTable();

	const TSharedRef<SVerticalBox> RowBox = SNew(SVerticalBox);
	for (int32 Index = 0; Index < Rows.Num(); ++Index)
	{
		RowBox->AddSlot().AutoHeight().Padding(0.f, 4.f, 0.f, 4.f)[BuildProviderRow(Index)];
	}

	ChildSlot
	[
		SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush("ToolPanel.GroupBorder"))
		.Padding(FMargin(14.f))
		[
			SNew(SScrollBox)
			+ SScrollBox::Slot()
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight().Padding(0.f, 0.f, 0.f, 2.f)
				[
					SNew(STextBlock)
					.Text(LOCTEXT("Heading", "API Keys"))
					.Font(FCoreStyle::GetDefaultFontStyle("Bold", 12))
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.f, 0.f, 0.f, 6.f)
				[
					SNew(STextBlock)
					.Text(LOCTEXT("Explanation", "Stored encrypted on this machine. The matching provider is chosen by the selected model."))
					.Font(FCoreStyle::GetDefaultFontStyle("Italic", 8))
					.ColorAndOpacity(FSlateColor::UseSubduedForeground())
					.AutoWrapText(true)
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(0.f, 0.f, 0.f, 6.f)
				[
					SNew(SSeparator)
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					RowBox
				]
				+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Right).Padding(0.f, 12.f, 0.f, 0.f)
				[
					SNew(SButton)
					.Text(LOCTEXT("Close", "Close"))
					.OnClicked_Lambda([this]()
					{
						// The dialog may sit in a reused window, so it looks up whichever window
						// holds it now instead of keeping one.
						const TSharedPtr<SWindow> Window = FSlateApplication::Get().FindWidgetWindow(AsShared());
						if (Window.IsValid())
						{
							Window->RequestDestroyWindow();
						}
						return FReply::Handled();
					})
				]
			]
		]
	];
}

TSharedRef<SWidget> SSorvanixSettingsDialog::BuildProviderRow(int32 Index)
{
	// A reference into Rows: SAssignNew stores KeyBox and StatusText in this entry, and the
	// handlers later reach them through the same index.
	FProviderKeyEntry& Row = Rows[Index];
	const FText Hint = FText::Format(LOCTEXT("KeyHint", "Enter {0} key (or set {1})"), Row.DisplayName, FText::FromString(Row.EnvVar));

	const TSharedRef<SWidget> Widget = SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
			[
				SNew(STextBlock)
				.Text(Row.DisplayName)
				.Font(FCoreStyle::GetDefaultFontStyle("Bold", 10))
			]
			+ SHorizontalBox::Slot().FillWidth(1.f).VAlign(VAlign_Center).HAlign(HAlign_Right)
			[
				SAssignNew(Row.StatusText, STextBlock)
				.Font(FCoreStyle::GetDefaultFontStyle("Regular", 8))
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(0.f, 3.f, 0.f, 0.f)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.f).VAlign(VAlign_Center)
			[
				SAssignNew(Row.KeyBox, SEditableTextBox)
				.IsPassword(true)
				.HintText(Hint)
				.OnTextCommitted_Lambda([this, Index](const FText&, ETextCommit::Type Commit)
				{
					// Only Enter saves; losing focus or other commit types leave the typed text in
					// place.
					if (Commit == ETextCommit::OnEnter)
					{
						HandleSaveKey(Index);
					}
				})
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(6.f, 0.f, 0.f, 0.f)
			[
				SNew(SButton)
				.Text(LOCTEXT("Save", "Save"))
				.OnClicked_Lambda([this, Index]() { return HandleSaveKey(Index); })
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(6.f, 0.f, 0.f, 0.f)
			[
				SNew(SButton)
				.Text(LOCTEXT("Clear", "Clear"))
				.OnClicked_Lambda([this, Index]() { return HandleClearKey(Index); })
			]
		];
	// Runs after SAssignNew has set StatusText, so the row shows its status as soon as it is
	// built.
	RefreshStatus(Index);
	return Widget;
}

FReply SSorvanixSettingsDialog::HandleSaveKey(int32 Index)
{
	FProviderKeyEntry& Row = Rows[Index];
	// Surrounding whitespace is dropped; a box holding only spaces counts as empty, and Save then
	// does nothing, not even a status change.
	const FString Key = Row.KeyBox->GetText().ToString().TrimStartAndEnd();
	if (Key.IsEmpty())
	{
		return FReply::Handled();
	}
	FString Reason;
	if (!Row.SaveKey(Key, Reason))
	{
		// On failure the typed key stays in the box so it can be corrected and saved again.
		ShowFailure(Index, FText::Format(LOCTEXT("SaveFailed", "save failed: {0}"), FText::FromString(Reason)));
		return FReply::Handled();
	}
	// The box is emptied only after a successful save, so an accepted key does not linger in the
	// widget.
	Row.KeyBox->SetText(FText::GetEmpty());
	RefreshStatus(Index);
	return FReply::Handled();
}

FReply SSorvanixSettingsDialog::HandleClearKey(int32 Index)
{
	FProviderKeyEntry& Row = Rows[Index];
	// The box is emptied whether or not the clear succeeded.
	const bool bCleared = Row.ClearKey();
	Row.KeyBox->SetText(FText::GetEmpty());
	// A key file that stays must not read as cleared.
	if (!bCleared)
	{
		ShowFailure(Index, LOCTEXT("ClearFailed", "clear failed"));
		return FReply::Handled();
	}
	RefreshStatus(Index);
	return FReply::Handled();
}

void SSorvanixSettingsDialog::RefreshStatus(int32 Index)
{
	FProviderKeyEntry& Row = Rows[Index];
	// After a successful clear the row can still read "configured" when the environment variable
	// supplies a key.
	if (Row.HasKey())
	{
		Row.StatusText->SetText(LOCTEXT("Configured", "configured"));
		Row.StatusText->SetColorAndOpacity(FSlateColor(SorvanixSettingsDialog::ConfiguredColor));
	}
	else
	{
		Row.StatusText->SetText(LOCTEXT("NotSet", "not set"));
		Row.StatusText->SetColorAndOpacity(FSlateColor::UseSubduedForeground());
	}
}

// The failure text stays until the next successful save or clear refreshes the row.
void SSorvanixSettingsDialog::ShowFailure(int32 Index, const FText& Message)
{
	Rows[Index].StatusText->SetText(Message);
	Rows[Index].StatusText->SetColorAndOpacity(FSlateColor(SorvanixSettingsDialog::FailureColor));
}

#undef LOCTEXT_NAMESPACE

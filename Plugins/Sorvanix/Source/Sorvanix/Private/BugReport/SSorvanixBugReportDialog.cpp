// The bug-report window: description, counter, attachment preview, checks on Submit, status line.

#include "BugReport/SSorvanixBugReportDialog.h"
#include "Shell/SorvanixDialogWindow.h"

#include "Framework/Application/SlateApplication.h"
#include "Styling/AppStyle.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

#define LOCTEXT_NAMESPACE "SorvanixBugReportDialog"

namespace SorvanixBugReportDialog
{
	// Grey marks the counter while within the limit and the telemetry preview, Red marks errors
	// and an over-limit counter, and Green marks status text that is not an error.
	const FLinearColor Grey(0.6f, 0.6f, 0.6f, 1.0f);
	const FLinearColor Red(0.95f, 0.4f, 0.4f, 1.0f);
	const FLinearColor Green(0.6f, 0.85f, 0.6f, 1.0f);
}

SSorvanixBugReportDialog::~SSorvanixBugReportDialog() = default;

// Builds a user-sized 560 by 380 window without maximize or minimize, puts a new dialog for
// SessionId in it and hands it to SorvanixDialogWindow::Show; the window is returned so the caller
// can keep hold of it.
TSharedRef<SWindow> SSorvanixBugReportDialog::Open(const FString& SessionId)
{
	const TSharedRef<SWindow> Window = SNew(SWindow)
		.Title(LOCTEXT("Title", "Report a Bug"))
		.ClientSize(FVector2D(560.0, 380.0))
		.SizingRule(ESizingRule::UserSized)
		.SupportsMaximize(false)
		.SupportsMinimize(false);
	Window->SetContent(SNew(SSorvanixBugReportDialog).SessionId(SessionId));
	SorvanixDialogWindow::Show(Window);
	return Window;
}

void SSorvanixBugReportDialog::Construct(const FArguments& InArgs)
{
	using namespace SorvanixBugReportDialog;
	// An empty SessionId means there is no session: the checkbox is built disabled and its label
	// says so, and the later checks on SessionId keep telemetry off.
	SessionId = InArgs._SessionId;
	const bool bHasSession = !SessionId.IsEmpty();
	const FText CheckLabel = bHasSession
		? LOCTEXT("IncludeSession", "Include current session telemetry (will attach prompts, tool calls, and responses)")
		: LOCTEXT("NoSession", "Include current session telemetry (no active session)");

	ChildSlot
	[
		SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush("ToolPanel.GroupBorder"))
		.Padding(FMargin(16.f))
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight().Padding(0.f, 0.f, 0.f, 8.f)
			[
				SNew(STextBlock).Text(LOCTEXT("Heading", "Report a Bug")).Font(FCoreStyle::GetDefaultFontStyle("Bold", 14))
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.f, 0.f, 0.f, 4.f)
			[
				SNew(STextBlock).Text(LOCTEXT("Description", "Description")).Font(FCoreStyle::GetDefaultFontStyle("Regular", 9))
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.f, 0.f, 0.f, 4.f)
			[
				SNew(SBox).MinDesiredWidth(480.f).MinDesiredHeight(120.f)
				[
					SAssignNew(DescriptionBox, SMultiLineEditableTextBox)
					.AutoWrapText(true)
					.HintText(LOCTEXT("Hint", "What went wrong? Steps to reproduce, what you expected, what happened."))
					.OnTextChanged_Lambda([this](const FText&) { UpdateDescriptionCounter(); })
				]
			]
			+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Right).Padding(0.f, 0.f, 0.f, 12.f)
			[
				SAssignNew(CounterText, STextBlock)
				.Text(FText::FromString(FString::Printf(TEXT("0 / %d"), DescriptionLimit)))
				.Font(FCoreStyle::GetDefaultFontStyle("Regular", 8))
				.ColorAndOpacity(Grey)
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.f, 0.f, 0.f, 2.f)
			[
				SAssignNew(TelemetryCheckBox, SCheckBox)
				.IsChecked(ECheckBoxState::Unchecked)
				.IsEnabled(bHasSession)
				.OnCheckStateChanged_Lambda([this](ECheckBoxState) { UpdateTelemetryPreview(); })
				[
					SNew(STextBlock).Text(CheckLabel).AutoWrapText(true)
				]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(22.f, 0.f, 0.f, 12.f)
			[
				SAssignNew(TelemetryPreviewText, STextBlock)
				.Visibility(EVisibility::Collapsed)
				.Font(FCoreStyle::GetDefaultFontStyle("Regular", 8))
				.ColorAndOpacity(Grey)
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.f, 0.f, 0.f, 8.f)
			[
				SAssignNew(StatusText, STextBlock).Visibility(EVisibility::Collapsed).AutoWrapText(true)
			]
			+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Right)
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().Padding(0.f, 0.f, 8.f, 0.f)
				[
					SAssignNew(CancelButton, SButton)
					.Text(LOCTEXT("Cancel", "Cancel"))
					.OnClicked_Lambda([this]()
					{
						// Cancel closes the window even while bIsSubmitting is set;
						// SetControlsEnabled never disables it.
						CloseDialog();
						return FReply::Handled();
					})
				]
				+ SHorizontalBox::Slot().AutoWidth()
				[
					SAssignNew(SubmitButton, SButton)
					.Text(LOCTEXT("Submit", "Submit"))
					.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>("PrimaryButton"))
					.OnClicked_Lambda([this]() { return HandleSubmitClicked(); })
				]
			]
		]
	];
}

void SSorvanixBugReportDialog::CloseDialog()
{
	// Returns quietly when Slate is not running, and also when the widget is not inside any
	// window, since FindWidgetWindow then gives null.
	if (!FSlateApplication::IsInitialized())
	{
		return;
	}
	if (const TSharedPtr<SWindow> Window = FSlateApplication::Get().FindWidgetWindow(AsShared()))
	{
		Window->RequestDestroyWindow();
	}
}

void SSorvanixBugReportDialog::SetStatus(const FString& Text, bool bIsError)
{
	if (!StatusText.IsValid())
	{
		return;
	}
	StatusText->SetText(FText::FromString(Text));
	StatusText->SetColorAndOpacity(bIsError ? SorvanixBugReportDialog::Red : SorvanixBugReportDialog::Green);
	// An empty Text hides the line, so SetStatus(TEXT(""), false) clears an earlier message.
	StatusText->SetVisibility(Text.IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible);
}

void SSorvanixBugReportDialog::SetControlsEnabled(bool bEnabled)
{
	if (SubmitButton.IsValid())
	{
		SubmitButton->SetEnabled(bEnabled);
	}
	if (DescriptionBox.IsValid())
	{
		DescriptionBox->SetEnabled(bEnabled);
	}
	// Cancel stays usable, so that the window can be closed while a report is under way.
	if (CancelButton.IsValid())
	{
		CancelButton->SetEnabled(true);
	}
	if (TelemetryCheckBox.IsValid())
	{
		// Re-enabling after a submit still leaves the checkbox disabled when there is no session,
		// matching how Construct built it.
		TelemetryCheckBox->SetEnabled(bEnabled && !SessionId.IsEmpty());
	}
}

void SSorvanixBugReportDialog::UpdateDescriptionCounter()
{
	if (!CounterText.IsValid() || !DescriptionBox.IsValid())
	{
		return;
	}
	// The counter only reports the length and never blocks typing. For example, 10001 characters
	// show "10001 / 10000" in red, and HandleSubmitClicked refuses the text.
	const int32 Length = DescriptionBox->GetText().ToString().Len();
	CounterText->SetText(FText::FromString(FString::Printf(TEXT("%d / %d"), Length, DescriptionLimit)));
	CounterText->SetColorAndOpacity(Length <= DescriptionLimit ? SorvanixBugReportDialog::Grey : SorvanixBugReportDialog::Red);
}

void SSorvanixBugReportDialog::UpdateTelemetryPreview()
{
	if (!TelemetryPreviewText.IsValid() || !TelemetryCheckBox.IsValid())
	{
		return;
	}
	if (!TelemetryCheckBox->IsChecked() || SessionId.IsEmpty())
	{
		TelemetryPreviewText->SetVisibility(EVisibility::Collapsed);
		return;
	}
	// A snapshot is requested on each pass; until bTelemetryStatsLoaded is set, the line shows the
	// reading message instead of numbers.
	LoadTelemetrySnapshot();
	TelemetryPreviewText->SetVisibility(EVisibility::Visible);
	if (!bTelemetryStatsLoaded)
	{
		TelemetryPreviewText->SetText(FText::FromString(TEXT("Reading the conversation...")));
		return;
	}
	if (!TelemetryProblem.IsEmpty())
	{
		TelemetryPreviewText->SetText(FText::FromString(TEXT("Not attached: ") + TelemetryProblem));
		return;
	}
	// TelemetryChars is a character count shown as kilobytes at 1024 characters each. For example,
	// 2097152 characters give "~2048.0 KB" plus " (will be truncated to ~1024 KB)", because the
	// count is above AttachmentLimit (1048576).
	const float Kilobytes = TelemetryChars * (1.0f / 1024.0f);
	const FString Suffix = TelemetryChars > AttachmentLimit ? FString::Printf(TEXT(" (will be truncated to ~%d KB)"), AttachmentLimit / 1024) : FString();
	TelemetryPreviewText->SetText(FText::FromString(FString::Printf(TEXT("%d entries, ~%.1f KB%s"), TelemetryEntryCount, Kilobytes, *Suffix)));
	TelemetryPreviewText->SetVisibility(EVisibility::Visible);
}

FReply SSorvanixBugReportDialog::HandleSubmitClicked()
{
	// A second click while a report is under way is swallowed, so one report is sent at most once.
	if (bIsSubmitting)
	{
		return FReply::Handled();
	}
	const FString Description = DescriptionBox.IsValid() ? DescriptionBox->GetText().ToString() : FString();
	// Emptiness is judged on the trimmed text, but the untrimmed text is what is length-checked
	// and sent, so surrounding whitespace counts toward the limit.
	if (Description.TrimStartAndEnd().IsEmpty())
	{
		SetStatus(TEXT("Please enter a description."), true);
		return FReply::Handled();
	}
	if (Description.Len() > DescriptionLimit)
	{
		// Validation failures leave the controls enabled and bIsSubmitting unset, so the user can
		// edit and try again.
		SetStatus(FString::Printf(TEXT("Description is too long (%d / %d). Please shorten."), Description.Len(), DescriptionLimit), true);
		return FReply::Handled();
	}
	// The session is checked again here, so a checked box without a session never asks for an
	// attachment.
	const bool bAttach = TelemetryCheckBox.IsValid() && TelemetryCheckBox->IsChecked() && !SessionId.IsEmpty();
	// The flag and the disabled controls are set before SubmitReport runs, so any click that
	// arrives during the send meets the guard above.
	bIsSubmitting = true;
	SetControlsEnabled(false);
	SetStatus(TEXT("Submitting..."), false);
	SubmitReport(Description, bAttach);
	return FReply::Handled();
}

#undef LOCTEXT_NAMESPACE

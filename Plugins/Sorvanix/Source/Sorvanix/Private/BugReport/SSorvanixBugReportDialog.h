#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"
#include "Input/Reply.h"
#include "Interfaces/IHttpRequest.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FSorvanixServiceRequest;

class FSorvanixCappedReply;
class SButton;
class SCheckBox;
class SMultiLineEditableTextBox;
class STextBlock;
class SWindow;

/** The native window in which a signed-in user describes a problem and sends it, optionally with the conversation. */
class SSorvanixBugReportDialog : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SSorvanixBugReportDialog) {}
		SLATE_ARGUMENT(FString, SessionId)
	SLATE_END_ARGS()

	virtual ~SSorvanixBugReportDialog() override;

	static constexpr int32 DescriptionLimit = 10000;
	static constexpr int32 AttachmentLimit = 1024 * 1024;

	/** Opens one more non-modal window holding a new dialog; returns the window. Game thread. */
	static TSharedRef<SWindow> Open(const FString& SessionId);

	void Construct(const FArguments& InArgs);

	void CloseDialog();
	void SetStatus(const FString& Text, bool bIsError);
	void SetControlsEnabled(bool bEnabled);
	void UpdateDescriptionCounter();
	void UpdateTelemetryPreview();
	FReply HandleSubmitClicked();

	/**
	 * The conversation's entries, oldest dropped in chunks of 32 until its JSON text fits MaxChars, and an
	 * end marker when any were. Any thread; the read gives up (nothing) once ShouldStop says so.
	 */
	static TArray<TSharedPtr<FJsonValue>> BuildTelemetryAttachment(const FString& SessionId, int32 MaxChars, TFunctionRef<bool()> ShouldStop = [] { return false; });

	bool IsSubmitting() const { return bIsSubmitting; }

private:
	void SubmitReport(const FString& Description, bool bIncludeTelemetry);
	/** Sends the report's request (its data, the conversation attached or not, with the sign-in token). */
	void SendReport(const FSorvanixServiceRequest& Report);
	/** Counts the conversation's entries and size for the preview, off the game thread; the preview follows when it is in. */
	void LoadTelemetrySnapshot();
	void HandleReportResponse(FHttpResponsePtr Response, bool bConnected, const FSorvanixCappedReply& ReplyBody);

	FString SessionId;
	bool bIsSubmitting = false;
	TSharedPtr<SMultiLineEditableTextBox> DescriptionBox;
	TSharedPtr<SCheckBox> TelemetryCheckBox;
	TSharedPtr<STextBlock> CounterText;
	TSharedPtr<STextBlock> TelemetryPreviewText;
	TSharedPtr<STextBlock> StatusText;
	TSharedPtr<SButton> SubmitButton;
	TSharedPtr<SButton> CancelButton;
	int32 TelemetryEntryCount = 0;
	int32 TelemetryChars = 0;
	/** Why the conversation cannot be attached; empty when it can. */
	FString TelemetryProblem;
	bool bTelemetryStatsLoaded = false;
	bool bTelemetryStatsLoading = false;
};

/*
 * Serves the chat panel's update and dialog requests. The release check and the install each
 * report failure through a completion posted to the game thread. The check also clears the
 * remembered offered asset, so an install then gets the refusal text. The dialogs open the
 * settings window or a small Slate notice window.
 */
#include "Chat/SorvanixPanelServices.h"

#include "Async/Async.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/PlatformMisc.h"
#include "Misc/GameThread.h"
#include "Account/SSorvanixSettingsDialog.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	/** The asset address of the last release check that offered one; only it may be installed. */
	FString& LastOfferedAsset()
	{
		// A function-local static, built on first use and shared by every call, so the check and
		// the install see the same text.
		static FString Url;
		return Url;
	}

	/** Completions arrive on the game thread, never inside the caller's stack. */
	void Later(TFunction<void()> Work)
	{
		// Posting to the game thread delays OnDone to a later tick even when the caller is already
		// on the game thread.
		AsyncTask(ENamedThreads::GameThread, MoveTemp(Work));
	}

	void OpenNoticeWindow(const FString& Title, const FString& Text)
	{
		// Without an initialized Slate application there is nowhere to add a window, so nothing is
		// shown.
		if (!FSlateApplication::IsInitialized())
		{
			return;
		}
		FSlateApplication::Get().AddWindow(SNew(SWindow)
			.Title(FText::FromString(Title))
			.ClientSize(FVector2D(420.0, 160.0))
			[
				SNew(STextBlock).Text(FText::FromString(Text)).AutoWrapText(true)
			]);
	}
}

void SorvanixUpdates::CheckForUpdate(TFunction<void(const FUpdateCheckResult&)> OnDone)
{
	Later([OnDone = MoveTemp(OnDone)]()
	{
		// Each check clears the record before it reports.
		LastOfferedAsset().Empty();
		FUpdateCheckResult Result;
		Result.Error = TEXT("Failed to start update check request.");
		OnDone(Result);
	});
}

void SorvanixUpdates::InstallUpdate(const FString& AssetURL, TFunction<void(bool, const FString&)> OnDone)
{
	// Judged now, at the call, not when the completion runs; an empty record never matches.
	const bool bOffered = !LastOfferedAsset().IsEmpty() && AssetURL.Equals(LastOfferedAsset(), ESearchCase::CaseSensitive);
	Later([OnDone = MoveTemp(OnDone), bOffered]()
	{
		OnDone(false, bOffered ? TEXT("Failed to start download request.") : TEXT("Only the archive of the last update check can be installed."));
	});
}

void SorvanixUpdates::RestartEditor()
{
	RequestEngineExit(TEXT("Sorvan restart"));
}

void SorvanixPanelDialogs::OpenSettingsDialog()
{
	SSorvanixSettingsDialog::Open();
}

void SorvanixPanelDialogs::OpenBugReportDialog(const FString& SessionId)
{
	OpenNoticeWindow(TEXT("Report a bug"), SessionId.IsEmpty() ? FString(TEXT("No conversation is open."))
		: FString::Printf(TEXT("Conversation %s"), *SessionId));
}

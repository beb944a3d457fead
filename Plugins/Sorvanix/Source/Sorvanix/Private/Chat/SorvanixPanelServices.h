#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

#include "Account/SorvanixAuth.h"
#include "Account/SorvanixKeyStore.h"
#include "SorvanixTelemetry.h"

/**
 * The update and bug-report services that the chat panel and its bridge call. Until the updater and
 * the bug report are built these are local: the release check reports that it could not start, only
 * the archive of the last successful check may be installed (none yet), and the bug-report window
 * names the conversation it is about. Completions run on the game thread.
 */
struct FUpdateCheckResult
{
	FString Current;
	FString Latest;
	FString Notes;
	FString Url;
	int64 Size = 0;
	bool bHasUpdate = false;
	bool bHasMatchingAsset = false;
	FString Error;
};

namespace SorvanixUpdates
{
	void CheckForUpdate(TFunction<void(const FUpdateCheckResult&)> OnDone);
	/** Installs only the archive that the last successful release check offered. */
	void InstallUpdate(const FString& AssetURL, TFunction<void(bool, const FString&)> OnDone);
	void RestartEditor();
}

/** The module's native windows the panel's toolbar opens. */
namespace SorvanixPanelDialogs
{
	/** The API-key settings window. */
	void OpenSettingsDialog();
	/** The bug-report window for a conversation (possibly none). */
	void OpenBugReportDialog(const FString& SessionId);
}

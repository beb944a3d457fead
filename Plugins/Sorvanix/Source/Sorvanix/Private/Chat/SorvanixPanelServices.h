#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

/**
 * The account, key-store, telemetry-consent, update and dialog services that the chat panel and its
 * bridge call. Until the account, key and update services are built these are local: nobody is signed
 * in, a key set from the page is kept for this editor process only, the consent state is unknown and
 * the release check reports that no update service is configured. Completions run on the game thread.
 */
struct FSorvanixAuthSession
{
	FString Token;
	FString MachineId;
	FString UserId;
	FString Email;
	FString DisplayName;
};

namespace SorvanixAuth
{
	struct FStartResult
	{
		bool bSuccess = false;
		FString Error;
		FString Code;
		FString ConfirmNumber;
		FString VerificationUrl;
		int32 ExpiresInSeconds = 0;
		int32 PollIntervalSeconds = 0;
	};

	enum class EPollStatus : uint8 { Pending = 0, Claimed = 1, NotFound = 2, Expired = 3, Error = 4 };

	struct FPollResult
	{
		EPollStatus Status = EPollStatus::Error;
		FString Error;
		FSorvanixAuthSession Session;
	};

	enum class EValidateResult : uint8 { Valid, Invalid, Error };

	FString GetBackendUrl();
	bool LoadSession(FSorvanixAuthSession& OutSession);
	bool HasSession();
	bool SaveSession(const FSorvanixAuthSession& Session);
	bool Logout();
	void BeginDeviceLogin(TFunction<void(const FStartResult&)> OnDone);
	void PollOnce(const FString& Code, TFunction<void(const FPollResult&)> OnDone);
	void ValidateSession(TFunction<void(EValidateResult, const FSorvanixAuthSession&)> Callback);
	void AcceptTelemetryConsent(TFunction<void(bool)> OnDone);
}

namespace SorvanixTelemetry
{
	bool IsConsentKnown();
	bool HasConsented();
}

namespace SorvanixKeyStore
{
	bool SaveAnthropicKey(const FString& Key);
	bool SaveOpenAIKey(const FString& Key);
	bool SaveMinimaxKey(const FString& Key);
	bool ClearAnthropicKey();
	bool ClearOpenAIKey();
	bool ClearMinimaxKey();
}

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

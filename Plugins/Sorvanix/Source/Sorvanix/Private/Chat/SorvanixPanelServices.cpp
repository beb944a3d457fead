#include "Chat/SorvanixPanelServices.h"

#include "Async/Async.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/PlatformMisc.h"
#include "Misc/GameThread.h"
#include "SorvanixSettings.h"
#include "UObject/Class.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	const TCHAR* const ProductionBackendUrl = TEXT("https://sorvan.dev");

	/** Keys set from the page; kept for this editor process only until the key store is built. */
	struct FProcessKeys
	{
		FString Anthropic;
		FString OpenAI;
		FString Minimax;
	};

	FProcessKeys& ProcessKeys()
	{
		static FProcessKeys Keys;
		return Keys;
	}

	bool KeepKey(FString& Slot, const FString& Key)
	{
		if (Key.IsEmpty())
		{
			return false;
		}
		Slot = Key;
		return true;
	}

	/** The asset address of the last release check that offered one; only it may be installed. */
	FString& LastOfferedAsset()
	{
		static FString Url;
		return Url;
	}

	/** Completions arrive on the game thread, never inside the caller's stack. */
	void Later(TFunction<void()> Work)
	{
		AsyncTask(ENamedThreads::GameThread, MoveTemp(Work));
	}

	void OpenNoticeWindow(const FString& Title, const FString& Text)
	{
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

FString SorvanixAuth::GetBackendUrl()
{
	const FString FromEnvironment = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_BACKEND_URL"));
	if (!FromEnvironment.IsEmpty())
	{
		return FromEnvironment;
	}
	const USorvanixSettings* Settings = USorvanixSettings::StaticClass()->GetDefaultObject<USorvanixSettings>();
	if (Settings != nullptr && Settings->Backend == ESorvanixBackend::Custom && !Settings->CustomUrl.IsEmpty())
	{
		return Settings->CustomUrl;
	}
	return ProductionBackendUrl;
}

bool SorvanixAuth::LoadSession(FSorvanixAuthSession& OutSession)
{
	OutSession = FSorvanixAuthSession();
	return false;
}

bool SorvanixAuth::HasSession()
{
	return false;
}

bool SorvanixAuth::SaveSession(const FSorvanixAuthSession&)
{
	return false;
}

bool SorvanixAuth::Logout()
{
	return true;
}

void SorvanixAuth::BeginDeviceLogin(TFunction<void(const FStartResult&)> OnDone)
{
	Later([OnDone = MoveTemp(OnDone)]()
	{
		FStartResult Result;
		Result.Error = TEXT("Sign-in is not available in this build.");
		OnDone(Result);
	});
}

void SorvanixAuth::PollOnce(const FString&, TFunction<void(const FPollResult&)> OnDone)
{
	Later([OnDone = MoveTemp(OnDone)]()
	{
		FPollResult Result;
		Result.Status = EPollStatus::Error;
		Result.Error = TEXT("Sign-in is not available in this build.");
		OnDone(Result);
	});
}

void SorvanixAuth::ValidateSession(TFunction<void(EValidateResult, const FSorvanixAuthSession&)> Callback)
{
	// No stored session: the answer comes at once, before this returns.
	Callback(EValidateResult::Invalid, FSorvanixAuthSession());
}

void SorvanixAuth::AcceptTelemetryConsent(TFunction<void(bool)> OnDone)
{
	OnDone(false);
}

bool SorvanixTelemetry::IsConsentKnown()
{
	return false;
}

bool SorvanixTelemetry::HasConsented()
{
	return false;
}

bool SorvanixKeyStore::SaveAnthropicKey(const FString& Key) { return KeepKey(ProcessKeys().Anthropic, Key); }
bool SorvanixKeyStore::SaveOpenAIKey(const FString& Key) { return KeepKey(ProcessKeys().OpenAI, Key); }
bool SorvanixKeyStore::SaveMinimaxKey(const FString& Key) { return KeepKey(ProcessKeys().Minimax, Key); }
bool SorvanixKeyStore::ClearAnthropicKey() { ProcessKeys().Anthropic.Empty(); return true; }
bool SorvanixKeyStore::ClearOpenAIKey() { ProcessKeys().OpenAI.Empty(); return true; }
bool SorvanixKeyStore::ClearMinimaxKey() { ProcessKeys().Minimax.Empty(); return true; }

void SorvanixUpdates::CheckForUpdate(TFunction<void(const FUpdateCheckResult&)> OnDone)
{
	Later([OnDone = MoveTemp(OnDone)]()
	{
		LastOfferedAsset().Empty();
		FUpdateCheckResult Result;
		Result.Error = TEXT("Failed to start update check request.");
		OnDone(Result);
	});
}

void SorvanixUpdates::InstallUpdate(const FString& AssetURL, TFunction<void(bool, const FString&)> OnDone)
{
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
	OpenNoticeWindow(TEXT("Sorvan Keystore"), TEXT("Set the key of the active model's provider in the chat page's settings."));
}

void SorvanixPanelDialogs::OpenBugReportDialog(const FString& SessionId)
{
	OpenNoticeWindow(TEXT("Report a bug"), SessionId.IsEmpty() ? FString(TEXT("No conversation is open."))
		: FString::Printf(TEXT("Conversation %s"), *SessionId));
}

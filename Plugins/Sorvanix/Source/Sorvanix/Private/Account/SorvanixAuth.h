#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Logging/LogMacros.h"
#include "Shell/SorvanixServiceRequest.h"
#include "Templates/Function.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixAuth, Log, All);

/** The signed-in user's credential for the maker's service, stored per backend. */
struct FSorvanixAuthSession
{
	FString Token;
	FString MachineId;
	FString UserId;
	FString Email;
	FString DisplayName;
};

/**
 * The maker's service: where it is, who this machine is, the stored sign-in session and the device
 * sign-in. Nothing is kept in memory: the environment, the project settings and the files are read
 * afresh at every call.
 */
namespace SorvanixAuth
{
	/** Built-in addresses. Reserved names: nothing leaves the machine until a real backend is configured. */
	extern const TCHAR* const ProductionUrl;
	extern const TCHAR* const DevelopmentUrl;

	/** The backend address: SORVAN_BACKEND_URL when set, else the project settings' choice. */
	FString GetBackendUrl();

	/** The current backend's host (and port), lower-case. */
	FString SanitizeBackendHost();

	/** "credentials.json" for the production host, "credentials-<host>.json" for any other, in the user data folder. */
	FString GetCredentialsPath();

	/** The lower-case host of an address, without scheme, credentials, port or path (an IPv6 host without its brackets). */
	FString UrlHost(FString Url);

	/** True for an address on this machine: localhost, 127.0.0.1 or ::1. */
	bool IsLoopbackUrl(const FString& Url);

	/** Base and Path with exactly one "/" between them when either side brings one. */
	FString JoinBackendUrl(const FString& Base, const FString& Path);

	FString GetMachineIdPath();

	/** This account's random installation id, made and stored on first use. */
	FString GetMachineId();

	/** Adds "machine_id", "os", "hostname" and "plugin_version" to Hint. */
	void BuildMachineHint(const TSharedRef<FJsonObject>& Hint);

	/**
	 * A request to the service at Path of the backend, with the headers every one carries: "Accept",
	 * "Content-Type" on a POST, the bearer token when Token is non-empty (its credential), and the
	 * deployment bypass secret only where it is safe to send (an https backend from the built-in
	 * addresses or the user's own SORVAN_BACKEND_URL). The caller adds the body; the request sink
	 * scrubs it. Game thread (the settings are read). bWarnInsecure false keeps the plain-http warning
	 * quiet (the telemetry send path: its own log capture must not feed on it).
	 */
	FSorvanixServiceRequest::FParts BackendRequestParts(const FString& Verb, const FString& Path, const FString& Token, bool bWarnInsecure = true);

	/**
	 * Whether text from the service may go into a request header: a control character (a CR LF would
	 * start a header of the service's choosing) is refused, as in a key.
	 */
	bool IsHeaderSafe(const FString& Text);

	/** Writes the session file (owner only); on failure OutReason, when given, names the cause. */
	bool SaveSession(const FSorvanixAuthSession& Session, FString* OutReason = nullptr);
	bool LoadSession(FSorvanixAuthSession& OutSession);
	bool HasSession();
	bool ClearSession();
	bool Logout();

	struct FStartResult
	{
		bool bSuccess = false;
		FString Error;
		FString Code;
		FString ConfirmNumber;
		FString VerificationUrl;
		int32 ExpiresInSeconds = 0;
		int32 PollIntervalSeconds = 2;
	};

	enum class EPollStatus : int32
	{
		Pending = 0,
		Claimed = 1,
		NotFound = 2,
		Expired = 3,
		Error = 4,
	};

	struct FPollResult
	{
		EPollStatus Status = EPollStatus::Pending;
		FString Error;
		FSorvanixAuthSession Session;
	};

	enum class EValidateResult : int32
	{
		Valid = 0,
		Invalid = 1,
		Error = 2,
	};

	/** Asks the service for a device code; OnDone runs on the game thread. */
	void BeginDeviceLogin(TFunction<void(const FStartResult&)> OnDone);

	/** One poll for Code; stores nothing. OnDone runs on the game thread. */
	void PollOnce(const FString& Code, TFunction<void(const FPollResult&)> OnDone);

	/** Checks the stored session with the service, passes its telemetry preferences on, and forgets a refused session. */
	void ValidateSession(TFunction<void(EValidateResult, const FSorvanixAuthSession&)> OnDone);

	/** Records the user's acknowledgment of the telemetry notice with the service. */
	void AcceptTelemetryConsent(TFunction<void(bool)> OnDone);
}

/*
 * Talks to the service for the device sign-in and session checks. SendToBackend builds each
 * request from BackendRequestParts, adds a 15-second timeout and a capped reply body, and hands
 * the outcome to a reader on the game thread. ReadStartReply, ReadPollReply and ReadValidateReply
 * turn the outcome into result types, checking the size flag first, then the connection, then the
 * HTTP status, then the JSON. A sign-in calls BeginDeviceLogin once, then PollOnce with the
 * returned code until a final status; nothing here saves a claimed session, while ValidateSession
 * deletes the stored file on a 401.
 */
#include "SorvanixAuth.h"
#include "SorvanixCappedReply.h"

#include "Async/Async.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/GameThread.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Telemetry/SorvanixTelemetry.h"

namespace SorvanixAuth
{
	/** Replies are handled on the game thread, whatever thread the HTTP completion ran on. */
	static void RunOnGameThread(TUniqueFunction<void()> Work)
	{
		// On the game thread the work runs at once, so a callback can fire before the calling
		// function has returned, as on the ProcessRequest failure path.
		if (IsInGameThread())
		{
			Work();
		}
		else
		{
			AsyncTask(ENamedThreads::GameThread, MoveTemp(Work));
		}
	}

	using FReplyBody = TSharedRef<FSorvanixCappedReply, ESPMode::ThreadSafe>;
	using FReplyHandler = TFunction<void(FHttpResponsePtr Response, bool bConnected, const FReplyBody& Body)>;

	/**
	 * Seconds a sign-in request may take. The user waits on the page for each answer, so a service that
	 * never answers ends the attempt with a network error after this, not after the engine's 180 s.
	 */
	static constexpr float RequestTimeoutSeconds = 15.f;

	/**
	 * Sends one request to the service; OnReply gets the response (possibly null), whether the
	 * connection succeeded, and the reply's body, read only up to the service's cap.
	 */
	static void SendToBackend(const FString& Verb, const FString& Path, const FString& Token, const TSharedPtr<FJsonObject>& Body,
		FReplyHandler OnReply)
	{
		FSorvanixServiceRequest::FParts Parts = BackendRequestParts(Verb, Path, Token);
		Parts.Body = Body;
		const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = FSorvanixServiceRequest::Create(MoveTemp(Parts)).MakeHttpRequest();
		Request->SetTimeout(RequestTimeoutSeconds);
		// Attached before ProcessRequest, so the whole body streams into the capped reply.
		const FReplyBody ReplyBody = FSorvanixCappedReply::Attach(*Request, FSorvanixCappedReply::ServiceReplyMaxBytes);
		Request->OnProcessRequestComplete().BindLambda(
			[OnReply, ReplyBody](FHttpRequestPtr, FHttpResponsePtr Response, bool bConnected)
			{
				// The completion may arrive on a worker thread; the response and the body are held
				// by shared pointers until the game thread runs the handler.
				RunOnGameThread([OnReply, Response, bConnected, ReplyBody]() { OnReply(Response, bConnected, ReplyBody); });
			});
		if (!Request->ProcessRequest())
		{
			// A request that fails to start reaches the handler as a null response with bConnected
			// false, which the readers report as a network error.
			RunOnGameThread([OnReply, ReplyBody]() { OnReply(nullptr, false, ReplyBody); });
		}
	}

	static bool IsSuccessStatus(int32 Code)
	{
		return Code >= 200 && Code <= 299;
	}

	static TSharedPtr<FJsonObject> ParseObject(const FReplyBody& Body)
	{
		TSharedPtr<FJsonObject> Object;
		// Text that does not parse as a JSON object, an empty body included, gives a null result.
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Body->GetText()), Object))
		{
			return nullptr;
		}
		return Object;
	}

	static FStartResult ReadStartReply(const FHttpResponsePtr& Response, bool bConnected, const FReplyBody& Body)
	{
		FStartResult Result;
		// A reply past the cap was cut off on purpose: it is no reply the service gives.
		if (Body->IsTooLarge())
		{
			Result.Error = TEXT("Malformed response from backend.");
			return Result;
		}
		if (!bConnected || !Response.IsValid())
		{
			Result.Error = TEXT("Network error contacting Sorvan backend.");
			return Result;
		}
		if (!IsSuccessStatus(Response->GetResponseCode()))
		{
			Result.Error = FString::Printf(TEXT("Backend HTTP %d."), Response->GetResponseCode());
			return Result;
		}
		const TSharedPtr<FJsonObject> Reply = ParseObject(Body);
		if (!Reply.IsValid())
		{
			Result.Error = TEXT("Malformed response from backend.");
			return Result;
		}
		Reply->TryGetStringField(TEXT("code"), Result.Code);
		Reply->TryGetStringField(TEXT("confirm_number"), Result.ConfirmNumber);
		Reply->TryGetStringField(TEXT("verification_url"), Result.VerificationUrl);
		// Missing numbers keep their defaults: 0 seconds to expiry and a 2-second poll interval.
		Reply->TryGetNumberField(TEXT("expires_in_seconds"), Result.ExpiresInSeconds);
		Reply->TryGetNumberField(TEXT("poll_interval_seconds"), Result.PollIntervalSeconds);
		// A zero or negative interval from the service becomes 1 second, so polling never runs
		// without a pause.
		Result.PollIntervalSeconds = FMath::Max(Result.PollIntervalSeconds, 1);
		// Success needs all three strings; an expiry of 0 is still accepted.
		Result.bSuccess = !Result.Code.IsEmpty() && !Result.ConfirmNumber.IsEmpty() && !Result.VerificationUrl.IsEmpty();
		if (!Result.bSuccess)
		{
			Result.Error = TEXT("Backend response missing code, confirm_number, or verification_url.");
		}
		return Result;
	}

	void BeginDeviceLogin(TFunction<void(const FStartResult&)> OnDone)
	{
		const TSharedRef<FJsonObject> Hint = MakeShared<FJsonObject>();
		BuildMachineHint(Hint);
		const TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetObjectField(TEXT("machine_hint"), Hint);
		// No token: the start request is sent without a bearer header.
		SendToBackend(TEXT("POST"), TEXT("/auth/plugin/start"), FString(), Body,
			[OnDone](FHttpResponsePtr Response, bool bConnected, const FReplyBody& Body) { OnDone(ReadStartReply(Response, bConnected, Body)); });
	}

	static void ReadUser(const TSharedPtr<FJsonObject>& Reply, FSorvanixAuthSession& Session)
	{
		const TSharedPtr<FJsonObject>* User = nullptr;
		// Without a valid "user" object the identity fields are left as they were.
		if (Reply->TryGetObjectField(TEXT("user"), User) && User != nullptr && User->IsValid())
		{
			(*User)->TryGetStringField(TEXT("id"), Session.UserId);
			(*User)->TryGetStringField(TEXT("email"), Session.Email);
			(*User)->TryGetStringField(TEXT("display_name"), Session.DisplayName);
		}
	}

	static FPollResult ReadPollReply(const FHttpResponsePtr& Response, bool bConnected, const FReplyBody& Body)
	{
		FPollResult Result;
		// Error is the default, so every early return reports an error unless a later branch sets
		// another status.
		Result.Status = EPollStatus::Error;
		if (Body->IsTooLarge())
		{
			Result.Error = TEXT("Malformed response.");
			return Result;
		}
		if (!bConnected || !Response.IsValid())
		{
			Result.Error = TEXT("Network error.");
			return Result;
		}
		const int32 Code = Response->GetResponseCode();
		// 404 and 410 are checked before the general success check, since they are separate
		// outcomes carrying no error text.
		if (Code == 404 || Code == 410)
		{
			Result.Status = Code == 404 ? EPollStatus::NotFound : EPollStatus::Expired;
			return Result;
		}
		if (!IsSuccessStatus(Code))
		{
			Result.Error = FString::Printf(TEXT("Backend HTTP %d."), Code);
			return Result;
		}
		const TSharedPtr<FJsonObject> Reply = ParseObject(Body);
		if (!Reply.IsValid())
		{
			Result.Error = TEXT("Malformed response.");
			return Result;
		}
		FString Status;
		Reply->TryGetStringField(TEXT("status"), Status);
		// Status words match regardless of case.
		if (Status.Equals(TEXT("pending"), ESearchCase::IgnoreCase))
		{
			Result.Status = EPollStatus::Pending;
		}
		else if (Status.Equals(TEXT("claimed"), ESearchCase::IgnoreCase))
		{
			Reply->TryGetStringField(TEXT("token"), Result.Session.Token);
			if (Result.Session.Token.IsEmpty())
			{
				Result.Error = TEXT("Claimed response missing token.");
				return Result;
			}
			// A token with a control character is refused and the whole session wiped, so the
			// caller has nothing to store.
			if (!IsHeaderSafe(Result.Session.Token))
			{
				Result.Session = FSorvanixAuthSession();
				Result.Error = TEXT("Malformed response.");
				return Result;
			}
			Result.Status = EPollStatus::Claimed;
			// The machine id comes from this machine, not from the reply.
			Result.Session.MachineId = GetMachineId();
			ReadUser(Reply, Result.Session);
		}
		else
		{
			// A missing status also lands here, giving "Unexpected status: " with nothing after
			// it.
			Result.Error = FString::Printf(TEXT("Unexpected status: %s"), *Status);
		}
		return Result;
	}

	void PollOnce(const FString& Code, TFunction<void(const FPollResult&)> OnDone)
	{
		const TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetStringField(TEXT("code"), Code);
		SendToBackend(TEXT("POST"), TEXT("/auth/plugin/poll"), FString(), Body,
			[OnDone](FHttpResponsePtr Response, bool bConnected, const FReplyBody& Body) { OnDone(ReadPollReply(Response, bConnected, Body)); });
	}

	/** Passes the service's telemetry preferences on; without a "telemetry" object the consent state stays. */
	static void ApplyTelemetryPreferences(const TSharedPtr<FJsonObject>& Reply)
	{
		// Every preference defaults to true, so a reply without a "telemetry" object, or without
		// one of its fields, turns that preference on, while consent changes only when the object
		// is there.
		bool bRuns = true;
		bool bToolCalls = true;
		bool bErrors = true;
		bool bCrashes = true;
		const TSharedPtr<FJsonObject>* Telemetry = nullptr;
		if (Reply->TryGetObjectField(TEXT("telemetry"), Telemetry) && Telemetry != nullptr && Telemetry->IsValid())
		{
			(*Telemetry)->TryGetBoolField(TEXT("runs"), bRuns);
			(*Telemetry)->TryGetBoolField(TEXT("tool_calls"), bToolCalls);
			(*Telemetry)->TryGetBoolField(TEXT("errors"), bErrors);
			(*Telemetry)->TryGetBoolField(TEXT("crashes"), bCrashes);
			FString ConsentedAt;
			(*Telemetry)->TryGetStringField(TEXT("consented_at"), ConsentedAt);
			// Consent counts as given exactly when "consented_at" is a non-empty string.
			SorvanixTelemetry::UpdateConsent(!ConsentedAt.IsEmpty());
		}
		SorvanixTelemetry::UpdatePrefs(bRuns, bToolCalls, bErrors, bCrashes);
	}

	/** The outcome of a session check's reply; a refused token deletes the stored session here. */
	static EValidateResult ReadValidateReply(const FHttpResponsePtr& Response, bool bConnected, const FReplyBody& Body,
		const FSorvanixAuthSession& Stored, FSorvanixAuthSession& OutSession)
	{
		// OutSession starts as the stored session, so every transient error hands the stored
		// session back unchanged.
		OutSession = Stored;
		if (Body->IsTooLarge())
		{
			UE_LOG(LogSorvanixAuth, Warning, TEXT("ValidateSession: malformed JSON response \u2014 transient failure."));
			return EValidateResult::Error;
		}
		if (!bConnected || !Response.IsValid())
		{
			UE_LOG(LogSorvanixAuth, Warning, TEXT("ValidateSession: network error."));
			return EValidateResult::Error;
		}
		const int32 Code = Response->GetResponseCode();
		// Only 401 counts as a refused session; any other non-2xx status is treated as transient
		// and the file stays.
		if (Code == 401)
		{
			UE_LOG(LogSorvanixAuth, Log, TEXT("ValidateSession: 401 \u2014 clearing session."));
			ClearSession();
			OutSession = FSorvanixAuthSession();
			return EValidateResult::Invalid;
		}
		if (!IsSuccessStatus(Code))
		{
			UE_LOG(LogSorvanixAuth, Warning, TEXT("ValidateSession: HTTP %d \u2014 transient failure."), Code);
			return EValidateResult::Error;
		}
		const TSharedPtr<FJsonObject> Reply = ParseObject(Body);
		if (!Reply.IsValid())
		{
			UE_LOG(LogSorvanixAuth, Warning, TEXT("ValidateSession: malformed JSON response \u2014 transient failure."));
			return EValidateResult::Error;
		}
		const TSharedPtr<FJsonObject>* User = nullptr;
		if (!Reply->TryGetObjectField(TEXT("user"), User) || User == nullptr || !User->IsValid())
		{
			UE_LOG(LogSorvanixAuth, Warning, TEXT("ValidateSession: response missing 'user' object \u2014 transient failure."));
			return EValidateResult::Error;
		}
		FString UserId;
		if (!(*User)->TryGetStringField(TEXT("id"), UserId) || UserId.IsEmpty())
		{
			UE_LOG(LogSorvanixAuth, Warning, TEXT("ValidateSession: response missing user.id \u2014 transient failure."));
			return EValidateResult::Error;
		}
		// Token and machine id come from the stored session and the identity from the reply, so a
		// user field missing there ends up empty.
		OutSession = FSorvanixAuthSession();
		OutSession.Token = Stored.Token;
		OutSession.MachineId = Stored.MachineId;
		ReadUser(Reply, OutSession);
		ApplyTelemetryPreferences(Reply);
		return EValidateResult::Valid;
	}

	void ValidateSession(TFunction<void(EValidateResult, const FSorvanixAuthSession&)> OnDone)
	{
		FSorvanixAuthSession Stored;
		// Without a usable stored session the answer is Invalid at once, without any request.
		if (!LoadSession(Stored))
		{
			OnDone(EValidateResult::Invalid, FSorvanixAuthSession());
			return;
		}
		SendToBackend(TEXT("GET"), TEXT("/auth/plugin/me"), Stored.Token, nullptr,
			[OnDone, Stored](FHttpResponsePtr Response, bool bConnected, const FReplyBody& Body)
			{
				FSorvanixAuthSession Session;
				const EValidateResult Result = ReadValidateReply(Response, bConnected, Body, Stored, Session);
				OnDone(Result, Session);
			});
	}

	void AcceptTelemetryConsent(TFunction<void(bool)> OnDone)
	{
		FSorvanixAuthSession Stored;
		if (!LoadSession(Stored))
		{
			// Without a usable session the answer is false at once and nothing is sent.
			OnDone(false);
			return;
		}
		SendToBackend(TEXT("POST"), TEXT("/auth/plugin/telemetry/consent"), Stored.Token, nullptr,
			[OnDone](FHttpResponsePtr Response, bool bConnected, const FReplyBody&)
			{
				// With no response the log shows an HTTP code of 0.
				const int32 Code = Response.IsValid() ? Response->GetResponseCode() : 0;
				if (bConnected && Response.IsValid() && IsSuccessStatus(Code))
				{
					SorvanixTelemetry::UpdateConsent(true);
					OnDone(true);
					return;
				}
				UE_LOG(LogSorvanixAuth, Warning, TEXT("AcceptTelemetryConsent: failed (net_ok=%d http=%d)"), bConnected ? 1 : 0, Code);
				OnDone(false);
			});
	}
}

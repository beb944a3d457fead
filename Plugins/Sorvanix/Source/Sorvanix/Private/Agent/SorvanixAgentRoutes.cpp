#include "Shell/SorvanixModule.h"

#include "Async/Async.h"
#include "Async/Future.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HttpServerResponse.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Chat/SorvanixProviderKeys.h"
#include "Agent/SorvanixAgent.h"
#include "Agent/SorvanixSessionStorage.h"

/**
 * One run of POST /api/v1/agent/run. The route makes it on the game thread, the worker runs the agent
 * and fills Records, and the game thread answers the request once: with the records when the run
 * ends, or "shutting_down" when the module goes first.
 */
struct FSorvanixApiRun
{
	TSharedPtr<FSorvanixAgent> Agent;
	FHttpResultCallback OnComplete;
	FString Input;
	FString SessionId;
	/** The reply body, one event-stream record per agent event; written by the worker only. */
	FString Records;
	TFuture<void> Worker;
	bool bAnswered = false;
};

namespace
{
	/** How long shut-down lets an aborted run come to its end before it goes on. */
	constexpr double AbortWaitMs = 5000.0;
	constexpr int32 MinSteps = 1;
	constexpr int32 MaxSteps = 128;

	void SendRouteError(const FHttpResultCallback& OnComplete, int32 Status, const TCHAR* Code, const TCHAR* Message)
	{
		FSorvanixModule::SendError(OnComplete, Status, Code, Message, TArray<FString>());
	}

	/**
	 * The session id a request names: empty stays empty (a new session), a GUID is taken in lower case.
	 * False for anything else, so that no file is touched for it.
	 */
	bool ReadSessionIdArgument(const FString& Text, FString& OutId)
	{
		OutId.Reset();
		return Text.IsEmpty() || SorvanixSessionStorage::NormalizeSessionId(Text, OutId);
	}

	void SendInvalidSessionId(const FHttpResultCallback& OnComplete)
	{
		SendRouteError(OnComplete, 400, SorvanixSessionStorage::InvalidSessionIdCode, SorvanixSessionStorage::InvalidSessionIdMessage);
	}

	/**
	 * The task and the session of a run request (an empty session: a new one); false, with the
	 * refusal sent, for a body that starts nothing.
	 */
	bool ReadRunRequest(const TSharedPtr<FJsonObject>& Body, const FHttpResultCallback& OnComplete, FString& OutInput, FString& OutSession)
	{
		if (!Body.IsValid())
		{
			SendRouteError(OnComplete, 400, TEXT("invalid_json"), TEXT("Failed to parse request body"));
			return false;
		}
		const TSharedPtr<FJsonValue> InputField = Body->TryGetField(TEXT("input"));
		if (!InputField.IsValid() || InputField->Type != EJson::String || !InputField->TryGetString(OutInput) || FSorvanixAgent::IsBlankText(OutInput))
		{
			SendRouteError(OnComplete, 400, TEXT("missing_input"), TEXT("Request must include 'input' field"));
			return false;
		}
		FString RequestedSession;
		Body->TryGetStringField(TEXT("session_id"), RequestedSession);
		if (!ReadSessionIdArgument(RequestedSession, OutSession))
		{
			SendInvalidSessionId(OnComplete);
			return false;
		}
		return true;
	}

	/** One event-stream record; the agent's condensed event JSON holds no line end. */
	void CollectSseEvent(FString& Records, const FString& Type, const FString& Json)
	{
		static const TCHAR* const NamedTypes[] = {
			TEXT("done"), TEXT("error"), TEXT("plan_ready"), TEXT("text_delta"), TEXT("text_start"), TEXT("text_end"), TEXT("text_discard")};
		const TCHAR* Name = TEXT("step");
		for (const TCHAR* Named : NamedTypes)
		{
			if (Type.Equals(Named, ESearchCase::IgnoreCase))
			{
				Name = Named;
				break;
			}
		}
		Records += FString::Printf(TEXT("event: %s\ndata: %s\n\n"), Name, *Json);
	}

	/** "max_steps" truncated toward zero and clamped to 1..128; the configured limit when absent. */
	void ApplyMaxSteps(const TSharedPtr<FJsonObject>& Body, FSorvanixAgentConfig& Config)
	{
		double Steps = 0.0;
		if (Body->TryGetNumberField(TEXT("max_steps"), Steps))
		{
			// Clamped before the cast, so that no value is out of the integer's range.
			const int64 Whole = static_cast<int64>(FMath::Clamp(Steps, -1.0e9, 1.0e9));
			Config.MaxSteps = static_cast<int32>(FMath::Clamp<int64>(Whole, MinSteps, MaxSteps));
		}
	}

	/** "answers" as the agent takes it: an object as indented JSON text, a string, number or bool as its text. */
	FString ReadAnswersText(const TSharedPtr<FJsonObject>& Body)
	{
		const TSharedPtr<FJsonValue> Answers = Body->TryGetField(TEXT("answers"));
		if (!Answers.IsValid())
		{
			return FString();
		}
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (Answers->TryGetObject(Object))
		{
			FString Text;
			FJsonSerializer::Serialize((*Object).ToSharedRef(), TJsonWriterFactory<>::Create(&Text));
			return Text;
		}
		FString Text;
		const bool bScalar = Answers->Type == EJson::String || Answers->Type == EJson::Number || Answers->Type == EJson::Boolean;
		return bScalar && Answers->TryGetString(Text) ? Text : FString();
	}
}

bool FSorvanixModule::IsAnyAgentRunActive() const
{
	return bAgentRunning || ApiRun.IsValid();
}

bool FSorvanixModule::HandleAgentRun(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FJsonObject> Body = ParseRequestBody(Request);
	FString Input;
	FString SessionArgument;
	if (!ReadRunRequest(Body, OnComplete, Input, SessionArgument))
	{
		return true;
	}
	if (IsAnyAgentRunActive())
	{
		SendRouteError(OnComplete, 409, TEXT("agent_busy"), TEXT("Another agent run is active"));
		return true;
	}
	if (!SorvanixProviderKeys::HasRequiredKey(AgentConfig))
	{
		const FString MissingKey = SorvanixProviderKeys::MissingKeyMessage(AgentConfig);
		SendRouteError(OnComplete, 500, TEXT("no_api_key"), *MissingKey);
		return true;
	}

	FSorvanixAgentConfig RunConfig = AgentConfig;
	ApplyMaxSteps(Body, RunConfig);
	FString Blueprint;
	Body->TryGetStringField(TEXT("blueprint"), Blueprint);

	const TSharedPtr<FSorvanixApiRun> Run = MakeShared<FSorvanixApiRun>();
	Run->SessionId = ArmDiffSessionForRun(SessionArgument, Blueprint);
	Run->Input = Input;
	Run->OnComplete = OnComplete;
	// Not interactive: a question it asks is answered at once as having no user.
	Run->Agent = MakeShared<FSorvanixAgent>(*this, RunConfig);
	ApiRun = Run;

	// The run waits for the model and for tool calls that hop back here, so it must not hold this thread.
	const TWeakPtr<bool, ESPMode::ThreadSafe> Alive = GetAliveToken();
	// Without a started module there is no shut-down to watch for.
	const bool bWatchModule = Alive.IsValid();
	Run->Worker = Async(EAsyncExecution::LargeThreadPool, [this, Run, Alive, bWatchModule]()
	{
		FString& Records = Run->Records;
		Run->Agent->RunTask(Run->Input,
			FSorvanixAgentEvent::CreateLambda([&Records](const FString& Type, const FString& Json) { CollectSseEvent(Records, Type, Json); }),
			FString(), Run->SessionId);
		AsyncTask(ENamedThreads::GameThread, [this, Run, Alive, bWatchModule]()
		{
			// Shut-down runs on this thread: the module is either fully here or gone, and then it answered.
			if (!bWatchModule || Alive.IsValid())
			{
				FinishApiRun(Run);
			}
		});
	});
	return true;
}

bool FSorvanixModule::IsApiRunIn(const FString& SessionId) const
{
	return ApiRun.IsValid() && !SessionId.IsEmpty() && ApiRun->SessionId.Equals(SessionId, ESearchCase::IgnoreCase);
}

void FSorvanixModule::FinishApiRun(const TSharedPtr<FSorvanixApiRun>& Run)
{
	const FString& AgentSession = Run->Agent->GetSessionId();
	SetCurrentSessionId(AgentSession.IsEmpty() ? Run->SessionId : AgentSession);
	ComputeSessionDiff();
	if (!Run->bAnswered)
	{
		Run->bAnswered = true;
		Run->OnComplete(FHttpServerResponse::Create(Run->Records, TEXT("text/event-stream")));
	}
	if (ApiRun == Run)
	{
		ApiRun.Reset();
		// Messages sent meanwhile waited for this run; nothing is announced when none did.
		if (MessageQueue.HasNext())
		{
			StartNextOrNotify(TEXT("completed"), false);
		}
	}
}

void FSorvanixModule::ShutDownApiRun()
{
	const TSharedPtr<FSorvanixApiRun> Run = ApiRun;
	ApiRun.Reset();
	if (!Run.IsValid())
	{
		return;
	}
	Run->Agent->Abort();
	// Left behind when it has not ended by then: its finish step finds the module gone.
	if (!Run->Worker.WaitFor(FTimespan::FromMilliseconds(AbortWaitMs)))
	{
		UE_LOG(LogSorvanix, Warning, TEXT("Agent run of the local API did not end within 5s of abort; proceeding"));
	}
	if (!Run->bAnswered)
	{
		Run->bAnswered = true;
		SendRouteError(Run->OnComplete, 503, TEXT("shutting_down"), TEXT("The editor is shutting down; the agent run was aborted"));
	}
}

bool FSorvanixModule::HandleAgentAnswer(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FJsonObject> Body = ParseRequestBody(Request);
	if (!Body.IsValid())
	{
		SendRouteError(OnComplete, 400, TEXT("INVALID_BODY"), TEXT("Request body must be a JSON object with 'question_id' and 'answers'."));
		return true;
	}
	FString QuestionId;
	if (!Body->TryGetStringField(TEXT("question_id"), QuestionId) || QuestionId.IsEmpty())
	{
		SendRouteError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'question_id' is required."));
		return true;
	}
	// Only a chat run asks a human: an API run is not interactive.
	if (CurrentAgent.IsValid() && CurrentAgent->SubmitAnswer(QuestionId, ReadAnswersText(Body)))
	{
		SendSuccess(OnComplete, nullptr);
		return true;
	}
	SendRouteError(OnComplete, 409, TEXT("NO_PENDING_QUESTION"), TEXT("No agent is currently waiting for an answer to this question_id."));
	return true;
}

bool FSorvanixModule::HandleGetSession(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const FString* Requested = Request.QueryParams.Find(TEXT("id"));
	if (Requested == nullptr || Requested->IsEmpty())
	{
		SendRouteError(OnComplete, 400, TEXT("missing_id"), TEXT("Request must include an 'id' query parameter"));
		return true;
	}
	FString Id;
	if (!SorvanixSessionStorage::NormalizeSessionId(*Requested, Id))
	{
		SendInvalidSessionId(OnComplete);
		return true;
	}
	// A conversation can be hundreds of megabytes: it is read and written out off the game thread,
	// which only hands the finished reply over. One whose file cannot be read is refused with the reason.
	SorvanixSessionStorage::LoadEntriesInBackground(Id, GetAliveToken(), -1, [Id, OnComplete](SorvanixSessionStorage::FConversationEntries&& Loaded)
	{
		if (!Loaded.Problem.IsEmpty())
		{
			return TFunction<void()>([OnComplete, Problem = Loaded.Problem]() { SendRouteError(OnComplete, 422, TEXT("conversation_unreadable"), *Problem); });
		}
		TArray<TSharedPtr<FJsonValue>> Entries;
		Entries.Reserve(Loaded.Entries.Num());
		for (const TSharedPtr<FJsonObject>& Entry : Loaded.Entries)
		{
			Entries.Add(MakeShared<FJsonValueObject>(Entry));
		}
		const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("session_id"), Id);
		Data->SetNumberField(TEXT("count"), Entries.Num());
		Data->SetArrayField(TEXT("entries"), MoveTemp(Entries));
		TSharedPtr<TArray<uint8>> Body = MakeShared<TArray<uint8>>(WriteSuccessEnvelope(Data));
		return TFunction<void()>([OnComplete, Body]() { OnComplete(FHttpServerResponse::Create(MoveTemp(*Body), TEXT("application/json"))); });
	});
	return true;
}

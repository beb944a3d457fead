#include "Agent/SorvanixAgent.h"
#include "Agent/SorvanixPlanFile.h"
#include "Agent/SorvanixToolErrors.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Misc/DateTime.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Scrub/SorvanixScrubSinks.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	/** How long one look for the answer waits before the deadline and the abort flag are checked again. */
	constexpr uint32 AnswerPollMs = 200;

	// Every successful tool result starts from {"success":true}; failures go through
	// SorvanixToolErrors::Make instead.
	TSharedPtr<FJsonObject> SuccessObject()
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetBoolField(TEXT("success"), true);
		return Object;
	}

	// With no listener bound the event is dropped, and the tool still returns its result.
	void SendEvent(const FSorvanixAgentEvent& OnEvent, const TCHAR* Type, const TSharedPtr<FJsonObject>& Event)
	{
		if (OnEvent.IsBound())
		{
			OnEvent.Execute(Type, JsonToString(Event));
		}
	}

	TArray<TSharedPtr<FJsonValue>> StringValues(std::initializer_list<const TCHAR*> Words)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const TCHAR* Word : Words)
		{
			Values.Add(MakeShared<FJsonValueString>(Word));
		}
		return Values;
	}

	/** The answer as an object when its text is one, else the text itself. */
	TSharedPtr<FJsonValue> ParseAnswer(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		// Text that does not deserialize as a JSON object reaches the model as the raw string, and
		// an empty answer becomes "".
		if (!Text.IsEmpty() && FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object) && Object.IsValid())
		{
			return MakeShared<FJsonValueObject>(Object);
		}
		return MakeShared<FJsonValueString>(Text);
	}

	FString ReadText(const TSharedPtr<FJsonObject>& Args, const TCHAR* Key)
	{
		FString Text;
		if (Args.IsValid())
		{
			Args->TryGetStringField(Key, Text);
		}
		return Text;
	}

	bool IsBlank(const FString& Text)
	{
		return Text.TrimStartAndEnd().IsEmpty();
	}

	/** The plan's first non-blank line without a leading "# ", else "Plan". */
	FString TitleFromBody(const FString& Body)
	{
		TArray<FString> Lines;
		// Passing true drops empty lines; lines of only whitespace remain and are skipped by the
		// trim below.
		Body.ParseIntoArrayLines(Lines, true);
		FString Title;
		for (const FString& Line : Lines)
		{
			Title = Line.TrimStartAndEnd();
			if (!Title.IsEmpty())
			{
				break;
			}
		}
		// Only a single "# " prefix is stripped: "  # Fix AI  " gives "Fix AI", while "## Fix AI"
		// keeps its hashes.
		if (Title.StartsWith(TEXT("# "), ESearchCase::CaseSensitive))
		{
			Title = Title.RightChop(2).TrimStart();
		}
		return IsBlank(Title) ? FString(TEXT("Plan")) : Title;
	}

	FString GetPlansDir()
	{
		// Plans live under the project's Saved directory, in Sorvanix/plans.
		return FPaths::ProjectSavedDir() / TEXT("Sorvanix") / TEXT("plans");
	}
}

FString FSorvanixAgent::HandleAskUserTool(const TSharedPtr<FJsonObject>& Args)
{
	const TArray<TSharedPtr<FJsonValue>>* Questions = nullptr;
	// Only the array's presence and non-emptiness are checked here; the per-question shape named
	// in the error is not validated.
	if (!Args.IsValid() || !Args->TryGetArrayField(TEXT("questions"), Questions) || Questions == nullptr || Questions->IsEmpty())
	{
		return SorvanixToolErrors::Make(TEXT("QUESTIONS_REQUIRED"),
			TEXT("ask_user requires a non-empty 'questions' array, each with a 'question' and 2-4 'options'."));
	}
	// A session without an interactive user gets answered=false at once, so the model carries on
	// instead of blocking.
	if (!bInteractiveAllowed.load())
	{
		TSharedPtr<FJsonObject> Result = SuccessObject();
		Result->SetBoolField(TEXT("answered"), false);
		Result->SetBoolField(TEXT("user_available"), false);
		Result->SetStringField(TEXT("message"),
			TEXT("No interactive user is available in this session. Proceed using your best judgment and state the assumptions you made."));
		return JsonToString(Result);
	}

	// A fresh id per question lets SubmitAnswer reject answers meant for an earlier one.
	const FString QuestionId = FGuid::NewGuid().ToString(EGuidFormats::Digits);
	{
		// Pending state is reset before the event goes out, so an answer that arrives right after
		// sending is not wiped.
		FScopeLock Lock(&QuestionLock);
		PendingQuestionId = QuestionId;
		PendingAnswer.Empty();
		bAnswerReceived = false;
	}
	// Clears a trigger left by an earlier question so the first wait does not wake for nothing;
	// the loop rechecks bAnswerReceived either way.
	AnswerEvent->Reset();

	TSharedPtr<FJsonObject> Event = MakeShared<FJsonObject>();
	Event->SetStringField(TEXT("type"), TEXT("question"));
	Event->SetStringField(TEXT("question_id"), QuestionId);
	Event->SetArrayField(TEXT("questions"), *Questions);
	SendEvent(OnEvent, TEXT("question"), Event);

	FString Answer;
	// Blocks this thread for up to AskUserTimeLimitSeconds.
	const bool bAnswered = WaitForAnswer(Answer);
	{
		// With the id cleared, any late SubmitAnswer for this question returns false.
		FScopeLock Lock(&QuestionLock);
		PendingQuestionId.Empty();
		PendingAnswer.Empty();
		bAnswerReceived = false;
	}

	// Abort takes precedence, even when an answer also arrived.
	if (bAbortRequested.load())
	{
		return SorvanixToolErrors::Make(TEXT("ABORTED"), TEXT("The run was aborted while waiting for the user's answer."));
	}
	TSharedPtr<FJsonObject> Result = SuccessObject();
	if (bAnswered)
	{
		Result->SetBoolField(TEXT("answered"), true);
		Result->SetField(TEXT("answers"), ParseAnswer(Answer));
	}
	else
	{
		Result->SetBoolField(TEXT("answered"), false);
		Result->SetStringField(TEXT("message"),
			TEXT("The user did not answer in time. Proceed using your best judgment and state the assumptions you made."));
	}
	return JsonToString(Result);
}

bool FSorvanixAgent::WaitForAnswer(FString& OutAnswer)
{
	// The deadline is fixed once, so wake-ups cannot extend it.
	const double Deadline = FPlatformTime::Seconds() + AskUserTimeLimitSeconds;
	while (!bAbortRequested.load())
	{
		{
			FScopeLock Lock(&QuestionLock);
			if (bAnswerReceived)
			{
				OutAnswer = PendingAnswer;
				return true;
			}
		}
		// Each wait lasts the remaining time in milliseconds plus 1, clamped to 1..AnswerPollMs:
		// 0.05 s left gives 51 ms, 5 s left gives 200 ms.
		const double Remaining = Deadline - FPlatformTime::Seconds();
		if (Remaining <= 0.0)
		{
			return false;
		}
		// An answer or an abort triggers the event; the deadline is looked at between waits.
		AnswerEvent->Wait(FMath::Clamp(static_cast<uint32>(Remaining * 1000.0) + 1, 1u, AnswerPollMs));
	}
	// Reached only on abort; the caller then reports ABORTED.
	return false;
}

bool FSorvanixAgent::SubmitAnswer(const FString& QuestionId, const FString& AnswersJson)
{
	FScopeLock Lock(&QuestionLock);
	// Ids match case-insensitively; with no pending question the id is empty and every answer is
	// rejected.
	if (PendingQuestionId.IsEmpty() || !PendingQuestionId.Equals(QuestionId, ESearchCase::IgnoreCase))
	{
		return false;
	}
	// A second submission for the same id before the waiter reads it overwrites the first.
	PendingAnswer = AnswersJson;
	bAnswerReceived = true;
	AnswerEvent->Trigger();
	return true;
}

FString FSorvanixAgent::HandleUpdateTodosTool(const TSharedPtr<FJsonObject>& Args)
{
	const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
	// An empty array is accepted and clears the list.
	if (!Args.IsValid() || !Args->TryGetArrayField(TEXT("todos"), Items) || Items == nullptr)
	{
		return SorvanixToolErrors::Make(TEXT("TODOS_REQUIRED"),
			TEXT("update_todos requires a 'todos' array of {content, activeForm, status} items."));
	}

	int32 InProgress = 0;
	int32 Completed = 0;
	for (const TSharedPtr<FJsonValue>& Item : *Items)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Item.IsValid() || !Item->TryGetObject(Object) || Object == nullptr || !Object->IsValid())
		{
			continue;
		}
		FString Status;
		(*Object)->TryGetStringField(TEXT("status"), Status);
		InProgress += Status.Equals(TEXT("in_progress"), ESearchCase::IgnoreCase) ? 1 : 0;
		Completed += Status.Equals(TEXT("completed"), ESearchCase::IgnoreCase) ? 1 : 0;
	}
	// The whole list is replaced as given, including entries skipped above.
	Todos = *Items;

	TSharedPtr<FJsonObject> Event = MakeShared<FJsonObject>();
	Event->SetStringField(TEXT("type"), TEXT("todos"));
	Event->SetArrayField(TEXT("todos"), Todos);
	SendEvent(OnEvent, TEXT("todos"), Event);

	TSharedPtr<FJsonObject> Result = SuccessObject();
	// count covers every entry; completed counts only object entries whose status is "completed".
	Result->SetNumberField(TEXT("count"), Todos.Num());
	Result->SetNumberField(TEXT("completed"), Completed);
	// Zero or one in_progress item gives no warning; two or more add one.
	if (InProgress >= 2)
	{
		Result->SetStringField(TEXT("warning"), TEXT("Keep exactly one todo 'in_progress' at a time."));
	}
	Result->SetStringField(TEXT("message"), TEXT("Todo list updated."));
	return JsonToString(Result);
}

bool FSorvanixAgent::IsToolAllowedInPlanMode(const FString& Name)
{
	// Names are matched case-insensitively; any name not listed returns false.
	static const TCHAR* const ReadOnlyTools[] = {TEXT("read_blueprint"), TEXT("read_material"), TEXT("read_widget"),
		TEXT("search_assets"), TEXT("get_references"), TEXT("inspect_class"), TEXT("search_nodes"), TEXT("read_source"),
		TEXT("read_logs"), TEXT("discover_tools"), TEXT("enter_plan_mode"), TEXT("exit_plan_mode"), TEXT("update_todos")};
	for (const TCHAR* Tool : ReadOnlyTools)
	{
		if (Name.Equals(Tool, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

FString FSorvanixAgent::HandleEnterPlanMode()
{
	// Entering again discards an unfinished plan body and any earlier readiness.
	bPlanMode = true;
	bPlanReady = false;
	PlanBody.Empty();

	TSharedPtr<FJsonObject> Result = SuccessObject();
	Result->SetStringField(TEXT("mode"), TEXT("plan"));
	Result->SetStringField(TEXT("message"),
		TEXT("Plan mode is active. Explore using read-only tools only, then call exit_plan_mode with the final plan."));
	// What the model is shown; the gate also lets read_material, read_widget and enter_plan_mode through.
	Result->SetArrayField(TEXT("allowed_tools"), StringValues({TEXT("read_blueprint"), TEXT("search_assets"),
		TEXT("get_references"), TEXT("inspect_class"), TEXT("search_nodes"), TEXT("read_source"), TEXT("read_logs"),
		TEXT("discover_tools"), TEXT("exit_plan_mode"), TEXT("update_todos")}));
	return JsonToString(Result);
}

FString FSorvanixAgent::HandleExitPlanMode(const TSharedPtr<FJsonObject>& Args)
{
	// Enforces that enter_plan_mode comes first.
	if (!bPlanMode)
	{
		return SorvanixToolErrors::Make(TEXT("NOT_IN_PLAN_MODE"), TEXT("exit_plan_mode can only be used after enter_plan_mode."));
	}
	FString Body = ReadText(Args, TEXT("body"));
	if (IsBlank(Body))
	{
		// "plan" is read only when "body" is missing or blank.
		Body = ReadText(Args, TEXT("plan"));
	}
	if (IsBlank(Body))
	{
		return SorvanixToolErrors::Make(TEXT("PLAN_REQUIRED"), TEXT("exit_plan_mode requires a non-empty 'body' (or legacy 'plan')."));
	}

	const FString GivenTitle = ReadText(Args, TEXT("title"));
	// The model writes the plan: a key it quotes stays out of the file, and out of its name, which the title gives.
	const FString Title = ScrubKeys(IsBlank(GivenTitle) ? TitleFromBody(Body) : GivenTitle);
	const FString Description = ReadText(Args, TEXT("description"));
	const FString Slug = FSorvanixPlanFile::Slugify(Title);
	// Takes the first 8 lowercase hex digits of a new GUID, the hash shape IsPlanFileName expects,
	// so two plans with the same slug get different names.
	const FString Hash = FGuid::NewGuid().ToString(EGuidFormats::Digits).ToLower().Left(8);
	const FString Created = FDateTime::UtcNow().ToIso8601();
	const FString Markdown = ScrubKeys(FSorvanixPlanFile::BuildMarkdown(Title, Description, Body, Todos, Slug, Created));

	const FString Path = GetPlansDir() / FSorvanixPlanFile::MakeFileName(Slug, Hash);
	FString Reason;
	// On failure no plan state changes, so plan mode stays active and exit_plan_mode can be
	// retried.
	if (!SorvanixScrubSinks::SaveOwnerOnlyFile(Path, Markdown, &Reason))
	{
		return SorvanixToolErrors::Make(TEXT("PLAN_WRITE_FAILED"),
			FString::Printf(TEXT("Failed to write plan file to '%s': %s."), *FPaths::ConvertRelativePathToFull(Path), *Reason));
	}

	// Plan state is set only after the file is written.
	PlanTitle = Title;
	PlanDescription = Description;
	PlanSlug = Slug;
	PlanFilePath = FPaths::ConvertRelativePathToFull(Path);
	PlanBody = Body;
	bPlanReady = true;
	bPlanMode = false;

	TSharedPtr<FJsonObject> Result = SuccessObject();
	Result->SetStringField(TEXT("status"), TEXT("ready_for_approval"));
	Result->SetStringField(TEXT("file_path"), PlanFilePath);
	Result->SetStringField(TEXT("slug"), Slug);
	Result->SetStringField(TEXT("message"), TEXT("Plan saved. Present it to the user for approval (Build to execute)."));
	return JsonToString(Result);
}

FString FSorvanixAgent::MakePlanReadyEventJson() const
{
	return JsonToString(FSorvanixPlanFile::BuildPlanReadyEvent(PlanTitle, PlanDescription, PlanBody, Todos, PlanFilePath, PlanSlug));
}

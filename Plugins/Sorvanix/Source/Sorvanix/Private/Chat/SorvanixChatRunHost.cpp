#include "Shell/SorvanixModule.h"

#include "Async/Async.h"
#include "Chat/SSorvanixPanel.h"
#include "Chat/SorvanixProviderKeys.h"
#include "Chat/SorvanixScriptText.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Misc/ScopeLock.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Scrub/SorvanixScrubSinks.h"
#include "Agent/SorvanixAgent.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Widgets/Notifications/SNotificationList.h"
#include "Widgets/SWindow.h"

namespace
{
	/** How long shut-down waits for an aborted run to end before it goes on. */
	constexpr double AbortWaitMs = 5000.0;

	const TCHAR* const SuccessSound = TEXT("/Engine/EditorSounds/Notifications/CompileSuccess_Cue.CompileSuccess_Cue");
	const TCHAR* const FailureSound = TEXT("/Engine/EditorSounds/Notifications/CompileFailed_Cue.CompileFailed_Cue");

	/** The status of one chat run: written on the worker while "done" passes, read by the finish step. */
	class FChatRunStatus
	{
	public:
		void Set(const FString& Value)
		{
			FScopeLock ScopeLock(&Lock);
			Status = Value;
		}

		FString Get() const
		{
			FScopeLock ScopeLock(&Lock);
			return Status;
		}

	private:
		mutable FCriticalSection Lock;
		FString Status = TEXT("completed");
	};

	/**
	 * A run's events on their way to the pages. A long answer streams a few characters per event, so a
	 * big one is hundreds of thousands of them: they wait here, and the game thread takes them in parts
	 * of about a megabyte, one task per part, with the consecutive text pieces of a part joined into one
	 * event. No answer holds the game thread for long, and the pages see everything in the agent's order,
	 * the run's end last.
	 */
	class FRunEventPipe : public TSharedFromThis<FRunEventPipe, ESPMode::ThreadSafe>
	{
	public:
		using FDeliver = TFunction<void(const FString& Type, const FString& Json)>;

		FRunEventPipe(FDeliver InDeliver, TFunction<void()> InFinish)
			: Deliver(MoveTemp(InDeliver))
			, Finish(MoveTemp(InFinish))
		{
		}

		/** Any thread. */
		void Send(const FString& Type, const FString& Json)
		{
			FScopeLock ScopeLock(&Lock);
			if (!JoinToLast(Type, Json))
			{
				Events.Add({Type, Json});
			}
			PostIfIdle();
		}

		/** Any thread: no event follows; the finish runs after the last one is delivered. */
		void Close()
		{
			FScopeLock ScopeLock(&Lock);
			bClosed = true;
			PostIfIdle();
		}

	private:
		struct FEvent
		{
			FString Type;
			FString Json;
		};

		static constexpr int32 PartChars = 1024 * 1024;

		/** A text or reasoning piece joins the one queued before it, as the page would append both. */
		bool JoinToLast(const FString& Type, const FString& Json)
		{
			if (Events.IsEmpty() || !Events.Last().Type.Equals(Type, ESearchCase::CaseSensitive) || Events.Last().Json.Len() + Json.Len() > PartChars)
			{
				return false;
			}
			const FString Head = FString::Printf(TEXT("{\"type\":\"%s\",\"text\":\""), *Type);
			const TCHAR* const Tail = TEXT("\"}");
			const bool bPiece = (Type == TEXT("text_delta") || Type == TEXT("thinking_delta"));
			FString& Last = Events.Last().Json;
			if (!bPiece || !Json.StartsWith(Head, ESearchCase::CaseSensitive) || !Json.EndsWith(Tail, ESearchCase::CaseSensitive)
				|| !Last.StartsWith(Head, ESearchCase::CaseSensitive) || !Last.EndsWith(Tail, ESearchCase::CaseSensitive))
			{
				return false;
			}
			Last.LeftChopInline(2);
			Last += Json.Mid(Head.Len());
			return true;
		}

		void PostIfIdle()
		{
			if (!bPosted)
			{
				bPosted = true;
				AsyncTask(ENamedThreads::GameThread, [Self = AsShared()]() { Self->DeliverPart(); });
			}
		}

		/** Game thread: one part, then the next part as a task of its own, so other work runs between them. */
		void DeliverPart()
		{
			TArray<FEvent> Part;
			bool bMore = false;
			bool bFinish = false;
			{
				FScopeLock ScopeLock(&Lock);
				int32 Count = 0;
				int32 Chars = 0;
				while (Count < Events.Num() && (Count == 0 || Chars + Events[Count].Json.Len() <= PartChars))
				{
					Chars += Events[Count].Json.Len();
					++Count;
				}
				Part.Reserve(Count);
				for (int32 Index = 0; Index < Count; ++Index)
				{
					Part.Add(MoveTemp(Events[Index]));
				}
				Events.RemoveAt(0, Count);
				bMore = !Events.IsEmpty();
				bPosted = bMore;
				bFinish = !bMore && bClosed && !bFinished;
				bFinished |= bFinish;
			}
			for (const FEvent& Event : Part)
			{
				Deliver(Event.Type, Event.Json);
			}
			if (bFinish)
			{
				Finish();
			}
			if (bMore)
			{
				AsyncTask(ENamedThreads::GameThread, [Self = AsShared()]() { Self->DeliverPart(); });
			}
		}

		FDeliver Deliver;
		TFunction<void()> Finish;
		FCriticalSection Lock;
		TArray<FEvent> Events;
		bool bPosted = false;
		bool bClosed = false;
		bool bFinished = false;
	};

	/** The value of "status" in a "done" event's JSON, found as the key in quotes followed by :" ; unset when absent. */
	TOptional<FString> FindDoneStatus(const FString& Json)
	{
		const TCHAR* const Key = TEXT("\"status\":\"");
		const int32 KeyAt = Json.Find(Key, ESearchCase::IgnoreCase);
		if (KeyAt == INDEX_NONE)
		{
			return TOptional<FString>();
		}
		const int32 ValueAt = KeyAt + FCString::Strlen(Key);
		const int32 End = Json.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, ValueAt);
		return End == INDEX_NONE ? TOptional<FString>() : TOptional<FString>(Json.Mid(ValueAt, End - ValueAt));
	}

	/** How many pasted images a message carries: the objects of its images array (none when it is not one). */
	int32 CountImages(const FString& ImagesJson)
	{
		TArray<TSharedPtr<FJsonValue>> Images;
		if (ImagesJson.IsEmpty() || !FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(ImagesJson), Images))
		{
			return 0;
		}
		return Images.FilterByPredicate([](const TSharedPtr<FJsonValue>& Image) { return Image.IsValid() && Image->Type == EJson::Object; }).Num();
	}

	/**
	 * The call that draws the user's message on every page. The message is scrubbed as its
	 * conversation entry is, so a key pasted into it shows on no page (nor in the tab title a page
	 * takes from it) and every page shows what the conversation keeps.
	 */
	FString UserMessageBroadcastScript(const FString& Text, const FString& SessionId, int32 NumImages, bool bRetried)
	{
		return SorvanixScriptText::GuardedCall(TEXT("onUserMessageBroadcast"), FString::Printf(TEXT("'%s', '%s', %d%s"),
			*SorvanixScriptText::EscapeJsString(SorvanixScrubSinks::Text(Text)), *SorvanixScriptText::EscapeJsString(SessionId), NumImages,
			bRetried ? TEXT(", true") : TEXT("")));
	}

	/** The window to flash: the active one, else the window of the first panel that has one. */
	TSharedPtr<SWindow> FindAttentionWindow(const TArray<SSorvanixPanel*>& Panels)
	{
		FSlateApplication& Application = FSlateApplication::Get();
		if (TSharedPtr<SWindow> Active = Application.GetActiveTopLevelWindow())
		{
			return Active;
		}
		for (SSorvanixPanel* Panel : Panels)
		{
			if (Panel == nullptr)
			{
				continue;
			}
			if (TSharedPtr<SWindow> Window = Application.FindWidgetWindow(Panel->AsShared()))
			{
				return Window;
			}
		}
		return nullptr;
	}
}

FString FSorvanixModule::MakeMissingKeyEvent(const FSorvanixAgentConfig& Config, const TCHAR* ProviderName)
{
	FString Json;
	const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Json);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("type"), TEXT("error"));
	Writer->WriteValue(TEXT("http_status"), 0);
	Writer->WriteValue(TEXT("model"), Config.Model);
	Writer->WriteValue(TEXT("error_code"), TEXT("no_api_key"));
	Writer->WriteValue(TEXT("code"), TEXT("no_api_key"));
	Writer->WriteValue(TEXT("message"), FString::Printf(TEXT("No %s API key configured. Open Settings to add one."), ProviderName));
	Writer->WriteArrayStart(TEXT("suggestions"));
	Writer->WriteArrayEnd();
	Writer->WriteObjectEnd();
	Writer->Close();
	return Json;
}

bool FSorvanixModule::CheckProviderKeyOrReport()
{
	const TCHAR* ProviderName = nullptr;
	if (!SorvanixProviderKeys::GetRequiredKey(AgentConfig, ProviderName).IsEmpty())
	{
		return true;
	}
	BroadcastJS(SorvanixScriptText::GuardedCall(TEXT("onAgentEvent"), TEXT("'error', ") + MakeMissingKeyEvent(AgentConfig, ProviderName)));
	return false;
}

FString FSorvanixModule::AgentStartedScript() const
{
	// Every page hears which conversation runs: its own, or another one it only says is running.
	return SorvanixScriptText::GuardedCallWithString(TEXT("onAgentStarted"), ActiveRunSessionId);
}

void FSorvanixModule::BroadcastJS(const FString& Script)
{
	// A copy: a script's panel may go away while the list is walked.
	const TArray<SSorvanixPanel*> Panels = PanelBrowsers;
	for (SSorvanixPanel* Panel : Panels)
	{
		if (Panel != nullptr)
		{
			Panel->ExecuteJS(Script);
		}
	}
}

void FSorvanixModule::ReportWriteOutcome(const FString& What, const FString& Problem)
{
	const FString* Known = WriteProblems.Find(What);
	if (Problem.IsEmpty() ? Known == nullptr : (Known != nullptr && Known->Equals(Problem, ESearchCase::CaseSensitive)))
	{
		// Told once: a page hears a problem when it comes, changes or goes, not at every write.
		return;
	}
	if (Problem.IsEmpty())
	{
		WriteProblems.Remove(What);
	}
	else
	{
		WriteProblems.Add(What, Problem);
	}
	BroadcastJS(FString::Printf(TEXT("window.onWriteProblem && window.onWriteProblem('%s', '%s')"), *SorvanixScriptText::EscapeJsString(What),
		*SorvanixScriptText::EscapeJsString(Problem)));
}

FString FSorvanixModule::GetWriteProblemsJson() const
{
	const TSharedRef<FJsonObject> Problems = MakeShared<FJsonObject>();
	for (const TPair<FString, FString>& Problem : WriteProblems)
	{
		Problems->SetStringField(Problem.Key, Problem.Value);
	}
	FString Text;
	FJsonSerializer::Serialize(Problems, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Text;
}

void FSorvanixModule::BroadcastRunJS(const FString& Script)
{
	ActiveRunScripts.Add(Script);
	const TArray<SSorvanixPanel*> Panels = PanelBrowsers;
	for (SSorvanixPanel* Panel : Panels)
	{
		if (Panel != nullptr && Panel->ViewedSessionId.Equals(ActiveRunSessionId, ESearchCase::IgnoreCase))
		{
			Panel->ExecuteJS(Script);
		}
	}
}

void FSorvanixModule::LaunchAgent(const FString& Text, const FString& ImagesJson, const FString& SessionId, const FString& RefsJson)
{
	if (bAgentRunning)
	{
		return;
	}
	if (IsAnyAgentRunActive())
	{
		// Only one agent run at a time: the message waits for the run of the local API to end, and
		// then runs in the conversation it was sent in, not in the API run's.
		MessageQueue.Enqueue(Text, RefsJson, ImagesJson, QueuedSessionId(SessionId));
		BroadcastQueueState();
		return;
	}
	if (!CheckProviderKeyOrReport())
	{
		return;
	}
	bAgentRunning = true;

	TArray<FString> BlueprintPaths;
	const FString Block = BuildReferencesBlock(RefsJson, BlueprintPaths);
	const FString AgentText = Block.IsEmpty() ? Text : Block + Text;

	// The panels showing the conversation the message continues show the run (a new conversation
	// gets its id now). When no panel shows it (a message queued behind a run of the local API, say),
	// the panels on a new chat take it, so the run is never shown nowhere.
	const FString Requested = SessionId.IsEmpty() ? CurrentSessionId : SessionId;
	const FString RunSessionId = ResolveRunSessionId(SessionId);
	const bool bShown = PanelBrowsers.ContainsByPredicate([&Requested](const SSorvanixPanel* Panel)
	{
		return Panel != nullptr && !Requested.IsEmpty() && Panel->ViewedSessionId.Equals(Requested, ESearchCase::IgnoreCase);
	});
	for (SSorvanixPanel* Panel : PanelBrowsers)
	{
		if (Panel != nullptr && Panel->ViewedSessionId.Equals(bShown ? Requested : FString(), ESearchCase::IgnoreCase))
		{
			Panel->ViewedSessionId = RunSessionId;
		}
	}
	ActiveRunSessionId = RunSessionId;
	ActiveRunStartBytes = SorvanixSessionStorage::ConversationBytes(RunSessionId);
	ActiveRunScripts.Reset();
	BroadcastRunJS(UserMessageBroadcastScript(Text, RunSessionId, CountImages(ImagesJson), false));
	BroadcastJS(AgentStartedScript());
	StartPanelRunWorker(AgentText, ImagesJson, RunSessionId, BlueprintPaths, false);
}

FString FSorvanixModule::RetryRunOf(const FString& ConversationId)
{
	if (IsAnyAgentRunActive())
	{
		return TEXT("Sorvan is running; retry once the run has ended.");
	}
	FString RunSessionId;
	FString Problem;
	const TSharedPtr<FJsonObject> Retried = SorvanixSessionStorage::NormalizeSessionId(ConversationId, RunSessionId)
		? SorvanixSessionStorage::LastUserMessageEntry(RunSessionId, &Problem)
		: nullptr;
	if (!Retried.IsValid())
	{
		return Problem.IsEmpty() ? TEXT("This conversation has no message to retry.") : Problem;
	}
	if (!CheckProviderKeyOrReport())
	{
		return FString();
	}
	bAgentRunning = true;
	FString Text;
	Retried->TryGetStringField(TEXT("content"), Text);
	SorvanixSessionStorage::StripLeadingReferencesBlock(Text);
	const TArray<TSharedPtr<FJsonValue>>* Images = nullptr;
	const int32 NumImages = Retried->TryGetArrayField(TEXT("images"), Images) ? Images->Num() : 0;
	ActiveRunSessionId = RunSessionId;
	ActiveRunStartBytes = SorvanixSessionStorage::ConversationBytes(RunSessionId);
	ActiveRunScripts.Reset();
	// The pages draw no new message: the run answers the one the conversation already shows.
	BroadcastRunJS(UserMessageBroadcastScript(Text, RunSessionId, NumImages, true));
	BroadcastJS(AgentStartedScript());
	// The Blueprints the retried message named are armed at the run's first touch of each.
	StartPanelRunWorker(FString(), FString(), RunSessionId, TArray<FString>(), true);
	return FString();
}

int64 FSorvanixModule::ConversationBytesForPage(const FString& SessionId) const
{
	return bAgentRunning && !ActiveRunSessionId.IsEmpty() && ActiveRunSessionId.Equals(SessionId, ESearchCase::IgnoreCase)
		? ActiveRunStartBytes : SorvanixSessionStorage::ConversationBytes(SessionId);
}

FString FSorvanixModule::ResolveRunSessionId(const FString& SessionId)
{
	const FString& Requested = SessionId.IsEmpty() ? CurrentSessionId : SessionId;
	FString RunSessionId;
	if (!Requested.IsEmpty() && !SorvanixSessionStorage::NormalizeSessionId(Requested, RunSessionId))
	{
		// Only a GUID names a conversation file; anything else starts a new conversation.
		UE_LOG(LogSorvanix, Warning, TEXT("Ignoring session id that is not a GUID; starting a new session"));
		RunSessionId.Reset();
	}
	if (RunSessionId.IsEmpty())
	{
		RunSessionId = SorvanixSessionStorage::NewSessionId();
		CurrentSessionId = RunSessionId;
	}
	return RunSessionId;
}

void FSorvanixModule::StartPanelRunWorker(const FString& AgentText, const FString& ImagesJson, const FString& RunSessionId, const TArray<FString>& BlueprintPaths,
	bool bRetry)
{
	ArmRunReview(RunSessionId, BlueprintPaths);
	const TSharedPtr<FSorvanixAgent> Agent = MakeShared<FSorvanixAgent>(*this, AgentConfig);
	CurrentAgent = Agent;
	Agent->SetInteractiveAllowed(true);
	const TSharedPtr<FChatRunStatus, ESPMode::ThreadSafe> Status = MakeShared<FChatRunStatus, ESPMode::ThreadSafe>();
	const TWeakPtr<bool, ESPMode::ThreadSafe> Alive = GetAliveToken();
	// Without a started module there is no shut-down to watch for.
	const bool bWatchModule = Alive.IsValid();
	const auto IsModuleHere = [Alive, bWatchModule]() { return !bWatchModule || Alive.IsValid(); };

	ChatRunWorker = Async(EAsyncExecution::LargeThreadPool, [this, Agent, AgentText, ImagesJson, RunSessionId, bRetry, Status, IsModuleHere]()
	{
		const TSharedRef<FRunEventPipe, ESPMode::ThreadSafe> Pipe = MakeShared<FRunEventPipe, ESPMode::ThreadSafe>(
			[this, RunSessionId, IsModuleHere](const FString& Type, const FString& Json)
			{
				if (IsModuleHere())
				{
					BroadcastRunJS(SorvanixScriptText::GuardedCall(TEXT("onAgentEvent"),
						FString::Printf(TEXT("'%s', %s, '%s'"), *SorvanixScriptText::EscapeJsString(Type), *Json, *SorvanixScriptText::EscapeJsString(RunSessionId))));
				}
			},
			[this, Agent, Status, IsModuleHere]()
			{
				if (IsModuleHere())
				{
					FinishPanelRun(Agent->GetSessionId(), Status->Get());
				}
			});
		const FSorvanixAgentEvent OnEvent = FSorvanixAgentEvent::CreateLambda([Status, Pipe](const FString& Type, const FString& Json)
		{
			if (Type.Equals(TEXT("done"), ESearchCase::IgnoreCase))
			{
				if (const TOptional<FString> Done = FindDoneStatus(Json))
				{
					Status->Set(Done.GetValue());
				}
			}
			Pipe->Send(Type, Json);
		});
		if (bRetry)
		{
			Agent->RetryTask(OnEvent, RunSessionId);
		}
		else
		{
			Agent->RunTask(AgentText, OnEvent, ImagesJson, RunSessionId);
		}
		Pipe->Close();
	});
}

void FSorvanixModule::FinishPanelRun(const FString& SessionId, const FString& Status)
{
	SetCurrentSessionId(SessionId);
	for (SSorvanixPanel* Panel : PanelBrowsers)
	{
		if (Panel != nullptr && Panel->ViewedSessionId.Equals(ActiveRunSessionId, ESearchCase::IgnoreCase))
		{
			Panel->ViewedSessionId = CurrentSessionId;
		}
	}
	ActiveRunSessionId = CurrentSessionId;
	BroadcastRunJS(SorvanixScriptText::GuardedCallWithString(TEXT("onSessionIdAssigned"), CurrentSessionId));
	ActiveRunSessionId.Reset();
	ActiveRunScripts.Reset();
	bAgentRunning = false;
	CurrentAgent.Reset();
	ComputeSessionDiff();
	StartNextOrNotify(Status, true);
}

void FSorvanixModule::StartNextOrNotify(const FString& Status, bool bNotify)
{
	// The key is checked before the message leaves the queue, so a refused message is never lost.
	const bool bNextCanStart = MessageQueue.HasNext() && SorvanixProviderKeys::HasRequiredKey(AgentConfig);
	const TArray<SSorvanixPanel*> Panels = PanelBrowsers;
	for (SSorvanixPanel* Panel : Panels)
	{
		if (Panel != nullptr)
		{
			Panel->SetAgentStopped(bNextCanStart);
		}
	}
	if (bNextCanStart)
	{
		const TOptional<FQueuedMessage> Next = MessageQueue.PickNext();
		BroadcastQueueState();
		LaunchQueued(*Next);
		return;
	}
	if (MessageQueue.HasNext())
	{
		CheckProviderKeyOrReport();
	}
	if (bNotify)
	{
		NotifyRunComplete(Status);
	}
}

void FSorvanixModule::NotifyRunComplete(const FString& Status)
{
	if (Status.Equals(TEXT("aborted"), ESearchCase::IgnoreCase))
	{
		return;
	}
	const bool bStepLimit = Status.Equals(TEXT("max_steps"), ESearchCase::IgnoreCase);
	FNotificationInfo Info(FText::FromString(bStepLimit ? TEXT("Sorvan — stopped at step limit") : TEXT("Sorvan — generation complete")));
	Info.ExpireDuration = 4.0f;
	Info.bUseSuccessFailIcons = true;
	Info.bFireAndForget = true;
	if (const TSharedPtr<SNotificationItem> Item = FSlateNotificationManager::Get().AddNotification(Info))
	{
		Item->SetCompletionState(bStepLimit ? SNotificationItem::CS_Fail : SNotificationItem::CS_Success);
	}
	if (FSlateApplication::IsInitialized())
	{
		if (const TSharedPtr<SWindow> Window = FindAttentionWindow(PanelBrowsers))
		{
			Window->DrawAttention(FWindowDrawAttentionParameters(EWindowDrawAttentionRequestType::UntilActivated));
		}
	}
	if (GEditor != nullptr)
	{
		GEditor->PlayEditorSound(bStepLimit ? FailureSound : SuccessSound);
	}
}

void FSorvanixModule::AbortAgent()
{
	const TSharedPtr<FSorvanixAgent> Agent = CurrentAgent;
	if (!Agent.IsValid())
	{
		return;
	}
	// Not waited for: the run ends on its worker and its finish step comes to the game thread like
	// any run's end. The editor is not held while the worker puts away a long answer.
	Agent->Abort();
}

void FSorvanixModule::StopRunByUser()
{
	if (!bAgentRunning)
	{
		return;
	}
	// Messages queued behind a run the user stopped were written for that run: starting them on
	// their own would undo the Stop. The pages show them as not sent.
	if (MessageQueue.HoldSession(ActiveRunSessionId, CurrentSessionId))
	{
		BroadcastQueueState();
	}
	AbortAgent();
}

void FSorvanixModule::ShutDownChatRun()
{
	AbortAgent();
	// Waited for a bounded while only: the run reaches the module through the alive token alone, so
	// one that has not ended by then is left behind, and its own finish step finds the module gone.
	if (ChatRunWorker.IsValid() && !ChatRunWorker.WaitFor(FTimespan::FromMilliseconds(AbortWaitMs)))
	{
		UE_LOG(LogSorvanix, Warning, TEXT("Agent did not exit within 5s of abort — proceeding"));
	}
	ChatRunWorker = TFuture<void>();
	CurrentAgent.Reset();
	ActiveRunSessionId.Reset();
	ActiveRunScripts.Reset();
	bAgentRunning = false;
}

bool FSorvanixModule::SubmitAnswer(const FString& QuestionId, const FString& AnswersJson)
{
	return CurrentAgent.IsValid() && CurrentAgent->SubmitAnswer(QuestionId, AnswersJson);
}

FString FSorvanixModule::RunActionRefusal(const FString& ConversationId, const TCHAR* Action) const
{
	if (bAgentRunning && !ConversationId.IsEmpty() && ConversationId.Equals(ActiveRunSessionId, ESearchCase::IgnoreCase))
	{
		return FString();
	}
	return bAgentRunning
		? FString::Printf(TEXT("Sorvan is running in another conversation; this one has no run to %s."), Action)
		: FString::Printf(TEXT("This conversation has no run to %s."), Action);
}

FString FSorvanixModule::StopRunOf(const FString& ConversationId)
{
	const FString Refusal = RunActionRefusal(ConversationId, TEXT("stop"));
	if (Refusal.IsEmpty())
	{
		StopRunByUser();
	}
	return Refusal;
}

FString FSorvanixModule::AnswerQuestionOf(const FString& QuestionId, const FString& AnswersJson, const FString& ConversationId)
{
	const FString Refusal = RunActionRefusal(ConversationId, TEXT("answer"));
	if (!Refusal.IsEmpty())
	{
		return Refusal;
	}
	return SubmitAnswer(QuestionId, AnswersJson) ? FString() : FString(TEXT("This question no longer waits for an answer."));
}

FSorvanixModule::FConversationDeletion FSorvanixModule::DeleteConversationFor(const FString& SessionId, const SSorvanixPanel* Requester,
	TOptional<ESorvanixReviewDecision> ReviewChoice)
{
	FString Id;
	if (!SorvanixSessionStorage::NormalizeSessionId(SessionId, Id))
	{
		return {false, TEXT("That is not a conversation of this project.")};
	}
	const FString Refusal = DeleteRefusal(Id, Requester);
	if (!Refusal.IsEmpty())
	{
		return {false, Refusal};
	}
	// The review's record would outlive the conversation with no page to decide it: the user settles it first.
	const FDiffSession* Record = DiffSessions.Find(Id);
	const bool bChoiceNeeded = Record && Record->bHasPendingDiff;
	if (bChoiceNeeded && !(ReviewChoice.IsSet() && *ReviewChoice != ESorvanixReviewDecision::Reapply))
	{
		return {false, TEXT("Sorvan's changes in this conversation await your review: keep or undo them to delete it.")};
	}
	if (!SorvanixSessionStorage::DeleteSession(Id))
	{
		return {false, TEXT("The conversation file could not be deleted.")};
	}
	return {true, SettleReviewOfDeleted(Id, ReviewChoice.Get(ESorvanixReviewDecision::Accept))};
}

FString FSorvanixModule::DeleteRefusal(const FString& Id, const SSorvanixPanel* Requester) const
{
	// A run writes on into its file and the model would lose the history it was given.
	if ((bAgentRunning && ActiveRunSessionId.Equals(Id, ESearchCase::IgnoreCase)) || IsApiRunIn(Id))
	{
		return TEXT("Sorvan is running in this conversation: stop the run or wait for it to end before deleting it.");
	}
	const bool bQueuedHere = (MessageQueue.PendingSteer.IsSet() && FSorvanixMessageQueue::RunsIn(MessageQueue.PendingSteer.GetValue(), Id, CurrentSessionId))
		|| MessageQueue.Items.ContainsByPredicate([this, &Id](const FQueuedMessage& Item) { return FSorvanixMessageQueue::RunsIn(Item, Id, CurrentSessionId); });
	if (bQueuedHere)
	{
		return TEXT("Messages wait to run in this conversation: send or remove them before deleting it.");
	}
	// Another page would send its next message into a conversation whose history is gone.
	const bool bOpenElsewhere = PanelBrowsers.ContainsByPredicate([Requester, &Id](const SSorvanixPanel* Panel)
	{
		return Panel != nullptr && Panel != Requester && Panel->ShowsConversation(Id);
	});
	if (bOpenElsewhere)
	{
		return TEXT("This conversation is open in another page: close its tab there before deleting it.");
	}
	return FString();
}

void FSorvanixModule::RegisterPanel(SSorvanixPanel* Panel)
{
	PanelBrowsers.AddUnique(Panel);
	UE_LOG(LogSorvanix, Log, TEXT("Panel registered (%d total)"), PanelBrowsers.Num());
	SyncDiffHighlights();
}

void FSorvanixModule::UnregisterPanel(SSorvanixPanel* Panel)
{
	PanelBrowsers.Remove(Panel);
	UE_LOG(LogSorvanix, Log, TEXT("Panel unregistered (%d remaining)"), PanelBrowsers.Num());
}

#include "Shell/SorvanixModule.h"

#include "Async/Async.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HttpServerResponse.h"
#include "Misc/GameThread.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/MemoryWriter.h"
#include "Serialization/JsonWriter.h"
#include "Shell/SorvanixWorkQueue.h"

namespace
{
	/** How often an off-thread caller looks whether the module went away while it waits. */
	constexpr uint32 ModuleCheckIntervalMs = 100;

	/**
	 * One off-thread call. Shared by the waiting thread and the game-thread task, so a caller that
	 * stops waiting because the module shut down never leaves the task a dangling result or event.
	 */
	struct FOffThreadCall
	{
		enum EState : uint8
		{
			Pending,
			Started,
			Withdrawn,
		};

		FString Result;
		FEvent* Done;
		std::atomic<uint8> State{Pending};

		/** The game-thread task's claim; false when the caller withdrew the call first. */
		bool TryStart()
		{
			uint8 Expected = Pending;
			return State.compare_exchange_strong(Expected, Started);
		}

		/** The caller's withdrawal; false when the handler has started already. */
		bool TryWithdraw()
		{
			uint8 Expected = Pending;
			return State.compare_exchange_strong(Expected, Withdrawn);
		}

		FOffThreadCall()
			: Done(FPlatformProcess::GetSynchEventFromPool(false))
		{
		}

		~FOffThreadCall()
		{
			FPlatformProcess::ReturnSynchEventToPool(Done);
		}

		FOffThreadCall(const FOffThreadCall&) = delete;
		FOffThreadCall& operator=(const FOffThreadCall&) = delete;
	};

	/** Walks the parsed reply without recursion (replies can nest deeply). */
	bool HoldsFalseSuccess(const TSharedPtr<FJsonValue>& Root)
	{
		TArray<const FJsonValue*> Pending;
		if (Root.IsValid())
		{
			Pending.Add(Root.Get());
		}
		while (!Pending.IsEmpty())
		{
			const FJsonValue* Value = Pending.Pop();
			const TSharedPtr<FJsonObject>* Object = nullptr;
			const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
			if (Value->TryGetObject(Object) && Object && Object->IsValid())
			{
				for (const auto& Member : (*Object)->Values)
				{
					if (!Member.Value.IsValid())
					{
						continue;
					}
					bool bFlag = true;
					if (Member.Value->Type == EJson::Boolean && Member.Value->TryGetBool(bFlag) && !bFlag &&
						Member.Key.Equals(TEXT("success"), ESearchCase::IgnoreCase))
					{
						return true;
					}
					Pending.Add(Member.Value.Get());
				}
			}
			else if (Value->TryGetArray(Array) && Array)
			{
				for (const TSharedPtr<FJsonValue>& Element : *Array)
				{
					if (Element.IsValid())
					{
						Pending.Add(Element.Get());
					}
				}
			}
		}
		return false;
	}

	bool MarksFailure(const FString& Reply)
	{
		TSharedPtr<FJsonValue> Parsed;
		const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(Reply);
		return FJsonSerializer::Deserialize(Reader, Parsed) && HoldsFalseSuccess(Parsed);
	}
}

FSorvanixModule::FRunToolCallScope::FRunToolCallScope(FSorvanixModule& InModule, const FString& SessionId)
	: Module(InModule)
	, Previous(InModule.RunToolCallOf)
{
	Module.RunToolCallOf = SessionId;
	Module.BeginRunToolCall(SessionId);
}

FSorvanixModule::FRunToolCallScope::~FRunToolCallScope()
{
	Module.EndRunToolCall(Module.RunToolCallOf);
	Module.RunToolCallOf = Previous;
}

bool FSorvanixModule::IsToolResultError(const FString& Result)
{
	if (Result.IsEmpty() || Result.StartsWith(TEXT("<tool_use_error>"), ESearchCase::CaseSensitive))
	{
		return true;
	}
	return MarksFailure(Result);
}

FString FSorvanixModule::ExecuteHandlerDirect(FToolHandler Handler, TSharedPtr<FJsonObject> Body)
{
	static const std::atomic<bool> bNeverStop{false};
	bool bRan = true;
	return ExecuteHandlerDirect(Handler, MoveTemp(Body), bNeverStop, bRan);
}

/**
 * Calls the handler as a route would; OnResult gets the result text when the handler answers, which
 * may be after it returns (a job that runs in slices between ticks).
 */
void FSorvanixModule::StartHandlerCall(FToolHandler Handler, const TSharedPtr<FJsonObject>& Body, TFunction<void(FString)> OnResult, const FString& RunOf)
{
	const TUniquePtr<FRunToolCallScope> RunCall = RunOf.IsEmpty() ? nullptr : MakeUnique<FRunToolCallScope>(*this, RunOf);
	FHttpServerRequest Request;
	if (Body.IsValid())
	{
		// The arguments' pretty text, written as UTF-8 straight into the request body.
		FMemoryWriter Stream(Request.Body);
		FJsonSerializer::Serialize(Body.ToSharedRef(), TJsonWriterFactory<UTF8CHAR>::Create(&Stream));
	}
	const TSharedRef<bool> bAnswered = MakeShared<bool>(false);
	const FHttpResultCallback OnComplete = [OnResult, bAnswered](TUniquePtr<FHttpServerResponse>&& Response)
	{
		if (*bAnswered)
		{
			return;
		}
		*bAnswered = true;
		FString Result;
		if (Response.IsValid())
		{
			Result = FString(Response->Body.Num(), reinterpret_cast<const ANSICHAR*>(Response->Body.GetData()));
		}
		if (MarksFailure(Result))
		{
			Result = FString::Printf(TEXT("<tool_use_error>%s</tool_use_error>"), *Result);
		}
		OnResult(MoveTemp(Result));
	};
	if (!RefuseNamesWithControlCharacters(Request, OnComplete))
	{
		(this->*Handler)(Request, OnComplete);
	}
	if (!*bAnswered && !SorvanixWorkQueue::IsBusy())
	{
		// The handler answered nothing and left no job that will: that is its answer.
		*bAnswered = true;
		OnResult(FString());
	}
}

FString FSorvanixModule::ExecuteHandlerDirect(FToolHandler Handler, TSharedPtr<FJsonObject> Body, const std::atomic<bool>& bStop,
	bool& bOutRan, const FString& RunOf)
{
	bOutRan = true;
	if (!IsInGameThread())
	{
		const TSharedPtr<FOffThreadCall> Call = MakeShared<FOffThreadCall>();
		// Without a started module there is no shut-down to watch for; the wait is then plain.
		const TWeakPtr<bool> Alive = GetAliveToken();
		const bool bWatchModule = Alive.IsValid();
		AsyncTask(ENamedThreads::GameThread,
			[this, Handler, Body, Call, Alive, bWatchModule, RunOf]()
			{
				// Behind a job that runs in slices, the call waits its turn (it would see the job half done);
				// it can still be withdrawn until it starts.
				SorvanixWorkQueue::RunWhenIdle([this, Handler, Body, Call, Alive, bWatchModule, RunOf]()
					{
						// Shut-down runs on this thread too, so the module is either fully here or gone.
						if ((!bWatchModule || Alive.IsValid()) && Call->TryStart())
						{
							StartHandlerCall(Handler, Body, [Call](FString Result)
								{
									Call->Result = MoveTemp(Result);
									Call->Done->Trigger();
								}, RunOf);
							return;
						}
						Call->Done->Trigger();
					});
			});
		for (;;)
		{
			if (Call->Done->Wait(ModuleCheckIntervalMs))
			{
				return MoveTemp(Call->Result);
			}
			if (bWatchModule && !Alive.IsValid())
			{
				// The task either finished just now or will skip the handler: take only a finished result.
				return Call->Done->Wait(0) ? MoveTemp(Call->Result) : FString();
			}
			if (bStop.load() && Call->TryWithdraw())
			{
				bOutRan = false;
				return FString();
			}
		}
	}

	// On the game thread no tick comes while this waits: a job before the call, and one the call
	// starts, run here to their end.
	SorvanixWorkQueue::RunToCompletion();
	const TSharedRef<FString> Result = MakeShared<FString>();
	StartHandlerCall(Handler, Body, [Result](FString Answered) { *Result = MoveTemp(Answered); }, RunOf);
	SorvanixWorkQueue::RunToCompletion();
	return MoveTemp(*Result);
}

/*
 * Creates the agent and handles its cross-thread controls. The constructor picks the provider and
 * registers the configured service keys with the scrubber. Abort, callable from any thread, sets
 * the atomic flag, triggers the abort and answer events, and under ProcessLock ends any curl
 * child. The destructor ends the child the same way before it returns the events.
 */
#include "Agent/SorvanixAgent.h"

#include "Math/UnrealMathUtility.h"

#include "Misc/ScopeLock.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Scrub/SorvanixSecretScrub.h"

DEFINE_LOG_CATEGORY(LogSorvanixAgent);

// An invalid pointer gives an empty string.
FString JsonToString(const TSharedPtr<FJsonObject>& Object)
{
	FString Text;
	if (!Object.IsValid())
	{
		return Text;
	}
	TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer =
		TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
	FJsonSerializer::Serialize(Object.ToSharedRef(), Writer);
	return Text;
}

FSorvanixAgent::FSorvanixAgent(FSorvanixModule& InModule, const FSorvanixAgentConfig& InConfig)
	: Module(InModule)
	, Config(InConfig)
	, Provider(MakeProviderForModel(InConfig.Model))
{
	// All three events are manual-reset: a trigger stays set until it is reset, so every waiter
	// sees it.
	CompletionEvent = FPlatformProcess::GetSynchEventFromPool(true);
	AbortEvent = FPlatformProcess::GetSynchEventFromPool(true);
	AnswerEvent = FPlatformProcess::GetSynchEventFromPool(true);
	// Whatever this run's keys end up in (a captured warning, a telemetry record) is scrubbed of them too.
	for (const FString& Key : Config.ServiceKeys())
	{
		SorvanixSecretScrub::RememberSecret(Key);
	}
}

FSorvanixAgent::~FSorvanixAgent()
{
	{
		// Uses the same lock as Abort, so the handle cannot change while it is being ended.
		FScopeLock Lock(&ProcessLock);
		if (CurlProcess.IsValid())
		{
			FPlatformProcess::TerminateProc(CurlProcess, true);
		}
	}
	FPlatformProcess::ReturnSynchEventToPool(CompletionEvent);
	FPlatformProcess::ReturnSynchEventToPool(AbortEvent);
	FPlatformProcess::ReturnSynchEventToPool(AnswerEvent);
	CompletionEvent = nullptr;
	AbortEvent = nullptr;
	AnswerEvent = nullptr;
}

void FSorvanixAgent::Abort()
{
	bAbortRequested.store(true);
	if (AbortEvent)
	{
		AbortEvent->Trigger();
	}
	// Ends an ask_user wait at once.
	if (AnswerEvent)
	{
		AnswerEvent->Trigger();
	}
	FScopeLock Lock(&ProcessLock);
	if (CurlProcess.IsValid())
	{
		FPlatformProcess::TerminateProc(CurlProcess, true);
	}
}

bool FSorvanixAgent::WaitForCompletion(uint32 TimeoutMs)
{
	return CompletionEvent->Wait(TimeoutMs);
}

void FSorvanixAgent::ResetAbortAfterRun()
{
	// Both together: a flag cleared while the event stays triggered would cut the next run's waits short.
	if (AbortEvent)
	{
		AbortEvent->Reset();
	}
	bAbortRequested.store(false);
}

bool FSorvanixAgent::WaitUnlessAborted(double Seconds)
{
	if (bAbortRequested.load())
	{
		return false;
	}
	// Negative seconds become a 0 ms wait; 2.5 s becomes 2500 ms.
	const uint32 Milliseconds = static_cast<uint32>(FMath::Max(0.0, Seconds) * 1000.0);
	if (AbortEvent && AbortEvent->Wait(Milliseconds))
	{
		return false;
	}
	// When the wait times out, the flag is still checked, so an abort that set it between the two
	// checks is not missed.
	return !bAbortRequested.load();
}

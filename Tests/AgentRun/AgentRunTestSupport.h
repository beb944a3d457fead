#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/CriticalSection.h"
#include "HAL/PlatformProcess.h"
#include "Agent/SorvanixAgent.h"
#include "SorvanTestMockModels.h"
#include "SorvanTestTempDir.h"

#include <string>

/** Reaches the agent's private run members. */
class FSorvanixAgentTestAccess
{
public:
	static FProcHandle RunningChild(FSorvanixAgent& Agent);
	static const FSorvanixAgentConfig& Config(const FSorvanixAgent& Agent);
};

TSharedPtr<FJsonObject> ParseObject(const FString& Text);

/** Every event of a run, in order; safe to read while the run sends more. */
class FEventRecorder
{
public:
	FSorvanixAgentEvent Delegate();
	/** The types in order, a run of text_delta or thinking_delta pieces counted once. */
	FString TypeSequence() const;
	/** The JSON of the last event of Type; empty when none came. */
	FString Last(const TCHAR* Type) const;
	TArray<FString> AllJson() const;
	/** The text of every text_delta, joined: the answer as the page was shown it. */
	FString ShownText() const;
	int32 ShownTextLength() const;

private:
	mutable FCriticalSection Lock;
	TArray<TPair<FString, FString>> Events;
	FString Shown;
};

/** The suite's mock model service, started on first use and stopped when the suite ends. */
FSorvanMockModels* MockModels();

/** The requests the mock has recorded, in order. */
TArray<TSharedPtr<FJsonObject>> RecordedRequests();

/** The "messages" of a recorded request's body. */
TArray<TSharedPtr<FJsonValue>> RequestMessages(const TSharedPtr<FJsonObject>& Request);

/** A scratch project for the conversation files, with an agent configuration pointed at the mock. */
class FAgentRunFixture
{
public:
	FAgentRunFixture();
	~FAgentRunFixture();

	bool IsReady() const { return Project.IsValid() && MockModels() != nullptr; }
	FSorvanixAgentConfig MakeConfig() const;
	/** The conversation file's entries, in order. */
	TArray<TSharedPtr<FJsonObject>> Entries(const FString& SessionId) const;
	/** The "type" of every entry, joined by blanks. */
	FString EntryTypes(const FString& SessionId) const;

	static FSorvanixModule& Module();

private:
	FSorvanScopedTempDir Project{ "agentrun" };
};

/** An anthropic_stream reply of one text block. */
std::string TextReply(const char* Text, const char* StopReason = "end_turn", int InputTokens = 10, int OutputTokens = 5);

#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/CaptureOutputDevice.h"
#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixModule.h"
#include "SorvanTestStrings.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <mutex>

/** The agent's private members that these tests drive. */
class FSorvanixAgentTestAccess
{
public:
	static FString ExecuteTool(FSorvanixAgent& Agent, const FString& Name, const TSharedPtr<FJsonObject>& Args)
	{
		return Agent.ExecuteTool(Name, Args);
	}

	static void SetOnEvent(FSorvanixAgent& Agent, FSorvanixAgentEvent OnEvent) { Agent.OnEvent = MoveTemp(OnEvent); }
	static void SetAskUserTimeLimit(FSorvanixAgent& Agent, double Seconds) { Agent.AskUserTimeLimitSeconds = Seconds; }
	static bool IsPlanMode(const FSorvanixAgent& Agent) { return Agent.bPlanMode; }
	static bool IsPlanReady(const FSorvanixAgent& Agent) { return Agent.bPlanReady; }
	static const FString& PlanBody(const FSorvanixAgent& Agent) { return Agent.PlanBody; }
	static const FString& PlanTitle(const FSorvanixAgent& Agent) { return Agent.PlanTitle; }
	static const FString& PlanFilePath(const FSorvanixAgent& Agent) { return Agent.PlanFilePath; }
	static FString PlanReadyEvent(const FSorvanixAgent& Agent) { return Agent.MakePlanReadyEventJson(); }
	static const TArray<TSharedPtr<FJsonValue>>& Todos(const FSorvanixAgent& Agent) { return Agent.Todos; }

	static void LoadConfigFiles(FSorvanixAgent& Agent) { Agent.LoadConfigFiles(); }
	static const FString& SystemPrompt(const FSorvanixAgent& Agent) { return Agent.SystemPrompt; }
	static const TArray<FString>& ConfigWarnings(const FSorvanixAgent& Agent) { return Agent.ConfigWarnings; }
	static const FString& CompactPrompt(const FSorvanixAgent& Agent) { return Agent.CompactPrompt; }
	static const TArray<TSharedPtr<FJsonValue>>& CoreTools(const FSorvanixAgent& Agent) { return Agent.CoreTools; }
	static TMap<FString, TSharedPtr<FJsonValue>>& ExtendedTools(FSorvanixAgent& Agent) { return Agent.ExtendedTools; }

	static void ComposeToolsArray(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		Agent.ComposeToolsArray(Messages);
	}
	static const TArray<TSharedPtr<FJsonValue>>& ActiveTools(const FSorvanixAgent& Agent) { return Agent.ActiveTools; }
	static const TSet<FString>& DiscoveredToolNames(const FSorvanixAgent& Agent) { return Agent.DiscoveredToolNames; }
	static TSet<FString> ExtractDiscoveredToolNames(const FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		return Agent.ExtractDiscoveredToolNames(Messages);
	}
};

namespace AgentToolsTest
{
	/**
	 * Object world and editor once per process: "/Engine/" from the source tree, the project folder a
	 * scratch copy of the sample project whose content is mounted as "/Game/" (tools may save there).
	 */
	void EnsureWorld();

	/** Makes the scratch project the open project again after a test opened another folder. */
	void RestoreProjectDir();

	/** The scratch project folder, with a trailing "/". */
	FString GetProjectDir();

	/** The module every agent of these tests calls. */
	FSorvanixModule& GetModule();

	/** A fresh agent on the test module, its configuration loaded. */
	TUniquePtr<FSorvanixAgent> MakeAgent();

	/** JSON text as an object; null for "null" or text that is no object. */
	TSharedPtr<FJsonObject> ParseObject(const FString& Json);

	/** A tool result's envelope: the text inside "<tool_use_error>" when wrapped, parsed. */
	TSharedPtr<FJsonObject> ParseResult(const FString& Result);

	/** "error"."error_code" of a result, or empty. */
	FString ErrorCode(const FString& Result);

	/** Runs the tool with the arguments given as JSON text ("null": no arguments object). */
	FString Execute(FSorvanixAgent& Agent, const FString& Name, const FString& ArgsJson);

	/** The events an agent sent, in order; filled from whichever thread runs the tool. */
	class FEventLog
	{
	public:
		void Add(const FString& Type, const FString& Json);
		TArray<FString> Types() const;
		TArray<FString> Jsons() const;

	private:
		mutable std::mutex Mutex;
		TArray<FString> EventTypes;
		TArray<FString> EventJsons;
	};

	/** Binds the agent's event callback to Log; the callback may run on another thread. */
	void RecordEvents(FSorvanixAgent& Agent, TSharedRef<FEventLog> Log);

	/** Captures the log lines of the test's lifetime. */
	class FLogLines
	{
	public:
		FLogLines();
		~FLogLines();
		/** Lines of LogSorvanixAgent at Verbosity, in order. */
		TArray<FString> Agent(ELogVerbosity::Type Verbosity) const;

	private:
		FCaptureOutputDevice Device;
	};
}

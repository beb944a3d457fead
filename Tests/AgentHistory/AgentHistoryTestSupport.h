#pragma once

// What every AgentHistory test needs: an agent on an idle module, its private context-budget and
// summary members, and the mock model service for the summary requests.
#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixModule.h"
#include "SorvanTestConversation.h"
#include "SorvanTestMockModels.h"

/** Reaches the agent's private history and summary members. */
class FSorvanixAgentTestAccess
{
public:
	static FSorvanixAgentConfig& Config(FSorvanixAgent& Agent) { return Agent.Config; }
	static FSorvanixTokenStats& Stats(FSorvanixAgent& Agent) { return Agent.TokenStats; }
	static FString& SystemPrompt(FSorvanixAgent& Agent) { return Agent.SystemPrompt; }
	static FString& CompactPrompt(FSorvanixAgent& Agent) { return Agent.CompactPrompt; }
	static int32 EffectiveContextLimit(const FSorvanixAgent& Agent) { return Agent.GetEffectiveContextLimit(); }
	static bool ShouldTrim(const FSorvanixAgent& Agent) { return Agent.ShouldTrimConversation(); }
	static void CompactIfNeeded(FSorvanixAgent& Agent, TArray<TSharedPtr<FJsonValue>>& Messages) { Agent.CompactIfNeeded(Messages); }
	static FString Summarize(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		return Agent.SummarizeConversation(Messages);
	}
	static FAnthropicCallOutcome CallWithRetry(FSorvanixAgent& Agent, const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		return Agent.CallLLMWithRetry(Messages, nullptr, nullptr, nullptr);
	}
};

namespace AgentHistoryTest
{
	/** The history functions need no module services; one idle module serves every test agent. */
	FSorvanixModule& IdleModule();

	/** An agent of the given model; without a compact prompt, so a trim makes no model request. */
	TUniquePtr<FSorvanixAgent> MakeAgent(const FString& Model = TEXT("claude-sonnet-4-20250514"), int32 MaxTokens = 4096);

	/** The suite's mock model service, started on first use and reset; null when it cannot start. */
	FSorvanMockModels* Mock();

	/** An agent that talks to the mock service, with a compact prompt and the run's own settings. */
	TUniquePtr<FSorvanixAgent> MakeMockAgent();

	/** Queues the replies (a JSON array text); false when the service refuses them. */
	bool Script(const char* RepliesJson);

	/** A task and four rounds of one tool call and its 40-character result: 9 messages, 5 groups. */
	TArray<TSharedPtr<FJsonValue>> FourToolRounds();

	/** A reply of the mock service that answers with one text block. */
	std::string TextReply(const std::string& JsonStringText);
}

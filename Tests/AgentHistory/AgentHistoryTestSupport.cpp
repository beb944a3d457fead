/*
 * Supplies what the AgentHistory tests share. A global test environment gives the whole suite one
 * scratch project directory, set before the first test and removed after the last, and one static
 * idle module backs every agent. Agents are built either plain, with only a model and max tokens,
 * or pointed at the shared mock model service with a key, thinking on, no retries and preset
 * system and compact prompts. Mock() resets the shared service on every call, so a test takes it
 * before Script queues replies.
 */
#include "AgentHistoryTestSupport.h"

#include "Misc/Paths.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>

namespace AgentHistoryTest
{
	namespace
	{
		/** The model call writes its request file under the project; the suite gets a scratch project. */
		class FSuiteEnvironment : public ::testing::Environment
		{
		public:
			void SetUp() override
			{
				ProjectDir = SorvanTestTempDir::MakeUnique("AgentHistoryTests");
				FPaths::SetProjectDir(FString(UTF8_TO_TCHAR(ProjectDir.c_str())) + TEXT("/"));
			}

			void TearDown() override { SorvanTestTempDir::RemoveTree(ProjectDir); }

			std::string ProjectDir;
		};

		// Registered from a static initializer, so it is in place before the tests run; gtest owns
		// and deletes the environment.
		FSuiteEnvironment* const Environment =
			static_cast<FSuiteEnvironment*>(::testing::AddGlobalTestEnvironment(new FSuiteEnvironment()));
	}

	FSorvanixModule& IdleModule()
	{
		static FSorvanixModule Module;
		return Module;
	}

	TUniquePtr<FSorvanixAgent> MakeAgent(const FString& Model, int32 MaxTokens)
	{
		FSorvanixAgentConfig Config;
		Config.Model = Model;
		Config.MaxTokens = MaxTokens;
		return MakeUnique<FSorvanixAgent>(IdleModule(), Config);
	}

	FSorvanMockModels* Mock()
	{
		FSorvanMockModels* Service = FSorvanMockModels::Shared();
		if (Service)
		{
			Service->Reset();
		}
		return Service;
	}

	TUniquePtr<FSorvanixAgent> MakeMockAgent()
	{
		FSorvanixAgentConfig Config;
		Config.Model = TEXT("claude-sonnet-4-6");
		// An empty base URL when the service could not start.
		Config.ApiBaseUrl = FSorvanMockModels::Shared() ? FSorvanMockModels::Shared()->BaseUrl() : FString();
		Config.AnthropicApiKey = TEXT("sk-test-history");
		Config.MaxTokens = 16384;
		Config.ThinkingMode = EThinkingMode::Enabled;
		Config.MaxRetries = 0;
		TUniquePtr<FSorvanixAgent> Agent = MakeUnique<FSorvanixAgent>(IdleModule(), Config);
		FSorvanixAgentTestAccess::SystemPrompt(*Agent) = TEXT("## Identity\nThe run's own prompt.");
		FSorvanixAgentTestAccess::CompactPrompt(*Agent) = TEXT("Summarise the editing session.");
		return Agent;
	}

	bool Script(const char* RepliesJson)
	{
		return FSorvanMockModels::Shared() && FSorvanMockModels::Shared()->Script(RepliesJson);
	}

	TArray<TSharedPtr<FJsonValue>> FourToolRounds()
	{
		std::string Text = "[{'role':'user','content':'task'}";
		for (const char* Id : { "a", "b", "c", "d" })
		{
			// Each round is one call and a 40-character result, giving 1 + 4 × 2 = 9 messages.
			Text += std::string(",{'role':'assistant','content':[{'type':'tool_use','id':'") + Id + "','name':'read_blueprint','input':{}}]}";
			Text += std::string(",{'role':'user','content':[{'type':'tool_result','tool_use_id':'") + Id
				+ "','content':'0123456789012345678901234567890123456789'}]}";
		}
		return SorvanTestConversation::FromText((Text + "]").c_str());
	}

	std::string TextReply(const std::string& JsonStringText)
	{
		// JsonStringText is pasted in raw, so it must already be a quoted JSON string.
		return "{\"kind\":\"anthropic_stream\",\"blocks\":[{\"type\":\"text\",\"text\":" + JsonStringText
			+ "}],\"usage\":{\"input_tokens\":900,\"output_tokens\":120}}";
	}
}

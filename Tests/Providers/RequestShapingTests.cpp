// How thinking, temperature and effort settings become body keys and beta names, model by model.

#include "Agent/SorvanixAgent.h"
#include "ProvidersTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	// What one shaping call produced: the body's members apart from "model", as compact JSON, the
	// two flags the shaper set, and the beta header built from those flags.
	struct FShapeResult
	{
		std::string Keys;
		bool bThinking = false;
		bool bEffort = false;
		std::string Beta;
	};

	// The defaults (medium effort, 4096 output tokens, a 10000-token budget, temperature 0.5) are
	// the values the expected strings in the tables below assume.
	FShapeResult Shape(const char* Model, EThinkingMode Mode, EEffortLevel Effort = EEffortLevel::Medium, int32 MaxTokens = 4096,
		int32 Budget = 10000, float Temperature = 0.5f)
	{
		FSorvanixAgentConfig Config;
		Config.Model = Model;
		Config.ThinkingMode = Mode;
		Config.EffortLevel = Effort;
		Config.MaxTokens = MaxTokens;
		Config.ThinkingBudgetTokens = Budget;
		Config.Temperature = Temperature;
		TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetStringField(TEXT("model"), Config.Model);
		FShapeResult Result;
		// Decides the thinking, temperature and effort members, and reports through the two flags
		// whether thinking and effort were written.
		FSorvanixAgent::ApplyModelRequestShape(Body, Config, Result.bThinking, Result.bEffort);
		// "model" is removed so that the expected strings list only what the shaper added.
		Body->RemoveField(TEXT("model"));
		Result.Keys = Compact(Body);
		// The header gets the flags the shaper actually set, not the requested mode, so a request
		// that fell back to no thinking also drops the thinking beta.
		Result.Beta = ToUtf8(FSorvanixAgent::BuildAnthropicBetaHeader(Config, Result.bThinking, Result.bEffort));
		return Result;
	}

	constexpr const char* Adaptive = R"("thinking":{"type":"adaptive"})";
	constexpr const char* Summarized = R"("thinking":{"type":"adaptive","display":"summarized"})";
	// Budget 10000 capped to one below the default 4096 max_tokens: 4096 - 1 = 4095.
	constexpr const char* BudgetCapped = R"("thinking":{"type":"enabled","budget_tokens":4095})";
	constexpr const char* Temp = R"("temperature":0.5)";
	// The beta names joined by a comma, interleaved thinking first and effort second.
	constexpr const char* Both = "interleaved-thinking-2025-05-14,effort-2025-11-24";

	std::string Join(std::initializer_list<std::string> Parts)
	{
		// Empty parts are skipped, so Join({ "", Temp }) gives {"temperature":0.5} with no stray
		// comma.
		std::string Out = "{";
		bool bFirst = true;
		for (const std::string& Part : Parts)
		{
			if (!Part.empty())
			{
				Out += (bFirst ? "" : ",") + Part;
				bFirst = false;
			}
		}
		return Out + "}";
	}

	std::string Effort(const char* Word)
	{
		return std::string(R"("output_config":{"effort":")") + Word + "\"}";
	}

	TEST(RequestShaping, FamiliesByThinkingMode)
	{
		struct FCase
		{
			const char* Model;
			EThinkingMode Mode;
			std::string Body;
			std::string Beta;
		};
		// Covers each model family against each mode: some families always send summarized
		// adaptive thinking, some take a budget, some take only temperature. The upper-case row
		// shows that names are matched without regard to case, and the dated suffix row shows that
		// a dated name gets its family's shape.
		const FCase Cases[] = {
			{ "claude-mythos-5", EThinkingMode::Disabled, Join({ Summarized, Effort("medium") }), "" },
			{ "claude-mythos-5", EThinkingMode::Enabled, Join({ Summarized, Effort("medium") }), "" },
			{ "claude-opus-4-8", EThinkingMode::Disabled, Join({ Effort("medium") }), "" },
			{ "claude-opus-4-7", EThinkingMode::Enabled, Join({ Summarized, Effort("medium") }), "" },
			{ "claude-opus-4-7", EThinkingMode::Adaptive, Join({ Summarized, Effort("medium") }), "" },
			{ "claude-opus-4-6", EThinkingMode::Disabled, Join({ Temp, Effort("medium") }), "effort-2025-11-24" },
			{ "claude-opus-4-6", EThinkingMode::Enabled, Join({ BudgetCapped, Effort("medium") }), Both },
			{ "claude-sonnet-4-6", EThinkingMode::Adaptive, Join({ Adaptive, Effort("medium") }), Both },
			{ "CLAUDE-SONNET-4-6", EThinkingMode::Adaptive, Join({ Adaptive, Effort("medium") }), Both },
			{ "claude-3-opus-20240229", EThinkingMode::Adaptive, Join({ Temp }), "" },
			{ "claude-3-5-sonnet-20241022", EThinkingMode::Enabled, Join({ Temp }), "" },
			{ "MiniMax-M3", EThinkingMode::Disabled, Join({ Temp }), "" },
			{ "MiniMax-M3", EThinkingMode::Enabled, Join({ Adaptive }), "" },
			{ "MiniMax-M3", EThinkingMode::Adaptive, Join({ Adaptive }), "" },
			{ "MiniMax-M2.7", EThinkingMode::Adaptive, Join({ Temp }), "" },
			{ "claude-sonnet-4-5", EThinkingMode::Adaptive, Join({ BudgetCapped }), "interleaved-thinking-2025-05-14" },
			{ "claude-sonnet-4-5", EThinkingMode::Disabled, Join({ Temp }), "" },
			{ "some-unlisted-model", EThinkingMode::Enabled, Join({ BudgetCapped }), "interleaved-thinking-2025-05-14" },
			{ "claude-mythos-5-20270101", EThinkingMode::Disabled, Join({ Summarized, Effort("medium") }), "" },
		};
		for (const FCase& Case : Cases)
		{
			const FShapeResult Result = Shape(Case.Model, Case.Mode);
			// The mode is printed as its number, because the enum has no string form here.
			SCOPED_TRACE(std::string(Case.Model) + " mode " + std::to_string(static_cast<int>(Case.Mode)));
			EXPECT_EQ(Result.Keys, Case.Body);
			// The flags must agree with the body, so a test can rely on either of them.
			EXPECT_EQ(Result.bThinking, Case.Body.find("\"thinking\"") != std::string::npos);
			EXPECT_EQ(Result.bEffort, Case.Body.find("output_config") != std::string::npos);
			EXPECT_EQ(Result.Beta, Case.Beta);
		}
	}

	TEST(RequestShaping, ExtendedEffortLevelsDowngradeWhereUnsupported)
	{
		struct FCase
		{
			const char* Model;
			EEffortLevel Level;
			const char* Word;
		};
		const FCase Cases[] = {
			{ "claude-opus-4-7", EEffortLevel::XHigh, "xhigh" }, { "claude-opus-4-8", EEffortLevel::Max, "max" },
			{ "claude-mythos-5", EEffortLevel::Max, "max" }, { "claude-opus-4-6", EEffortLevel::XHigh, "high" },
			{ "claude-sonnet-4-6", EEffortLevel::Max, "high" }, { "claude-sonnet-4-6", EEffortLevel::Low, "low" },
		};
		FLogCategoryBase& Category = LogSorvanixAgent;
		// Verbose is needed for the downgrade messages to reach the capture; it is set back at the
		// end, and because a failed EXPECT does not return, the reset always runs.
		Category.SetVerbosity(ELogVerbosity::Verbose);
		FLogCapture Log;
		for (const FCase& Case : Cases)
		{
			const FShapeResult Result = Shape(Case.Model, EThinkingMode::Disabled, Case.Level);
			// Effort is written even when downgraded, so bEffort holds in every row; unsupported
			// levels become "high".
			EXPECT_NE(Result.Keys.find(Effort(Case.Word)), std::string::npos) << Case.Model << " " << Result.Keys;
			EXPECT_TRUE(Result.bEffort);
		}
		EXPECT_EQ(Log.Count(TEXT("Model 'claude-opus-4-6' does not support effort level 'xhigh'; downgrading to 'high'")), 1);
		EXPECT_EQ(Log.Count(TEXT("Model 'claude-sonnet-4-6' does not support effort level 'max'; downgrading to 'high'")), 1);
		// Only the two downgrading rows log, so supported levels such as xhigh on the first row
		// write nothing.
		EXPECT_EQ(Log.Count(TEXT("downgrading")), 2);
		Category.SetVerbosity(ELogVerbosity::Log);
	}

	TEST(RequestShaping, BudgetFollowsOutputLimitWithAFloor)
	{
		// The service takes budgets from 1024 up to one below max_tokens: a small budget is raised to
		// 1024, and where no budget fits under max_tokens the request goes without thinking (and, for
		// a model that takes it, with its temperature) rather than with a body the service refuses.
		struct FCase
		{
			const char* Model;
			int32 MaxTokens;
			int32 Budget;
			std::string Body;
		};
		// Traces: 16384 leaves room for 10000; at 4096 the budget becomes 4095; a budget of 200
		// rises to 1024; at 1025 the budget is 1025 - 1 = 1024, exactly the floor; at 1024 the
		// largest budget would be 1023, below the floor, so thinking is dropped and temperature
		// returns; 500 with budget 200 also has no room.
		const FCase Cases[] = {
			{ "claude-opus-4-6", 16384, 10000, Join({ R"("thinking":{"type":"enabled","budget_tokens":10000})", Effort("medium") }) },
			{ "claude-opus-4-6", 4096, 10000, Join({ BudgetCapped, Effort("medium") }) },
			{ "claude-sonnet-4-5", 8000, 200, Join({ R"("thinking":{"type":"enabled","budget_tokens":1024})" }) },
			{ "claude-opus-4-6", 1025, 10000, Join({ R"("thinking":{"type":"enabled","budget_tokens":1024})", Effort("medium") }) },
			{ "claude-opus-4-6", 1024, 10000, Join({ Temp, Effort("medium") }) },
			{ "claude-opus-4-6", 1000, 10000, Join({ Temp, Effort("medium") }) },
			{ "claude-sonnet-4-5", 500, 200, Join({ Temp }) },
		};
		for (const FCase& Case : Cases)
		{
			const FShapeResult Result = Shape(Case.Model, EThinkingMode::Enabled, EEffortLevel::Medium, Case.MaxTokens, Case.Budget);
			EXPECT_EQ(Result.Keys, Case.Body) << Case.Model << " max_tokens " << Case.MaxTokens;
			EXPECT_EQ(Result.bThinking, Case.Body.find("\"thinking\"") != std::string::npos) << Case.MaxTokens;
		}
	}

	TEST(RequestShaping, BetaHeaderMatrix)
	{
		struct FCase
		{
			const char* Model;
			bool bThinking;
			bool bEffort;
			const char* Beta;
		};
		// The flags are given directly here, so this table checks the header alone: some families
		// never take betas, while others take each name only for its own flag.
		const FCase Cases[] = {
			{ "claude-opus-4-6", true, true, Both }, { "claude-opus-4-6", true, false, "interleaved-thinking-2025-05-14" },
			{ "claude-sonnet-4-6", false, true, "effort-2025-11-24" }, { "claude-sonnet-4-6", false, false, "" },
			{ "claude-opus-4-7", true, true, "" }, { "claude-opus-4-8", true, true, "" }, { "claude-mythos-5", true, true, "" },
			{ "claude-3-opus-20240229", true, true, "effort-2025-11-24" }, { "MiniMax-M3", true, false, "" },
		};
		for (const FCase& Case : Cases)
		{
			FSorvanixAgentConfig Config;
			Config.Model = Case.Model;
			EXPECT_EQ(ToUtf8(FSorvanixAgent::BuildAnthropicBetaHeader(Config, Case.bThinking, Case.bEffort)), Case.Beta)
				<< Case.Model << " " << Case.bThinking << Case.bEffort;
		}
	}

	TEST(RequestShaping, FallbackIsLoggedOnlyForBudgetRequestsOnAdaptiveOnlyModels)
	{
		FLogCategoryBase& Category = LogSorvanixAgent;
		Category.SetVerbosity(ELogVerbosity::Verbose);
		FLogCapture Log;
		// An adaptive-only model asked for budget thinking logs one fallback; a budget model asked
		// for adaptive switches silently, which the total of exactly one fallback proves.
		Shape("claude-opus-4-7", EThinkingMode::Enabled);
		Shape("claude-sonnet-4-5", EThinkingMode::Adaptive);
		EXPECT_EQ(Log.Count(TEXT("Model 'claude-opus-4-7' does not support extended thinking; falling back to adaptive thinking")), 1);
		EXPECT_EQ(Log.Count(TEXT("falling back")), 1);
		Category.SetVerbosity(ELogVerbosity::Log);
	}
}

// The model registry tables: aliases, canonical ids, picker rows, context limits, prices, display
// names, capability predicates and the effort and thinking words.

#include "Agent/SorvanixAgent.h"
#include "ProvidersTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	// A name passed in and the string expected back. Both the alias table and the display-name
	// table use it.
	struct FAliasCase
	{
		const char* Name;
		const char* Expected;
	};

	TEST(ModelRegistry, ResolvesAliasesAndCanonicalIds)
	{
		// Aliases are trimmed and matched without regard to case, and several aliases and older
		// ids move forward to a newer id. Full ids match without regard to case but are never
		// trimmed, so a full id with a leading or trailing blank is unknown. Unknown names resolve
		// to an empty string.
		const FAliasCase Cases[] = {
			{ "opus", "claude-opus-4-8" }, { "  OPUS ", "claude-opus-4-8" }, { "opus-4-8", "claude-opus-4-8" },
			{ "opus-4-7", "claude-opus-4-7" }, { "opus-4-6", "claude-opus-4-6" }, { "opus-1m", "claude-opus-4-6" },
			{ "mythos", "claude-mythos-5" }, { "mythos-5", "claude-mythos-5" }, { "sonnet", "claude-sonnet-4-6" },
			{ "sonnet-1m", "claude-sonnet-4-6" }, { "haiku", "claude-haiku-4-5-20251001" },
			{ "codex", "gpt-5.5-codex" }, { "CODEX", "gpt-5.5-codex" }, { "gpt-5.3-codex", "gpt-5.5-codex" },
			{ "GPT-5.3-Codex", "gpt-5.5-codex" }, { "codex-5.4", "gpt-5.4-codex" }, { "codex-mini", "gpt-5.4-mini-codex" },
			{ "codex-spark", "gpt-5.3-codex-spark" }, { "gpt-5.4-codex", "gpt-5.4-codex" },
			{ "gpt-5.3-codex-spark", "gpt-5.3-codex-spark" }, { "gpt5", "gpt-5" }, { "gpt5-mini", "gpt-5-mini" },
			{ "gpt5-nano", "gpt-5-nano" }, { "gpt5.4", "gpt-5.4" }, { "gpt5.5", "gpt-5.5" }, { "gpt-5", "gpt-5" },
			{ "o3", "o3" }, { "O4-Mini", "o4-mini" }, { "minimax", "MiniMax-M3" }, { "m3", "MiniMax-M3" },
			{ "minimax-m3", "MiniMax-M3" }, { "MINIMAX-M3", "MiniMax-M3" }, { "m2.7", "MiniMax-M2.7" },
			{ "minimax-m2.7", "MiniMax-M2.7" }, { "MINIMAX-M2.7", "MiniMax-M2.7" },
			{ "minimax-m2.7-highspeed", "MiniMax-M2.7-highspeed" }, { "Claude-Opus-4-6", "claude-opus-4-6" },
			{ "claude-3-haiku-20240307", "claude-3-haiku-20240307" },
			// Unknown names and full ids with blanks or suffixes stay unknown.
			{ "minimax-m2.5", "" }, { "minimax-m2.1", "" }, { "minimax-m2", "" }, { " claude-opus-4-6", "" },
			{ "gpt-5 ", "" }, { "claude-opus-4-6-1m", "" }, { "", "" }, { "   ", "" }, { "gpt-5.5-preview", "" },
		};
		for (const FAliasCase& Case : Cases)
		{
			// The name is printed in quotes so that blanks show up in a failure.
			EXPECT_EQ(ToUtf8(FSorvanixAgent::ResolveModelAlias(FString(Case.Name))), Case.Expected) << "name '" << Case.Name << "'";
		}
	}

	TEST(ModelRegistry, ResolvingAnUnknownNameLogsNothingOfAContextWindow)
	{
		// A name that is refused is used with no window at all; its callers log the refusal.
		FLogCapture Log;
		FSorvanixAgent::ResolveModelAlias(TEXT("some-future-model"));
		FSorvanixAgent::ResolveModelAlias(TEXT(""));
		FSorvanixAgent::ResolveModelAlias(TEXT("gpt-5.5-preview"));
		FSorvanixAgent::ResolveModelAlias(TEXT("opus"));
		EXPECT_EQ(Log.Count(TEXT("Unknown model")), 0) << ToUtf8(Log.AllText());

		// Asked directly, the look-up still says which window it assumes.
		EXPECT_EQ(FSorvanixAgent::GetModelContextLimit(TEXT("some-future-model")), 200000);
		// GetModelContextLimit, by contrast, logs the 200000 it assumes, and exactly once per
		// call.
		EXPECT_EQ(Log.Count(TEXT("Unknown model 'some-future-model', assuming 200K context window")), 1);
	}

	TEST(ModelRegistry, PickerRowsAreExactAndConsistent)
	{
		struct FRow
		{
			const char* Alias;
			const char* ModelId;
			const char* DisplayName;
			int32 Window;
			const char* Tier;
			const char* Effort;
		};
		// This is the full picker in display order. Rows are compared by index, so inserting a row
		// shifts every row after it.
		const FRow Expected[] = {
			{ "opus", "claude-opus-4-8", "Opus 4.8", 1000000, "premium", "xhigh" },
			{ "gpt5.5", "gpt-5.5", "GPT-5.5", 1050000, "premium", "high" },
			{ "minimax", "MiniMax-M3", "MiniMax M3", 1000000, "premium", "" },
			{ "codex", "gpt-5.5-codex", "GPT-5.5 (Codex)", 1050000, "codex", "high" },
			{ "codex-5.4", "gpt-5.4-codex", "GPT-5.4 (Codex)", 1050000, "codex", "" },
			{ "codex-mini", "gpt-5.4-mini-codex", "GPT-5.4 Mini (Codex)", 400000, "codex", "" },
			{ "codex-spark", "gpt-5.3-codex-spark", "Codex Spark", 272000, "codex", "" },
			{ "gpt5.4", "gpt-5.4", "GPT-5.4", 1050000, "standard", "" },
			{ "sonnet", "claude-sonnet-4-6", "Sonnet 4.6", 1000000, "standard", "" },
			{ "minimax-m2.7", "MiniMax-M2.7", "MiniMax M2.7", 204800, "standard", "" },
			{ "gpt5", "gpt-5", "GPT-5", 400000, "standard", "" },
			{ "gpt5-mini", "gpt-5-mini", "GPT-5 Mini", 400000, "fast", "" },
			{ "haiku", "claude-haiku-4-5-20251001", "Haiku 4.5", 200000, "fast", "" },
		};
		const TArray<FSorvanixAgent::FModelAliasInfo> Rows = FSorvanixAgent::GetAvailableModels();
		// A count mismatch stops the test here, before the index loop could read past the end of
		// Expected.
		ASSERT_EQ(Rows.Num(), static_cast<int32>(UE_ARRAY_COUNT(Expected)));
		for (int32 Index = 0; Index < Rows.Num(); ++Index)
		{
			const FSorvanixAgent::FModelAliasInfo& Row = Rows[Index];
			SCOPED_TRACE(Index);
			EXPECT_EQ(ToUtf8(Row.Alias), Expected[Index].Alias);
			EXPECT_EQ(ToUtf8(Row.ModelId), Expected[Index].ModelId);
			EXPECT_EQ(ToUtf8(Row.DisplayName), Expected[Index].DisplayName);
			EXPECT_EQ(Row.ContextWindow, Expected[Index].Window);
			EXPECT_EQ(ToUtf8(Row.Tier), Expected[Index].Tier);
			// Only three rows recommend an effort level; the rest expect an empty string.
			EXPECT_EQ(ToUtf8(Row.RecommendedEffort), Expected[Index].Effort);
			// The three tables agree with the picker.
			EXPECT_EQ(ToUtf8(FSorvanixAgent::ResolveModelAlias(Row.Alias)), ToUtf8(Row.ModelId));
			EXPECT_EQ(FSorvanixAgent::GetModelContextLimit(Row.ModelId), Row.ContextWindow);
			EXPECT_EQ(ToUtf8(FSorvanixAgent::GetModelDisplayName(Row.ModelId)), ToUtf8(Row.DisplayName));
		}
		// The test expects the dev models to be visible, and the row count above assumes that.
		EXPECT_TRUE(FSorvanixAgent::AreDevModelsVisible());
	}

	TEST(ModelRegistry, ContextLimits)
	{
		struct FCase
		{
			const char* Id;
			int32 Tokens;
		};
		// Ids match without regard to case and also with a dated suffix, which keeps the family's
		// window. A -1m suffix forces 1000000, even below a family's 1050000 (gpt-5.5 gives
		// 1050000, gpt-5.5-1m gives 1000000). An id that is only a family prefix, an unresolved
		// alias like "opus" and the empty string all fall back to 200000.
		const FCase Cases[] = {
			{ "gpt-5.5", 1050000 }, { "gpt-5.4", 1050000 }, { "gpt-5.4-mini", 400000 }, { "GPT-5.4-MINI", 400000 },
			{ "gpt-5.4-nano", 400000 }, { "gpt-5", 400000 }, { "gpt-5-mini", 400000 }, { "gpt-5-nano", 400000 },
			{ "o3", 200000 }, { "o4-mini", 200000 }, { "o4-mini-2025", 200000 }, { "claude-opus-4-6", 1000000 },
			{ "claude-opus-4-7", 1000000 }, { "claude-opus-4-8", 1000000 }, { "claude-mythos-5", 1000000 },
			{ "claude-sonnet-4-20250514", 200000 }, { "claude-haiku-4-5-20251001", 200000 },
			{ "gpt-5.5-20260101", 1050000 }, { "gpt-5.3-codex-spark", 272000 }, { "gpt-5.4-mini-codex", 400000 },
			{ "gpt-5.5-codex", 1050000 }, { "claude-sonnet-4-20250514-1m", 1000000 }, { "gpt-5.5-1m", 1000000 },
			{ "GPT-5.5-1M", 1000000 }, { "minimax-m3", 1000000 }, { "MiniMax-M2.7", 204800 },
			{ "MiniMax-M2.7-highspeed", 204800 }, { "claude-opus-4", 200000 }, { "some-future-model", 200000 },
			{ "opus", 200000 }, { "", 200000 },
		};
		for (const FCase& Case : Cases)
		{
			EXPECT_EQ(FSorvanixAgent::GetModelContextLimit(FString(Case.Id)), Case.Tokens) << Case.Id;
		}
	}

	TEST(ModelRegistry, PricesWithAndWithoutFastMode)
	{
		struct FCase
		{
			const char* Id;
			bool bFast;
			double Input, Output, CacheRead, CacheWrite;
		};
		// Prices are per million tokens. The fast flag affects some ids and not others. For one
		// id, fast means six times the price (input 5 → 30, output 25 → 150). For another it means
		// double (5 → 10), and some ignore it. The OpenAI-format rows have a cache-write price of
		// 0. Unknown and empty ids get 3/15/0.3/3.75 whether fast or not.
		const FCase Cases[] = {
			{ "claude-opus-4-6", false, 5, 25, 0.5, 6.25 }, { "claude-opus-4-6", true, 30, 150, 3, 37.5 },
			{ "claude-opus-4-8", false, 5, 25, 0.5, 6.25 }, { "claude-opus-4-8", true, 10, 50, 1, 12.5 },
			{ "claude-opus-4-7", true, 5, 25, 0.5, 6.25 }, { "claude-mythos-5", false, 10, 50, 1, 12.5 },
			{ "claude-mythos-5", true, 10, 50, 1, 12.5 }, { "claude-opus-4-20250514", false, 15, 75, 1.5, 18.75 },
			{ "claude-opus-4-5", true, 15, 75, 1.5, 18.75 }, { "claude-sonnet-4-6", true, 3, 15, 0.3, 3.75 },
			{ "claude-haiku-4-5-20251001", false, 1, 5, 0.1, 1.25 }, { "claude-3-haiku-20240307", false, 1, 5, 0.1, 1.25 },
			{ "claude-3-opus-20240229", false, 3, 15, 0.3, 3.75 }, { "gpt-5.5", false, 5, 30, 0.5, 0 },
			{ "gpt-5.5", true, 12.5, 75, 1.25, 0 }, { "gpt-5.5-codex", true, 12.5, 75, 1.25, 0 },
			{ "gpt-5.4", false, 2.5, 15, 0.25, 0 }, { "gpt-5.4", true, 5, 30, 0.5, 0 }, { "gpt-5.4-codex", true, 5, 30, 0.5, 0 },
			{ "gpt-5.4-mini", false, 0.75, 4.5, 0.075, 0 }, { "gpt-5.4-mini", true, 1.5, 9, 0.15, 0 },
			{ "gpt-5.4-mini-codex", true, 1.5, 9, 0.15, 0 }, { "gpt-5.4-nano", true, 0.75, 4.5, 0.075, 0 },
			{ "gpt-5-mini", false, 0.25, 2, 0.025, 0 }, { "gpt-5-nano", true, 0.25, 2, 0.025, 0 },
			{ "gpt-5", true, 1.25, 10, 0.125, 0 }, { "gpt-5.3-codex-spark", true, 1.25, 10, 0.125, 0 },
			{ "o3-mini", false, 1.25, 10, 0.125, 0 }, { "o4-mini", false, 1.25, 10, 0.125, 0 },
			{ "MiniMax-M3", true, 0.3, 1.2, 0.06, 0 }, { "MiniMax-M2.7", false, 0.3, 1.2, 0.06, 0.375 },
			{ "MiniMax-M2.7", true, 0.6, 2.4, 0.06, 0.375 }, { "MiniMax-M2.7-highspeed", false, 0.6, 2.4, 0.06, 0.375 },
			{ "some-future-model", true, 3, 15, 0.3, 3.75 }, { "", false, 3, 15, 0.3, 3.75 },
		};
		for (const FCase& Case : Cases)
		{
			const FModelCost Cost = FSorvanixAgent::GetModelCost(FString(Case.Id), Case.bFast);
			// The trace adds " fast" so the two rows for one id can be told apart.
			SCOPED_TRACE(std::string(Case.Id) + (Case.bFast ? " fast" : ""));
			EXPECT_DOUBLE_EQ(Cost.InputPerMillion, Case.Input);
			EXPECT_DOUBLE_EQ(Cost.OutputPerMillion, Case.Output);
			EXPECT_DOUBLE_EQ(Cost.CacheReadPerMillion, Case.CacheRead);
			EXPECT_DOUBLE_EQ(Cost.CacheWritePerMillion, Case.CacheWrite);
		}
	}

	TEST(ModelRegistry, DisplayNames)
	{
		// Known families get a readable name, and dated or "-0" suffixes drop out of it ("Opus
		// 4"). An unknown id comes back unchanged, case included. So "O3", "My-Model" and the
		// empty string stay as they are, while lower-case "o3" gets its own entry.
		const FAliasCase Cases[] = {
			{ "claude-mythos-5", "Mythos 5" }, { "claude-opus-4-8", "Opus 4.8" }, { "claude-opus-4-7", "Opus 4.7" },
			{ "claude-opus-4-6", "Opus 4.6" }, { "claude-opus-4-5-20251101", "Opus 4.5" }, { "claude-opus-4-1", "Opus 4.1" },
			{ "claude-opus-4-0", "Opus 4" }, { "claude-opus-4-20250514", "Opus 4" }, { "claude-sonnet-4-6", "Sonnet 4.6" },
			{ "claude-sonnet-4-5", "Sonnet 4.5" }, { "claude-sonnet-4-0", "Sonnet 4" }, { "claude-haiku-4-5", "Haiku 4.5" },
			{ "claude-3-opus-20240229", "Opus 3" }, { "claude-3-5-sonnet-20241022", "Sonnet 3.5" },
			{ "claude-3-5-haiku-20241022", "Haiku 3.5" }, { "gpt-5.5-codex", "GPT-5.5 (Codex)" },
			{ "gpt-5.4-mini-codex", "GPT-5.4 Mini (Codex)" }, { "gpt-5.4-codex", "GPT-5.4 (Codex)" },
			{ "gpt-5.3-codex-spark", "Codex Spark" }, { "gpt-5.3-codex", "Codex" }, { "gpt-5.5", "GPT-5.5" },
			{ "gpt-5.4-mini", "GPT-5.4 Mini" }, { "gpt-5.4-nano", "GPT-5.4 Mini" }, { "gpt-5.4", "GPT-5.4" },
			{ "gpt-5-mini", "GPT-5 Mini" }, { "gpt-5-nano", "GPT-5 Mini" }, { "gpt-5", "GPT-5" },
			{ "MiniMax-M3", "MiniMax M3" }, { "minimax-m2.7-highspeed", "MiniMax M2.7 Highspeed" },
			{ "MiniMax-M2.7", "MiniMax M2.7" }, { "o3", "o3" }, { "O3", "O3" }, { "o4-mini", "o4-mini" },
			{ "My-Model", "My-Model" }, { "", "" },
		};
		for (const FAliasCase& Case : Cases)
		{
			EXPECT_EQ(ToUtf8(FSorvanixAgent::GetModelDisplayName(FString(Case.Name))), Case.Expected) << Case.Name;
		}
	}

	TEST(ModelRegistry, CapabilityPredicatesByFamily)
	{
		// Columns: thinking, adaptive, extended thinking, legacy betas, sampling, effort, extended
		// effort, fast mode, mid-conversation system.
		struct FCase
		{
			const char* Id;
			const char* Answers;
		};
		// Each answer has one character per predicate, in the order of Predicates: Y for true and
		// . for false. For example, "YYYYYY.Y." means every capability except extended effort
		// levels and a mid-conversation system message. Ids are matched without regard to case but
		// are not trimmed. A leading blank, a "provider/" prefix, an alias or an empty id all get
		// the fallback "Y.YYY....".
		const FCase Cases[] = {
			{ "claude-mythos-5", "YY...YY.." }, { "claude-opus-4-8", "YY...YYYY" }, { "CLAUDE-OPUS-4-8", "YY...YYYY" },
			{ "claude-opus-4-7", "YY...YY.." }, { "claude-opus-4-6", "YYYYYY.Y." }, { "claude-opus-4-6-20260101", "YYYYYY.Y." },
			{ "claude-sonnet-4-6", "YYYYYY..." }, { "claude-3-opus-20240229", "....Y...." },
			{ "claude-3-5-sonnet-20241022", "....Y...." }, { "MiniMax-M3", "YY..Y...." }, { "minimax-m3", "YY..Y...." },
			{ "MiniMax-M2.7", "....Y..Y." }, { "MiniMax-M2.7-highspeed", "....Y..Y." }, { "MiniMax-M2.5", "....Y...." },
			{ "minimax-opus-4-7", ".Y..Y...." }, { "gpt-5.5-codex", "Y.YYY...." }, { "gpt-5.3-codex-spark", "Y.YYY...." },
			{ "gpt-5.4-nano", "Y.YYY...." }, { "gpt-5.5", "Y.YYY..Y." }, { "gpt-5.4", "Y.YYY..Y." }, { "gpt-5.4-mini", "Y.YYY..Y." },
			{ "gpt-5", "Y.YYY...." }, { "o3", "Y.YYY...." }, { "claude-haiku-4-5-20251001", "Y.YYY...." },
			{ "claude-sonnet-4-20250514", "Y.YYY...." }, { "", "Y.YYY...." }, { "opus", "Y.YYY...." },
			{ " MiniMax-M3", "Y.YYY...." }, { "provider/MiniMax-M3", "Y.YYY...." },
		};
		using FPredicate = bool (*)(const FString&);
		// The order here must match both the column comment above and every answer string.
		const FPredicate Predicates[] = {
			&FSorvanixAgent::ModelSupportsThinking, &FSorvanixAgent::ModelSupportsAdaptiveThinking,
			&FSorvanixAgent::ModelSupportsExtendedThinking, &FSorvanixAgent::ModelNeedsLegacyThinkingBetas,
			&FSorvanixAgent::ModelAcceptsSamplingParams, &FSorvanixAgent::ModelSupportsEffort,
			&FSorvanixAgent::ModelSupportsExtendedEffortLevels, &FSorvanixAgent::ModelSupportsFastMode,
			&FSorvanixAgent::ModelSupportsMidConversationSystem,
		};
		for (const FCase& Case : Cases)
		{
			std::string Actual;
			for (FPredicate Predicate : Predicates)
			{
				Actual += Predicate(FString(Case.Id)) ? 'Y' : '.';
			}
			EXPECT_EQ(Actual, Case.Answers) << Case.Id;
		}
	}

	TEST(ModelRegistry, SystemMessage)
	{
		// The system message has exactly role and then content. Empty text is kept as an empty
		// string, not dropped.
		EXPECT_EQ(ToUtf8(JsonToString(FSorvanixAgent::MakeSystemMessage(TEXT("Always include type annotations."))->AsObject())),
			R"({"role":"system","content":"Always include type annotations."})");
		EXPECT_EQ(ToUtf8(JsonToString(FSorvanixAgent::MakeSystemMessage(TEXT(""))->AsObject())), R"({"role":"system","content":""})");
	}

	TEST(ModelRegistry, EffortWords)
	{
		// Each level's wire word and display name map to it and back. Parsing accepts either form,
		// trimmed and matched without regard to case.
		const EEffortLevel Levels[] = { EEffortLevel::Low, EEffortLevel::Medium, EEffortLevel::High, EEffortLevel::XHigh, EEffortLevel::Max };
		const char* Words[] = { "low", "medium", "high", "xhigh", "max" };
		const char* Names[] = { "Low", "Medium", "High", "XHigh", "Max" };
		for (int32 Index = 0; Index < 5; ++Index)
		{
			EXPECT_EQ(ToUtf8(FSorvanixAgent::EffortLevelToString(Levels[Index])), Words[Index]);
			EXPECT_EQ(ToUtf8(FSorvanixAgent::GetEffortLevelDisplayName(Levels[Index])), Names[Index]);
			EXPECT_EQ(FSorvanixAgent::StringToEffortLevel(FString(Words[Index])), TOptional<EEffortLevel>(Levels[Index]));
			EXPECT_EQ(FSorvanixAgent::StringToEffortLevel(FString(Names[Index])), TOptional<EEffortLevel>(Levels[Index]));
		}
		// The out-of-range value 9 is formatted as "high" and "High" instead of failing.
		EXPECT_EQ(ToUtf8(FSorvanixAgent::EffortLevelToString(static_cast<EEffortLevel>(9))), "high");
		EXPECT_EQ(ToUtf8(FSorvanixAgent::GetEffortLevelDisplayName(static_cast<EEffortLevel>(9))), "High");
		EXPECT_EQ(FSorvanixAgent::StringToEffortLevel(TEXT("  HIGH ")), TOptional<EEffortLevel>(EEffortLevel::High));
		// Unknown words, including near misses and the empty string, give an unset optional, not a
		// default level.
		for (const TCHAR* Unknown : { TEXT("none"), TEXT("x-high"), TEXT("highest"), TEXT("") })
		{
			EXPECT_FALSE(FSorvanixAgent::StringToEffortLevel(Unknown).IsSet()) << ToUtf8(Unknown);
		}
	}

	TEST(ModelRegistry, ThinkingWords)
	{
		struct FCase
		{
			const char* Text;
			EThinkingMode Mode;
		};
		// Unlike effort parsing, this parse never fails. Empty, unknown and malformed text such as
		// "enabled,10000" fall back to Adaptive. "Off" and "none" give Disabled, and "Budget"
		// gives Enabled.
		const FCase Cases[] = {
			{ "disabled", EThinkingMode::Disabled }, { "Off", EThinkingMode::Disabled }, { " OFF ", EThinkingMode::Disabled },
			{ "none", EThinkingMode::Disabled }, { "enabled", EThinkingMode::Enabled }, { "Budget", EThinkingMode::Enabled },
			{ "adaptive", EThinkingMode::Adaptive }, { "", EThinkingMode::Adaptive }, { "enabled,10000", EThinkingMode::Adaptive },
			{ "whatever", EThinkingMode::Adaptive },
		};
		for (const FCase& Case : Cases)
		{
			EXPECT_EQ(FSorvanixAgent::StringToThinkingMode(FString(Case.Text)), Case.Mode) << Case.Text;
		}
		const EThinkingMode Modes[] = { EThinkingMode::Disabled, EThinkingMode::Enabled, EThinkingMode::Adaptive };
		const char* Words[] = { "disabled", "enabled", "adaptive" };
		const char* Names[] = { "Off", "Budget", "Adaptive" };
		for (int32 Index = 0; Index < 3; ++Index)
		{
			EXPECT_EQ(ToUtf8(FSorvanixAgent::ThinkingModeToString(Modes[Index])), Words[Index]);
			EXPECT_EQ(ToUtf8(FSorvanixAgent::GetThinkingModeDisplayName(Modes[Index])), Names[Index]);
			// Each mode's wire word parses back to the same mode.
			EXPECT_EQ(FSorvanixAgent::StringToThinkingMode(FSorvanixAgent::ThinkingModeToString(Modes[Index])), Modes[Index]);
		}
		// The out-of-range value 7 is formatted as Adaptive, the same fallback the parser uses.
		EXPECT_EQ(ToUtf8(FSorvanixAgent::ThinkingModeToString(static_cast<EThinkingMode>(7))), "adaptive");
		EXPECT_EQ(ToUtf8(FSorvanixAgent::GetThinkingModeDisplayName(static_cast<EThinkingMode>(7))), "Adaptive");
	}
}

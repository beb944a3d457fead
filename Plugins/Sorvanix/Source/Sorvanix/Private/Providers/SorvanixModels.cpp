// The model registry: aliases, canonical ids, picker rows, context limits, prices, display names,
// capability predicates and the effort and thinking words. Everything is keyed on fixed fragments
// of the lower-cased id, tested in a fixed order, the first applicable test winning.

#include "Agent/SorvanixAgent.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace SorvanixModels
{
	// How a row's fragments are tested against an id that callers have already lower-cased.
	enum class EMatch : uint8
	{
		Contains,
		StartsWith,
	};

	// Case-sensitive on purpose: the id is lower-cased first, so a fragment holding any capital
	// letter could never match.
	static bool Matches(const FString& LowerId, EMatch Match, const TCHAR* Fragment)
	{
		return Match == EMatch::Contains
			? LowerId.Contains(Fragment, ESearchCase::CaseSensitive)
			: LowerId.StartsWith(Fragment, ESearchCase::CaseSensitive);
	}

	// True when any fragment occurs anywhere in the id; false for an empty list.
	static bool ContainsAny(const FString& LowerId, std::initializer_list<const TCHAR*> Fragments)
	{
		for (const TCHAR* Fragment : Fragments)
		{
			if (LowerId.Contains(Fragment, ESearchCase::CaseSensitive))
			{
				return true;
			}
		}
		return false;
	}

	static bool StartsWith(const FString& LowerId, const TCHAR* Prefix)
	{
		return LowerId.StartsWith(Prefix, ESearchCase::CaseSensitive);
	}

	struct FAliasRow
	{
		const TCHAR* Alias;
		const TCHAR* ModelId;
	};

	// Keys are lower-case and are compared after trimming and lower-casing the input. Built into a
	// TMap with Add, so a repeated alias would keep the later row's id.
	static const FAliasRow AliasRows[] = {
		{ TEXT("mythos"), TEXT("claude-mythos-5") },
		{ TEXT("mythos-5"), TEXT("claude-mythos-5") },
		{ TEXT("haiku"), TEXT("claude-haiku-4-5-20251001") },
		{ TEXT("sonnet"), TEXT("claude-sonnet-4-6") },
		{ TEXT("opus"), TEXT("claude-opus-4-8") },
		{ TEXT("opus-4-8"), TEXT("claude-opus-4-8") },
		{ TEXT("opus-4-7"), TEXT("claude-opus-4-7") },
		{ TEXT("opus-4-6"), TEXT("claude-opus-4-6") },
		{ TEXT("sonnet-1m"), TEXT("claude-sonnet-4-6") },
		{ TEXT("opus-1m"), TEXT("claude-opus-4-6") },
		{ TEXT("gpt5"), TEXT("gpt-5") },
		{ TEXT("gpt5-mini"), TEXT("gpt-5-mini") },
		{ TEXT("gpt5-nano"), TEXT("gpt-5-nano") },
		{ TEXT("gpt5.4"), TEXT("gpt-5.4") },
		{ TEXT("gpt5.5"), TEXT("gpt-5.5") },
		{ TEXT("codex-5.4"), TEXT("gpt-5.4-codex") },
		{ TEXT("codex-mini"), TEXT("gpt-5.4-mini-codex") },
		{ TEXT("codex-spark"), TEXT("gpt-5.3-codex-spark") },
		{ TEXT("m3"), TEXT("MiniMax-M3") },
		{ TEXT("minimax"), TEXT("MiniMax-M3") },
		{ TEXT("minimax-m3"), TEXT("MiniMax-M3") },
		{ TEXT("m2.7"), TEXT("MiniMax-M2.7") },
		{ TEXT("minimax-m2.7"), TEXT("MiniMax-M2.7") },
		{ TEXT("minimax-m2.7-highspeed"), TEXT("MiniMax-M2.7-highspeed") },
	};

	// Returned exactly as written here, keeping capitals such as in MiniMax-M3, when the input
	// equals one of them ignoring case.
	static const TCHAR* const CanonicalIds[] = {
		TEXT("claude-mythos-5"), TEXT("claude-opus-4-8"), TEXT("claude-opus-4-7"), TEXT("claude-sonnet-4-6"),
		TEXT("claude-opus-4-6"), TEXT("claude-haiku-4-5-20251001"), TEXT("claude-haiku-4-5"),
		TEXT("claude-sonnet-4-5-20250929"), TEXT("claude-sonnet-4-5"), TEXT("claude-opus-4-5-20251101"),
		TEXT("claude-opus-4-5"), TEXT("claude-sonnet-4-20250514"), TEXT("claude-sonnet-4-0"),
		TEXT("claude-opus-4-20250514"), TEXT("claude-opus-4-0"), TEXT("claude-opus-4-1-20250805"),
		TEXT("claude-opus-4-1"), TEXT("claude-3-5-sonnet-20241022"), TEXT("claude-3-5-haiku-20241022"),
		TEXT("claude-3-opus-20240229"), TEXT("claude-3-haiku-20240307"), TEXT("gpt-5.5"), TEXT("gpt-5.4"),
		TEXT("gpt-5.4-mini"), TEXT("gpt-5.4-nano"), TEXT("gpt-5"), TEXT("gpt-5-mini"), TEXT("gpt-5-nano"),
		TEXT("gpt-5.5-codex"), TEXT("gpt-5.4-codex"), TEXT("gpt-5.4-mini-codex"), TEXT("gpt-5.3-codex-spark"),
		TEXT("o3"), TEXT("o4-mini"), TEXT("MiniMax-M3"), TEXT("MiniMax-M2.7"), TEXT("MiniMax-M2.7-highspeed"),
	};

	struct FContextRow
	{
		const TCHAR* ModelId;
		int32 Tokens;
	};

	// Looked up exactly first, then as prefixes. Example: "gpt-5.4-mini-codex" has no row, but
	// "gpt-5", "gpt-5.4" and "gpt-5.4-mini" all prefix it; the longest wins, giving 400000.
	// "gpt-5.3-codex-spark" reaches 272000 through "gpt-5.3-codex".
	static const FContextRow ContextRows[] = {
		{ TEXT("claude-mythos-5"), 1000000 },
		{ TEXT("claude-opus-4-8"), 1000000 },
		{ TEXT("claude-opus-4-7"), 1000000 },
		{ TEXT("claude-sonnet-4-6"), 1000000 },
		{ TEXT("claude-opus-4-6"), 1000000 },
		{ TEXT("claude-haiku-4-5-20251001"), 200000 },
		{ TEXT("claude-haiku-4-5"), 200000 },
		{ TEXT("claude-sonnet-4-5-20250929"), 200000 },
		{ TEXT("claude-sonnet-4-5"), 200000 },
		{ TEXT("claude-opus-4-5-20251101"), 200000 },
		{ TEXT("claude-opus-4-5"), 200000 },
		{ TEXT("claude-sonnet-4-20250514"), 200000 },
		{ TEXT("claude-sonnet-4-0"), 200000 },
		{ TEXT("claude-opus-4-20250514"), 200000 },
		{ TEXT("claude-opus-4-0"), 200000 },
		{ TEXT("claude-opus-4-1-20250805"), 200000 },
		{ TEXT("claude-opus-4-1"), 200000 },
		{ TEXT("claude-3-5-sonnet-20241022"), 200000 },
		{ TEXT("claude-3-5-haiku-20241022"), 200000 },
		{ TEXT("claude-3-opus-20240229"), 200000 },
		{ TEXT("claude-3-haiku-20240307"), 200000 },
		{ TEXT("gpt-5.5"), 1050000 },
		{ TEXT("gpt-5.4"), 1050000 },
		{ TEXT("gpt-5.4-mini"), 400000 },
		{ TEXT("gpt-5.4-nano"), 400000 },
		{ TEXT("gpt-5-mini"), 400000 },
		{ TEXT("gpt-5-nano"), 400000 },
		{ TEXT("gpt-5"), 400000 },
		{ TEXT("gpt-5.3-codex"), 272000 },
		{ TEXT("o3"), 200000 },
		{ TEXT("o4-mini"), 200000 },
		{ TEXT("MiniMax-M3"), 1000000 },
		{ TEXT("MiniMax-M2.7"), 204800 },
		{ TEXT("MiniMax-M2.7-highspeed"), 204800 },
	};

	/** A price row; bHasFast false means the flag is ignored for the row. */
	struct FPriceRow
	{
		EMatch Match;
		// Up to two fragments; a nullptr slot is skipped.
		const TCHAR* Fragments[2];
		// Returned when fast mode is off or the row has no fast price.
		FModelCost Normal;
		bool bHasFast;
		FModelCost Fast;
	};

	// Tested top to bottom, the first hit winning, so specific rows must precede general ones:
	// "claude-opus-4-6" stops at the "opus-4-6" row before the broader "opus-4" row, and
	// "gpt-5.4-mini" must sit above "gpt-5.4", which it also starts with. Codex ids fall to their
	// base rows, e.g. "gpt-5.4-codex" to "gpt-5.4".
	static const FPriceRow PriceRows[] = {
		{ EMatch::Contains, { TEXT("mythos-5"), nullptr }, { 10, 50, 1, 12.5 }, false, {} },
		{ EMatch::Contains, { TEXT("opus-4-8"), nullptr }, { 5, 25, 0.5, 6.25 }, true, { 10, 50, 1, 12.5 } },
		{ EMatch::Contains, { TEXT("opus-4-7"), nullptr }, { 5, 25, 0.5, 6.25 }, false, {} },
		{ EMatch::Contains, { TEXT("opus-4-6"), nullptr }, { 5, 25, 0.5, 6.25 }, true, { 30, 150, 3, 37.5 } },
		{ EMatch::Contains, { TEXT("opus-4"), nullptr }, { 15, 75, 1.5, 18.75 }, false, {} },
		{ EMatch::Contains, { TEXT("sonnet-4"), nullptr }, { 3, 15, 0.3, 3.75 }, false, {} },
		{ EMatch::Contains, { TEXT("haiku"), nullptr }, { 1, 5, 0.1, 1.25 }, false, {} },
		{ EMatch::StartsWith, { TEXT("gpt-5.5"), nullptr }, { 5, 30, 0.5, 0 }, true, { 12.5, 75, 1.25, 0 } },
		{ EMatch::StartsWith, { TEXT("gpt-5.4-mini"), nullptr }, { 0.75, 4.5, 0.075, 0 }, true, { 1.5, 9, 0.15, 0 } },
		{ EMatch::StartsWith, { TEXT("gpt-5.4-nano"), nullptr }, { 0.75, 4.5, 0.075, 0 }, false, {} },
		{ EMatch::StartsWith, { TEXT("gpt-5.4"), nullptr }, { 2.5, 15, 0.25, 0 }, true, { 5, 30, 0.5, 0 } },
		{ EMatch::StartsWith, { TEXT("gpt-5-mini"), TEXT("gpt-5-nano") }, { 0.25, 2, 0.025, 0 }, false, {} },
		{ EMatch::StartsWith, { TEXT("gpt-5"), TEXT("o3") }, { 1.25, 10, 0.125, 0 }, false, {} },
		{ EMatch::StartsWith, { TEXT("o4-mini"), nullptr }, { 1.25, 10, 0.125, 0 }, false, {} },
		{ EMatch::StartsWith, { TEXT("minimax-m3"), nullptr }, { 0.3, 1.2, 0.06, 0 }, false, {} },
		{ EMatch::StartsWith, { TEXT("minimax-m2.7-highspeed"), nullptr }, { 0.6, 2.4, 0.06, 0.375 }, false, {} },
		{ EMatch::StartsWith, { TEXT("minimax-m2.7"), nullptr }, { 0.3, 1.2, 0.06, 0.375 }, true, { 0.6, 2.4, 0.06, 0.375 } },
	};

	// Used when no row matches, e.g. "claude-3-5-sonnet-20241022", which contains neither
	// "sonnet-4" nor "haiku".
	static const FModelCost DefaultCost = { 3, 15, 0.3, 3.75 };

	struct FDisplayRow
	{
		EMatch Match;
		const TCHAR* Fragments[2];
		const TCHAR* Name;
	};

	// First match wins, so the codex rows come before the GPT prefixes: "gpt-5.4-codex" also
	// starts with "gpt-5.4" and would otherwise show as plain GPT-5.4. Every id containing
	// "haiku-4" shows as Haiku 4.5.
	static const FDisplayRow DisplayRows[] = {
		{ EMatch::Contains, { TEXT("mythos-5"), nullptr }, TEXT("Mythos 5") },
		{ EMatch::Contains, { TEXT("opus-4-8"), nullptr }, TEXT("Opus 4.8") },
		{ EMatch::Contains, { TEXT("opus-4-7"), nullptr }, TEXT("Opus 4.7") },
		{ EMatch::Contains, { TEXT("opus-4-6"), nullptr }, TEXT("Opus 4.6") },
		{ EMatch::Contains, { TEXT("opus-4-5"), nullptr }, TEXT("Opus 4.5") },
		{ EMatch::Contains, { TEXT("opus-4-1"), nullptr }, TEXT("Opus 4.1") },
		{ EMatch::Contains, { TEXT("opus-4"), nullptr }, TEXT("Opus 4") },
		{ EMatch::Contains, { TEXT("sonnet-4-6"), nullptr }, TEXT("Sonnet 4.6") },
		{ EMatch::Contains, { TEXT("sonnet-4-5"), nullptr }, TEXT("Sonnet 4.5") },
		{ EMatch::Contains, { TEXT("sonnet-4"), nullptr }, TEXT("Sonnet 4") },
		{ EMatch::Contains, { TEXT("haiku-4"), nullptr }, TEXT("Haiku 4.5") },
		{ EMatch::Contains, { TEXT("3-opus"), nullptr }, TEXT("Opus 3") },
		{ EMatch::Contains, { TEXT("3-5-sonnet"), nullptr }, TEXT("Sonnet 3.5") },
		{ EMatch::Contains, { TEXT("3-5-haiku"), nullptr }, TEXT("Haiku 3.5") },
		{ EMatch::Contains, { TEXT("gpt-5.5-codex"), nullptr }, TEXT("GPT-5.5 (Codex)") },
		{ EMatch::Contains, { TEXT("gpt-5.4-mini-codex"), nullptr }, TEXT("GPT-5.4 Mini (Codex)") },
		{ EMatch::Contains, { TEXT("gpt-5.4-codex"), nullptr }, TEXT("GPT-5.4 (Codex)") },
		{ EMatch::Contains, { TEXT("gpt-5.3-codex-spark"), nullptr }, TEXT("Codex Spark") },
		{ EMatch::Contains, { TEXT("codex"), nullptr }, TEXT("Codex") },
		{ EMatch::StartsWith, { TEXT("gpt-5.5"), nullptr }, TEXT("GPT-5.5") },
		{ EMatch::StartsWith, { TEXT("gpt-5.4-mini"), TEXT("gpt-5.4-nano") }, TEXT("GPT-5.4 Mini") },
		{ EMatch::StartsWith, { TEXT("gpt-5.4"), nullptr }, TEXT("GPT-5.4") },
		{ EMatch::StartsWith, { TEXT("gpt-5-mini"), TEXT("gpt-5-nano") }, TEXT("GPT-5 Mini") },
		{ EMatch::StartsWith, { TEXT("gpt-5"), nullptr }, TEXT("GPT-5") },
		{ EMatch::StartsWith, { TEXT("minimax-m3"), nullptr }, TEXT("MiniMax M3") },
		{ EMatch::StartsWith, { TEXT("minimax-m2.7-highspeed"), nullptr }, TEXT("MiniMax M2.7 Highspeed") },
		{ EMatch::StartsWith, { TEXT("minimax-m2.7"), nullptr }, TEXT("MiniMax M2.7") },
	};

	// True when any non-null fragment matches under the row's own mode.
	template <typename RowType>
	static bool RowMatches(const FString& LowerId, const RowType& Row)
	{
		for (const TCHAR* Fragment : Row.Fragments)
		{
			if (Fragment && Matches(LowerId, Row.Match, Fragment))
			{
				return true;
			}
		}
		return false;
	}

	struct FEffortRow
	{
		EEffortLevel Level;
		const TCHAR* Word;
		const TCHAR* DisplayName;
	};

	// Serves both directions: level to word or display name, and word back to level.
	static const FEffortRow EffortRows[] = {
		{ EEffortLevel::Low, TEXT("low"), TEXT("Low") },
		{ EEffortLevel::Medium, TEXT("medium"), TEXT("Medium") },
		{ EEffortLevel::High, TEXT("high"), TEXT("High") },
		{ EEffortLevel::XHigh, TEXT("xhigh"), TEXT("XHigh") },
		{ EEffortLevel::Max, TEXT("max"), TEXT("Max") },
	};
}

// ---- Aliases and the picker ----

FString FSorvanixAgent::ResolveModelAlias(const FString& ModelName)
{
	using namespace SorvanixModels;

	// Only the alias lookup uses the trimmed, lower-cased key; the canonical scan below compares
	// ModelName as given, ignoring case only.
	const FString Key = ModelName.TrimStartAndEnd().ToLower();
	// These two names bypass the alias table and both resolve to gpt-5.5-codex.
	if (Key.Equals(TEXT("codex")) || Key.Equals(TEXT("gpt-5.3-codex")))
	{
		return TEXT("gpt-5.5-codex");
	}

	// Built once on the first call and reused afterwards.
	static const TMap<FString, FString> AliasTable = []()
	{
		TMap<FString, FString> Table;
		for (const FAliasRow& Row : AliasRows)
		{
			Table.Add(Row.Alias, Row.ModelId);
		}
		return Table;
	}();
	if (const FString* Found = AliasTable.Find(Key))
	{
		return *Found;
	}

	for (const TCHAR* Id : CanonicalIds)
	{
		if (ModelName.Equals(Id, ESearchCase::IgnoreCase))
		{
			return Id;
		}
	}
	// An empty result means the name matched neither an alias nor a canonical id.
	return FString();
}

TArray<FSorvanixAgent::FModelAliasInfo> FSorvanixAgent::GetAvailableModels()
{
	struct FRow
	{
		const TCHAR* Alias;
		const TCHAR* ModelId;
		const TCHAR* DisplayName;
		int32 ContextWindow;
		const TCHAR* Tier;
		const TCHAR* RecommendedEffort;
	};
	// Rows are returned in this order. Their context windows are written here directly and are not
	// read from ContextRows.
	static const FRow Rows[] = {
		{ TEXT("opus"), TEXT("claude-opus-4-8"), TEXT("Opus 4.8"), 1000000, TEXT("premium"), TEXT("xhigh") },
		{ TEXT("gpt5.5"), TEXT("gpt-5.5"), TEXT("GPT-5.5"), 1050000, TEXT("premium"), TEXT("high") },
		{ TEXT("minimax"), TEXT("MiniMax-M3"), TEXT("MiniMax M3"), 1000000, TEXT("premium"), TEXT("") },
		{ TEXT("codex"), TEXT("gpt-5.5-codex"), TEXT("GPT-5.5 (Codex)"), 1050000, TEXT("codex"), TEXT("high") },
		{ TEXT("codex-5.4"), TEXT("gpt-5.4-codex"), TEXT("GPT-5.4 (Codex)"), 1050000, TEXT("codex"), TEXT("") },
		{ TEXT("codex-mini"), TEXT("gpt-5.4-mini-codex"), TEXT("GPT-5.4 Mini (Codex)"), 400000, TEXT("codex"), TEXT("") },
		{ TEXT("codex-spark"), TEXT("gpt-5.3-codex-spark"), TEXT("Codex Spark"), 272000, TEXT("codex"), TEXT("") },
		{ TEXT("gpt5.4"), TEXT("gpt-5.4"), TEXT("GPT-5.4"), 1050000, TEXT("standard"), TEXT("") },
		{ TEXT("sonnet"), TEXT("claude-sonnet-4-6"), TEXT("Sonnet 4.6"), 1000000, TEXT("standard"), TEXT("") },
		{ TEXT("minimax-m2.7"), TEXT("MiniMax-M2.7"), TEXT("MiniMax M2.7"), 204800, TEXT("standard"), TEXT("") },
		{ TEXT("gpt5"), TEXT("gpt-5"), TEXT("GPT-5"), 400000, TEXT("standard"), TEXT("") },
		{ TEXT("gpt5-mini"), TEXT("gpt-5-mini"), TEXT("GPT-5 Mini"), 400000, TEXT("fast"), TEXT("") },
		{ TEXT("haiku"), TEXT("claude-haiku-4-5-20251001"), TEXT("Haiku 4.5"), 200000, TEXT("fast"), TEXT("") },
	};

	TArray<FModelAliasInfo> Models;
	Models.Reserve(UE_ARRAY_COUNT(Rows));
	for (const FRow& Row : Rows)
	{
		FModelAliasInfo Info;
		Info.Alias = Row.Alias;
		Info.ModelId = Row.ModelId;
		Info.DisplayName = Row.DisplayName;
		Info.ContextWindow = Row.ContextWindow;
		Info.Tier = Row.Tier;
		Info.RecommendedEffort = Row.RecommendedEffort;
		Models.Add(MoveTemp(Info));
	}
	return Models;
}

bool FSorvanixAgent::AreDevModelsVisible()
{
	return true;
}

// ---- Limits, prices, names ----

int32 FSorvanixAgent::GetModelContextLimit(const FString& Model)
{
	using namespace SorvanixModels;

	static const TMap<FString, int32> ContextTable = []()
	{
		TMap<FString, int32> Table;
		for (const FContextRow& Row : ContextRows)
		{
			Table.Add(Row.ModelId, Row.Tokens);
		}
		return Table;
	}();

	// Any id ending in "-1m", in any case, gets 1000000 before the table is consulted.
	if (Model.EndsWith(TEXT("-1m"), ESearchCase::IgnoreCase))
	{
		return 1000000;
	}
	if (const int32* Found = ContextTable.Find(Model))
	{
		return *Found;
	}

	// Longest-prefix fallback, ignoring case; BestLength 0 means no key prefixed the id.
	int32 BestLength = 0;
	int32 BestTokens = 0;
	for (const auto& Entry : ContextTable)
	{
		if (Entry.Key.Len() > BestLength && Model.StartsWith(Entry.Key, ESearchCase::IgnoreCase))
		{
			BestLength = Entry.Key.Len();
			BestTokens = Entry.Value;
		}
	}
	if (BestLength > 0)
	{
		return BestTokens;
	}

	// Unknown ids get 200000 and a warning on every such call.
	UE_LOG(LogSorvanixAgent, Warning, TEXT("Unknown model '%s', assuming 200K context window"), *Model);
	return 200000;
}

FModelCost FSorvanixAgent::GetModelCost(const FString& Model, bool bFastMode)
{
	using namespace SorvanixModels;

	const FString LowerId = Model.ToLower();
	for (const FPriceRow& Row : PriceRows)
	{
		if (RowMatches(LowerId, Row))
		{
			// The fast price applies only when fast mode is asked for and the first matching row
			// has one; otherwise fast mode silently gets the normal price.
			return (bFastMode && Row.bHasFast) ? Row.Fast : Row.Normal;
		}
	}
	return DefaultCost;
}

FString FSorvanixAgent::GetModelDisplayName(const FString& Model)
{
	using namespace SorvanixModels;

	const FString LowerId = Model.ToLower();
	for (const FDisplayRow& Row : DisplayRows)
	{
		if (RowMatches(LowerId, Row))
		{
			return Row.Name;
		}
	}
	// An unmatched id is shown unchanged, in its original case.
	return Model;
}

// ---- Capabilities ----

bool FSorvanixAgent::ModelSupportsThinking(const FString& Model)
{
	using namespace SorvanixModels;
	const FString Id = Model.ToLower();
	// The whole claude-3 family lacks thinking; ids outside the tests below, GPT and o-series
	// included, count as supporting it.
	if (ContainsAny(Id, { TEXT("claude-3-") }))
	{
		return false;
	}
	// Among MiniMax ids only M3 qualifies.
	if (StartsWith(Id, TEXT("minimax-")))
	{
		return StartsWith(Id, TEXT("minimax-m3"));
	}
	return true;
}

bool FSorvanixAgent::ModelSupportsAdaptiveThinking(const FString& Model)
{
	using namespace SorvanixModels;
	const FString Id = Model.ToLower();
	// Adaptive thinking goes to the newest Claude ids and MiniMax M3.
	return ContainsAny(Id, { TEXT("mythos-5") })
		|| StartsWith(Id, TEXT("minimax-m3"))
		|| ContainsAny(Id, { TEXT("opus-4-8"), TEXT("opus-4-7"), TEXT("opus-4-6"), TEXT("sonnet-4-6") });
}

bool FSorvanixAgent::ModelSupportsExtendedThinking(const FString& Model)
{
	using namespace SorvanixModels;
	const FString Id = Model.ToLower();
	// MiniMax and the three newest Claude ids are excluded; everything else follows
	// ModelSupportsThinking, so claude-3 is false and GPT ids are true.
	if (StartsWith(Id, TEXT("minimax-")) || ContainsAny(Id, { TEXT("mythos-5"), TEXT("opus-4-8"), TEXT("opus-4-7") }))
	{
		return false;
	}
	return ModelSupportsThinking(Model);
}

bool FSorvanixAgent::ModelNeedsLegacyThinkingBetas(const FString& Model)
{
	// Same answer as ModelSupportsExtendedThinking for every id.
	return ModelSupportsExtendedThinking(Model);
}

bool FSorvanixAgent::ModelAcceptsSamplingParams(const FString& Model)
{
	using namespace SorvanixModels;
	const FString Id = Model.ToLower();
	// MiniMax always accepts sampling parameters; among the rest only ids containing the three
	// newest Claude fragments are refused.
	if (StartsWith(Id, TEXT("minimax-")))
	{
		return true;
	}
	return !ContainsAny(Id, { TEXT("mythos-5"), TEXT("opus-4-8"), TEXT("opus-4-7") });
}

bool FSorvanixAgent::ModelSupportsEffort(const FString& Model)
{
	using namespace SorvanixModels;
	const FString Id = Model.ToLower();
	// MiniMax is refused even for M3, which ModelSupportsAdaptiveThinking accepts.
	if (StartsWith(Id, TEXT("minimax-")))
	{
		return false;
	}
	return ContainsAny(Id, { TEXT("mythos-5"), TEXT("opus-4-8"), TEXT("opus-4-7"), TEXT("opus-4-6"), TEXT("sonnet-4-6") });
}

bool FSorvanixAgent::ModelSupportsExtendedEffortLevels(const FString& Model)
{
	using namespace SorvanixModels;
	const FString Id = Model.ToLower();
	if (StartsWith(Id, TEXT("minimax-")))
	{
		return false;
	}
	// A subset of ModelSupportsEffort's list without opus-4-6 and sonnet-4-6.
	return ContainsAny(Id, { TEXT("mythos-5"), TEXT("opus-4-8"), TEXT("opus-4-7") });
}

bool FSorvanixAgent::ModelSupportsFastMode(const FString& Model)
{
	using namespace SorvanixModels;
	const FString Id = Model.ToLower();
	// Tested first so "gpt-5.4-codex" is false despite containing "gpt-5.4".
	if (ContainsAny(Id, { TEXT("codex") }))
	{
		return false;
	}
	if (ContainsAny(Id, { TEXT("opus-4-8"), TEXT("opus-4-6") }) || StartsWith(Id, TEXT("minimax-m2.7")))
	{
		return true;
	}
	// Must precede the last test, since "gpt-5.4-nano" also contains "gpt-5.4"; this matches the
	// nano price row having no fast price.
	if (ContainsAny(Id, { TEXT("gpt-5.4-nano") }))
	{
		return false;
	}
	return ContainsAny(Id, { TEXT("gpt-5.5"), TEXT("gpt-5.4") });
}

bool FSorvanixAgent::ModelSupportsMidConversationSystem(const FString& Model)
{
	return SorvanixModels::ContainsAny(Model.ToLower(), { TEXT("opus-4-8") });
}

TSharedPtr<FJsonValue> FSorvanixAgent::MakeSystemMessage(const FString& Text)
{
	// Builds {"role": "system", "content": Text} wrapped as a JSON value.
	TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
	Message->SetStringField(TEXT("role"), TEXT("system"));
	Message->SetStringField(TEXT("content"), Text);
	return MakeShared<FJsonValueObject>(Message);
}

// ---- Effort and thinking words ----

FString FSorvanixAgent::EffortLevelToString(EEffortLevel Level)
{
	for (const SorvanixModels::FEffortRow& Row : SorvanixModels::EffortRows)
	{
		if (Row.Level == Level)
		{
			return Row.Word;
		}
	}
	// Fallback for a level with no row in EffortRows.
	return TEXT("high");
}

TOptional<EEffortLevel> FSorvanixAgent::StringToEffortLevel(const FString& Text)
{
	// Unset for any word outside EffortRows, so callers must handle the missing case.
	const FString Word = Text.TrimStartAndEnd().ToLower();
	for (const SorvanixModels::FEffortRow& Row : SorvanixModels::EffortRows)
	{
		if (Word.Equals(Row.Word, ESearchCase::IgnoreCase))
		{
			return Row.Level;
		}
	}
	return TOptional<EEffortLevel>();
}

FString FSorvanixAgent::GetEffortLevelDisplayName(EEffortLevel Level)
{
	for (const SorvanixModels::FEffortRow& Row : SorvanixModels::EffortRows)
	{
		if (Row.Level == Level)
		{
			return Row.DisplayName;
		}
	}
	return TEXT("High");
}

FString FSorvanixAgent::ThinkingModeToString(EThinkingMode Mode)
{
	switch (Mode)
	{
	case EThinkingMode::Disabled:
		return TEXT("disabled");
	case EThinkingMode::Enabled:
		return TEXT("enabled");
	// Adaptive and any value outside the two named cases.
	default:
		return TEXT("adaptive");
	}
}

EThinkingMode FSorvanixAgent::StringToThinkingMode(const FString& Text)
{
	const FString Word = Text.TrimStartAndEnd().ToLower();
	// Accepts synonyms; any unrecognised word becomes Adaptive. The display names below parse back
	// to their own modes, "Budget" to Enabled and "Off" to Disabled.
	for (const TCHAR* Off : { TEXT("disabled"), TEXT("off"), TEXT("none") })
	{
		if (Word.Equals(Off, ESearchCase::IgnoreCase))
		{
			return EThinkingMode::Disabled;
		}
	}
	for (const TCHAR* On : { TEXT("enabled"), TEXT("budget") })
	{
		if (Word.Equals(On, ESearchCase::IgnoreCase))
		{
			return EThinkingMode::Enabled;
		}
	}
	return EThinkingMode::Adaptive;
}

FString FSorvanixAgent::GetThinkingModeDisplayName(EThinkingMode Mode)
{
	switch (Mode)
	{
	case EThinkingMode::Disabled:
		return TEXT("Off");
	case EThinkingMode::Enabled:
		return TEXT("Budget");
	default:
		return TEXT("Adaptive");
	}
}

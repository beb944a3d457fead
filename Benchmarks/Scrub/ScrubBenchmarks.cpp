// The scrubber on one pasted message of N characters made of a single repeated character (and mixed
// texts): the kinds of runs that every place of which may begin an escape, a spelling of the key, a
// base64 core or a piece of a key or of one of its encodings. Reported with the fitted complexity,
// which should come out as O(N). And the conversation line of a stopped long answer, whose text the
// run scrubbed as it streamed: made with the scrubber's mark (the text taken as it is) against made
// without (the text scrubbed once more).

#include "Agent/SorvanixSessionStorage.h"
#include "Scrub/SorvanixSecretScrub.h"

#include <benchmark/benchmark.h>

namespace
{
	const TArray<FString> Keys = {TEXT("sk-ant-api03-Zq9_x1~~?>?>"), TEXT("sk-proj-5fQz0x1y2w3v4u"), TEXT("deadbeef00112233"),
		TEXT("sk-ant-api03-Zq9_x1Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8Ry2Ui4Op6As3Df7Gh1Jk0Lz5Xc9Vb2Nm8Qw4Er6Ty-AAx")};

	void ScrubRunOf(benchmark::State& State, TCHAR Char)
	{
		const FString Text = FString::ChrN(static_cast<int32>(State.range(0)), Char);
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(SorvanixSecretScrub::Scrub(Text, Keys));
		}
		State.SetComplexityN(State.range(0));
	}

	void BM_ScrubBackslashRun(benchmark::State& State) { ScrubRunOf(State, TEXT('\\')); }
	void BM_ScrubPercentRun(benchmark::State& State) { ScrubRunOf(State, TEXT('%')); }
	void BM_ScrubLetterRun(benchmark::State& State) { ScrubRunOf(State, TEXT('s')); }
	void BM_ScrubHexDigitRun(benchmark::State& State) { ScrubRunOf(State, TEXT('d')); }
	void BM_ScrubBlankRun(benchmark::State& State) { ScrubRunOf(State, TEXT(' ')); }

	void ScrubRepeated(benchmark::State& State, const FString& Unit)
	{
		FString Text;
		while (Text.Len() < State.range(0))
		{
			Text += Unit;
		}
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(SorvanixSecretScrub::Scrub(Text, Keys));
		}
		State.SetComplexityN(State.range(0));
	}

	/**
	 * Text that keeps nearly becoming a piece: the long key's first fifteen characters and the hex
	 * of its first seven over and over, broken by blanks, line numbers and separators, each one short of a piece.
	 */
	void BM_ScrubNearPieces(benchmark::State& State)
	{
		ScrubRepeated(State, TEXT("sk-ant-api03-Zq\n  12: 73 6b 2d 61 6e 74 2d 0x71, sk-ant-api03 -Z. "));
	}

	/** Prose with escapes, references and base64 in it, as a pasted log holds them. */
	void BM_ScrubMixedText(benchmark::State& State)
	{
		ScrubRepeated(State, TEXT("line \\\\u0073 %25%2 &amp;&lowbar &#x2d; =2D QUJDREVGR0g= c2stYW50 dead \\u{73}\\163 0x2d, "));
	}
}

namespace
{
	/** The line of a stopped answer of range(0) megabytes; range(1) is 1 when its maker's mark goes with it. */
	void BM_SaveStoppedAnswer(benchmark::State& State)
	{
		FString Answer;
		while (Answer.Len() < State.range(0) * 1000 * 1000)
		{
			Answer += TEXT("A long answer that goes on and on. ");
		}
		// The file's scrubber knows the keys a run remembers.
		for (const FString& Key : Keys)
		{
			SorvanixSecretScrub::RememberSecret(Key);
		}
		const SorvanixSecretScrub::FScrubMark Mark = State.range(1) != 0 ? SorvanixSecretScrub::MarkNow() : SorvanixSecretScrub::FScrubMark();
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("type"), TEXT("text"));
		Block->SetStringField(TEXT("text"), Answer);
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("type"), TEXT("assistant_message"));
		Entry->SetBoolField(TEXT("stopped"), true);
		Entry->SetArrayField(TEXT("content"), {MakeShared<FJsonValueObject>(Block)});
		for (auto _ : State)
		{
			benchmark::DoNotOptimize(SorvanixSessionStorage::SerializeEntry(Entry, Mark));
		}
	}
}

BENCHMARK(BM_SaveStoppedAnswer)->ArgsProduct({{1, 20}, {0, 1}})->ArgNames({"MB", "marked"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubBackslashRun)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubPercentRun)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubLetterRun)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubHexDigitRun)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubBlankRun)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubNearPieces)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubMixedText)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

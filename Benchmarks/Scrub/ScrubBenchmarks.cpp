// The scrubber on one pasted message of N characters made of a single repeated character (and one
// mixed text): the kinds of runs that every place of which may begin an escape, a spelling of the key
// or a base64 core. Reported with the fitted complexity, which should come out as O(N).

#include "Shell/SorvanixSecretScrub.h"

#include <benchmark/benchmark.h>

namespace
{
	const TArray<FString> Keys = {TEXT("sk-ant-api03-Zq9_x1~~?>?>"), TEXT("sk-proj-5fQz0x1y2w3v4u"), TEXT("deadbeef00112233")};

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

	/** Prose with escapes, references and base64 in it, as a pasted log holds them. */
	void BM_ScrubMixedText(benchmark::State& State)
	{
		const FString Unit = TEXT("line \\\\u0073 %25%2 &amp;&lowbar &#x2d; =2D QUJDREVGR0g= c2stYW50 dead ");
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
}

BENCHMARK(BM_ScrubBackslashRun)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubPercentRun)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubLetterRun)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubHexDigitRun)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubMixedText)->RangeMultiplier(2)->Range(20000, 160000)->Complexity()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

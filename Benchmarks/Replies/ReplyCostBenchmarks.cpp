// What a request costs against what it does, at two sizes of what it does not touch: a one-widget
// edit in a Widget Blueprint of 10 and of 3,000 widgets, and a search of the sample's
// /Game/Blueprints folder alone and beside 10,000 assets in another folder. Each row times the two
// sizes interleaved, best of its rounds, and prints both, their ratio (goal: near 1) and the sizes
// of the replies.

#include "CoreMinimal.h"
#include "HAL/PlatformTime.h"
#include "Shell/SorvanixModule.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestHandlers.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

namespace
{
	FSorvanixModule& EnsureWorld()
	{
		SorvanTestEditorWorld::StartOnce([]() { SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "reply-cost-bench"); });
		static FSorvanixModule Module;
		return Module;
	}

	SorvanTestHandlers::FReply Call(FSorvanixModule::FToolHandler Handler, const FString& Body)
	{
		return SorvanTestHandlers::Call(EnsureWorld(), Handler, Body);
	}

	/** A Widget Blueprint whose canvas root holds Count text blocks Label_0...; its path. */
	FString MakeLabels(const TCHAR* Name, int32 Count)
	{
		Call(&FSorvanixModule::HandleCreateAsset, FString::Printf(TEXT(R"({"asset_type":"WidgetBlueprint","name":"%s","path":"/Game/ReplyBench","root_widget":"none"})"), Name));
		FString Ops = TEXT(R"([{"action":"add_widget","class":"CanvasPanel","name":"Root"})");
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Ops += FString::Printf(TEXT(R"(,{"action":"add_widget","class":"TextBlock","name":"Label_%d","parent":"Root"})"), Index);
		}
		const FString Path = FString::Printf(TEXT("/Game/ReplyBench/%s"), Name);
		Call(&FSorvanixModule::HandleEditWidget, FString::Printf(TEXT(R"({"widget":"%s","operations":%s]})"), *Path, *Ops));
		return Path;
	}

	/** Seconds of one call and the bytes of its reply. */
	double TimeCall(FSorvanixModule::FToolHandler Handler, const FString& Body, int32& OutBytes)
	{
		const double Start = FPlatformTime::Seconds();
		const SorvanTestHandlers::FReply Reply = Call(Handler, Body);
		const double Seconds = FPlatformTime::Seconds() - Start;
		check(Reply.Status == 200);
		OutBytes = Reply.Body.Len();
		return Seconds;
	}

	/** Best of the rounds of each body, interleaved, into small_ms, large_ms, ratio and the reply sizes. */
	void TimeBoth(benchmark::State& State, FSorvanixModule::FToolHandler Handler, const TFunction<FString(int32)>& SmallBody, const TFunction<FString(int32)>& LargeBody)
	{
		double Best[2] = {1e30, 1e30};
		int32 Bytes[2] = {0, 0};
		int32 Round = 0;
		for (auto _ : State)
		{
			for (int32 Which = 0; Which < 2; ++Which)
			{
				const FString Body = Which == 0 ? SmallBody(Round) : LargeBody(Round);
				Best[Which] = FMath::Min(Best[Which], TimeCall(Handler, Body, Bytes[Which]));
			}
			++Round;
		}
		State.counters["small_ms"] = Best[0] * 1e3;
		State.counters["large_ms"] = Best[1] * 1e3;
		State.counters["ratio"] = Best[1] / Best[0];
		State.counters["small_reply_bytes"] = Bytes[0];
		State.counters["large_reply_bytes"] = Bytes[1];
	}

	/** One set_widget_property on one text block, beside 10 and beside 3,000 widgets (the edit compiles and saves both). */
	void BM_OneWidgetEditBesideTenAndThreeThousandWidgets(benchmark::State& State)
	{
		static const FString Small = MakeLabels(TEXT("WBP_Ten"), 10);
		static const FString Large = MakeLabels(TEXT("WBP_ThreeThousand"), 3000);
		auto Edit = [](const FString& Path) {
			return [Path](int32 Round) {
				return FString::Printf(TEXT(R"({"widget":"%s","operations":[{"action":"set_widget_property","name":"Label_3","properties":{"Text":"Round %d"}}]})"), *Path, Round);
			};
		};
		TimeBoth(State, &FSorvanixModule::HandleEditWidget, Edit(Small), Edit(Large));
	}
	BENCHMARK(BM_OneWidgetEditBesideTenAndThreeThousandWidgets)->Unit(benchmark::kMillisecond)->Iterations(10);

	/** search_assets of /Game/Blueprints (10 assets) alone, then beside 10,000 assets of another folder. */
	void BM_FolderSearchBesideTenThousandAssets(benchmark::State& State)
	{
		const FString Body = TEXT(R"({"path":"/Game/Blueprints","limit":200})");
		EnsureWorld();
		double Best[2] = {1e30, 1e30};
		int32 Bytes[2] = {0, 0};
		for (int32 Round = 0; Round < 20; ++Round)
		{
			Best[0] = FMath::Min(Best[0], TimeCall(&FSorvanixModule::HandleSearchAssets, Body, Bytes[0]));
		}
		static bool bCrowded = false;
		if (!bCrowded)
		{
			bCrowded = true;
			UClass* Sound = FindObject<UClass>(nullptr, TEXT("/Script/Engine.SoundWave"));
			for (int32 Index = 0; Index < 10000; ++Index)
			{
				SorvanTestContent::MakeAssetInPackage(FString::Printf(TEXT("/Game/Crowd/Part%d/M_Filler_%05d"), Index % 20, Index), Sound);
			}
		}
		for (auto _ : State)
		{
			Best[1] = FMath::Min(Best[1], TimeCall(&FSorvanixModule::HandleSearchAssets, Body, Bytes[1]));
		}
		State.counters["small_ms"] = Best[0] * 1e3;
		State.counters["large_ms"] = Best[1] * 1e3;
		State.counters["ratio"] = Best[1] / Best[0];
		State.counters["small_reply_bytes"] = Bytes[0];
		State.counters["large_reply_bytes"] = Bytes[1];
	}
	BENCHMARK(BM_FolderSearchBesideTenThousandAssets)->Unit(benchmark::kMillisecond)->Iterations(20);
}

BENCHMARK_MAIN();

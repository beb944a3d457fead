// What a request costs on a graph of 200, 2,000 and 10,000 nodes of three kinds (a chain of knots,
// Print String chains, and a mixed graph of events, branches, variable gets and sets, math and
// calls), through its handler as a request runs it (edit, compile, save). Each row is one kind and
// size (arguments: kind 0 knots, 1 print_chain, 2 mixed; nodes), run twice; its counters:
// - "cpu_ms": the game thread's CPU time in the handler, the better of the two runs;
// - "wall_ms": the longer of the two in wall time, which is how long the editor is held;
// - "reply_kb": the reply's size; "bytes_per_node": the saved package's size over the graph's nodes.
// The bar: a fixed-size request (an edit of 50 operations, an export page, a paste of 100 nodes, a
// layout of 100 new nodes) holds the editor at most 1 s at 10,000 nodes, save included; a
// whole-graph request (a paste, export, description or layout of every node) costs in proportion to
// the graph. HostFreezeBenchmarks measures the same requests through the editor host.

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Agent/SorvanixToolRequests.h"
#include "ScalingGraphText.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixAutoSave.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestHandlers.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <time.h>

namespace
{
	using ScalingGraphText::EKind;

	const TCHAR* const Folder = TEXT("/Game/GraphSizeBench");

	FSorvanixModule& Module()
	{
		SorvanTestEditorWorld::StartOnce([]() { SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-graph-size-bench"); });
		static FSorvanixModule Instance;
		return Instance;
	}

	double ThreadCpuSeconds()
	{
		timespec Now{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
		return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
	}

	bool Succeeded(const SorvanTestHandlers::FReply& Reply)
	{
		const TSharedPtr<FJsonObject> Data = Reply.Data();
		double Failed = 0.0;
		return Reply.Status == 200 && Data.IsValid() && !(Data->TryGetNumberField(TEXT("operations_failed"), Failed) && Failed > 0.0);
	}

	struct FTimed
	{
		double CpuMs = 0.0;
		double WallMs = 0.0;
		bool bSucceeded = false;
		/** The reply, or what went wrong. */
		FString Text;
	};

	/** Runs a handler with Body and times it (not the reading of its reply). */
	FTimed Time(FSorvanixModule::FToolHandler Handler, const FString& Body)
	{
		const FHttpServerRequest Request = SorvanTestHandlers::MakeRequest(Body);
		const double CpuStart = ThreadCpuSeconds();
		const auto Start = std::chrono::steady_clock::now();
		const SorvanTestHandlers::FAnswer Answer = SorvanTestHandlers::Answer(Module(), Handler, Request);
		FTimed Timed;
		Timed.WallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
		Timed.CpuMs = (ThreadCpuSeconds() - CpuStart) * 1e3;
		const SorvanTestHandlers::FReply Reply = SorvanTestHandlers::ReadAnswer(Answer);
		Timed.bSucceeded = Succeeded(Reply);
		Timed.Text = Reply.Body;
		return Timed;
	}

	/** A graph under test: its Blueprint and what the paste that built it cost. */
	struct FGraphUnderTest
	{
		FString Blueprint;
		UBlueprint* Object = nullptr;
		FTimed Paste;
		/** Names given to pasted nodes, so later pastes of the same kind start past them. */
		int32 NextIndex = 0;
	};

	FString Quoted(const FString& Text)
	{
		return TEXT("\"") + ScalingGraphText::JsonEscape(Text) + TEXT("\"");
	}

	/** The Blueprint of Nodes nodes of Kind, built by one paste the first time it is asked for. */
	FGraphUnderTest& GraphOf(EKind Kind, int32 Nodes)
	{
		static std::map<std::pair<int32, int32>, FGraphUnderTest> Graphs;
		FGraphUnderTest& Graph = Graphs[{int32(Kind), Nodes}];
		if (!Graph.Blueprint.IsEmpty())
		{
			return Graph;
		}
		const FString Name = FString::Printf(TEXT("BP_%s_%d"), ScalingGraphText::KindName(Kind), Nodes);
		const SorvanTestHandlers::FReply Created = SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleCreateAsset,
			FString::Printf(TEXT(R"({"asset_type":"Blueprint","name":"%s","path":"%s","parent_class":"Actor"})"), *Name, Folder));
		check(Created.Status == 200);
		Graph.Blueprint = FString::Printf(TEXT("%s/%s.%s"), Folder, *Name, *Name);
		if (Kind == EKind::Mixed)
		{
			check(Succeeded(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleManageBlueprint,
				FString::Printf(TEXT(R"({"blueprint":"%s","operations":%s})"), *Graph.Blueprint, ScalingGraphText::MixedVariableOperations()))));
		}
		GEditor->ResetTransaction(FText::GetEmpty());
		Graph.Paste = Time(&FSorvanixModule::HandleInjectT3D,
			FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","t3d":%s})"), *Graph.Blueprint, *Quoted(ScalingGraphText::MakeGraphText(Kind, Nodes))));
		check(Graph.Paste.bSucceeded);
		Graph.NextIndex = Nodes;
		Graph.Object = SorvanixUtils::FindBlueprint(Graph.Blueprint);
		check(Graph.Object && Graph.Object->UbergraphPages.Num() > 0);
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
		return Graph;
	}

	UEdGraph* EventGraphOf(const FGraphUnderTest& Graph)
	{
		return Graph.Object->UbergraphPages[0];
	}

	EKind KindOf(const benchmark::State& State)
	{
		return EKind(State.range(0));
	}

	int32 SizeOf(const benchmark::State& State)
	{
		return int32(State.range(1));
	}

	/** Runs the request twice and reports the better CPU time and the longer wall time. */
	void Measure(benchmark::State& State, TFunctionRef<FTimed()> Run)
	{
		for (auto _ : State)
		{
			double BestCpu = 1e30;
			double LongestWall = 0.0;
			int64 ReplyBytes = 0;
			for (int32 Round = 0; Round < 2; ++Round)
			{
				GEditor->ResetTransaction(FText::GetEmpty());
				const FTimed Timed = Run();
				if (!Timed.bSucceeded)
				{
					State.SkipWithError(TCHAR_TO_UTF8(*Timed.Text.Left(400)));
					return;
				}
				BestCpu = std::min(BestCpu, Timed.CpuMs);
				LongestWall = std::max(LongestWall, Timed.WallMs);
				ReplyBytes = FTCHARToUTF8(*Timed.Text, Timed.Text.Len()).Length();
				CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
			}
			State.SetIterationTime(LongestWall / 1e3);
			State.counters["cpu_ms"] = BestCpu;
			State.counters["wall_ms"] = LongestWall;
			State.counters["reply_kb"] = double(ReplyBytes) / 1024.0;
		}
	}

	FString GraphRequest(const FGraphUnderTest& Graph, const FString& Rest = FString())
	{
		return FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph"%s})"), *Graph.Blueprint, *Rest);
	}

	/** The paste that builds the graph: every node of it into an empty graph. */
	void BM_PasteWholeGraph(benchmark::State& State)
	{
		for (auto _ : State)
		{
			const FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
			State.SetIterationTime(Graph.Paste.WallMs / 1e3);
			State.counters["cpu_ms"] = Graph.Paste.CpuMs;
			State.counters["wall_ms"] = Graph.Paste.WallMs;
			State.counters["reply_kb"] = double(FTCHARToUTF8(*Graph.Paste.Text, Graph.Paste.Text.Len()).Length()) / 1024.0;
		}
	}

	/** The save every edit makes before it answers; and the package's bytes per node. */
	void BM_Save(benchmark::State& State)
	{
		FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
		Measure(State, [&Graph]()
			{
				Graph.Object->MarkPackageDirty();
				FTimed Timed;
				const double CpuStart = ThreadCpuSeconds();
				const auto Start = std::chrono::steady_clock::now();
				Timed.bSucceeded = SorvanixAutoSave::SaveAsset(Graph.Object, Timed.Text);
				Timed.WallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
				Timed.CpuMs = (ThreadCpuSeconds() - CpuStart) * 1e3;
				return Timed;
			});
		const FString File = FPackageName::LongPackageNameToFilename(Graph.Object->GetPackage()->GetName(), FPackageName::GetAssetPackageExtension());
		State.counters["bytes_per_node"] = double(IFileManager::Get().FileSize(*File)) / double(EventGraphOf(Graph)->Nodes.Num());
		State.counters.erase("reply_kb");
	}

	/**
	 * 50 operations: ten exec links cut and made again, and node comments set, on nodes spread over
	 * the graph; the edit compiles and saves the Blueprint.
	 */
	FString EditOperations(const UEdGraph* Graph)
	{
		TArray<FString> Operations;
		const int32 Step = FMath::Max(1, Graph->Nodes.Num() / 60);
		for (int32 Index = 0; Index < Graph->Nodes.Num() && Operations.Num() < 50; Index += Step)
		{
			const UEdGraphNode* Node = Graph->Nodes[Index];
			UEdGraphPin* const* Found = Node->Pins.FindByPredicate([](const UEdGraphPin* Pin)
				{ return Pin->Direction == EGPD_Output && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec && Pin->LinkedTo.Num() == 1; });
			const UEdGraphPin* Exec = Found ? *Found : nullptr;
			if (Exec && Operations.Num() < 20)
			{
				const FString Link = FString::Printf(TEXT(R"("source_node":"%s","source_pin":"%s","target_node":"%s","target_pin":"%s")"), *Node->GetName(),
					*Exec->PinName.ToString(), *Exec->LinkedTo[0]->GetOwningNode()->GetName(), *Exec->LinkedTo[0]->PinName.ToString());
				Operations.Add(FString::Printf(TEXT(R"({"action":"disconnect",%s})"), *Link));
				Operations.Add(FString::Printf(TEXT(R"({"action":"connect",%s})"), *Link));
			}
			else
			{
				Operations.Add(FString::Printf(TEXT(R"({"action":"set_node_property","node":"%s","property":"NodeComment","value":"\"Checked %d\""})"), *Node->GetName(), Index));
			}
		}
		return FString::Printf(TEXT("[%s]"), *FString::Join(Operations, TEXT(",")));
	}

	void BM_Edit50(benchmark::State& State)
	{
		const FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
		const FString Body = GraphRequest(Graph, TEXT(",\"operations\":") + EditOperations(EventGraphOf(Graph)));
		Measure(State, [&Body]() { return Time(&FSorvanixModule::HandleEditGraph, Body); });
	}

	/** A page of 50 nodes from the middle of the graph. */
	void BM_ExportPage(benchmark::State& State)
	{
		const FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
		const FString Body = GraphRequest(Graph, FString::Printf(TEXT(",\"offset\":%d,\"limit\":50"), SizeOf(State) / 2));
		Measure(State, [&Body]() { return Time(&FSorvanixModule::HandleExportT3D, Body); });
	}

	/** The agent's t3d read without a limit, with the body its request mapping builds: the default page. */
	void BM_AgentT3DRead(benchmark::State& State)
	{
		const FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
		const TSharedPtr<FJsonObject> Args = MakeShared<FJsonObject>();
		Args->SetStringField(TEXT("blueprint"), Graph.Blueprint);
		Args->SetStringField(TEXT("mode"), TEXT("t3d"));
		const SorvanixToolRequests::FToolRoute* Route = SorvanixToolRequests::SelectRoute(TEXT("read_blueprint"), Args);
		check(Route != nullptr);
		FString Body;
		const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Body);
		FJsonSerializer::Serialize(SorvanixToolRequests::BuildBody(*Route, *Args).ToSharedRef(), Writer);
		Measure(State, [&Body]() { return Time(&FSorvanixModule::HandleExportT3D, Body); });
	}

	/** An export of one node named from the middle of the graph. */
	void BM_ExportOneNamedNode(benchmark::State& State)
	{
		const FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
		const FString Named = EventGraphOf(Graph)->Nodes[EventGraphOf(Graph)->Nodes.Num() / 2]->GetName();
		const FString Body = GraphRequest(Graph, FString::Printf(TEXT(",\"nodes\":[\"%s\"]"), *Named));
		Measure(State, [&Body]() { return Time(&FSorvanixModule::HandleExportT3D, Body); });
	}

	void BM_ExportWholeGraph(benchmark::State& State)
	{
		const FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
		const FString Body = GraphRequest(Graph);
		Measure(State, [&Body]() { return Time(&FSorvanixModule::HandleExportT3D, Body); });
	}

	void BM_Describe(benchmark::State& State)
	{
		const FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
		const FString Body = GraphRequest(Graph);
		Measure(State, [&Body]() { return Time(&FSorvanixModule::HandleDescribeGraph, Body); });
	}

	void BM_LayoutWholeGraph(benchmark::State& State)
	{
		const FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
		const FString Body = GraphRequest(Graph);
		Measure(State, [&Body]() { return Time(&FSorvanixModule::HandleLayoutGraph, Body); });
	}

	/** 100 nodes of the graph's kind pasted into it (the names the graph holds are renamed). */
	void BM_Paste100(benchmark::State& State)
	{
		FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
		Measure(State, [&Graph, &State]()
			{
				return Time(&FSorvanixModule::HandleInjectT3D, GraphRequest(Graph, TEXT(",\"t3d\":") + Quoted(ScalingGraphText::MakeGraphText(KindOf(State), 100, 0, 0, -4000))));
			});
	}

	/** A layout of 100 nodes just pasted into the graph, named in the request. */
	void BM_LayoutNew100(benchmark::State& State)
	{
		FGraphUnderTest& Graph = GraphOf(KindOf(State), SizeOf(State));
		Measure(State, [&Graph, &State]()
			{
				const int32 Before = EventGraphOf(Graph)->Nodes.Num();
				const SorvanTestHandlers::FReply Pasted = SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleInjectT3D,
					GraphRequest(Graph, TEXT(",\"t3d\":") + Quoted(ScalingGraphText::MakeGraphText(KindOf(State), 100, 0, 0, -8000))));
				check(Pasted.Status == 200);
				TArray<FString> Names;
				for (int32 Index = Before; Index < EventGraphOf(Graph)->Nodes.Num(); ++Index)
				{
					Names.Add(Quoted(EventGraphOf(Graph)->Nodes[Index]->GetName()));
				}
				GEditor->ResetTransaction(FText::GetEmpty());
				return Time(&FSorvanixModule::HandleLayoutGraph, GraphRequest(Graph, FString::Printf(TEXT(",\"nodes\":[%s]"), *FString::Join(Names, TEXT(",")))));
			});
	}

	void Sizes(benchmark::internal::Benchmark* Bench)
	{
		Bench->ArgNames({"kind", "nodes"});
		// The sizes interleaved within each kind, so a drift of the machine's load touches all three.
		for (const int64 Kind : {0, 1, 2})
		{
			for (const int64 Nodes : {200, 2000, 10000})
			{
				Bench->Args({Kind, Nodes});
			}
		}
		Bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
	}
	BENCHMARK(BM_PasteWholeGraph)->Apply(Sizes);
	BENCHMARK(BM_Save)->Apply(Sizes);
	BENCHMARK(BM_Edit50)->Apply(Sizes);
	BENCHMARK(BM_ExportPage)->Apply(Sizes);
	BENCHMARK(BM_AgentT3DRead)->Apply(Sizes);
	BENCHMARK(BM_ExportOneNamedNode)->Apply(Sizes);
	BENCHMARK(BM_Paste100)->Apply(Sizes);
	BENCHMARK(BM_LayoutNew100)->Apply(Sizes);
	BENCHMARK(BM_ExportWholeGraph)->Apply(Sizes);
	BENCHMARK(BM_Describe)->Apply(Sizes);
	BENCHMARK(BM_LayoutWholeGraph)->Apply(Sizes);
}

BENCHMARK_MAIN();

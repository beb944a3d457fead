// How each tool's cost grows with the graph it works on or the batch it runs. Every benchmark does
// the same kind of work at a small and at a large size in one run, through the tool's handler as a
// request runs it (edit, compile, save), and reports:
// - "small_us_per_item" and "large_us_per_item": the game thread's CPU time in the handler per
//   item (operation, node, variable, knot) at each size, the best of two interleaved runs. CPU
//   time, not wall time, so that other work on a shared machine does not decide the ratio;
// - "ratio": large over small. A tool whose cost grows with the work alone stays near 1; the goal
//   is at most 3. A change that makes a tool grow with the graph or the batch shows here at once;
// - "longest_ms": the longest single request in wall time, which holds the game thread for all of
//   its length (goal: under 1,000 ms), and "longest_cpu_ms" its CPU time.
// BM_RepeatedCompiles compiles one Blueprint 200 times in a row, ticking between compiles as the
// host does between requests, and compares the CPU time of the last compiles with the first ones;
// "collect_ms" is the host's garbage collection that follows, "objects_before" / "objects_after"
// the objects in memory around the compiles and "objects_collected" what that collection released.

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Blueprint/WidgetTree.h"
#include "Components/CanvasPanel.h"
#include "Components/TextBlock.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphUtilities.h"
#include "K2Node_Knot.h"
#include "K2Node_VariableGet.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/TransBuffer.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressions.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Agent/SorvanixSessionStorage.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Shell/SorvanixAutoSave.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestHandlers.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"
#include "WidgetBlueprint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace
{
	const TCHAR* const Folder = TEXT("/Game/ScalingBench");

	FSorvanixModule& Module()
	{
		SorvanTestEditorWorld::StartOnce([]() { SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-scaling-bench"); });
		static FSorvanixModule Instance;
		return Instance;
	}

	FString NextName(const TCHAR* Prefix)
	{
		static int32 Counter = 0;
		return FString::Printf(TEXT("%s_%d"), Prefix, ++Counter);
	}

	/** A new asset made by create_asset; its object path. */
	FString CreateAsset(const TCHAR* Kind, const TCHAR* Prefix, const TCHAR* Extra = TEXT(""))
	{
		const FString Name = NextName(Prefix);
		const SorvanTestHandlers::FReply Reply = SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleCreateAsset,
			FString::Printf(TEXT(R"({"asset_type":"%s","name":"%s","path":"%s"%s})"), Kind, *Name, Folder, Extra));
		check(Reply.Status == 200);
		return FString::Printf(TEXT("%s/%s.%s"), Folder, *Name, *Name);
	}

	UBlueprint* CreateActorBlueprint(const TCHAR* Prefix)
	{
		UBlueprint* Blueprint = SorvanixUtils::FindBlueprint(CreateAsset(TEXT("Blueprint"), Prefix, TEXT(R"(,"parent_class":"Actor")")));
		check(Blueprint && Blueprint->UbergraphPages.Num() > 0);
		return Blueprint;
	}

	FString JoinOperations(int32 Count, TFunctionRef<FString(int32)> MakeOperation)
	{
		TArray<FString> Operations;
		Operations.Reserve(Count);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Operations.Add(MakeOperation(Index));
		}
		return FString::Join(Operations, TEXT(","));
	}

	/**
	 * Count unlinked Print String nodes in the event graph, on a grid of 16-unit steps with room
	 * around each, so a layout has no reason to move them. Returns their names in graph order.
	 */
	TArray<FString> AddPrintStrings(UEdGraph* Graph, int32 Count)
	{
		UBlueprintNodeSpawner* Print = SorvanTestGraphs::FindSpawner(TEXT("Print String"));
		check(Print);
		TArray<FString> Names;
		Names.Reserve(Count);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FVector2D Position(double(Index % 50) * 400.0, 1600.0 + double(Index / 50) * 320.0);
			Names.Add(Print->Invoke(Graph, FBindingSet(), Position)->GetName());
		}
		return Names;
	}

	FString ConnectOperation(const FString& Source, const FString& Target)
	{
		return FString::Printf(TEXT(R"({"action":"connect","source_node":"%s","source_pin":"then","target_node":"%s","target_pin":"execute"})"), *Source, *Target);
	}

	/**
	 * Exec knots in the engine's clipboard form; chained, each knot's link is written on both of its
	 * ends. OutsideLink ("<node name> <PinId>"), when given, is a link each knot's input names to a
	 * pin outside the paste, as a copy of part of a graph holds.
	 */
	FString MakeKnotPaste(int32 Count, bool bChained, const FString& OutsideLink = FString())
	{
		auto PinId = [](int32 Knot, int32 Side) { return FString::Printf(TEXT("%08X%08X%08X%08X"), 0x5343414C, Knot, Side, 0x0BEEF); };
		FString Text;
		for (int32 Knot = 0; Knot < Count; ++Knot)
		{
			FString In = bChained && Knot > 0 ? FString::Printf(TEXT("LinkedTo=(K2Node_Knot_%d %s,),"), Knot - 1, *PinId(Knot - 1, 1)) : FString();
			if (!OutsideLink.IsEmpty())
			{
				In = In.IsEmpty() ? FString::Printf(TEXT("LinkedTo=(%s,),"), *OutsideLink) : In.Replace(TEXT(",),"), *FString::Printf(TEXT(",%s,),"), *OutsideLink));
			}
			const FString Out = bChained && Knot + 1 < Count ? FString::Printf(TEXT("LinkedTo=(K2Node_Knot_%d %s,),"), Knot + 1, *PinId(Knot + 1, 0)) : FString();
			Text += FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_Knot Name=\"K2Node_Knot_%d\"\r\n   NodePosX=%d\r\n   NodePosY=-800\r\n")
				TEXT("   CustomProperties Pin (PinId=%s,PinName=\"InputPin\",PinType.PinCategory=\"exec\",%sbHidden=False,)\r\n")
				TEXT("   CustomProperties Pin (PinId=%s,PinName=\"OutputPin\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\",%sbHidden=False,)\r\nEnd Object\r\n"),
				Knot, Knot * 64, *PinId(Knot, 0), *In, *PinId(Knot, 1), *Out);
		}
		return Text;
	}

	FString JsonEscape(const FString& Text)
	{
		return Text.Replace(TEXT("\\"), TEXT("\\\\")).Replace(TEXT("\""), TEXT("\\\"")).Replace(TEXT("\r\n"), TEXT("\\r\\n"));
	}

	/** Every operation of a reply succeeded, whichever way the tool counts them. */
	bool AllSucceeded(const SorvanTestHandlers::FReply& Reply)
	{
		const TSharedPtr<FJsonObject> Data = Reply.Data();
		if (Reply.Status != 200 || !Data.IsValid())
		{
			return false;
		}
		double Failed = 0.0;
		return !(Data->TryGetNumberField(TEXT("operations_failed"), Failed) || Data->TryGetNumberField(TEXT("failures"), Failed)) || Failed == 0.0;
	}

	/**
	 * One request made ready outside the timed part: the handler, its body, and how many items it
	 * works on; or, for a step of a request that no tool runs alone (the auto-save), that step.
	 */
	struct FPrepared
	{
		FPrepared(FSorvanixModule::FToolHandler InHandler, FString InBody, int32 InItems)
			: Handler(InHandler), Body(MoveTemp(InBody)), Items(InItems)
		{
		}
		FPrepared(TFunction<bool()> InStep, int32 InItems)
			: Items(InItems), Step(MoveTemp(InStep))
		{
		}

		FSorvanixModule::FToolHandler Handler = nullptr;
		FString Body;
		int32 Items = 0;
		TFunction<bool()> Step;
	};

	/** One unit of work timed as a step of its own, such as one run of a reviewed conversation. */
	FPrepared Step(TFunction<void()> Work)
	{
		return FPrepared([Work]()
			{
				Work();
				return true;
			}, 1);
	}

	/** The reply of the last timed request, for counters that read it. */
	SorvanTestHandlers::FReply GLastReply;

	double ThreadCpuSeconds()
	{
		timespec Now{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
		return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
	}

	/** What one request took. */
	struct FTimes
	{
		double Wall = 0.0;
		double Cpu = 0.0;
		bool bSucceeded = false;
	};

	/** Runs one prepared request and times the handler alone (not the test's reading of its reply). */
	FTimes TimeRequest(const FPrepared& Request)
	{
		const FHttpServerRequest HttpRequest = SorvanTestHandlers::MakeRequest(Request.Body);
		const double CpuStart = ThreadCpuSeconds();
		const auto Start = std::chrono::steady_clock::now();
		bool bStepSucceeded = true;
		SorvanTestHandlers::FAnswer Answer;
		if (Request.Step)
		{
			bStepSucceeded = Request.Step();
		}
		else
		{
			// The request as the current conversation's run makes it: a reviewed run records it.
			const FSorvanixModule::FRunToolCallScope RunCall(Module(), Module().CurrentSessionId);
			Answer = SorvanTestHandlers::Answer(Module(), Request.Handler, HttpRequest);
		}
		FTimes Times;
		Times.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		Times.Cpu = ThreadCpuSeconds() - CpuStart;
		GLastReply = Request.Step ? SorvanTestHandlers::FReply() : SorvanTestHandlers::ReadAnswer(Answer);
		Times.bSucceeded = Request.Step ? bStepSucceeded : AllSucceeded(GLastReply);
		return Times;
	}

	/** The requests of one measurement: the longest, the total wall time, and the failure that skips the benchmark. */
	struct FRequests
	{
		explicit FRequests(benchmark::State& InState)
			: State(InState)
		{
		}

		/** Times one request with the undo history forgotten, then collects; the CPU seconds, or a negative value once one failed. */
		double Time(const FPrepared& Request)
		{
			GEditor->ResetTransaction(FText::GetEmpty());
			const FTimes Times = TimeRequest(Request);
			if (!Times.bSucceeded)
			{
				State.SkipWithError(TCHAR_TO_UTF8(*GLastReply.Body.Left(400)));
				return -1.0;
			}
			Longest = Times.Wall > Longest.Wall ? Times : Longest;
			Total += Times.Wall;
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
			return Times.Cpu;
		}

		benchmark::State& State;
		FTimes Longest;
		double Total = 0.0;
	};

	/**
	 * Reports the CPU microseconds per item at each size ("small", "middle", "large"), the ratio of
	 * the largest to the smallest and the longest request.
	 */
	void ReportPerItem(benchmark::State& State, const TArray<int32>& Sizes, const TArray<double>& PerItem, const FRequests& Requests)
	{
		static const char* const Names[] = {"small_us_per_item", "middle_us_per_item", "large_us_per_item"};
		check(Sizes.Num() == 2 || Sizes.Num() == 3);
		State.SetIterationTime(Requests.Total);
		for (int32 Which = 0; Which < Sizes.Num(); ++Which)
		{
			State.counters[Names[Sizes.Num() == 2 && Which == 1 ? 2 : Which]] = PerItem[Which];
		}
		State.counters["ratio"] = PerItem.Last() / PerItem[0];
		State.counters["longest_ms"] = Requests.Longest.Wall * 1e3;
		State.counters["longest_cpu_ms"] = Requests.Longest.Cpu * 1e3;
	}

	/** Prepares and times one request at each size (smallest first), twice each, interleaved: the best CPU time per item at each size. */
	void MeasureSizes(benchmark::State& State, std::initializer_list<int32> Sizes, TFunctionRef<FPrepared(int32 Size)> Prepare)
	{
		const TArray<int32> SizeList(Sizes);
		for (auto _ : State)
		{
			FRequests Requests(State);
			TArray<double> Best;
			Best.Init(1e30, SizeList.Num());
			for (int32 Round = 0; Round < 2; ++Round)
			{
				for (int32 Which = 0; Which < SizeList.Num(); ++Which)
				{
					const FPrepared Request = Prepare(SizeList[Which]);
					const double Cpu = Requests.Time(Request);
					if (Cpu < 0.0)
					{
						return;
					}
					Best[Which] = std::min(Best[Which], Cpu * 1e6 / double(std::max(Request.Items, 1)));
				}
			}
			ReportPerItem(State, SizeList, Best, Requests);
		}
	}

	/** MeasureSizes at a small and a large size. */
	void MeasureScaling(benchmark::State& State, int32 Small, int32 Large, TFunctionRef<FPrepared(int32 Size)> Prepare)
	{
		MeasureSizes(State, {Small, Large}, Prepare);
	}

	// ------------------------------------------------------------------------------------------ edit_graph

	/** A chain of Size + 1 Print Strings wired by one batch of Size connects. */
	void BM_EditGraphChainedConnects(benchmark::State& State)
	{
		MeasureScaling(State, 100, 3999, [](int32 Size)
			{
				UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Chain"));
				const TArray<FString> Names = AddPrintStrings(Blueprint->UbergraphPages[0], Size + 1);
				return FPrepared{&FSorvanixModule::HandleEditGraph,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[%s]})"), *Blueprint->GetPathName(),
						*JoinOperations(Size, [&Names](int32 Index) { return ConnectOperation(Names[Index], Names[Index + 1]); })),
					Size};
			});
	}

	/**
	 * A chain of Size + 1 pasted exec knots wired by one batch of Size connects: every connect tells
	 * both knots their links changed, and a knot passes its type along its chain.
	 */
	void BM_EditGraphChainedKnotConnects(benchmark::State& State)
	{
		MeasureScaling(State, 100, 3999, [](int32 Size)
			{
				UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_KnotChain"));
				const SorvanTestHandlers::FReply Pasted = SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleInjectT3D,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","t3d":"%s"})"), *Blueprint->GetPathName(), *JsonEscape(MakeKnotPaste(Size + 1, false))));
				check(Pasted.Status == 200);
				TArray<FString> Names;
				for (const UEdGraphNode* Node : Blueprint->UbergraphPages[0]->Nodes)
				{
					if (Node->GetClass()->GetName() == TEXT("K2Node_Knot"))
					{
						Names.Add(Node->GetName());
					}
				}
				check(Names.Num() == Size + 1);
				return FPrepared{&FSorvanixModule::HandleEditGraph,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[%s]})"), *Blueprint->GetPathName(),
						*JoinOperations(Size, [&Names](int32 Index)
							{
								return FString::Printf(TEXT(R"({"action":"connect","source_node":"%s","source_pin":"OutputPin","target_node":"%s","target_pin":"InputPin"})"),
									*Names[Index], *Names[Index + 1]);
							})),
					Size};
			});
	}

	/** The same 100 connects on a graph of 200 and of 4,000 nodes. */
	void BM_EditGraphConnectsByGraphSize(benchmark::State& State)
	{
		MeasureScaling(State, 200, 4000, [](int32 Size)
			{
				UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Connects"));
				const TArray<FString> Names = AddPrintStrings(Blueprint->UbergraphPages[0], Size);
				return FPrepared{&FSorvanixModule::HandleEditGraph,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[%s]})"), *Blueprint->GetPathName(),
						*JoinOperations(100, [&Names](int32 Index) { return ConnectOperation(Names[Index * 2], Names[Index * 2 + 1]); })),
					100};
			});
	}

	// ------------------------------------------------------------------------------------------ insert_node

	/** A Blueprint whose event graph holds a mixed graph of Size nodes. */
	UBlueprint* CreateMixedBlueprint(int32 Size)
	{
		UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Mixed"));
		SorvanTestGraphs::FillMixedGraph(Blueprint, Blueprint->UbergraphPages[0], Size);
		check(Blueprint->UbergraphPages[0]->Nodes.Num() >= Size);
		return Blueprint;
	}

	/** One Print String inserted into mixed graphs of 200, 2,000 and 10,000 nodes, after one of its Print Strings. */
	void BM_InsertNodeByGraphSize(benchmark::State& State)
	{
		MeasureSizes(State, {200, 2000, 10000}, [](int32 Size)
			{
				UBlueprint* Blueprint = CreateMixedBlueprint(Size);
				const UEdGraph* Graph = Blueprint->UbergraphPages[0];
				const FString After = Graph->Nodes[Size / 2 + 6]->GetName();
				return FPrepared{&FSorvanixModule::HandleInsertNode,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","node":"Print String","connect_from":{"node":"%s","pin":"then"}})"), *Blueprint->GetPathName(), *After),
					1};
			});
	}

	/** The process's resident memory in MB. */
	double ResidentMegabytes()
	{
		long Pages = 0;
		long Resident = 0;
		if (FILE* Statm = std::fopen("/proc/self/statm", "r"))
		{
			if (std::fscanf(Statm, "%ld %ld", &Pages, &Resident) != 2)
			{
				Resident = 0;
			}
			std::fclose(Statm);
		}
		return double(Resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
	}

	/** A paste of one Print String (its clipboard text, as a copy in the editor gives it) into the same graphs: what an insert should cost. */
	void BM_PasteOneNodeByGraphSize(benchmark::State& State)
	{
		static const FString PrintText = []()
		{
			UBlueprint* Source = CreateActorBlueprint(TEXT("BP_CopySource"));
			UEdGraphNode* Print = SorvanTestGraphs::FindSpawner(TEXT("Print String"))->Invoke(Source->UbergraphPages[0], FBindingSet(), FVector2D(0.0, 0.0));
			TSet<UObject*> Nodes = {Print};
			FString Text;
			FEdGraphUtilities::ExportNodesToText(Nodes, Text);
			return Text;
		}();
		MeasureSizes(State, {200, 2000, 10000}, [](int32 Size)
			{
				UBlueprint* Blueprint = CreateMixedBlueprint(Size);
				return FPrepared{&FSorvanixModule::HandleInjectT3D,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","t3d":"%s"})"), *Blueprint->GetPathName(), *JsonEscape(PrintText)), 1};
			});
	}

	/**
	 * The resident memory of a run of requests, one at a time with the host's tick between them and
	 * the allocator set up as the host sets it.
	 */
	class FMemoryRun
	{
	public:
		FMemoryRun()
		{
			mallopt(M_MMAP_THRESHOLD, 256 * 1024);
			mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
		}

		/** Runs one request and the tick after it; false, with the benchmark skipped, when it failed. */
		bool Run(benchmark::State& State, const FPrepared& Request)
		{
			const FTimes Times = TimeRequest(Request);
			if (!Times.bSucceeded)
			{
				State.SkipWithError(TCHAR_TO_UTF8(*GLastReply.Body.Left(400)));
				return false;
			}
			Longest = Times.Wall > Longest.Wall ? Times : Longest;
			Total += Times.Wall;
			FTSTicker::GetCoreTicker().Tick(0.0f);
			return true;
		}

		/** The memory the later figures compare with: after the first step's collection. */
		void MarkFirst()
		{
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, false);
			FirstMb = ResidentMegabytes();
		}

		/**
		 * The host's collection after the run (without a trim of the heap) and the counters: the memory
		 * after the first step ("first_mb"), before and after that collection, their "growth", what a
		 * trim of the heap would give back ("trimmed_mb", "trim_ms"), what the capped undo history holds
		 * ("undo_mb" by its own count, "undo_entries") and the memory once it is let go
		 * ("without_undo_mb"); the longest request.
		 */
		double Report(benchmark::State& State)
		{
			const double BeforeMb = ResidentMegabytes();
			const double Start = ThreadCpuSeconds();
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, false);
			const double Collect = ThreadCpuSeconds() - Start;
			const double AfterMb = ResidentMegabytes();
			State.SetIterationTime(Total);
			State.counters["first_mb"] = FirstMb;
			State.counters["before_collect_mb"] = BeforeMb;
			State.counters["after_collect_mb"] = AfterMb;
			State.counters["growth"] = AfterMb / FirstMb;
			State.counters["collect_ms"] = Collect * 1e3;
			const double TrimStart = ThreadCpuSeconds();
			malloc_trim(0);
			State.counters["trim_ms"] = (ThreadCpuSeconds() - TrimStart) * 1e3;
			State.counters["trimmed_mb"] = ResidentMegabytes();
			State.counters["undo_mb"] = double(static_cast<UTransBuffer*>(GEditor->Trans)->GetUndoSize()) / 1048576.0;
			State.counters["undo_entries"] = GEditor->Trans->GetQueueLength();
			GEditor->ResetTransaction(FText::GetEmpty());
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, false);
			malloc_trim(0);
			State.counters["without_undo_mb"] = ResidentMegabytes();
			State.counters["longest_ms"] = Longest.Wall * 1e3;
			State.counters["longest_cpu_ms"] = Longest.Cpu * 1e3;
			return AfterMb - FirstMb;
		}

	private:
		FTimes Longest;
		double Total = 0.0;
		double FirstMb = 0.0;
	};

	/**
	 * Thirty Print Strings inserted one request at a time into a mixed graph of 10,000 nodes, each
	 * after another Print String: the memory counters of FMemoryRun and what each insert left behind
	 * after the collection ("retained_mb_per_insert").
	 */
	void BM_InsertNodeMemory(benchmark::State& State)
	{
		constexpr int32 Inserts = 30;
		FMemoryRun Memory;
		UBlueprint* Blueprint = CreateMixedBlueprint(10000);
		const UEdGraph* Graph = Blueprint->UbergraphPages[0];
		for (auto _ : State)
		{
			for (int32 Index = 0; Index < Inserts; ++Index)
			{
				const FString After = Graph->Nodes[Index * 300 + 6]->GetName();
				if (!Memory.Run(State, FPrepared{&FSorvanixModule::HandleInsertNode,
						FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","node":"Print String","connect_from":{"node":"%s","pin":"then"}})"), *Blueprint->GetPathName(), *After), 1}))
				{
					return;
				}
				if (Index == 0)
				{
					Memory.MarkFirst();
				}
			}
			State.counters["retained_mb_per_insert"] = Memory.Report(State) / double(Inserts - 1);
		}
	}

	/** Count unlinked exec knots in the graph, in rows; their names in graph order. */
	TArray<FString> AddKnots(UEdGraph* Graph, int32 Count)
	{
		TArray<FString> Names;
		Names.Reserve(Count);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Names.Add(SorvanTestGraphs::Place<UK2Node_Knot>(Graph, (Index % 100) * 64, (Index / 100) * 64)->GetName());
		}
		return Names;
	}

	/** A batch of Connects chaining the first knots of a new graph of Size knots. */
	FPrepared KnotConnectBatch(int32 Size, int32 Connects)
	{
		UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_FurtherConnects"));
		const TArray<FString> Names = AddKnots(Blueprint->UbergraphPages[0], Size);
		return FPrepared{&FSorvanixModule::HandleEditGraph,
			FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[%s]})"), *Blueprint->GetPathName(),
				*JoinOperations(Connects, [&Names](int32 Index)
					{
						return FString::Printf(TEXT(R"({"action":"connect","source_node":"%s","source_pin":"OutputPin","target_node":"%s","target_pin":"InputPin"})"),
							*Names[Index], *Names[Index + 1]);
					})),
			Connects};
	}

	/**
	 * What each further item of a batch costs at each size: the best time of a batch of Many items less
	 * the best of a batch of Few, over the items between them, so what the batch does once (its
	 * compile, its save) cancels out. Three interleaved rounds. ManyAt gives Many at each size: the
	 * further items must cost well above what the batch's fixed part swings by, and a small graph
	 * may hold fewer items than a large one.
	 */
	void MeasureFurtherItems(benchmark::State& State, std::initializer_list<int32> Sizes, int32 Few, TFunctionRef<int32(int32 Size)> ManyAt,
		TFunctionRef<FPrepared(int32 Size, int32 Items)> Prepare)
	{
		const TArray<int32> SizeList(Sizes);
		for (auto _ : State)
		{
			FRequests Requests(State);
			TArray<double> BestFew;
			TArray<double> BestMany;
			BestFew.Init(1e30, SizeList.Num());
			BestMany.Init(1e30, SizeList.Num());
			for (int32 Round = 0; Round < 3; ++Round)
			{
				for (int32 Which = 0; Which < SizeList.Num(); ++Which)
				{
					const double FewCpu = Requests.Time(Prepare(SizeList[Which], Few));
					const double ManyCpu = FewCpu < 0.0 ? -1.0 : Requests.Time(Prepare(SizeList[Which], ManyAt(SizeList[Which])));
					if (ManyCpu < 0.0)
					{
						return;
					}
					BestFew[Which] = std::min(BestFew[Which], FewCpu);
					BestMany[Which] = std::min(BestMany[Which], ManyCpu);
				}
			}
			TArray<double> PerItem;
			for (int32 Which = 0; Which < SizeList.Num(); ++Which)
			{
				PerItem.Add(std::max(BestMany[Which] - BestFew[Which], 0.0) * 1e6 / double(ManyAt(SizeList[Which]) - Few));
			}
			ReportPerItem(State, SizeList, PerItem, Requests);
		}
	}

	void MeasureFurtherItems(benchmark::State& State, std::initializer_list<int32> Sizes, int32 Few, int32 Many, TFunctionRef<FPrepared(int32 Size, int32 Items)> Prepare)
	{
		MeasureFurtherItems(State, Sizes, Few, [Many](int32) { return Many; }, Prepare);
	}

	/**
	 * Each further connect of a batch on graphs of 200, 2,000 and 10,000 knots: 20 connects less as
	 * many as the graph's chain holds, up to 2,000 (the 160 a graph of 200 knots allows at every size
	 * cost less than a 10,000-knot batch's compile swings by).
	 */
	void BM_EditGraphFurtherConnectsByGraphSize(benchmark::State& State)
	{
		MeasureFurtherItems(State, {200, 2000, 10000}, 20, [](int32 Size) { return FMath::Min(Size - 1, 2000); }, KnotConnectBatch);
	}

	// ------------------------------------------------------------------------------------------ auto-save

	/** The save every edit makes before it answers, of a Blueprint of 200 and of 4,000 unlinked Print Strings; per node. */
	void BM_SavePackageByGraphSize(benchmark::State& State)
	{
		MeasureScaling(State, 200, 4000, [](int32 Size)
			{
				UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Save"));
				AddPrintStrings(Blueprint->UbergraphPages[0], Size);
				Blueprint->MarkPackageDirty();
				return FPrepared([Blueprint]()
					{
						FString Error;
						return SorvanixAutoSave::SaveAsset(Blueprint, Error);
					}, Size);
			});
	}

	// ------------------------------------------------------------------------------------------ package loads

	/**
	 * A saved Blueprint of Losses Print Strings whose file is then damaged once per node, unloaded: half
	 * of the execute pins name a link to a node the file lacks, the other half hold a key no pin record
	 * has. A read of it loads the package, and its reply names the losses (the first 50 of them).
	 */
	FString SaveDamagedBlueprint(int32 Losses)
	{
		UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Losses"));
		AddPrintStrings(Blueprint->UbergraphPages[0], Losses);
		Blueprint->MarkPackageDirty();
		FString Error;
		check(SorvanixAutoSave::SaveAsset(Blueprint, Error));
		const FString ObjectPath = Blueprint->GetPathName();
		UPackage* Package = Blueprint->GetPackage();
		const FString File = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
		FString Text;
		check(FFileHelper::LoadFileToString(Text, *File));
		const FString Execute = TEXT("PinName=\"execute\",");
		FString Damaged;
		int32 Copied = 0;
		int32 Index = 0;
		for (int32 At = Text.Find(Execute, ESearchCase::CaseSensitive); At != INDEX_NONE; At = Text.Find(Execute, ESearchCase::CaseSensitive, ESearchDir::FromStart, At + 1), ++Index)
		{
			const int32 End = At + Execute.Len();
			Damaged.Append(*Text + Copied, End - Copied);
			Damaged += Index % 2 == 0 ? FString::Printf(TEXT("LinkedTo=(K2Node_Missing_%d %08X%08X%08X%08X,),"), Index, 0x4C4F5353, Index, 0, 1) : FString(TEXT("bLegacyFlag=True,"));
			Copied = End;
		}
		Damaged.Append(*Text + Copied, Text.Len() - Copied);
		check(FFileHelper::SaveStringToFile(Damaged, *File, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		UnloadPackage(Package);
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
		return ObjectPath;
	}

	FPrepared ReadDamagedBlueprint(const FString& ObjectPath, int32 Losses)
	{
		return FPrepared{&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"get_class_default"}]})"), *ObjectPath), Losses};
	}

	/** The read that loads a package of 1,000 and of 8,000 losses; per loss. */
	void BM_FirstReadByLosses(benchmark::State& State)
	{
		MeasureScaling(State, 1000, 8000, [](int32 Size) { return ReadDamagedBlueprint(SaveDamagedBlueprint(Size), Size); });
	}

	/** A second read of the loaded package, whose reply names its losses again; per loss. */
	void BM_SecondReadByLosses(benchmark::State& State)
	{
		MeasureScaling(State, 1000, 8000, [](int32 Size)
			{
				const FPrepared Read = ReadDamagedBlueprint(SaveDamagedBlueprint(Size), Size);
				check(TimeRequest(Read).bSucceeded);
				return Read;
			});
	}

	/** A user-defined enumeration's package file of Enumerators entries (each with its display name), not loaded; its package name. */
	FString WriteEnumPackage(int32 Enumerators)
	{
		// The scratch project the package goes into is mounted with the module.
		Module();
		static int32 Written = 0;
		const FString Name = FString::Printf(TEXT("E_Bench%d"), ++Written);
		const FString PackageName = FString(Folder) + TEXT("/") + Name;
		FString DisplayNames;
		FString Records;
		for (int32 Index = 0; Index < Enumerators; ++Index)
		{
			DisplayNames += FString::Printf(TEXT("%s(\"%s::NewEnumerator%d\", INVTEXT(\"Entry %d\"))"), Index > 0 ? TEXT(",") : TEXT(""), *Name, Index, Index);
			Records += FString::Printf(TEXT("   CustomProperties Enumerator Name=\"%s::NewEnumerator%d\" Value=%d\n"), *Name, Index, Index);
		}
		const FString Text = FString::Printf(TEXT("Begin Package Name=\"%s\"\nBegin Object Class=/Script/Engine.UserDefinedEnum Name=\"%s\" Flags=\"Public|Standalone|Transactional\"\n")
			TEXT("   DisplayNameMap=(%s)\n   UniqueNameIndex=%d\n%sEnd Object\nEnd Package\n"), *PackageName, *Name, *DisplayNames, Enumerators, *Records);
		const FString File = FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(File), true);
		check(FFileHelper::SaveStringToFile(Text, *File, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		return PackageName;
	}

	/** The load of an enumeration of 1,000 and of 10,000 entries; per entry. */
	void BM_LoadEnumByEnumerators(benchmark::State& State)
	{
		MeasureScaling(State, 1000, 10000, [](int32 Size)
			{
				const FString PackageName = WriteEnumPackage(Size);
				return FPrepared([PackageName, Size]()
					{
						const UPackage* Package = LoadPackage(nullptr, *PackageName, LOAD_None);
						const UEnum* Enum = Package ? Cast<UEnum>(Package->FindAssetInPackage()) : nullptr;
						return Enum && Enum->NumEnums() == Size + 1;
					},
					Size);
			});
	}

	// ------------------------------------------------------------------------------------------ inject_t3d

	/** Knots pasted into a graph of GraphNodes Print Strings; bLinkedOut: each knot's input names a link to the last Print String. */
	FPrepared PasteKnots(int32 GraphNodes, int32 Knots, bool bChained, bool bLinkedOut = false)
	{
		UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Paste"));
		AddPrintStrings(Blueprint->UbergraphPages[0], GraphNodes);
		FString OutsideLink;
		if (bLinkedOut)
		{
			const UEdGraphNode* Last = Blueprint->UbergraphPages[0]->Nodes.Last();
			OutsideLink = Last->GetName() + TEXT(" ") + Last->FindPin(TEXT("then"))->PinId.ToString(EGuidFormats::Digits);
		}
		return FPrepared{&FSorvanixModule::HandleInjectT3D,
			FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","t3d":"%s"})"), *Blueprint->GetPathName(), *JsonEscape(MakeKnotPaste(Knots, bChained, OutsideLink))),
			Knots};
	}

	/** 2,000 unlinked knots pasted into an empty graph and into a graph of 2,000 nodes. */
	void BM_PasteKnotsIntoGraph(benchmark::State& State)
	{
		MeasureScaling(State, 0, 2000, [](int32 Size) { return PasteKnots(Size, 2000, false); });
	}

	/** 100 unlinked knots pasted into a graph of 200 and of 4,000 nodes. */
	void BM_PasteFewKnotsByGraphSize(benchmark::State& State)
	{
		MeasureScaling(State, 200, 4000, [](int32 Size) { return PasteKnots(Size, 100, false); });
	}

	/** 100 unlinked knots, each naming a link to a node of the graph (which the paste leaves out), into a graph of 200 and of 4,000 nodes. */
	void BM_PasteKnotsLinkedOutByGraphSize(benchmark::State& State)
	{
		MeasureScaling(State, 200, 4000, [](int32 Size) { return PasteKnots(Size, 100, false, true); });
	}

	/** Chains of 100 and of 2,000 knots, each link written on both of its ends, into an empty graph. */
	void BM_PasteKnotChain(benchmark::State& State)
	{
		MeasureScaling(State, 100, 2000, [](int32 Size) { return PasteKnots(0, Size, true); });
	}

	// ------------------------------------------------------------------------------------------ layout_graph

	/** A layout of 200 and of 4,000 unlinked Print Strings that already stand clear of each other. */
	void BM_LayoutUnconnectedNodes(benchmark::State& State)
	{
		MeasureScaling(State, 200, 4000, [](int32 Size)
			{
				UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Layout"));
				AddPrintStrings(Blueprint->UbergraphPages[0], Size);
				return FPrepared{&FSorvanixModule::HandleLayoutGraph,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph"})"), *Blueprint->GetPathName()), Size};
			});
		const TSharedPtr<FJsonObject> Data = GLastReply.Data();
		State.counters["large_nodes_moved"] = Data.IsValid() ? Data->GetNumberField(TEXT("nodes_moved")) : -1.0;
	}

	/** The names of the nodes an inject_t3d reply lists as imported. */
	TArray<FString> ImportedNames(const SorvanTestHandlers::FReply& Reply)
	{
		TArray<FString> Names;
		const TSharedPtr<FJsonObject> Data = Reply.Data();
		const TArray<TSharedPtr<FJsonValue>>* Nodes = nullptr;
		if (Data.IsValid() && Data->TryGetArrayField(TEXT("imported_nodes"), Nodes))
		{
			for (const TSharedPtr<FJsonValue>& Node : *Nodes)
			{
				Names.Add(Node->AsObject()->GetStringField(TEXT("name")));
			}
		}
		return Names;
	}

	/** A layout_graph request for the nodes Names of the Blueprint's event graph. */
	FString LayoutNamedNodes(const UBlueprint* Blueprint, const TArray<FString>& Names)
	{
		TArray<FString> Quoted;
		for (const FString& Name : Names)
		{
			Quoted.Add(TEXT("\"") + Name + TEXT("\""));
		}
		return FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","nodes":[%s]})"), *Blueprint->GetPathName(), *FString::Join(Quoted, TEXT(",")));
	}

	/** A layout of 100 knots just pasted (a chain) into mixed graphs of 200, 2,000 and 10,000 nodes; per new node. */
	void BM_LayoutNewNodesByGraphSize(benchmark::State& State)
	{
		MeasureSizes(State, {200, 2000, 10000}, [](int32 Size)
			{
				UBlueprint* Blueprint = CreateMixedBlueprint(Size);
				const SorvanTestHandlers::FReply Pasted = SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleInjectT3D,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","t3d":"%s"})"), *Blueprint->GetPathName(), *JsonEscape(MakeKnotPaste(100, true))));
				const TArray<FString> Names = ImportedNames(Pasted);
				check(Names.Num() == 100);
				return FPrepared{&FSorvanixModule::HandleLayoutGraph, LayoutNamedNodes(Blueprint, Names), 100};
			});
	}

	// ------------------------------------------------------------------------------------------ member batches

	FPrepared ManageBlueprintBatch(int32 Size, const TCHAR* OperationFormat)
	{
		UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Members"));
		return FPrepared{&FSorvanixModule::HandleManageBlueprint,
			FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Blueprint->GetPathName(),
				*JoinOperations(Size, [OperationFormat](int32 Index) { return FString::Printf(OperationFormat, Index); })),
			Size};
	}

	void BM_AddEventDispatchers(benchmark::State& State)
	{
		MeasureScaling(State, 100, 5000, [](int32 Size)
			{ return ManageBlueprintBatch(Size, TEXT(R"({"action":"add_event_dispatcher","name":"OnThing_%d","params":[{"name":"Amount","type":"float"}]})")); });
	}

	void BM_AddFunctions(benchmark::State& State)
	{
		MeasureScaling(State, 100, 5000, [](int32 Size)
			{ return ManageBlueprintBatch(Size, TEXT(R"({"action":"add_function","name":"DoThing_%d","inputs":[{"name":"Value","type":"int"}]})")); });
	}

	/**
	 * Each further operation of a batch (AddedOperation, by its index) on a Blueprint that already
	 * holds Size items made by earlier batches of the same tool (HeldOperation, by index), as a
	 * growing Blueprint is: an item should cost the same whatever the Blueprint holds. TargetKey
	 * names the Blueprint in the tool's body; MakeBlueprint makes it for a size.
	 */
	void MeasureAsTheBlueprintGrows(benchmark::State& State, FSorvanixModule::FToolHandler Handler, const TCHAR* TargetKey, TFunctionRef<UBlueprint*(int32 Size)> MakeBlueprint,
		TFunctionRef<FString(int32 Index)> HeldOperation, TFunctionRef<FString(int32 Index)> AddedOperation)
	{
		MeasureFurtherItems(State, {200, 2000, 10000}, 100, 1100, [&](int32 Size, int32 Items)
			{
				constexpr int32 Batch = 5000;
				UBlueprint* Blueprint = MakeBlueprint(Size);
				const auto MakeBody = [Blueprint, TargetKey](TFunctionRef<FString(int32)> Operation, int32 First, int32 Count)
				{
					return FString::Printf(TEXT(R"({"%s":"%s","operations":[%s]})"), TargetKey, *Blueprint->GetPathName(),
						*JoinOperations(Count, [&Operation, First](int32 Index) { return Operation(First + Index); }));
				};
				for (int32 Made = 0; Made < Size; Made += Batch)
				{
					check(AllSucceeded(SorvanTestHandlers::Call(Module(), Handler, MakeBody(HeldOperation, Made, FMath::Min(Batch, Size - Made)))));
				}
				return FPrepared{Handler, MakeBody(AddedOperation, 0, Items), Items};
			});
	}

	/** MeasureAsTheBlueprintGrows of an actor Blueprint and a tool whose Operation adds a member ("%s" its name). */
	void MeasureMembersAsTheBlueprintGrows(benchmark::State& State, FSorvanixModule::FToolHandler Handler, const TCHAR* Operation)
	{
		MeasureAsTheBlueprintGrows(State, Handler, TEXT("blueprint"), [](int32) { return CreateActorBlueprint(TEXT("BP_Growing")); },
			[Operation](int32 Index) { return FString::Printf(Operation, *FString::Printf(TEXT("Held_%d"), Index)); },
			[Operation](int32 Index) { return FString::Printf(Operation, *FString::Printf(TEXT("Added_%d"), Index)); });
	}

	void BM_AddVariablesAsTheBlueprintGrows(benchmark::State& State)
	{
		MeasureMembersAsTheBlueprintGrows(State, &FSorvanixModule::HandleManageBlueprint, TEXT(R"({"action":"add_variable","name":"%s","type":"float"})"));
	}

	void BM_AddFunctionsAsTheBlueprintGrows(benchmark::State& State)
	{
		MeasureMembersAsTheBlueprintGrows(State, &FSorvanixModule::HandleManageBlueprint, TEXT(R"({"action":"add_function","name":"%s"})"));
	}

	void BM_AddCustomEventsAsTheBlueprintGrows(benchmark::State& State)
	{
		MeasureMembersAsTheBlueprintGrows(State, &FSorvanixModule::HandleManageBlueprint, TEXT(R"({"action":"add_custom_event","name":"%s"})"));
	}

	void BM_AddComponentsAsTheBlueprintGrows(benchmark::State& State)
	{
		MeasureMembersAsTheBlueprintGrows(State, &FSorvanixModule::HandleManageComponents, TEXT(R"({"action":"add_component","class":"SceneComponent","name":"%s"})"));
	}

	/**
	 * How many items the rows on 500 and 5,000 members take: all but 90 of the small one's, and 4,010
	 * of the large one's, whose compile and save swing by more than a few hundred items cost.
	 */
	int32 MostItemsOf(int32 Size)
	{
		return FMath::Min(Size - 90, 4010);
	}

	/**
	 * Each further pair of a remove_function and an add_variable in one batch, on Blueprints holding
	 * 500 and 5,000 functions made by earlier batches: the add checks its name after a removal, which
	 * should not read every member of the Blueprint again. MostItemsOf(size) pairs less 10.
	 */
	void BM_RemoveThenAddAsTheBlueprintGrows(benchmark::State& State)
	{
		MeasureFurtherItems(State, {500, 5000}, 10, MostItemsOf, [](int32 Size, int32 Items)
			{
				constexpr int32 Batch = 5000;
				UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Shrinking"));
				const auto MakeBody = [Blueprint](int32 Count, TFunctionRef<FString(int32)> Operation)
				{
					return FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Blueprint->GetPathName(), *JoinOperations(Count, Operation));
				};
				for (int32 Made = 0; Made < Size; Made += Batch)
				{
					check(AllSucceeded(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleManageBlueprint, MakeBody(FMath::Min(Batch, Size - Made),
						[Made](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_function","name":"Held_%d"})"), Made + Index); }))));
				}
				return FPrepared{&FSorvanixModule::HandleManageBlueprint, MakeBody(Items, [](int32 Index)
					{
						return FString::Printf(TEXT(R"({"action":"remove_function","name":"Held_%d"},{"action":"add_variable","name":"Added_%d","type":"float"})"), Index, Index);
					}), Items};
			});
	}

	/** Further components, each attached under one of the 200 first components, found by its name. */
	void BM_AttachComponentsAsTheBlueprintGrows(benchmark::State& State)
	{
		MeasureAsTheBlueprintGrows(State, &FSorvanixModule::HandleManageComponents, TEXT("blueprint"), [](int32) { return CreateActorBlueprint(TEXT("BP_Attached")); },
			[](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_component","class":"SceneComponent","name":"Held_%d"})"), Index); },
			[](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_component","class":"SceneComponent","name":"Added_%d","parent":"held_%d"})"), Index, Index % 200); });
	}

	/**
	 * A Widget Blueprint whose canvas "Root" holds the box "Tray" and a box "Shelf_<n>" for each
	 * hundred of the Size widgets earlier batches place.
	 */
	UBlueprint* CreateShelvedWidgetBlueprint(int32 Size)
	{
		UWidgetBlueprint* Widget = Cast<UWidgetBlueprint>(SorvanixUtils::FindBlueprint(CreateAsset(TEXT("WidgetBlueprint"), TEXT("WBP_Growing"), TEXT(R"(,"root_widget":"none")"))));
		check(Widget);
		const FString Shelves = JoinOperations(Size / 100 + 1,
			[](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_widget","class":"VerticalBox","name":"Shelf_%d","parent":"Root"})"), Index); });
		check(AllSucceeded(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleEditWidget,
			FString::Printf(TEXT(R"({"widget":"%s","operations":[{"action":"add_widget","class":"CanvasPanel","name":"Root"},
				{"action":"add_widget","class":"VerticalBox","name":"Tray","parent":"Root"},%s]})"), *Widget->GetPathName(), *Shelves))));
		return Widget;
	}

	/** Further text blocks (variables) placed in the tray of a Widget Blueprint holding Size such widgets on its shelves. */
	void BM_AddWidgetsAsTheBlueprintGrows(benchmark::State& State)
	{
		MeasureAsTheBlueprintGrows(State, &FSorvanixModule::HandleEditWidget, TEXT("widget"), CreateShelvedWidgetBlueprint,
			[](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Held_%d","parent":"Shelf_%d","is_variable":true})"), Index, Index / 100); },
			[](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Added_%d","parent":"Tray","is_variable":true})"), Index); });
	}

	/**
	 * Each further connect of an edit_material batch, on materials of 200, 2,000 and 10,000 constant
	 * expressions: every connect names its two expressions, which should be found without a walk of
	 * the material's expressions.
	 */
	void BM_MaterialConnectsAsTheMaterialGrows(benchmark::State& State)
	{
		MeasureFurtherItems(State, {200, 2000, 10000}, 10, 210, [](int32 Size, int32 Items)
			{
				const FString Path = CreateAsset(TEXT("Material"), TEXT("M_Connects"));
				UMaterial* Material = LoadObject<UMaterial>(nullptr, *Path);
				check(Material);
				for (int32 Index = 0; Index < Size; ++Index)
				{
					UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionConstant::StaticClass(), Index % 100 * 200, Index / 100 * 100);
				}
				TArray<FString> Operations;
				for (int32 Index = 0; Index < Items; ++Index)
				{
					const UMaterialExpression* From = UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionConstant::StaticClass(), -400, Index * 100);
					const UMaterialExpression* To = UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionMultiply::StaticClass(), -200, Index * 100);
					Operations.Add(FString::Printf(TEXT(R"({"action":"connect","from_node":"%s","to_node":"%s","to_input":"A"})"), *From->GetName(), *To->GetName()));
				}
				return FPrepared{&FSorvanixModule::HandleEditMaterial,
					FString::Printf(TEXT(R"({"material":"%s","operations":[%s]})"), *Path, *FString::Join(Operations, TEXT(","))), Items};
			});
	}

	/**
	 * Each further remove_widget of a batch, on Widget Blueprints whose event graph is a mixed graph
	 * of 200, 2,000 and 10,000 nodes: a removal names the graph nodes that use the widget, which
	 * should not cost a walk of the graphs per removal.
	 */
	void BM_RemoveWidgetsAsTheBlueprintGrows(benchmark::State& State)
	{
		MeasureFurtherItems(State, {200, 2000, 10000}, 10, 210, [](int32 Size, int32 Items)
			{
				UWidgetBlueprint* Widget = Cast<UWidgetBlueprint>(SorvanixUtils::FindBlueprint(CreateAsset(TEXT("WidgetBlueprint"), TEXT("WBP_Removals"), TEXT(R"(,"root_widget":"none")"))));
				check(Widget && Widget->UbergraphPages.Num() > 0);
				SorvanTestGraphs::FillMixedGraph(Widget, Widget->UbergraphPages[0], Size);
				const auto MakeBody = [Widget, Items](const TCHAR* First, const TCHAR* Operation)
				{
					return FString::Printf(TEXT(R"({"widget":"%s","operations":[%s%s]})"), *Widget->GetPathName(), First,
						*JoinOperations(Items, [Operation](int32 Index) { return FString::Printf(Operation, Index); }));
				};
				check(AllSucceeded(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleEditWidget,
					MakeBody(TEXT(R"({"action":"add_widget","class":"CanvasPanel","name":"Root"},)"),
						TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Gone_%d","parent":"Root","is_variable":true})")))));
				return FPrepared{&FSorvanixModule::HandleEditWidget, MakeBody(TEXT(""), TEXT(R"({"action":"remove_widget","name":"Gone_%d"})")), Items};
			});
	}

	/**
	 * A Blueprint whose event graph is a mixed graph of Size nodes plus, for each of Items variables
	 * "Gone_<n>" (int), a get node feeding a To String (Integer): what a removal of a variable in use
	 * deletes and unlinks.
	 */
	UBlueprint* CreateBlueprintWithUsedVariables(int32 Size, int32 Items)
	{
		UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Removals"));
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		SorvanTestGraphs::FillMixedGraph(Blueprint, Graph, Size);
		const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
		UBlueprintNodeSpawner* Convert = SorvanTestGraphs::FindSpawner(TEXT("To String (Integer)"));
		for (int32 Index = 0; Index < Items; ++Index)
		{
			const FName Name(*FString::Printf(TEXT("Gone_%d"), Index));
			FBlueprintEditorUtils::AddMemberVariable(Blueprint, Name, SorvanTestGraphs::MakePinType(UEdGraphSchema_K2::PC_Int));
			UK2Node_VariableGet* Get = SorvanTestGraphs::Place<UK2Node_VariableGet>(Graph, Index * 300, -2000);
			Get->VariableReference.SetSelfMember(Name);
			Get->ReconstructNode();
			UEdGraphNode* User = Convert->Invoke(Graph, FBindingSet(), FVector2D(Index * 300.0, -1800.0));
			check(Schema->TryCreateConnection(Get->FindPin(Name, EGPD_Output), User->FindPin(TEXT("InInt"), EGPD_Input)));
		}
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		return Blueprint;
	}

	/**
	 * Each further remove_variable of a batch, on Blueprints whose event graph is a mixed graph of
	 * 200, 2,000 and 10,000 nodes: every variable has a get node feeding another node, so each
	 * removal deletes one node and unlinks one pin. A removal should cost what it removes.
	 */
	void BM_RemoveVariablesAsTheBlueprintGrows(benchmark::State& State)
	{
		MeasureFurtherItems(State, {200, 2000, 10000}, 10, 210, [](int32 Size, int32 Items)
			{
				UBlueprint* Blueprint = CreateBlueprintWithUsedVariables(Size, Items);
				return FPrepared{&FSorvanixModule::HandleManageBlueprint,
					FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Blueprint->GetPathName(),
						*JoinOperations(Items, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"remove_variable","name":"Gone_%d"})"), Index); })),
					Items};
			});
	}

	/** Each further remove_component of a batch (manage_components), beside mixed graphs of 200, 2,000 and 10,000 nodes. */
	void BM_RemoveComponentsAsTheBlueprintGrows(benchmark::State& State)
	{
		MeasureFurtherItems(State, {200, 2000, 10000}, 10, 210, [](int32 Size, int32 Items)
			{
				UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Removals"));
				SorvanTestGraphs::FillMixedGraph(Blueprint, Blueprint->UbergraphPages[0], Size);
				const auto MakeBody = [Blueprint, Items](const TCHAR* Operation)
				{
					return FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Blueprint->GetPathName(),
						*JoinOperations(Items, [Operation](int32 Index) { return FString::Printf(Operation, Index); }));
				};
				check(AllSucceeded(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleManageComponents,
					MakeBody(TEXT(R"({"action":"add_component","class":"SceneComponent","name":"Gone_%d"})")))));
				return FPrepared{&FSorvanixModule::HandleManageComponents, MakeBody(TEXT(R"({"action":"remove_component","name":"Gone_%d"})")), Items};
			});
	}

	FString CreateAnimBlueprint()
	{
		return CreateAsset(TEXT("AnimBlueprint"), TEXT("ABP_Machine"), TEXT(R"(,"skeleton":"/Game/Characters/SK_Mannequin")"));
	}

	/** A new machine, then Size states in it. */
	void BM_AddStates(benchmark::State& State)
	{
		MeasureScaling(State, 100, 5000, [](int32 Size)
			{
				return FPrepared{&FSorvanixModule::HandleManageStateMachine,
					FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"","operations":[{"action":"add_state_machine","name":"Machine"},%s]})"), *CreateAnimBlueprint(),
						*JoinOperations(Size, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_state","name":"State_%d"})"), Index); })),
					Size};
			});
	}

	/** Size transitions between distinct pairs of a machine's 100 states (made by an earlier request). */
	void BM_AddTransitions(benchmark::State& State)
	{
		constexpr int32 States = 100;
		MeasureScaling(State, 100, 5000, [](int32 Size)
			{
				const FString Blueprint = CreateAnimBlueprint();
				const SorvanTestHandlers::FReply Setup = SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleManageStateMachine,
					FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"","operations":[{"action":"add_state_machine","name":"Machine"},%s]})"), *Blueprint,
						*JoinOperations(States, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_state","name":"State_%d"})"), Index); })));
				check(AllSucceeded(Setup));
				return FPrepared{&FSorvanixModule::HandleManageStateMachine,
					FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"AnimGraph/Machine","operations":[%s]})"), *Blueprint,
						*JoinOperations(Size, [](int32 Index)
							{
								const int32 From = Index % States;
								const int32 To = (From + 1 + Index / States) % States;
								return FString::Printf(TEXT(R"({"action":"add_transition","from":"State_%d","to":"State_%d"})"), From, To);
							})),
					Size};
			});
	}

	/** A new Animation Blueprint whose "AnimGraph/Machine" holds Size states State_0.. chained by transitions, made by earlier requests. */
	FString MakeChainedMachine(int32 Size)
	{
		constexpr int32 Batch = 5000;
		const FString Blueprint = CreateAnimBlueprint();
		const auto Call = [&Blueprint](const TCHAR* Machine, const FString& Operations)
		{
			check(AllSucceeded(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleManageStateMachine,
				FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"%s","operations":[%s]})"), *Blueprint, Machine, *Operations))));
		};
		Call(TEXT(""), TEXT(R"({"action":"add_state_machine","name":"Machine"})"));
		for (int32 Made = 0; Made < Size; Made += Batch)
		{
			Call(TEXT("AnimGraph/Machine"), JoinOperations(FMath::Min(Batch, Size - Made), [Made](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_state","name":"State_%d"})"), Made + Index); }));
		}
		for (int32 Made = 0; Made + 1 < Size; Made += Batch)
		{
			Call(TEXT("AnimGraph/Machine"), JoinOperations(FMath::Min(Batch, Size - 1 - Made), [Made](int32 Index)
				{ return FString::Printf(TEXT(R"({"action":"add_transition","from":"State_%d","to":"State_%d"})"), Made + Index, Made + Index + 1); }));
		}
		return Blueprint;
	}

	FPrepared MachineBatch(const FString& Blueprint, int32 Items, TFunctionRef<FString(int32)> Operation)
	{
		return FPrepared{&FSorvanixModule::HandleManageStateMachine,
			FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"AnimGraph/Machine","operations":[%s]})"), *Blueprint, *JoinOperations(Items, Operation)), Items};
	}

	/**
	 * Each further delete_state of a batch, on machines of 200, 2,000 and 10,000 states chained by
	 * transitions: each deletion takes a state and its two transitions; 90 deletions less 10 (every
	 * other state of the first 180).
	 */
	void BM_DeleteStatesAsTheMachineGrows(benchmark::State& State)
	{
		MeasureFurtherItems(State, {200, 2000, 10000}, 10, 90, [](int32 Size, int32 Items)
			{
				return MachineBatch(MakeChainedMachine(Size), Items, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"delete_state","state":"State_%d"})"), 2 * Index + 1); });
			});
	}

	/**
	 * Each further rename_state of a batch, on chained machines of 500 and 5,000 states: each rename
	 * moves a state and its two transitions to a new name; MostItemsOf(size) renames less 10.
	 */
	void BM_RenameStatesAsTheMachineGrows(benchmark::State& State)
	{
		MeasureFurtherItems(State, {500, 5000}, 10, MostItemsOf, [](int32 Size, int32 Items)
			{
				return MachineBatch(MakeChainedMachine(Size), Items, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"rename_state","state":"State_%d","new_name":"Renamed_%d"})"), Index, Index); });
			});
	}

	/**
	 * One request of ten operations (two states added and linked, a rename, transition settings, the
	 * entry, two deletions) on chained machines of 500 and 5,000 states; per request. reply_kb is the
	 * large machine's reply: its compile names every state left without a pose.
	 */
	void BM_StateMachineRequestByMachineSize(benchmark::State& State)
	{
		MeasureScaling(State, 500, 5000, [](int32 Size)
			{
				static int32 Made = 0;
				const int32 Tag = Made++;
				const FString Operations = FString::Printf(TEXT(R"({"action":"add_state","name":"New_%d_A"},{"action":"add_state","name":"New_%d_B"},)")
					TEXT(R"({"action":"add_transition","from":"New_%d_A","to":"New_%d_B"},{"action":"add_transition","from":"State_3","to":"New_%d_A"},)")
					TEXT(R"({"action":"rename_state","state":"State_5","new_name":"Renamed_%d"},{"action":"set_transition_properties","from":"State_3","to":"New_%d_A","priority_order":2},)")
					TEXT(R"({"action":"set_entry_state","state":"State_0"},{"action":"delete_state","state":"State_7"},{"action":"delete_state","state":"New_%d_B"},{"action":"add_state","name":"New_%d_C"})"),
					Tag, Tag, Tag, Tag, Tag, Tag, Tag, Tag, Tag);
				return MachineBatch(MakeChainedMachine(Size), 1, [&Operations](int32) { return Operations; });
			});
		State.counters["reply_kb"] = double(GLastReply.Body.Len()) / 1024.0;
	}

	// ------------------------------------------------------------------------------------------ compile

	/** A compile_blueprint request on a new Blueprint of Size float variables. */
	FPrepared CompileOfVariables(int32 Size)
	{
		UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Variables"));
		FEdGraphPinType Float;
		Float.PinCategory = UEdGraphSchema_K2::PC_Real;
		Float.PinSubCategory = UEdGraphSchema_K2::PC_Float;
		for (int32 Index = 0; Index < Size; ++Index)
		{
			FBPVariableDescription Variable;
			Variable.VarName = FName(*FString::Printf(TEXT("Var_%d"), Index));
			Variable.VarGuid = FGuid::NewGuid();
			Variable.VarType = Float;
			Variable.PropertyFlags = (uint64)(CPF_Edit | CPF_BlueprintVisible | CPF_DisableEditOnInstance);
			Blueprint->NewVariables.Add(Variable);
		}
		return FPrepared{&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Blueprint->GetPathName()), Size};
	}

	/** compile_blueprint of a Blueprint with 2,500 and with 20,000 variables (run alone: in a fresh editor). */
	void BM_CompileVariables(benchmark::State& State)
	{
		MeasureScaling(State, 2500, 20000, CompileOfVariables);
	}

	/**
	 * The same compiles in an editor that has done other work first: twenty Blueprints of 2,000 mixed
	 * nodes each made, compiled and saved, and the node menu filled. A compile should cost what its
	 * Blueprint holds, not what else the editor has loaded.
	 */
	void BM_CompileVariablesInABusyEditor(benchmark::State& State)
	{
		static bool bBusy = false;
		for (; !bBusy; bBusy = true)
		{
			for (int32 Index = 0; Index < 20; ++Index)
			{
				UBlueprint* Other = CreateMixedBlueprint(2000);
				check(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Other->GetPathName())).Status == 200);
			}
			FTSTicker::GetCoreTicker().Tick(0.0f);
		}
		MeasureScaling(State, 2500, 20000, CompileOfVariables);
	}

	/** compile_blueprint of a Widget Blueprint whose canvas holds 2,500 and 20,000 text blocks. */
	void BM_CompileWidgetTree(benchmark::State& State)
	{
		MeasureScaling(State, 2500, 20000, [](int32 Size)
			{
				UWidgetBlueprint* Widget = Cast<UWidgetBlueprint>(SorvanixUtils::FindBlueprint(CreateAsset(TEXT("WidgetBlueprint"), TEXT("WBP_Tree"), TEXT(R"(,"root_widget":"none")"))));
				check(Widget && Widget->WidgetTree);
				UCanvasPanel* Root = Widget->WidgetTree->ConstructWidget<UCanvasPanel>(UCanvasPanel::StaticClass(), TEXT("Root"));
				Widget->WidgetTree->RootWidget = Root;
				for (int32 Index = 0; Index < Size; ++Index)
				{
					Root->AddChild(Widget->WidgetTree->ConstructWidget<UTextBlock>(UTextBlock::StaticClass(), FName(*FString::Printf(TEXT("Text_%d"), Index))));
				}
				return FPrepared{&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Widget->GetPathName()), Size};
			});
	}

	/**
	 * The same Blueprint (a 200-node print chain and 100 variables) compiled 200 times in a row with
	 * no collection in between, as the tools compile it after every edit: the mean of the last ten
	 * compiles over the mean of the first ten, and the collection afterwards.
	 */
	/** Objects in the object list: live ones, and garbage a collection has yet to release. */
	int32 CountObjects()
	{
		int32 Count = 0;
		for (int32 Index = 0; Index < UE::CoreUObject::Private::GetObjectArrayNum(); ++Index)
		{
			Count += UE::CoreUObject::Private::GetObjectAtIndex(Index) ? 1 : 0;
		}
		return Count;
	}

	void BM_RepeatedCompiles(benchmark::State& State)
	{
		constexpr int32 Compiles = 200;
		constexpr int32 Window = 10;
		UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Repeated"));
		SorvanTestGraphs::FillPrintChain(Blueprint->UbergraphPages[0], 200);
		FEdGraphPinType Int;
		Int.PinCategory = UEdGraphSchema_K2::PC_Int;
		for (int32 Index = 0; Index < 100; ++Index)
		{
			FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(*FString::Printf(TEXT("Count_%d"), Index)), Int, FString());
		}
		const FPrepared Request{&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Blueprint->GetPathName()), 1};
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
		for (auto _ : State)
		{
			const int32 ObjectsBefore = CountObjects();
			TArray<double> Times;
			for (int32 Index = 0; Index < Compiles; ++Index)
			{
				const FTimes Compile = TimeRequest(Request);
				if (!Compile.bSucceeded)
				{
					State.SkipWithError(TCHAR_TO_UTF8(*GLastReply.Body.Left(400)));
					return;
				}
				// The host ticks between requests; what the compile retired is released there.
				const double TickStart = ThreadCpuSeconds();
				FTSTicker::GetCoreTicker().Tick(0.0f);
				Times.Add(Compile.Cpu + ThreadCpuSeconds() - TickStart);
			}
			double First = 0.0;
			double Last = 0.0;
			double Total = 0.0;
			for (int32 Index = 0; Index < Compiles; ++Index)
			{
				First += Index < Window ? Times[Index] : 0.0;
				Last += Index >= Compiles - Window ? Times[Index] : 0.0;
				Total += Times[Index];
			}
			const int32 ObjectsAfter = CountObjects();
			// The host's own collection: without the full purge's trim of the heap.
			const double Start = ThreadCpuSeconds();
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, false);
			const double Collect = ThreadCpuSeconds() - Start;
			State.SetIterationTime(Total);
			State.counters["first_ms"] = First * 1e3 / Window;
			State.counters["last_ms"] = Last * 1e3 / Window;
			State.counters["ratio"] = Last / First;
			State.counters["collect_ms"] = Collect * 1e3;
			State.counters["objects_before"] = ObjectsBefore;
			State.counters["objects_after"] = ObjectsAfter;
			State.counters["objects_collected"] = ObjectsAfter - CountObjects();
		}
	}

	/**
	 * One compile of a Blueprint of 200 functions, with the tick after it that releases the node menu
	 * entries the compile replaced, in an editor that holds no other Blueprints of ours and in one
	 * that holds 40 more of 100 functions each: a compile should cost what its own Blueprint holds,
	 * whatever else is loaded.
	 */
	void BM_CompileAmongManyBlueprints(benchmark::State& State)
	{
		MeasureScaling(State, 0, 40, [](int32 Others)
			{
				static int32 Made = 0;
				for (; Made < Others; ++Made)
				{
					const FPrepared Functions = ManageBlueprintBatch(100, TEXT(R"({"action":"add_function","name":"Helper_%d"})"));
					check(AllSucceeded(SorvanTestHandlers::Call(Module(), Functions.Handler, Functions.Body)));
				}
				UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Among"));
				const FString Compile = FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Blueprint->GetPathName());
				check(AllSucceeded(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleManageBlueprint,
					FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Blueprint->GetPathName(),
						*JoinOperations(200, [](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_function","name":"Step_%d"})"), Index); })))));
				// The node menu lists every loaded Blueprint's members once a node is looked up (as insert_node does).
				check(SorvanTestGraphs::FindSpawner(TEXT("Print String")));
				FTSTicker::GetCoreTicker().Tick(0.0f);
				return FPrepared([Compile]()
					{
						const bool bCompiled = SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleCompile, Compile).Status == 200;
						FTSTicker::GetCoreTicker().Tick(0.0f);
						return bCompiled;
					}, 1);
			});
	}

	// ------------------------------------------------------------------------------------------ long editing

	/** An edit_graph request of the 50 operations of one round of edits on a mixed graph of MixedNodes nodes. */
	FString MixedGraphEdit(const UBlueprint* Blueprint, int32 MixedNodes, int32 Round)
	{
		return FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[%s]})"), *Blueprint->GetPathName(),
			*FString::Join(SorvanTestGraphs::MixedGraphEditOperations(Blueprint->UbergraphPages[0], MixedNodes, Round), TEXT(",")));
	}

	/**
	 * Long editing of one mixed graph of 10,000 nodes: twelve rounds of an edit of 50 operations, an
	 * inserted node, a paste of 100 knots and a layout of them, ten new variables and a compile; the
	 * memory counters of FMemoryRun, the first step being the first round.
	 */
	void BM_LongEditingMemory(benchmark::State& State)
	{
		constexpr int32 Rounds = 12;
		FMemoryRun Memory;
		UBlueprint* Blueprint = CreateMixedBlueprint(10000);
		const FString Path = Blueprint->GetPathName();
		for (auto _ : State)
		{
			for (int32 Round = 0; Round < Rounds; ++Round)
			{
				const FString Print = Blueprint->UbergraphPages[0]->Nodes[(Round * 131 % 1000) * 10 + 6]->GetName();
				const bool bEdited = Memory.Run(State, FPrepared{&FSorvanixModule::HandleEditGraph, MixedGraphEdit(Blueprint, 10000, Round), 50})
					&& Memory.Run(State, FPrepared{&FSorvanixModule::HandleInsertNode,
						FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","node":"Print String","connect_from":{"node":"%s","pin":"then"}})"), *Path, *Print), 1})
					&& Memory.Run(State, FPrepared{&FSorvanixModule::HandleInjectT3D,
						FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","t3d":"%s"})"), *Path, *JsonEscape(MakeKnotPaste(100, true))), 100})
					&& Memory.Run(State, FPrepared{&FSorvanixModule::HandleLayoutGraph, LayoutNamedNodes(Blueprint, ImportedNames(GLastReply)), 100})
					&& Memory.Run(State, FPrepared{&FSorvanixModule::HandleManageBlueprint,
						FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Path,
							*JoinOperations(10, [Round](int32 Index) { return FString::Printf(TEXT(R"({"action":"add_variable","name":"Round%d_%d","type":"int"})"), Round, Index); })), 10})
					&& Memory.Run(State, FPrepared{&FSorvanixModule::HandleCompile, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Path), 1});
				if (!bEdited)
				{
					return;
				}
				if (Round == 0)
				{
					Memory.MarkFirst();
				}
			}
			Memory.Report(State);
		}
	}

	// ------------------------------------------------------------------------------------------ change review

	/** The module's reviews let go, so an armed run of one row does not watch the packages of the next. */
	void ForgetReviews()
	{
		Module().DiffSessions.Reset();
		Module().SetCurrentSessionId(FString());
		Module().SaveDiffStates();
	}

	double FileKilobytes(const FString& Path)
	{
		return double(std::max<int64>(IFileManager::Get().FileSize(*Path), 0)) / 1024.0;
	}

	/** What the review keeps on disk: the state file and the files beside it. */
	double ReviewFilesKilobytes()
	{
		TArray<FString> Files;
		IFileManager::Get().FindFilesRecursive(Files, *FPaths::GetPath(FSorvanixModule::GetDiffStatePath()), TEXT("*"), true, false);
		double Kilobytes = 0.0;
		for (const FString& File : Files)
		{
			if (File.Contains(TEXT("diff_state")) || File.Contains(TEXT("review")))
			{
				Kilobytes += FileKilobytes(File);
			}
		}
		return Kilobytes;
	}

	/** Arming the review of a run (its baseline, and what it writes before the run's first edit) on mixed graphs of 200, 2,000 and 10,000 nodes; per node. */
	void BM_ArmReviewByGraphSize(benchmark::State& State)
	{
		MeasureSizes(State, {200, 2000, 10000}, [](int32 Size)
			{
				ForgetReviews();
				const FString Path = CreateMixedBlueprint(Size)->GetPathName();
				return FPrepared([Path]()
					{
						Module().ArmDiffSessionForRun(SorvanixSessionStorage::NewSessionId(), Path);
						return true;
					}, Size);
			});
		State.counters["state_file_kb"] = FileKilobytes(FSorvanixModule::GetDiffStatePath());
		State.counters["review_files_kb"] = ReviewFilesKilobytes();
		ForgetReviews();
	}

	/** The first edit of a reviewed run (one inserted Print String) on mixed graphs of 200, 2,000 and 10,000 nodes. */
	void BM_FirstEditOfAReviewedRunByGraphSize(benchmark::State& State)
	{
		MeasureSizes(State, {200, 2000, 10000}, [](int32 Size)
			{
				ForgetReviews();
				UBlueprint* Blueprint = CreateMixedBlueprint(Size);
				Module().ArmDiffSessionForRun(SorvanixSessionStorage::NewSessionId(), Blueprint->GetPathName());
				const FString After = Blueprint->UbergraphPages[0]->Nodes[Size / 2 + 6]->GetName();
				return FPrepared{&FSorvanixModule::HandleInsertNode,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","node":"Print String","connect_from":{"node":"%s","pin":"then"}})"), *Blueprint->GetPathName(), *After),
					1};
			});
		ForgetReviews();
	}

	/**
	 * What an armed review holds on a mixed graph of 10,000 nodes ("armed_mb": the resident memory
	 * after arming less before, the heap trimmed each time) and what is left once its run is computed
	 * and accepted and a collection ran ("settled_mb").
	 */
	void BM_ArmReviewMemory(benchmark::State& State)
	{
		ForgetReviews();
		UBlueprint* Blueprint = CreateMixedBlueprint(10000);
		const FString Path = Blueprint->GetPathName();
		const FString Print = Blueprint->UbergraphPages[0]->Nodes[5006]->GetName();
		const auto Settled = []()
		{
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, false);
			malloc_trim(0);
			return ResidentMegabytes();
		};
		const auto Insert = [&Path, &Print]()
		{
			SorvanTestHandlers::CallAsRun(Module(), Module().CurrentSessionId, &FSorvanixModule::HandleInsertNode,
				FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","node":"Print String","connect_from":{"node":"%s","pin":"then"}})"), *Path, *Print));
		};
		// What an insert and its save keep for the next (the save's text buffers) is there before the measure.
		Insert();
		GEditor->ResetTransaction(FText::GetEmpty());
		for (auto _ : State)
		{
			const double Before = Settled();
			const double Start = ThreadCpuSeconds();
			Module().ArmDiffSessionForRun(SorvanixSessionStorage::NewSessionId(), Path);
			State.SetIterationTime(ThreadCpuSeconds() - Start);
			State.counters["armed_mb"] = Settled() - Before;
			Insert();
			Module().ComputeSessionDiff();
			Module().AcceptChanges();
			GEditor->ResetTransaction(FText::GetEmpty());
			State.counters["settled_mb"] = Settled() - Before;
		}
		ForgetReviews();
	}

	/**
	 * Reviewed runs of one conversation on a mixed graph of 10,000 nodes, ten in a row: each armed (which
	 * accepts the review before it), an edit of 50 operations and an inserted node, the difference,
	 * a reject and a reapply, with the host's tick between the steps. The memory counters of
	 * FMemoryRun (the first step being the first run), the review steps the editor's undo keeps
	 * ("review_steps", after the run and once the undo history is let go) and the review's files.
	 */
	void BM_ReviewedRunsMemory(benchmark::State& State)
	{
		constexpr int32 Runs = 10;
		FMemoryRun Memory;
		ForgetReviews();
		UBlueprint* Blueprint = CreateMixedBlueprint(10000);
		const FString Path = Blueprint->GetPathName();
		const FString Conversation = SorvanixSessionStorage::NewSessionId();
		for (auto _ : State)
		{
			for (int32 Run = 0; Run < Runs; ++Run)
			{
				const FString Print = Blueprint->UbergraphPages[0]->Nodes[(Run * 131 % 1000) * 10 + 6]->GetName();
				const bool bReviewed = Memory.Run(State, Step([Conversation, Path]() { Module().ArmDiffSessionForRun(Conversation, Path); }))
					&& Memory.Run(State, FPrepared{&FSorvanixModule::HandleEditGraph, MixedGraphEdit(Blueprint, 10000, Run), 50})
					&& Memory.Run(State, FPrepared{&FSorvanixModule::HandleInsertNode,
						FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","node":"Print String","connect_from":{"node":"%s","pin":"then"}})"), *Path, *Print), 1})
					&& Memory.Run(State, Step([]() { Module().ComputeSessionDiff(); }))
					&& Memory.Run(State, Step([]() { Module().RejectChanges(); }))
					&& Memory.Run(State, Step([]() { Module().ReapplyChanges(); }));
				if (!bReviewed)
				{
					return;
				}
				if (Run == 0)
				{
					Memory.MarkFirst();
				}
			}
			State.counters["review_files_kb"] = ReviewFilesKilobytes();
			State.counters["review_steps"] = Module().NumReviewUndoSteps();
			Memory.Report(State);
			State.counters["review_steps_without_undo"] = Module().NumReviewUndoSteps();
		}
		ForgetReviews();
	}

	/** The insert of a reviewed run: a Print String after a Print String in the middle of the mixed graph. */
	FString InsertAfterMiddle(const UBlueprint* Blueprint, int32 Size)
	{
		return FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","node":"Print String","connect_from":{"node":"%s","pin":"then"}})"),
			*Blueprint->GetPathName(), *Blueprint->UbergraphPages[0]->Nodes[Size / 2 + 6]->GetName());
	}

	/** Runs a tool request; false, with the benchmark skipped, when it failed. */
	bool CallTool(benchmark::State& State, FSorvanixModule::FToolHandler Handler, const FString& Body)
	{
		const SorvanTestHandlers::FReply Reply = SorvanTestHandlers::CallAsRun(Module(), Module().CurrentSessionId, Handler, Body);
		if (!AllSucceeded(Reply))
		{
			State.SkipWithError(TCHAR_TO_UTF8(*Reply.Body.Left(400)));
			return false;
		}
		return true;
	}

	/**
	 * The user's first edit of each of two Blueprints of 2,000 nodes (a default set through the local
	 * API, which saves the Blueprint), in wall time per edit: "edit_ms" with no review, and
	 * "edit_beside_review_ms" while a review of 300 added nodes in each (Print Strings with a text of
	 * 1,000 characters: megabytes of node text) awaits the user's decision; "ratio" of the two (goal:
	 * about 1, an edit costs what it changes, not the size of the pending reviews). Then that review's
	 * reject and reapply ("reject_ms", "reapply_ms"; goal: under 1,000 ms each), the state file's size
	 * ("state_file_kb") and that of every review file ("review_files_kb").
	 */
	/**
	 * A run of a new conversation that pasted 300 Print Strings with texts of TextChars characters
	 * into each of the two Blueprints, left pending; false (the benchmark skipped) when a paste failed.
	 */
	bool PendBigReview(benchmark::State& State, const TArray<UBlueprint*>& Blueprints, int32 TextChars)
	{
		Module().ArmDiffSessionForRun(SorvanixSessionStorage::NewSessionId(), Blueprints[0]->GetPathName());
		Module().TakeSessionBaseline(Module().CurrentSessionId, Blueprints[1]->GetPathName(), TEXT("EventGraph"));
		for (const UBlueprint* Blueprint : Blueprints)
		{
			const FString Paste = FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","t3d":"%s"})"), *Blueprint->GetPathName(),
				*JsonEscape(SorvanTestGraphs::PrintStringsPaste(300, TextChars)));
			if (!CallTool(State, &FSorvanixModule::HandleInjectT3D, Paste))
			{
				return false;
			}
		}
		Module().ComputeSessionDiff();
		return true;
	}

	double MillisecondsOf(const std::function<void()>& Step)
	{
		const auto Start = std::chrono::steady_clock::now();
		Step();
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() * 1e3;
	}

	void BM_FirstUserEditBesideABigPendingReview(benchmark::State& State)
	{
		const auto FirstEdits = [&State](bool bReview)
		{
			ForgetReviews();
			UBlueprint* Blueprints[] = {CreateMixedBlueprint(2000), CreateMixedBlueprint(2000)};
			if (bReview && !PendBigReview(State, {Blueprints[0], Blueprints[1]}, 1000))
			{
				return -1.0;
			}
			double Seconds = 0.0;
			for (const UBlueprint* Blueprint : Blueprints)
			{
				const FString Edit = FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[{"action":"set_pin_default","node":"%s","pin":"Duration","value":"2.5"}]})"),
					*Blueprint->GetPathName(), *Blueprint->UbergraphPages[0]->Nodes[1006]->GetName());
				const auto Start = std::chrono::steady_clock::now();
				const bool bEdited = AllSucceeded(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleEditGraph, Edit));
				Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
				if (!bEdited)
				{
					State.SkipWithError("the user's edit failed");
					return -1.0;
				}
			}
			return Seconds / 2.0;
		};
		for (auto _ : State)
		{
			const double Alone = FirstEdits(false);
			const double Beside = FirstEdits(true);
			if (Alone < 0.0 || Beside < 0.0)
			{
				return;
			}
			State.counters["edit_ms"] = Alone * 1e3;
			State.counters["edit_beside_review_ms"] = Beside * 1e3;
			State.counters["ratio"] = Beside / Alone;
			State.counters["state_file_kb"] = FileKilobytes(FSorvanixModule::GetDiffStatePath());
			State.counters["review_files_kb"] = ReviewFilesKilobytes();
			State.SetIterationTime(Beside);
			State.counters["reject_ms"] = MillisecondsOf([]() { Module().RejectChanges(); });
			State.counters["reapply_ms"] = MillisecondsOf([]() { Module().ReapplyChanges(); });
			if (!Module().HasPendingDiff())
			{
				State.SkipWithError("the review was not reapplied");
				return;
			}
		}
		ForgetReviews();
	}

	/**
	 * Reject and reapply of a review of 300 added Print Strings in each of two Blueprints of 2,000
	 * nodes, with texts of 1,000 and 4,000 characters (the argument): the wall time of each decision
	 * on the game thread, the longest the editor freezes ("reject_ms", "reapply_ms", and a second
	 * reject and reapply, "reject_again_ms" and "reapply_again_ms"; goal: under 1,000 ms each), and
	 * what the review keeps on disk once reapplied ("review_files_kb").
	 */
	void BM_RejectAndReapplyOfABigReview(benchmark::State& State)
	{
		for (auto _ : State)
		{
			ForgetReviews();
			if (!PendBigReview(State, {CreateMixedBlueprint(2000), CreateMixedBlueprint(2000)}, int32(State.range(0))))
			{
				return;
			}
			const double Reject = MillisecondsOf([]() { Module().RejectChanges(); });
			const double Reapply = MillisecondsOf([]() { Module().ReapplyChanges(); });
			const double RejectAgain = MillisecondsOf([]() { Module().RejectChanges(); });
			const double ReapplyAgain = MillisecondsOf([]() { Module().ReapplyChanges(); });
			if (!Module().HasPendingDiff())
			{
				State.SkipWithError("the review was not reapplied");
				return;
			}
			State.SetIterationTime((Reject + Reapply) / 1e3);
			State.counters["reject_ms"] = Reject;
			State.counters["reapply_ms"] = Reapply;
			State.counters["reject_again_ms"] = RejectAgain;
			State.counters["reapply_again_ms"] = ReapplyAgain;
			State.counters["review_files_kb"] = ReviewFilesKilobytes();
		}
		ForgetReviews();
	}

	/**
	 * Reject and reapply of a review of member changes: a run that added Members members to an Actor
	 * Blueprint, a hundred to a call, every tenth a function and the others variables whose category it
	 * then changed; the wall time of each decision on the game thread, which it holds for all of it.
	 */
	bool MeasureMemberDecisions(benchmark::State& State, int32 Members, double& OutReject, double& OutReapply)
	{
		ForgetReviews();
		const UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_MemberReview"));
		const FString Path = Blueprint->GetPathName();
		Module().ArmDiffSessionForRun(SorvanixSessionStorage::NewSessionId(), Path);
		for (int32 First = 0; First < Members; First += 100)
		{
			const FString Operations = JoinOperations(FMath::Min(100, Members - First), [First](int32 Index)
				{
					const int32 Member = First + Index;
					return Member % 10 == 9 ? FString::Printf(TEXT(R"({"action":"add_function","name":"RunFunction%d"})"), Member)
						: FString::Printf(TEXT(R"({"action":"add_variable","name":"Run%d","type":"float"},{"action":"set_variable_property","name":"Run%d","property":"category","value":"Run"})"),
							Member, Member);
				});
			if (!CallTool(State, &FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Path, *Operations)))
			{
				return false;
			}
		}
		Module().ComputeSessionDiff();
		OutReject = MillisecondsOf([]() { Module().RejectChanges(); });
		OutReapply = MillisecondsOf([]() { Module().ReapplyChanges(); });
		if (!Module().HasPendingDiff() || Blueprint->NewVariables.Num() + Blueprint->FunctionGraphs.Num() != Members + 1)
		{
			State.SkipWithError("the member changes were not rejected and reapplied");
			return false;
		}
		return true;
	}

	/**
	 * Reject and reapply of runs that added 100, 300 and 1,000 variables ("reject_<n>_ms",
	 * "reapply_<n>_ms"; goal: under 2,000 ms each at 1,000) and the cost per member of the largest over
	 * the smallest ("ratio"; goal: about 1, a decision costs its size).
	 */
	void BM_RejectAndReapplyOfMemberChanges(benchmark::State& State)
	{
		for (auto _ : State)
		{
			TArray<double> PerMember;
			double Longest = 0.0;
			for (const int32 Members : {100, 300, 1000})
			{
				double Reject = 0.0;
				double Reapply = 0.0;
				if (!MeasureMemberDecisions(State, Members, Reject, Reapply))
				{
					return;
				}
				State.counters["reject_" + std::to_string(Members) + "_ms"] = Reject;
				State.counters["reapply_" + std::to_string(Members) + "_ms"] = Reapply;
				PerMember.Add((Reject + Reapply) / Members);
				Longest = FMath::Max(Longest, Reject + Reapply);
			}
			State.counters["ratio"] = PerMember.Last() / PerMember[0];
			State.SetIterationTime(Longest / 1e3);
		}
		ForgetReviews();
	}

	/**
	 * The tool calls of a run on a Blueprint of 2,000 nodes, in wall time per call: a default set on a
	 * node ("edit_call_ms") and a variable added ("member_call_ms") by a run of a new conversation, and
	 * the same calls by a follow-up run that joins a pending review of 300 added nodes with texts of
	 * 1,000 characters in each of two Blueprints ("..._beside_review_ms"), and the ratios of the two
	 * (goal: about 1, a call costs what it changes, not the size of the pending review).
	 */
	void BM_FollowUpCallsBesideABigPendingReview(benchmark::State& State)
	{
		const auto Calls = [&State](bool bReview, double& OutEdit, double& OutMember)
		{
			ForgetReviews();
			UBlueprint* Blueprints[] = {CreateMixedBlueprint(2000), CreateMixedBlueprint(2000)};
			if (bReview && !PendBigReview(State, {Blueprints[0], Blueprints[1]}, 1000))
			{
				return false;
			}
			// The follow-up joins the conversation's pending review; without one, the run starts its own.
			const FString Conversation = bReview ? Module().CurrentSessionId : SorvanixSessionStorage::NewSessionId();
			const FString Path = Blueprints[0]->GetPathName();
			Module().ArmDiffSessionForRun(Conversation, Path);
			const FString Edit = FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[{"action":"set_pin_default","node":"%s","pin":"Duration","value":"2.5"}]})"),
				*Path, *Blueprints[0]->UbergraphPages[0]->Nodes[1006]->GetName());
			const FString Member = FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"add_variable","name":"FollowUp","type":"float"}]})"), *Path);
			bool bCalled = false;
			OutEdit = MillisecondsOf([&]() { bCalled = CallTool(State, &FSorvanixModule::HandleEditGraph, Edit); });
			OutMember = MillisecondsOf([&]() { bCalled = bCalled && CallTool(State, &FSorvanixModule::HandleManageBlueprint, Member); });
			Module().ComputeSessionDiff();
			return bCalled;
		};
		for (auto _ : State)
		{
			double Edit = 0.0;
			double Member = 0.0;
			double EditBeside = 0.0;
			double MemberBeside = 0.0;
			if (!Calls(false, Edit, Member) || !Calls(true, EditBeside, MemberBeside))
			{
				return;
			}
			State.SetIterationTime((EditBeside + MemberBeside) / 1e3);
			State.counters["edit_call_ms"] = Edit;
			State.counters["edit_call_beside_review_ms"] = EditBeside;
			State.counters["edit_ratio"] = EditBeside / Edit;
			State.counters["member_call_ms"] = Member;
			State.counters["member_call_beside_review_ms"] = MemberBeside;
			State.counters["member_ratio"] = MemberBeside / Member;
		}
		ForgetReviews();
	}

	/**
	 * Ten conversations' runs on one mixed graph of 10,000 nodes, each left pending (an edit of 50
	 * operations and an inserted node, each later run touching what the earlier ones did): the
	 * resident memory the first and the tenth pending review added ("first_review_mb",
	 * "tenth_review_mb"; goal: about the same), and what is left of all ten once each is accepted
	 * ("settled_mb"), each read after a collection with the heap trimmed.
	 */
	void BM_PendingReviewsMemory(benchmark::State& State)
	{
		constexpr int32 Reviews = 10;
		ForgetReviews();
		UBlueprint* Blueprint = CreateMixedBlueprint(10000);
		const FString Path = Blueprint->GetPathName();
		const auto Settled = []()
		{
			GEditor->ResetTransaction(FText::GetEmpty());
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, false);
			malloc_trim(0);
			return ResidentMegabytes();
		};
		// What an edit, an insert and their saves keep for the next (compile and save buffers) is there before the measure.
		Module().SetCurrentSessionId(FString());
		if (!CallTool(State, &FSorvanixModule::HandleEditGraph, MixedGraphEdit(Blueprint, 10000, Reviews))
			|| !CallTool(State, &FSorvanixModule::HandleInsertNode, InsertAfterMiddle(Blueprint, 10000)))
		{
			return;
		}
		for (auto _ : State)
		{
			TArray<FString> Conversations;
			const double Before = Settled();
			double Last = Before;
			for (int32 Review = 0; Review < Reviews; ++Review)
			{
				const FString Conversation = Conversations.Add_GetRef(SorvanixSessionStorage::NewSessionId());
				Module().ArmDiffSessionForRun(Conversation, Path);
				if (!CallTool(State, &FSorvanixModule::HandleEditGraph, MixedGraphEdit(Blueprint, 10000, Review))
					|| !CallTool(State, &FSorvanixModule::HandleInsertNode, InsertAfterMiddle(Blueprint, 10000)))
				{
					return;
				}
				Module().ComputeSessionDiff();
				const double Now = Settled();
				if (Review == 0 || Review == Reviews - 1)
				{
					State.counters[Review == 0 ? "first_review_mb" : "tenth_review_mb"] = Now - Last;
				}
				Last = Now;
			}
			for (const FString& Conversation : Conversations)
			{
				Module().SetCurrentSessionId(Conversation);
				Module().AcceptChanges();
			}
			State.counters["settled_mb"] = Settled() - Before;
		}
		ForgetReviews();
	}

	/**
	 * The same run on mixed graphs of 200, 2,000 and 10,000 nodes, reviewed and not: an edit of 50
	 * operations and an inserted node, the reviewed one armed before and its difference computed
	 * after. "unreviewed_ms_<nodes>" and "reviewed_ms_<nodes>" (CPU time of the whole run, the best
	 * of two), "ratio_<nodes>" reviewed over unreviewed (goal: at most 3), and "longest_step_ms" the
	 * longest single step of a reviewed run at 10,000 in wall time, each of which holds the game
	 * thread for all of its length (goal: under 1,000 ms).
	 */
	void BM_ReviewedRunAgainstUnreviewedByGraphSize(benchmark::State& State)
	{
		for (auto _ : State)
		{
			double Longest = 0.0;
			double Total = 0.0;
			for (const int32 Size : {200, 2000, 10000})
			{
				double Best[2] = {1e30, 1e30};
				for (int32 Round = 0; Round < 2; ++Round)
				{
					for (const bool bReviewed : {false, true})
					{
						ForgetReviews();
						UBlueprint* Blueprint = CreateMixedBlueprint(Size);
						const FString Edit = MixedGraphEdit(Blueprint, Size, Round);
						const FString Insert = InsertAfterMiddle(Blueprint, Size);
						double Cpu = 0.0;
						const auto Step = [&](TFunctionRef<bool()> Work)
						{
							const auto WallStart = std::chrono::steady_clock::now();
							const double Start = ThreadCpuSeconds();
							const bool bDone = Work();
							Cpu += ThreadCpuSeconds() - Start;
							const double Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - WallStart).count();
							Longest = bReviewed && Size == 10000 ? std::max(Longest, Wall) : Longest;
							return bDone;
						};
						const bool bRan = (!bReviewed || Step([&]() { Module().ArmDiffSessionForRun(SorvanixSessionStorage::NewSessionId(), Blueprint->GetPathName()); return true; }))
							&& Step([&]() { return CallTool(State, &FSorvanixModule::HandleEditGraph, Edit); })
							&& Step([&]() { return CallTool(State, &FSorvanixModule::HandleInsertNode, Insert); })
							&& (!bReviewed || Step([&]() { Module().ComputeSessionDiff(); return Module().HasPendingDiff(); }));
						if (!bRan)
						{
							State.SkipWithError("the run failed or was not reviewed");
							return;
						}
						Best[bReviewed ? 1 : 0] = std::min(Best[bReviewed ? 1 : 0], Cpu * 1e3);
						Total += Cpu;
					}
				}
				State.counters["unreviewed_ms_" + std::to_string(Size)] = Best[0];
				State.counters["reviewed_ms_" + std::to_string(Size)] = Best[1];
				State.counters["ratio_" + std::to_string(Size)] = Best[1] / Best[0];
			}
			State.counters["longest_step_ms"] = Longest * 1e3;
			State.SetIterationTime(Total);
		}
		ForgetReviews();
	}

	/**
	 * Reviewed runs in ten conversations on one mixed graph of 10,000 nodes, three runs each (armed,
	 * which settles the conversation's review before it; an edit of 50 operations and an inserted
	 * node; the difference), the last review of each conversation then accepted (bLeftPending: left
	 * pending). The memory counters of FMemoryRun, the first step being the first conversation, and
	 * "recorded_nodes": the nodes the baselines of all review records still hold.
	 */
	void MeasureRunsInConversations(benchmark::State& State, bool bLeftPending)
	{
		constexpr int32 Conversations = 10;
		constexpr int32 RunsEach = 3;
		FMemoryRun Memory;
		ForgetReviews();
		UBlueprint* Blueprint = CreateMixedBlueprint(10000);
		const FString Path = Blueprint->GetPathName();
		for (auto _ : State)
		{
			for (int32 Conversation = 0; Conversation < Conversations; ++Conversation)
			{
				const FString Id = SorvanixSessionStorage::NewSessionId();
				for (int32 Run = 0; Run < RunsEach; ++Run)
				{
					const int32 Round = Conversation * RunsEach + Run;
					const bool bReviewed = Memory.Run(State, Step([Id, Path]() { Module().ArmDiffSessionForRun(Id, Path); }))
						&& Memory.Run(State, FPrepared{&FSorvanixModule::HandleEditGraph, MixedGraphEdit(Blueprint, 10000, Round), 50})
						&& Memory.Run(State, FPrepared{&FSorvanixModule::HandleInsertNode, InsertAfterMiddle(Blueprint, 10000), 1})
						&& Memory.Run(State, Step([]() { Module().ComputeSessionDiff(); }));
					if (!bReviewed)
					{
						return;
					}
				}
				if (!bLeftPending && !Memory.Run(State, Step([]() { Module().AcceptChanges(); })))
				{
					return;
				}
				if (Conversation == 0)
				{
					Memory.MarkFirst();
				}
			}
			int64 Recorded = 0;
			for (const TPair<FString, FDiffSession>& Entry : Module().DiffSessions)
			{
				Recorded += Entry.Value.Baseline.Num();
				for (const TPair<FString, FAdditionalBlueprintDiff>& Additional : Entry.Value.AdditionalBlueprints)
				{
					Recorded += Additional.Value.Baseline.Num();
				}
			}
			State.counters["recorded_nodes"] = double(Recorded);
			State.counters["review_files_kb"] = ReviewFilesKilobytes();
			Memory.Report(State);
		}
		ForgetReviews();
	}

	void BM_ReviewedRunsInConversationsMemory(benchmark::State& State)
	{
		MeasureRunsInConversations(State, false);
	}

	void BM_PendingReviewsInConversationsMemory(benchmark::State& State)
	{
		MeasureRunsInConversations(State, true);
	}

	/**
	 * Four conversations' runs on one mixed graph of 10,000 nodes, each left pending (an edit of 50
	 * operations and an inserted node), then the earliest rejected: "reject_ms" in wall time (it holds
	 * the game thread for all of it; goal: under 1,000 ms) and "reject_cpu_ms", and the resident memory
	 * the reject added once collected and trimmed ("added_mb"; "added_without_undo_mb" once the
	 * undo history is let go).
	 */
	void BM_RejectEarliestOfFourPendingReviews(benchmark::State& State)
	{
		ForgetReviews();
		UBlueprint* Blueprint = CreateMixedBlueprint(10000);
		const FString Path = Blueprint->GetPathName();
		const auto Settled = []()
		{
			CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, false);
			malloc_trim(0);
			return ResidentMegabytes();
		};
		for (auto _ : State)
		{
			TArray<FString> Ids;
			for (int32 Conversation = 0; Conversation < 4; ++Conversation)
			{
				Ids.Add(SorvanixSessionStorage::NewSessionId());
				Module().ArmDiffSessionForRun(Ids.Last(), Path);
				if (!CallTool(State, &FSorvanixModule::HandleEditGraph, MixedGraphEdit(Blueprint, 10000, Conversation))
					|| !CallTool(State, &FSorvanixModule::HandleInsertNode, InsertAfterMiddle(Blueprint, 10000)))
				{
					return;
				}
				Module().ComputeSessionDiff();
			}
			Module().SetCurrentSessionId(Ids[0]);
			const double Before = Settled();
			const auto WallStart = std::chrono::steady_clock::now();
			const double Start = ThreadCpuSeconds();
			Module().RejectChanges();
			const double Cpu = ThreadCpuSeconds() - Start;
			State.counters["reject_ms"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - WallStart).count() * 1e3;
			State.counters["reject_cpu_ms"] = Cpu * 1e3;
			State.SetIterationTime(Cpu);
			if (!Module().CanReapplyChanges())
			{
				State.SkipWithError("the earliest review was not rejected");
				return;
			}
			State.counters["added_mb"] = Settled() - Before;
			GEditor->ResetTransaction(FText::GetEmpty());
			State.counters["added_without_undo_mb"] = Settled() - Before;
		}
		ForgetReviews();
	}

	// ------------------------------------------------------------------------------------------ garbage collection

	/**
	 * The host's collection after one batch deleted every node of a graph of 200 and of 4,000 Print
	 * Strings (the undo history forgotten, as the benchmark does before every request); per node.
	 */
	void BM_CollectDeletedNodes(benchmark::State& State)
	{
		MeasureScaling(State, 200, 4000, [](int32 Size)
			{
				UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Deleted"));
				const TArray<FString> Names = AddPrintStrings(Blueprint->UbergraphPages[0], Size);
				const SorvanTestHandlers::FReply Deleted = SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleEditGraph,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph","operations":[%s]})"), *Blueprint->GetPathName(),
						*JoinOperations(Size, [&Names](int32 Index) { return FString::Printf(TEXT(R"({"action":"delete_node","node":"%s"})"), *Names[Index]); })));
				check(AllSucceeded(Deleted));
				return FPrepared([]()
					{
						CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, false);
						return true;
					}, Size);
			});
	}

	// ------------------------------------------------------------------------------------------ describe_graph

	/** The description of Event BeginPlay, a chain of 100 or 2,000 knots, and a Print String. */
	void BM_DescribeKnotChain(benchmark::State& State)
	{
		MeasureScaling(State, 100, 2000, [](int32 Size)
			{
				UBlueprint* Blueprint = CreateActorBlueprint(TEXT("BP_Describe"));
				UEdGraph* Graph = Blueprint->UbergraphPages[0];
				SorvanTestGraphs::FillKnotChain(Graph, Size);
				return FPrepared{&FSorvanixModule::HandleDescribeGraph,
					FString::Printf(TEXT(R"({"blueprint":"%s","graph":"EventGraph"})"), *Blueprint->GetPathName()), Size};
			});
		TArray<FString> Lines;
		GLastReply.DataText(TEXT("description")).ParseIntoArrayLines(Lines, true);
		State.counters["large_lines"] = double(Lines.Num());
	}

	/**
	 * Asset cycles beside reviews waiting for a decision: a copy of a small Blueprint made, renamed, moved
	 * and deleted through manage_asset (as the user does it), with none, 60 and 200 conversations'
	 * runs pending review on a mixed graph of 2,000 nodes (each an edit of 50 operations, waiting while
	 * no page shows its conversation), then none again once they are forgotten. "cycle_cpu_ms_<n>": the
	 * game thread's CPU time of a cycle, the median of 20, with n reviews pending; "ratio_<n>" against
	 * the slower of the two phases with none (goal: about 1, an asset operation costs what it changes,
	 * not the reviews that wait).
	 */
	void BM_AssetCyclesBesideWaitingReviews(benchmark::State& State)
	{
		ForgetReviews();
		UBlueprint* Reviewed = CreateMixedBlueprint(2000);
		// Saved, as the runs' edits leave it: an unsaved package is one an asset operation looks through for references.
		check(SorvanTestContent::SaveAssetPackage(Reviewed));
		const FString Copied = CreateActorBlueprint(TEXT("BP_Cycled"))->GetPackage()->GetName();
		const auto Manage = [](const FString& Body) { return AllSucceeded(SorvanTestHandlers::Call(Module(), &FSorvanixModule::HandleManageAsset, Body)); };
		const auto CycleCpu = [&Manage, &Copied]()
		{
			const FString Name = NextName(TEXT("BP_CycledCopy"));
			const double Start = ThreadCpuSeconds();
			const bool bDone = Manage(FString::Printf(TEXT(R"({"action":"duplicate","asset_path":"%s","new_name":"%s"})"), *Copied, *Name))
				&& Manage(FString::Printf(TEXT(R"({"action":"rename","asset_path":"%s/%s","new_name":"%s_R"})"), Folder, *Name, *Name))
				&& Manage(FString::Printf(TEXT(R"({"action":"move","asset_path":"%s/%s_R","new_path":"%s/Moved"})"), Folder, *Name, Folder))
				&& Manage(FString::Printf(TEXT(R"({"action":"delete","asset_path":"%s/Moved/%s_R"})"), Folder, *Name));
			return bDone ? ThreadCpuSeconds() - Start : -1.0;
		};
		int32 Pending = 0;
		for (int32 WarmUp = 0; WarmUp < 10; ++WarmUp)
		{
			CycleCpu();
		}
		for (auto _ : State)
		{
			double Total = 0.0;
			TMap<int32, double> Medians;
			// The last phase (-1) has none again: the world has what the runs left, without their reviews.
			for (const int32 Wanted : {0, 60, 200, -1})
			{
				if (Wanted < 0)
				{
					ForgetReviews();
				}
				for (; Pending < Wanted; ++Pending)
				{
					Module().ArmDiffSessionForRun(SorvanixSessionStorage::NewSessionId(), Reviewed->GetPathName());
					if (!CallTool(State, &FSorvanixModule::HandleEditGraph, MixedGraphEdit(Reviewed, 2000, Pending)))
					{
						return;
					}
					Module().ComputeSessionDiff();
				}
				// The page shows another conversation: every review waits.
				Module().SetCurrentSessionId(FString());
				TArray<double> Cycles;
				for (int32 Cycle = 0; Cycle < 20; ++Cycle)
				{
					Cycles.Add(CycleCpu());
				}
				Cycles.Sort();
				if (Cycles[0] < 0.0)
				{
					State.SkipWithError("an asset cycle failed");
					return;
				}
				Medians.Add(Wanted, Cycles[Cycles.Num() / 2] * 1e3);
				Total += Cycles[Cycles.Num() / 2];
			}
			const double None = FMath::Max(Medians[0], Medians[-1]);
			State.counters["cycle_cpu_ms_0"] = Medians[0];
			State.counters["cycle_cpu_ms_0_again"] = Medians[-1];
			for (const int32 Waiting : {60, 200})
			{
				State.counters["cycle_cpu_ms_" + std::to_string(Waiting)] = Medians[Waiting];
				State.counters["ratio_" + std::to_string(Waiting)] = Medians[Waiting] / None;
			}
			State.SetIterationTime(Total);
		}
		ForgetReviews();
	}

	void OneRun(benchmark::internal::Benchmark* Bench)
	{
		Bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
	}
	BENCHMARK(BM_EditGraphChainedConnects)->Apply(OneRun);
	BENCHMARK(BM_EditGraphChainedKnotConnects)->Apply(OneRun);
	BENCHMARK(BM_EditGraphConnectsByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_EditGraphFurtherConnectsByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_SavePackageByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_FirstReadByLosses)->Apply(OneRun);
	BENCHMARK(BM_SecondReadByLosses)->Apply(OneRun);
	BENCHMARK(BM_LoadEnumByEnumerators)->Apply(OneRun);
	BENCHMARK(BM_InsertNodeByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_PasteOneNodeByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_InsertNodeMemory)->Apply(OneRun);
	BENCHMARK(BM_LongEditingMemory)->Apply(OneRun);
	BENCHMARK(BM_PasteKnotsIntoGraph)->Apply(OneRun);
	BENCHMARK(BM_PasteFewKnotsByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_PasteKnotsLinkedOutByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_PasteKnotChain)->Apply(OneRun);
	BENCHMARK(BM_LayoutUnconnectedNodes)->Apply(OneRun);
	BENCHMARK(BM_LayoutNewNodesByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_AddEventDispatchers)->Apply(OneRun);
	BENCHMARK(BM_AddFunctions)->Apply(OneRun);
	BENCHMARK(BM_AddVariablesAsTheBlueprintGrows)->Apply(OneRun);
	BENCHMARK(BM_AddFunctionsAsTheBlueprintGrows)->Apply(OneRun);
	BENCHMARK(BM_AddCustomEventsAsTheBlueprintGrows)->Apply(OneRun);
	BENCHMARK(BM_AddComponentsAsTheBlueprintGrows)->Apply(OneRun);
	BENCHMARK(BM_AttachComponentsAsTheBlueprintGrows)->Apply(OneRun);
	BENCHMARK(BM_RemoveThenAddAsTheBlueprintGrows)->Apply(OneRun);
	BENCHMARK(BM_AddWidgetsAsTheBlueprintGrows)->Apply(OneRun);
	BENCHMARK(BM_RemoveVariablesAsTheBlueprintGrows)->Apply(OneRun);
	BENCHMARK(BM_RemoveComponentsAsTheBlueprintGrows)->Apply(OneRun);
	BENCHMARK(BM_RemoveWidgetsAsTheBlueprintGrows)->Apply(OneRun);
	BENCHMARK(BM_MaterialConnectsAsTheMaterialGrows)->Apply(OneRun);
	BENCHMARK(BM_AddStates)->Apply(OneRun);
	BENCHMARK(BM_AddTransitions)->Apply(OneRun);
	BENCHMARK(BM_DeleteStatesAsTheMachineGrows)->Apply(OneRun);
	BENCHMARK(BM_RenameStatesAsTheMachineGrows)->Apply(OneRun);
	BENCHMARK(BM_StateMachineRequestByMachineSize)->Apply(OneRun);
	BENCHMARK(BM_CompileVariables)->Apply(OneRun);
	BENCHMARK(BM_CompileVariablesInABusyEditor)->Apply(OneRun);
	BENCHMARK(BM_CompileWidgetTree)->Apply(OneRun);
	BENCHMARK(BM_RepeatedCompiles)->Apply(OneRun);
	BENCHMARK(BM_CompileAmongManyBlueprints)->Apply(OneRun);
	BENCHMARK(BM_ArmReviewByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_FirstEditOfAReviewedRunByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_ArmReviewMemory)->Apply(OneRun);
	BENCHMARK(BM_ReviewedRunsMemory)->Apply(OneRun);
	BENCHMARK(BM_PendingReviewsMemory)->Apply(OneRun);
	BENCHMARK(BM_ReviewedRunAgainstUnreviewedByGraphSize)->Apply(OneRun);
	BENCHMARK(BM_ReviewedRunsInConversationsMemory)->Apply(OneRun);
	BENCHMARK(BM_PendingReviewsInConversationsMemory)->Apply(OneRun);
	BENCHMARK(BM_RejectEarliestOfFourPendingReviews)->Apply(OneRun);
	BENCHMARK(BM_FirstUserEditBesideABigPendingReview)->Apply(OneRun);
	BENCHMARK(BM_RejectAndReapplyOfABigReview)->Arg(1000)->Arg(4000)->Apply(OneRun);
	BENCHMARK(BM_FollowUpCallsBesideABigPendingReview)->Apply(OneRun);
	BENCHMARK(BM_AssetCyclesBesideWaitingReviews)->Apply(OneRun);
	BENCHMARK(BM_RejectAndReapplyOfMemberChanges)->Apply(OneRun);
	BENCHMARK(BM_CollectDeletedNodes)->Apply(OneRun);
	BENCHMARK(BM_DescribeKnotChain)->Apply(OneRun);
}

BENCHMARK_MAIN();

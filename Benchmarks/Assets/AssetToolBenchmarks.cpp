// The discovery tools through their handlers at the sizes the editor meets: search_assets over a
// registry of 20,000 assets, get_references on a chain of 20,000 packages with cross links,
// search_nodes over 20,000 spawners and read_logs on a 5 MiB log (goal: each under 50 ms); and the
// project files that may be huge: read_source windows and the outline of a 60 MB header, and the
// start-up load of a review state file over its cap (goal: none holds the game thread 1 s).

#include "CoreMinimal.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintNodeSpawner.h"
#include "Editor/EditorEngine.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformOutputDevices.h"
#include "K2Node_IfThenElse.h"
#include "Misc/FileHelper.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestTempDir.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
	// Index / 100 picks one of 200 area folders (000 to 199) and (Index / 10) % 10 one of ten
	// group folders, so each group holds ten packages.
	constexpr int32 NumAssets = 20000;
	constexpr int32 NumSpawners = 20000;

	std::unique_ptr<FSorvanScopedTempDir> GProject;

	// Worked example: Index 12345 gives Area123 and Group4 (1234 % 10), so the name is
	// "/Game/Area123/Group4/Asset_12345".
	FString PackageNameOf(int32 Index)
	{
		return FString::Printf(TEXT("/Game/Area%03d/Group%d/Asset_%05d"), Index / 100, (Index / 10) % 10, Index);
	}

	/**
	 * 200 folders of 100 packages; every package refers to the one before it and every tenth also to
	 * the one 100 before, so references form a long chain with shortcuts. One in four is a Blueprint.
	 */
	void WriteProject(const FString& Content)
	{
		for (int32 Index = 0; Index < NumAssets; ++Index)
		{
			const FString PackageName = PackageNameOf(Index);
			const FString Name = FPackageName::GetLongPackageAssetName(PackageName);
			// Indices 0, 4, 8 and so on, which makes 5,000 of the 20,000 packages Blueprints, and
			// only they carry the ParentClass tag.
			const bool bBlueprint = Index % 4 == 0;
			FString Text = FString::Printf(TEXT("Begin Package Name=\"%s\"\nBegin AssetRegistryTags Name=\"%s\"\n"), *PackageName, *Name);
			if (bBlueprint)
			{
				Text += TEXT("   ParentClass=\"/Script/CoreUObject.Class'/Script/Engine.Actor'\"\n");
			}
			// Package 0 has no predecessor, so the chain starts there.
			if (Index > 0)
			{
				Text += FString::Printf(TEXT("   Previous=\"%s\"\n"), *PackageNameOf(Index - 1));
			}
			// Starting at 100 keeps Index - 100 non-negative. Indices 100, 110, up to 19990 give
			// 1,990 shortcuts.
			if (Index >= 100 && Index % 10 == 0)
			{
				Text += FString::Printf(TEXT("   Shortcut=\"%s\"\n"), *PackageNameOf(Index - 100));
			}
			Text += FString::Printf(TEXT("End AssetRegistryTags\nBegin Object Class=%s Name=\"%s\" Flags=\"Public|Standalone|Transactional\"\nEnd Object\nEnd Package\n"),
				bBlueprint ? TEXT("/Script/Engine.Blueprint") : TEXT("/Script/Engine.Texture2D"), *Name);
			// The file path comes from the /Game/ mount point, so EnsureWorld must register that
			// mount before calling WriteProject.
			FFileHelper::SaveStringToFile(Text, *FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension()));
		}
	}

	void AddBenchSpawners()
	{
		// Tops the database up to NumSpawners. For example, if it already holds 1,200 actions,
		// Missing is 18,800. Max(1, ...) still adds one spawner when it already holds 20,000 or
		// more.
		const int32 Missing = FMath::Max(1, NumSpawners - FBlueprintActionDatabase::Get().GetNumActions());
		// Missing is captured by value. The provider fills the registry when RefreshAll below
		// rebuilds the database.
		FBlueprintActionDatabase::RegisterActionProvider(FName(TEXT("AssetToolBench")), [Missing](FBlueprintActionDatabase::FActionRegistry& Registry)
			{
				FBlueprintActionDatabase::FActionList& List = Registry.FindOrAdd(UK2Node_IfThenElse::StaticClass());
				// Every generated spawner is created in this one package.
				UPackage* Holder = CreatePackage(TEXT("/Temp/AssetToolBenchSpawners"));
				for (int32 Index = 0; Index < Missing; ++Index)
				{
					UBlueprintNodeSpawner* Spawner = UBlueprintNodeSpawner::Create(UK2Node_IfThenElse::StaticClass(), Holder);
					// Five-digit padding gives the names shared prefixes, such as "Bench Action
					// 019" in "Bench Action 01900" through "Bench Action 01999".
					Spawner->DefaultMenuSignature.MenuName = FText::FromString(FString::Printf(TEXT("Bench Action %05d"), Index));
					Spawner->DefaultMenuSignature.Keywords = FText::FromString(TEXT("bench generated"));
					List.Add(Spawner);
				}
			});
		FBlueprintActionDatabase::Get().RefreshAll();
	}

	/** A 5 MiB log of mixed lines at the project's log path. */
	void WriteLog()
	{
		FString Text;
		// The loop stops only once the text reaches 5 MiB, so the last line runs past it; the
		// extra 200 characters cover that overshoot.
		Text.Reserve(5 * 1024 * 1024 + 200);
		const TCHAR* const Kinds[] = {TEXT("Display"), TEXT("Warning"), TEXT("Log"), TEXT("Error"), TEXT("Verbose")};
		// Kinds cycles with Index % 5, so one line in five is a Warning and one in five an Error.
		for (int32 Index = 0; Text.Len() < 5 * 1024 * 1024; ++Index)
		{
			Text += FString::Printf(TEXT("[2026.01.01-00.00.00:%03d][%4d]LogBench: %s: line %d of a long editor session, with some padding text\n"), Index % 1000, Index % 10000, Kinds[Index % 5], Index);
		}
		FFileHelper::SaveStringToFile(Text, *FPlatformOutputDevices::GetAbsoluteLogFilename(), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
	}

	/** A 60 MB header of short lines in the project's source, as a generated or amalgamated header may be. */
	constexpr int32 HugeHeaderLines = 1000000;
	// Each line counts 60 bytes including its newline, so 1,000,000 lines come to about 60,000,000
	// bytes.
	constexpr int32 LineBytes = 60;

	void WriteHugeHeader(const FString& ProjectDir)
	{
		std::string Text = "#pragma once\n";
		Text.reserve(61 * 1000 * 1000);
		for (int32 Index = 1; Index < HugeHeaderLines; ++Index)
		{
			std::string Line = "static constexpr int32 TableEntry" + std::to_string(Index) + " = " + std::to_string(Index * 7) + ";";
			// Pads with spaces to 59 characters. The longest line, for Index 999999, is 50
			// characters, so nothing is cut, and Index * 7 (at most 6,999,993) fits int32.
			Line.resize(LineBytes - 1, ' ');
			Text += Line + "\n";
		}
		const FString Path = ProjectDir / TEXT("Source/Huge/HugeTable.h");
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
		TArray<uint8> Bytes;
		// The text is ASCII, so its bytes are written as they are, with no encoding conversion.
		Bytes.Append(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size()));
		FFileHelper::SaveArrayToFile(Bytes, *Path);
	}

	// The order matters: the game thread is set first, mounts come before the project is written,
	// and the editor starts before the AssetRegistry module loads over those files. Spawners, log
	// and header follow. The module is built once and stays alive until the process exits.
	FSorvanixModule& EnsureWorld()
	{
		static FSorvanixModule* Module = nullptr;
		if (Module)
		{
			return *Module;
		}
		FGameThread::SetCurrentThreadAsGameThread();
		UPackage::StaticClass();
		InitCoreUObject();
		GProject = std::make_unique<FSorvanScopedTempDir>("asset-tool-bench");
		check(GProject->IsValid());
		const FString ProjectDir = GProject->Path / TEXT("Project");
		IFileManager::Get().MakeDirectory(*(ProjectDir / TEXT("Content")), true);
		FPaths::SetProjectFilePath(ProjectDir / TEXT("Bench.uproject"));
		FPackageName::RegisterMountPoint(TEXT("/Engine/"), FString(SORVAN_SOURCE_DIR) / TEXT("Engine/Content"));
		FPackageName::RegisterMountPoint(TEXT("/Game/"), ProjectDir / TEXT("Content"));
		WriteProject(ProjectDir / TEXT("Content"));
		UEditorEngine::InitializeEditor();
		FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));
		AddBenchSpawners();
		WriteLog();
		WriteHugeHeader(ProjectDir);
		Module = new FSorvanixModule();
		return *Module;
	}

	// One call runs before the loop, so the counters have a reply even if the loop times no
	// iteration; they report the last reply.
	void RunHandler(benchmark::State& State, FSorvanixModule::FToolHandler Handler, const TCHAR* Body, const TCHAR* CountKey)
	{
		FSorvanixModule& Module = EnsureWorld();
		SorvanTestHandlers::FReply Reply = SorvanTestHandlers::Call(Module, Handler, Body);
		for (auto _ : State)
		{
			Reply = SorvanTestHandlers::Call(Module, Handler, Body);
			benchmark::DoNotOptimize(Reply.Body.Len());
		}
		// Stays -1 when the reply has no data object or lacks CountKey.
		double Count = -1.0;
		if (const TSharedPtr<FJsonObject> Data = Reply.Data())
		{
			Data->TryGetNumberField(CountKey, Count);
		}
		State.counters["status"] = Reply.Status;
		State.counters[TCHAR_TO_UTF8(CountKey)] = Count;
	}

	void BM_SearchAssetsAllNames(benchmark::State& State)
	{
		RunHandler(State, &FSorvanixModule::HandleSearchAssets, TEXT(R"({"query":"Asset_1"})"), TEXT("total"));
	}
	BENCHMARK(BM_SearchAssetsAllNames)->Unit(benchmark::kMillisecond);

	void BM_SearchAssetsBlueprintsInAFolder(benchmark::State& State)
	{
		RunHandler(State, &FSorvanixModule::HandleSearchAssets, TEXT(R"({"class_filter":"Blueprint","path":"/Game/Area01","parent_class":"Actor"})"), TEXT("total"));
	}
	BENCHMARK(BM_SearchAssetsBlueprintsInAFolder)->Unit(benchmark::kMillisecond);

	void BM_ReferencesTenLevelsBothWays(benchmark::State& State)
	{
		// Asset_10000 sits mid-chain. As a multiple of ten it also refers to Asset_09900, and
		// Asset_10100 refers to it, so both directions meet shortcuts.
		RunHandler(State, &FSorvanixModule::HandleGetReferences, TEXT(R"({"asset_path":"/Game/Area100/Group0/Asset_10000","direction":"both","recursive":true,"limit":200})"), TEXT("referencers_count"));
	}
	BENCHMARK(BM_ReferencesTenLevelsBothWays)->Unit(benchmark::kMillisecond);

	void BM_SearchNodesOverTheDatabase(benchmark::State& State)
	{
		RunHandler(State, &FSorvanixModule::HandleSearchNodes, TEXT(R"({"query":"bench action 019","include_pins":true})"), TEXT("total_matches"));
		// Read after the run, so it counts the bench spawners together with whatever the database
		// already held.
		State.counters["spawners"] = double(FBlueprintActionDatabase::Get().GetNumActions());
	}
	BENCHMARK(BM_SearchNodesOverTheDatabase)->Unit(benchmark::kMillisecond);

	void BM_ReadLogsWarningsOfFiveMebibytes(benchmark::State& State)
	{
		RunHandler(State, &FSorvanixModule::HandleReadLogs, TEXT("{}"), TEXT("matched"));
	}
	BENCHMARK(BM_ReadLogsWarningsOfFiveMebibytes)->Unit(benchmark::kMillisecond);

	void BM_ReadLogsEveryLine(benchmark::State& State)
	{
		RunHandler(State, &FSorvanixModule::HandleReadLogs, TEXT(R"({"level":"all","lines":500})"), TEXT("matched"));
	}
	BENCHMARK(BM_ReadLogsEveryLine)->Unit(benchmark::kMillisecond);

	void BM_ReadLogsPatternOverEveryLine(benchmark::State& State)
	{
		// The doubled backslash is JSON escaping, so the handler receives the pattern "line \d+7
		// of".
		RunHandler(State, &FSorvanixModule::HandleReadLogs, TEXT(R"({"level":"all","pattern":"line \\d+7 of"})"), TEXT("matched"));
	}
	BENCHMARK(BM_ReadLogsPatternOverEveryLine)->Unit(benchmark::kMillisecond);

	void BM_ReadSourceFirstWindowOfASixtyMegabyteHeader(benchmark::State& State)
	{
		RunHandler(State, &FSorvanixModule::HandleReadSource, TEXT(R"({"mode":"raw","file":"Huge/HugeTable.h","offset":0,"limit":200})"), TEXT("total_lines"));
	}
	BENCHMARK(BM_ReadSourceFirstWindowOfASixtyMegabyteHeader)->Unit(benchmark::kMillisecond);

	void BM_ReadSourceLastWindowOfASixtyMegabyteHeader(benchmark::State& State)
	{
		// 999,800 plus 200 reaches 1,000,000, so this window is the header's last lines.
		RunHandler(State, &FSorvanixModule::HandleReadSource, TEXT(R"({"mode":"raw","file":"Huge/HugeTable.h","offset":999800,"limit":200})"), TEXT("total_lines"));
	}
	BENCHMARK(BM_ReadSourceLastWindowOfASixtyMegabyteHeader)->Unit(benchmark::kMillisecond);

	void BM_ReadSourceOutlineOfASixtyMegabyteHeader(benchmark::State& State)
	{
		// Neither mode nor window is given.
		RunHandler(State, &FSorvanixModule::HandleReadSource, TEXT(R"({"file":"Huge/HugeTable.h"})"), TEXT("total_lines"));
	}
	BENCHMARK(BM_ReadSourceOutlineOfASixtyMegabyteHeader)->Unit(benchmark::kMillisecond);

	/** The start-up load of a review state file of Bytes bytes (put back before each round when it was set aside). */
	void LoadReviewStateOf(benchmark::State& State, int64 Bytes)
	{
		FSorvanixModule& Module = EnsureWorld();
		const FString Path = FSorvanixModule::GetDiffStatePath();
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
		// Many small values, the slowest text to parse per byte.
		std::string Names;
		// 200 quoted names, joined by commas, are shared by every session.
		for (int32 Name = 0; Name < 200; ++Name)
		{
			Names += (Name > 0 ? ",\"K2Node_CallFunction_" : "\"K2Node_CallFunction_") + std::to_string(Name) + "\"";
		}
		std::string Text = "{\"sessions\":{";
		for (int32 Index = 0;; ++Index)
		{
			// Adding Index to 100000000000 gives each session a distinct 12-digit last group, so
			// no key repeats.
			const std::string Session = (Index > 0 ? "," : "") + std::string("\"00000000-0000-0000-0000-") + std::to_string(100000000000ll + Index)
				+ "\":{\"blueprint\":\"/Game/Area001/Group0/Asset_00100\",\"graph\":\"EventGraph\",\"has_pending_diff\":false,\"can_reapply\":true,"
				  "\"added_node_guids\":[],\"added_node_names\":[" + Names + "]}";
			// The 2 reserves room for the closing "}}", so the finished text never exceeds Bytes.
			if (static_cast<int64>(Text.size() + Session.size()) + 2 > Bytes)
			{
				break;
			}
			Text += Session;
		}
		Text += "}}";
		TArray<uint8> File;
		// Even 60 MiB fits int32.
		File.Append(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size()));
		for (auto _ : State)
		{
			State.PauseTiming();
			TArray<FString> Aside;
			// Removes every file in the state's folder, including any left beside it by the
			// previous load, then writes the full file back, all outside timing.
			IFileManager::Get().FindFiles(Aside, *FPaths::GetPath(Path), nullptr);
			for (const FString& Name : Aside)
			{
				IFileManager::Get().Delete(*(FPaths::GetPath(Path) / Name));
			}
			FFileHelper::SaveArrayToFile(File, *Path);
			// Emptying the sessions first makes the "sessions" counter reflect this load alone.
			Module.DiffSessions.Reset();
			State.ResumeTiming();
			Module.LoadDiffStates();
		}
		State.counters["bytes"] = static_cast<double>(Text.size());
		State.counters["sessions"] = Module.DiffSessions.Num();
	}

	void BM_LoadReviewStateOfSixtyMebibytes(benchmark::State& State)
	{
		LoadReviewStateOf(State, 60ll * 1024 * 1024);
	}
	BENCHMARK(BM_LoadReviewStateOfSixtyMebibytes)->Unit(benchmark::kMillisecond);

	void BM_LoadReviewStateAtItsCap(benchmark::State& State)
	{
		// Builds a file just under the module's own size limit, for comparison with the 60 MiB
		// case above.
		LoadReviewStateOf(State, FSorvanixModule::MaxDiffStateBytes);
	}
	BENCHMARK(BM_LoadReviewStateAtItsCap)->Unit(benchmark::kMillisecond);
}

int main(int ArgC, char** ArgV)
{
	benchmark::Initialize(&ArgC, ArgV);
	if (benchmark::ReportUnrecognizedArguments(ArgC, ArgV))
	{
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	// Removes the generated project after the runs; the module allocated in EnsureWorld is never
	// deleted.
	GProject.reset();
	return 0;
}

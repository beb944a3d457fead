// A widely referenced asset renamed and saved through manage_asset: a skeleton that 200, 2,000 and
// 5,000 animation packages refer to; and the delete of one that 5,000 or 20,000 refer to, refused. Beside the requests, the start-up scan of the same packages
// (its read of each file) and a plain write of each package (the bytes, a temporary file and its
// rename, no sync): a rename should cost per referrer no more than that read, and its save no more
// than the write and a flush. The requests run as the host runs them: the handler, then the game
// thread's task queue pumped until the answer comes; the longest single hold of the game thread (the
// handler or one pump) is the freeze a status request could see.

#include "CoreMinimal.h"
#include "Editor/EditorEngine.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Misc/FileHelper.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Modules/ModuleManager.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestTempDir.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <malloc.h>
#include <memory>

namespace
{
	const int32 Sizes[] = {200, 2000, 5000};
	/** Referrers of the skeletons a refused delete names: each size in a folder of its own ("/Game/RefusedN"). */
	const int32 RefusedSizes[] = {5000, 20000};

	std::unique_ptr<FSorvanScopedTempDir> GProject;
	double GScanSeconds = 0.0;
	int32 GScannedPackages = 0;

	double ThreadCpuSeconds()
	{
		timespec Time{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Time);
		return double(Time.tv_sec) + double(Time.tv_nsec) * 1e-9;
	}

	FString SkeletonPackage(int32 Size, const TCHAR* Folder = TEXT("Size")) { return FString::Printf(TEXT("/Game/%s%d/SK_Target"), Folder, Size); }

	FString ReferrerPackage(int32 Size, int32 Index, const TCHAR* Folder = TEXT("Size"))
	{
		return FString::Printf(TEXT("/Game/%s%d/Anims%d/AS_Ref_%05d"), Folder, Size, Index / 250, Index);
	}

	void WritePackageText(const FString& PackageName, const FString& Text)
	{
		FFileHelper::SaveStringToFile(Text, *FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension()));
	}

	/** The skeleton of one size and its referrers, each an animation naming it. */
	void WriteSize(int32 Size, const TCHAR* Folder = TEXT("Size"))
	{
		const FString Skeleton = SkeletonPackage(Size, Folder);
		WritePackageText(Skeleton, FString::Printf(TEXT("Begin Package Name=\"%s\"\nBegin Object Class=/Script/Engine.Skeleton Name=\"SK_Target\" Flags=\"Public|Standalone|Transactional\"\n")
			TEXT("   BoneNames=(\"root\",\"pelvis\")\nEnd Object\nEnd Package\n"), *Skeleton));
		const FString Reference = FString::Printf(TEXT("/Script/Engine.Skeleton'%s.SK_Target'"), *Skeleton);
		for (int32 Index = 0; Index < Size; ++Index)
		{
			const FString PackageName = ReferrerPackage(Size, Index, Folder);
			const FString Name = FPackageName::GetLongPackageAssetName(PackageName);
			WritePackageText(PackageName, FString::Printf(TEXT("Begin Package Name=\"%s\"\nBegin AssetRegistryTags Name=\"%s\"\n   Skeleton=\"%s\"\nEnd AssetRegistryTags\n")
				TEXT("Begin Object Class=/Script/Engine.AnimSequence Name=\"%s\" Flags=\"Public|Standalone|Transactional\"\n   Skeleton=\"%s\"\nEnd Object\nEnd Package\n"),
				*PackageName, *Name, *Reference, *Name, *Reference));
		}
	}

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
		GProject = std::make_unique<FSorvanScopedTempDir>("asset-rename-bench");
		check(GProject->IsValid());
		const FString ProjectDir = GProject->Path / TEXT("Project");
		IFileManager::Get().MakeDirectory(*(ProjectDir / TEXT("Content")), true);
		FPaths::SetProjectFilePath(ProjectDir / TEXT("Bench.uproject"));
		FPackageName::RegisterMountPoint(TEXT("/Engine/"), FString(SORVAN_SOURCE_DIR) / TEXT("Engine/Content"));
		FPackageName::RegisterMountPoint(TEXT("/Game/"), ProjectDir / TEXT("Content"));
		for (const int32 Size : Sizes)
		{
			WriteSize(Size);
			GScannedPackages += Size + 1;
		}
		for (const int32 Size : RefusedSizes)
		{
			WriteSize(Size, TEXT("Refused"));
			GScannedPackages += Size + 1;
		}
		UEditorEngine::InitializeEditor();
		const double Start = ThreadCpuSeconds();
		FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));
		GScanSeconds = ThreadCpuSeconds() - Start;
		Module = new FSorvanixModule();
		return *Module;
	}

	double ProcessCpuSeconds()
	{
		timespec Time{};
		clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Time);
		return double(Time.tv_sec) + double(Time.tv_nsec) * 1e-9;
	}

	struct FTimedRequest
	{
		SorvanTestHandlers::FReply Reply;
		double GameThreadCpu = 0.0;
		/** The whole process's CPU time: the files put in place by a worker count too. */
		double ProcessCpu = 0.0;
		double Wall = 0.0;
		/** The longest the game thread was held at once: by the handler or one pump of its queue. */
		double LongestHold = 0.0;
	};

	FTimedRequest TimeRequest(FSorvanixModule& Module, const FString& Body)
	{
		FTimedRequest Timed;
		const double CpuStart = ThreadCpuSeconds();
		const double ProcessStart = ProcessCpuSeconds();
		const double WallStart = FPlatformTime::Seconds();
		SorvanTestHandlers::FAnswer Answer;
		(Module.*&FSorvanixModule::HandleManageAsset)(SorvanTestHandlers::MakeRequest(Body),
			[&Answer](TUniquePtr<FHttpServerResponse>&& Response)
			{
				++Answer.Answers;
				Answer.Response = MoveTemp(Response);
			});
		Timed.LongestHold = FPlatformTime::Seconds() - WallStart;
		while (Answer.Answers == 0)
		{
			const double PumpStart = FPlatformTime::Seconds();
			if (FGameThread::ProcessPending() == 0)
			{
				FGameThread::WaitForWork(0.01);
				continue;
			}
			Timed.LongestHold = FMath::Max(Timed.LongestHold, FPlatformTime::Seconds() - PumpStart);
		}
		Timed.Wall = FPlatformTime::Seconds() - WallStart;
		Timed.GameThreadCpu = ThreadCpuSeconds() - CpuStart;
		Timed.ProcessCpu = ProcessCpuSeconds() - ProcessStart;
		Timed.Reply = SorvanTestHandlers::ReadAnswer(Answer);
		return Timed;
	}

	/** What writing Count packages of the referrers' size costs by itself: a temporary file and its rename each. */
	double PlainWriteSeconds(int32 Count)
	{
		const FString Folder = GProject->Path / TEXT("PlainWrites");
		IFileManager::Get().MakeDirectory(*Folder, true);
		FString Text;
		FFileHelper::LoadFileToString(Text, *FPackageName::LongPackageNameToFilename(ReferrerPackage(Sizes[0], 0), FPackageName::GetAssetPackageExtension()));
		const FTCHARToUTF8 Bytes(*Text);
		const double Start = ThreadCpuSeconds();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			SafeFile::SaveFile(Folder / FString::Printf(TEXT("Plain_%05d.uasset"), Index), reinterpret_cast<const uint8*>(Bytes.Get()), Bytes.Length());
		}
		return ThreadCpuSeconds() - Start;
	}

	/**
	 * The rename of the skeleton that Size animations refer to, then the save of its new path, which
	 * writes the referrers with it. Counters: CPU per referrer of the rename and of the save, their
	 * wall times, the scan's read per package and a plain write per package.
	 */
	void BM_RenameAndSaveWidelyReferencedAsset(benchmark::State& State)
	{
		FSorvanixModule& Module = EnsureWorld();
		const int32 Size = int32(State.range(0));
		for (auto _ : State)
		{
			const FTimedRequest Renamed = TimeRequest(Module, FString::Printf(TEXT(R"({"action":"rename","asset_path":"%s","new_name":"SK_Renamed"})"), *SkeletonPackage(Size)));
			if (Renamed.Reply.Status != 200)
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Renamed.Reply.Body.Left(300)));
				return;
			}
			const FTimedRequest Saved = TimeRequest(Module, FString::Printf(TEXT(R"({"action":"save","asset_path":"%s"})"), *(FPackageName::GetLongPackagePath(SkeletonPackage(Size)) / TEXT("SK_Renamed"))));
			const TArray<TSharedPtr<FJsonValue>>* AlsoSaved = nullptr;
			if (Saved.Reply.Status != 200 || !Saved.Reply.Data() || !Saved.Reply.Data()->TryGetArrayField(TEXT("also_saved"), AlsoSaved))
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Saved.Reply.Body.Left(300)));
				return;
			}
			const double Packages = double(AlsoSaved->Num() + 1);
			State.SetIterationTime(Renamed.Wall + Saved.Wall);
			State.counters["rename_us_per_referrer"] = Renamed.GameThreadCpu * 1e6 / Size;
			State.counters["save_us_per_package"] = Saved.GameThreadCpu * 1e6 / Packages;
			State.counters["save_process_us_per_package"] = Saved.ProcessCpu * 1e6 / Packages;
			State.counters["rename_wall_ms"] = Renamed.Wall * 1e3;
			State.counters["save_wall_ms"] = Saved.Wall * 1e3;
			State.counters["rename_freeze_ms"] = Renamed.LongestHold * 1e3;
			State.counters["save_freeze_ms"] = Saved.LongestHold * 1e3;
			State.counters["packages_saved"] = Packages;
			State.counters["scan_us_per_package"] = GScanSeconds * 1e6 / GScannedPackages;
			State.counters["plain_write_us_per_package"] = PlainWriteSeconds(Size) * 1e6 / Size;
		}
	}

	/**
	 * A delete of the skeleton that Size animations refer to, refused for them: decided from the
	 * registry, none of them loaded, the reply naming a few. Counters: its wall time, the longest it
	 * held the game thread, the reply's size and the heap it left in use (malloc's count).
	 */
	void BM_RefusedDeleteOfWidelyReferencedAsset(benchmark::State& State)
	{
		FSorvanixModule& Module = EnsureWorld();
		const int32 Size = int32(State.range(0));
		for (auto _ : State)
		{
			const int64 HeapBefore = int64(mallinfo2().uordblks + mallinfo2().hblkhd);
			const FTimedRequest Refused = TimeRequest(Module, FString::Printf(TEXT(R"({"action":"delete","asset_path":"%s"})"), *SkeletonPackage(Size, TEXT("Refused"))));
			if (Refused.Reply.Status != 409)
			{
				State.SkipWithError(TCHAR_TO_UTF8(*Refused.Reply.Body.Left(300)));
				return;
			}
			State.SetIterationTime(Refused.Wall);
			State.counters["wall_ms"] = Refused.Wall * 1e3;
			State.counters["freeze_ms"] = Refused.LongestHold * 1e3;
			State.counters["reply_kb"] = double(FTCHARToUTF8(*Refused.Reply.Body).Length()) / 1024.0;
			State.counters["heap_kept_mb"] = double(int64(mallinfo2().uordblks + mallinfo2().hblkhd) - HeapBefore) / (1024.0 * 1024.0);
		}
	}

	BENCHMARK(BM_RefusedDeleteOfWidelyReferencedAsset)->Arg(5000)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_RenameAndSaveWidelyReferencedAsset)->Arg(200)->Arg(2000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();

// Scan of a generated project of 20,000 package files, class-filtered queries over it, and a query
// after another program rewrote some of its files (what the registry reads first is those files,
// not the tree); scan of one big package (50 MiB naming a million other packages, the shape that
// held the start-up for seconds when the scan read every file whole).
#include "AssetRegistry/IAssetRegistry.h"
#include "CoreUObject.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "SorvanTestTempDir.h"

#include <benchmark/benchmark.h>

#include <memory>

class UBenchAsset : public UObject
{
	DECLARE_CLASS(UBenchAsset, UObject)
public:
	UBenchAsset() = default;
	FString Category;
	UObject* Ref = nullptr;
};

class UBenchChildAsset : public UBenchAsset
{
	DECLARE_CLASS(UBenchChildAsset, UBenchAsset)
public:
	UBenchChildAsset() = default;
};

IMPLEMENT_CLASS(UBenchAsset, TEXT("/Script/AssetRegistryBench"), CLASS_None)
void UBenchAsset::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Category"), &UBenchAsset::Category, CPF_Edit | CPF_AssetRegistrySearchable);
	R.Property(TEXT("Ref"), &UBenchAsset::Ref, CPF_Edit);
}

IMPLEMENT_CLASS(UBenchChildAsset, TEXT("/Script/AssetRegistryBench"), CLASS_None)
void UBenchChildAsset::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

namespace
{
	constexpr int32 NumAssets = 20000;
	// Three assets in ten are of the bench classes; the rest use classes the registry only knows by path.
	const TCHAR* const Classes[] = {
		TEXT("/Script/AssetRegistryBench.BenchAsset"),
		TEXT("/Script/AssetRegistryBench.BenchChildAsset"),
		TEXT("/Script/AssetRegistryBench.BenchChildAsset"),
		TEXT("/Script/Engine.Texture2D"),
		TEXT("/Script/Engine.StaticMesh"),
		TEXT("/Script/Engine.Material"),
		TEXT("/Script/Engine.SoundWave"),
		TEXT("/Script/Engine.SkeletalMesh"),
		TEXT("/Script/Engine.AnimSequence"),
		TEXT("/Script/Engine.DataTable"),
	};

	double GFirstScanSeconds = 0.0;
	// The generated project (about 90 MB); removed when the benchmarks end.
	std::unique_ptr<FSorvanScopedTempDir> GProject;

	FString PackageNameOf(int32 Index)
	{
		return FString::Printf(TEXT("/Game/Area%03d/Group%d/Asset_%05d"), Index / 100, (Index / 10) % 10, Index);
	}

	/** The text of the project's package Index, its category Category, referring to the package before it. */
	FString PackageText(int32 Index, const FString& Category)
	{
		const FString PackageName = PackageNameOf(Index);
		const FString Name = FPackageName::GetLongPackageAssetName(PackageName);
		const FString Previous = Index > 0 ? PackageNameOf(Index - 1) : FString();
		FString Text = FString::Printf(TEXT("Begin Package Name=\"%s\"\n"), *PackageName);
		Text += FString::Printf(TEXT("Begin Object Class=%s Name=\"%s\" Flags=\"Public|Standalone|Transactional\"\n"), Classes[Index % 10], *Name);
		Text += TEXT("   Begin Object Class=/Script/AssetRegistryBench.BenchAsset Name=\"Inner\" Flags=\"Transactional\"\n      Category=\"inner\"\n   End Object\n");
		Text += FString::Printf(TEXT("   Category=\"%s\"\n"), *Category);
		if (!Previous.IsEmpty())
		{
			Text += FString::Printf(TEXT("   Ref=\"/Script/AssetRegistryBench.BenchAsset'%s.%s'\"\n"), *Previous, *FPackageName::GetLongPackageAssetName(Previous));
		}
		Text += TEXT("   Label=\"Some descriptive text that makes the file a little longer, as real assets are.\"\nEnd Object\nEnd Package\n");
		return Text;
	}

	/** Writes the project once: 200 folders of 100 packages, each package referring to the one before it. */
	void EnsureProject()
	{
		static bool bDone = false;
		if (bDone)
		{
			return;
		}
		bDone = true;
		InitCoreUObject();
		GProject = std::make_unique<FSorvanScopedTempDir>("asset-registry-bench");
		check(GProject->IsValid());
		const FString Content = GProject->Path / TEXT("Content");
		for (int32 Index = 0; Index < NumAssets; ++Index)
		{
			FFileHelper::SaveStringToFile(PackageText(Index, FString::Printf(TEXT("Group%d"), Index % 7)), *(Content / PackageNameOf(Index).Mid(6) + TEXT(".uasset")));
		}
		FPackageName::RegisterMountPoint(TEXT("/Game/"), Content);
		const double Start = FPlatformTime::Seconds();
		IAssetRegistry::Get();
		GFirstScanSeconds = FPlatformTime::Seconds() - Start;
	}

	void BM_ScanProject(benchmark::State& State)
	{
		EnsureProject();
		for (auto _ : State)
		{
			IAssetRegistry::GetChecked().ScanPathsSynchronous({TEXT("/Game")}, true);
		}
		TArray<FAssetData> All;
		IAssetRegistry::GetChecked().GetAllAssets(All, true);
		State.counters["assets"] = (double)All.Num();
		State.counters["first_scan_ms"] = GFirstScanSeconds * 1000.0;
	}
	BENCHMARK(BM_ScanProject)->Unit(benchmark::kMillisecond)->Iterations(5);

	void BM_ClassQueryWithSubclasses(benchmark::State& State)
	{
		EnsureProject();
		FARFilter Filter;
		Filter.ClassPaths.Add(FTopLevelAssetPath(UBenchAsset::StaticClass()));
		Filter.bRecursiveClasses = true;
		int32 Found = 0;
		for (auto _ : State)
		{
			TArray<FAssetData> Assets;
			IAssetRegistry::GetChecked().GetAssets(Filter, Assets);
			Found = Assets.Num();
			benchmark::DoNotOptimize(Assets.GetData());
		}
		State.counters["found"] = (double)Found;
	}
	BENCHMARK(BM_ClassQueryWithSubclasses)->Unit(benchmark::kMicrosecond);

	void BM_ClassAndTagQuery(benchmark::State& State)
	{
		EnsureProject();
		FARFilter Filter;
		Filter.ClassPaths.Add(FTopLevelAssetPath(UBenchChildAsset::StaticClass()));
		Filter.TagsAndValues.Add(FName(TEXT("Category")), TOptional<FString>(FString(TEXT("Group3"))));
		int32 Found = 0;
		for (auto _ : State)
		{
			TArray<FAssetData> Assets;
			IAssetRegistry::GetChecked().GetAssets(Filter, Assets);
			Found = Assets.Num();
		}
		State.counters["found"] = (double)Found;
	}
	BENCHMARK(BM_ClassAndTagQuery)->Unit(benchmark::kMicrosecond);

	/**
	 * A look-up after another program (a sync) rewrote range(0) of the project's files, each iteration
	 * others: the registry reads those files before it answers. Its cost follows the files changed, not
	 * the 20,000 of the tree (compare BM_ScanProject); with none changed it is the look-up alone.
	 */
	void BM_LookUpAfterFilesChanged(benchmark::State& State)
	{
		EnsureProject();
		const int32 Changed = (int32)State.range(0);
		const FString Content = GProject->Path / TEXT("Content");
		IAssetRegistry& Registry = IAssetRegistry::GetChecked();
		int32 Round = 0;
		for (auto _ : State)
		{
			State.PauseTiming();
			for (int32 Offset = 0; Offset < Changed; ++Offset)
			{
				const int32 Index = (Round * Changed + Offset) % NumAssets;
				FFileHelper::SaveStringToFile(PackageText(Index, FString::Printf(TEXT("Changed%d"), Round)), *(Content / PackageNameOf(Index).Mid(6) + TEXT(".uasset")));
			}
			State.ResumeTiming();
			TArray<FAssetData> Found;
			Registry.GetAssetsByPackageName(FName(*PackageNameOf((Round * Changed) % NumAssets)), Found);
			benchmark::DoNotOptimize(Found.GetData());
			++Round;
		}
		State.counters["files_changed"] = (double)Changed;
	}
	BENCHMARK(BM_LookUpAfterFilesChanged)->Arg(0)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

	/** One package of about 50 MiB whose asset names a million packages, one per line; its file name. */
	FString EnsureBigPackage()
	{
		EnsureProject();
		static FString Filename;
		if (Filename.IsEmpty())
		{
			Filename = GProject->Path / TEXT("Content/Big/BP_Big.uasset");
			FString Text = TEXT("Begin Package Name=\"/Game/Big/BP_Big\"\nBegin Object Class=/Script/AssetRegistryBench.BenchAsset Name=\"BP_Big\" Flags=\"Public|Standalone\"\n");
			for (int32 Index = 0; Text.Len() < 50 * 1024 * 1024; ++Index)
			{
				Text += FString::Printf(TEXT("   Ref%d=\"/Game/Elsewhere/Asset_%d.Asset_%d\"\n"), Index, Index, Index);
			}
			Text += TEXT("End Object\nEnd Package\n");
			FFileHelper::SaveStringToFile(Text, *Filename);
		}
		return Filename;
	}

	void BM_ScanBigPackage(benchmark::State& State)
	{
		const FString Filename = EnsureBigPackage();
		for (auto _ : State)
		{
			IAssetRegistry::GetChecked().ScanFilesSynchronous({Filename}, true);
		}
		TArray<FName> Dependencies;
		IAssetRegistry::GetChecked().GetDependencies(FName(TEXT("/Game/Big/BP_Big")), Dependencies, UE::AssetRegistry::EDependencyCategory::Package, UE::AssetRegistry::FDependencyQuery());
		State.counters["dependencies_when_asked"] = (double)Dependencies.Num();
	}
	BENCHMARK(BM_ScanBigPackage)->Unit(benchmark::kMillisecond)->Iterations(3);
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
	GProject.reset();
	return 0;
}

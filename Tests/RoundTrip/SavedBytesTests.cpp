#include "RoundTripWorld.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraphUtilities.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "SorvanTestTempDir.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <string>

// A save writes exactly what earlier saves wrote for the same objects: the files in the project
// and the recorded fixtures below are the bytes a load and a save of each package give, so any
// change to how a package, a pin record or a clipboard text is written shows here as the first
// byte that differs. Packages keep pin records in their compact form; files written before, with
// every pin record in full, still load to the same objects.
namespace
{
	using namespace RoundTrip;

	const FString FixtureDir = FString(SORVAN_SOURCE_DIR) / TEXT("Tests/RoundTrip/Fixtures");

	/** "" when the two are the same bytes; else where they first differ, with a little of each around it. */
	std::string FirstDifference(const TArray<uint8>& Expected, const TArray<uint8>& Actual)
	{
		const int32 Common = FMath::Min(Expected.Num(), Actual.Num());
		int32 At = 0;
		while (At < Common && Expected[At] == Actual[At])
		{
			++At;
		}
		if (At == Common && Expected.Num() == Actual.Num())
		{
			return std::string();
		}
		auto Around = [At](const TArray<uint8>& Bytes)
		{
			const int32 From = FMath::Max(0, At - 60);
			const int32 To = FMath::Min(Bytes.Num(), At + 60);
			return std::string(reinterpret_cast<const char*>(Bytes.GetData()) + From, size_t(To - From));
		};
		return "sizes " + std::to_string(Expected.Num()) + " and " + std::to_string(Actual.Num()) + ", first difference at byte " + std::to_string(At) +
			"\nexpected: ..." + Around(Expected) + "...\nactual:   ..." + Around(Actual) + "...";
	}

	/** The bytes the package, loaded as it is on disk, saves to now (its own file is not touched). */
	TArray<uint8> SaveLoaded(const FString& PackageName)
	{
		UPackage* Package = LoadPackage(nullptr, *PackageName, LOAD_None);
		if (Package == nullptr)
		{
			ADD_FAILURE() << "did not load: " << TCHAR_TO_UTF8(*PackageName);
			return TArray<uint8>();
		}
		const FString OwnFile = Package->GetLoadedPath();
		const FString Scratch = SorvanTestTempDir::ProgramScratch() + TEXT("/SavedBytes.uasset");
		FSavePackageArgs Args;
		Args.SaveFlags = SAVE_KeepDirty;
		TArray<uint8> Bytes;
		EXPECT_TRUE(UPackage::SavePackage(Package, Package->FindAssetInPackage(), *Scratch, Args)) << TCHAR_TO_UTF8(*PackageName);
		FFileHelper::LoadFileToArray(Bytes, *Scratch);
		IFileManager::Get().Delete(*Scratch);
		Package->SetLoadedPath(OwnFile);
		return Bytes;
	}

	/** The long package names of the package files in Folder (of the source tree), mounted as Root. */
	TArray<FString> PackagesIn(const TCHAR* Root, const TCHAR* Folder)
	{
		const FString FullFolder = FString(SORVAN_SOURCE_DIR) / Folder;
		TArray<FString> Files;
		IFileManager::Get().FindFilesRecursive(Files, *FullFolder, TEXT("*.uasset"), true, false);
		TArray<FString> Names;
		for (const FString& File : Files)
		{
			Names.Add(FString(Root) + FPaths::ChangeExtension(File.RightChop(FullFolder.Len() + 1), FString()));
		}
		Names.Sort();
		return Names;
	}

	TArray<uint8> FixtureBytes(const TCHAR* Name)
	{
		TArray<uint8> Bytes;
		EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *(FixtureDir / Name))) << TCHAR_TO_UTF8(Name);
		return Bytes;
	}

	/**
	 * Bytes written as the package's file and loaded afresh (the package unloaded first, as a restart
	 * would); the warnings the load logged, each naming something the file lost.
	 */
	TArray<FString> LoadFromBytes(const FString& PackageName, const TArray<uint8>& Bytes)
	{
		if (UPackage* Loaded = FindPackage(nullptr, *PackageName))
		{
			UnloadPackage(Loaded);
		}
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
		EXPECT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension())));
		FCaptureOutputDevice Log;
		GLog->AddOutputDevice(&Log);
		EXPECT_NE(LoadPackage(nullptr, *PackageName, LOAD_None), nullptr) << TCHAR_TO_UTF8(*PackageName);
		GLog->RemoveOutputDevice(&Log);
		TArray<FString> Warnings;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			if ((Line.Verbosity & ELogVerbosity::VerbosityMask) <= ELogVerbosity::Warning)
			{
				Warnings.Add(Line.Text);
			}
		}
		return Warnings;
	}

	/** The clipboard text of the nodes of the Blueprint's first event graph. */
	TArray<uint8> CopiedEventGraph(const FString& PackageName)
	{
		UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, *(PackageName + TEXT(".") + FPackageName::GetLongPackageAssetName(PackageName)));
		if (Blueprint == nullptr || Blueprint->UbergraphPages.Num() == 0)
		{
			ADD_FAILURE() << "no event graph in " << TCHAR_TO_UTF8(*PackageName);
			return TArray<uint8>();
		}
		TSet<UObject*> Nodes;
		for (UEdGraphNode* Node : Blueprint->UbergraphPages[0]->Nodes)
		{
			Nodes.Add(Node);
		}
		FString Clipboard;
		FEdGraphUtilities::ExportNodesToText(Nodes, Clipboard);
		const FTCHARToUTF8 Copied(*Clipboard, Clipboard.Len());
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Copied.Get()), Copied.Length());
		return Bytes;
	}

	/** Where a package's file differs from what a load and a save of it give, the recorded save. */
	TArray<uint8> ExpectedSave(const FString& PackageName)
	{
		const FString Recorded = FixtureDir / FPackageName::GetLongPackageAssetName(PackageName) + TEXT(".resaved.uasset");
		const FString File = IFileManager::Get().FileExists(*Recorded) ? Recorded : FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
		TArray<uint8> Bytes;
		EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *File)) << TCHAR_TO_UTF8(*File);
		return Bytes;
	}
}

TEST(SavedBytes, EverySamplePackageSavesToTheBytesOfItsFile)
{
	EnsureWorld();
	// "/Game/" is a scratch copy of the demo project's content.
	TArray<FString> Packages = PackagesIn(TEXT("/Engine/"), TEXT("Engine/Content"));
	Packages.Append(PackagesIn(TEXT("/Game/"), TEXT("Samples/DemoProject/Content")));
	ASSERT_GE(Packages.Num(), 20);
	for (const FString& PackageName : Packages)
	{
		EXPECT_EQ(FirstDifference(ExpectedSave(PackageName), SaveLoaded(PackageName)), "") << TCHAR_TO_UTF8(*PackageName);
	}
}

// A Blueprint built through the editor and saved once: a chain of Print Strings with knots, every
// default a string can hold (non-ASCII, surrogate pairs, quotes, backslashes, line breaks), a split
// vector, a text default, an enumeration default, an orphaned pin with its value and link, node
// comments, a comment box and a variable with a non-ASCII name. Its package and its clipboard
// text (pin records in full, as the engine copies them) are written again, byte for byte.
TEST(SavedBytes, AGraphOfEveryPinFormSavesAndCopiesToItsRecordedBytes)
{
	EnsureWorld();
	const FString PackageName = TEXT("/Game/SavedBytes/BP_SavedBytes");
	const TArray<uint8> Recorded = FixtureBytes(TEXT("BP_SavedBytes.uasset"));
	ASSERT_GT(Recorded.Num(), 100 * 1024);
	EXPECT_TEXT_EQ(LoadFromBytes(PackageName, Recorded), TArray<FString>());

	EXPECT_EQ(FirstDifference(Recorded, SaveLoaded(PackageName)), "");
	EXPECT_EQ(FirstDifference(FixtureBytes(TEXT("BP_SavedBytes.clipboard.t3d")), CopiedEventGraph(PackageName)), "");
}

// The same Blueprint as its file was written before packages kept pin records compact, every
// field of every record in full, as users' files hold it: it loads with nothing named lost, to
// the same objects (its clipboard text is the recorded one), and saves to the compact form.
TEST(SavedBytes, AFileWithPinRecordsInFullLoadsToTheSameObjectsAndSavesCompact)
{
	EnsureWorld();
	const FString PackageName = TEXT("/Game/SavedBytes/BP_SavedBytes");
	const TArray<uint8> Full = FixtureBytes(TEXT("BP_SavedBytes.full.uasset"));
	const TArray<uint8> Compact = FixtureBytes(TEXT("BP_SavedBytes.uasset"));
	ASSERT_GT(Full.Num(), 2 * Compact.Num());
	EXPECT_TEXT_EQ(LoadFromBytes(PackageName, Full), TArray<FString>());

	EXPECT_EQ(FirstDifference(Compact, SaveLoaded(PackageName)), "");
	EXPECT_EQ(FirstDifference(FixtureBytes(TEXT("BP_SavedBytes.clipboard.t3d")), CopiedEventGraph(PackageName)), "");
}

// What the asset registry's scan reads of a package file: every encoding the loader reads, and of a
// big file its head, without losing a reference that only its tail holds. Each check goes through
// the tools a user meets the scan with: the reference query and the refusal to delete an asset that
// another refers to.

#include "RoundTripWorld.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/PackageName.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
	using RoundTrip::FReply;

	void Unload(const FString& Package)
	{
		if (UPackage* Loaded = FindPackage(nullptr, *Package))
		{
			UnloadPackage(Loaded);
		}
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	}

	FString ObjectPath(const FString& Package)
	{
		return Package + TEXT(".") + FPackageName::GetLongPackageAssetName(Package);
	}

	/** The sample child actor copied, its parent and its structure replaced by fresh copies; OutParent and OutStructure name them. Nothing of it is loaded. */
	FString ChildOfFreshParent(FString& OutParent, FString& OutStructure)
	{
		OutParent = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoActor"));
		OutStructure = RoundTrip::CopySample(TEXT("/Game/Blueprints/S_DemoLoadout"));
		const FString Child = RoundTrip::CopySample(TEXT("/Game/Blueprints/BP_DemoChildActor"));
		Unload(Child);
		Unload(OutStructure);
		const FString Text = RoundTrip::FileText(Child)
								 .Replace(*ObjectPath(TEXT("/Game/Blueprints/BP_DemoActor")), *ObjectPath(OutParent), ESearchCase::CaseSensitive)
								 .Replace(TEXT("/Game/Blueprints/BP_DemoActor.BP_DemoActor_C"), *(ObjectPath(OutParent) + TEXT("_C")), ESearchCase::CaseSensitive)
								 .Replace(*ObjectPath(TEXT("/Game/Blueprints/S_DemoLoadout")), *ObjectPath(OutStructure), ESearchCase::CaseSensitive);
		check(FFileHelper::SaveStringToFile(Text, *RoundTrip::PackageFile(Child), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		return Child;
	}

	/** Text as the bytes of one encoding. */
	TArray<uint8> Encode(const FString& Text, const char* Encoding)
	{
		const FString Kind(Encoding);
		TArray<uint8> Bytes;
		if (Kind.StartsWith(TEXT("UTF-8")))
		{
			if (Kind.Contains(TEXT("with a mark")))
			{
				Bytes.Append({0xEF, 0xBB, 0xBF});
			}
			const FTCHARToUTF8 Utf8(*Text);
			Bytes.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
			return Bytes;
		}
		const bool bLittle = Kind.Contains(TEXT("little"));
		if (Kind.Contains(TEXT("with a mark")))
		{
			Bytes.Append(bLittle ? TArray<uint8>({0xFF, 0xFE}) : TArray<uint8>({0xFE, 0xFF}));
		}
		for (const TCHAR Unit : Text.GetCharArray())
		{
			if (Unit == 0)
			{
				break;
			}
			const uint8 Low = uint8(Unit & 0xFF);
			const uint8 High = uint8(Unit >> 8);
			Bytes.Append(bLittle ? TArray<uint8>({Low, High}) : TArray<uint8>({High, Low}));
		}
		return Bytes;
	}

	FReply References(const FString& Package, const TCHAR* Direction)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleGetReferences, FString::Printf(TEXT(R"({"asset_path":"%s","direction":"%s"})"), *Package, Direction));
	}

	FReply Delete(const FString& Package)
	{
		return RoundTrip::Call(&FSorvanixModule::HandleManageAsset, FString::Printf(TEXT(R"({"action":"delete","asset_path":"%s"})"), *Package));
	}

	TArray<FString> Paths(const FReply& Reply, const TCHAR* Key)
	{
		TArray<FString> Found;
		const TArray<TSharedPtr<FJsonValue>>* Entries = nullptr;
		if (Reply.Data().IsValid() && Reply.Data()->TryGetArrayField(Key, Entries))
		{
			for (const TSharedPtr<FJsonValue>& Entry : *Entries)
			{
				Found.Add(Entry->AsObject()->GetStringField(TEXT("path")));
			}
		}
		return Found;
	}

	void Rescan(const FString& Package)
	{
		IAssetRegistry::GetChecked().ScanPathsSynchronous({FPackageName::GetLongPackagePath(Package)}, true);
	}
}

// A child Blueprint saved in any encoding the loader reads is listed by the scan, named as its
// parent's referencer, and keeps the parent from being deleted while it is not loaded.
TEST(PackageScan, EveryEncodingTheLoaderReadsIsScannedAndIndexed)
{
	RoundTrip::EnsureWorld();
	const char* const Encodings[] = {
		"UTF-8",
		"UTF-8 with a mark",
		"UTF-16 little endian with a mark",
		"UTF-16 big endian with a mark",
		"UTF-16 little endian without a mark",
		"UTF-16 big endian without a mark",
	};
	for (const char* Encoding : Encodings)
	{
		SCOPED_TRACE(Encoding);
		FString Parent;
		FString Structure;
		const FString Child = ChildOfFreshParent(Parent, Structure);
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Encode(RoundTrip::FileText(Child), Encoding), *RoundTrip::PackageFile(Child)));
		Rescan(Child);

		TArray<FAssetData> Listed;
		IAssetRegistry::GetChecked().GetAssetsByPackageName(FName(*Child), Listed, true);
		ASSERT_EQ(Listed.Num(), 1);
		EXPECT_TEXT_CONTAINS(Listed[0].GetTagValueRef(FName(TEXT("ParentClass"))), ObjectPath(Parent));
		EXPECT_TEXT_EQ(Paths(References(Parent, TEXT("referencers")), TEXT("referencers")), TArray<FString>({Child}));
		const TArray<FString> Dependencies = Paths(References(Child, TEXT("dependencies")), TEXT("dependencies"));
		EXPECT_TRUE(Dependencies.Contains(Parent) && Dependencies.Contains(Structure)) << TCHAR_TO_UTF8(*FString::Join(Dependencies, TEXT(", ")));
		const FReply Refused = Delete(Parent);
		EXPECT_EQ(Refused.Status, 409) << TCHAR_TO_UTF8(*Refused.Body);
		EXPECT_TEXT_CONTAINS(Refused.ErrorMessage(), Child);
		// The loader reads the same bytes: the child loads with its parent.
		const FReply Read = RoundTrip::Call(&FSorvanixModule::HandleBlueprintOverview, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Child));
		EXPECT_EQ(Read.Status, 200) << TCHAR_TO_UTF8(*Read.Body);
		EXPECT_TEXT_CONTAINS(Read.Body, FPackageName::GetLongPackageAssetName(Parent));
		Unload(Child);
	}
}

// The scan reads only the head of a big package, and says so; a reference its tail alone holds is
// still found by the reference query in both directions and still refuses the delete.
TEST(PackageScan, ABigPackageIsReadByItsHeadWithoutLosingAReference)
{
	RoundTrip::EnsureWorld();
	FString Parent;
	FString Structure;
	const FString Child = ChildOfFreshParent(Parent, Structure);
	// Its structure is named only after a description longer than the head the scan reads.
	const FString Text = RoundTrip::FileText(Child);
	const int32 GuidAt = Text.Find(TEXT("\n   BlueprintGuid="), ESearchCase::CaseSensitive);
	ASSERT_NE(GuidAt, INDEX_NONE);
	ASSERT_GT(Text.Find(ObjectPath(Structure), ESearchCase::CaseSensitive), GuidAt);
	const FString Padded = Text.Left(GuidAt) + TEXT("\n   BlueprintDescription=\"") + FString::ChrN(12 * 1024 * 1024, TEXT('x')) + TEXT("\"") + Text.Mid(GuidAt);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Padded, *RoundTrip::PackageFile(Child), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));

	FCaptureOutputDevice Log;
	GLog->AddOutputDevice(&Log);
	Rescan(Child);
	GLog->RemoveOutputDevice(&Log);
	bool bNamed = false;
	for (const FCapturedLogLine& Line : Log.GetLines())
	{
		bNamed = bNamed || (Line.Text.Contains(RoundTrip::PackageFile(Child)) && Line.Text.Contains(TEXT("Read only the head of")));
	}
	EXPECT_TRUE(bNamed);
	TArray<FAssetData> Listed;
	IAssetRegistry::GetChecked().GetAssetsByPackageName(FName(*Child), Listed, true);
	EXPECT_EQ(Listed.Num(), 1);

	EXPECT_TEXT_EQ(Paths(References(Structure, TEXT("referencers")), TEXT("referencers")), TArray<FString>({Child}));
	const FReply Refused = Delete(Structure);
	EXPECT_EQ(Refused.Status, 409) << TCHAR_TO_UTF8(*Refused.Body);
	EXPECT_TEXT_CONTAINS(Refused.ErrorMessage(), Child);
	const TArray<FString> Dependencies = Paths(References(Child, TEXT("dependencies")), TEXT("dependencies"));
	EXPECT_TRUE(Dependencies.Contains(Parent) && Dependencies.Contains(Structure)) << TCHAR_TO_UTF8(*FString::Join(Dependencies, TEXT(", ")));
}

// The start-up has searched every content root: a scan of a path in one of them that is not forced
// reads nothing again (the host asks for "/Game/" once more after the registry's own search), a
// forced one does. What other programs write there is read before the next query all the same.
TEST(PackageScan, OnlyAForcedScanReadsAPathAgain)
{
	RoundTrip::EnsureWorld();
	const FString Package = RoundTrip::CopySample(TEXT("/Game/Blueprints/E_DemoTeam"));
	Unload(Package);
	const FString Renamed = FPackageName::GetLongPackagePath(Package) + TEXT("/E_Rescanned");
	// Big enough to be read by its head only, it says in the log each time it is read.
	const FString Text = RoundTrip::FileText(Package).Replace(*Package, *Renamed, ESearchCase::CaseSensitive).Replace(
		*FPackageName::GetLongPackageAssetName(Package), TEXT("E_Rescanned"), ESearchCase::CaseSensitive);
	const int32 ObjectEnd = Text.Find(TEXT("\nEnd Object"), ESearchCase::CaseSensitive);
	ASSERT_NE(ObjectEnd, INDEX_NONE);
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Text.Left(ObjectEnd) + TEXT("\n   Padding=\"") + FString::ChrN(9 * 1024 * 1024, TEXT('x')) + TEXT("\"") + Text.Mid(ObjectEnd),
		*RoundTrip::PackageFile(Renamed), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	TArray<FAssetData> Listed;
	IAssetRegistry::GetChecked().GetAssetsByPackageName(FName(*Renamed), Listed, true);
	EXPECT_EQ(Listed.Num(), 1);
	const auto ReadsIt = [&Renamed](const FString& Path, bool bForce) {
		FCaptureOutputDevice Log;
		GLog->AddOutputDevice(&Log);
		IAssetRegistry::GetChecked().ScanPathsSynchronous({Path}, bForce);
		GLog->RemoveOutputDevice(&Log);
		return Log.GetLines().ContainsByPredicate([&Renamed](const FCapturedLogLine& Line) {
			return Line.Text.Contains(TEXT("Read only the head of")) && Line.Text.Contains(RoundTrip::PackageFile(Renamed)); });
	};
	EXPECT_FALSE(ReadsIt(TEXT("/Game/"), false));
	EXPECT_TRUE(ReadsIt(FPackageName::GetLongPackagePath(Renamed), true));
	IFileManager::Get().Delete(*RoundTrip::PackageFile(Renamed));
}

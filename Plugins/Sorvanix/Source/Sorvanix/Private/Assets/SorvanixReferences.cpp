/*
 * Answers a get-references request by turning the asset path into its package name, confirming
 * that the registry knows the asset, and then walking the registry's package graph for
 * dependencies, referencers or both. ParseDirection runs before any registry work, so a bad
 * direction is refused with 400 without touching the graph. WalkReferences gathers package names
 * breadth-first and uses CountsAsFound to decide which to keep. CollectAssetReferences then cuts
 * that list to the query limit and turns each name into a JSON entry. Every refusal path sends its
 * own error, and the handler returns true on every path.
 */
#include "AssetRegistry/IAssetRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/PackageName.h"
#include "SorvanixAssetCommon.h"
#include "SorvanixAssetSearch.h"
#include "Shell/SorvanixModule.h"

namespace
{
	constexpr int32 DefaultReferenceLimit = 50;
	constexpr int32 MaxReferenceLimit = 200;
	// A recursive walk expands at most this many breadth-first levels from the start package; a
	// plain walk uses one level and so yields only direct links.
	constexpr int32 RecursiveLevels = 10;

	enum class EReferenceDirection : uint8
	{
		Dependencies,
		Referencers,
		Both,
	};

	// Holds one request's walk settings; when the direction is both, the dependency walk and the
	// referencer walk share them unchanged.
	struct FReferenceQuery
	{
		FName StartPackage;
		bool bRecursive = false;
		bool bFilterEngine = true;
		int32 Limit = DefaultReferenceLimit;
	};

	// Matching ignores case, so "Both" and "BOTH" are accepted; when false is returned,
	// OutDirection is left untouched.
	bool ParseDirection(const FString& Text, EReferenceDirection& OutDirection)
	{
		if (Text.Equals(TEXT("dependencies"), ESearchCase::IgnoreCase))
		{
			OutDirection = EReferenceDirection::Dependencies;
		}
		else if (Text.Equals(TEXT("referencers"), ESearchCase::IgnoreCase))
		{
			OutDirection = EReferenceDirection::Referencers;
		}
		else if (Text.Equals(TEXT("both"), ESearchCase::IgnoreCase))
		{
			OutDirection = EReferenceDirection::Both;
		}
		else
		{
			return false;
		}
		return true;
	}

	// Script and memory packages are never reported, even when filter_engine is false; for
	// example, "/Script/Engine" is dropped either way, and the project-content check applies only
	// when bFilterEngine is set.
	bool CountsAsFound(const FString& PackageName, bool bFilterEngine)
	{
		return (!bFilterEngine || SorvanixAssetSearch::IsProjectContentName(PackageName)) && !PackageName.StartsWith(TEXT("/Script/")) && !PackageName.StartsWith(TEXT("/Memory/"));
	}

	/** Breadth-first over the registry's package graph; each package is asked about once, so cycles end. */
	TArray<FName> WalkReferences(const IAssetRegistry& Registry, const FReferenceQuery& Query, bool bDependencies)
	{
		// The start package is marked visited up front, so a cycle that leads back to it never
		// lists it among its own results.
		TSet<FName> Visited{Query.StartPackage};
		TArray<FName> Frontier{Query.StartPackage};
		TArray<FName> Found;
		const int32 Levels = Query.bRecursive ? RecursiveLevels : 1;
		for (int32 Level = 0; Level < Levels && Frontier.Num() > 0; ++Level)
		{
			TArray<FName> Next;
			for (const FName& Package : Frontier)
			{
				TArray<FName> Linked;
				if (bDependencies)
				{
					Registry.GetDependencies(Package, Linked, UE::AssetRegistry::EDependencyCategory::Package);
				}
				else
				{
					Registry.GetReferencers(Package, Linked, UE::AssetRegistry::EDependencyCategory::Package);
				}
				for (const FName& Name : Linked)
				{
					bool bAlreadyVisited = false;
					// A name is marked visited before the filter test, so a package rejected by
					// CountsAsFound is never asked about again and its own links are not followed.
					Visited.Add(Name, &bAlreadyVisited);
					if (bAlreadyVisited || !CountsAsFound(Name.ToString(), Query.bFilterEngine))
					{
						continue;
					}
					Found.Add(Name);
					if (Query.bRecursive)
					{
						Next.Add(Name);
					}
				}
			}
			Frontier = MoveTemp(Next);
		}
		// Found is in level order, so the limit keeps the nearest packages: with limit 50, 30
		// direct links and 40 second-level links, all 30 direct links and the first 20
		// second-level links are returned.
		return Found;
	}

	TArray<TSharedPtr<FJsonValue>> CollectAssetReferences(const IAssetRegistry& Registry, const FReferenceQuery& Query, bool bDependencies)
	{
		const TArray<FName> Found = WalkReferences(Registry, Query, bDependencies);
		TArray<TSharedPtr<FJsonValue>> Entries;
		const int32 Count = FMath::Min(Found.Num(), Query.Limit);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("path"), Found[Index].ToString());
			TArray<FAssetData> Assets;
			// Only the package's first asset supplies the class and name; a package with no assets
			// still yields an entry that holds just its path.
			Registry.GetAssetsByPackageName(Found[Index], Assets, true, true);
			if (Assets.Num() > 0)
			{
				Entry->SetStringField(TEXT("class"), Assets[0].AssetClassPath.GetAssetName().ToString());
				Entry->SetStringField(TEXT("name"), Assets[0].AssetName.ToString());
			}
			Entries.Add(MakeShared<FJsonValueObject>(Entry));
		}
		return Entries;
	}

	bool IsKnownAsset(const IAssetRegistry& Registry, const FString& AssetPath, FName StartPackage)
	{
		// The exact object path is tried first; the package check then also accepts a bare package
		// path, or an object name the registry does not list inside a known package.
		if (Registry.GetAssetByObjectPath(FSoftObjectPath(AssetPath), false, true).IsValid())
		{
			return true;
		}
		TArray<FAssetData> OnDisk;
		Registry.GetAssetsByPackageName(StartPackage, OnDisk, true, true);
		return OnDisk.Num() > 0;
	}

	void WriteDirection(const TSharedPtr<FJsonObject>& Data, const TCHAR* Key, const TCHAR* CountKey, TArray<TSharedPtr<FJsonValue>>&& Entries)
	{
		// The count is read before the move, because Entries is empty once it has been moved into
		// the field.
		const int32 Count = Entries.Num();
		Data->SetArrayField(Key, MoveTemp(Entries));
		Data->SetNumberField(CountKey, Count);
	}
}

bool FSorvanixModule::HandleGetReferences(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FJsonObject> Args = SorvanixAssetArgs::ParseOrRefuse(Request, OnComplete);
	if (!Args.IsValid())
	{
		return true;
	}
	const FString AssetPath = SorvanixAssetArgs::GetText(Args, TEXT("asset_path"));
	const FString DirectionText = SorvanixAssetArgs::GetTextOr(Args, TEXT("direction"), TEXT("referencers"));
	EReferenceDirection Direction;
	if (!ParseDirection(DirectionText, Direction))
	{
		SendError(OnComplete, 400, TEXT("INVALID_DIRECTION"), FString::Printf(TEXT("Unknown direction: '%s'"), *DirectionText),
			{TEXT("Use one of: dependencies, referencers, both")});
		return true;
	}
	FReferenceQuery Query;
	// ObjectPathToPackageName drops the object part, so "/Game/Props/Chair.Chair" starts the walk
	// at "/Game/Props/Chair".
	Query.StartPackage = FName(*FPackageName::ObjectPathToPackageName(AssetPath));
	Query.bRecursive = SorvanixAssetArgs::GetBool(Args, TEXT("recursive"), false);
	Query.bFilterEngine = SorvanixAssetArgs::GetBool(Args, TEXT("filter_engine"), true);
	Query.Limit = SorvanixAssetArgs::HoldLimit(SorvanixAssetArgs::GetWholeNumber(Args, TEXT("limit")), DefaultReferenceLimit, MaxReferenceLimit);

	const IAssetRegistry& Registry = IAssetRegistry::GetChecked();
	// An empty asset_path skips the lookup, and its empty package name is not a valid long package
	// name, so it ends in the 404 below.
	if (AssetPath.IsEmpty() || !IsKnownAsset(Registry, AssetPath, Query.StartPackage))
	{
		// The registry lists no package it cannot read: a file there that is none is named, not "not found".
		const FString StartPackage = Query.StartPackage.ToString();
		if (TOptional<FAssetToolOutcome> Unreadable = FPackageName::IsValidLongPackageName(StartPackage)
				? SorvanixAssetPaths::RefuseUnreadablePackage(StartPackage, FString::Printf(TEXT("Asset not found: '%s'"), *AssetPath))
				: TOptional<FAssetToolOutcome>())
		{
			Unreadable->Send(OnComplete);
			return true;
		}
		SendError(OnComplete, 404, TEXT("ASSET_NOT_FOUND"), FString::Printf(TEXT("Asset not found: '%s'"), *AssetPath),
			{TEXT("Use search_assets to find the correct asset path")});
		return true;
	}

	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("asset_path"), AssetPath);
	// With both, dependencies are written before referencers, and each gets its own count key.
	if (Direction != EReferenceDirection::Referencers)
	{
		WriteDirection(Data, TEXT("dependencies"), TEXT("dependencies_count"), CollectAssetReferences(Registry, Query, true));
	}
	if (Direction != EReferenceDirection::Dependencies)
	{
		WriteDirection(Data, TEXT("referencers"), TEXT("referencers_count"), CollectAssetReferences(Registry, Query, false));
	}
	// The recursive flag is echoed only when set; a plain query leaves the key out.
	if (Query.bRecursive)
	{
		Data->SetBoolField(TEXT("recursive"), true);
	}
	SendSuccess(OnComplete, Data);
	return true;
}

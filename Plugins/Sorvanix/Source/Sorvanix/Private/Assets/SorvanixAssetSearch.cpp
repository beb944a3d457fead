/*
 * Answers the asset search route from the asset registry. HandleSearchAssets reads query,
 * class_filter, path, parent_class and limit, and refuses an unknown class filter. FindAssets then
 * turns the type into a class path through the shared type table and the path into the registry
 * folders that begin with it. It asks the registry once with a filter built from both, and drops
 * redirectors, packages outside the project and names that lack the query. The handler keeps
 * matching parents, sorts by name, caps the list twice and writes one JSON object per asset.
 * QueryAssets runs the same search without folder or parent, sorted and cut to the caller's limit.
 */
#include "SorvanixAssetSearch.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "SorvanixAssetCommon.h"
#include "Shell/SorvanixModule.h"
#include "UObject/Class.h"
#include "UObject/ObjectRedirector.h"

namespace
{
	// Ceiling on the list the handler keeps after filtering and sorting, so "total" in the reply
	// counts at most this many assets.
	constexpr int32 HandlerQueryLimit = 10000;
	constexpr int32 DefaultSearchLimit = 50;
	constexpr int32 MaxSearchLimit = 200;

	// Sent as the hint of the INVALID_CLASS_FILTER error. It names a subset of the type table's
	// keys; the table also accepts MaterialInstance, MaterialInstanceConstant, ParticleSystem,
	// NiagaraSystem and NiagaraEmitter.
	const TCHAR* const ClassFilterHint = TEXT("Use: Blueprint, WidgetBlueprint, AnimBlueprint, UserDefinedStruct, UserDefinedEnum, DataTable, Material, Texture2D, StaticMesh, SkeletalMesh, SoundWave, World, AnimSequence, AnimMontage, AnimComposite, BlendSpace, BlendSpace1D, AimOffsetBlendSpace, AimOffsetBlendSpace1D, Skeleton");

	/** Assets of the class (with its subclasses), or under "/Game"; in the given folders only, when there are any. */
	FARFilter MakeRegistryFilter(const FTopLevelAssetPath* ClassPath, const TArray<FName>* Folders)
	{
		FARFilter Filter;
		if (ClassPath)
		{
			Filter.ClassPaths.Add(*ClassPath);
			// Subclasses count too, so "Blueprint" also finds Widget and Anim Blueprints, whose
			// classes derive from it.
			Filter.bRecursiveClasses = true;
		}
		if (Folders)
		{
			// FindFoldersBeginningWith has already expanded the list to every sub-folder, so the
			// paths are matched exactly, without bRecursivePaths.
			Filter.PackagePaths = *Folders;
		}
		else if (!ClassPath)
		{
			// With neither class nor folders, the registry is limited to /Game and its
			// sub-folders. With a class alone there is no path limit, and FindAssets drops
			// non-project packages afterwards.
			Filter.PackagePaths.Add(FName(TEXT("/Game")));
			Filter.bRecursivePaths = true;
		}
		return Filter;
	}

	/**
	 * The registry's folders whose path begins with Prefix (letter case ignored), as "path" asks:
	 * "/Game/Characters" holds /Game/Characters, its sub-folders and /Game/CharactersOld. Read from
	 * the registry's folder tree under the folder the prefix ends in, never from the assets.
	 */
	TArray<FName> FindFoldersBeginningWith(const IAssetRegistry& Registry, const FString& Prefix)
	{
		TArray<FString> Candidates;
		int32 LastSlash = INDEX_NONE;
		// With no slash, LastSlash stays INDEX_NONE; with the prefix "/Game" it is 0. Both cases
		// take the all-paths branch.
		Prefix.FindLastChar(TEXT('/'), LastSlash);
		if (LastSlash > 0)
		{
			// For example, "/Game/Characters" gives Base "/Game", so the candidates are /Game and
			// every folder below it. A trailing slash, as in "/Game/Characters/", gives Base
			// "/Game/Characters", which fails the prefix test itself, so only its sub-folders
			// remain.
			const FString Base = Prefix.Left(LastSlash);
			Candidates.Add(Base);
			Registry.GetSubPaths(Base, Candidates, true);
		}
		else
		{
			Registry.GetAllCachedPaths(Candidates);
		}
		TArray<FName> Folders;
		for (const FString& Folder : Candidates)
		{
			// FString::StartsWith ignores case by default.
			if (Folder.StartsWith(Prefix))
			{
				Folders.Add(FName(*Folder));
			}
		}
		return Folders;
	}

	// Keeps only assets whose ParentClass tag text contains ParentClass as a substring, with case
	// ignored: "Character" keeps both "Character" and "BP_Character_C". Assets without the tag are
	// dropped, and an empty ParentClass keeps everything.
	void KeepParent(TArray<FAssetData>& Assets, const FString& ParentClass)
	{
		if (ParentClass.IsEmpty())
		{
			return;
		}
		Assets.RemoveAll([&ParentClass](const FAssetData& Asset)
			{
				const FString Parent = SorvanixAssetSearch::GetParentClassText(Asset);
				return Parent.IsEmpty() || !Parent.Contains(ParentClass);
			});
	}

	void SortByName(TArray<FAssetData>& Assets)
	{
		// Sorts ascending by FName::Compare of the asset names. It runs before any cap, so the
		// entries kept are the first ones by name.
		Assets.Sort([](const FAssetData& A, const FAssetData& B) { return A.AssetName.Compare(B.AssetName) < 0; });
	}

	/** A search limit: below 1 gives the default, then at most the ceiling. */
	int32 ReadSearchLimit(const TSharedPtr<FJsonObject>& Args)
	{
		const int32 Limit = SorvanixAssetArgs::GetWholeNumber(Args, TEXT("limit"));
		return Limit < 1 ? DefaultSearchLimit : FMath::Min(Limit, MaxSearchLimit);
	}

	TSharedPtr<FJsonObject> MakeAssetObject(const FAssetData& Asset)
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		// asset_path is the object path, e.g. "/Game/Props/BP_Door.BP_Door"; package_path is only
		// the folder, "/Game/Props".
		Object->SetStringField(TEXT("asset_path"), Asset.GetObjectPathString());
		Object->SetStringField(TEXT("asset_name"), Asset.AssetName.ToString());
		Object->SetStringField(TEXT("asset_type"), Asset.AssetClassPath.GetAssetName().ToString());
		Object->SetStringField(TEXT("package_path"), Asset.PackagePath.ToString());
		bool bHasTag = false;
		const FString Parent = SorvanixAssetSearch::GetParentClassText(Asset, &bHasTag);
		// parent_class appears only for assets that carry the tag; a tag whose text trims to
		// nothing still writes an empty field.
		if (bHasTag)
		{
			Object->SetStringField(TEXT("parent_class"), Parent);
		}
		return Object;
	}
}

namespace SorvanixAssetSearch
{
	const TMap<FString, FTopLevelAssetPath>& GetAssetTypeClassPaths()
	{
		// Built by a lambda on the first call. A function-local static is initialised once even
		// with concurrent callers, and nothing changes the map afterwards.
		static const TMap<FString, FTopLevelAssetPath> Table = []
		{
			// Columns are the accepted type name, the script package and the class name.
			// MaterialInstance and MaterialInstanceConstant are two names for the same class.
			const TCHAR* const Rows[][3] = {
				{TEXT("Blueprint"), TEXT("/Script/Engine"), TEXT("Blueprint")},
				{TEXT("WidgetBlueprint"), TEXT("/Script/UMGEditor"), TEXT("WidgetBlueprint")},
				{TEXT("AnimBlueprint"), TEXT("/Script/Engine"), TEXT("AnimBlueprint")},
				{TEXT("UserDefinedStruct"), TEXT("/Script/Engine"), TEXT("UserDefinedStruct")},
				{TEXT("UserDefinedEnum"), TEXT("/Script/Engine"), TEXT("UserDefinedEnum")},
				{TEXT("DataTable"), TEXT("/Script/Engine"), TEXT("DataTable")},
				{TEXT("Material"), TEXT("/Script/Engine"), TEXT("Material")},
				{TEXT("MaterialInstance"), TEXT("/Script/Engine"), TEXT("MaterialInstanceConstant")},
				{TEXT("MaterialInstanceConstant"), TEXT("/Script/Engine"), TEXT("MaterialInstanceConstant")},
				{TEXT("Texture2D"), TEXT("/Script/Engine"), TEXT("Texture2D")},
				{TEXT("StaticMesh"), TEXT("/Script/Engine"), TEXT("StaticMesh")},
				{TEXT("SkeletalMesh"), TEXT("/Script/Engine"), TEXT("SkeletalMesh")},
				{TEXT("SoundWave"), TEXT("/Script/Engine"), TEXT("SoundWave")},
				{TEXT("World"), TEXT("/Script/Engine"), TEXT("World")},
				{TEXT("ParticleSystem"), TEXT("/Script/Engine"), TEXT("ParticleSystem")},
				{TEXT("NiagaraSystem"), TEXT("/Script/Niagara"), TEXT("NiagaraSystem")},
				{TEXT("NiagaraEmitter"), TEXT("/Script/Niagara"), TEXT("NiagaraEmitter")},
				{TEXT("AnimSequence"), TEXT("/Script/Engine"), TEXT("AnimSequence")},
				{TEXT("AnimMontage"), TEXT("/Script/Engine"), TEXT("AnimMontage")},
				{TEXT("AnimComposite"), TEXT("/Script/Engine"), TEXT("AnimComposite")},
				{TEXT("BlendSpace"), TEXT("/Script/Engine"), TEXT("BlendSpace")},
				{TEXT("BlendSpace1D"), TEXT("/Script/Engine"), TEXT("BlendSpace1D")},
				{TEXT("AimOffsetBlendSpace"), TEXT("/Script/Engine"), TEXT("AimOffsetBlendSpace")},
				{TEXT("AimOffsetBlendSpace1D"), TEXT("/Script/Engine"), TEXT("AimOffsetBlendSpace1D")},
				{TEXT("Skeleton"), TEXT("/Script/Engine"), TEXT("Skeleton")},
			};
			TMap<FString, FTopLevelAssetPath> Built;
			for (const auto& Row : Rows)
			{
				// Builds the path from package and asset name: /Script/Engine and Blueprint give
				// /Script/Engine.Blueprint.
				Built.Add(Row[0], FTopLevelAssetPath(FName(Row[1]), FName(Row[2])));
			}
			return Built;
		}();
		return Table;
	}

	FString GetParentClassText(const FAssetData& Asset, bool* bOutHasTag)
	{
		FString Value;
		// When the tag is missing, Value stays empty, so the trims below leave an empty result.
		const bool bHasTag = Asset.GetTagValue(FName(TEXT("ParentClass")), Value);
		if (bOutHasTag)
		{
			*bOutHasTag = bHasTag;
		}
		int32 LastDot = INDEX_NONE;
		// Keeps what follows the last dot: "/Game/BP_Base.BP_Base_C" gives "BP_Base_C", and a
		// quoted form "Class'/Script/Engine.Actor'" gives "Actor'", whose closing quote the next
		// step removes.
		if (Value.FindLastChar(TEXT('.'), LastDot))
		{
			Value.RightChopInline(LastDot + 1);
		}
		if (Value.EndsWith(TEXT("'"), ESearchCase::CaseSensitive))
		{
			Value.LeftChopInline(1);
		}
		return Value;
	}

	bool IsProjectContentName(const FString& PackageName)
	{
		return PackageName.StartsWith(TEXT("/Game"));
	}

	void FindAssets(const FString& Query, const FString& TypeFilter, const FString* FolderPrefix, TArray<FAssetData>& OutAssets)
	{
		// Reset first, so each early return leaves an empty result rather than the caller's old
		// contents.
		OutAssets.Reset();
		const FTopLevelAssetPath* ClassPath = nullptr;
		if (!TypeFilter.IsEmpty())
		{
			ClassPath = GetAssetTypeClassPaths().Find(TypeFilter);
			// An unknown type yields no assets rather than an error; the handler refuses it before
			// getting here.
			if (!ClassPath)
			{
				return;
			}
		}
		IAssetRegistry& Registry = IAssetRegistry::GetChecked();
		if (Registry.IsLoadingAssets())
		{
			// Blocks until the registry's scan finishes, so a search made while the editor is
			// still indexing does not return a partial list.
			Registry.WaitForCompletion();
		}
		TArray<FName> Folders;
		if (FolderPrefix)
		{
			Folders = FindFoldersBeginningWith(Registry, *FolderPrefix);
			// Returning here matters: an empty PackagePaths list would put no folder limit on the
			// filter, and assets from every folder would come back.
			if (Folders.Num() == 0)
			{
				return;
			}
		}
		TArray<FAssetData> Found;
		// FolderPrefix, not Folders.Num(), chooses the folder branch of MakeRegistryFilter.
		Registry.GetAssets(MakeRegistryFilter(ClassPath, FolderPrefix ? &Folders : nullptr), Found, true);
		OutAssets.Reserve(Found.Num());
		// The old path of a renamed asset is no asset of its own: it leads to the one found under its new name.
		const FTopLevelAssetPath Redirector(UObjectRedirector::StaticClass());
		for (FAssetData& Asset : Found)
		{
			// The registry filter is not enough on its own: with a class and no folder it spans
			// every mounted path, and a prefix such as "/Engine" matches non-project folders.
			// Query is matched as a substring with case ignored, and an empty Query passes every
			// asset.
			if (IsProjectContentName(Asset.PackageName.ToString()) && Asset.AssetClassPath != Redirector && (Query.IsEmpty() || Asset.AssetName.ToString().Contains(Query)))
			{
				OutAssets.Add(MoveTemp(Asset));
			}
		}
	}
}

// Runs the same search without folder or parent filtering, sorted by name and cut to Limit. A
// Limit of 0 or below empties the list whenever it holds any asset.
void FSorvanixModule::QueryAssets(const FString& Query, const FString& TypeFilter, int32 Limit, TArray<FAssetData>& OutAssets)
{
	SorvanixAssetSearch::FindAssets(Query, TypeFilter, nullptr, OutAssets);
	SortByName(OutAssets);
	if (OutAssets.Num() > Limit)
	{
		OutAssets.SetNum(FMath::Max(Limit, 0));
	}
}

bool FSorvanixModule::HandleSearchAssets(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	// A null result means the body could not be read as arguments; this handler then returns at
	// once and sends nothing itself.
	const TSharedPtr<FJsonObject> Args = SorvanixAssetArgs::ParseOrRefuse(Request, OnComplete);
	if (!Args.IsValid())
	{
		return true;
	}
	const FString Query = SorvanixAssetArgs::GetText(Args, TEXT("query"));
	const FString ClassFilter = SorvanixAssetArgs::GetText(Args, TEXT("class_filter"));
	const FString Folder = SorvanixAssetArgs::GetText(Args, TEXT("path"));
	const FString ParentClass = SorvanixAssetArgs::GetText(Args, TEXT("parent_class"));
	const int32 Limit = ReadSearchLimit(Args);

	// Checked here so that an unknown type gets a 400 with the hint; FindAssets alone would return
	// an empty success.
	if (!ClassFilter.IsEmpty() && !SorvanixAssetSearch::GetAssetTypeClassPaths().Contains(ClassFilter))
	{
		SendError(OnComplete, 400, TEXT("INVALID_CLASS_FILTER"), FString::Printf(TEXT("Unknown class_filter: '%s'"), *ClassFilter), {ClassFilterHint});
		return true;
	}

	// Folder and parent are asked of the registry's query, not applied to a capped list: a folder's
	// search reads that folder and finds all of it, however many assets lie elsewhere.
	TArray<FAssetData> Assets;
	SorvanixAssetSearch::FindAssets(Query, ClassFilter, Folder.IsEmpty() ? nullptr : &Folder, Assets);
	KeepParent(Assets, ParentClass);
	SortByName(Assets);
	// The order is parent filter, then sort, then the 10000 cap, so the cap keeps the first names
	// among matching assets and Total counts what survives it. For example, 12000 matches with
	// limit 50 report total 10000, count 50 and truncated true.
	if (Assets.Num() > HandlerQueryLimit)
	{
		Assets.SetNum(HandlerQueryLimit);
	}
	const int32 Total = Assets.Num();
	if (Total > Limit)
	{
		Assets.SetNum(Limit);
	}

	TArray<TSharedPtr<FJsonValue>> AssetValues;
	AssetValues.Reserve(Assets.Num());
	for (const FAssetData& Asset : Assets)
	{
		AssetValues.Add(MakeShared<FJsonValueObject>(MakeAssetObject(Asset)));
	}
	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetNumberField(TEXT("count"), AssetValues.Num());
	Data->SetNumberField(TEXT("total"), Total);
	Data->SetArrayField(TEXT("assets"), AssetValues);
	// Limit is at most 200, below the 10000 cap, so truncated is set exactly when the limit
	// dropped assets.
	if (Total > Limit)
	{
		Data->SetBoolField(TEXT("truncated"), true);
	}
	SendSuccess(OnComplete, Data);
	return true;
}

/*
 * Turns the JSON list of @-references that a chat page sends into a <references> text block.
 * ResolveRefs parses the array and drops elements without a path. It looks each path up in the
 * asset registry, first as an object path and then by package, and gives each found asset a
 * one-detail summary chosen by the page's class. FormatReferencesBlock writes one line per
 * distinct path, compared case-insensitively. BuildReferencesBlock also collects the found
 * Blueprint-kind paths for its caller.
 */
#include "Chat/SorvanixReferences.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/PackageName.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixModule.h"
#include "UObject/SoftObjectPath.h"

namespace
{
	bool IsBlueprintKind(const FString& Class)
	{
		return Class.Equals(TEXT("Blueprint"), ESearchCase::IgnoreCase) || Class.Equals(TEXT("AnimBlueprint"), ESearchCase::IgnoreCase)
			|| Class.Equals(TEXT("WidgetBlueprint"), ESearchCase::IgnoreCase);
	}

	/** What follows the last "." of a tag value (all of it when there is none). */
	FString AfterLastDot(const FString& Value)
	{
		int32 Dot = INDEX_NONE;
		return Value.FindLastChar(TEXT('.'), Dot) ? Value.Mid(Dot + 1) : Value;
	}

	FString TagOf(const FAssetData& Asset, const TCHAR* Tag)
	{
		FString Value;
		// Value starts empty and comes back unchanged when the asset lacks the tag, so every
		// summary falls back to empty.
		Asset.GetTagValue(FName(Tag), Value);
		return Value;
	}

	/** The one detail a reference line shows, chosen by the page's class. */
	FString SummarizeAsset(const FAssetData& Asset, const FString& Class)
	{
		if (IsBlueprintKind(Class))
		{
			// The tag holds the parent as a quoted object path: its short name is what is shown.
			FString Parent = AfterLastDot(TagOf(Asset, TEXT("ParentClass")));
			// A tag of the form Class'/Path/Package.Name' leaves "Name'" after the last dot; the
			// stray closing quote is removed here.
			if (Parent.EndsWith(TEXT("'"), ESearchCase::CaseSensitive))
			{
				Parent.LeftChopInline(1);
			}
			// An empty parent gives no summary rather than a bare "parent: ".
			return Parent.IsEmpty() ? FString() : TEXT("parent: ") + Parent;
		}
		if (Class.Equals(TEXT("DataTable"), ESearchCase::IgnoreCase))
		{
			const FString Row = AfterLastDot(TagOf(Asset, TEXT("RowStructure")));
			return Row.IsEmpty() ? FString() : TEXT("row: ") + Row;
		}
		if (Class.Equals(TEXT("Texture2D"), ESearchCase::IgnoreCase))
		{
			return TagOf(Asset, TEXT("Dimensions"));
		}
		return FString();
	}

	/** The asset by object path, else the first on-disk asset of the path's package; invalid when neither. */
	FAssetData FindReferencedAsset(const IAssetRegistry& Registry, const FString& Path)
	{
		FAssetData Found = Registry.GetAssetByObjectPath(FSoftObjectPath(Path));
		if (Found.IsValid())
		{
			return Found;
		}
		TArray<FAssetData> InPackage;
		// The last argument limits the lookup to on-disk assets. A path whose object name does not
		// match, but whose package exists, still resolves to that package's first asset.
		Registry.GetAssetsByPackageName(FName(*FPackageName::ObjectPathToPackageName(Path)), InPackage, true);
		return InPackage.Num() > 0 ? InPackage[0] : FAssetData();
	}

	bool ReadRef(const TSharedPtr<FJsonValue>& Element, FAssetRef& OutRef)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		// Elements that are not JSON objects are skipped by the caller, not reported as errors.
		if (!Element.IsValid() || !Element->TryGetObject(Object))
		{
			return false;
		}
		(*Object)->TryGetStringField(TEXT("path"), OutRef.Path);
		(*Object)->TryGetStringField(TEXT("name"), OutRef.Name);
		(*Object)->TryGetStringField(TEXT("class"), OutRef.Class);
		(*Object)->TryGetBoolField(TEXT("focused"), OutRef.bFocused);
		// The other fields keep their defaults when they are absent or of the wrong type; only a
		// missing or empty path rejects the element.
		return !OutRef.Path.IsEmpty();
	}
}

void FSorvanixModule::ResolveRefs(const FString& RefsJson, TArray<FAssetRef>& OutRefs)
{
	// Reset first, so that empty or unparsable input leaves an empty list rather than stale
	// entries.
	OutRefs.Reset();
	if (RefsJson.IsEmpty())
	{
		return;
	}
	TArray<TSharedPtr<FJsonValue>> Elements;
	// The input must be a top-level JSON array; a top-level object fails here and is logged like
	// any other parse error.
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(RefsJson), Elements))
	{
		UE_LOG(LogSorvanix, Warning, TEXT("ResolveRefs: failed to parse RefsJson — treating as empty refs"));
		return;
	}
	const IAssetRegistry& Registry = IAssetRegistry::GetChecked();
	for (const TSharedPtr<FJsonValue>& Element : Elements)
	{
		FAssetRef Ref;
		if (!ReadRef(Element, Ref))
		{
			continue;
		}
		const FAssetData Asset = FindReferencedAsset(Registry, Ref.Path);
		// A missing ref is still added, so the block can show it as "(missing)".
		Ref.bMissing = !Asset.IsValid();
		if (!Ref.bMissing)
		{
			Ref.Summary = SummarizeAsset(Asset, Ref.Class);
		}
		OutRefs.Add(MoveTemp(Ref));
	}
}

FString FSorvanixModule::FormatReferencesBlock(const TArray<FAssetRef>& Refs)
{
	// No refs gives an empty string, so a caller can prepend the result without checking it first.
	if (Refs.Num() == 0)
	{
		return FString();
	}
	TSet<FString> Seen;
	FString Lines;
	for (const FAssetRef& Ref : Refs)
	{
		// Paths are compared lower-cased, so "/Game/A" and "/game/a" produce one line, the first
		// one's.
		const FString Key = Ref.Path.ToLower();
		if (Seen.Contains(Key))
		{
			continue;
		}
		Seen.Add(Key);
		if (Ref.bMissing)
		{
			Lines += FString::Printf(TEXT("- (missing) %s\n"), *Ref.Path);
			continue;
		}
		// Example: a focused Blueprint with summary "parent: Character" gives "- blueprint
		// /Game/BP_Hero (focused) (parent: Character)".
		Lines += FString::Printf(TEXT("- %s %s"), *Ref.Class.ToLower(), *Ref.Path);
		if (Ref.bFocused)
		{
			Lines += TEXT(" (focused)");
		}
		if (!Ref.Summary.IsEmpty())
		{
			Lines += FString::Printf(TEXT(" (%s)"), *Ref.Summary);
		}
		Lines += TEXT("\n");
	}
	return FString::Printf(TEXT("<references>\n%s</references>\n\n"), *Lines);
}

FString FSorvanixModule::BuildReferencesBlock(const FString& RefsJson, TArray<FString>& OutBlueprintPaths)
{
	OutBlueprintPaths.Reset();
	TArray<FAssetRef> Refs;
	ResolveRefs(RefsJson, Refs);
	for (const FAssetRef& Ref : Refs)
	{
		// Checked case-insensitively against the list being built, the same comparison
		// FormatReferencesBlock uses for its lines.
		const bool bListed = OutBlueprintPaths.ContainsByPredicate([&Ref](const FString& Path) { return Path.Equals(Ref.Path, ESearchCase::IgnoreCase); });
		// Only resolved refs whose page class is Blueprint, AnimBlueprint or WidgetBlueprint are
		// listed.
		if (!Ref.bMissing && IsBlueprintKind(Ref.Class) && !bListed)
		{
			OutBlueprintPaths.Add(Ref.Path);
		}
	}
	return FormatReferencesBlock(Refs);
}

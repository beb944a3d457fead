/*
 * Turns a widget class text into a UClass. A text starting with "/" is loaded as a Widget
 * Blueprint asset. Anything else is normalized and matched against every loaded widget class that
 * passes the palette filter. Matches rank exact over prefix over substring. A class comes back
 * only when its rank has a single candidate and every higher rank is empty, except that a unique
 * exact match wins outright. Otherwise the result is null and, if asked, the prefix candidates (or
 * else the substring ones) are returned as suggestions.
 */
#include "Blueprint/UserWidget.h"
#include "Engine/Blueprint.h"
#include "Misc/Paths.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

namespace
{
	constexpr EClassFlags HiddenFromPalette = (EClassFlags)(CLASS_Abstract | CLASS_Hidden | CLASS_Deprecated | CLASS_NewerVersionExists);

	// Excludes abstract, hidden, deprecated and superseded classes, classes with HideDropdown
	// metadata, and UUserWidget itself.
	bool IsPaletteWidgetClass(const UClass* Class)
	{
		return Class->IsChildOf(UWidget::StaticClass()) && !Class->HasAnyClassFlags(HiddenFromPalette)
			&& !Class->HasMetaData(TEXT("HideDropdown")) && Class != UUserWidget::StaticClass();
	}

	/** The generated class of the Widget Blueprint at Path; null for anything else. */
	UClass* ResolveWidgetBlueprintPath(const FString& Path)
	{
		// A package path names the asset of the same name inside it.
		FString ObjectPath = Path;
		// For example, "/Game/UI/WBP_Menu" has no dot, so it becomes "/Game/UI/WBP_Menu.WBP_Menu".
		// A path that already holds a dot is used unchanged.
		if (!Path.Contains(TEXT(".")))
		{
			ObjectPath = Path + TEXT(".") + FPaths::GetBaseFilename(Path);
		}
		// The quiet load flags mean a bad path only yields null. A Blueprint whose generated class
		// is not a UWidget is refused as well.
		const UBlueprint* Blueprint = Cast<UBlueprint>(StaticLoadObject(UBlueprint::StaticClass(), nullptr, *ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet));
		UClass* Generated = Blueprint ? Blueprint->GeneratedClass : nullptr;
		return Generated && Generated->IsChildOf(UWidget::StaticClass()) ? Generated : nullptr;
	}

	// Results of one pass over the loaded classes. Exact keeps only the last exact match, so
	// ExactCount is what tells whether that match is unique.
	struct FWidgetClassMatches
	{
		UClass* Exact = nullptr;
		int32 ExactCount = 0;
		TArray<UClass*> Prefix;
		TArray<UClass*> Substring;
	};

	FWidgetClassMatches MatchWidgetClasses(const FString& Norm)
	{
		FWidgetClassMatches Matches;
		for (TObjectIterator<UClass> It; It; ++It)
		{
			UClass* Class = *It;
			if (!IsPaletteWidgetClass(Class))
			{
				continue;
			}
			const FString ClassNorm = SorvanixUtils::NormalizeWidgetClassName(Class->GetName());
			if (ClassNorm.IsEmpty())
			{
				continue;
			}
			// Each class lands in at most one bucket, the best it reaches. With Norm "text", a
			// class normalized to "text" is exact, "textblock" is a prefix match and
			// "richtextblock" is a substring match.
			if (ClassNorm.Equals(Norm, ESearchCase::IgnoreCase))
			{
				Matches.Exact = Class;
				++Matches.ExactCount;
			}
			else if (ClassNorm.StartsWith(Norm, ESearchCase::IgnoreCase))
			{
				Matches.Prefix.Add(Class);
			}
			else if (ClassNorm.Contains(Norm, ESearchCase::IgnoreCase))
			{
				Matches.Substring.Add(Class);
			}
		}
		return Matches;
	}
}

namespace SorvanixUtils
{
	FString NormalizeWidgetClassName(const FString& Name)
	{
		// Drops spaces and underscores and lower-cases the rest, so "Text_Block", "text block" and
		// "TextBlock" all become "textblock".
		return Name.Replace(TEXT(" "), TEXT("")).Replace(TEXT("_"), TEXT("")).TrimStartAndEnd().ToLower();
	}

	UClass* ResolveWidgetClass(const FString& Name, TArray<FString>* OutSuggestions)
	{
		const FString Trimmed = Name.TrimStartAndEnd();
		if (Trimmed.IsEmpty())
		{
			return nullptr;
		}
		// No suggestions are filled for asset paths.
		if (Trimmed.StartsWith(TEXT("/")))
		{
			return ResolveWidgetBlueprintPath(Trimmed);
		}
		const FString Norm = NormalizeWidgetClassName(Trimmed);
		if (Norm.IsEmpty())
		{
			return nullptr;
		}
		const FWidgetClassMatches Matches = MatchWidgetClasses(Norm);
		if (Matches.ExactCount == 1)
		{
			return Matches.Exact;
		}
		if (Matches.ExactCount == 0 && Matches.Prefix.Num() == 1)
		{
			return Matches.Prefix[0];
		}
		if (Matches.ExactCount == 0 && Matches.Prefix.Num() == 0 && Matches.Substring.Num() == 1)
		{
			return Matches.Substring[0];
		}
		if (OutSuggestions)
		{
			// Ambiguous exact matches are never listed as suggestions; only the prefix bucket, or
			// the substring bucket when there are no prefixes, is listed.
			for (const UClass* Class : Matches.Prefix.Num() > 0 ? Matches.Prefix : Matches.Substring)
			{
				OutSuggestions->Add(Class->GetName());
			}
		}
		return nullptr;
	}
}

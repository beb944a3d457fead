#pragma once

#include "CoreMinimal.h"

class UObject;
class UClass;

namespace UE::AssetRegistry::Private
{
	/** Tags of a loaded asset: what it reports (by default the text of each property flagged as searchable by the registry). */
	TMap<FName, FString> GetObjectTags(const UObject* Object);
	/** Tags a package file saved for an asset. */
	TMap<FName, FString> ToTagMap(const TArray<TPair<FString, FString>>& SavedTags);
	/** Tags of an asset read from a file that saved none: the saved value of each searchable property, the class default where none was saved. */
	TMap<FName, FString> GetFileTags(const UClass* Class, const TArray<TPair<FString, FString>>& SavedProperties);
}

/*
 * Builds tag maps of name to text value in three ways: from what a live object reports, from saved
 * tag pairs, or from a class's searchable properties. For properties, a value saved in the file
 * wins and the class defaults fill in the rest.
 */
#include "AssetRegistryTags.h"

#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"

namespace UE::AssetRegistry::Private
{
	namespace
	{
		FString ExportValue(const FProperty* Property, const UObject* Object)
		{
			FString Value;
			Property->ExportTextItem_Direct(Value, Property->ContainerPtrToValuePtr<void>(Object), nullptr, const_cast<UObject*>(Object), PPF_None);
			return Value;
		}
	}

	TMap<FName, FString> GetObjectTags(const UObject* Object)
	{
		TMap<FName, FString> Tags;
		if (!Object)
		{
			return Tags;
		}
		TArray<FAssetRegistryTag> Reported;
		Object->GetAssetRegistryTags(Reported);
		for (const FAssetRegistryTag& Tag : Reported)
		{
			// Add replaces an existing key, so when two reported tags share a name the later one
			// is kept.
			Tags.Add(Tag.Name, Tag.Value);
		}
		return Tags;
	}

	TMap<FName, FString> ToTagMap(const TArray<TPair<FString, FString>>& SavedTags)
	{
		TMap<FName, FString> Tags;
		for (const TPair<FString, FString>& Tag : SavedTags)
		{
			// FName ignores letter case, so "Foo" and "foo" become one key and the later value
			// wins.
			Tags.Add(FName(*Tag.Key), Tag.Value);
		}
		return Tags;
	}

	TMap<FName, FString> GetFileTags(const UClass* Class, const TArray<TPair<FString, FString>>& SavedProperties)
	{
		TMap<FName, FString> Tags;
		if (!Class)
		{
			return Tags;
		}
		const UObject* Defaults = nullptr;
		for (FProperty* Property = Class->PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			if (!Property->HasAnyPropertyFlags(CPF_AssetRegistrySearchable))
			{
				continue;
			}
			const FString Name = Property->GetName();
			// Only the first saved line whose name matches, ignoring case, is used.
			const TPair<FString, FString>* Saved = SavedProperties.FindByPredicate([&Name](const TPair<FString, FString>& Line) { return Line.Key.Equals(Name, ESearchCase::IgnoreCase); });
			if (Saved)
			{
				Tags.Add(Property->GetFName(), Saved->Value);
				continue;
			}
			// The default object is fetched once, and only when some searchable property has no
			// saved value.
			if (!Defaults)
			{
				Defaults = Class->GetDefaultObject();
			}
			// Without a default object, such a property gets no tag at all.
			if (Defaults)
			{
				Tags.Add(Property->GetFName(), ExportValue(Property, Defaults));
			}
		}
		return Tags;
	}
}

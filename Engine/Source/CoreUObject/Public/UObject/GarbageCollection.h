#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectPtr.h"

class UObject;
class UStruct;
class FProperty;

/** Objects with any of these flags are kept by a collection even when nothing references them (the editor keeps its assets). */
#define GARBAGE_COLLECTION_KEEPFLAGS RF_Standalone

/**
 * What a collection hands to everything that holds objects outside reflected properties (native
 * members, FGCObject holders): each reported reference keeps its object alive. A reference may
 * be null; it is never changed.
 */
class FReferenceCollector
{
public:
	virtual ~FReferenceCollector() = default;

	template <class UObjectType>
	void AddReferencedObject(UObjectType*& Object, const UObject* ReferencingObject = nullptr, const FProperty* ReferencingProperty = nullptr)
	{
		HandleObjectReference(*(UObject**)&Object, ReferencingObject, ReferencingProperty);
	}
	template <class UObjectType>
	void AddReferencedObject(const UObjectType*& Object, const UObject* ReferencingObject = nullptr, const FProperty* ReferencingProperty = nullptr)
	{
		HandleObjectReference(*(UObject**)const_cast<UObjectType**>(&Object), ReferencingObject, ReferencingProperty);
	}
	template <class UObjectType>
	void AddReferencedObject(TObjectPtr<UObjectType>& Object, const UObject* ReferencingObject = nullptr, const FProperty* ReferencingProperty = nullptr)
	{
		HandleObjectReference(*(UObject**)&Object, ReferencingObject, ReferencingProperty);
	}
	template <class UObjectType>
	void AddReferencedObjects(TArray<UObjectType*>& Objects, const UObject* ReferencingObject = nullptr, const FProperty* ReferencingProperty = nullptr)
	{
		for (UObjectType*& Object : Objects)
		{
			AddReferencedObject(Object, ReferencingObject, ReferencingProperty);
		}
	}
	template <class UObjectType>
	void AddReferencedObjects(TArray<TObjectPtr<UObjectType>>& Objects, const UObject* ReferencingObject = nullptr, const FProperty* ReferencingProperty = nullptr)
	{
		for (TObjectPtr<UObjectType>& Object : Objects)
		{
			AddReferencedObject(Object, ReferencingObject, ReferencingProperty);
		}
	}
	template <class UObjectType>
	void AddReferencedObjects(TSet<UObjectType*>& Objects, const UObject* ReferencingObject = nullptr, const FProperty* ReferencingProperty = nullptr)
	{
		for (UObjectType* Object : Objects)
		{
			AddReferencedObject(Object, ReferencingObject, ReferencingProperty);
		}
	}
	/** Keys and values that are object pointers are reported; other keys or values are skipped. */
	template <class KeyType, class ValueType>
	void AddReferencedObjects(TMap<KeyType, ValueType>& Map, const UObject* ReferencingObject = nullptr, const FProperty* ReferencingProperty = nullptr)
	{
		for (TPair<KeyType, ValueType>& Pair : Map)
		{
			if constexpr (std::is_pointer_v<KeyType> && std::is_convertible_v<KeyType, const UObject*>)
			{
				UObject* Key = (UObject*)Pair.Key;
				HandleObjectReference(Key, ReferencingObject, ReferencingProperty);
			}
			if constexpr (std::is_pointer_v<ValueType> && std::is_convertible_v<ValueType, const UObject*>)
			{
				AddReferencedObject(Pair.Value, ReferencingObject, ReferencingProperty);
			}
		}
	}
	/** Every object reference inside a struct value of type Struct (its reflected properties). */
	void AddPropertyReferences(const UStruct* Struct, void* Container, const UObject* ReferencingObject = nullptr);

	virtual void HandleObjectReference(UObject*& Object, const UObject* ReferencingObject, const FProperty* ReferencingProperty) = 0;
};

/** True while a collection runs (objects must not be created then). */
bool IsGarbageCollecting();

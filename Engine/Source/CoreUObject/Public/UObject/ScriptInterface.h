/*
 * Holds an interface property's value as two separate pointers, the object and its interface part,
 * which are set independently; truth and equality look only at the object, and TScriptInterface
 * reaches members through the interface pointer.
 */
#pragma once

#include "CoreMinimal.h"

class UObject;

/** The value of an interface property: the object and its interface part. */
struct FScriptInterface
{
	FScriptInterface() = default;
	FScriptInterface(UObject* InObject, void* InInterface = nullptr)
		: ObjectPointer(InObject)
		, InterfacePointer(InInterface)
	{
	}
	UObject* GetObject() const { return ObjectPointer; }
	void* GetInterface() const { return InterfacePointer; }
	void SetObject(UObject* InObject)
	{
		ObjectPointer = InObject;
		/* Setting a non-null object keeps the old interface pointer, so SetInterface must follow
		   it. */
		if (!InObject)
		{
			InterfacePointer = nullptr;
		}
	}
	void SetInterface(void* InInterface) { InterfacePointer = InInterface; }
	explicit operator bool() const { return ObjectPointer != nullptr; }
	bool operator==(const FScriptInterface& Other) const { return ObjectPointer == Other.ObjectPointer; }

	UObject* ObjectPointer = nullptr;
	void* InterfacePointer = nullptr;
};

template <class InterfaceType>
struct TScriptInterface : public FScriptInterface
{
	using FScriptInterface::FScriptInterface;
	/* Null whenever no interface pointer was given, even when an object is set. */
	InterfaceType* operator->() const { return (InterfaceType*)GetInterface(); }
};

#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtr.h"

/** A dynamic delegate: an object and the name of one of its functions. */
struct FScriptDelegate
{
	void BindUFunction(UObject* InObject, const FName& InFunctionName)
	{
		Object = InObject;
		FunctionName = InFunctionName;
	}
	bool IsBound() const { return Object.IsValid() && !FunctionName.IsNone(); }
	bool IsBoundToObject(const void* InObject) const { return IsBound() && (const void*)Object.Get() == InObject; }
	UObject* GetUObject() const { return Object.Get(); }
	FName GetFunctionName() const { return FunctionName; }
	void Unbind()
	{
		Object.Reset();
		FunctionName = NAME_None;
	}
	void Clear() { Unbind(); }
	/** "Object.Function" or "None" when unbound. */
	FString ToString() const;
	bool operator==(const FScriptDelegate& Other) const { return Object.Get() == Other.Object.Get() && FunctionName == Other.FunctionName; }
	bool operator!=(const FScriptDelegate& Other) const { return !(*this == Other); }
	/** Calls the bound function with its parameter block when it has a native body. */
	void ProcessDelegate(void* Parameters) const;

private:
	TWeakObjectPtr<UObject> Object;
	FName FunctionName;
};

/** A dynamic multicast delegate (event dispatcher): an ordered list of script delegates. */
struct FMulticastScriptDelegate
{
	bool IsBound() const;
	bool Contains(const FScriptDelegate& InDelegate) const { return InvocationList.Contains(InDelegate); }
	bool Contains(const UObject* InObject, FName InFunctionName) const;
	void Add(const FScriptDelegate& InDelegate);
	void AddUnique(const FScriptDelegate& InDelegate);
	void Remove(const FScriptDelegate& InDelegate);
	void Remove(const UObject* InObject, FName InFunctionName);
	void RemoveAll(const UObject* Object);
	void Clear() { InvocationList.Empty(); }
	const TArray<FScriptDelegate>& GetInvocationList() const { return InvocationList; }
	void ProcessMulticastDelegate(void* Parameters) const;
	bool operator==(const FMulticastScriptDelegate& Other) const { return InvocationList == Other.InvocationList; }

private:
	TArray<FScriptDelegate> InvocationList;
};

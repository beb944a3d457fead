/*
 * Keeps an object alive from outside the object world by rooting it while this pointer refers to
 * it. Construction, copying, assignment and destruction all go through Reset, which roots the new
 * object, unroots the previous one, then stores the new pointer; null is allowed on either side.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/** Holds an object from outside the object world (a widget, a test): roots it while held. */
template <typename T>
class TStrongObjectPtr
{
public:
	TStrongObjectPtr() = default;
	explicit TStrongObjectPtr(T* InObject)
	{
		Reset(InObject);
	}
	TStrongObjectPtr(const TStrongObjectPtr& Other)
	{
		Reset(Other.Get());
	}
	TStrongObjectPtr& operator=(const TStrongObjectPtr& Other)
	{
		Reset(Other.Get());
		return *this;
	}
	~TStrongObjectPtr()
	{
		Reset();
	}

	void Reset(T* NewObject = nullptr)
	{
		if (NewObject)
		{
			((UObject*)NewObject)->AddToRoot();
		}
		if (Object)
		{
			((UObject*)Object)->RemoveFromRoot();
		}
		Object = NewObject;
	}
	T* Get() const { return Object; }
	T* operator->() const { return Object; }
	T& operator*() const { return *Object; }
	bool IsValid() const { return Object != nullptr; }
	explicit operator bool() const { return IsValid(); }

private:
	T* Object = nullptr;
};

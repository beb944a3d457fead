#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

namespace UE::CoreUObject::Private
{
	/** Objects in creation order (indexes never reused). */
	int32 GetObjectArrayNum();
	UObject* GetObjectAtIndex(int32 Index);
}

/**
 * Walks every live object of class T (subclasses included) in creation order. Class default
 * objects and garbage are skipped unless asked for.
 */
template <class T>
class TObjectIterator
{
public:
	explicit TObjectIterator(EObjectFlags AdditionalExclusionFlags = RF_ClassDefaultObject, bool bIncludeDerivedClasses = true)
		: ExclusionFlags(AdditionalExclusionFlags)
		, bDerived(bIncludeDerivedClasses)
	{
		Advance();
	}
	explicit TObjectIterator(UClass* InClass, EObjectFlags AdditionalExclusionFlags = RF_ClassDefaultObject, bool bIncludeDerivedClasses = true)
		: ExclusionFlags(AdditionalExclusionFlags)
		, bDerived(bIncludeDerivedClasses)
		, Class(InClass)
	{
		Advance();
	}

	explicit operator bool() const { return Current != nullptr; }
	bool operator!() const { return Current == nullptr; }
	T* operator*() const { return Current; }
	T* operator->() const { return Current; }
	TObjectIterator& operator++()
	{
		Advance();
		return *this;
	}

private:
	void Advance()
	{
		using namespace UE::CoreUObject::Private;
		Current = nullptr;
		UClass* Wanted = Class ? Class : T::StaticClass();
		while (++Index < GetObjectArrayNum())
		{
			UObject* Object = GetObjectAtIndex(Index);
			if (Object && !Object->IsGarbage() && !Object->HasAnyFlags(ExclusionFlags) && (bDerived ? Object->IsA(Wanted) : Object->GetClass() == Wanted))
			{
				Current = (T*)Object;
				return;
			}
		}
	}

	EObjectFlags ExclusionFlags;
	bool bDerived;
	UClass* Class = nullptr;
	int32 Index = -1;
	T* Current = nullptr;
};

template <class T>
class TObjectRange
{
public:
	explicit TObjectRange(EObjectFlags AdditionalExclusionFlags = RF_ClassDefaultObject, bool bIncludeDerivedClasses = true)
		: ExclusionFlags(AdditionalExclusionFlags)
		, bDerived(bIncludeDerivedClasses)
	{
	}

	struct FIterator
	{
		TObjectIterator<T> It;
		bool operator!=(const FIterator&) const { return (bool)It; }
		FIterator& operator++()
		{
			++It;
			return *this;
		}
		T* operator*() const { return *It; }
	};

	FIterator begin() const { return FIterator{TObjectIterator<T>(ExclusionFlags, bDerived)}; }
	FIterator end() const { return FIterator{TObjectIterator<T>(ExclusionFlags, bDerived)}; }

private:
	EObjectFlags ExclusionFlags;
	bool bDerived;
};

#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

namespace UE::CoreUObject::Private
{
	/** The object list's slots; a released object's slot reads null until a later object takes it. */
	int32 GetObjectArrayNum();
	/** The objects alive now (released ones not counted, garbage not yet collected counted). */
	int32 GetLiveObjectCount();
	UObject* GetObjectAtIndex(int32 Index);
	/**
	 * The next live object in creation order, for a walk over every object: InOutSerialNumber is 0
	 * and InOutPosition 0 at the start, and both are the walk's own after; null at the end.
	 */
	UObject* NextObjectInCreationOrder(int32& InOutPosition, int32& InOutSerialNumber);
	/**
	 * How many live objects the walks over objects have met since start-up: over every object,
	 * over a class's objects, over an outer's or a package's objects. What a request reads of it
	 * tells whether its cost follows what it touches or everything loaded.
	 */
	uint64 GetObjectsVisitedByWalks();
	/** The object-list indexes of the objects of a class (and its subclasses when asked), in creation order. */
	void GetObjectIndexesOfClass(const UClass* Class, bool bIncludeDerivedClasses, TArray<int32>& OutIndexes);
}

/**
 * Walks every live object of class T (subclasses included) in creation order. Class default
 * objects and garbage are skipped unless asked for. A walk over one class takes that class's
 * objects as they are when it starts (from the by-class index, not the whole object list);
 * a walk over every object also meets the objects made while it runs.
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
		const bool bEveryObject = bDerived && Wanted == UObject::StaticClass();
		if (!bEveryObject && !bGathered)
		{
			GetObjectIndexesOfClass(Wanted, bDerived, ClassIndexes);
			bGathered = true;
		}
		while (UObject* Object = NextLiveObject(bEveryObject))
		{
			if (!Object->IsGarbage() && !Object->HasAnyFlags(ExclusionFlags) && (bDerived ? Object->IsA(Wanted) : Object->GetClass() == Wanted))
			{
				Current = (T*)Object;
				return;
			}
		}
	}

	/** The walk's next object not yet released; null at the end. */
	UObject* NextLiveObject(bool bEveryObject)
	{
		using namespace UE::CoreUObject::Private;
		if (bEveryObject)
		{
			return NextObjectInCreationOrder(Position, SerialNumber);
		}
		while (++Index < ClassIndexes.Num())
		{
			if (UObject* Object = GetObjectAtIndex(ClassIndexes[Index]))
			{
				return Object;
			}
		}
		return nullptr;
	}

	EObjectFlags ExclusionFlags;
	bool bDerived;
	UClass* Class = nullptr;
	int32 Index = -1;
	/** A walk over every object: its place in the creation order and the serial number of the last object it passed. */
	int32 Position = 0;
	int32 SerialNumber = 0;
	T* Current = nullptr;
	TArray<int32> ClassIndexes;
	bool bGathered = false;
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

#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class FProperty;
class FReferenceCollector;
class UObject;

namespace EResourceSizeMode
{
	enum Type
	{
		/** Only what the object itself holds, not the objects it refers to. */
		Exclusive,
	};
}

/** What an object reports of the memory it holds outside its reflected values (native members). */
struct FResourceSizeEx
{
	explicit FResourceSizeEx(EResourceSizeMode::Type InMode)
		: Mode(InMode)
	{
	}

	FResourceSizeEx& AddDedicatedSystemMemoryBytes(SIZE_T Bytes)
	{
		SystemBytes += Bytes;
		return *this;
	}

	EResourceSizeMode::Type GetResourceSizeMode() const { return Mode; }
	SIZE_T GetTotalMemoryBytes() const { return SystemBytes; }

private:
	EResourceSizeMode::Type Mode;
	SIZE_T SystemBytes = 0;
};

/** What objects cost in memory and what keeps them in it. Game thread. */
namespace ObjectMemory
{
	/**
	 * Bytes a heap block of Requested bytes occupies (nothing for an empty request): the allocator's
	 * header, its 16-byte rounding and its smallest block, which is most of a small value's cost.
	 */
	SIZE_T HeapBlockBytes(SIZE_T Requested);

	/** Bytes a value of the property holds beyond its inline size (string and container storage), counted through its type. */
	SIZE_T GetValueHeapBytes(const FProperty* Property, const void* Value);

	/** Bytes the object occupies: its own block, what its reflected values hold and what it reports of its native members. */
	SIZE_T GetObjectBytes(const UObject* Object);

	/**
	 * Bytes of the garbage objects that ReportReferences' references reach, following garbage
	 * alone: what a holder keeps of what was deleted, as nothing the editor uses refers to garbage.
	 * Costs what the references reach, not a walk over every object.
	 */
	SIZE_T GetGarbageBytesReachedBy(TFunctionRef<void(FReferenceCollector&)> ReportReferences);

	/**
	 * What Holder alone keeps alive, split over the groups of references it holds: one walk marks
	 * what the roots keep (as a collection sees them) with Holder's own references left out, then
	 * ReportGroup(Index, Collector) reports each group's references in turn and what they reach
	 * beyond the marked objects goes to that group, to the first group that reaches an object. The
	 * result has one list per group; an object in it goes once nothing but Holder refers to it.
	 * Not during a collection.
	 */
	TArray<TArray<UObject*>> FindObjectsKeptOnlyBy(const UObject* Holder, int32 GroupCount, TFunctionRef<void(int32, FReferenceCollector&)> ReportGroup);
}

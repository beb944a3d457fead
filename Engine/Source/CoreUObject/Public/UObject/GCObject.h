#pragma once

#include "CoreMinimal.h"
#include "UObject/GarbageCollection.h"

/**
 * Base of native (non-object) holders of objects: while it exists, every object it reports from
 * AddReferencedObjects is kept by a collection. Register by deriving; the constructor adds the
 * holder to the collector's list and the destructor removes it.
 */
class FGCObject
{
public:
	FGCObject();
	virtual ~FGCObject();

	FGCObject(const FGCObject&);
	FGCObject& operator=(const FGCObject&) { return *this; }

	virtual void AddReferencedObjects(FReferenceCollector& Collector) = 0;
	/** Names the holder in diagnostics. */
	virtual FString GetReferencerName() const = 0;
};

#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/**
 * What a renamed or moved asset leaves at its old path: loading the old path (an object or a class)
 * gives the object it points at, so packages saved before the rename still resolve.
 */
class UObjectRedirector : public UObject
{
	DECLARE_CLASS(UObjectRedirector, UObject)
public:
	UObjectRedirector() = default;

	/** The object now living at the new path; null when it could not be loaded. */
	UObject* DestinationObject = nullptr;

	/** Object itself, or the end of the redirector chain that starts at it (null when the chain is broken or loops). */
	static UObject* Follow(UObject* Object);
};

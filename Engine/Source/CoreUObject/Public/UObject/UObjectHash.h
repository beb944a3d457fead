#pragma once

#include "CoreMinimal.h"
#include "UObject/UObjectGlobals.h"

/** Calls Operation for each object in the package (nested ones too when asked) until it returns false. */
void ForEachObjectWithPackage(const UPackage* Outer, TFunctionRef<bool(UObject*)> Operation, bool bIncludeNestedObjects = true, EObjectFlags ExclusionFlags = RF_ClassDefaultObject);

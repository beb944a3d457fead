#pragma once

#include "CoreMinimal.h"
#include "InputCoreTypes.h"
#include "UObject/Class.h"

/** FKey as the reflected struct /Script/InputCore.Key (one member, KeyName), for pins and node fields. */
template <> struct TBaseStructure<FKey> { static UScriptStruct* Get(); };

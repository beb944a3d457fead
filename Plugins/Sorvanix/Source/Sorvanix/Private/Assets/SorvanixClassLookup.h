#pragma once

#include "CoreMinimal.h"

class FProperty;
class UClass;

/**
 * A class from the forms the model names one in: a script path ("/Script/Engine.Character"), a
 * Blueprint's package path, a generated class's object path ("/Game/BP_X.BP_X_C") or a bare class
 * name ("Character"), searched in the engine's usual modules first. Null when nothing fits; the
 * text is used as given (not trimmed). Game thread.
 */
UClass* ResolveClassByName(const FString& Name);

/**
 * The pin-type text of a reflected property ("int", "class:Actor", "array<struct:Vector>",
 * "map<name, int>"), in the language the pin-type parser reads; "unknown" for null and for kinds
 * the language has no word for.
 */
FString PinTypeToString(const FProperty* Property);

/**
 * Whether a function parameter is an output of its node, as the graph schema makes its pins: the
 * return value and out parameters; a parameter passed by reference is an input pin.
 */
bool IsOutputParameter(const FProperty* Parameter);

#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UClass;
class UObject;

/**
 * The editable template of the component named Name (letter case ignored) and where it came from
 * in OutSource (cleared first): "scs" (this Blueprint's construction script), "inherited_blueprint"
 * (a Blueprint parent's construction script: this Blueprint's override, or the parent's template;
 * with bCreateOverride an override is made first) or "native" (a default subobject or component
 * property of the class). Null, with OutSource empty, when nothing is found. Game thread.
 */
UObject* FindComponentTemplate(UBlueprint* Blueprint, const FString& Name, FString& OutSource, bool bCreateOverride);

namespace SorvanixComponents
{
	/** The engine's actor-component class, or null while it is not registered. */
	UClass* GetActorComponentClass();
}

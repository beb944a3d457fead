#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UClass;
class UObject;
class USCS_Node;
class USimpleConstructionScript;

/**
 * The first node of the construction script (in the order of its node list) whose variable name
 * equals Name, letter case ignored, or null: through the script's own index of names.
 */
USCS_Node* FindSCSNodeByName(const USimpleConstructionScript* Script, const FString& Name);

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

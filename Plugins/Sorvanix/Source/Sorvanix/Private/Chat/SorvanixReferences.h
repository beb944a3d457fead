#pragma once

#include "CoreMinimal.h"

/** One @-reference of a chat message, looked up in the asset registry. */
struct FAssetRef
{
	/** The "path" the page sent, unchanged. */
	FString Path;
	/** The "name" the page sent; carried along, not rendered. */
	FString Name;
	/** The page's class name; it, not the registry's, decides the summary and the Blueprint list. */
	FString Class;
	/** One detail from the registry's tags ("parent: ACharacter", "row: ...", "256x256"); empty when none. */
	FString Summary;
	bool bFocused = false;
	/** The registry knows neither the object path nor its package. */
	bool bMissing = false;
};

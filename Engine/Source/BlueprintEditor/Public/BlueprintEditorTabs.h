#pragma once

#include "CoreMinimal.h"

/** Ids of the Blueprint editor's own tabs. */
struct FBlueprintEditorTabs
{
	static const FName DetailsID;
	static const FName MyBlueprintID;
};

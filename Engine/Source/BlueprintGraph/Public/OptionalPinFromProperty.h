#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

/** Whether a property of a struct or class shows as a data pin of a node, and whether the user may change that. */
struct FOptionalPinFromProperty
{
	DECLARE_STRUCT(FOptionalPinFromProperty)

	FName PropertyName;
	FString PropertyFriendlyName;
	FText PropertyTooltip;
	FName CategoryName;
	bool bShowPin = false;
	bool bCanToggleVisibility = true;
	bool bPropertyIsCustomized = false;
	bool bIsOverrideEnabled = true;
};

#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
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

/** The records of a node whose property pins the user may show or hide, kept as the engine keeps them. */
namespace OptionalPinRecords
{
	/**
	 * Lists every candidate property in order, one record each. A property already recorded keeps its
	 * record. With no records yet (a new node, or its type just chosen) each takes bShownByDefault's
	 * answer; records read from a text that leave a property out do not show it, as the text lists
	 * what its node showed. Records of properties that are no longer candidates go.
	 */
	void Rebuild(TArray<FOptionalPinFromProperty>& Records, const TArray<const FProperty*>& Candidates, TFunctionRef<bool(const FProperty&)> bShownByDefault);
	bool IsShown(const TArray<FOptionalPinFromProperty>& Records, FName PropertyName);
}

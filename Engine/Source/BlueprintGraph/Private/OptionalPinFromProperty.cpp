/*
 * Keeps one record per candidate property, saying whether its optional pin is shown. Rebuild
 * re-derives the list from the current candidates, in their order. It keeps the record of any
 * property already listed by name, adds new ones, and drops records whose property is gone.
 * IsShown then looks a property up by name.
 */
#include "OptionalPinFromProperty.h"

#include "UObject/UnrealType.h"

IMPLEMENT_STRUCT(FOptionalPinFromProperty, TEXT("/Script/BlueprintGraph"))
void FOptionalPinFromProperty::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("PropertyName"), &FOptionalPinFromProperty::PropertyName);
	R.Property(TEXT("PropertyFriendlyName"), &FOptionalPinFromProperty::PropertyFriendlyName);
	R.Property(TEXT("PropertyTooltip"), &FOptionalPinFromProperty::PropertyTooltip);
	R.Property(TEXT("CategoryName"), &FOptionalPinFromProperty::CategoryName);
	R.Property(TEXT("bShowPin"), &FOptionalPinFromProperty::bShowPin);
	R.Property(TEXT("bCanToggleVisibility"), &FOptionalPinFromProperty::bCanToggleVisibility);
	R.Property(TEXT("bPropertyIsCustomized"), &FOptionalPinFromProperty::bPropertyIsCustomized);
	R.Property(TEXT("bIsOverrideEnabled"), &FOptionalPinFromProperty::bIsOverrideEnabled);
}

void OptionalPinRecords::Rebuild(TArray<FOptionalPinFromProperty>& Records, const TArray<const FProperty*>& Candidates, TFunctionRef<bool(const FProperty&)> bShownByDefault)
{
	// Only a first build applies the default visibility. Later rebuilds add new properties hidden.
	const bool bFresh = Records.IsEmpty();
	TArray<FOptionalPinFromProperty> Rebuilt;
	Rebuilt.Reserve(Candidates.Num());
	for (const FProperty* Property : Candidates)
	{
		// Matching is by property name, so a kept record keeps its visibility and other settings
		// unchanged.
		if (const FOptionalPinFromProperty* Kept = Records.FindByPredicate([Property](const FOptionalPinFromProperty& Record) { return Record.PropertyName == Property->GetFName(); }))
		{
			Rebuilt.Add(*Kept);
			continue;
		}
		FOptionalPinFromProperty& Added = Rebuilt.AddDefaulted_GetRef();
		Added.PropertyName = Property->GetFName();
		Added.PropertyFriendlyName = Property->GetDisplayNameText().ToString();
		Added.bShowPin = bFresh && bShownByDefault(*Property);
	}
	// Records of properties no longer among the candidates are dropped here.
	Records = MoveTemp(Rebuilt);
}

bool OptionalPinRecords::IsShown(const TArray<FOptionalPinFromProperty>& Records, FName PropertyName)
{
	const FOptionalPinFromProperty* Record = Records.FindByPredicate([PropertyName](const FOptionalPinFromProperty& Each) { return Each.PropertyName == PropertyName; });
	// A name without a record reads as hidden.
	return Record && Record->bShowPin;
}

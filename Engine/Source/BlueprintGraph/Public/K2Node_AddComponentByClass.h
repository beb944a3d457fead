#pragma once

#include "CoreMinimal.h"
#include "K2Node_ConstructObjectFromClass.h"

/** Add Component by Class: adds a component of the chosen class to the target actor. Actor-based Blueprints only. */
class UK2Node_AddComponentByClass : public UK2Node_ConstructObjectFromClass
{
	DECLARE_CLASS(UK2Node_AddComponentByClass, UK2Node_ConstructObjectFromClass)
public:
	UK2Node_AddComponentByClass() = default;

	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Components")); }
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;

protected:
	virtual UClass* GetClassPinBaseClass() const override;
	virtual void CreateExtraInputPins() override;
	virtual FString GetBaseTitle() const override { return TEXT("Add"); }
};

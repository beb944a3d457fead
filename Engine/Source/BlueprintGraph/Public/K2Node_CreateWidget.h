/*
 * Declares the Create Widget node, a construct-from-class node that supplies its own base class
 * for the class pin and adds extra inputs beside the inherited ones.
 */
#pragma once

#include "CoreMinimal.h"
#include "K2Node_ConstructObjectFromClass.h"

/** Create Widget: a user widget of the chosen class for an "OwningPlayer". */
class UK2Node_CreateWidget : public UK2Node_ConstructObjectFromClass
{
	DECLARE_CLASS(UK2Node_CreateWidget, UK2Node_ConstructObjectFromClass)
public:
	UK2Node_CreateWidget() = default;

	/* Name of the owning-player input, one of the extra pins CreateExtraInputPins adds. */
	static const FName OwningPlayerPinName;

	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("User Interface")); }

protected:
	virtual UClass* GetClassPinBaseClass() const override;
	virtual void CreateExtraInputPins() override;
	virtual FString GetBaseTitle() const override { return TEXT("Create"); }
};

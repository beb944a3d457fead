#pragma once

#include "Factories/Factory.h"
#include "Engine/Blueprint.h"

/** Makes Widget Blueprints: a user-widget parent and, when RootWidgetClass is set, a root of that class. */
class UWidgetBlueprintFactory : public UFactory
{
	DECLARE_CLASS(UWidgetBlueprintFactory, UFactory)
public:
	UWidgetBlueprintFactory();

	EBlueprintType BlueprintType = BPTYPE_Normal;
	UClass* ParentClass = nullptr;

	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn, FName CallingContext) override;

protected:
	/** The class the creation dialog picked for the root; null leaves the tree empty. */
	UClass* RootWidgetClass = nullptr;
};

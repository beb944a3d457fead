/*
 * Declares the factory that makes Blueprint assets, with the parent class, Blueprint type and
 * class-picker option a creation uses.
 */
#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"
#include "Factories/Factory.h"

/** Makes a Blueprint of ParentClass (an Actor Blueprint unless told otherwise). */
class UBlueprintFactory : public UFactory
{
	DECLARE_CLASS(UBlueprintFactory, UFactory)
public:
	UBlueprintFactory();

	UClass* ParentClass = nullptr;
	EBlueprintType BlueprintType = BPTYPE_Normal;
	bool bSkipClassPicker = false;

	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
	/* The base class's version of this overload ignores CallingContext and forwards to the
	   six-argument one. */
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn, FName CallingContext) override;
};

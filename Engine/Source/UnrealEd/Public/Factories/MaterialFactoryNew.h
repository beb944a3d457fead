#pragma once

#include "CoreMinimal.h"
#include "Factories/Factory.h"

class UMaterialInterface;

/** A new, empty material: opaque, default lit, surface domain, nothing wired. */
class UMaterialFactoryNew : public UFactory
{
	DECLARE_CLASS(UMaterialFactoryNew, UFactory)
public:
	UMaterialFactoryNew();
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
};

/** A new material function with no inputs, outputs or nodes. */
class UMaterialFunctionFactoryNew : public UFactory
{
	DECLARE_CLASS(UMaterialFunctionFactoryNew, UFactory)
public:
	UMaterialFunctionFactoryNew();
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
};

/** A new material instance constant of InitialParent (no overrides). */
class UMaterialInstanceConstantFactoryNew : public UFactory
{
	DECLARE_CLASS(UMaterialInstanceConstantFactoryNew, UFactory)
public:
	UMaterialInstanceConstantFactoryNew();
	UMaterialInterface* InitialParent = nullptr;
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override;
};

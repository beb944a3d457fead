#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class FFeedbackContext;

/**
 * Makes new assets of SupportedClass. The base factory makes a plain object of the class it is
 * asked for; factories for assets that need set-up (Blueprints, materials, ...) override
 * FactoryCreateNew.
 */
class UFactory : public UObject
{
	DECLARE_CLASS(UFactory, UObject)
public:
	UFactory() = default;

	/** The class of asset this factory makes. */
	UClass* SupportedClass = nullptr;
	/** Whether the factory makes new assets (rather than importing files). */
	bool bCreateNew = true;
	/** Whether the editor opens the new asset after creating it. */
	bool bEditAfterNew = true;
	bool bEditorImport = false;
	bool bText = false;

	/** Makes the asset InName of InClass inside InParent (its package); null on failure. */
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn);
	virtual UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn, FName CallingContext)
	{
		(void)CallingContext;
		return FactoryCreateNew(InClass, InParent, InName, Flags, Context, Warn);
	}
	virtual bool CanCreateNew() const { return bCreateNew; }
	virtual bool ShouldShowInNewMenu() const { return CanCreateNew(); }
	virtual UClass* GetSupportedClass() const { return SupportedClass; }
	virtual bool DoesSupportClass(UClass* Class) const { return Class == GetSupportedClass(); }
	virtual FText GetDisplayName() const;
	virtual FString GetDefaultNewAssetName() const;
	/** Called before creation; false cancels (a dialog would ask the user here). */
	virtual bool ConfigureProperties() { return true; }
};

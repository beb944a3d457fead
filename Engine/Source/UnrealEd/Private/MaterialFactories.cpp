/*
 * Defines three factories, for materials, material functions and material instance constants. Each
 * constructor sets SupportedClass, so the base class's display name and default asset name
 * describe the right type. Each FactoryCreateNew ignores InClass and always creates its own type,
 * with the caller's flags ORed with AssetFlags. The instance factory also sets the new instance's
 * parent from InitialParent, which is registered as a reflected field.
 */
#include "Factories/MaterialFactoryNew.h"

#include "Materials/Material.h"
#include "Materials/MaterialFunction.h"
#include "Materials/MaterialInstanceConstant.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	// These flags are added to whatever the caller passes. RF_Transactional is the flag
	// UTransBuffer's destroy hook checks before it records a deletion.
	constexpr EObjectFlags AssetFlags = RF_Public | RF_Standalone | RF_Transactional;
}

IMPLEMENT_CLASS(UMaterialFactoryNew, TEXT("/Script/UnrealEd"), CLASS_None)
void UMaterialFactoryNew::StaticRegisterFields(FClassRegistrar& R) { (void)R; }
// Because SupportedClass is UMaterial, the base class reports its display name and default new
// asset name from UMaterial.
UMaterialFactoryNew::UMaterialFactoryNew() { SupportedClass = UMaterial::StaticClass(); }
UObject* UMaterialFactoryNew::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	(void)InClass;
	(void)Context;
	(void)Warn;
	// InClass is ignored, so passing a subclass still produces a plain UMaterial.
	return NewObject<UMaterial>(InParent, UMaterial::StaticClass(), InName, Flags | AssetFlags);
}

IMPLEMENT_CLASS(UMaterialFunctionFactoryNew, TEXT("/Script/UnrealEd"), CLASS_None)
void UMaterialFunctionFactoryNew::StaticRegisterFields(FClassRegistrar& R) { (void)R; }
UMaterialFunctionFactoryNew::UMaterialFunctionFactoryNew() { SupportedClass = UMaterialFunction::StaticClass(); }
UObject* UMaterialFunctionFactoryNew::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	(void)InClass;
	(void)Context;
	(void)Warn;
	return NewObject<UMaterialFunction>(InParent, UMaterialFunction::StaticClass(), InName, Flags | AssetFlags);
}

IMPLEMENT_CLASS(UMaterialInstanceConstantFactoryNew, TEXT("/Script/UnrealEd"), CLASS_None)
void UMaterialInstanceConstantFactoryNew::StaticRegisterFields(FClassRegistrar& R)
{
	// Registering InitialParent as a property lets it be set through reflection before
	// FactoryCreateNew reads it.
	R.Property(TEXT("InitialParent"), &UMaterialInstanceConstantFactoryNew::InitialParent, CPF_None);
}
UMaterialInstanceConstantFactoryNew::UMaterialInstanceConstantFactoryNew() { SupportedClass = UMaterialInstanceConstant::StaticClass(); }
UObject* UMaterialInstanceConstantFactoryNew::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	(void)InClass;
	(void)Context;
	(void)Warn;
	UMaterialInstanceConstant* Instance = NewObject<UMaterialInstanceConstant>(InParent, UMaterialInstanceConstant::StaticClass(), InName, Flags | AssetFlags);
	Instance->SetParentEditorOnly(InitialParent);
	return Instance;
}

/*
 * A factory base class that registers five reflected fields and creates objects of a chosen class.
 * FactoryCreateNew takes the class it is given ahead of the supported class and refuses classes
 * that are abstract, deprecated or superseded. The display name and the default asset name both
 * come from the supported class's name.
 */
#include "Factories/Factory.h"

#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UFactory, TEXT("/Script/UnrealEd"), CLASS_None)
void UFactory::StaticRegisterFields(FClassRegistrar& Registrar)
{
	Registrar.Property(TEXT("SupportedClass"), &UFactory::SupportedClass, CPF_None);
	Registrar.Property(TEXT("bCreateNew"), &UFactory::bCreateNew, CPF_None);
	Registrar.Property(TEXT("bEditAfterNew"), &UFactory::bEditAfterNew, CPF_None);
	Registrar.Property(TEXT("bEditorImport"), &UFactory::bEditorImport, CPF_None);
	Registrar.Property(TEXT("bText"), &UFactory::bText, CPF_None);
}

UObject* UFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	(void)Context;
	(void)Warn;
	// For example, with InClass null and UMaterial supported, a UMaterial is created, while an
	// abstract class yields nullptr.
	UClass* Class = InClass ? InClass : GetSupportedClass();
	if (!Class || Class->HasAnyClassFlags(CLASS_Abstract | CLASS_Deprecated | CLASS_NewerVersionExists))
	{
		return nullptr;
	}
	return NewObject<UObject>(InParent, Class, InName, Flags);
}

FText UFactory::GetDisplayName() const
{
	UClass* Class = GetSupportedClass();
	return Class ? FText::FromString(Class->GetName()) : FText::GetEmpty();
}

FString UFactory::GetDefaultNewAssetName() const
{
	UClass* Class = GetSupportedClass();
	// For example, a class named Material gives "NewMaterial", and no class gives "NewAsset".
	return FString(TEXT("New")) + (Class ? Class->GetName() : FString(TEXT("Asset")));
}

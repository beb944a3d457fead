#include "WidgetBlueprint.h"

#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetTree.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FeedbackContext.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "WidgetBlueprintFactory.h"

IMPLEMENT_ENUM(EBindingKind, TEXT("/Script/UMG"), UEnum::ECppForm::EnumClass, {{TEXT("Function"), 0}, {TEXT("Property"), 1}})

IMPLEMENT_STRUCT(FDelegateEditorBinding, TEXT("/Script/UMGEditor"))
void FDelegateEditorBinding::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ObjectName"), &FDelegateEditorBinding::ObjectName);
	R.Property(TEXT("PropertyName"), &FDelegateEditorBinding::PropertyName);
	R.Property(TEXT("FunctionName"), &FDelegateEditorBinding::FunctionName);
	R.Property(TEXT("SourceProperty"), &FDelegateEditorBinding::SourceProperty);
	R.Property(TEXT("MemberGuid"), &FDelegateEditorBinding::MemberGuid);
	R.Property(TEXT("Kind"), &FDelegateEditorBinding::Kind);
}

IMPLEMENT_STRUCT(FWidgetAnimationBinding, TEXT("/Script/UMG"))
void FWidgetAnimationBinding::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("WidgetName"), &FWidgetAnimationBinding::WidgetName);
	R.Property(TEXT("SlotWidgetName"), &FWidgetAnimationBinding::SlotWidgetName);
	R.Property(TEXT("AnimationGuid"), &FWidgetAnimationBinding::AnimationGuid);
	R.Property(TEXT("bIsRootWidget"), &FWidgetAnimationBinding::bIsRootWidget);
}

IMPLEMENT_CLASS(UWidgetAnimation, TEXT("/Script/UMG"), CLASS_None)
void UWidgetAnimation::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("AnimationBindings"), &UWidgetAnimation::AnimationBindings);
}

IMPLEMENT_CLASS(UWidgetBlueprint, TEXT("/Script/UMGEditor"), CLASS_None)
void UWidgetBlueprint::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("WidgetTree"), &UWidgetBlueprint::WidgetTree);
	R.Property(TEXT("Bindings"), &UWidgetBlueprint::Bindings);
	R.Property(TEXT("Animations"), &UWidgetBlueprint::Animations);
	R.Property(TEXT("PaletteCategory"), &UWidgetBlueprint::PaletteCategory);
	R.Property(TEXT("WidgetVariableNameToGuidMap"), &UWidgetBlueprint::WidgetVariableNameToGuidMap);
}

IMPLEMENT_CLASS(UWidgetBlueprintGeneratedClass, TEXT("/Script/UMG"), CLASS_None)
void UWidgetBlueprintGeneratedClass::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

UClass* UWidgetBlueprint::GetBlueprintClassType() const
{
	return UWidgetBlueprintGeneratedClass::StaticClass();
}

void UWidgetBlueprint::OnVariableAdded(const FName& VariableName)
{
	if (!WidgetVariableNameToGuidMap.Contains(VariableName))
	{
		WidgetVariableNameToGuidMap.Add(VariableName, FGuid::NewGuid());
	}
}

void UWidgetBlueprint::OnVariableRenamed(const FName& OldName, const FName& NewName)
{
	FGuid Guid;
	if (const FGuid* Existing = WidgetVariableNameToGuidMap.Find(OldName))
	{
		Guid = *Existing;
		WidgetVariableNameToGuidMap.Remove(OldName);
	}
	WidgetVariableNameToGuidMap.Add(NewName, Guid.IsValid() ? Guid : FGuid::NewGuid());
}

void UWidgetBlueprint::PostLoad()
{
	if (WidgetTree)
	{
		WidgetTree->BreakContentLoops();
	}
	Super::PostLoad();
}

TArray<UWidget*> UWidgetBlueprint::GetAllSourceWidgets() const
{
	TArray<UWidget*> Widgets;
	if (WidgetTree)
	{
		WidgetTree->GetAllWidgets(Widgets);
	}
	return Widgets;
}

void UWidgetBlueprint::GetClassMemberVariables(TArray<TPair<FName, UClass*>>& OutVariables) const
{
	// Widgets exposed as variables become read-only object properties of the generated class.
	for (UWidget* Widget : GetAllSourceWidgets())
	{
		if (Widget->bIsVariable)
		{
			OutVariables.Add(TPair<FName, UClass*>(Widget->GetFName(), Widget->GetClass()));
		}
	}
	for (UWidgetAnimation* Animation : Animations)
	{
		if (Animation)
		{
			OutVariables.Add(TPair<FName, UClass*>(Animation->GetFName(), UWidgetAnimation::StaticClass()));
		}
	}
}

IMPLEMENT_CLASS(UWidgetBlueprintFactory, TEXT("/Script/UMGEditor"), CLASS_None)
void UWidgetBlueprintFactory::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("BlueprintType"), &UWidgetBlueprintFactory::BlueprintType);
	R.AddProperty(new FClassProperty(R.GetStruct(), FName(TEXT("ParentClass")), UUserWidget::StaticClass()), UE::CoreUObject::Private::MemberOffset(&UWidgetBlueprintFactory::ParentClass));
	R.AddProperty(new FClassProperty(R.GetStruct(), FName(TEXT("RootWidgetClass")), UWidget::StaticClass()), UE::CoreUObject::Private::MemberOffset(&UWidgetBlueprintFactory::RootWidgetClass));
}

UWidgetBlueprintFactory::UWidgetBlueprintFactory()
{
	SupportedClass = UWidgetBlueprint::StaticClass();
	ParentClass = UUserWidget::StaticClass();
}

UObject* UWidgetBlueprintFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	return FactoryCreateNew(InClass, InParent, InName, Flags, Context, Warn, NAME_None);
}

UObject* UWidgetBlueprintFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn, FName CallingContext)
{
	(void)InClass;
	(void)Flags;
	(void)Context;
	if (ParentClass == nullptr || !ParentClass->IsChildOf(UUserWidget::StaticClass()))
	{
		if (Warn)
		{
			Warn->Logf(ELogVerbosity::Error, TEXT("Cannot create a Widget Blueprint based on the class '%s'."), ParentClass ? *ParentClass->GetName() : TEXT("(null)"));
		}
		return nullptr;
	}
	UWidgetBlueprint* Blueprint = Cast<UWidgetBlueprint>(FKismetEditorUtilities::CreateBlueprint(ParentClass, InParent, InName, BlueprintType,
		UWidgetBlueprint::StaticClass(), UWidgetBlueprintGeneratedClass::StaticClass(), CallingContext));
	if (Blueprint == nullptr)
	{
		return nullptr;
	}
	Blueprint->Modify();
	Blueprint->WidgetTree = NewObject<UWidgetTree>(Blueprint, FName(TEXT("WidgetTree")), RF_Transactional);
	if (RootWidgetClass && RootWidgetClass->IsChildOf(UPanelWidget::StaticClass()))
	{
		Blueprint->WidgetTree->RootWidget = Blueprint->WidgetTree->ConstructWidget(RootWidgetClass);
		if (Blueprint->WidgetTree->RootWidget)
		{
			Blueprint->OnVariableAdded(Blueprint->WidgetTree->RootWidget->GetFName());
		}
	}
	return Blueprint;
}

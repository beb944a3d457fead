/*
 * Registers the reflected fields of the widget blueprint types and implements the Widget
 * Blueprint's editor hooks and the factory that creates one. The factory builds the blueprint
 * through FKismetEditorUtilities, gives it a fresh transactional widget tree and, optionally, a
 * panel root, and records that root through OnVariableAdded. WidgetVariableNameToGuidMap ties each
 * variable name to a GUID that OnVariableAdded creates and OnVariableRenamed carries over to the
 * new name. After a load, PostLoad cuts content loops before the base class runs, and
 * PostLoadPackageText only logs widgets that clash in name with other members or that appear twice
 * in the tree.
 */
#include "WidgetBlueprint.h"

#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetTree.h"
#include "Components/Widget.h"
#include "EdGraph/EdGraph.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FeedbackContext.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "WidgetBlueprintFactory.h"

// Maps each enumerator name to its integer value for reflection: Function is 0 and Property is 1.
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

// The generated class adds no reflected fields of its own.
IMPLEMENT_CLASS(UWidgetBlueprintGeneratedClass, TEXT("/Script/UMG"), CLASS_None)
void UWidgetBlueprintGeneratedClass::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

UClass* UWidgetBlueprint::GetBlueprintClassType() const
{
	return UWidgetBlueprintGeneratedClass::StaticClass();
}

// An existing entry is left alone, so calling this twice for one name keeps the first GUID.
void UWidgetBlueprint::OnVariableAdded(const FName& VariableName)
{
	if (!WidgetVariableNameToGuidMap.Contains(VariableName))
	{
		WidgetVariableNameToGuidMap.Add(VariableName, FGuid::NewGuid());
	}
}

// The GUID moves from OldName to NewName; if OldName had no entry, the default FGuid is invalid
// and NewName gets a fresh one. Because TMap::Add replaces, an entry already held by NewName is
// overwritten.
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

// Loops are cut before the base class post-load runs, since every walk down the tree depends on it
// ending.
void UWidgetBlueprint::PostLoad()
{
	if (WidgetTree)
	{
		WidgetTree->BreakContentLoops();
	}
	Super::PostLoad();
}

void UWidgetBlueprint::PostLoadPackageText(FOutputDevice* Warn)
{
	Super::PostLoadPackageText(Warn);
	// Widgets share one namespace with the Blueprint's members, as the tools' name checks do; a file
	// may still bring a pair they refuse (two outers give two widgets one name), where nothing is lost.
	struct FHolder
	{
		const TCHAR* Kind;
		FString Spelling;
		const UObject* Object;
	};
	// FName comparison ignores letter case, so "Title" and "title" fall on the same key here.
	TMap<FName, FHolder> Holders;
	// Only the first holder of a name is kept, and None is never held. Because variables are
	// registered first, then graphs in list order, then animations, the kind that gets reported is
	// the earliest one.
	const auto Hold = [&Holders](FName Name, const TCHAR* Kind, const UObject* Object = nullptr)
	{
		if (!Name.IsNone() && !Holders.Contains(Name))
		{
			Holders.Add(Name, FHolder{Kind, Name.ToString(), Object});
		}
	};
	for (const FBPVariableDescription& Variable : NewVariables)
	{
		Hold(Variable.VarName, TEXT("variable"));
	}
	const TPair<const TArray<TObjectPtr<UEdGraph>>*, const TCHAR*> GraphLists[] = {
		{&FunctionGraphs, TEXT("function")}, {&MacroGraphs, TEXT("macro")}, {&DelegateSignatureGraphs, TEXT("event dispatcher")}, {&UbergraphPages, TEXT("graph")}};
	for (const TPair<const TArray<TObjectPtr<UEdGraph>>*, const TCHAR*>& List : GraphLists)
	{
		for (const UEdGraph* Graph : *List.Key)
		{
			if (Graph)
			{
				Hold(Graph->GetFName(), List.Value);
			}
		}
	}
	for (const UWidgetAnimation* Animation : Animations)
	{
		if (Animation)
		{
			Hold(Animation->GetFName(), TEXT("animation"));
		}
	}
	// Widgets come last, and GetAllSourceWidgets can return one widget more than once if the tree
	// reaches it twice.
	for (const UWidget* Widget : GetAllSourceWidgets())
	{
		const FString Spelling = Widget->GetName();
		const FHolder* Holder = Holders.Find(Widget->GetFName());
		// Only widgets are held with their own pointer; every other kind passes null, so a
		// matching Object means this exact widget was seen before.
		if (Holder && Holder->Object == Widget)
		{
			Warn->Logf(ELogVerbosity::Display, TEXT("%s: the widget %s is placed twice in the tree; the tools place a widget once"), *GetPathName(), *Spelling);
		}
		else if (Holder)
		{
			// Spellings are compared case-sensitively only to word the message: a variable "Title"
			// and a widget "title" get ", letter case aside" appended.
			Warn->Logf(ELogVerbosity::Display, TEXT("%s: the %s %s and the widget %s share one name%s; the tools refuse to make such a pair"), *GetPathName(), Holder->Kind,
				*Holder->Spelling, *Spelling, Holder->Spelling.Equals(Spelling, ESearchCase::CaseSensitive) ? TEXT("") : TEXT(", letter case aside"));
		}
		else
		{
			// The first sighting holds the widget with itself as Object, so a later visit of the
			// same pointer takes the "placed twice" branch, and a different widget with that name
			// is reported as a widget clash.
			Hold(Widget->GetFName(), TEXT("widget"), Widget);
		}
	}
}

// Returns an empty array when there is no tree; otherwise it returns the root subtree, then the
// named-slot contents, without removing duplicates.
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
		// Only widgets flagged as variables are listed; after them come all non-null animations,
		// with no filtering of repeated names.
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
	// ParentClass and RootWidgetClass are registered as class properties limited to subclasses of
	// UUserWidget and UWidget respectively.
	R.AddProperty(new FClassProperty(R.GetStruct(), FName(TEXT("ParentClass")), UUserWidget::StaticClass()), UE::CoreUObject::Private::MemberOffset(&UWidgetBlueprintFactory::ParentClass));
	R.AddProperty(new FClassProperty(R.GetStruct(), FName(TEXT("RootWidgetClass")), UWidget::StaticClass()), UE::CoreUObject::Private::MemberOffset(&UWidgetBlueprintFactory::RootWidgetClass));
}

UWidgetBlueprintFactory::UWidgetBlueprintFactory()
{
	SupportedClass = UWidgetBlueprint::StaticClass();
	ParentClass = UUserWidget::StaticClass();
}

// Forwards with NAME_None as the calling context.
UObject* UWidgetBlueprintFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn)
{
	return FactoryCreateNew(InClass, InParent, InName, Flags, Context, Warn, NAME_None);
}

UObject* UWidgetBlueprintFactory::FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn, FName CallingContext)
{
	(void)InClass;
	(void)Flags;
	(void)Context;
	// A null parent class, or one outside UUserWidget, is rejected; the error is logged only when
	// Warn is given, and null is returned.
	if (ParentClass == nullptr || !ParentClass->IsChildOf(UUserWidget::StaticClass()))
	{
		if (Warn)
		{
			Warn->Logf(ELogVerbosity::Error, TEXT("Cannot create a Widget Blueprint based on the class '%s'."), ParentClass ? *ParentClass->GetName() : TEXT("(null)"));
		}
		return nullptr;
	}
	// Cast yields null if the created object is not a UWidgetBlueprint, and the creation then
	// counts as failed.
	UWidgetBlueprint* Blueprint = Cast<UWidgetBlueprint>(FKismetEditorUtilities::CreateBlueprint(ParentClass, InParent, InName, BlueprintType,
		UWidgetBlueprint::StaticClass(), UWidgetBlueprintGeneratedClass::StaticClass(), CallingContext));
	if (Blueprint == nullptr)
	{
		return nullptr;
	}
	// Modify comes before the tree is assigned so that the active transaction records the
	// blueprint's prior state.
	Blueprint->Modify();
	// The tree is outered to the blueprint and transactional, so edits to it can be undone.
	Blueprint->WidgetTree = NewObject<UWidgetTree>(Blueprint, FName(TEXT("WidgetTree")), RF_Transactional);
	// A root is made only for panel classes; with a null or non-panel RootWidgetClass the tree
	// starts empty.
	if (RootWidgetClass && RootWidgetClass->IsChildOf(UPanelWidget::StaticClass()))
	{
		Blueprint->WidgetTree->RootWidget = Blueprint->WidgetTree->ConstructWidget(RootWidgetClass);
		if (Blueprint->WidgetTree->RootWidget)
		{
			// The root's name gets its GUID entry, just as a widget added later would.
			Blueprint->OnVariableAdded(Blueprint->WidgetTree->RootWidget->GetFName());
		}
	}
	return Blueprint;
}

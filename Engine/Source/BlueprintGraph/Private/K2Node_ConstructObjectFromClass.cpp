/*
 * Implements an abstract node that constructs an object from a class, plus two concrete variants.
 * `AllocateDefaultPins` lays out exec in and then, the class pin, subclass-specific inputs from
 * `CreateExtraInputPins`, and a result pin. The result pin is typed to the chosen class, or to
 * `GetClassPinBaseClass` when no class is known. `RefreshResultType` retypes that pin in place
 * whenever the class pin's default changes and after each reconstruction. The create-object
 * variant adds an Outer pin. The widget variant narrows the base class and adds an owning-player
 * pin, looking both classes up by path and falling back to `UObject`.
 */
#include "K2Node_ConstructObjectFromClass.h"

#include "K2Node_CreateWidget.h"
#include "K2Node_GenericCreateObject.h"
#include "UObject/Class.h"

IMPLEMENT_CLASS(UK2Node_ConstructObjectFromClass, TEXT("/Script/BlueprintGraph"), CLASS_Abstract)
void UK2Node_ConstructObjectFromClass::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

UClass* UK2Node_ConstructObjectFromClass::GetClassPinBaseClass() const
{
	// The base accepts any object class; `UK2Node_CreateWidget` overrides this to narrow it.
	return UObject::StaticClass();
}

void UK2Node_ConstructObjectFromClass::AllocateDefaultPins()
{
	CreateExecInput();
	CreateThenOutput();
	UEdGraphPin* ClassPin = CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Class, GetClassPinBaseClass(), UEdGraphSchema_K2::PN_Class);
	ClassPin->PinToolTip = TEXT("The object class you want to construct");
	// This hook runs between the class pin and the result pin, so any extra inputs are placed
	// between them.
	CreateExtraInputPins();
	UClass* ResultClass = GetClassToSpawn();
	// With no class chosen, or with a linked class pin, the result is typed to the base class,
	// e.g. `UObject` here.
	UEdGraphPin* Result = CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Object, ResultClass ? ResultClass : GetClassPinBaseClass(), UEdGraphSchema_K2::PN_ReturnValue);
	Result->PinToolTip = TEXT("The constructed object");
}

UClass* UK2Node_ConstructObjectFromClass::GetClassToSpawn() const
{
	const UEdGraphPin* ClassPin = GetClassPin();
	// A linked class is known only when the graph runs, so it gives null just like an empty pin.
	if (ClassPin == nullptr || ClassPin->LinkedTo.Num() > 0)
	{
		return nullptr;
	}
	return Cast<UClass>(ClassPin->DefaultObject);
}

FText UK2Node_ConstructObjectFromClass::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	if (TitleType == ENodeTitleType::MenuTitle)
	{
		// The menu title ignores the chosen class and depends only on whether the node is a widget
		// node.
		return FText::FromString(IsA(UK2Node_CreateWidget::StaticClass()) ? TEXT("Create Widget") : TEXT("Construct Object from Class"));
	}
	const UClass* Class = GetClassToSpawn();
	// Without a class the title ends in " NONE"; with one it ends in the class's object name.
	return FText::FromString(Class ? FString::Printf(TEXT("%s %s"), *GetBaseTitle(), *Class->GetName()) : FString::Printf(TEXT("%s NONE"), *GetBaseTitle()));
}

void UK2Node_ConstructObjectFromClass::PinDefaultValueChanged(UEdGraphPin* Pin)
{
	Super::PinDefaultValueChanged(Pin);
	if (Pin && Pin->PinName == UEdGraphSchema_K2::PN_Class)
	{
		// Only the class pin affects the result type, so changes to other pins are ignored here.
		RefreshResultType();
	}
}

void UK2Node_ConstructObjectFromClass::ReconstructNode()
{
	Super::ReconstructNode();
	// Runs after `Super` so that it retypes the recreated result pin from the current class pin.
	RefreshResultType();
}

void UK2Node_ConstructObjectFromClass::RefreshResultType()
{
	if (UEdGraphPin* Result = GetResultPin())
	{
		UClass* Class = GetClassToSpawn();
		// Only the pin type's class object is changed; the pin itself stays in place.
		Result->PinType.PinSubCategoryObject = Class ? Class : GetClassPinBaseClass();
	}
}

IMPLEMENT_CLASS(UK2Node_GenericCreateObject, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GenericCreateObject::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UK2Node_GenericCreateObject::CreateExtraInputPins()
{
	UEdGraphPin* Outer = CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, UObject::StaticClass(), FName(TEXT("Outer")));
	Outer->PinToolTip = TEXT("Owner of the constructed object");
}

// The engine declares this node in its widget editor module; its text form names that module.
IMPLEMENT_CLASS(UK2Node_CreateWidget, TEXT("/Script/UMGEditor"), CLASS_None)
void UK2Node_CreateWidget::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

const FName UK2Node_CreateWidget::OwningPlayerPinName(TEXT("OwningPlayer"));

UClass* UK2Node_CreateWidget::GetClassPinBaseClass() const
{
	// The class is looked up by path on every call; if it is not found, the base falls back to
	// `UObject`.
	UClass* UserWidget = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/UMG.UserWidget"));
	return UserWidget ? UserWidget : UObject::StaticClass();
}

void UK2Node_CreateWidget::CreateExtraInputPins()
{
	// The same lookup-and-fallback as for the widget class applies to the player controller type.
	UClass* PlayerController = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.PlayerController"));
	UEdGraphPin* Owner = CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, PlayerController ? PlayerController : UObject::StaticClass(), OwningPlayerPinName);
	Owner->PinToolTip = TEXT("The player that 'owns' the widget.");
}

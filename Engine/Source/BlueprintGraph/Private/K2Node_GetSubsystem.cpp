/*
 * Builds get-subsystem nodes that output a subsystem object typed by a chosen class. Subclasses
 * add context pins through CreateContextPins and name the base class through
 * GetSubsystemBaseClassPath. The player-controller variant adds a PlayerController input, while
 * the engine and editor variants register no extra fields.
 */
#include "K2Node_GetSubsystem.h"

#include "UObject/Class.h"

IMPLEMENT_CLASS(UK2Node_GetSubsystem, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetSubsystem::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("CustomClass"), &UK2Node_GetSubsystem::CustomClass);
}

const FName UK2Node_GetSubsystem::ClassPinName(TEXT("Class"));

void UK2Node_GetSubsystem::AllocateDefaultPins()
{
	// Context pins are created first, so they appear before the class and return pins.
	CreateContextPins();
	UClass* BaseClass = UClass::TryFindTypeSlow<UClass>(GetSubsystemBaseClassPath());
	if (CustomClass == nullptr)
	{
		// Without a chosen class the node asks for one.
		CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Class, BaseClass, ClassPinName);
	}
	// The return type narrows to CustomClass when one is set, else it uses the base class.
	// BaseClass is null if the path does not resolve.
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Object, CustomClass ? CustomClass : BaseClass, UEdGraphSchema_K2::PN_ReturnValue);
}

FText UK2Node_GetSubsystem::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	if (CustomClass == nullptr)
	{
		return FText::FromString(TEXT("Get Subsystem"));
	}
	const FString* DisplayName = CustomClass->FindMetaData(TEXT("DisplayName"));
	// DisplayName metadata is used first; otherwise the class name is made readable.
	return FText::FromString(FString(TEXT("Get ")) + (DisplayName ? *DisplayName : NameToDisplayString(CustomClass->GetName(), false)));
}

IMPLEMENT_CLASS(UK2Node_GetSubsystemFromPC, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetSubsystemFromPC::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

const FName UK2Node_GetSubsystemFromPC::PlayerControllerPinName(TEXT("PlayerController"));

void UK2Node_GetSubsystemFromPC::CreateContextPins()
{
	UClass* PlayerController = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.PlayerController"));
	// Falls back to UObject when the PlayerController class is not found, so the pin still has a
	// class.
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, PlayerController ? PlayerController : UObject::StaticClass(), PlayerControllerPinName);
}

IMPLEMENT_CLASS(UK2Node_GetEngineSubsystem, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetEngineSubsystem::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UK2Node_GetEditorSubsystem, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetEditorSubsystem::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

#include "K2Node_CallArrayFunction.h"
#include "K2Node_CallDataTableFunction.h"
#include "K2Node_CallParentFunction.h"
#include "K2Node_GetInputAxisKeyValue.h"
#include "K2Node_GetInputAxisValue.h"

#include "UObject/Class.h"

namespace K2NodeCallFunctionVariantsPrivate
{
	/** The input that names what the node reads: set by the node, never by the user. */
	void FixParameter(UEdGraphNode* Node, const TCHAR* PinName, const FString& Value)
	{
		if (UEdGraphPin* Pin = Node->FindPin(FName(PinName), EGPD_Input))
		{
			Pin->DefaultValue = Value;
			Pin->bHidden = true;
		}
	}
}

using namespace K2NodeCallFunctionVariantsPrivate;

IMPLEMENT_CLASS(UK2Node_CallArrayFunction, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CallArrayFunction::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UK2Node_CallDataTableFunction, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CallDataTableFunction::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UK2Node_CallParentFunction, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CallParentFunction::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UK2Node_CallParentFunction::AllocateDefaultPins()
{
	Super::AllocateDefaultPins();
	// The parent's version always runs on self.
	if (UEdGraphPin* SelfPin = FindPin(UEdGraphSchema_K2::PN_Self, EGPD_Input))
	{
		SelfPin->bHidden = true;
	}
}

FText UK2Node_CallParentFunction::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	return FText::FromString(FString::Printf(TEXT("Parent: %s"), *Super::GetNodeTitle(TitleType).ToString()));
}

IMPLEMENT_CLASS(UK2Node_GetInputAxisValue, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetInputAxisValue::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("InputAxisName"), &UK2Node_GetInputAxisValue::InputAxisName);
}

void UK2Node_GetInputAxisValue::AllocateDefaultPins()
{
	Super::AllocateDefaultPins();
	FixParameter(this, TEXT("InputAxisName"), InputAxisName.ToString());
}

FText UK2Node_GetInputAxisValue::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(FString::Printf(TEXT("Get %s"), *InputAxisName.ToString()));
}

IMPLEMENT_CLASS(UK2Node_GetInputAxisKeyValue, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetInputAxisKeyValue::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("InputAxisKey"), &UK2Node_GetInputAxisKeyValue::InputAxisKey);
}

void UK2Node_GetInputAxisKeyValue::AllocateDefaultPins()
{
	Super::AllocateDefaultPins();
	FixParameter(this, TEXT("InputAxisKey"), InputAxisKey.ToString());
}

FText UK2Node_GetInputAxisKeyValue::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(FString::Printf(TEXT("Get %s"), *InputAxisKey.ToString()));
}

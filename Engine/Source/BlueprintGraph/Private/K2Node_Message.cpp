/*
 * Turns the inherited call node into one that always executes through exec pins and whose Target
 * accepts any object. The parent's pins come first. Purity is then cleared, the Execute/Then pair
 * is added when the parent made none, and the self pin is widened to UObject.
 */
#include "K2Node_Message.h"

#include "UObject/Class.h"

IMPLEMENT_CLASS(UK2Node_Message, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_Message::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UK2Node_Message::AllocateDefaultPins()
{
	// Messages always run: even a pure interface function is called with execution pins.
	Super::AllocateDefaultPins();
	bIsPureFunc = false;
	if (GetExecPin() == nullptr)
	{
		FCreatePinParams First;
		// Index 0 and 1 place Execute and Then ahead of the parent's pins, so they lead the node.
		First.Index = 0;
		CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Execute, First);
		FCreatePinParams Second;
		Second.Index = 1;
		CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Then, Second);
	}
	if (UEdGraphPin* SelfPin = FindPin(UEdGraphSchema_K2::PN_Self, EGPD_Input))
	{
		SelfPin->PinType.PinCategory = UEdGraphSchema_K2::PC_Object;
		SelfPin->PinType.PinSubCategory = NAME_None;
		SelfPin->PinType.PinSubCategoryObject = UObject::StaticClass();
	}
}

FText UK2Node_Message::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	const FText Base = Super::GetNodeTitle(TitleType);
	// Only the full title gains the target line: a base title "Foo" becomes "Foo\nTarget is
	// Object".
	return TitleType == ENodeTitleType::FullTitle ? FText::FromString(Base.ToString() + TEXT("\nTarget is Object")) : Base;
}

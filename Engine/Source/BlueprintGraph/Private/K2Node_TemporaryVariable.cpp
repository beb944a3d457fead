/*
 * Makes a macro-local variable node: one output pin of the stored type, shown as a wildcard until
 * a type is set. Its title and tooltip say whether the value lasts for one run of the macro or
 * keeps it between runs. It can be placed only in macro graphs.
 */
#include "K2Node_TemporaryVariable.h"

#include "EdGraph/EdGraph.h"

IMPLEMENT_CLASS(UK2Node_TemporaryVariable, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_TemporaryVariable::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("VariableType"), &UK2Node_TemporaryVariable::VariableType);
	R.Property(TEXT("bIsPersistent"), &UK2Node_TemporaryVariable::bIsPersistent);
}

const FName UK2Node_TemporaryVariable::VariablePinName(TEXT("Variable"));

void UK2Node_TemporaryVariable::AllocateDefaultPins()
{
	FEdGraphPinType Type = VariableType;
	// An unset type shows as a wildcard pin instead of a pin without a category.
	if (Type.PinCategory.IsNone())
	{
		Type.PinCategory = UEdGraphSchema_K2::PC_Wildcard;
	}
	CreatePin(EGPD_Output, Type, VariablePinName);
}

FText UK2Node_TemporaryVariable::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	const FString TypeText = UEdGraphSchema_K2::TypeToText(VariableType).ToString();
	// An Int variable that keeps its value is titled "Persistent Local " followed by the type's
	// text.
	return FText::FromString(FString::Printf(bIsPersistent ? TEXT("Persistent Local %s") : TEXT("Local %s"), *TypeText));
}

FText UK2Node_TemporaryVariable::GetTooltipText() const
{
	return FText::FromString(bIsPersistent ? TEXT("Local variable of the macro that keeps its value between runs of the macro")
										   : TEXT("Local variable of the macro, valid for one run of the macro"));
}

bool UK2Node_TemporaryVariable::IsCompatibleWithGraph(const UEdGraph* TargetGraph) const
{
	const UEdGraphSchema* Schema = TargetGraph ? TargetGraph->GetSchema() : nullptr;
	// Besides the parent's checks, the graph's schema must report a macro graph; a graph without a
	// schema is refused.
	return Super::IsCompatibleWithGraph(TargetGraph) && Schema && Schema->GetGraphType(TargetGraph) == GT_Macro;
}

/*
 * Builds the event node for an enhanced input action asset. The node has five trigger exec
 * outputs, a value output whose type follows the asset's ValueType, and time and action outputs
 * shown in the advanced view. The asset's class is not referenced directly: ValueType is read by
 * reflection, and the InputAction class is looked up by path, with UObject used when the lookup
 * fails. The title comes from the asset name, and graph compatibility depends on the owning
 * Blueprint.
 */
#include "K2Node_EnhancedInputAction.h"

#include "EdGraph/EdGraph.h"
#include "EditorCategoryUtils.h"
#include "Engine/Blueprint.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

// The engine declares this node in its input nodes module; its text form names that module.
IMPLEMENT_CLASS(UK2Node_EnhancedInputAction, TEXT("/Script/InputBlueprintNodes"), CLASS_None)
void UK2Node_EnhancedInputAction::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("InputAction"), &UK2Node_EnhancedInputAction::InputAction);
}

const FName UK2Node_EnhancedInputAction::ActionValuePinName(TEXT("ActionValue"));

namespace K2NodeEnhancedInputActionPrivate
{
	FEdGraphPinType MakeType(const FName Category, const FName SubCategory = NAME_None, UObject* SubCategoryObject = nullptr)
	{
		FEdGraphPinType Type;
		Type.PinCategory = Category;
		Type.PinSubCategory = SubCategory;
		Type.PinSubCategoryObject = SubCategoryObject;
		return Type;
	}

	/** The ValueType enumerator the action asset holds (0 Boolean, 1 Axis1D, 2 Axis2D, 3 Axis3D). */
	int64 ReadValueType(const UObject* Action)
	{
		// A null action, or a class without a ValueType property, gives 0, which
		// GetActionValuePinType turns into a Boolean pin.
		const FProperty* Property = Action ? Action->GetClass()->FindPropertyByName(FName(TEXT("ValueType"))) : nullptr;
		if (const FNumericProperty* Numeric = CastField<FNumericProperty>(Property))
		{
			return Numeric->GetSignedIntPropertyValue(Numeric->ContainerPtrToValuePtr<void>(Action));
		}
		// ValueType may be stored as an enum class property instead of a plain number. In that
		// case its underlying integer property is read at the enum property's container offset.
		if (const FEnumProperty* EnumProperty = CastField<FEnumProperty>(Property))
		{
			const FNumericProperty* Underlying = EnumProperty->GetUnderlyingProperty();
			return Underlying ? Underlying->GetSignedIntPropertyValue(EnumProperty->ContainerPtrToValuePtr<void>(Action)) : 0;
		}
		return 0;
	}
}

const TArray<FName>& UK2Node_EnhancedInputAction::GetTriggerEventPinNames()
{
	// The list is built once and shared. The exec pins appear on the node in this order.
	static const TArray<FName> Names = {FName(TEXT("Triggered")), FName(TEXT("Started")), FName(TEXT("Ongoing")), FName(TEXT("Canceled")), FName(TEXT("Completed"))};
	return Names;
}

FEdGraphPinType UK2Node_EnhancedInputAction::GetActionValuePinType() const
{
	using namespace K2NodeEnhancedInputActionPrivate;
	// Any value outside 1 to 3, including the 0 returned for a missing action, falls through to a
	// Boolean pin.
	switch (ReadValueType(InputAction))
	{
	case 1:
		// Axis1D maps to a double-precision real.
		return MakeType(UEdGraphSchema_K2::PC_Real, UEdGraphSchema_K2::PC_Double);
	case 2:
		return MakeType(UEdGraphSchema_K2::PC_Struct, NAME_None, TBaseStructure<FVector2D>::Get());
	case 3:
		return MakeType(UEdGraphSchema_K2::PC_Struct, NAME_None, TBaseStructure<FVector>::Get());
	default:
		return MakeType(UEdGraphSchema_K2::PC_Boolean);
	}
}

void UK2Node_EnhancedInputAction::AllocateDefaultPins()
{
	using namespace K2NodeEnhancedInputActionPrivate;
	for (const FName& EventName : GetTriggerEventPinNames())
	{
		CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, EventName);
	}
	// The value pin is created after all five exec pins, so it sits below them.
	CreatePin(EGPD_Output, GetActionValuePinType(), ActionValuePinName);
	for (const TCHAR* TimeName : {TEXT("ElapsedSeconds"), TEXT("TriggeredSeconds")})
	{
		UEdGraphPin* TimePin = CreatePin(EGPD_Output, MakeType(UEdGraphSchema_K2::PC_Real, UEdGraphSchema_K2::PC_Double), FName(TimeName));
		TimePin->bAdvancedView = true;
	}
	UClass* ActionClass = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/EnhancedInput.InputAction"));
	UEdGraphPin* ActionPin = CreatePin(EGPD_Output, MakeType(UEdGraphSchema_K2::PC_Object, NAME_None, ActionClass ? ActionClass : UObject::StaticClass()), FName(TEXT("InputAction")));
	ActionPin->bAdvancedView = true;
	// The pins above were just marked advanced, so a node still at NoPins switches to Hidden and
	// collapses them. A display setting other than NoPins is left unchanged.
	if (AdvancedPinDisplay == ENodeAdvancedPins::NoPins)
	{
		AdvancedPinDisplay = ENodeAdvancedPins::Hidden;
	}
}

FText UK2Node_EnhancedInputAction::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	// Without an action, or its path, the asset name reads "None", as the engine's title does.
	const FString ActionName = InputAction ? InputAction->GetName() : InputAction.GetUnresolvedPath().GetAssetName();
	if (TitleType == ENodeTitleType::FullTitle)
	{
		return FText::FromString(FString(TEXT("EnhancedInputAction ")) + ActionName);
	}
	return FText::FromString(ActionName);
}

FText UK2Node_EnhancedInputAction::GetMenuCategory() const
{
	return FText::FromString(FEditorCategoryUtils::GetCategoryDisplayString(TEXT("Input|EnhancedActionEvents")));
}

bool UK2Node_EnhancedInputAction::IsCompatibleWithGraph(const UEdGraph* TargetGraph) const
{
	const UEdGraphSchema_K2* Schema = TargetGraph ? Cast<UEdGraphSchema_K2>(TargetGraph->GetSchema()) : nullptr;
	const UBlueprint* Blueprint = TargetGraph ? TargetGraph->GetTypedOuter<UBlueprint>() : nullptr;
	// All four conditions must hold: a K2 schema, an owning Blueprint, input events enabled on
	// that Blueprint, and an event graph rather than a function graph.
	return Schema && Blueprint && Blueprint->SupportsInputEvents() && Schema->GetGraphType(TargetGraph) == GT_Ubergraph;
}

/*
 * Implements the key, action, axis, axis-key, vector-axis, debug-key and touch input event nodes.
 * One shared check limits where they are allowed, and another helper lays out the Pressed,
 * Released and Key pins used by key, action and debug-key nodes. Axis and axis-key events are
 * internal events. Initialize builds their CustomFunctionName from the axis and node names, and it
 * is built again after a paste. Action and axis nodes test their names against the project's input
 * settings.
 */
#include "K2Node_InputAction.h"
#include "K2Node_InputAxisEvent.h"
#include "K2Node_InputAxisKeyEvent.h"
#include "K2Node_InputDebugKey.h"
#include "K2Node_InputVectorAxisEvent.h"
#include "K2Node_InputKey.h"
#include "K2Node_InputTouch.h"

#include "EdGraph/EdGraph.h"
#include "EditorCategoryUtils.h"
#include "Engine/Blueprint.h"
#include "GameFramework/InputSettings.h"
#include "Templates/Casts.h"

namespace K2NodeInputPrivate
{
	/** Input events go into event graphs (never functions or the construction script) of Blueprints that take input. */
	bool IsInputEventGraph(const UEdGraph* Graph)
	{
		const UEdGraphSchema_K2* Schema = Graph ? Cast<UEdGraphSchema_K2>(Graph->GetSchema()) : nullptr;
		const UBlueprint* Blueprint = Graph ? Graph->GetTypedOuter<UBlueprint>() : nullptr;
		return Schema && Blueprint && Blueprint->SupportsInputEvents() && Schema->GetGraphType(Graph) == GT_Ubergraph;
	}

	/** Pressed and Released, and the key that fired them. */
	void CreatePressedReleasedKeyPins(UK2Node* Node)
	{
		Node->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UK2Node_InputKey::PressedPinName);
		Node->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UK2Node_InputKey::ReleasedPinName);
		// The pin names are UK2Node_InputKey's shared constants, so every node built with this
		// helper has the same pin names.
		Node->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Struct, TBaseStructure<FKey>::Get(), UK2Node_InputKey::KeyPinName);
	}

	FText InputCategory(const TCHAR* SubCategory)
	{
		// Input| is added in front before the category is resolved, so Action Events becomes
		// Input|Action Events.
		return FText::FromString(FEditorCategoryUtils::GetCategoryDisplayString(FString(TEXT("Input|")) + SubCategory));
	}
}

IMPLEMENT_CLASS(UK2Node_InputKey, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_InputKey::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("InputKey"), &UK2Node_InputKey::InputKey);
	R.Property(TEXT("bConsumeInput"), &UK2Node_InputKey::bConsumeInput);
	R.Property(TEXT("bExecuteWhenPaused"), &UK2Node_InputKey::bExecuteWhenPaused);
	R.Property(TEXT("bOverrideParentBinding"), &UK2Node_InputKey::bOverrideParentBinding);
	R.Property(TEXT("bControl"), &UK2Node_InputKey::bControl);
	R.Property(TEXT("bAlt"), &UK2Node_InputKey::bAlt);
	R.Property(TEXT("bShift"), &UK2Node_InputKey::bShift);
	R.Property(TEXT("bCommand"), &UK2Node_InputKey::bCommand);
}

const FName UK2Node_InputKey::PressedPinName(TEXT("Pressed"));
const FName UK2Node_InputKey::ReleasedPinName(TEXT("Released"));
const FName UK2Node_InputKey::KeyPinName(TEXT("Key"));

void UK2Node_InputKey::AllocateDefaultPins()
{
	K2NodeInputPrivate::CreatePressedReleasedKeyPins(this);
}

FText UK2Node_InputKey::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	FString Modifiers;
	// Modifiers are listed in a fixed order, Ctrl, Alt, Shift, Cmd, each followed by a space. Ctrl
	// and Shift with key F give Ctrl Shift F.
	const TPair<bool, const TCHAR*> ModifierNames[] = { { bControl, TEXT("Ctrl") }, { bAlt, TEXT("Alt") }, { bShift, TEXT("Shift") }, { bCommand, TEXT("Cmd") } };
	for (const TPair<bool, const TCHAR*>& Modifier : ModifierNames)
	{
		if (Modifier.Key)
		{
			Modifiers += FString(Modifier.Value) + TEXT(" ");
		}
	}
	return FText::FromString(Modifiers + InputKey.GetDisplayName().ToString());
}

FString UK2Node_InputKey::GetKeyMenuCategory(const FKey& Key)
{
	// Gamepad is checked first, so a gamepad axis is listed under Gamepad Events rather than Mouse
	// Events.
	if (Key.IsGamepadKey())
	{
		return TEXT("Input|Gamepad Events");
	}
	// Mouse buttons and non-gamepad one-dimensional axes are grouped as mouse events; every other
	// key counts as keyboard.
	if (Key.IsMouseButton() || Key.IsAxis1D())
	{
		return TEXT("Input|Mouse Events");
	}
	return TEXT("Input|Keyboard Events");
}

FText UK2Node_InputKey::GetMenuCategory() const
{
	return FText::FromString(GetKeyMenuCategory(InputKey));
}

bool UK2Node_InputKey::IsCompatibleWithGraph(const UEdGraph* TargetGraph) const
{
	return K2NodeInputPrivate::IsInputEventGraph(TargetGraph);
}

IMPLEMENT_CLASS(UK2Node_InputAction, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_InputAction::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("InputActionName"), &UK2Node_InputAction::InputActionName);
	R.Property(TEXT("bConsumeInput"), &UK2Node_InputAction::bConsumeInput);
	R.Property(TEXT("bExecuteWhenPaused"), &UK2Node_InputAction::bExecuteWhenPaused);
	R.Property(TEXT("bOverrideParentBinding"), &UK2Node_InputAction::bOverrideParentBinding);
}

void UK2Node_InputAction::AllocateDefaultPins()
{
	K2NodeInputPrivate::CreatePressedReleasedKeyPins(this);
}

FText UK2Node_InputAction::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	// The menu shows the bare action name; other title types add the InputAction prefix.
	if (TitleType == ENodeTitleType::MenuTitle)
	{
		return FText::FromName(InputActionName);
	}
	return FText::FromString(FString(TEXT("InputAction ")) + InputActionName.ToString());
}

FText UK2Node_InputAction::GetMenuCategory() const
{
	return K2NodeInputPrivate::InputCategory(TEXT("Action Events"));
}

bool UK2Node_InputAction::IsCompatibleWithGraph(const UEdGraph* TargetGraph) const
{
	return K2NodeInputPrivate::IsInputEventGraph(TargetGraph);
}

bool UK2Node_InputAction::IsActionMapped() const
{
	TArray<FName> ActionNames;
	// An action counts as mapped only if its name is among the action names in the input settings.
	UInputSettings::GetInputSettings()->GetActionNames(ActionNames);
	return ActionNames.Contains(InputActionName);
}

IMPLEMENT_CLASS(UK2Node_InputAxisEvent, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_InputAxisEvent::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("InputAxisName"), &UK2Node_InputAxisEvent::InputAxisName);
	R.Property(TEXT("bConsumeInput"), &UK2Node_InputAxisEvent::bConsumeInput);
	R.Property(TEXT("bExecuteWhenPaused"), &UK2Node_InputAxisEvent::bExecuteWhenPaused);
	R.Property(TEXT("bOverrideParentBinding"), &UK2Node_InputAxisEvent::bOverrideParentBinding);
}

const FName UK2Node_InputAxisEvent::AxisValuePinName(TEXT("AxisValue"));

UK2Node_InputAxisEvent::UK2Node_InputAxisEvent()
{
	// Axis events are internal generated events, not overrides.
	bInternalEvent = true;
}

void UK2Node_InputAxisEvent::Initialize(FName AxisName)
{
	InputAxisName = AxisName;
	// The node name keeps two nodes for the same axis apart. Axis MoveForward on node
	// K2Node_InputAxisEvent_3 gives InpAxisEvt_MoveForward_K2Node_InputAxisEvent_3.
	CustomFunctionName = FName(*FString::Printf(TEXT("InpAxisEvt_%s_%s"), *InputAxisName.ToString(), *GetName()));
}

void UK2Node_InputAxisEvent::AllocateDefaultPins()
{
	UEdGraphPin* DelegatePin = CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Delegate, DelegateOutputName);
	// The delegate pin takes the current function name, so pins built before Initialize carry the
	// earlier name.
	DelegatePin->PinType.PinSubCategoryMemberReference.MemberName = GetFunctionName();
	CreateThenOutput();
	// The axis value here is a single-precision real.
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Real, UEdGraphSchema_K2::PC_Float, AxisValuePinName);
}

FText UK2Node_InputAxisEvent::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	if (TitleType == ENodeTitleType::MenuTitle)
	{
		return FText::FromName(InputAxisName);
	}
	return FText::FromString(FString(TEXT("InputAxis ")) + InputAxisName.ToString());
}

FText UK2Node_InputAxisEvent::GetTooltipText() const
{
	return FText::FromString(FString::Printf(TEXT("Event that provides the current value of the %s axis once per frame when input is enabled for the containing actor."), *InputAxisName.ToString()));
}

FText UK2Node_InputAxisEvent::GetMenuCategory() const
{
	return K2NodeInputPrivate::InputCategory(TEXT("Axis Events"));
}

bool UK2Node_InputAxisEvent::IsCompatibleWithGraph(const UEdGraph* TargetGraph) const
{
	// Both the input-graph check and the parent class's check must pass.
	return K2NodeInputPrivate::IsInputEventGraph(TargetGraph) && Super::IsCompatibleWithGraph(TargetGraph);
}

void UK2Node_InputAxisEvent::PostPasteNode()
{
	Super::PostPasteNode();
	// A pasted node has a new object name, so the function name is built again from the kept axis
	// name and differs from the copied node's.
	Initialize(InputAxisName);
}

bool UK2Node_InputAxisEvent::IsAxisMapped() const
{
	TArray<FName> AxisNames;
	UInputSettings::GetInputSettings()->GetAxisNames(AxisNames);
	return AxisNames.Contains(InputAxisName);
}

IMPLEMENT_CLASS(UK2Node_InputAxisKeyEvent, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_InputAxisKeyEvent::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("AxisKey"), &UK2Node_InputAxisKeyEvent::AxisKey);
	R.Property(TEXT("bConsumeInput"), &UK2Node_InputAxisKeyEvent::bConsumeInput);
	R.Property(TEXT("bExecuteWhenPaused"), &UK2Node_InputAxisKeyEvent::bExecuteWhenPaused);
	R.Property(TEXT("bOverrideParentBinding"), &UK2Node_InputAxisKeyEvent::bOverrideParentBinding);
}

const FName UK2Node_InputAxisKeyEvent::AxisValuePinName(TEXT("AxisValue"));

UK2Node_InputAxisKeyEvent::UK2Node_InputAxisKeyEvent()
{
	bInternalEvent = true;
}

void UK2Node_InputAxisKeyEvent::Initialize(const FKey& InAxisKey)
{
	AxisKey = InAxisKey;
	// The prefix comes from GetEventNamePrefix, followed by the key name and node name.
	CustomFunctionName = FName(*FString::Printf(TEXT("%s_%s_%s"), GetEventNamePrefix(), *AxisKey.ToString(), *GetName()));
}

FEdGraphPinType UK2Node_InputAxisKeyEvent::GetAxisValuePinType() const
{
	FEdGraphPinType Type;
	Type.PinCategory = UEdGraphSchema_K2::PC_Real;
	Type.PinSubCategory = UEdGraphSchema_K2::PC_Float;
	return Type;
}

void UK2Node_InputAxisKeyEvent::AllocateDefaultPins()
{
	UEdGraphPin* DelegatePin = CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Delegate, DelegateOutputName);
	DelegatePin->PinType.PinSubCategoryMemberReference.MemberName = GetFunctionName();
	CreateThenOutput();
	// The value pin type comes from GetAxisValuePinType, which UK2Node_InputVectorAxisEvent also
	// defines as a vector struct.
	CreatePin(EGPD_Output, GetAxisValuePinType(), AxisValuePinName);
}

FText UK2Node_InputAxisKeyEvent::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return AxisKey.GetDisplayName();
}

FText UK2Node_InputAxisKeyEvent::GetTooltipText() const
{
	return FText::FromString(FString::Printf(TEXT("Event that provides the current value of the %s axis once per frame when input is enabled for the containing actor."), *AxisKey.GetDisplayName().ToString()));
}

FText UK2Node_InputAxisKeyEvent::GetMenuCategory() const
{
	return K2NodeInputPrivate::InputCategory(TEXT("Axis Values"));
}

bool UK2Node_InputAxisKeyEvent::IsCompatibleWithGraph(const UEdGraph* TargetGraph) const
{
	return K2NodeInputPrivate::IsInputEventGraph(TargetGraph) && Super::IsCompatibleWithGraph(TargetGraph);
}

void UK2Node_InputAxisKeyEvent::PostPasteNode()
{
	Super::PostPasteNode();
	// Builds the function name again for the pasted node's new name while keeping AxisKey.
	Initialize(AxisKey);
}

IMPLEMENT_CLASS(UK2Node_InputVectorAxisEvent, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_InputVectorAxisEvent::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

FEdGraphPinType UK2Node_InputVectorAxisEvent::GetAxisValuePinType() const
{
	FEdGraphPinType Type;
	Type.PinCategory = UEdGraphSchema_K2::PC_Struct;
	// Only the type is redefined here; the pins and title come from the methods this node
	// inherits.
	Type.PinSubCategoryObject = TBaseStructure<FVector>::Get();
	return Type;
}

// The engine declares the debug-key event in its input nodes module; its text form names that module.
IMPLEMENT_CLASS(UK2Node_InputDebugKey, TEXT("/Script/InputBlueprintNodes"), CLASS_None)
void UK2Node_InputDebugKey::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("InputKey"), &UK2Node_InputDebugKey::InputKey);
	R.Property(TEXT("bExecuteWhenPaused"), &UK2Node_InputDebugKey::bExecuteWhenPaused);
}

void UK2Node_InputDebugKey::AllocateDefaultPins()
{
	K2NodeInputPrivate::CreatePressedReleasedKeyPins(this);
}

FText UK2Node_InputDebugKey::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(FString(TEXT("Debug Key ")) + InputKey.GetDisplayName().ToString());
}

FText UK2Node_InputDebugKey::GetMenuCategory() const
{
	return K2NodeInputPrivate::InputCategory(TEXT("Debug Key Events"));
}

bool UK2Node_InputDebugKey::IsCompatibleWithGraph(const UEdGraph* TargetGraph) const
{
	return K2NodeInputPrivate::IsInputEventGraph(TargetGraph);
}

IMPLEMENT_CLASS(UK2Node_InputTouch, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_InputTouch::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("bConsumeInput"), &UK2Node_InputTouch::bConsumeInput);
	R.Property(TEXT("bExecuteWhenPaused"), &UK2Node_InputTouch::bExecuteWhenPaused);
	R.Property(TEXT("bOverrideParentBinding"), &UK2Node_InputTouch::bOverrideParentBinding);
}

void UK2Node_InputTouch::AllocateDefaultPins()
{
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UK2Node_InputKey::PressedPinName);
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UK2Node_InputKey::ReleasedPinName);
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, FName(TEXT("Moved")));
	// The Location and FingerIndex types are found by path. If a lookup fails, that pin gets no
	// subcategory object.
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Struct, UClass::TryFindTypeSlow<UScriptStruct>(TEXT("/Script/CoreUObject.Vector")), FName(TEXT("Location")));
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Byte, UClass::TryFindTypeSlow<UEnum>(TEXT("/Script/InputCore.ETouchIndex")), FName(TEXT("FingerIndex")));
}

FText UK2Node_InputTouch::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(TEXT("InputTouch"));
}

bool UK2Node_InputTouch::IsCompatibleWithGraph(const UEdGraph* TargetGraph) const
{
	return K2NodeInputPrivate::IsInputEventGraph(TargetGraph);
}

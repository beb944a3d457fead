// Argument validators of the Blueprint structure and component tools.

#include "Validation/SorvanixValidation.h"
#include "Validation/SorvanixValidationRules.h"

using namespace SorvanixValidationRules;

namespace
{
	// Action order for manage_blueprint. ToAction turns the position of the word in
	// ManageActions() into this enum, so each value must equal that position. For example,
	// add_macro is the eighth word, index 7, and AddMacro is 7.
	enum class EManageAction : int32
	{
		AddVariable, RemoveVariable, SetVariableProperty, AddFunction, RemoveFunction, AddFunctionParam,
		RemoveFunctionParam, AddMacro, RemoveMacro, AddCustomEvent, AddEventDispatcher, RemoveEventDispatcher,
		AddInterface, RemoveInterface, SetParentClass, SetClassDefault, GetClassDefault
	};

	// Seventeen words, one for each EManageAction value in the same order. A new action has to be
	// added to both at the same position.
	const FCaselessWordSet& ManageActions()
	{
		static const FCaselessWordSet Words{TEXT("add_variable"), TEXT("remove_variable"),
			TEXT("set_variable_property"), TEXT("add_function"), TEXT("remove_function"),
			TEXT("add_function_param"), TEXT("remove_function_param"), TEXT("add_macro"), TEXT("remove_macro"),
			TEXT("add_custom_event"), TEXT("add_event_dispatcher"), TEXT("remove_event_dispatcher"),
			TEXT("add_interface"), TEXT("remove_interface"), TEXT("set_parent_class"), TEXT("set_class_default"),
			TEXT("get_class_default")};
		return Words;
	}

	// Same scheme as EManageAction, for manage_components. set_collision is word 7 of
	// ComponentActions() and SetCollision is 7, and the ten values match its ten words.
	enum class EComponentAction : int32
	{
		AddComponent, RemoveComponent, SetComponentProperty, GetComponentProperty, GetAnimation, SetAnimation,
		ReparentComponent, SetCollision, SetMaterial, SetPostProcessMaterial
	};

	const FCaselessWordSet& ComponentActions()
	{
		static const FCaselessWordSet Words{TEXT("add_component"), TEXT("remove_component"),
			TEXT("set_component_property"), TEXT("get_component_property"), TEXT("get_animation"),
			TEXT("set_animation"), TEXT("reparent_component"), TEXT("set_collision"), TEXT("set_material"),
			TEXT("set_post_process_material")};
		return Words;
	}

	// Accepted 'animation_mode' words, checked only when that key is given.
	const FCaselessWordSet& AnimationModes()
	{
		static const FCaselessWordSet Words{TEXT("AnimationBlueprint"), TEXT("AnimationSingleNode"),
			TEXT("AnimationCustomMode")};
		return Words;
	}
}

FValidationResult FSorvanixValidation::ValidateManageBlueprint(const TSharedPtr<FJsonObject>& Args)
{
	// ValidateOperationBatch gets the 'blueprint' message, the message for a bad 'operations'
	// array, and ValidateManageOperation as the check run on each operation.
	return ValidateOperationBatch(Args, TEXT("blueprint"), TEXT("'blueprint' is required"),
		TEXT("'operations' array is required"), &FSorvanixValidation::ValidateManageOperation);
}

FValidationResult FSorvanixValidation::ValidateManageOperation(const TSharedPtr<FJsonObject>& Operation, int32 Index)
{
	FValidationResult Result;
	FString Action;
	// On INDEX_NONE, FindOperationAction has already recorded the null-operation or unknown-action
	// error. Otherwise Action holds the action text as given.
	const int32 ActionIndex = FindOperationAction(Operation, Index, TEXT("Operation is null"), ManageActions(),
		TEXT("Unknown action: '%s'"), Action, Result);
	if (ActionIndex == INDEX_NONE)
	{
		return Result;
	}

	FOperationChecker Check(Result, *Operation, Index);
	// Every EManageAction value has a case here, so each valid action reaches exactly one branch.
	switch (ToAction<EManageAction>(ActionIndex))
	{
	case EManageAction::AddVariable:
		Check.RequireText(TEXT("name"), TEXT("add_variable"));
		Check.RequireText(TEXT("type"), TEXT("add_variable"));
		break;
	case EManageAction::RemoveVariable:
	case EManageAction::RemoveFunction:
	case EManageAction::RemoveMacro:
	case EManageAction::RemoveEventDispatcher:
	case EManageAction::AddFunction:
	case EManageAction::AddMacro:
	case EManageAction::AddCustomEvent:
	case EManageAction::AddEventDispatcher:
		// These eight actions need only 'name'. The action text is passed so the message names the
		// action that was actually given.
		Check.RequireText(TEXT("name"), *Action);
		break;
	case EManageAction::SetVariableProperty:
		Check.RequireText(TEXT("name"), TEXT("set_variable_property"));
		Check.RequireText(TEXT("property"), TEXT("set_variable_property"));
		// 'value' only has to be present, not to be text.
		Check.RequirePresent(TEXT("value"), TEXT("set_variable_property"));
		break;
	case EManageAction::AddFunctionParam:
		Check.RequireText(TEXT("function"), TEXT("add_function_param"));
		Check.RequireText(TEXT("param_name"), TEXT("add_function_param"));
		Check.RequireText(TEXT("type"), TEXT("add_function_param"));
		break;
	case EManageAction::RemoveFunctionParam:
		Check.RequireText(TEXT("function"), TEXT("remove_function_param"));
		Check.RequireText(TEXT("param_name"), TEXT("remove_function_param"));
		break;
	case EManageAction::AddInterface:
	case EManageAction::RemoveInterface:
		Check.RequireText(TEXT("interface_path"), *Action);
		break;
	case EManageAction::SetParentClass:
		Check.RequireText(TEXT("parent_class_path"), TEXT("set_parent_class"));
		break;
	case EManageAction::SetClassDefault:
		// Only 'property' is required; no 'value' is demanded here.
		Check.RequireText(TEXT("property"), TEXT("set_class_default"));
		break;
	// A valid action is all that get_class_default needs.
	case EManageAction::GetClassDefault:
		break;
	}
	return Result;
}

FValidationResult FSorvanixValidation::ValidateManageComponents(const TSharedPtr<FJsonObject>& Args)
{
	return ValidateOperationBatch(Args, TEXT("blueprint"), TEXT("'blueprint' is required"),
		TEXT("'operations' array is required"), &FSorvanixValidation::ValidateComponentOperation);
}

FValidationResult FSorvanixValidation::ValidateComponentOperation(const TSharedPtr<FJsonObject>& Operation, int32 Index)
{
	FValidationResult Result;
	FString Action;
	const int32 ActionIndex = FindOperationAction(Operation, Index, TEXT("Operation is null"), ComponentActions(),
		TEXT("Unknown action: '%s'"), Action, Result);
	if (ActionIndex == INDEX_NONE)
	{
		return Result;
	}

	FOperationChecker Check(Result, *Operation, Index);
	// All ten EComponentAction values have a case here.
	switch (ToAction<EComponentAction>(ActionIndex))
	{
	case EComponentAction::AddComponent:
		Check.RequireText(TEXT("class"), TEXT("add_component"));
		Check.RequireText(TEXT("name"), TEXT("add_component"));
		break;
	case EComponentAction::RemoveComponent:
		Check.RequireText(TEXT("name"), TEXT("remove_component"));
		break;
	case EComponentAction::SetComponentProperty:
		Check.RequireText(TEXT("name"), TEXT("set_component_property"));
		Check.RequireText(TEXT("property"), TEXT("set_component_property"));
		Check.RequirePresent(TEXT("value"), TEXT("set_component_property"));
		break;
	case EComponentAction::GetComponentProperty:
		Check.RequireText(TEXT("name"), TEXT("get_component_property"));
		break;
	case EComponentAction::GetAnimation:
		Check.RequireText(TEXT("name"), TEXT("get_animation"));
		break;
	case EComponentAction::SetAnimation:
	{
		Check.RequireText(TEXT("name"), TEXT("set_animation"));
		const FJsonValue* Mode = FindValue(*Operation, TEXT("animation_mode"));
		// At least one of the three keys must be given. 'animation_mode' counts when FindValue
		// finds it, and the other two count when IsPresent reports them.
		if (Mode == nullptr && !IsPresent(*Operation, TEXT("anim_class")) && !IsPresent(*Operation, TEXT("anim_to_play")))
		{
			Check.Fail(nullptr, TEXT("set_animation needs at least one of: anim_class, animation_mode, anim_to_play"));
		}
		// A given mode must be one of the three words. This check and the one above never both
		// fail, since one needs Mode null and the other non-null.
		if (Mode != nullptr && !AnimationModes().Contains(ReadText(Mode)))
		{
			Check.Fail(TEXT("animation_mode"),
				TEXT("'animation_mode' must be AnimationBlueprint, AnimationSingleNode, or AnimationCustomMode"));
		}
		break;
	}
	case EComponentAction::ReparentComponent:
		Check.RequireText(TEXT("name"), TEXT("reparent_component"));
		// 'new_parent' only has to be present, not to hold non-empty text.
		Check.RequirePresent(TEXT("new_parent"), TEXT("reparent_component"));
		break;
	case EComponentAction::SetCollision:
		// Only the component name is required; no collision setting is checked here.
		Check.RequireText(TEXT("name"), TEXT("set_collision"));
		break;
	case EComponentAction::SetMaterial:
		Check.RequireText(TEXT("name"), TEXT("set_material"));
		Check.RequireText(TEXT("material"), TEXT("set_material"));
		break;
	case EComponentAction::SetPostProcessMaterial:
		Check.RequireText(TEXT("name"), TEXT("set_post_process_material"));
		Check.RequireText(TEXT("material"), TEXT("set_post_process_material"));
		break;
	}
	return Result;
}

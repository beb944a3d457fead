// Argument validators of the Widget Blueprint tools.

#include "Validation/SorvanixValidation.h"
#include "Validation/SorvanixValidationRules.h"

using namespace SorvanixValidationRules;

namespace
{
	// The order must match the word list in WidgetActions: ToAction casts the word's insertion
	// index straight to this enum, so reordering either one maps words to the wrong checks.
	enum class EWidgetAction : int32
	{
		AddWidget, RemoveWidget, ReparentWidget, SetSlotProperty, SetWidgetProperty, RenameWidget, ReplaceWidget
	};

	const FCaselessWordSet& WidgetActions()
	{
		// A function-local static, so it is built once on first use; its insertion order gives the
		// indices the enum relies on.
		static const FCaselessWordSet Words{TEXT("add_widget"), TEXT("remove_widget"), TEXT("reparent_widget"),
			TEXT("set_slot_property"), TEXT("set_widget_property"), TEXT("rename_widget"), TEXT("replace_widget")};
		return Words;
	}
}

FValidationResult FSorvanixValidation::ValidateReadWidget(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	// The mode is optional, but once the key is present, an empty or non-string value is refused.
	static const FCaselessWordSet Modes{TEXT("tree"), TEXT("overview")};
	RequireText(*Args, TEXT("widget"), TEXT("'widget' is required and must be non-empty"), Result);
	RequireWordIfPresent(*Args, TEXT("mode"), Modes, TEXT("'mode' must be 'tree' or 'overview'"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateEditWidget(const TSharedPtr<FJsonObject>& Args)
{
	// An absent "operations" key and a non-array or empty one both get the same message here.
	return ValidateOperationBatch(Args, TEXT("widget"), TEXT("'widget' is required and must be non-empty"),
		TEXT("'operations' must be a non-empty array"), &FSorvanixValidation::ValidateWidgetEditOperation);
}

FValidationResult FSorvanixValidation::ValidateWidgetEditOperation(const TSharedPtr<FJsonObject>& Op, int32 Index)
{
	FValidationResult Result;
	FString Action;
	// A null element, a missing action or an unknown action yields one error, and no per-action
	// checks run.
	const int32 ActionIndex = FindOperationAction(Op, Index, TEXT("operation must be an object"), WidgetActions(),
		TEXT("unknown action '%s' (expected add_widget, remove_widget, reparent_widget, set_slot_property, "
			"set_widget_property, rename_widget, replace_widget)"), Action, Result);
	if (ActionIndex == INDEX_NONE)
	{
		return Result;
	}

	// Errors are reported under paths such as "operations[2].name", built only when a check fails.
	FOperationChecker Check(Result, *Op, Index);
	switch (ToAction<EWidgetAction>(ActionIndex))
	{
	case EWidgetAction::AddWidget:
		Check.RequireText(TEXT("class"), TEXT("add_widget"));
		break;
	case EWidgetAction::RemoveWidget:
		Check.RequireText(TEXT("name"), TEXT("remove_widget"));
		break;
	case EWidgetAction::ReparentWidget:
		Check.RequireText(TEXT("name"), TEXT("reparent_widget"));
		Check.RequireText(TEXT("new_parent"), TEXT("reparent_widget"));
		break;
	case EWidgetAction::SetSlotProperty:
	case EWidgetAction::SetWidgetProperty:
		// The label is the action as written, so "SET_SLOT_PROPERTY" is echoed in that case.
		Check.RequireText(TEXT("name"), *Action);
		// A null, an array or a missing value all fail; only a JSON object passes.
		if (!IsObject(FindValue(*Op, TEXT("properties"))))
		{
			Check.Fail(TEXT("properties"), FString::Printf(TEXT("'properties' object is required for %s"), *Action));
		}
		break;
	case EWidgetAction::RenameWidget:
		Check.RequireText(TEXT("name"), TEXT("rename_widget"));
		Check.RequireText(TEXT("new_name"), TEXT("rename_widget"));
		break;
	case EWidgetAction::ReplaceWidget:
		Check.RequireText(TEXT("name"), TEXT("replace_widget"));
		Check.RequireText(TEXT("class"), TEXT("replace_widget"));
		break;
	}
	return Result;
}

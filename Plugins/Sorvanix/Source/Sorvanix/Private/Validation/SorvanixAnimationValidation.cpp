// Argument validators of the animation asset and state machine tools.

#include "Validation/SorvanixValidation.h"
#include "Validation/SorvanixValidationRules.h"

using namespace SorvanixValidationRules;

namespace
{
	// The action index found in AnimationActions is turned into this enum, so the enumerators and
	// the words below must keep the same order: Get is 0 and RemoveSample is 13.
	enum class EAnimationAction : int32
	{
		Get, AddSlotTrack, AddSegment, RemoveSegment, AddSection, SetSectionNext, RemoveSection, SetSyncGroup,
		AddNotify, RemoveNotify, SetAxis, AddSample, EditSample, RemoveSample
	};

	// Built once on first use and shared by every call; a word added here needs its enumerator at
	// the same position in EAnimationAction and a case in ValidateAnimationOperation.
	const FCaselessWordSet& AnimationActions()
	{
		static const FCaselessWordSet Words{TEXT("get"), TEXT("add_slot_track"), TEXT("add_segment"),
			TEXT("remove_segment"), TEXT("add_section"), TEXT("set_section_next"), TEXT("remove_section"),
			TEXT("set_sync_group"), TEXT("add_notify"), TEXT("remove_notify"), TEXT("set_axis"), TEXT("add_sample"),
			TEXT("edit_sample"), TEXT("remove_sample")};
		return Words;
	}

	// Same rule as the animation actions: eleven words matched to these eleven enumerators by
	// position, Get at 0 through DeleteTransition at 10.
	enum class EStateMachineAction : int32
	{
		Get, AddStateMachine, AddState, AddConduit, AddStateAlias, AddTransition, SetTransitionProperties,
		SetEntryState, RenameState, DeleteState, DeleteTransition
	};

	const FCaselessWordSet& StateMachineActions()
	{
		static const FCaselessWordSet Words{TEXT("get"), TEXT("add_state_machine"), TEXT("add_state"),
			TEXT("add_conduit"), TEXT("add_state_alias"), TEXT("add_transition"), TEXT("set_transition_properties"),
			TEXT("set_entry_state"), TEXT("rename_state"), TEXT("delete_state"), TEXT("delete_transition")};
		return Words;
	}
}

FValidationResult FSorvanixValidation::ValidateAnimation(const TSharedPtr<FJsonObject>& Args)
{
	// ValidateStateMachine uses the same batch walk; only the target key ('asset' here), its two
	// messages and the per-operation validator differ.
	return ValidateOperationBatch(Args, TEXT("asset"), TEXT("'asset' (path to an animation asset) is required"),
		TEXT("'operations' must be a non-empty array"), &FSorvanixValidation::ValidateAnimationOperation);
}

FValidationResult FSorvanixValidation::ValidateAnimationOperation(const TSharedPtr<FJsonObject>& Op, int32 Index)
{
	FValidationResult Result;
	FString Action;
	const int32 ActionIndex = FindOperationAction(Op, Index, TEXT("Operation is null"), AnimationActions(),
		TEXT("Unknown action: '%s'"), Action, Result);
	// Result already holds the error the lookup added, so an operation without a known action gets
	// no field checks.
	if (ActionIndex == INDEX_NONE)
	{
		return Result;
	}

	// Messages repeat the action as the caller wrote it.
	const TCHAR* Label = *Action;
	// Each check below adds to Result without returning, so one operation can report several
	// missing fields at once; Op is dereferenced only past the INDEX_NONE return above.
	FOperationChecker Check(Result, *Op, Index);
	switch (ToAction<EAnimationAction>(ActionIndex))
	{
	// get needs no field beyond the action.
	case EAnimationAction::Get:
		break;
	case EAnimationAction::AddSlotTrack:
		Check.RequireText(TEXT("slot_name"), Label);
		break;
	case EAnimationAction::AddSegment:
		Check.RequireText(TEXT("animation"), Label);
		break;
	case EAnimationAction::RemoveSegment:
		Check.RequireText(TEXT("slot"), Label);
		Check.RequireNumber(TEXT("index"), Label);
		break;
	case EAnimationAction::AddSection:
		Check.RequireText(TEXT("name"), Label);
		Check.RequireNumber(TEXT("start_time"), Label);
		break;
	case EAnimationAction::SetSectionNext:
		Check.RequireText(TEXT("section"), Label);
		break;
	case EAnimationAction::RemoveSection:
		Check.RequireText(TEXT("name"), Label);
		break;
	case EAnimationAction::SetSyncGroup:
		Check.RequireText(TEXT("group"), Label);
		break;
	// time is checked first; then either name or notify_class is enough, and both together pass
	// too. The error is given no field name because neither field alone is the one at fault.
	case EAnimationAction::AddNotify:
		Check.RequireNumber(TEXT("time"), Label);
		if (!HasText(*Op, TEXT("name")) && !HasText(*Op, TEXT("notify_class")))
		{
			Check.Fail(nullptr, TEXT("add_notify needs either 'name' (named/skeleton notify) or 'notify_class' "
				"(class-based notify)"));
		}
		break;
	case EAnimationAction::RemoveNotify:
		// At least one of name (as text) or index (as a number) must be present; both together
		// also pass.
		if (!HasText(*Op, TEXT("name")) && !HasNumber(*Op, TEXT("index")))
		{
			Check.Fail(nullptr, TEXT("remove_notify needs either 'index' or 'name'"));
		}
		break;
	case EAnimationAction::SetAxis:
	{
		// A missing axis and any text other than x or y, in either case, give the same error;
		// name, min and max are still checked after it, so four problems can come back from one
		// operation.
		const FJsonValue* AxisValue = FindValue(*Op, TEXT("axis"));
		const FString Axis = ReadText(AxisValue);
		if (AxisValue == nullptr || !(EqualsCaseless(Axis, TEXT("x")) || EqualsCaseless(Axis, TEXT("y"))))
		{
			Check.Fail(TEXT("axis"), TEXT("'axis' must be 'x' or 'y'"));
		}
		Check.RequireText(TEXT("name"), Label);
		Check.RequireNumber(TEXT("min"), Label);
		Check.RequireNumber(TEXT("max"), Label);
		break;
	}
	// Only x is required for a sample; no other coordinate is checked here.
	case EAnimationAction::AddSample:
		Check.RequireText(TEXT("animation"), Label);
		Check.RequireNumber(TEXT("x"), Label);
		break;
	case EAnimationAction::EditSample:
		Check.RequireNumber(TEXT("index"), Label);
		Check.RequireNumber(TEXT("x"), Label);
		break;
	case EAnimationAction::RemoveSample:
		Check.RequireNumber(TEXT("index"), Label);
		break;
	}
	return Result;
}

FValidationResult FSorvanixValidation::ValidateStateMachine(const TSharedPtr<FJsonObject>& Args)
{
	return ValidateOperationBatch(Args, TEXT("blueprint"), TEXT("'blueprint' is required"),
		TEXT("'operations' array is required"), &FSorvanixValidation::ValidateStateMachineOperation);
}

FValidationResult FSorvanixValidation::ValidateStateMachineOperation(const TSharedPtr<FJsonObject>& Op, int32 Index)
{
	FValidationResult Result;
	FString Action;
	const int32 ActionIndex = FindOperationAction(Op, Index, TEXT("Operation is null"), StateMachineActions(),
		TEXT("Unknown action: '%s'"), Action, Result);
	if (ActionIndex == INDEX_NONE)
	{
		return Result;
	}

	const TCHAR* Label = *Action;
	FOperationChecker Check(Result, *Op, Index);
	switch (ToAction<EStateMachineAction>(ActionIndex))
	{
	case EStateMachineAction::Get:
		break;
	// The four add actions that create a named node share one rule: a non-empty name.
	case EStateMachineAction::AddStateMachine:
	case EStateMachineAction::AddState:
	case EStateMachineAction::AddConduit:
	case EStateMachineAction::AddStateAlias:
		Check.RequireText(TEXT("name"), Label);
		break;
	case EStateMachineAction::AddTransition:
		Check.RequireText(TEXT("from"), Label);
		Check.RequireText(TEXT("to"), Label);
		break;
	case EStateMachineAction::SetTransitionProperties:
	case EStateMachineAction::DeleteTransition:
		// A transition is named either directly or by both endpoints; from alone, as in
		// {"from":"Idle"}, is refused. The message repeats the action as the caller spelled it.
		if (!HasText(*Op, TEXT("transition")) && !(HasText(*Op, TEXT("from")) && HasText(*Op, TEXT("to"))))
		{
			Check.Fail(nullptr,
				FString::Printf(TEXT("%s needs either 'transition' (node name) or both 'from' and 'to'"), Label));
		}
		break;
	// Both act on an existing state named by the state key.
	case EStateMachineAction::SetEntryState:
	case EStateMachineAction::DeleteState:
		Check.RequireText(TEXT("state"), Label);
		break;
	// state names the existing node and new_name its replacement; both are checked even when the
	// first is missing.
	case EStateMachineAction::RenameState:
		Check.RequireText(TEXT("state"), Label);
		Check.RequireText(TEXT("new_name"), Label);
		break;
	}
	return Result;
}

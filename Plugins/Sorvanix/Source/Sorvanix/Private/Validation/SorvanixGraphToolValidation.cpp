// Argument validators of the Blueprint graph tools (read, write, edit, compile, insert, layout).

#include "Validation/SorvanixValidation.h"
#include "Validation/SorvanixValidationRules.h"

using namespace SorvanixValidationRules;

namespace
{
	// Word set of the edit_blueprint actions. ValidateEditOperation switches on the position Find
	// returns, so the order here (connect 0 through delete_node 5) must stay in step with its case
	// labels. A word appended after delete_node would be checked by that switch's default branch,
	// the delete_node rules.
	const FCaselessWordSet& EditActions()
	{
		static const FCaselessWordSet Words{TEXT("connect"), TEXT("disconnect"), TEXT("set_pin_default"),
			TEXT("set_node_property"), TEXT("set_pin_visibility"), TEXT("delete_node")};
		return Words;
	}
}

FValidationResult FSorvanixValidation::ValidateReadBlueprint(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	// When the null check reports a rejection, its result goes back before any later check
	// dereferences Args.
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	// Built once and shared by later calls. An absent 'mode' passes, and a given one must be one
	// of these three words.
	static const FCaselessWordSet Modes{TEXT("describe"), TEXT("t3d"), TEXT("overview")};
	RequireText(*Args, TEXT("blueprint"), TEXT("'blueprint' is required and must be non-empty"), Result);
	RequireWordIfPresent(*Args, TEXT("mode"), Modes, TEXT("'mode' must be 'describe', 't3d', or 'overview'"), Result);
	// Lower bound 0 and no upper bound. 'offset' and 'limit' are each checked only when present,
	// and every check above adds its own error, so one call can report several bad fields.
	CheckNumberIfPresent(*Args, TEXT("offset"), 0.0, NoUpperBound, TEXT("'offset' must be a non-negative integer"),
		TEXT("'offset' must be a non-negative integer"), Result);
	CheckNumberIfPresent(*Args, TEXT("limit"), 0.0, NoUpperBound,
		TEXT("'limit' must be a non-negative integer (0 = use default)"),
		TEXT("'limit' must be a non-negative integer (0 = use default)"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateWriteBlueprint(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	// Only non-empty text is required for both keys; the T3D content itself is not parsed here.
	RequireText(*Args, TEXT("blueprint"), TEXT("'blueprint' is required and must be non-empty"), Result);
	RequireText(*Args, TEXT("t3d"), TEXT("'t3d' is required and must be non-empty"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateCompileBlueprint(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	RequireText(*Args, TEXT("blueprint"), TEXT("'blueprint' is required and must be non-empty"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateEditBlueprint(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	// 'blueprint' errors do not stop the 'operations' checks that follow, so both can be reported
	// together.
	RequireText(*Args, TEXT("blueprint"), TEXT("'blueprint' is required and must be non-empty"), Result);

	const TArray<TSharedPtr<FJsonValue>>* Operations = ReadArray(FindValue(*Args, TEXT("operations")));
	// A null result from ReadArray is reported as a missing array, whatever its cause.
	if (Operations == nullptr)
	{
		Result.AddError(TEXT("operations"), TEXT("'operations' array is required"));
		return Result;
	}
	// An empty array stops here with a single error, as there is nothing to check per element.
	if (Operations->Num() == 0)
	{
		Result.AddError(TEXT("operations"), TEXT("'operations' array must not be empty"));
		return Result;
	}
	for (int32 Index = 0; Index < Operations->Num(); ++Index)
	{
		// An element that is not an object gets one error under its indexed field and skips the
		// per-action checks, which need an object. The loop goes on so later elements are still
		// reported.
		const TSharedPtr<FJsonObject> Operation = ElementAsObject((*Operations)[Index]);
		if (!Operation.IsValid())
		{
			Result.AddError(ElementField(TEXT("operations"), Index), TEXT("operation must be a JSON object"));
			continue;
		}
		// Each operation is validated into its own result and merged only when it failed, so
		// errors stay in operation order.
		FValidationResult OperationResult = ValidateEditOperation(Operation, Index);
		if (!OperationResult.bIsValid)
		{
			Result.Append(MoveTemp(OperationResult));
		}
	}
	return Result;
}

FValidationResult FSorvanixValidation::ValidateEditOperation(const TSharedPtr<FJsonObject>& Operation, int32 Index)
{
	FValidationResult Result;
	// A null operation gets one error under its indexed field and nothing else is checked.
	if (!Operation.IsValid())
	{
		Result.AddError(ElementField(TEXT("operations"), Index), TEXT("Operation is null"));
		return Result;
	}
	const FJsonValue* ActionValue = FindValue(*Operation, TEXT("action"));
	// A missing 'action' and an unknown one are reported apart, and either stops before any field
	// check.
	if (ActionValue == nullptr)
	{
		Result.AddError(ElementField(TEXT("operations"), Index, TEXT("action")), TEXT("'action' is required"));
		return Result;
	}
	const FString Action = ReadText(ActionValue);
	const int32 ActionIndex = EditActions().Find(Action);
	if (ActionIndex == INDEX_NONE)
	{
		// The message echoes the action text, so {"action":"link"} is reported as "Unknown action
		// 'link'" followed by the list of valid words.
		Result.AddError(ElementField(TEXT("operations"), Index, TEXT("action")), FString::Printf(
			TEXT("Unknown action '%s'. Must be one of: connect, disconnect, set_pin_default, set_node_property, "
				"set_pin_visibility, delete_node"), *Action));
		return Result;
	}

	// The checker writes its errors into Result for this operation's index.
	FOperationChecker Check(Result, *Operation, Index);
	switch (ActionIndex)
	{
	// Case labels are positions in EditActions(). connect and disconnect need the same four
	// endpoint fields.
	case 0: // connect
	case 1: // disconnect
		Check.RequireText(TEXT("source_node"), TEXT("connect/disconnect"));
		Check.RequireText(TEXT("source_pin"), TEXT("connect/disconnect"));
		Check.RequireText(TEXT("target_node"), TEXT("connect/disconnect"));
		Check.RequireText(TEXT("target_pin"), TEXT("connect/disconnect"));
		break;
	case 2: // set_pin_default
		Check.RequireText(TEXT("node"), TEXT("set_pin_default"));
		Check.RequireText(TEXT("pin"), TEXT("set_pin_default"));
		// 'value' is only required to be present, not to be text.
		Check.RequirePresent(TEXT("value"), TEXT("set_pin_default"));
		break;
	case 3: // set_node_property
		Check.RequireText(TEXT("node"), TEXT("set_node_property"));
		Check.RequireText(TEXT("property"), TEXT("set_node_property"));
		Check.RequirePresent(TEXT("value"), TEXT("set_node_property"));
		break;
	case 4: // set_pin_visibility
		Check.RequireText(TEXT("node"), TEXT("set_pin_visibility"));
		Check.RequireText(TEXT("property"), TEXT("set_pin_visibility"));
		// Only the presence of 'visible' is checked, not its JSON kind.
		if (!IsPresent(*Operation, TEXT("visible")))
		{
			Check.Fail(TEXT("visible"), TEXT("'visible' (bool) is required for set_pin_visibility"));
		}
		break;
	// Find returned an index below six and 0 through 4 are handled above, so only delete_node (5)
	// arrives here.
	default: // delete_node
		Check.RequireText(TEXT("node"), TEXT("delete_node"));
		break;
	}
	return Result;
}

FValidationResult FSorvanixValidation::ValidateInsertNode(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	// Both required keys are checked before the wiring objects, and their errors do not stop the
	// loop below.
	RequireText(*Args, TEXT("blueprint"), TEXT("'blueprint' is required and must be non-empty"), Result);
	RequireText(*Args, TEXT("node"), TEXT("'node' is required and must be non-empty (the node's menu name)"), Result);

	// A wiring object may name a node without a pin, or nothing at all (an unwired insertion), but a pin
	// without its node cannot be wired.
	for (const TCHAR* SpecKey : {TEXT("connect_from"), TEXT("connect_to")})
	{
		const FJsonValue* SpecValue = FindValue(*Args, SpecKey);
		const TSharedPtr<FJsonObject>* Spec = nullptr;
		// An absent key and an explicit JSON null both mean no wiring on that side.
		if (SpecValue == nullptr || SpecValue->IsNull())
		{
			continue;
		}
		if (!SpecValue->TryGetObject(Spec) || Spec == nullptr || !Spec->IsValid())
		{
			// Any other kind would reach the tool as an empty object and wire nothing without a word.
			Result.AddError(SpecKey, FString::Printf(TEXT("'%s' must be an object like {\"node\": \"<existing node name>\", \"pin\": \"<pin name>\"}"), SpecKey));
			continue;
		}
		// Example: {"pin":"Exec"} has pin text but no node text, so it falls through to the error,
		// while {"node":"A"} and {} both continue.
		if (HasText(**Spec, TEXT("node")) || !HasText(**Spec, TEXT("pin")))
		{
			continue;
		}
		Result.AddError(SpecKey, FString::Printf(TEXT("'%s.pin' was given but '%s.node' is empty — name the existing "
			"node to wire, or omit both to insert unwired"), SpecKey, SpecKey));
	}
	return Result;
}

FValidationResult FSorvanixValidation::ValidateLayoutGraph(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	RequireText(*Args, TEXT("blueprint"), TEXT("'blueprint' is required and must be non-empty"), Result);

	// 'nodes' is optional. Without it, only the blueprint check applies.
	const FJsonValue* NodesValue = FindValue(*Args, TEXT("nodes"));
	if (NodesValue == nullptr)
	{
		return Result;
	}
	const TArray<TSharedPtr<FJsonValue>>* Nodes = ReadArray(NodesValue);
	// A 'nodes' value that cannot be read as an array gets one error and no element checks.
	if (Nodes == nullptr)
	{
		Result.AddError(TEXT("nodes"), TEXT("'nodes' must be an array of node names"));
		return Result;
	}
	// Every element is checked, so each one whose text reads empty gets its own indexed error.
	for (int32 Index = 0; Index < Nodes->Num(); ++Index)
	{
		if (ReadText((*Nodes)[Index].Get()).IsEmpty())
		{
			Result.AddError(ElementField(TEXT("nodes"), Index), TEXT("node name must be a non-empty string"));
		}
	}
	return Result;
}

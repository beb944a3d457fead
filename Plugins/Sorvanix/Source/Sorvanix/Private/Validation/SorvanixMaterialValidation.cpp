// Argument validators of the material tools.

#include "Validation/SorvanixValidation.h"
#include "Validation/SorvanixValidationRules.h"

using namespace SorvanixValidationRules;

namespace
{
	// Word set of the edit_material actions. ValidateMaterialEditOperation's case labels are
	// positions here (connect 0, disconnect 1, set_property 2, delete_node 3), so the order must
	// stay in step. Any word added later would be checked by its default branch as delete_node.
	const FCaselessWordSet& MaterialEditActions()
	{
		static const FCaselessWordSet Words{TEXT("connect"), TEXT("disconnect"), TEXT("set_property"),
			TEXT("delete_node")};
		return Words;
	}
}

FValidationResult FSorvanixValidation::ValidateReadMaterial(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	// Returns before any check dereferences Args when the null check rejects them.
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	// Only two modes are accepted here, and this tool has no paging fields.
	static const FCaselessWordSet Modes{TEXT("describe"), TEXT("overview")};
	RequireText(*Args, TEXT("material"), TEXT("'material' is required and must be non-empty"), Result);
	RequireWordIfPresent(*Args, TEXT("mode"), Modes, TEXT("'mode' must be 'describe' or 'overview'"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateCompileMaterial(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	RequireText(*Args, TEXT("material"), TEXT("'material' is required and must be non-empty"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateCreateMaterialExpression(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	RequireText(*Args, TEXT("material"), TEXT("'material' is required and must be non-empty"), Result);
	// Only non-empty text is required for 'node'; whether it names a real expression type is not
	// checked here.
	RequireText(*Args, TEXT("node"), TEXT("'node' (expression type, e.g. \"Multiply\") is required"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateEditMaterial(const TSharedPtr<FJsonObject>& Args)
{
	// Hands the batch shape to ValidateOperationBatch: the 'material' key with its message, the
	// message for a bad 'operations' array, and ValidateMaterialEditOperation as the check run on
	// each operation with its index.
	return ValidateOperationBatch(Args, TEXT("material"), TEXT("'material' is required and must be non-empty"),
		TEXT("'operations' must be a non-empty array"), &FSorvanixValidation::ValidateMaterialEditOperation);
}

FValidationResult FSorvanixValidation::ValidateMaterialEditOperation(const TSharedPtr<FJsonObject>& Op, int32 Index)
{
	FValidationResult Result;
	FString Action;
	// FindOperationAction is given the messages for a non-object operation and an unknown action.
	// On INDEX_NONE the reason is already in Result; otherwise Action holds the action text.
	const int32 ActionIndex = FindOperationAction(Op, Index, TEXT("operation must be an object"),
		MaterialEditActions(), TEXT("unknown action '%s' (expected connect, disconnect, set_property, delete_node)"),
		Action, Result);
	if (ActionIndex == INDEX_NONE)
	{
		return Result;
	}

	FOperationChecker Check(Result, *Op, Index);
	// A target is either 'to_property' or 'to_node' with text. 'to_input' is not itself required,
	// so a connect with only 'to_node' passes here.
	const bool bHasTarget = HasText(*Op, TEXT("to_property")) || HasText(*Op, TEXT("to_node"));
	switch (ActionIndex)
	{
	// Case labels are positions in MaterialEditActions().
	case 0: // connect
		if (!HasText(*Op, TEXT("from_node")))
		{
			Check.Fail(TEXT("from_node"), TEXT("'from_node' is required for connect"));
		}
		if (!bHasTarget)
		{
			// Fails with no single field, since the rule spans two alternative keys.
			Check.Fail(nullptr, TEXT("connect needs either 'to_node' (+'to_input') or 'to_property'"));
		}
		break;
	// disconnect asks only for a target; 'from_node' is not required.
	case 1: // disconnect
		if (!bHasTarget)
		{
			Check.Fail(nullptr, TEXT("disconnect needs either 'to_node' (+'to_input') or 'to_property'"));
		}
		break;
	case 2: // set_property
		Check.RequireText(TEXT("node"), TEXT("set_property"));
		Check.RequireText(TEXT("property"), TEXT("set_property"));
		// 'value' only has to be present, in any JSON kind.
		Check.RequirePresent(TEXT("value"), TEXT("set_property"));
		break;
	default: // delete_node
		Check.RequireText(TEXT("node"), TEXT("delete_node"));
		break;
	}
	return Result;
}

FValidationResult FSorvanixValidation::ValidateCreateMaterialInstance(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	RequireText(*Args, TEXT("name"), TEXT("'name' is required and must be non-empty"), Result);
	// 'name' goes through both the required-text check and the new-asset text check, and may
	// collect an error from each.
	CheckNewAssetText(*Args, TEXT("name"), Result);
	// The first message covers a missing 'path', the second a given path that IsGamePath rejects,
	// such as one under /Engine/.
	RequireTextMatching(*Args, TEXT("path"), &IsGamePath,
		TEXT("'path' (destination folder under /Game/) is required"), TEXT("'path' must be under /Game/"), Result);
	CheckNewAssetText(*Args, TEXT("path"), Result);
	// 'parent' only needs text; it is not path-checked like 'path'.
	RequireText(*Args, TEXT("parent"), TEXT("'parent' (material to inherit from) is required"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateSetMaterialInstanceParameter(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	RequireText(*Args, TEXT("instance"), TEXT("'instance' is required and must be non-empty"), Result);

	const TArray<TSharedPtr<FJsonValue>>* Parameters = ReadArray(FindValue(*Args, TEXT("parameters")));
	// A missing 'parameters', a non-array one and an empty array all get the same single error and
	// stop.
	if (Parameters == nullptr || Parameters->Num() == 0)
	{
		Result.AddError(TEXT("parameters"), TEXT("'parameters' must be a non-empty array"));
		return Result;
	}
	// Built once. The 'type' of each parameter must be one of these four words.
	static const FCaselessWordSet Types{TEXT("scalar"), TEXT("vector"), TEXT("texture"), TEXT("switch")};
	// Each element is checked on all three fields independently, so one bad element can add up to
	// three indexed errors.
	for (int32 Index = 0; Index < Parameters->Num(); ++Index)
	{
		const TSharedPtr<FJsonObject> Parameter = ElementAsObject((*Parameters)[Index]);
		if (!Parameter.IsValid())
		{
			Result.AddError(ElementField(TEXT("parameters"), Index), TEXT("must be an object"));
			continue;
		}
		if (!Types.Contains(ReadText(*Parameter, TEXT("type"))))
		{
			Result.AddError(ElementField(TEXT("parameters"), Index, TEXT("type")),
				TEXT("'type' must be scalar, vector, texture, or switch"));
		}
		if (!HasText(*Parameter, TEXT("name")))
		{
			Result.AddError(ElementField(TEXT("parameters"), Index, TEXT("name")), TEXT("'name' is required"));
		}
		// 'value' only has to be present, whatever the type.
		if (!IsPresent(*Parameter, TEXT("value")))
		{
			Result.AddError(ElementField(TEXT("parameters"), Index, TEXT("value")), TEXT("'value' is required"));
		}
	}
	return Result;
}

FValidationResult FSorvanixValidation::ValidateManageMaterial(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	RequireText(*Args, TEXT("material"), TEXT("'material' is required and must be non-empty"), Result);
	// At least one of the four settings must be present; their values are not checked here. A call
	// naming only 'material' fails under the 'arguments' field.
	if (!IsPresent(*Args, TEXT("blend_mode")) && !IsPresent(*Args, TEXT("shading_model"))
		&& !IsPresent(*Args, TEXT("domain")) && !IsPresent(*Args, TEXT("two_sided")))
	{
		Result.AddError(TEXT("arguments"),
			TEXT("provide at least one setting: blend_mode, shading_model, domain, or two_sided"));
	}
	return Result;
}

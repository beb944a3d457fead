// Argument validators of the asset, search, inspection, source and log tools.

#include "Validation/SorvanixValidation.h"
#include "Validation/SorvanixValidationRules.h"

using namespace SorvanixValidationRules;

namespace
{
	/** A required "/Game/" path; a refused one is told what is wrong with it. */
	void RequireGamePath(const FJsonObject& Object, const TCHAR* Key, FValidationResult& Result)
	{
		// A missing key and an empty string give the same message; only a non-empty text reaches
		// IsGamePath, so each key gets at most one error here.
		const FString Text = ReadText(Object, Key);
		if (Text.IsEmpty())
		{
			Result.AddError(Key, FString::Printf(TEXT("'%s' is required and must be non-empty"), Key));
		}
		else if (!FSorvanixValidation::IsGamePath(Text))
		{
			Result.AddError(Key, FSorvanixValidation::DescribeGamePathProblem(Key, Text));
		}
	}

	// The order of the creatable kinds is the order of the refusal message; the skeleton-bound kinds
	// are the last seven.
	enum class EAssetKind : int32
	{
		// FirstSkeletonBound is 7, the index of AnimMontage in CreatableAssetKinds, so every found
		// index from 7 to 13 is skeleton-bound; the kinds after it are named only in the word
		// list.
		Blueprint, WidgetBlueprint, UserDefinedStruct, UserDefinedEnum, Material, MaterialFunction, AnimBlueprint,
		FirstSkeletonBound
	};

	const FCaselessWordSet& CreatableAssetKinds()
	{
		// The position of each word is the value ValidateCreateAsset compares against EAssetKind,
		// and the refusal message there lists the same fourteen names; all three must change
		// together.
		static const FCaselessWordSet Words{TEXT("Blueprint"), TEXT("WidgetBlueprint"), TEXT("UserDefinedStruct"),
			TEXT("UserDefinedEnum"), TEXT("Material"), TEXT("MaterialFunction"), TEXT("AnimBlueprint"),
			TEXT("AnimMontage"), TEXT("AnimComposite"), TEXT("BlendSpace"), TEXT("BlendSpace1D"),
			TEXT("AimOffsetBlendSpace"), TEXT("AimOffsetBlendSpace1D"), TEXT("AnimSequence")};
		return Words;
	}

	// Converted from the AssetActions index, so both lists keep the same order.
	enum class EAssetAction : int32
	{
		Duplicate, Rename, Move, Delete, Save
	};

	const FCaselessWordSet& AssetActions()
	{
		static const FCaselessWordSet Words{TEXT("duplicate"), TEXT("rename"), TEXT("move"), TEXT("delete"),
			TEXT("save")};
		return Words;
	}

	// Any of these is accepted as class_filter; the refusal message in ValidateSearchAssets spells
	// out the same list and must follow it.
	const FCaselessWordSet& SearchClassNames()
	{
		static const FCaselessWordSet Words{TEXT("Blueprint"), TEXT("WidgetBlueprint"), TEXT("AnimBlueprint"),
			TEXT("UserDefinedStruct"), TEXT("UserDefinedEnum"), TEXT("DataTable"), TEXT("Material"),
			TEXT("MaterialInstance"), TEXT("MaterialInstanceConstant"), TEXT("Texture2D"), TEXT("StaticMesh"),
			TEXT("SkeletalMesh"), TEXT("SoundWave"), TEXT("World"), TEXT("ParticleSystem"), TEXT("NiagaraSystem"),
			TEXT("NiagaraEmitter"), TEXT("AnimSequence"), TEXT("AnimMontage"), TEXT("AnimComposite"),
			TEXT("BlendSpace"), TEXT("BlendSpace1D"), TEXT("AimOffsetBlendSpace"), TEXT("AimOffsetBlendSpace1D"),
			TEXT("Skeleton")};
		return Words;
	}
}

// Assets

namespace
{
	// Checks each element of fields: an object with a non-empty name not seen before and a
	// non-empty type.
	void CheckStructFields(const FJsonObject& Args, FValidationResult& Result)
	{
		const TArray<TSharedPtr<FJsonValue>>* Fields = ReadArray(FindValue(Args, TEXT("fields")));
		// When no array is read for fields nothing is checked and no error is added; whether
		// fields is required is not decided here.
		if (Fields == nullptr)
		{
			return;
		}
		// The set holds views of the names, which this array keeps alive for the call.
		TArray<FString> Names;
		Names.Reserve(Fields->Num());
		FCaselessWordSet Seen;
		Seen.Reserve(Fields->Num());
		for (int32 Index = 0; Index < Fields->Num(); ++Index)
		{
			const TSharedPtr<FJsonObject> Field = ElementAsObject((*Fields)[Index]);
			// An element that is not an object gets one error and none of its own field checks.
			if (!Field.IsValid())
			{
				Result.AddError(ElementField(TEXT("fields"), Index), TEXT("Field must be a JSON object"));
				continue;
			}
			FString Name = ReadText(*Field, TEXT("name"));
			if (Name.IsEmpty())
			{
				// A missing name is reported but type is still checked below, so one element can
				// carry both errors.
				Result.AddError(ElementField(TEXT("fields"), Index, TEXT("name")), TEXT("'name' is required for each field"));
			}
			else
			{
				// The name is added to Seen even when it is a repeat, so every later copy is
				// reported: for names a, b, a, a the errors fall at indices 2 and 3.
				if (Seen.Find(Name) != INDEX_NONE)
				{
					Result.AddError(ElementField(TEXT("fields"), Index, TEXT("name")),
						FString::Printf(TEXT("Duplicate field name: '%s'"), *Name));
				}
				// Add returns the new index; Kept refers to the string stored in Names, whose
				// characters the set's view points at, not to the moved-from local.
				const FString& Kept = Names[Names.Add(MoveTemp(Name))];
				Seen.Add(*Kept, Kept.Len());
			}
			if (!HasText(*Field, TEXT("type")))
			{
				Result.AddError(ElementField(TEXT("fields"), Index, TEXT("type")), TEXT("'type' is required for each field"));
			}
		}
	}

	void CheckEnumEntries(const FJsonObject& Args, FValidationResult& Result)
	{
		// Same scheme as CheckStructFields, but the elements are plain strings rather than
		// objects, and a missing array adds no error.
		const TArray<TSharedPtr<FJsonValue>>* Entries = ReadArray(FindValue(Args, TEXT("entries")));
		if (Entries == nullptr)
		{
			return;
		}
		TArray<FString> Texts;
		Texts.Reserve(Entries->Num());
		FCaselessWordSet Seen;
		Seen.Reserve(Entries->Num());
		for (int32 Index = 0; Index < Entries->Num(); ++Index)
		{
			FString Text = ReadText((*Entries)[Index].Get());
			// An empty entry gets only the non-empty error, never the duplicate one, since the
			// else branch is skipped.
			if (Text.IsEmpty())
			{
				Result.AddError(ElementField(TEXT("entries"), Index), TEXT("Entry must be a non-empty string"));
			}
			else if (Seen.Find(Text) != INDEX_NONE)
			{
				Result.AddError(ElementField(TEXT("entries"), Index),
					FString::Printf(TEXT("Duplicate entry: '%s'"), *Text));
			}
			const FString& Kept = Texts[Texts.Add(MoveTemp(Text))];
			Seen.Add(*Kept, Kept.Len());
		}
	}
}

FValidationResult FSorvanixValidation::ValidateCreateAsset(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	// Returns at once when the arguments object is refused, before any key is read from it.
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}

	const FString AssetType = ReadText(*Args, TEXT("asset_type"));
	// Looked up before the empty test: an empty type gives Kind INDEX_NONE (-1), which matches no
	// branch below, so only the required error is reported for it.
	const int32 Kind = CreatableAssetKinds().Find(AssetType);
	if (AssetType.IsEmpty())
	{
		Result.AddError(TEXT("asset_type"), TEXT("'asset_type' is required"));
	}
	else if (Kind == INDEX_NONE)
	{
		Result.AddError(TEXT("asset_type"), TEXT("'asset_type' must be one of: Blueprint, WidgetBlueprint, "
			"UserDefinedStruct, UserDefinedEnum, Material, MaterialFunction, AnimBlueprint, AnimMontage, AnimComposite, "
			"BlendSpace, BlendSpace1D, AimOffsetBlendSpace, AimOffsetBlendSpace1D, AnimSequence"));
	}

	RequireTextMatching(*Args, TEXT("name"), &IsValidIdentifier, TEXT("'name' is required and must be non-empty"),
		TEXT("'name' must start with a letter or underscore and contain only alphanumeric "
			"characters or underscores"), Result);
	// Runs even when the identifier check above failed, so its errors add to those for the same
	// key.
	CheckNewAssetText(*Args, TEXT("name"), Result);

	RequireGamePath(*Args, TEXT("path"), Result);
	CheckNewAssetText(*Args, TEXT("path"), Result);

	// At most one kind-specific rule applies; an unknown or empty type skips them all.
	if (Kind == int32(EAssetKind::Blueprint))
	{
		// blueprint_type is optional; when given it must be one of these four words.
		static const FCaselessWordSet BlueprintTypes{TEXT("normal"), TEXT("interface"), TEXT("function_library"),
			TEXT("macro_library")};
		RequireWordIfPresent(*Args, TEXT("blueprint_type"), BlueprintTypes,
			TEXT("'blueprint_type' must be 'normal', 'interface', 'function_library', or 'macro_library'"), Result);
	}
	else if (Kind == int32(EAssetKind::UserDefinedStruct))
	{
		CheckStructFields(*Args, Result);
	}
	else if (Kind == int32(EAssetKind::UserDefinedEnum))
	{
		CheckEnumEntries(*Args, Result);
	}
	else if (Kind == int32(EAssetKind::AnimBlueprint))
	{
		bool bTemplate = false;
		const FJsonValue* Template = FindValue(*Args, TEXT("template"));
		// The skeleton may be left out only when template is present, reads as a boolean and is
		// true; a template of false, or one that does not read as a boolean, still needs it.
		if ((Template == nullptr || !Template->TryGetBool(bTemplate) || !bTemplate) && !HasText(*Args, TEXT("skeleton")))
		{
			Result.AddError(TEXT("skeleton"),
				TEXT("'skeleton' (path to a USkeleton) is required for AnimBlueprint unless 'template' is true"));
		}
	}
	else if (Kind >= int32(EAssetKind::FirstSkeletonBound) && !HasText(*Args, TEXT("skeleton")))
	{
		Result.AddError(TEXT("skeleton"),
			FString::Printf(TEXT("'skeleton' (path to a USkeleton) is required for %s"), *AssetType));
	}
	return Result;
}

FValidationResult FSorvanixValidation::ValidateManageAsset(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}

	const FString Action = ReadText(*Args, TEXT("action"));
	// An empty or unknown action ends validation at once, so asset_path is not checked for it.
	if (Action.IsEmpty())
	{
		Result.AddError(TEXT("action"), TEXT("'action' is required"));
		return Result;
	}
	const int32 ActionIndex = AssetActions().Find(Action);
	if (ActionIndex == INDEX_NONE)
	{
		Result.AddError(TEXT("action"), TEXT("'action' must be 'duplicate', 'rename', 'move', 'delete', or 'save'"));
		return Result;
	}

	// Every action, delete and save included, needs a valid /Game/ path to the asset.
	RequireGamePath(*Args, TEXT("asset_path"), Result);

	const EAssetAction AssetAction = ToAction<EAssetAction>(ActionIndex);
	// duplicate passes through both blocks below: it needs new_name, and new_path only when given.
	if (AssetAction == EAssetAction::Duplicate || AssetAction == EAssetAction::Rename)
	{
		const FString NewName = ReadText(*Args, TEXT("new_name"));
		if (NewName.IsEmpty())
		{
			Result.AddError(TEXT("new_name"), FString::Printf(TEXT("'new_name' is required for %s"), *Action));
		}
		else if (!IsValidIdentifier(NewName))
		{
			Result.AddError(TEXT("new_name"), TEXT("'new_name' must start with a letter or underscore and contain only "
				"alphanumeric characters or underscores"));
		}
		// Runs even when new_name was missing or refused, so its errors add to those above.
		CheckNewAssetText(*Args, TEXT("new_name"), Result);
	}
	if (AssetAction == EAssetAction::Move || AssetAction == EAssetAction::Duplicate)
	{
		const FString NewPath = ReadText(*Args, TEXT("new_path"));
		if (NewPath.IsEmpty())
		{
			// An empty new_path is an error only for move; a duplicate without one is accepted
			// here.
			if (AssetAction == EAssetAction::Move)
			{
				Result.AddError(TEXT("new_path"), TEXT("'new_path' is required for move"));
			}
		}
		else if (!IsGamePath(NewPath))
		{
			Result.AddError(TEXT("new_path"), DescribeGamePathProblem(TEXT("new_path"), NewPath));
		}
		CheckNewAssetText(*Args, TEXT("new_path"), Result);
	}
	return Result;
}

// -------------------------------------------------------------------------------------------------
// Search and inspection

FValidationResult FSorvanixValidation::ValidateSearchAssets(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	const bool bHasQuery = HasText(*Args, TEXT("query"));
	const FString ClassFilter = ReadText(*Args, TEXT("class_filter"));
	const FString Path = ReadText(*Args, TEXT("path"));
	const bool bHasClassFilter = !ClassFilter.IsEmpty();

	// The error is filed under the key search, which names no single argument, because any one of
	// the three would satisfy it.
	if (!bHasQuery && !bHasClassFilter && Path.IsEmpty())
	{
		Result.AddError(TEXT("search"), TEXT("At least one of 'query', 'class_filter', or 'path' must be provided"));
	}
	// An unknown filter with parent_class also set gets two errors, this one and the parent_class
	// one below, since that test only asks whether the filter is Blueprint.
	if (bHasClassFilter && !SearchClassNames().Contains(ClassFilter))
	{
		Result.AddError(TEXT("class_filter"), FString::Printf(TEXT("Unknown class_filter '%s'. Use: Blueprint, "
			"WidgetBlueprint, AnimBlueprint, UserDefinedStruct, UserDefinedEnum, DataTable, Material, MaterialInstance, "
			"MaterialInstanceConstant, Texture2D, StaticMesh, SkeletalMesh, SoundWave, World, ParticleSystem, "
			"NiagaraSystem, NiagaraEmitter, AnimSequence, AnimMontage, AnimComposite, BlendSpace, BlendSpace1D, "
			"AimOffsetBlendSpace, AimOffsetBlendSpace1D, Skeleton"), *ClassFilter));
	}
	if (!Path.IsEmpty() && !IsGamePath(Path))
	{
		Result.AddError(TEXT("path"), DescribeGamePathProblem(TEXT("path"), Path));
	}
	// limit is optional; per the message 0 means the default, so the accepted range is 0 through
	// 200.
	CheckNumberIfPresent(*Args, TEXT("limit"), 0.0, 200.0, TEXT("'limit' must be a number"),
		TEXT("'limit' must be between 0 and 200 (0 = use default)"), Result);
	// Without any class_filter, parent_class is not refused; it is refused only next to a filter
	// other than Blueprint, compared without case.
	if (bHasClassFilter && HasText(*Args, TEXT("parent_class")) && !EqualsCaseless(ClassFilter, TEXT("Blueprint")))
	{
		Result.AddError(TEXT("parent_class"), TEXT("'parent_class' filter is only valid when class_filter is 'Blueprint'"));
	}
	return Result;
}

FValidationResult FSorvanixValidation::ValidateSearchNodes(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	RequireText(*Args, TEXT("query"), TEXT("'query' is required and must be non-empty"), Result);
	// The range here, 0 to 100, is narrower than the 0 to 200 of the asset search.
	CheckNumberIfPresent(*Args, TEXT("limit"), 0.0, 100.0, TEXT("'limit' must be a number"),
		TEXT("'limit' must be between 0 and 100 (0 = use default)"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateGetReferences(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	// asset_path must be a /Game/ path; direction and limit are optional.
	RequireGamePath(*Args, TEXT("asset_path"), Result);
	static const FCaselessWordSet Directions{TEXT("dependencies"), TEXT("referencers"), TEXT("both")};
	RequireWordIfPresent(*Args, TEXT("direction"), Directions,
		TEXT("'direction' must be 'dependencies', 'referencers', or 'both'"), Result);
	CheckNumberIfPresent(*Args, TEXT("limit"), 0.0, 200.0, TEXT("'limit' must be a number"),
		TEXT("'limit' must be between 0 and 200 (0 = use default)"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateInspectClass(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	// class_name needs only to be non-empty text; it is not checked against any list here.
	RequireText(*Args, TEXT("class_name"), TEXT("'class_name' is required and must be non-empty"), Result);
	static const FCaselessWordSet Filters{TEXT("all"), TEXT("properties"), TEXT("functions")};
	RequireWordIfPresent(*Args, TEXT("filter"), Filters, TEXT("'filter' must be 'all', 'properties', or 'functions'"),
		Result);
	CheckNumberIfPresent(*Args, TEXT("limit"), 0.0, 100.0, TEXT("'limit' must be a number"),
		TEXT("'limit' must be between 0 and 100 (0 = use default)"), Result);
	return Result;
}

// -------------------------------------------------------------------------------------------------
// Source and logs

FValidationResult FSorvanixValidation::ValidateReadSource(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	enum EMode
	{
		Find,
		Outline,
		Raw
	};
	static const FCaselessWordSet Modes{TEXT("find"), TEXT("outline"), TEXT("raw")};
	static const FCaselessWordSet Scopes{TEXT("project"), TEXT("engine"), TEXT("plugins")};

	const FJsonValue* ModeValue = FindValue(*Args, TEXT("mode"));
	// An absent mode counts as outline; a mode that is present but not one of the three words
	// stops validation with that single error.
	const int32 Mode = ModeValue != nullptr ? Modes.Find(ReadText(ModeValue)) : int32(Outline);
	if (Mode == INDEX_NONE)
	{
		Result.AddError(TEXT("mode"), TEXT("'mode' must be 'find', 'outline', or 'raw'"));
		return Result;
	}

	const FJsonValue* ScopeValue = FindValue(*Args, TEXT("scope"));
	// Mode is the word's index, which the local EMode order matches: find 0, outline 1, raw 2.
	if (Mode == Find)
	{
		const FString Pattern = ReadText(*Args, TEXT("pattern"));
		if (Pattern.IsEmpty())
		{
			Result.AddError(TEXT("pattern"), TEXT("'pattern' is required for find mode"));
		}
		else if (ScopeValue != nullptr && EqualsCaseless(ReadText(ScopeValue), TEXT("engine")) && Pattern.Len() < 4)
		{
			Result.AddError(TEXT("pattern"), TEXT("'pattern' must be at least 4 characters for engine scope"));
		}
	}
	else
	{
		const FString File = ReadText(*Args, TEXT("file"));
		if (File.IsEmpty())
		{
			Result.AddError(TEXT("file"), TEXT("'file' is required for outline/raw modes"));
		}
		else if (File.Contains(TEXT("..")))
		{
			Result.AddError(TEXT("file"), TEXT("'file' must not contain '..'"));
		}
	}
	// Checked in every mode, apart from the pattern length test above, which reads the same scope
	// value.
	if (ScopeValue != nullptr && !Scopes.Contains(ReadText(ScopeValue)))
	{
		Result.AddError(TEXT("scope"), TEXT("'scope' must be 'project', 'engine', or 'plugins'"));
	}
	CheckNumberIfPresent(*Args, TEXT("limit"), 0.0, 500.0, TEXT("'limit' must be a number"),
		TEXT("'limit' must be between 0 and 500 (0 = use default)"), Result);
	// offset has no upper limit, only the lower one of 0.
	CheckNumberIfPresent(*Args, TEXT("offset"), 0.0, NoUpperBound, TEXT("'offset' must be a number"),
		TEXT("'offset' must be non-negative"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateReadLogs(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	// Unlike the other validators here, a null arguments object passes with no error, since the
	// only argument read here is optional.
	if (!Args.IsValid())
	{
		return Result;
	}
	static const FCaselessWordSet Levels{TEXT("error"), TEXT("warning"), TEXT("display"), TEXT("all"), TEXT("verbose")};
	RequireWordIfPresent(*Args, TEXT("level"), Levels,
		TEXT("'level' must be one of: error, warning, display, all, verbose"), Result);
	return Result;
}

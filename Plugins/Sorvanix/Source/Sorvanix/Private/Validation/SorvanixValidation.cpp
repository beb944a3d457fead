#include "Validation/SorvanixValidation.h"

#include "Dom/JsonValue.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <initializer_list>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace
{
	// ---------------------------------------------------------------------------------------------
	// Caseless words. Letter case is folded for ASCII only, so the outcome never depends on the
	// process locale or on how the string type folds other scripts.

	inline TCHAR FoldAscii(TCHAR C)
	{
		return (C >= TEXT('A') && C <= TEXT('Z')) ? TCHAR(C - TEXT('A') + TEXT('a')) : C;
	}

	bool EqualsCaseless(const TCHAR* A, int32 LenA, const TCHAR* B, int32 LenB)
	{
		if (LenA != LenB)
		{
			return false;
		}
		for (int32 Index = 0; Index < LenA; ++Index)
		{
			if (FoldAscii(A[Index]) != FoldAscii(B[Index]))
			{
				return false;
			}
		}
		return true;
	}

	int32 LiteralLength(const TCHAR* Text)
	{
		int32 Len = 0;
		while (Text[Len] != 0)
		{
			++Len;
		}
		return Len;
	}

	bool EqualsCaseless(const FString& Text, const TCHAR* Word)
	{
		return EqualsCaseless(*Text, Text.Len(), Word, LiteralLength(Word));
	}

	uint32 HashCaseless(const TCHAR* Data, int32 Len)
	{
		uint32 Hash = 2166136261u;
		for (int32 Index = 0; Index < Len; ++Index)
		{
			Hash = (Hash ^ uint32(FoldAscii(Data[Index]))) * 16777619u;
		}
		return Hash;
	}

	/**
	 * An open-addressing hash set of word views, compared ignoring ASCII letter case. It stores
	 * pointers only: the texts must outlive the set (literals for the fixed lists, the caller's
	 * strings for the per-call duplicate checks). Look-ups allocate nothing.
	 */
	class FCaselessWordSet
	{
	public:
		FCaselessWordSet() = default;

		FCaselessWordSet(std::initializer_list<const TCHAR*> Words)
		{
			Reserve(int32(Words.size()));
			for (const TCHAR* Word : Words)
			{
				Add(Word, LiteralLength(Word));
			}
		}

		void Reserve(int32 Count)
		{
			int32 Capacity = 8;
			while (Capacity < Count * 2)
			{
				Capacity *= 2;
			}
			if (Capacity > Buckets.Num())
			{
				Rehash(Capacity);
			}
			Entries.Reserve(Count);
		}

		/** Adds the word; returns its index, or the index of the equal word already held. */
		int32 Add(const TCHAR* Data, int32 Len)
		{
			const int32 Existing = Find(Data, Len);
			if (Existing != INDEX_NONE)
			{
				return Existing;
			}
			if ((Entries.Num() + 1) * 2 > Buckets.Num())
			{
				Rehash(Buckets.Num() > 0 ? Buckets.Num() * 2 : 8);
			}
			const uint32 Hash = HashCaseless(Data, Len);
			const int32 NewIndex = Entries.Add(FEntry{Data, Len, Hash});
			Insert(NewIndex, Hash);
			return NewIndex;
		}

		/** The index of the word in insertion order, or INDEX_NONE. */
		int32 Find(const TCHAR* Data, int32 Len) const
		{
			if (Buckets.Num() == 0)
			{
				return INDEX_NONE;
			}
			const uint32 Hash = HashCaseless(Data, Len);
			const int32 Mask = Buckets.Num() - 1;
			for (int32 Slot = int32(Hash) & Mask;; Slot = (Slot + 1) & Mask)
			{
				const int32 EntryIndex = Buckets[Slot];
				if (EntryIndex == INDEX_NONE)
				{
					return INDEX_NONE;
				}
				const FEntry& Entry = Entries[EntryIndex];
				if (Entry.Hash == Hash && EqualsCaseless(Entry.Data, Entry.Len, Data, Len))
				{
					return EntryIndex;
				}
			}
		}

		int32 Find(const FString& Text) const
		{
			return Find(*Text, Text.Len());
		}

		bool Contains(const FString& Text) const
		{
			return Find(Text) != INDEX_NONE;
		}

	private:
		struct FEntry
		{
			const TCHAR* Data;
			int32 Len;
			uint32 Hash;
		};

		void Rehash(int32 Capacity)
		{
			Buckets.Init(INDEX_NONE, Capacity);
			for (int32 Index = 0; Index < Entries.Num(); ++Index)
			{
				Insert(Index, Entries[Index].Hash);
			}
		}

		void Insert(int32 EntryIndex, uint32 Hash)
		{
			const int32 Mask = Buckets.Num() - 1;
			int32 Slot = int32(Hash) & Mask;
			while (Buckets[Slot] != INDEX_NONE)
			{
				Slot = (Slot + 1) & Mask;
			}
			Buckets[Slot] = EntryIndex;
		}

		TArray<FEntry> Entries;
		TArray<int32> Buckets;
	};

	// ---------------------------------------------------------------------------------------------
	// Reading the argument object. Keys are found as the JSON object finds them (ASCII letter case
	// ignored); a key set to JSON null is present.

	/**
	 * The value under a key, letters a to z matching in either case. Argument objects hold a handful
	 * of members, so a scan over them beats building a key string for every look-up.
	 */
	const FJsonValue* FindValue(const FJsonObject& Object, const TCHAR* Key)
	{
		const int32 KeyLen = LiteralLength(Key);
		for (const auto& Member : Object.Values)
		{
			if (EqualsCaseless(*Member.Key, Member.Key.Len(), Key, KeyLen))
			{
				return Member.Value.Get();
			}
		}
		return nullptr;
	}

	bool IsPresent(const FJsonObject& Object, const TCHAR* Key)
	{
		return FindValue(Object, Key) != nullptr;
	}

	/** The text the JSON library reads from a value; empty when absent or not readable as text. */
	FString ReadText(const FJsonValue* Value)
	{
		FString Text;
		if (Value != nullptr && !Value->TryGetString(Text))
		{
			Text.Reset();
		}
		return Text;
	}

	FString ReadText(const FJsonObject& Object, const TCHAR* Key)
	{
		return ReadText(FindValue(Object, Key));
	}

	/** The required-string test: present, and its text has at least one character (not trimmed). */
	bool HasText(const FJsonObject& Object, const TCHAR* Key)
	{
		return !ReadText(Object, Key).IsEmpty();
	}

	bool ReadNumber(const FJsonValue* Value, double& OutNumber)
	{
		return Value != nullptr && Value->TryGetNumber(OutNumber);
	}

	bool HasNumber(const FJsonObject& Object, const TCHAR* Key)
	{
		double Number = 0.0;
		return ReadNumber(FindValue(Object, Key), Number);
	}

	const TArray<TSharedPtr<FJsonValue>>* ReadArray(const FJsonValue* Value)
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		if (Value == nullptr || !Value->TryGetArray(Array))
		{
			return nullptr;
		}
		return Array;
	}

	/** An array element as the JSON library's object accessor gives it. */
	TSharedPtr<FJsonObject> ElementAsObject(const TSharedPtr<FJsonValue>& Element)
	{
		if (!Element.IsValid())
		{
			return nullptr;
		}
		return Element->AsObject();
	}

	bool IsObject(const FJsonValue* Value)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		return Value != nullptr && Value->TryGetObject(Object) && Object != nullptr && Object->IsValid();
	}

	// ---------------------------------------------------------------------------------------------
	// Shared rules

	FString ElementField(const TCHAR* ArrayKey, int32 Index)
	{
		return FString::Printf(TEXT("%s[%d]"), ArrayKey, Index);
	}

	FString ElementField(const TCHAR* ArrayKey, int32 Index, const TCHAR* Key)
	{
		return FString::Printf(TEXT("%s[%d].%s"), ArrayKey, Index, Key);
	}

	/** The null-argument rule; true when the caller must stop. */
	bool RejectNullArguments(const TSharedPtr<FJsonObject>& Args, FValidationResult& Result)
	{
		if (Args.IsValid())
		{
			return false;
		}
		Result.AddError(TEXT("arguments"), TEXT("Arguments object is null"));
		return true;
	}

	void RequireText(const FJsonObject& Object, const TCHAR* Key, const TCHAR* Message, FValidationResult& Result)
	{
		if (!HasText(Object, Key))
		{
			Result.AddError(Key, Message);
		}
	}

	/** A required text that must also pass a rule: one message when it is missing, another when it fails. */
	void RequireTextMatching(const FJsonObject& Object, const TCHAR* Key, bool (*Rule)(const FString&),
		const TCHAR* RequiredMessage, const TCHAR* InvalidMessage, FValidationResult& Result)
	{
		const FString Text = ReadText(Object, Key);
		if (Text.IsEmpty())
		{
			Result.AddError(Key, RequiredMessage);
		}
		else if (!Rule(Text))
		{
			Result.AddError(Key, InvalidMessage);
		}
	}

	/** The fixed-word rule: checked whenever the key is present, so an empty text is refused. */
	void RequireWordIfPresent(const FJsonObject& Object, const TCHAR* Key, const FCaselessWordSet& Words,
		const TCHAR* Message, FValidationResult& Result)
	{
		const FJsonValue* Value = FindValue(Object, Key);
		if (Value != nullptr && !Words.Contains(ReadText(Value)))
		{
			Result.AddError(Key, Message);
		}
	}

	/** The number rule for an optional key with inclusive bounds; NaN fails the range test. */
	void CheckNumberIfPresent(const FJsonObject& Object, const TCHAR* Key, double Min, double Max,
		const TCHAR* NotNumberMessage, const TCHAR* RangeMessage, FValidationResult& Result)
	{
		const FJsonValue* Value = FindValue(Object, Key);
		if (Value == nullptr)
		{
			return;
		}
		double Number = 0.0;
		if (!ReadNumber(Value, Number))
		{
			Result.AddError(Key, NotNumberMessage);
		}
		else if (!(Number >= Min && Number <= Max))
		{
			Result.AddError(Key, RangeMessage);
		}
	}

	constexpr double NoUpperBound = 1.7976931348623157e308;

	typedef FValidationResult (*FOperationValidator)(const TSharedPtr<FJsonObject>&, int32);

	/**
	 * The batch-tool rule: the null-argument rule, the required target, then the "operations" array
	 * (an absent key has its own message, a non-array or empty one the shared message) and each
	 * element through the operation validator, its errors after those found so far.
	 */
	FValidationResult ValidateOperationBatch(const TSharedPtr<FJsonObject>& Args, const TCHAR* TargetKey,
		const TCHAR* TargetMessage, const TCHAR* AbsentMessage, FOperationValidator Validate)
	{
		FValidationResult Result;
		if (RejectNullArguments(Args, Result))
		{
			return Result;
		}
		RequireText(*Args, TargetKey, TargetMessage, Result);

		const FJsonValue* Value = FindValue(*Args, TEXT("operations"));
		if (Value == nullptr)
		{
			Result.AddError(TEXT("operations"), AbsentMessage);
			return Result;
		}
		const TArray<TSharedPtr<FJsonValue>>* Operations = ReadArray(Value);
		if (Operations == nullptr || Operations->Num() == 0)
		{
			Result.AddError(TEXT("operations"), TEXT("'operations' must be a non-empty array"));
			return Result;
		}
		for (int32 Index = 0; Index < Operations->Num(); ++Index)
		{
			FValidationResult OperationResult = Validate(ElementAsObject((*Operations)[Index]), Index);
			if (!OperationResult.bIsValid)
			{
				Result.Append(MoveTemp(OperationResult));
			}
		}
		return Result;
	}

	/**
	 * The checks of one batch operation. Field paths are only formatted when an error is added, so a
	 * valid operation costs no string building.
	 */
	class FOperationChecker
	{
	public:
		FOperationChecker(FValidationResult& InResult, const FJsonObject& InOperation, int32 InIndex)
			: Result(InResult)
			, Operation(InOperation)
			, Index(InIndex)
		{
		}

		const FJsonObject& Object() const
		{
			return Operation;
		}

		void Fail(const TCHAR* Key, FString&& Message)
		{
			Result.AddError(Key != nullptr ? ElementField(TEXT("operations"), Index, Key)
				: ElementField(TEXT("operations"), Index), MoveTemp(Message));
		}

		/** Required string with the message "'<key>' is required for <label>". */
		void RequireText(const TCHAR* Key, const TCHAR* Label)
		{
			if (!HasText(Operation, Key))
			{
				Fail(Key, FString::Printf(TEXT("'%s' is required for %s"), Key, Label));
			}
		}

		/** Any JSON value under the key, null included. */
		void RequirePresent(const TCHAR* Key, const TCHAR* Label)
		{
			if (!IsPresent(Operation, Key))
			{
				Fail(Key, FString::Printf(TEXT("'%s' is required for %s"), Key, Label));
			}
		}

		void RequireNumber(const TCHAR* Key, const TCHAR* Label)
		{
			if (!HasNumber(Operation, Key))
			{
				Fail(Key, FString::Printf(TEXT("'%s' (number) is required for %s"), Key, Label));
			}
		}

	private:
		FValidationResult& Result;
		const FJsonObject& Operation;
		int32 Index;
	};

	/**
	 * The head of the batch operation validators: the element must be an object whose "action" is a
	 * word of the tool's list. Returns the word's index, or INDEX_NONE once the fault is reported (the
	 * unknown-action message repeats the action as written).
	 */
	int32 FindOperationAction(const TSharedPtr<FJsonObject>& Operation, int32 Index, const TCHAR* NullMessage,
		const FCaselessWordSet& Actions, const TCHAR* UnknownFormat, FString& OutAction, FValidationResult& Result)
	{
		if (!Operation.IsValid())
		{
			Result.AddError(ElementField(TEXT("operations"), Index), NullMessage);
			return INDEX_NONE;
		}
		OutAction = ReadText(*Operation, TEXT("action"));
		if (OutAction.IsEmpty())
		{
			Result.AddError(ElementField(TEXT("operations"), Index, TEXT("action")), TEXT("'action' is required"));
			return INDEX_NONE;
		}
		const int32 ActionIndex = Actions.Find(OutAction);
		if (ActionIndex == INDEX_NONE)
		{
			Result.AddError(ElementField(TEXT("operations"), Index, TEXT("action")),
				FString::Printf(UnknownFormat, *OutAction));
		}
		return ActionIndex;
	}

	// ---------------------------------------------------------------------------------------------
	// Fixed word lists, built once on first use (function-local statics are initialised once even
	// when first calls overlap) and only read afterwards.

	const FCaselessWordSet& EditActions()
	{
		static const FCaselessWordSet Words{TEXT("connect"), TEXT("disconnect"), TEXT("set_pin_default"),
			TEXT("set_node_property"), TEXT("set_pin_visibility"), TEXT("delete_node")};
		return Words;
	}

	enum class EManageAction : int32
	{
		AddVariable, RemoveVariable, SetVariableProperty, AddFunction, RemoveFunction, AddFunctionParam,
		RemoveFunctionParam, AddMacro, RemoveMacro, AddCustomEvent, AddEventDispatcher, RemoveEventDispatcher,
		AddInterface, RemoveInterface, SetParentClass, SetClassDefault, GetClassDefault
	};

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

	const FCaselessWordSet& AnimationModes()
	{
		static const FCaselessWordSet Words{TEXT("AnimationBlueprint"), TEXT("AnimationSingleNode"),
			TEXT("AnimationCustomMode")};
		return Words;
	}

	const FCaselessWordSet& MaterialEditActions()
	{
		static const FCaselessWordSet Words{TEXT("connect"), TEXT("disconnect"), TEXT("set_property"),
			TEXT("delete_node")};
		return Words;
	}

	enum class EWidgetAction : int32
	{
		AddWidget, RemoveWidget, ReparentWidget, SetSlotProperty, SetWidgetProperty, RenameWidget, ReplaceWidget
	};

	const FCaselessWordSet& WidgetActions()
	{
		static const FCaselessWordSet Words{TEXT("add_widget"), TEXT("remove_widget"), TEXT("reparent_widget"),
			TEXT("set_slot_property"), TEXT("set_widget_property"), TEXT("rename_widget"), TEXT("replace_widget")};
		return Words;
	}

	enum class EAnimationAction : int32
	{
		Get, AddSlotTrack, AddSegment, RemoveSegment, AddSection, SetSectionNext, RemoveSection, SetSyncGroup,
		AddNotify, RemoveNotify, SetAxis, AddSample, EditSample, RemoveSample
	};

	const FCaselessWordSet& AnimationActions()
	{
		static const FCaselessWordSet Words{TEXT("get"), TEXT("add_slot_track"), TEXT("add_segment"),
			TEXT("remove_segment"), TEXT("add_section"), TEXT("set_section_next"), TEXT("remove_section"),
			TEXT("set_sync_group"), TEXT("add_notify"), TEXT("remove_notify"), TEXT("set_axis"), TEXT("add_sample"),
			TEXT("edit_sample"), TEXT("remove_sample")};
		return Words;
	}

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

	// The order of the creatable kinds is the order of the refusal message; the skeleton-bound kinds
	// are the last seven.
	enum class EAssetKind : int32
	{
		Blueprint, WidgetBlueprint, UserDefinedStruct, UserDefinedEnum, Material, MaterialFunction, AnimBlueprint,
		FirstSkeletonBound
	};

	const FCaselessWordSet& CreatableAssetKinds()
	{
		static const FCaselessWordSet Words{TEXT("Blueprint"), TEXT("WidgetBlueprint"), TEXT("UserDefinedStruct"),
			TEXT("UserDefinedEnum"), TEXT("Material"), TEXT("MaterialFunction"), TEXT("AnimBlueprint"),
			TEXT("AnimMontage"), TEXT("AnimComposite"), TEXT("BlendSpace"), TEXT("BlendSpace1D"),
			TEXT("AimOffsetBlendSpace"), TEXT("AimOffsetBlendSpace1D"), TEXT("AnimSequence")};
		return Words;
	}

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

	template <typename EnumType>
	EnumType ToAction(int32 WordIndex)
	{
		return static_cast<EnumType>(WordIndex);
	}
}

// -------------------------------------------------------------------------------------------------
// FValidationResult

void FValidationResult::AddError(const FString& Field, const FString& Message)
{
	bIsValid = false;
	Errors.Add(FValidationError{Field, Message});
}

void FValidationResult::AddError(FString&& Field, FString&& Message)
{
	bIsValid = false;
	Errors.Add(FValidationError{MoveTemp(Field), MoveTemp(Message)});
}

void FValidationResult::Append(FValidationResult&& Other)
{
	if (Other.Errors.Num() == 0)
	{
		return;
	}
	bIsValid = false;
	Errors.Reserve(Errors.Num() + Other.Errors.Num());
	for (FValidationError& Error : Other.Errors)
	{
		Errors.Add(MoveTemp(Error));
	}
	Other.Errors.Reset();
}

FString FValidationResult::ToJsonString() const
{
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetBoolField(TEXT("success"), false);

	TSharedRef<FJsonObject> Error = MakeShared<FJsonObject>();
	Error->SetStringField(TEXT("error_code"), TEXT("VALIDATION_ERROR"));
	if (Errors.Num() > 0)
	{
		Error->SetStringField(TEXT("message"), Errors[0].Message);
	}
	TArray<TSharedPtr<FJsonValue>> Suggestions;
	Suggestions.Reserve(Errors.Num());
	for (const FValidationError& Entry : Errors)
	{
		Suggestions.Add(MakeShared<FJsonValueString>(
			FString::Printf(TEXT("Field '%s': %s"), *Entry.Field, *Entry.Message)));
	}
	Error->SetArrayField(TEXT("suggestions"), Suggestions);
	Root->SetObjectField(TEXT("error"), Error);

	FString Text;
	TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Text, 0);
	FJsonSerializer::Serialize(Root, Writer);
	return Text;
}

// -------------------------------------------------------------------------------------------------
// Dispatch

FSorvanixValidation::FToolValidator FSorvanixValidation::FindToolValidator(const FString& ToolName)
{
	struct FToolEntry
	{
		const TCHAR* Name;
		FToolValidator Validator;
	};
	static const FToolEntry Tools[] = {
		{TEXT("read_blueprint"), &FSorvanixValidation::ValidateReadBlueprint},
		{TEXT("write_blueprint"), &FSorvanixValidation::ValidateWriteBlueprint},
		{TEXT("edit_blueprint"), &FSorvanixValidation::ValidateEditBlueprint},
		{TEXT("compile_blueprint"), &FSorvanixValidation::ValidateCompileBlueprint},
		{TEXT("insert_node"), &FSorvanixValidation::ValidateInsertNode},
		{TEXT("layout_graph"), &FSorvanixValidation::ValidateLayoutGraph},
		{TEXT("manage_blueprint"), &FSorvanixValidation::ValidateManageBlueprint},
		{TEXT("manage_components"), &FSorvanixValidation::ValidateManageComponents},
		{TEXT("read_material"), &FSorvanixValidation::ValidateReadMaterial},
		{TEXT("compile_material"), &FSorvanixValidation::ValidateCompileMaterial},
		{TEXT("create_material_expression"), &FSorvanixValidation::ValidateCreateMaterialExpression},
		{TEXT("edit_material"), &FSorvanixValidation::ValidateEditMaterial},
		{TEXT("create_material_instance"), &FSorvanixValidation::ValidateCreateMaterialInstance},
		{TEXT("set_material_instance_parameter"), &FSorvanixValidation::ValidateSetMaterialInstanceParameter},
		{TEXT("manage_material"), &FSorvanixValidation::ValidateManageMaterial},
		{TEXT("read_widget"), &FSorvanixValidation::ValidateReadWidget},
		{TEXT("edit_widget"), &FSorvanixValidation::ValidateEditWidget},
		{TEXT("manage_animation"), &FSorvanixValidation::ValidateAnimation},
		{TEXT("manage_state_machine"), &FSorvanixValidation::ValidateStateMachine},
		{TEXT("create_asset"), &FSorvanixValidation::ValidateCreateAsset},
		{TEXT("manage_asset"), &FSorvanixValidation::ValidateManageAsset},
		{TEXT("search_assets"), &FSorvanixValidation::ValidateSearchAssets},
		{TEXT("search_nodes"), &FSorvanixValidation::ValidateSearchNodes},
		{TEXT("get_references"), &FSorvanixValidation::ValidateGetReferences},
		{TEXT("inspect_class"), &FSorvanixValidation::ValidateInspectClass},
		{TEXT("read_source"), &FSorvanixValidation::ValidateReadSource},
		{TEXT("read_logs"), &FSorvanixValidation::ValidateReadLogs},
	};
	static const FCaselessWordSet Names = []()
	{
		FCaselessWordSet Set;
		Set.Reserve(int32(UE_ARRAY_COUNT(Tools)));
		for (const FToolEntry& Tool : Tools)
		{
			Set.Add(Tool.Name, LiteralLength(Tool.Name));
		}
		return Set;
	}();

	const int32 Index = Names.Find(ToolName);
	return Index == INDEX_NONE ? nullptr : Tools[Index].Validator;
}

FValidationResult FSorvanixValidation::ValidateToolCall(const FString& ToolName, const TSharedPtr<FJsonObject>& Args)
{
	const FToolValidator Validator = FindToolValidator(ToolName);
	return Validator != nullptr ? Validator(Args) : FValidationResult();
}

// -------------------------------------------------------------------------------------------------
// Shared predicates

bool FSorvanixValidation::IsGamePath(const FString& Path)
{
	const TCHAR* Text = *Path;
	const int32 Len = Path.Len();

	for (int32 Index = 0; Index < Len; ++Index)
	{
		const TCHAR C = Text[Index];
		if (C == TEXT('\\') || C < 0x20 || (C >= 0x7F && C <= 0x9F))
		{
			return false;
		}
	}

	if (Len == 5)
	{
		// The bare root only as written with its own letter case.
		return FCString::Strcmp(Text, TEXT("/Game")) == 0;
	}
	if (Len < 6 || !EqualsCaseless(Text, 6, TEXT("/Game/"), 6))
	{
		return false;
	}

	int32 SegmentStart = 6;
	for (int32 Index = 6; Index <= Len; ++Index)
	{
		if (Index < Len && Text[Index] != TEXT('/'))
		{
			continue;
		}
		const int32 SegmentLen = Index - SegmentStart;
		if (SegmentLen == 0 && Index < Len)
		{
			return false;
		}
		if (SegmentLen == 1 && Text[SegmentStart] == TEXT('.'))
		{
			return false;
		}
		if (SegmentLen == 2 && Text[SegmentStart] == TEXT('.') && Text[SegmentStart + 1] == TEXT('.'))
		{
			return false;
		}
		SegmentStart = Index + 1;
	}
	return true;
}

bool FSorvanixValidation::IsValidIdentifier(const FString& Name)
{
	// Letters are Unicode's letter categories and digits its decimal digits, read from UTF-16 code
	// points, so the answer is the same whatever locale the process runs in.
	const TCHAR* Text = *Name;
	const int32 Len = Name.Len();
	if (Len == 0)
	{
		return false;
	}
	int32 Index = 0;
	bool bFirst = true;
	while (Index < Len)
	{
		UChar32 CodePoint = Text[Index++];
		if (U16_IS_LEAD(CodePoint) && Index < Len && U16_IS_TRAIL(Text[Index]))
		{
			CodePoint = U16_GET_SUPPLEMENTARY(CodePoint, Text[Index]);
			++Index;
		}
		else if (U16_IS_SURROGATE(CodePoint))
		{
			return false;
		}
		const bool bAllowed = CodePoint == 0x5F || (bFirst ? u_isalpha(CodePoint) : u_isalnum(CodePoint));
		if (!bAllowed)
		{
			return false;
		}
		bFirst = false;
	}
	return true;
}

// -------------------------------------------------------------------------------------------------
// Blueprint graph tools

FValidationResult FSorvanixValidation::ValidateReadBlueprint(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	static const FCaselessWordSet Modes{TEXT("describe"), TEXT("t3d"), TEXT("overview")};
	RequireText(*Args, TEXT("blueprint"), TEXT("'blueprint' is required and must be non-empty"), Result);
	RequireWordIfPresent(*Args, TEXT("mode"), Modes, TEXT("'mode' must be 'describe', 't3d', or 'overview'"), Result);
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
	RequireText(*Args, TEXT("blueprint"), TEXT("'blueprint' is required and must be non-empty"), Result);

	const TArray<TSharedPtr<FJsonValue>>* Operations = ReadArray(FindValue(*Args, TEXT("operations")));
	if (Operations == nullptr)
	{
		Result.AddError(TEXT("operations"), TEXT("'operations' array is required"));
		return Result;
	}
	if (Operations->Num() == 0)
	{
		Result.AddError(TEXT("operations"), TEXT("'operations' array must not be empty"));
		return Result;
	}
	for (int32 Index = 0; Index < Operations->Num(); ++Index)
	{
		const TSharedPtr<FJsonObject> Operation = ElementAsObject((*Operations)[Index]);
		if (!Operation.IsValid())
		{
			Result.AddError(ElementField(TEXT("operations"), Index), TEXT("operation must be a JSON object"));
			continue;
		}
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
	if (!Operation.IsValid())
	{
		Result.AddError(ElementField(TEXT("operations"), Index), TEXT("Operation is null"));
		return Result;
	}
	const FJsonValue* ActionValue = FindValue(*Operation, TEXT("action"));
	if (ActionValue == nullptr)
	{
		Result.AddError(ElementField(TEXT("operations"), Index, TEXT("action")), TEXT("'action' is required"));
		return Result;
	}
	const FString Action = ReadText(ActionValue);
	const int32 ActionIndex = EditActions().Find(Action);
	if (ActionIndex == INDEX_NONE)
	{
		Result.AddError(ElementField(TEXT("operations"), Index, TEXT("action")), FString::Printf(
			TEXT("Unknown action '%s'. Must be one of: connect, disconnect, set_pin_default, set_node_property, "
				"set_pin_visibility, delete_node"), *Action));
		return Result;
	}

	FOperationChecker Check(Result, *Operation, Index);
	switch (ActionIndex)
	{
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
		if (!IsPresent(*Operation, TEXT("visible")))
		{
			Check.Fail(TEXT("visible"), TEXT("'visible' (bool) is required for set_pin_visibility"));
		}
		break;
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
	RequireText(*Args, TEXT("blueprint"), TEXT("'blueprint' is required and must be non-empty"), Result);
	RequireText(*Args, TEXT("node"), TEXT("'node' is required and must be non-empty (the node's menu name)"), Result);

	// A wiring object may name a node without a pin, or nothing at all (an unwired insertion), but a pin
	// without its node cannot be wired.
	for (const TCHAR* SpecKey : {TEXT("connect_from"), TEXT("connect_to")})
	{
		const FJsonValue* SpecValue = FindValue(*Args, SpecKey);
		const TSharedPtr<FJsonObject>* Spec = nullptr;
		if (SpecValue == nullptr || !SpecValue->TryGetObject(Spec) || Spec == nullptr || !Spec->IsValid())
		{
			continue;
		}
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

	const FJsonValue* NodesValue = FindValue(*Args, TEXT("nodes"));
	if (NodesValue == nullptr)
	{
		return Result;
	}
	const TArray<TSharedPtr<FJsonValue>>* Nodes = ReadArray(NodesValue);
	if (Nodes == nullptr)
	{
		Result.AddError(TEXT("nodes"), TEXT("'nodes' must be an array of node names"));
		return Result;
	}
	for (int32 Index = 0; Index < Nodes->Num(); ++Index)
	{
		if (ReadText((*Nodes)[Index].Get()).IsEmpty())
		{
			Result.AddError(ElementField(TEXT("nodes"), Index), TEXT("node name must be a non-empty string"));
		}
	}
	return Result;
}

// -------------------------------------------------------------------------------------------------
// Blueprint structure and components

FValidationResult FSorvanixValidation::ValidateManageBlueprint(const TSharedPtr<FJsonObject>& Args)
{
	return ValidateOperationBatch(Args, TEXT("blueprint"), TEXT("'blueprint' is required"),
		TEXT("'operations' array is required"), &FSorvanixValidation::ValidateManageOperation);
}

FValidationResult FSorvanixValidation::ValidateManageOperation(const TSharedPtr<FJsonObject>& Operation, int32 Index)
{
	FValidationResult Result;
	FString Action;
	const int32 ActionIndex = FindOperationAction(Operation, Index, TEXT("Operation is null"), ManageActions(),
		TEXT("Unknown action: '%s'"), Action, Result);
	if (ActionIndex == INDEX_NONE)
	{
		return Result;
	}

	FOperationChecker Check(Result, *Operation, Index);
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
		Check.RequireText(TEXT("name"), *Action);
		break;
	case EManageAction::SetVariableProperty:
		Check.RequireText(TEXT("name"), TEXT("set_variable_property"));
		Check.RequireText(TEXT("property"), TEXT("set_variable_property"));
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
		Check.RequireText(TEXT("property"), TEXT("set_class_default"));
		break;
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
		if (Mode == nullptr && !IsPresent(*Operation, TEXT("anim_class")) && !IsPresent(*Operation, TEXT("anim_to_play")))
		{
			Check.Fail(nullptr, TEXT("set_animation needs at least one of: anim_class, animation_mode, anim_to_play"));
		}
		if (Mode != nullptr && !AnimationModes().Contains(ReadText(Mode)))
		{
			Check.Fail(TEXT("animation_mode"),
				TEXT("'animation_mode' must be AnimationBlueprint, AnimationSingleNode, or AnimationCustomMode"));
		}
		break;
	}
	case EComponentAction::ReparentComponent:
		Check.RequireText(TEXT("name"), TEXT("reparent_component"));
		Check.RequirePresent(TEXT("new_parent"), TEXT("reparent_component"));
		break;
	case EComponentAction::SetCollision:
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

// -------------------------------------------------------------------------------------------------
// Materials

FValidationResult FSorvanixValidation::ValidateReadMaterial(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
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
	RequireText(*Args, TEXT("node"), TEXT("'node' (expression type, e.g. \"Multiply\") is required"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateEditMaterial(const TSharedPtr<FJsonObject>& Args)
{
	return ValidateOperationBatch(Args, TEXT("material"), TEXT("'material' is required and must be non-empty"),
		TEXT("'operations' must be a non-empty array"), &FSorvanixValidation::ValidateMaterialEditOperation);
}

FValidationResult FSorvanixValidation::ValidateMaterialEditOperation(const TSharedPtr<FJsonObject>& Op, int32 Index)
{
	FValidationResult Result;
	FString Action;
	const int32 ActionIndex = FindOperationAction(Op, Index, TEXT("operation must be an object"),
		MaterialEditActions(), TEXT("unknown action '%s' (expected connect, disconnect, set_property, delete_node)"),
		Action, Result);
	if (ActionIndex == INDEX_NONE)
	{
		return Result;
	}

	FOperationChecker Check(Result, *Op, Index);
	const bool bHasTarget = HasText(*Op, TEXT("to_property")) || HasText(*Op, TEXT("to_node"));
	switch (ActionIndex)
	{
	case 0: // connect
		if (!HasText(*Op, TEXT("from_node")))
		{
			Check.Fail(TEXT("from_node"), TEXT("'from_node' is required for connect"));
		}
		if (!bHasTarget)
		{
			Check.Fail(nullptr, TEXT("connect needs either 'to_node' (+'to_input') or 'to_property'"));
		}
		break;
	case 1: // disconnect
		if (!bHasTarget)
		{
			Check.Fail(nullptr, TEXT("disconnect needs either 'to_node' (+'to_input') or 'to_property'"));
		}
		break;
	case 2: // set_property
		Check.RequireText(TEXT("node"), TEXT("set_property"));
		Check.RequireText(TEXT("property"), TEXT("set_property"));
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
	RequireTextMatching(*Args, TEXT("path"), &IsGamePath,
		TEXT("'path' (destination folder under /Game/) is required"), TEXT("'path' must be under /Game/"), Result);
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
	if (Parameters == nullptr || Parameters->Num() == 0)
	{
		Result.AddError(TEXT("parameters"), TEXT("'parameters' must be a non-empty array"));
		return Result;
	}
	static const FCaselessWordSet Types{TEXT("scalar"), TEXT("vector"), TEXT("texture"), TEXT("switch")};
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
	if (!IsPresent(*Args, TEXT("blend_mode")) && !IsPresent(*Args, TEXT("shading_model"))
		&& !IsPresent(*Args, TEXT("domain")) && !IsPresent(*Args, TEXT("two_sided")))
	{
		Result.AddError(TEXT("arguments"),
			TEXT("provide at least one setting: blend_mode, shading_model, domain, or two_sided"));
	}
	return Result;
}

// -------------------------------------------------------------------------------------------------
// Widget Blueprints

FValidationResult FSorvanixValidation::ValidateReadWidget(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}
	static const FCaselessWordSet Modes{TEXT("tree"), TEXT("overview")};
	RequireText(*Args, TEXT("widget"), TEXT("'widget' is required and must be non-empty"), Result);
	RequireWordIfPresent(*Args, TEXT("mode"), Modes, TEXT("'mode' must be 'tree' or 'overview'"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateEditWidget(const TSharedPtr<FJsonObject>& Args)
{
	return ValidateOperationBatch(Args, TEXT("widget"), TEXT("'widget' is required and must be non-empty"),
		TEXT("'operations' must be a non-empty array"), &FSorvanixValidation::ValidateWidgetEditOperation);
}

FValidationResult FSorvanixValidation::ValidateWidgetEditOperation(const TSharedPtr<FJsonObject>& Op, int32 Index)
{
	FValidationResult Result;
	FString Action;
	const int32 ActionIndex = FindOperationAction(Op, Index, TEXT("operation must be an object"), WidgetActions(),
		TEXT("unknown action '%s' (expected add_widget, remove_widget, reparent_widget, set_slot_property, "
			"set_widget_property, rename_widget, replace_widget)"), Action, Result);
	if (ActionIndex == INDEX_NONE)
	{
		return Result;
	}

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
		Check.RequireText(TEXT("name"), *Action);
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

// -------------------------------------------------------------------------------------------------
// Animation assets and state machines

FValidationResult FSorvanixValidation::ValidateAnimation(const TSharedPtr<FJsonObject>& Args)
{
	return ValidateOperationBatch(Args, TEXT("asset"), TEXT("'asset' (path to an animation asset) is required"),
		TEXT("'operations' must be a non-empty array"), &FSorvanixValidation::ValidateAnimationOperation);
}

FValidationResult FSorvanixValidation::ValidateAnimationOperation(const TSharedPtr<FJsonObject>& Op, int32 Index)
{
	FValidationResult Result;
	FString Action;
	const int32 ActionIndex = FindOperationAction(Op, Index, TEXT("Operation is null"), AnimationActions(),
		TEXT("Unknown action: '%s'"), Action, Result);
	if (ActionIndex == INDEX_NONE)
	{
		return Result;
	}

	// Messages repeat the action as the caller wrote it.
	const TCHAR* Label = *Action;
	FOperationChecker Check(Result, *Op, Index);
	switch (ToAction<EAnimationAction>(ActionIndex))
	{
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
	case EAnimationAction::AddNotify:
		Check.RequireNumber(TEXT("time"), Label);
		if (!HasText(*Op, TEXT("name")) && !HasText(*Op, TEXT("notify_class")))
		{
			Check.Fail(nullptr, TEXT("add_notify needs either 'name' (named/skeleton notify) or 'notify_class' "
				"(class-based notify)"));
		}
		break;
	case EAnimationAction::RemoveNotify:
		if (!HasText(*Op, TEXT("name")) && !HasNumber(*Op, TEXT("index")))
		{
			Check.Fail(nullptr, TEXT("remove_notify needs either 'index' or 'name'"));
		}
		break;
	case EAnimationAction::SetAxis:
	{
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
		if (!HasText(*Op, TEXT("transition")) && !(HasText(*Op, TEXT("from")) && HasText(*Op, TEXT("to"))))
		{
			Check.Fail(nullptr,
				FString::Printf(TEXT("%s needs either 'transition' (node name) or both 'from' and 'to'"), Label));
		}
		break;
	case EStateMachineAction::SetEntryState:
	case EStateMachineAction::DeleteState:
		Check.RequireText(TEXT("state"), Label);
		break;
	case EStateMachineAction::RenameState:
		Check.RequireText(TEXT("state"), Label);
		Check.RequireText(TEXT("new_name"), Label);
		break;
	}
	return Result;
}

// -------------------------------------------------------------------------------------------------
// Assets

namespace
{
	void CheckStructFields(const FJsonObject& Args, FValidationResult& Result)
	{
		const TArray<TSharedPtr<FJsonValue>>* Fields = ReadArray(FindValue(Args, TEXT("fields")));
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
			if (!Field.IsValid())
			{
				Result.AddError(ElementField(TEXT("fields"), Index), TEXT("Field must be a JSON object"));
				continue;
			}
			FString Name = ReadText(*Field, TEXT("name"));
			if (Name.IsEmpty())
			{
				Result.AddError(ElementField(TEXT("fields"), Index, TEXT("name")), TEXT("'name' is required for each field"));
			}
			else
			{
				if (Seen.Find(Name) != INDEX_NONE)
				{
					Result.AddError(ElementField(TEXT("fields"), Index, TEXT("name")),
						FString::Printf(TEXT("Duplicate field name: '%s'"), *Name));
				}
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
	if (RejectNullArguments(Args, Result))
	{
		return Result;
	}

	const FString AssetType = ReadText(*Args, TEXT("asset_type"));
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

	RequireTextMatching(*Args, TEXT("path"), &IsGamePath, TEXT("'path' is required and must be non-empty"),
		TEXT("'path' must start with '/Game/'"), Result);

	if (Kind == int32(EAssetKind::Blueprint))
	{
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

	RequireTextMatching(*Args, TEXT("asset_path"), &IsGamePath,
		TEXT("'asset_path' is required and must be non-empty"), TEXT("'asset_path' must start with '/Game/'"), Result);

	const EAssetAction AssetAction = ToAction<EAssetAction>(ActionIndex);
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
	}
	if (AssetAction == EAssetAction::Move || AssetAction == EAssetAction::Duplicate)
	{
		const FString NewPath = ReadText(*Args, TEXT("new_path"));
		if (NewPath.IsEmpty())
		{
			if (AssetAction == EAssetAction::Move)
			{
				Result.AddError(TEXT("new_path"), TEXT("'new_path' is required for move"));
			}
		}
		else if (!IsGamePath(NewPath))
		{
			Result.AddError(TEXT("new_path"), TEXT("'new_path' must start with '/Game/'"));
		}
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

	if (!bHasQuery && !bHasClassFilter && Path.IsEmpty())
	{
		Result.AddError(TEXT("search"), TEXT("At least one of 'query', 'class_filter', or 'path' must be provided"));
	}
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
		Result.AddError(TEXT("path"), TEXT("'path' must start with '/Game/'"));
	}
	CheckNumberIfPresent(*Args, TEXT("limit"), 0.0, 200.0, TEXT("'limit' must be a number"),
		TEXT("'limit' must be between 0 and 200 (0 = use default)"), Result);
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
	RequireTextMatching(*Args, TEXT("asset_path"), &IsGamePath,
		TEXT("'asset_path' is required and must be non-empty"), TEXT("'asset_path' must start with '/Game/'"), Result);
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
	const int32 Mode = ModeValue != nullptr ? Modes.Find(ReadText(ModeValue)) : int32(Outline);
	if (Mode == INDEX_NONE)
	{
		Result.AddError(TEXT("mode"), TEXT("'mode' must be 'find', 'outline', or 'raw'"));
		return Result;
	}

	const FJsonValue* ScopeValue = FindValue(*Args, TEXT("scope"));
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
	if (ScopeValue != nullptr && !Scopes.Contains(ReadText(ScopeValue)))
	{
		Result.AddError(TEXT("scope"), TEXT("'scope' must be 'project', 'engine', or 'plugins'"));
	}
	CheckNumberIfPresent(*Args, TEXT("limit"), 0.0, 500.0, TEXT("'limit' must be a number"),
		TEXT("'limit' must be between 0 and 500 (0 = use default)"), Result);
	CheckNumberIfPresent(*Args, TEXT("offset"), 0.0, NoUpperBound, TEXT("'offset' must be a number"),
		TEXT("'offset' must be non-negative"), Result);
	return Result;
}

FValidationResult FSorvanixValidation::ValidateReadLogs(const TSharedPtr<FJsonObject>& Args)
{
	FValidationResult Result;
	if (!Args.IsValid())
	{
		return Result;
	}
	static const FCaselessWordSet Levels{TEXT("error"), TEXT("warning"), TEXT("display"), TEXT("all"), TEXT("verbose")};
	RequireWordIfPresent(*Args, TEXT("level"), Levels,
		TEXT("'level' must be one of: error, warning, display, all, verbose"), Result);
	return Result;
}

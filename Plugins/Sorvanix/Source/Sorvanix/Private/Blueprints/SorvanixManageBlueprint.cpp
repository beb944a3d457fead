/*
 * Handles Blueprint-editing requests. HandleManageBlueprint hands the shared request handler a
 * transaction title and an action table, and each action reads fields from its FOperation, checks
 * them, changes the Blueprint, then reports through Fail or Succeed and the Record. Actions that
 * add or remove members tell the batch's index of names through NoteNewMember or
 * NoteRemovedMember. set_variable_property dispatches through a table of check and apply
 * functions, running the check before the variable is looked up or modified. add_variable and
 * set_variable_property share the replication helpers, which may create a RepNotify function
 * graph.
 */
#include "SorvanixManageBlueprint.h"

#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixNameRules.h"
#include "Shell/SorvanixUtils.h"
#include "Shell/SorvanixValueText.h"

using SorvanixStructure::FOperation;

namespace
{
	// Lists the same names as the rows of GetVariablePropertyRows; a row added there belongs here
	// too.
	const TCHAR* const ValidVariablePropertiesText =
		TEXT("Valid properties: category, replication, replication_condition, expose_on_spawn, save_game, blueprint_read_only, instance_editable, transient, config, container_type");

	/** "true" or "1" in any letter case switches a flag on; every other text switches it off. */
	bool IsFlagOn(const FString& Value)
	{
		return Value.Equals(TEXT("true"), ESearchCase::IgnoreCase) || Value == TEXT("1");
	}

	void SetFlag(uint64& Flags, uint64 Flag, bool bOn)
	{
		// Worked example: Flags 0b0101 with Flag 0b0010 on gives 0b0111; off gives 0b0101 &
		// ~0b0010 = 0b0101, unchanged.
		Flags = bOn ? (Flags | Flag) : (Flags & ~Flag);
	}

	/**
	 * Replication as text: "Replicated" or "RepNotify" (letter case ignored) switch it on; the notify
	 * function is bound for RepNotify, and one it makes is told to the batch's index of names.
	 */
	void ApplyReplication(FOperation& Operation, const FString& Name, const FString& Replication, const FString& NotifyFunction)
	{
		UBlueprint* Blueprint = Operation.Blueprint;
		// RepNotify implies replicated. Any other text, the empty one included, clears both flags.
		const bool bNotify = Replication.Equals(TEXT("RepNotify"), ESearchCase::IgnoreCase);
		const bool bReplicated = bNotify || Replication.Equals(TEXT("Replicated"), ESearchCase::IgnoreCase);
		// Null for a name that is not among the Blueprint's own variables. The flags then stay as
		// they are, but a RepNotify still binds and may create its function below.
		if (uint64* Flags = FBlueprintEditorUtils::GetBlueprintVariablePropertyFlags(Blueprint, FName(*Name)))
		{
			SetFlag(*Flags, CPF_Net, bReplicated);
			SetFlag(*Flags, CPF_RepNotify, bNotify);
		}
		if (bNotify)
		{
			// Null both when a function of that name already existed (it is only bound) and when
			// creation failed, so only a newly made graph is noted.
			if (const UEdGraph* Made = CreateRepNotifyFunction(Blueprint, Name, NotifyFunction))
			{
				Operation.NoteNewMember(TEXT("function"), Made->GetName(), Made);
			}
		}
	}

	/**
	 * A RepNotify binds the function "rep_notify_func" names and makes it when the Blueprint has
	 * none of that name, so the name follows the rule of the functions a tool creates.
	 */
	bool CheckNotifyFunctionName(FOperation& Operation, const FString& Replication)
	{
		const FString Function = Operation.GetString(TEXT("rep_notify_func"));
		// An empty name falls back to OnRep_<variable> in CreateRepNotifyFunction, and a mode
		// other than RepNotify never uses the field, so neither case needs a check.
		if (Function.IsEmpty() || !Replication.Equals(TEXT("RepNotify"), ESearchCase::IgnoreCase))
		{
			return true;
		}
		const FString Unfit = SorvanixNameRules::WhyNotObjectName(Function);
		if (Unfit.IsEmpty())
		{
			return true;
		}
		// The name is echoed with control characters escaped.
		return Operation.Fail(TEXT("INVALID_NAME"), FString::Printf(TEXT("Invalid rep_notify_func '%s': %s"), *SorvanixUtils::EscapeControlCharacters(Function), *Unfit));
	}

	FBPVariableDescription* FindOwnVariable(UBlueprint* Blueprint, const FString& Name)
	{
		// Searches only NewVariables, the Blueprint's own, so inherited variables give null. The
		// pointer goes into that array and holds only until the array changes.
		const int32 Index = FBlueprintEditorUtils::FindNewVariableIndex(Blueprint, FName(*Name));
		return Index == INDEX_NONE ? nullptr : &Blueprint->NewVariables[Index];
	}

	/** One row of set_variable_property: a value check (may be null) and the change. */
	struct FVariablePropertyRow
	{
		const TCHAR* Property;
		// Null means any value is accepted.
		bool (*Check)(FOperation& Operation, const FString& Value);
		void (*Apply)(FOperation& Operation, FBPVariableDescription& Variable, const FString& Value);
	};

	bool CheckReplicationCondition(FOperation& Operation, const FString& Value)
	{
		// Matches enum entry names such as COND_OwnerOnly; an unknown name gives INDEX_NONE.
		if (StaticEnum<ELifetimeCondition>()->GetValueByNameString(Value) != INDEX_NONE)
		{
			return true;
		}
		return Operation.Fail(TEXT("INVALID_VALUE"), FString::Printf(TEXT("Unknown replication condition '%s' (expected e.g. COND_OwnerOnly)"), *Value));
	}

	bool IsContainerWord(const FString& Lower)
	{
		// The empty text counts as none. Callers pass the value lowered, so "Array" also passes.
		return Lower.IsEmpty() || Lower == TEXT("none") || Lower == TEXT("array") || Lower == TEXT("set");
	}

	bool CheckContainerType(FOperation& Operation, const FString& Value)
	{
		if (IsContainerWord(Value.ToLower()))
		{
			return true;
		}
		return Operation.Fail(TEXT("INVALID_VALUE"),
			FString::Printf(TEXT("container_type must be none/array/set (got '%s'); for a map, recreate the variable with type map<key,value>"), *Value));
	}

	template <uint64 Flag>
	void ApplyFlag(FOperation& Operation, FBPVariableDescription& Variable, const FString& Value)
	{
		(void)Operation;
		// Operation is unused but kept so the function fits the Apply signature of a row.
		SetFlag(Variable.PropertyFlags, Flag, IsFlagOn(Value));
	}

	void ApplyCategory(FOperation& Operation, FBPVariableDescription& Variable, const FString& Value)
	{
		FBlueprintEditorUtils::SetBlueprintVariableCategory(Operation.Blueprint, Variable.VarName, nullptr, FText::FromString(Value), false);
	}

	void ApplyReplicationRow(FOperation& Operation, FBPVariableDescription& Variable, const FString& Value)
	{
		// The notify function name comes from the same request as the value.
		ApplyReplication(Operation, Variable.VarName.ToString(), Value, Operation.GetString(TEXT("rep_notify_func")));
	}

	void ApplyReplicationCondition(FOperation& Operation, FBPVariableDescription& Variable, const FString& Value)
	{
		(void)Operation;
		// The Check of this row has already rejected unknown names, so INDEX_NONE never reaches
		// this cast.
		Variable.ReplicationCondition = (ELifetimeCondition)StaticEnum<ELifetimeCondition>()->GetValueByNameString(Value);
	}

	void ApplyInstanceEditable(FOperation& Operation, FBPVariableDescription& Variable, const FString& Value)
	{
		(void)Operation;
		if (IsFlagOn(Value))
		{
			// Switching on both sets CPF_Edit and clears the instance lock.
			Variable.PropertyFlags |= CPF_Edit;
			Variable.PropertyFlags &= ~(uint64)CPF_DisableEditOnInstance;
		}
		else
		{
			// Switching off only sets the lock and leaves CPF_Edit as it was.
			Variable.PropertyFlags |= CPF_DisableEditOnInstance;
		}
	}

	void ApplyContainerType(FOperation& Operation, FBPVariableDescription& Variable, const FString& Value)
	{
		const FString Lower = Value.ToLower();
		FEdGraphPinType NewType = Variable.VarType;
		// Example: "SET" lowers to "set" and gives Set; "" or "none" gives None. A map cannot
		// arrive here, because CheckContainerType rejects it first.
		NewType.ContainerType = Lower == TEXT("array") ? EPinContainerType::Array : Lower == TEXT("set") ? EPinContainerType::Set : EPinContainerType::None;
		FBlueprintEditorUtils::ChangeMemberVariableType(Operation.Blueprint, Variable.VarName, NewType);
	}

	const TArray<FVariablePropertyRow>& GetVariablePropertyRows()
	{
		// Built once on first call. SetVariableProperty matches the property name against these
		// without case, and the first match wins.
		static const TArray<FVariablePropertyRow> Rows = {
			{TEXT("category"), nullptr, &ApplyCategory},
			{TEXT("replication"), &CheckNotifyFunctionName, &ApplyReplicationRow},
			{TEXT("replication_condition"), &CheckReplicationCondition, &ApplyReplicationCondition},
			{TEXT("expose_on_spawn"), nullptr, &ApplyFlag<CPF_ExposeOnSpawn>},
			{TEXT("save_game"), nullptr, &ApplyFlag<CPF_SaveGame>},
			{TEXT("blueprint_read_only"), nullptr, &ApplyFlag<CPF_BlueprintReadOnly>},
			{TEXT("instance_editable"), nullptr, &ApplyInstanceEditable},
			{TEXT("transient"), nullptr, &ApplyFlag<CPF_Transient>},
			{TEXT("config"), nullptr, &ApplyFlag<CPF_Config>},
			{TEXT("container_type"), &CheckContainerType, &ApplyContainerType},
		};
		return Rows;
	}

	const TArray<SorvanixStructure::FAction>& GetBlueprintActions()
	{
		using namespace SorvanixBlueprintActions;
		// Every action but set_parent_class keeps the batch's index of member names in step: a new
		// parent refreshes every node of the Blueprint, a walk the index's rebuild costs no more than.
		static const TArray<SorvanixStructure::FAction> Actions = {
			{TEXT("add_variable"), &AddVariable, false, true},
			{TEXT("remove_variable"), &RemoveVariable, false, true},
			{TEXT("set_variable_property"), &SetVariableProperty, false, true},
			{TEXT("add_function"), &AddFunction, false, true},
			{TEXT("remove_function"), &RemoveFunction, false, true},
			{TEXT("add_macro"), &AddMacro, false, true},
			{TEXT("remove_macro"), &RemoveMacro, false, true},
			{TEXT("add_custom_event"), &AddCustomEvent, false, true},
			{TEXT("add_function_param"), &AddFunctionParam, false, true},
			{TEXT("remove_function_param"), &RemoveFunctionParam, false, true},
			{TEXT("add_event_dispatcher"), &AddEventDispatcher, false, true},
			{TEXT("remove_event_dispatcher"), &RemoveEventDispatcher, false, true},
			{TEXT("add_interface"), &AddInterface, false, true},
			{TEXT("remove_interface"), &RemoveInterface, false, true},
			{TEXT("set_parent_class"), &SetParentClass},
			{TEXT("set_class_default"), &SetClassDefault, false, true},
			{TEXT("get_class_default"), &GetClassDefault, true},
		};
		return Actions;
	}
}

namespace
{
	/**
	 * Why the default of a new set or map variable would hold less than Default gives (elements or
	 * keys that are one value to the type merge at the first compile), empty when it holds it all.
	 * The class is compiled to hold the variable; its default object then holds the default.
	 */
	FString FindMergedDefault(UBlueprint* Blueprint, const FString& Name, const FString& Default)
	{
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		UClass* Class = Blueprint->GeneratedClass;
		// Passing true creates the default object if it does not exist yet.
		UObject* Defaults = Class ? Class->GetDefaultObject(true) : nullptr;
		const FProperty* Property = Defaults ? Class->FindPropertyByName(FName(*Name)) : nullptr;
		// An empty result means the default holds everything. A missing class, default object or
		// property is therefore treated as no merge.
		return Property ? SorvanixValueText::FindMergedElements(Property, Default, Property->ContainerPtrToValuePtr<void>(Defaults)) : FString();
	}
}

namespace SorvanixBlueprintActions
{
	bool AddVariable(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for add_variable"));
		}
		// All name checks run before anything changes, so a failure here leaves the Blueprint
		// untouched. The name must be free among both variables and event dispatchers.
		if (!Operation.CheckNewMemberName(Name)
			|| !Operation.CheckNameFree(Name, {TEXT("variable"), TEXT("event dispatcher")}, TEXT("VARIABLE_ALREADY_EXISTS"), FString::Printf(TEXT("Variable '%s' already exists or could not be added"), *Name))
			|| !CheckNotifyFunctionName(Operation, Operation.GetString(TEXT("replication"))))
		{
			return false;
		}
		const FString TypeText = Operation.GetString(TEXT("type"));
		FString TypeError;
		const FEdGraphPinType Type = SorvanixUtils::ParsePinTypeString(TypeText, &TypeError);
		// Only the error text decides failure; Type is not inspected for validity.
		if (!TypeError.IsEmpty())
		{
			return Operation.Fail(TEXT("INVALID_TYPE"), FString::Printf(TEXT("Failed to parse type '%s': %s"), *TypeText, *TypeError));
		}
		UBlueprint* Blueprint = Operation.Blueprint;
		const FString Default = Operation.GetString(TEXT("default_value"));
		if (!FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(*Name), Type, Default))
		{
			return Operation.Fail(TEXT("VARIABLE_ALREADY_EXISTS"), FString::Printf(TEXT("Variable '%s' already exists or could not be added"), *Name));
		}
		// Only sets and maps with a default pay for the compile. Example: a set default listing
		// the same element twice yields a message and the variable is removed again.
		const FString Merged = (Type.IsSet() || Type.IsMap()) && !Default.IsEmpty() ? FindMergedDefault(Blueprint, Name, Default) : FString();
		if (!Merged.IsEmpty())
		{
			// The failed step takes back the variable it made.
			FBlueprintEditorUtils::RemoveMemberVariable(Blueprint, FName(*Name));
			return Operation.Fail(TEXT("INVALID_VALUE"), FString::Printf(TEXT("default_value of '%s': %s"), *Name, *Merged));
		}
		if (Operation.Has(TEXT("category")))
		{
			FBlueprintEditorUtils::SetBlueprintVariableCategory(Blueprint, FName(*Name), nullptr, FText::FromString(Operation.GetString(TEXT("category"))), false);
		}
		// Runs even when replication is absent. Empty text clears the net flags, which a new
		// variable does not carry anyway.
		ApplyReplication(Operation, Name, Operation.GetString(TEXT("replication")), Operation.GetString(TEXT("rep_notify_func")));
		// Flags are only ever added here. A field that is absent or false leaves the default flags
		// of the new variable as they are.
		if (uint64* Flags = FBlueprintEditorUtils::GetBlueprintVariablePropertyFlags(Blueprint, FName(*Name)))
		{
			*Flags |= Operation.GetBool(TEXT("expose_on_spawn")) ? (uint64)CPF_ExposeOnSpawn : 0;
			*Flags |= Operation.GetBool(TEXT("save_game")) ? (uint64)CPF_SaveGame : 0;
			*Flags |= Operation.GetBool(TEXT("blueprint_read_only")) ? (uint64)CPF_BlueprintReadOnly : 0;
		}
		// FName(*Name).ToString() gives the name as the name table holds it, which can differ in
		// letter case from the request when an equal name was interned before.
		Operation.NoteNewMember(SorvanixMemberNames::KindOfVariable(Type), FName(*Name).ToString());
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("variable"), Name);
		return true;
	}

	bool RemoveVariable(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		if (Name.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' field is required for remove_variable"));
		}
		const FBPVariableDescription* Variable = FindOwnVariable(Operation.Blueprint, Name);
		if (Variable == nullptr)
		{
			return Operation.Fail(TEXT("VARIABLE_NOT_FOUND"), FString::Printf(TEXT("Variable not found: %s"), *Name));
		}
		// Name and kind are copied first, because Variable points into NewVariables and removal
		// changes that array.
		const FString HeldName = Variable->VarName.ToString();
		const TCHAR* Kind = SorvanixMemberNames::KindOfVariable(Variable->VarType);
		// FName comparison ignores case, so the request's Name reaches the same variable that was
		// found.
		FBlueprintEditorUtils::RemoveMemberVariable(Operation.Blueprint, FName(*Name));
		Operation.NoteRemovedMember(HeldName, nullptr, Kind);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("variable"), Name);
		return true;
	}

	bool SetVariableProperty(FOperation& Operation)
	{
		const FString Name = Operation.GetString(TEXT("name"));
		const FString Property = Operation.GetString(TEXT("property"));
		if (Name.IsEmpty() || Property.IsEmpty())
		{
			return Operation.Fail(TEXT("MISSING_FIELD"), TEXT("'name' and 'property' fields are required for set_variable_property"));
		}
		const FVariablePropertyRow* Row = GetVariablePropertyRows().FindByPredicate(
			[&Property](const FVariablePropertyRow& Candidate) { return Property.Equals(Candidate.Property, ESearchCase::IgnoreCase); });
		if (Row == nullptr)
		{
			return Operation.Fail(TEXT("UNKNOWN_PROPERTY"), FString::Printf(TEXT("Unknown variable property: %s"), *Property), {ValidVariablePropertiesText});
		}
		const FString Value = Operation.GetString(TEXT("value"));
		// The value check comes before the variable lookup, so a bad value fails even when the
		// variable is missing.
		if (Row->Check && !Row->Check(Operation, Value))
		{
			return false;
		}
		FBPVariableDescription* Variable = FindOwnVariable(Operation.Blueprint, Name);
		if (Variable == nullptr)
		{
			return Operation.Fail(TEXT("VARIABLE_NOT_FOUND"), FString::Printf(TEXT("Variable not found: %s"), *Name));
		}
		// Modify before Apply records the Blueprint in the batch's transaction, so undo restores
		// the earlier state.
		Operation.Blueprint->Modify();
		Row->Apply(Operation, *Variable, Value);
		Operation.Succeed();
		Operation.Record.SetStringField(TEXT("variable"), Name);
		Operation.Record.SetStringField(TEXT("property"), Property);
		return true;
	}

	UEdGraph* FindFunctionGraph(const UBlueprint* Blueprint, const FString& Name)
	{
		// Names compare without case, as the texts do; a name never interned is no graph's, and no graph's name is printed.
		const FName Wanted(Name.Len(), *Name, FNAME_Find);
		if (Wanted.IsNone())
		{
			return nullptr;
		}
		// Only function graphs are searched, not macros or event graphs, so a macro of the same
		// name does not block creation.
		for (UEdGraph* Graph : Blueprint->FunctionGraphs)
		{
			if (Graph && Graph->GetFName() == Wanted)
			{
				return Graph;
			}
		}
		return nullptr;
	}

	UEdGraph* CreateUserFunctionGraph(UBlueprint* Blueprint, const FString& Name)
	{
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(*Name), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		if (Graph)
		{
			// Registered as a user-created function with no signature source.
			FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Graph, true, nullptr);
		}
		return Graph;
	}
}

UEdGraph* CreateRepNotifyFunction(UBlueprint* Blueprint, const FString& VariableName, const FString& FunctionName)
{
	// Example: variable Health with no function name binds OnRep_Health.
	const FString Name = FunctionName.IsEmpty() ? FString::Printf(TEXT("OnRep_%s"), *VariableName) : FunctionName;
	UEdGraph* Made = nullptr;
	// An existing function of that name is reused and only bound, and the return value is then
	// null. Callers cannot read null as failure alone.
	if (SorvanixBlueprintActions::FindFunctionGraph(Blueprint, Name) == nullptr)
	{
		Made = SorvanixBlueprintActions::CreateUserFunctionGraph(Blueprint, Name);
		if (Made == nullptr)
		{
			return nullptr;
		}
	}
	// The binding is made whether the graph was found or newly created.
	FBlueprintEditorUtils::SetBlueprintVariableRepNotifyFunc(Blueprint, FName(*VariableName), FName(*Name));
	return Made;
}

bool FSorvanixModule::HandleManageBlueprint(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	SorvanixStructure::FStructureTool Tool;
	Tool.TransactionTitle = NSLOCTEXT("Sorvanix", "ManageBlueprint", "Sorvan: Manage Blueprint");
	Tool.Actions = &GetBlueprintActions();
	// The reply goes out through OnComplete from HandleRequest, so this handler always reports the
	// request as taken.
	SorvanixStructure::HandleRequest(Tool, Request, OnComplete);
	return true;
}

/*
 * Checks candidate names for new or renamed Blueprint members. The constructor gathers the names
 * already in use once: variables, graphs, the Blueprint kind's member variables, properties and
 * functions of the skeleton or parent class, and construction-script component variables of the
 * Blueprint and its Blueprint ancestors. Members added after construction are not seen. IsValid on
 * a string checks length and forbidden characters, then passes an FName to the second overload,
 * which checks for an empty name, the existing name, length, the gathered set, objects inside the
 * Blueprint and the local scope, in that order. FindValidString adds numeric suffixes until the
 * name stops conflicting, and GetErrorText turns any result into a message.
 */
#include "Kismet2/Kismet2NameValidators.h"

#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#define LOCTEXT_NAMESPACE "KismetNameValidators"

namespace
{
	/** FName keeps names below this many characters. */
	constexpr int32 NameSize = 1024;

	void AddClassMembers(const UClass* Class, TSet<FName>& Names)
	{
		// The property chain is read once, while functions are gathered for the class and then for
		// each superclass in turn.
		for (const FProperty* Property = Class ? Class->PropertyLink : nullptr; Property; Property = Property->PropertyLinkNext)
		{
			Names.Add(Property->GetFName());
		}
		for (const UClass* Owner = Class; Owner; Owner = Owner->GetSuperClass())
		{
			for (const UFunction* Function : Owner->GetFunctions())
			{
				Names.Add(Function->GetFName());
			}
		}
	}

	/** Every member name of the Blueprint and the Blueprints above it. */
	void CollectMemberNames(const UBlueprint* Blueprint, TSet<FName>& Names)
	{
		for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
		{
			Names.Add(Variable.VarName);
		}
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		for (const UEdGraph* Graph : Graphs)
		{
			Names.Add(Graph->GetFName());
		}
		TArray<TPair<FName, UClass*>> KindVariables;
		Blueprint->GetClassMemberVariables(KindVariables);
		for (const TPair<FName, UClass*>& Variable : KindVariables)
		{
			Names.Add(Variable.Key);
		}
		// The skeleton class is used when one exists, and the parent class is used when none has
		// been built.
		AddClassMembers(Blueprint->SkeletonGeneratedClass ? Blueprint->SkeletonGeneratedClass : Blueprint->ParentClass, Names);
		// Component variable names of every Blueprint-generated ancestor are reserved, as well as
		// this Blueprint's own names.
		for (const UClass* Class = Blueprint->ParentClass; Class; Class = Class->GetSuperClass())
		{
			const UBlueprint* Parent = UBlueprint::GetBlueprintFromClass(Class);
			if (Parent && Parent->SimpleConstructionScript)
			{
				for (const USCS_Node* Node : Parent->SimpleConstructionScript->GetAllNodes())
				{
					Names.Add(Node->GetVariableName());
				}
			}
		}
		if (Blueprint->SimpleConstructionScript)
		{
			for (const USCS_Node* Node : Blueprint->SimpleConstructionScript->GetAllNodes())
			{
				Names.Add(Node->GetVariableName());
			}
		}
	}
}

FText INameValidatorInterface::GetErrorText(const FString& Name, EValidatorResult ErrorCode)
{
	switch (ErrorCode)
	{
	case EValidatorResult::EmptyName:
		return LOCTEXT("EmptyName_Error", "Name cannot be empty.");
	case EValidatorResult::AlreadyInUse:
		return FText::FromString(FString::Printf(TEXT("\"%s\" is in use by another variable or function!"), *Name));
	case EValidatorResult::ExistingName:
		return LOCTEXT("ExistingName_Error", "Name cannot be the same as the existing name.");
	case EValidatorResult::ContainsInvalidCharacters:
		return FText::FromString(FString::Printf(TEXT("Name cannot contain the following characters: %s"), UE_BLUEPRINT_INVALID_NAME_CHARACTERS));
	case EValidatorResult::TooLong:
		// This message uses the same limit that IsValid enforces, so the text matches the check.
		return FText::FromString(FString::Printf(TEXT("Names must have fewer than %d characters!"), NameSize));
	case EValidatorResult::LocallyInUse:
		return LOCTEXT("ConflictsWithProperty_Error", "Conflicts with another local variable or function parameter!");
	default:
		return FText::GetEmpty();
	}
}

EValidatorResult INameValidatorInterface::FindValidString(FString& InOutName)
{
	const FString Base = InOutName;
	const EValidatorResult First = IsValid(InOutName);
	EValidatorResult Result = First;
	// Only conflict results retry. For example, if Speed is taken, the loop tries Speed_0, then
	// Speed_1, and so on, stopping at Ok or at any other error such as TooLong.
	for (int32 Counter = 0; Result == EValidatorResult::AlreadyInUse || Result == EValidatorResult::LocallyInUse || Result == EValidatorResult::ExistingName; ++Counter)
	{
		InOutName = FString::Printf(TEXT("%s_%d"), *Base, Counter);
		Result = IsValid(InOutName);
	}
	// The result for the original name is returned, while InOutName holds the last name tried.
	return First;
}

FKismetNameValidator::FKismetNameValidator(const UBlueprint* Blueprint, FName InExistingName, const UStruct* InScope)
	: BlueprintObject(Blueprint)
	, ExistingName(InExistingName)
	, Scope(InScope)
{
	if (Blueprint)
	{
		CollectMemberNames(Blueprint, Names);
	}
}

int32 FKismetNameValidator::GetMaximumNameLength()
{
	return NameSize;
}

EValidatorResult FKismetNameValidator::IsValid(const FString& Name, bool bOriginal)
{
	if (Name.Len() >= NameSize)
	{
		return EValidatorResult::TooLong;
	}
	for (const TCHAR* Invalid = UE_BLUEPRINT_INVALID_NAME_CHARACTERS; *Invalid; ++Invalid)
	{
		int32 Found = INDEX_NONE;
		if (Name.FindChar(*Invalid, Found))
		{
			return EValidatorResult::ContainsInvalidCharacters;
		}
	}
	// An empty string becomes None, which the FName overload reports as EmptyName.
	return IsValid(Name.IsEmpty() ? FName() : FName(*Name), bOriginal);
}

EValidatorResult FKismetNameValidator::IsValid(const FName& Name, bool bOriginal)
{
	(void)bOriginal;
	if (Name.IsNone())
	{
		return EValidatorResult::EmptyName;
	}
	// The current name passes before the length and conflict checks, so keeping a member's own
	// name is always accepted.
	if (Name == ExistingName)
	{
		return EValidatorResult::Ok;
	}
	// This check is repeated here for callers that pass an FName directly and skip the string
	// overload.
	if (Name.ToString().Len() >= GetMaximumNameLength())
	{
		return EValidatorResult::TooLong;
	}
	// Objects whose outer is the Blueprint also count as taken, even when the gathered set does
	// not list them.
	if (Names.Contains(Name) || (BlueprintObject && StaticFindObjectFast(nullptr, const_cast<UBlueprint*>(BlueprintObject), Name)))
	{
		return EValidatorResult::AlreadyInUse;
	}
	// A clash with a local variable or parameter of the scope gets its own result, so callers can
	// tell it apart from a member conflict.
	if (Scope && Scope->FindPropertyByName(Name))
	{
		return EValidatorResult::LocallyInUse;
	}
	return EValidatorResult::Ok;
}

#undef LOCTEXT_NAMESPACE

/*
 * Provides the variable nodes: a shared base that resolves a variable's type and property, plus
 * Get and Set nodes built on it. The type is looked up in order: the function's local declaration,
 * the Blueprint's own variable list, then the compiled property. The list is current before a
 * compile; the property may not be. GetValuePin, CreateTargetPin and the title all key off
 * GetVarName, so the value pin carries the variable's name. Get nodes may add exec pins for branch
 * or validity checks; Set nodes always run and echo the value on "Output_Get".
 */
#include "K2Node_Variable.h"

#include "Templates/Casts.h"

#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_VariableGet.h"
#include "K2Node_VariableSet.h"

IMPLEMENT_ENUM(ESelfContextInfo, TEXT("/Script/BlueprintGraph"), UEnum::ECppForm::EnumClass, {{TEXT("Unspecified"), 0}, {TEXT("NotSelfContext"), 1}})

IMPLEMENT_CLASS(UK2Node_Variable, TEXT("/Script/BlueprintGraph"), CLASS_Abstract)
void UK2Node_Variable::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("VariableReference"), &UK2Node_Variable::VariableReference);
	R.Property(TEXT("SelfContextInfo"), &UK2Node_Variable::SelfContextInfo);
}

FProperty* UK2Node_Variable::GetPropertyForVariable() const
{
	// The member reference is resolved against the class this node's Blueprint generates.
	if (FProperty* Found = VariableReference.ResolveMemberProperty(GetBlueprintClassFromNode()))
	{
		return Found;
	}
	// A self member not found there may be inherited, so the parent class is searched by name.
	if (VariableReference.IsSelfContext())
	{
		if (UBlueprint* Blueprint = GetBlueprint())
		{
			if (Blueprint->ParentClass)
			{
				return Blueprint->ParentClass->FindPropertyByName(GetVarName());
			}
		}
	}
	return nullptr;
}

bool UK2Node_Variable::GetVariablePinType(FEdGraphPinType& OutType) const
{
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	// A local-scope reference reads its type from the entry node's declaration.
	if (VariableReference.IsLocalScope())
	{
		if (const FBPVariableDescription* Local = FindLocalVariable())
		{
			OutType = Local->VarType;
			return true;
		}
	}
	if (VariableReference.IsSelfContext())
	{
		// The Blueprint's own list is current even before a compile rebuilt the class.
		if (UBlueprint* Blueprint = GetBlueprint())
		{
			// Matching is by name only, and the first match wins.
			for (const FBPVariableDescription& Variable : Blueprint->NewVariables)
			{
				if (Variable.VarName == GetVarName())
				{
					OutType = Variable.VarType;
					return true;
				}
			}
		}
		if (const FBPVariableDescription* Local = FindLocalVariable())
		{
			OutType = Local->VarType;
			return true;
		}
	}
	// Only when no declaration is found does the type come from the property, which may be missing
	// or stale before a compile.
	if (FProperty* Property = GetPropertyForVariable())
	{
		return Schema->ConvertPropertyToPinType(Property, OutType);
	}
	return false;
}

UEdGraphPin* UK2Node_Variable::GetValuePin() const
{
	for (UEdGraphPin* Pin : Pins)
	{
		// The value pin carries the variable's name, so a node whose name changed no longer finds
		// it here.
		if (Pin->PinName == GetVarName())
		{
			return Pin;
		}
	}
	return nullptr;
}

const FBPVariableDescription* UK2Node_Variable::FindLocalVariable() const
{
	const UEdGraph* Graph = GetGraph();
	const UEdGraphSchema* Schema = Graph ? Graph->GetSchema() : nullptr;
	// Locals are declared on a function graph's one entry node. An event graph has none: refreshing
	// its variable nodes must not search all of a big graph once per node.
	if (Schema == nullptr || !(VariableReference.IsSelfContext() || VariableReference.IsLocalScope()) || Schema->GetGraphType(Graph) != GT_Function)
	{
		return nullptr;
	}
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (const UK2Node_FunctionEntry* Entry = Cast<UK2Node_FunctionEntry>(Node))
		{
			// Only the first entry node found is searched; a name it does not declare gives null.
			return Entry->LocalVariables.FindByPredicate([this](const FBPVariableDescription& Local) { return Local.VarName == GetVarName(); });
		}
	}
	return nullptr;
}

bool UK2Node_Variable::IsLocalVariable() const
{
	// A self-context reference also counts as local when the enclosing function declares a local
	// of that name.
	return VariableReference.IsLocalScope() || FindLocalVariable() != nullptr;
}

UClass* UK2Node_Variable::GetSelfTargetClass() const
{
	if (FProperty* Property = GetPropertyForVariable())
	{
		UClass* Owner = Property->GetOwnerClass();
		// A Blueprint's members are found on its skeleton class; the pin names the class it generates.
		const UBlueprint* Declaring = Owner ? Cast<UBlueprint>(Owner->ClassGeneratedBy) : nullptr;
		// For a property owned by a Blueprint's skeleton class, the pin takes that Blueprint's
		// generated class. For a native owner, it takes the owner itself.
		return Declaring && Declaring->GeneratedClass ? Declaring->GeneratedClass : Owner;
	}
	const UBlueprint* Blueprint = GetBlueprint();
	if (Blueprint == nullptr)
	{
		return nullptr;
	}
	// Before a first compile only the skeleton class may exist.
	return Blueprint->GeneratedClass ? Blueprint->GeneratedClass : Blueprint->SkeletonGeneratedClass;
}

void UK2Node_Variable::CreateTargetPin()
{
	// A local lives in its function's frame, not on an object: the engine writes it with its
	// function's name in MemberScope and without bSelfContext, and gives it no Target.
	if (VariableReference.IsLocalScope())
	{
		return;
	}
	if (VariableReference.IsSelfContext())
	{
		if (IsLocalVariable())
		{
			return;
		}
		// The engine keeps the target pin on nodes of the Blueprint's own members too, hidden: the target is always self.
		UEdGraphPin* Self = CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, GetSelfTargetClass(), UEdGraphSchema_K2::PN_Self);
		Self->PinFriendlyName = NSLOCTEXT("K2Node", "Target", "Target");
		Self->bHidden = true;
		return;
	}
	// A member of another class gets a visible Target pin of the class that declares it.
	UEdGraphPin* Target = CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, VariableReference.GetMemberParentClass(), UEdGraphSchema_K2::PN_Self);
	Target->PinFriendlyName = NSLOCTEXT("K2Node", "Target", "Target");
}

FText UK2Node_Variable::GetTooltipText() const
{
	if (FProperty* Property = GetPropertyForVariable())
	{
		const FText Tip = Property->GetToolTipText();
		if (!Tip.IsEmpty())
		{
			return Tip;
		}
	}
	// Without a property or with an empty tooltip, the full node title is shown instead.
	return GetNodeTitle(ENodeTitleType::FullTitle);
}

IMPLEMENT_ENUM(EGetNodeVariation, TEXT("/Script/BlueprintGraph"), UEnum::ECppForm::EnumClass, {{TEXT("Pure"), 0}, {TEXT("Branch"), 1}, {TEXT("ValidatedObject"), 2}})

IMPLEMENT_CLASS(UK2Node_VariableGet, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_VariableGet::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("CurrentVariation"), &UK2Node_VariableGet::CurrentVariation);
}

void UK2Node_VariableGet::CreateImpurePins()
{
	const bool bBranch = CurrentVariation == EGetNodeVariation::Branch;
	CreateExecInput();
	UEdGraphPin* Then = CreateThenOutput();
	// The same two exec outputs read True/False for a branch and Is Valid/Is Not Valid otherwise.
	Then->PinFriendlyName = bBranch ? NSLOCTEXT("K2Node", "True", "True") : NSLOCTEXT("K2Node", "Valid", "Is Valid");
	UEdGraphPin* Else = CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Else);
	Else->PinFriendlyName = bBranch ? NSLOCTEXT("K2Node", "False", "False") : NSLOCTEXT("K2Node", "Invalid", "Is Not Valid");
}

void UK2Node_VariableGet::AllocateDefaultPins()
{
	if (CurrentVariation != EGetNodeVariation::Pure)
	{
		CreateImpurePins();
	}
	FEdGraphPinType Type;
	// When the type cannot be resolved, no value pin is made, but the target pin still is.
	if (GetVariablePinType(Type))
	{
		// A getter outputs a copy, so a by-reference type is made a value.
		Type.bIsReference = false;
		CreatePin(EGPD_Output, Type, GetVarName());
	}
	CreateTargetPin();
}

FText UK2Node_VariableGet::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(FString::Printf(TEXT("Get %s"), *GetVarNameString()));
}

IMPLEMENT_CLASS(UK2Node_VariableSet, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_VariableSet::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UK2Node_VariableSet::AllocateDefaultPins()
{
	CreateExecInput();
	CreateThenOutput();
	FEdGraphPinType Type;
	if (GetVariablePinType(Type))
	{
		Type.bIsReference = false;
		// The input is a value pin and starts with the type's standard default.
		UEdGraphPin* ValuePin = CreatePin(EGPD_Input, Type, GetVarName());
		const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
		Schema->SetPinAutogeneratedDefaultValueBasedOnType(ValuePin);
		// Made only when the type resolves, so FindOutputPin returns null for an unresolved
		// variable.
		UEdGraphPin* Output = CreatePin(EGPD_Output, Type, FName(TEXT("Output_Get")));
		Output->PinToolTip = TEXT("Retrieves the value of the variable, can use instead of a separate Get node");
	}
	CreateTargetPin();
}

UEdGraphPin* UK2Node_VariableSet::FindOutputPin() const
{
	return FindPin(FName(TEXT("Output_Get")), EGPD_Output);
}

FText UK2Node_VariableSet::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(FString::Printf(TEXT("Set %s"), *GetVarNameString()));
}

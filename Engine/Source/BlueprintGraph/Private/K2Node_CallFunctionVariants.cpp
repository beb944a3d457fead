/*
 * Registers a group of function-call node classes and gives several of them small pin and title
 * behaviours. The axis nodes copy a stored field into an input pin and hide that pin. The
 * parent-call node hides its self pin and prefixes its title. The member-call node types its self
 * pin from a stored member reference. The collection node reads the collection asset on its pin
 * through reflection to test whether the named parameter exists. Each pin adjustment runs after
 * `Super::AllocateDefaultPins`, because the pins it edits exist only once the parent has created
 * them.
 */
#include "K2Node_CallArrayFunction.h"
#include "K2Node_CallDataTableFunction.h"
#include "K2Node_CallFunctionOnMember.h"
#include "K2Node_CallMaterialParameterCollectionFunction.h"
#include "K2Node_CallParentFunction.h"
#include "K2Node_GetInputAxisKeyValue.h"
#include "K2Node_GetInputAxisValue.h"
#include "K2Node_GetInputVectorAxisValue.h"

#include "UObject/Class.h"
#include "UObject/UnrealType.h"

namespace K2NodeCallFunctionVariantsPrivate
{
	/** The input that names what the node reads: set by the node, never by the user. */
	void FixParameter(UEdGraphNode* Node, const TCHAR* PinName, const FString& Value)
	{
		// If the parent created no pin by this name, the call does nothing and reports nothing.
		if (UEdGraphPin* Pin = Node->FindPin(FName(PinName), EGPD_Input))
		{
			// The field's value is written again on each pin allocation, so the node's stored
			// field always overrides whatever the pin held before.
			Pin->DefaultValue = Value;
			Pin->bHidden = true;
		}
	}
}

using namespace K2NodeCallFunctionVariantsPrivate;

// An empty `StaticRegisterFields` registers the class with no serialized fields of its own; the
// same pattern repeats for the other field-less classes below.
IMPLEMENT_CLASS(UK2Node_CallArrayFunction, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CallArrayFunction::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UK2Node_CallDataTableFunction, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CallDataTableFunction::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UK2Node_CallParentFunction, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CallParentFunction::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UK2Node_CallParentFunction::AllocateDefaultPins()
{
	// Must come first: the self pin is created by the parent allocation, so hiding it earlier
	// would find nothing.
	Super::AllocateDefaultPins();
	// The parent's version always runs on self.
	if (UEdGraphPin* SelfPin = FindPin(UEdGraphSchema_K2::PN_Self, EGPD_Input))
	{
		SelfPin->bHidden = true;
	}
}

FText UK2Node_CallParentFunction::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	// The parent's title for the same `TitleType` is wrapped, e.g. "Foo" becomes "Parent: Foo".
	return FText::FromString(FString::Printf(TEXT("Parent: %s"), *Super::GetNodeTitle(TitleType).ToString()));
}

IMPLEMENT_CLASS(UK2Node_GetInputAxisValue, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetInputAxisValue::StaticRegisterFields(FClassRegistrar& R)
{
	// Registered so the axis name persists; `AllocateDefaultPins` copies it into the hidden input
	// pin on every rebuild.
	R.Property(TEXT("InputAxisName"), &UK2Node_GetInputAxisValue::InputAxisName);
}

void UK2Node_GetInputAxisValue::AllocateDefaultPins()
{
	Super::AllocateDefaultPins();
	FixParameter(this, TEXT("InputAxisName"), InputAxisName.ToString());
}

FText UK2Node_GetInputAxisValue::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	// Every title type gives the same text, e.g. axis name MoveForward gives "Get MoveForward".
	return FText::FromString(FString::Printf(TEXT("Get %s"), *InputAxisName.ToString()));
}

IMPLEMENT_CLASS(UK2Node_GetInputAxisKeyValue, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetInputAxisKeyValue::StaticRegisterFields(FClassRegistrar& R)
{
	// Persisted key whose text form `AllocateDefaultPins` writes into the hidden "InputAxisKey"
	// pin.
	R.Property(TEXT("InputAxisKey"), &UK2Node_GetInputAxisKeyValue::InputAxisKey);
}

void UK2Node_GetInputAxisKeyValue::AllocateDefaultPins()
{
	Super::AllocateDefaultPins();
	FixParameter(this, TEXT("InputAxisKey"), InputAxisKey.ToString());
}

FText UK2Node_GetInputAxisKeyValue::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(FString::Printf(TEXT("Get %s"), *InputAxisKey.ToString()));
}

IMPLEMENT_CLASS(UK2Node_GetInputVectorAxisValue, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetInputVectorAxisValue::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UK2Node_CallFunctionOnMember, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CallFunctionOnMember::StaticRegisterFields(FClassRegistrar& R)
{
	// The member reference decides both the self pin's type and the target shown in the full
	// title.
	R.Property(TEXT("MemberVariableToCallOn"), &UK2Node_CallFunctionOnMember::MemberVariableToCallOn);
}

UClass* UK2Node_CallFunctionOnMember::GetMemberOwnerClass() const
{
	// Resolved against the node's own blueprint class; the result can be null, which
	// `GetNodeTitle` shows as "None".
	return MemberVariableToCallOn.GetMemberParentClass(GetBlueprintClassFromNode());
}

UEdGraphPin* UK2Node_CallFunctionOnMember::CreateSelfPin(const UFunction* Function)
{
	(void)Function;
	// A self-context member gets a self-typed pin with no class object; any other member gets a
	// pin typed to the member's owner class.
	if (MemberVariableToCallOn.IsSelfContext())
	{
		return CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, UEdGraphSchema_K2::PSC_Self, nullptr, UEdGraphSchema_K2::PN_Self);
	}
	return CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, GetMemberOwnerClass(), UEdGraphSchema_K2::PN_Self);
}

FText UK2Node_CallFunctionOnMember::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	// The list-view form of the parent title supplies the function name for every title type.
	const FText FunctionName = Super::GetNodeTitle(ENodeTitleType::ListView);
	if (TitleType != ENodeTitleType::FullTitle)
	{
		return FunctionName;
	}
	const UClass* Owner = GetMemberOwnerClass();
	// For example, member MyComp gives "<function>\nTarget is <owner display name> (MyComp)".
	return FText::FromString(FString::Printf(TEXT("%s\nTarget is %s (%s)"), *FunctionName.ToString(), Owner ? *NameToDisplayString(Owner->GetName(), false) : TEXT("None"),
		*MemberVariableToCallOn.GetMemberName().ToString()));
}

IMPLEMENT_CLASS(UK2Node_CallMaterialParameterCollectionFunction, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CallMaterialParameterCollectionFunction::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

// Pin names shared by `GetCollection` and `CollectionHasParameter` for their lookups.
const FName UK2Node_CallMaterialParameterCollectionFunction::CollectionPinName(TEXT("Collection"));
const FName UK2Node_CallMaterialParameterCollectionFunction::ParameterNamePinName(TEXT("ParameterName"));

UObject* UK2Node_CallMaterialParameterCollectionFunction::GetCollection() const
{
	const UEdGraphPin* Pin = FindPin(CollectionPinName, EGPD_Input);
	// A linked pin yields null, because the collection is then chosen only when the graph runs;
	// only an unlinked pin's chosen asset counts.
	return Pin && Pin->LinkedTo.Num() == 0 ? Pin->DefaultObject.Get() : nullptr;
}

bool UK2Node_CallMaterialParameterCollectionFunction::CollectionHasParameter() const
{
	const UObject* Collection = GetCollection();
	const UEdGraphPin* NamePin = FindPin(ParameterNamePinName, EGPD_Input);
	// Any case that cannot be checked counts as found: no collection, no name pin, or a name
	// supplied by a link.
	if (Collection == nullptr || NamePin == nullptr || NamePin->LinkedTo.Num() > 0)
	{
		return true;
	}
	// The scalar functions read and write the scalar list, the vector functions the vector list.
	const bool bVector = FunctionReference.GetMemberName().ToString().Contains(TEXT("Vector"));
	// Each reflection step may fail, and a failure passes null on to the next step.
	const FArrayProperty* List = CastField<FArrayProperty>(Collection->GetClass()->FindPropertyByName(FName(bVector ? TEXT("VectorParameters") : TEXT("ScalarParameters"))));
	const FStructProperty* Entry = List ? CastField<FStructProperty>(List->Inner) : nullptr;
	const FNameProperty* EntryName = Entry ? CastField<FNameProperty>(Entry->Struct->FindPropertyByName(FName(TEXT("ParameterName")))) : nullptr;
	// A collection class without the expected list-of-structs layout counts as not having the
	// parameter.
	if (EntryName == nullptr)
	{
		return false;
	}
	// The wanted name comes from the name pin's typed default text.
	const FName Wanted(*NamePin->DefaultValue);
	// Wraps the array value stored inside the collection object so its entries can be walked by
	// index.
	FScriptArrayHelper Entries(List, List->ContainerPtrToValuePtr<void>(Collection));
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		// Each entry's ParameterName is compared in turn; the first match returns true, and an
		// empty list falls through to false.
		if (EntryName->GetPropertyValue(EntryName->ContainerPtrToValuePtr<void>(Entries.GetRawPtr(Index))) == Wanted)
		{
			return true;
		}
	}
	return false;
}

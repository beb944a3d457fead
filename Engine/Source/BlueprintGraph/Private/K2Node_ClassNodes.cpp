/*
 * Implements the cast-to-class node and the get-class-defaults node. The cast node adds exec pins
 * only when it is impure, adds one result pin named after its target type, and always adds a
 * success flag. The defaults node adds one output pin for each filtered, visible property of the
 * chosen class, and the per-property records in `ShowPinForProperties` decide which pins appear.
 * `ReconstructNode` stores the input class in `ClassDuringRebuild` before pins are recreated, so
 * that `AllocateDefaultPins` still knows the class. Changing the class pin's default clears the
 * records, then rebuilds.
 */
#include "K2Node_ClassDynamicCast.h"
#include "K2Node_GetClassDefaults.h"
#include "OptionalPinFromProperty.h"

#include "UObject/Class.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UK2Node_ClassDynamicCast, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_ClassDynamicCast::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

const FName UK2Node_ClassDynamicCast::ClassToCastPinName(TEXT("Class"));

void UK2Node_ClassDynamicCast::AllocateDefaultPins()
{
	// The impure form gets exec in, then and cast-failed pins; the pure form has no exec pins.
	if (!IsNodePure())
	{
		CreateExecInput();
		CreateThenOutput();
		CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_CastFailed);
	}
	// The input accepts any class, since the cast itself checks it against `TargetType`.
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Class, UObject::StaticClass(), ClassToCastPinName);
	// With no target type set, the node has no result pin.
	if (TargetType)
	{
		// Spaces are removed from the display name, e.g. a target shown as "My Actor" gives
		// `PN_CastedValuePrefix` followed by "MyActor".
		const FString ResultName = UEdGraphSchema_K2::PN_CastedValuePrefix + GetClassDisplayName(TargetType).Replace(TEXT(" "), TEXT(""));
		CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Class, TargetType, FName(*ResultName));
	}
	UEdGraphPin* Success = CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Boolean, FName(TEXT("bSuccess")));
	// The success flag is visible only on the pure form; the impure form reports failure through
	// its cast-failed exec pin.
	Success->bHidden = !IsNodePure();
}

FText UK2Node_ClassDynamicCast::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(FString::Printf(TEXT("Cast To %s Class"), *GetTargetTypeDisplayName()));
}

IMPLEMENT_CLASS(UK2Node_GetClassDefaults, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetClassDefaults::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("ShowPinForProperties"), &UK2Node_GetClassDefaults::ShowPinForProperties, CPF_Edit);
	R.Property(TEXT("bExcludeObjectContainers"), &UK2Node_GetClassDefaults::bExcludeObjectContainers, CPF_Edit);
}

const FName UK2Node_GetClassDefaults::ClassPinName(TEXT("InClass"));

namespace K2NodeGetClassDefaultsPrivate
{
	// True for arrays and sets whose element is an object-like property, and for maps whose key or
	// value is one; a lone object property returns false.
	bool IsObjectContainer(const FProperty* Property)
	{
		const FProperty* Inner = nullptr;
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			Inner = Array->Inner;
		}
		else if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			Inner = Set->ElementProp;
		}
		else if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			// For example, a map from names to objects counts, as does a map from objects to
			// integers.
			return CastField<FObjectPropertyBase>(Map->KeyProp) || CastField<FObjectPropertyBase>(Map->ValueProp);
		}
		return Inner && CastField<FObjectPropertyBase>(Inner);
	}
}

using namespace K2NodeGetClassDefaultsPrivate;

UClass* UK2Node_GetClassDefaults::GetInputClass() const
{
	const UEdGraphPin* ClassPin = GetClassPin();
	if (ClassPin == nullptr)
	{
		return nullptr;
	}
	// The first linked pin whose type names a class wins; null entries and class-less links are
	// skipped.
	for (const UEdGraphPin* Linked : ClassPin->LinkedTo)
	{
		if (UClass* Class = Linked ? Cast<UClass>(Linked->PinType.PinSubCategoryObject) : nullptr)
		{
			return Class;
		}
	}
	// With no usable link, the pin's chosen default is used, and it gives null when that default
	// is not a class.
	return Cast<UClass>(ClassPin->DefaultObject);
}

void UK2Node_GetClassDefaults::AllocateDefaultPins()
{
	UEdGraphPin* ClassPin = CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Class, UObject::StaticClass(), ClassPinName);
	ClassPin->PinFriendlyName = FText::FromString(TEXT("Class"));
	// During a rebuild the class pin was just recreated and may not carry its link or default yet,
	// so the class stored by `ReconstructNode` takes precedence.
	const UClass* Class = ClassDuringRebuild ? ClassDuringRebuild : GetInputClass();
	if (Class == nullptr)
	{
		// The records stay as read: the class they describe may come back.
		return;
	}
	// The K2 schema's default object is used only to turn each property into a pin type.
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	TArray<const FProperty*> Candidates;
	TArray<FEdGraphPinType> Types;
	for (TFieldIterator<FProperty> It(Class); It; ++It)
	{
		FEdGraphPinType Type;
		// A property is kept only if it is blueprint-visible, is not a multicast delegate, is not
		// an object container when `bExcludeObjectContainers` is set, and converts to a pin type.
		if (It->HasAnyPropertyFlags(CPF_BlueprintVisible) && !CastField<FMulticastDelegateProperty>(*It) && !(bExcludeObjectContainers && IsObjectContainer(*It))
			&& Schema->ConvertPropertyToPinType(*It, Type))
		{
			// `Candidates` and `Types` are filled together, so the same index refers to the same
			// property in both.
			Candidates.Add(*It);
			Types.Add(Type);
		}
	}
	// A class just chosen shows its own properties and hides what it inherits, as the engine's node does.
	OptionalPinRecords::Rebuild(ShowPinForProperties, Candidates, [Class](const FProperty& Property) { return Property.GetOwnerClass() == Class; });
	for (int32 Index = 0; Index < Candidates.Num(); ++Index)
	{
		// Pins follow the class's field order, and only properties whose record is shown get one,
		// named after the property.
		if (OptionalPinRecords::IsShown(ShowPinForProperties, Candidates[Index]->GetFName()))
		{
			CreatePin(EGPD_Output, Types[Index], Candidates[Index]->GetFName());
		}
	}
}

FText UK2Node_GetClassDefaults::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(TEXT("Get Class Defaults"));
}

void UK2Node_GetClassDefaults::PinDefaultValueChanged(UEdGraphPin* Pin)
{
	Super::PinDefaultValueChanged(Pin);
	if (Pin && Pin->PinName == ClassPinName)
	{
		// Clearing the records lets the new class start from the defaults that `Rebuild` applies.
		ShowPinForProperties.Reset();
		ReconstructNode();
	}
}

void UK2Node_GetClassDefaults::ReconstructNode()
{
	// The class is read before `Super` recreates the pins and cleared afterwards, so later calls
	// read the live pin again.
	ClassDuringRebuild = GetInputClass();
	Super::ReconstructNode();
	ClassDuringRebuild = nullptr;
}

/*
 * Defines a cast node that tests an object against a chosen class and outputs the typed result.
 * TargetType, bIsPureCast and PureState are stored with the node. AllocateDefaultPins shapes the
 * pins by IsNodePure. The display-name helpers supply both the result pin's name and the title.
 * GetCastResultPin therefore finds the result pin by its name prefix rather than through a stored
 * pointer.
 */
#include "K2Node_DynamicCast.h"

IMPLEMENT_ENUM(EK2NodeCastPureState, TEXT("/Script/BlueprintGraph"), UEnum::ECppForm::EnumClass, {{TEXT("UseDefault"), 0}, {TEXT("Pure"), 1}, {TEXT("Impure"), 2}})

IMPLEMENT_CLASS(UK2Node_DynamicCast, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_DynamicCast::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("TargetType"), &UK2Node_DynamicCast::TargetType);
	R.Property(TEXT("bIsPureCast"), &UK2Node_DynamicCast::bIsPureCast);
	R.Property(TEXT("PureState"), &UK2Node_DynamicCast::PureState);
}

FString UK2Node_DynamicCast::GetClassDisplayName(const UClass* Class)
{
	if (Class == nullptr)
	{
		return TEXT("NONE");
	}
	// DisplayName metadata is checked before the class name, so a class that has it keeps its
	// friendly name even when it comes from a Blueprint.
	if (const FString* DisplayName = Class->FindMetaData(TEXT("DisplayName")))
	{
		return *DisplayName;
	}
	FString Name = Class->GetName();
	// Blueprint-generated classes end in _C, so BP_Door_C becomes BP_Door. A native class whose
	// name ends in _C keeps the suffix because the flag test fails.
	if (Class->HasAnyClassFlags(CLASS_CompiledFromBlueprint) && Name.EndsWith(TEXT("_C")))
	{
		Name.LeftChopInline(2);
	}
	return Name;
}

void UK2Node_DynamicCast::AllocateDefaultPins()
{
	if (!IsNodePure())
	{
		CreateExecInput();
		CreateThenOutput();
		CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_CastFailed);
	}
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, UObject::StaticClass(), UEdGraphSchema_K2::PN_ObjectToCast);
	if (TargetType)
	{
		// Spaces are removed so the name is a single token. GetCastResultPin later finds this pin
		// by the prefix alone.
		FString ResultName = UEdGraphSchema_K2::PN_CastedValuePrefix + GetClassDisplayName(TargetType).Replace(TEXT(" "), TEXT(""));
		CreatePin(EGPD_Output, TargetType->HasAnyClassFlags(CLASS_Interface) ? UEdGraphSchema_K2::PC_Interface : UEdGraphSchema_K2::PC_Object, TargetType, FName(*ResultName));
	}
	// The success flag is there on both forms; the execution form shows it as its two outputs instead.
	UEdGraphPin* Success = CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Boolean, FName(TEXT("bSuccess")));
	Success->bHidden = !IsNodePure();
}

FString UK2Node_DynamicCast::GetTargetTypeDisplayName() const
{
	// A loaded class goes through GetClassDisplayName, and so does a reference with no path, which
	// yields NONE. Only an unloaded class with a path uses the reference name with _C removed.
	if (TargetType || !TargetType.GetUnresolvedPath().IsValid())
	{
		return GetClassDisplayName(TargetType);
	}
	FString Name = TargetType.GetReferenceName();
	Name.RemoveFromEnd(TEXT("_C"), ESearchCase::CaseSensitive);
	return Name;
}

UEdGraphPin* UK2Node_DynamicCast::GetCastResultPin() const
{
	for (UEdGraphPin* Pin : Pins)
	{
		// The first output whose name starts with the prefix is returned. With no TargetType no
		// such pin was created, so the result is nullptr.
		if (Pin->Direction == EGPD_Output && Pin->PinName.ToString().StartsWith(UEdGraphSchema_K2::PN_CastedValuePrefix, ESearchCase::CaseSensitive))
		{
			return Pin;
		}
	}
	return nullptr;
}

FText UK2Node_DynamicCast::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(FString::Printf(TEXT("Cast To %s"), *GetTargetTypeDisplayName()));
}

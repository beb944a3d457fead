/*
 * Implements the Create Event node, which has an object input and a delegate output.
 * `GetDelegateFunction` resolves the stored `SelectedFunctionName` on a scope class. The scope
 * class is the class of the first linked, non-self object pin, or otherwise the node's blueprint
 * class.
 */
#include "K2Node_CreateDelegate.h"

#include "Templates/Casts.h"
#include "UObject/Class.h"

IMPLEMENT_CLASS(UK2Node_CreateDelegate, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CreateDelegate::StaticRegisterFields(FClassRegistrar& R)
{
	// Both the name and the guid persist; only the name is used for the lookup in
	// `GetDelegateFunction`.
	R.Property(TEXT("SelectedFunctionName"), &UK2Node_CreateDelegate::SelectedFunctionName);
	R.Property(TEXT("SelectedFunctionGuid"), &UK2Node_CreateDelegate::SelectedFunctionGuid);
}

const FName UK2Node_CreateDelegate::DelegateOutputName(TEXT("OutputDelegate"));

void UK2Node_CreateDelegate::AllocateDefaultPins()
{
	UEdGraphPin* ObjectPin = CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, UObject::StaticClass(), UEdGraphSchema_K2::PN_Self);
	ObjectPin->PinFriendlyName = NSLOCTEXT("K2Node", "CreateDelegate_ObjectInputName", "Object");
	UEdGraphPin* DelegatePin = CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Delegate, DelegateOutputName);
	DelegatePin->PinFriendlyName = NSLOCTEXT("K2Node", "CreateDelegate_DelegateOutName", "Event");
	// The event's signature is the one of the delegate input it feeds; left open, it links to any.
}

FText UK2Node_CreateDelegate::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(TEXT("Create Event"));
}

UClass* UK2Node_CreateDelegate::GetScopeClass() const
{
	const UEdGraphPin* ObjectPin = GetObjectInPin();
	if (ObjectPin)
	{
		for (const UEdGraphPin* Other : ObjectPin->LinkedTo)
		{
			// Self-typed links carry no class object, so they are skipped and the search falls
			// through to the blueprint class.
			if (Other && Other->PinType.PinSubCategory != UEdGraphSchema_K2::PSC_Self)
			{
				if (UClass* Linked = Cast<UClass>(Other->PinType.PinSubCategoryObject))
				{
					return Linked;
				}
			}
		}
	}
	// An unlinked pin, or links without a class, leave the node's own blueprint class as the
	// scope.
	return GetBlueprintClassFromNode();
}

UFunction* UK2Node_CreateDelegate::GetDelegateFunction() const
{
	UClass* Scope = GetScopeClass();
	// A None name or a null scope gives null, and so does a name the scope class does not have.
	return Scope && !SelectedFunctionName.IsNone() ? Scope->FindFunctionByName(SelectedFunctionName) : nullptr;
}

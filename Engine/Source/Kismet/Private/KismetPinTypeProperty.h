#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "UObject/Field.h"

class FProperty;

namespace UE::Kismet::Private
{
	/** A property of a pin type (null for types no property has, such as exec or wildcard). */
	FProperty* MakePropertyForPinType(FFieldVariant Owner, const FName& Name, const FEdGraphPinType& Type, const UClass* SelfClass);
}

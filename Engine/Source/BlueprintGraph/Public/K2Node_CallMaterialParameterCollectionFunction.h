#pragma once

#include "CoreMinimal.h"
#include "K2Node_CallFunction.h"

/**
 * A call of a material library function that reads or writes a parameter of a material parameter
 * collection: its "ParameterName" names a scalar or vector parameter of the collection set on
 * its "Collection" pin.
 */
class UK2Node_CallMaterialParameterCollectionFunction : public UK2Node_CallFunction
{
	DECLARE_CLASS(UK2Node_CallMaterialParameterCollectionFunction, UK2Node_CallFunction)
public:
	UK2Node_CallMaterialParameterCollectionFunction() = default;

	static const FName CollectionPinName;
	static const FName ParameterNamePinName;

	/** The collection set on the Collection pin (none when it comes by a link or is missing). */
	UObject* GetCollection() const;
	/** Whether the collection has a parameter of the name typed in, of the kind the function reads or writes. */
	bool CollectionHasParameter() const;
};

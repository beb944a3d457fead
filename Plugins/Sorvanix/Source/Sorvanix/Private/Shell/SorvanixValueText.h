#pragma once

#include "CoreMinimal.h"

class FProperty;
class UObject;

/**
 * The text the tools show for a property value, and the check a written value gets. What a read
 * shows writes back unchanged: every floating-point number is the shortest decimal that reads back
 * as exactly the same value (0.1, 1e-07, -0), not the engine's six decimals, and a write that would
 * merge two elements of a set or two keys of a map is named instead of done. Game thread.
 */
namespace SorvanixValueText
{
	/** The shortest decimal text that reads back as exactly Value ("0.1", "1e-07", "-0", "3.4028235e+38"). */
	FString FormatNumber(float Value);
	FString FormatNumber(double Value);

	/**
	 * The double whose shortest text is the float's (0.1f gives 0.1, not 0.10000000149011612), for a
	 * float shown as a JSON number: it reads back as the same float.
	 */
	double ForJson(float Value);
	/** A double is shown as it is: the JSON writer gives its shortest text. */
	inline double ForJson(double Value)
	{
		return Value;
	}

	/**
	 * The engine's text of the value at Value (structs, arrays, sets and maps in their usual form),
	 * with every floating-point number in it written by FormatNumber.
	 */
	FString ExportValue(const FProperty* Property, const void* Value, UObject* Owner);

	/**
	 * After Text was imported into the value at Value: why the value holds less than Text gave, when
	 * a set kept fewer elements or a map fewer keys than Text lists because some were equal as the
	 * element type (two floats equal at their precision); empty otherwise. Sets and maps inside
	 * structs, arrays and map values are looked at too.
	 */
	FString FindMergedElements(const FProperty* Property, const FString& Text, const void* Value);
}

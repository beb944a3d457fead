#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FJsonValue;
class FProperty;

/**
 * The one way the tools read their arguments: numbers, names and the elements of operation lists.
 * Every refusal names the key, and quotes the value with its control characters escaped, so the
 * caller sees exactly which argument to correct. Pure functions; any thread.
 */
namespace SorvanixToolArgs
{
	/** The message of an operation-list element that is not a JSON object. */
	extern const TCHAR* const NotAnOperationMessage;

	/** The object of an operation-list element; null when the element is no object (a string, a number, null, an array). */
	const FJsonObject* AsOperation(const TSharedPtr<FJsonValue>& Element);

	/** Whether Text holds a control character (U+0000-U+001F or U+007F). */
	bool HasControlCharacter(const FString& Text);

	/**
	 * A name or path argument: its text, refused when the key holds something other than a string
	 * or the text holds a control character (a NUL would otherwise cut the name short in a look-up).
	 * An absent key reads as empty text and is accepted; the caller decides whether it is required.
	 */
	bool ReadName(const FJsonObject& Keys, const TCHAR* Key, FString& OutText, FString& OutError);

	/**
	 * Walks a tool's request for a name or path holding a control character: the strings under the
	 * keys that name something (an asset, class, graph, member, node, pin, section...), at any
	 * depth, in operation lists and name lists too. Free text (values, T3D, patterns) is not a name.
	 * False with OutError naming the key's place ("'operations[0].name' ...") at the first one.
	 */
	bool CheckNamesInRequest(const FJsonObject& Body, FString& OutError);

	/** The largest float, the bound of every single-precision value; its shortest text ("3.4028235e+38") reads as it. */
	inline constexpr double FloatLimit = 3.40282346638528859811704183484516925440e+38;

	/** Text that is one decimal number and nothing else ("12", "-0.5", "1e3", blanks around allowed). */
	bool ParseNumberText(const FString& Text, double& OutNumber);

	/**
	 * A number argument: a JSON number, or a string holding only a number. Refused, with the key
	 * named, when it is anything else (true, null, an array, "abc"), not finite ("1e999", 1e999,
	 * "inf") or outside [Min, Max].
	 */
	bool ReadNumber(const FJsonObject& Keys, const TCHAR* Key, double Min, double Max, double& OutNumber, FString& OutError);
	/** ReadNumber on a value already taken out of its object. */
	bool ReadNumberValue(const TSharedPtr<FJsonValue>& Value, const FString& Key, double Min, double Max, double& OutNumber, FString& OutError);

	/** A true/false argument: a JSON boolean or the text "true" or "false". Refused, with the key named, when it is anything else (1, "yes", null). */
	bool ReadBoolValue(const TSharedPtr<FJsonValue>& Value, const FString& Key, bool& bOutValue, FString& OutError);

	/** Whether Value has a colour's form: an array of 3 or 4 parts, or an object with "r", "g" and "b". */
	bool HasColourShape(const TSharedPtr<FJsonValue>& Value);

	/**
	 * A colour argument: [r,g,b], [r,g,b,a] or {"r","g","b","a"} (alpha 1 when left out), each part
	 * a number as ReadNumber reads it, within the float range. Refused with the part named
	 * ("'value.g' must be a finite number ...").
	 */
	bool ReadColourValue(const TSharedPtr<FJsonValue>& Value, const FString& Key, FLinearColor& OutColour, FString& OutError);

	/** The range a numeric property holds: its type's, narrowed by ClampMin/ClampMax metadata. */
	void GetPropertyNumberRange(const FProperty* Property, double& OutMin, double& OutMax);

	/**
	 * For a value about to be written into Property as text: when Property is a plain number (not
	 * an enumeration), the value must read as a number in the property's range; whole-number
	 * properties take whole numbers only. Other properties pass. OutError names Key.
	 */
	bool CheckNumberForProperty(const FProperty* Property, const TSharedPtr<FJsonValue>& Value, const FString& Key, FString& OutError);

	/** Every number held in the value at ValuePtr (through structs, arrays, sets and maps) is finite. */
	bool IsValueFinite(const FProperty* Property, const void* ValuePtr);
}

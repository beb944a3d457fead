#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class UEnum;
class UObject;
class UUserDefinedEnum;

/** Editing user-defined enumerations as the enumeration editor does. */
class FEnumEditorUtils
{
public:
	/** A new enumeration asset with no enumerators (only the generated _MAX). */
	static UEnum* CreateUserDefinedEnum(UObject* InParent, FName EnumName, EObjectFlags Flags);
	/** Appends "NewEnumerator<N>" (also its display name). */
	static void AddNewEnumeratorForUserDefinedEnum(UUserDefinedEnum* Enum);
	/** Removes the enumerator; the ones after it move down one value. */
	static void RemoveEnumeratorFromUserDefinedEnum(UUserDefinedEnum* Enum, int32 EnumeratorIndex);
	/** Moves the enumerator one place up or down. */
	static void MoveEnumeratorInUserDefinedEnum(UUserDefinedEnum* Enum, int32 EnumeratorIndex, bool bDirectionUp);
	/** Sets what users see; false (nothing changed) when empty or another enumerator shows that name. */
	static bool SetEnumeratorDisplayName(UUserDefinedEnum* Enum, int32 EnumeratorIndex, FText NewDisplayName);
	static bool IsEnumeratorDisplayNameValid(const UUserDefinedEnum* Enum, int32 EnumeratorIndex, FText NewDisplayName);
	static FText GetEnumeratorDisplayName(const UUserDefinedEnum* Enum, int32 EnumeratorIndex);
	static void SetEnumDescription(UUserDefinedEnum* Enum, FText Description);
	/** Marks the enumeration as bit flags (its "Bitflags" metadata) or as a plain enumeration. */
	static void SetEnumeratorBitflagsTypeState(UUserDefinedEnum* Enum, bool bBitflagsType);
};

#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

/**
 * The forms one text may take in Unicode: the same letters written composed (U+00E9) or decomposed
 * (e, U+0301). Names that differ only in letter case or in form are the same name.
 */
namespace UnicodeForms
{
	/** Text in Unicode's composed form (NFC); Text itself when it is already, or when that cannot be told. */
	FString ToComposed(const FString& Text);

	/** Whether Text holds anything but ASCII: only such a text has other forms. */
	bool HasNonAscii(const FString& Text);

	/** The key under which every spelling of a name is one: composed form, lower case (the case mapping names compare with). */
	FString NameKey(const FString& Text);

	/** Whether A and B are one name: equal but for letter case and Unicode form. */
	bool SameName(const FString& A, const FString& B);
}

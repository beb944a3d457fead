#pragma once

#include "CoreMinimal.h"

/**
 * Quote-aware scanning of T3D lines, shared by the toolkit's sources. A double quote opens or
 * closes a quoted value unless an odd run of backslashes stands right before it. All key searches
 * ignore letter case.
 */
namespace SorvanixT3DText
{
	/** True when Text[Index] is a double quote that opens or closes a quoted value. */
	bool IsUnescapedQuote(const FString& Text, int32 Index);

	/** The first match of Needle at or after StartIndex that begins outside quoted values, or INDEX_NONE. */
	int32 FindOutsideQuotes(const FString& Text, const FString& Needle, int32 StartIndex = 0);

	/** Replaces every match of From that begins outside quoted values, in one pass; returns the count. */
	int32 ReplaceOutsideQuotes(FString& Text, const FString& From, const FString& To);

	/**
	 * The field value that starts at Start: the text inside its quotes (empty when the quote never
	 * closes), or a bare value up to the next "," or ")" on its own parenthesis level. OutEnd is the
	 * index just past the value (past the closing quote of a quoted one).
	 */
	FString ReadValueAt(const FString& Text, int32 Start, int32& OutEnd);

	/**
	 * The macro graph's own name from the inner text of a "MacroGraphReference=(...)": the value of
	 * "MacroGraph=", written bare or as a quoted object path, without its path. Empty when absent.
	 */
	FString ReadMacroGraphName(const FString& Inner);
}

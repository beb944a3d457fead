#pragma once

#include "CoreMinimal.h"
#include "Misc/OutputDevice.h"

/** Small readers and writers for the property text forms. */
namespace PropertyTextUtils
{
	/**
	 * A port flag of the object text only (FObjectTextExportOptions::bRoundTripNumbers): floating-point
	 * values are written with the digits that read back as the same bits.
	 */
	inline constexpr int32 PortFlagRoundTripNumbers = 0x40000000;

	/**
	 * A port flag of the object text only (package loads): a reference to an object or class that
	 * cannot be found reads as None with a warning, as the engine's loader turns a missing import
	 * into null, instead of failing the value.
	 */
	inline constexpr int32 PortFlagMissingReferencesAsNull = 0x20000000;

	inline void SkipWhitespace(const TCHAR*& Buffer)
	{
		while (*Buffer == TEXT(' ') || *Buffer == TEXT('\t') || *Buffer == TEXT('\r') || *Buffer == TEXT('\n'))
		{
			++Buffer;
		}
	}

	/** Appends Value in double quotes with \" \\ \n \r \t escaped. */
	void AppendQuoted(FString& Out, const FString& Value);
	/** Reads a double-quoted string with escapes; Buffer must point at the quote. False when unterminated. */
	bool ReadQuoted(const TCHAR*& Buffer, FString& Out);
	/**
	 * Reads an unquoted value: up to the next ',' or ')' outside brackets and quotes when
	 * delimited, else to the end of the text. Trailing whitespace is dropped.
	 */
	void ReadUnquoted(const TCHAR*& Buffer, FString& Out, bool bDelimited);
	/** Reads a quoted or unquoted value. */
	bool ReadValueText(const TCHAR*& Buffer, FString& Out, bool bDelimited);
	/** Reads a number token ([+-]digits[.digits][e[+-]digits] or 0x hex); false when there is none. */
	bool ReadNumber(const TCHAR*& Buffer, FString& Out, bool bAllowFraction);
	/** True when the value ended properly: end of text, whitespace, ',' or ')'. */
	bool IsValueEnd(const TCHAR* Buffer);
	/** Skips one balanced value (used to step over unknown struct fields). */
	void SkipValue(const TCHAR*& Buffer);
	/** Reads an identifier [A-Za-z0-9_]. */
	bool ReadIdentifier(const TCHAR*& Buffer, FString& Out);
	/** Reads a property or member name: an identifier, or one written in double quotes ("bIsPureFunc"). */
	bool ReadPropertyName(const TCHAR*& Buffer, FString& Out);
	/**
	 * Appends a property or member name as ReadPropertyName reads it back: bare when it is an
	 * identifier, else quoted (Blueprint variables and components may be named "Max Speed").
	 */
	void AppendPropertyName(FString& Out, const FString& Name);

	template <typename... ArgTypes>
	void Fail(FOutputDevice* ErrorText, const TCHAR* Format, ArgTypes&&... Args)
	{
		if (ErrorText)
		{
			ErrorText->Logf(ELogVerbosity::Warning, Format, Forward<ArgTypes>(Args)...);
		}
	}
}

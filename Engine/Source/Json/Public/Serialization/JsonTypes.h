#pragma once

#include "CoreTypes.h"

/** The kind of a JSON value. None marks a value that was never set. */
enum class EJson : uint8
{
	None,
	Null,
	String,
	Number,
	Boolean,
	Array,
	Object
};

/** The last token a writer emitted; it decides commas, blanks and line breaks. */
enum class EJsonToken : uint8
{
	None,
	Comma,
	CurlyOpen,
	CurlyClose,
	SquareOpen,
	SquareClose,
	Colon,
	String,
	Number,
	True,
	False,
	Null,
	Identifier
};

/** Numbers, booleans and nulls sit on the line of the value before them inside an array. */
inline bool EJsonToken_IsShortValue(EJsonToken Token)
{
	return Token == EJsonToken::Number || Token == EJsonToken::True || Token == EJsonToken::False || Token == EJsonToken::Null;
}

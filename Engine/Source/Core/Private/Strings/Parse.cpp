/*
 * Maps a single hexadecimal digit, in either case, to its value; any other character gives zero.
 */
#include "Misc/Parse.h"

int32 FParse::HexDigit(TCHAR Char)
{
	if (Char >= '0' && Char <= '9')
	{
		return Char - '0';
	}
	if (Char >= 'a' && Char <= 'f')
	{
		return Char - 'a' + 10;
	}
	if (Char >= 'A' && Char <= 'F')
	{
		return Char - 'A' + 10;
	}
	return 0;
}

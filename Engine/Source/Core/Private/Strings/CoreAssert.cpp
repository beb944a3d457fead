/*
 * Reports failed checks and ensures on stderr with the expression, file, line and any message. A
 * failed check flushes and aborts. An ensure prints only while its caller's flag is clear, then
 * sets the flag, and always returns false.
 */
#include "CoreTypes.h"

#include "Containers/StringConv.h"

#include <cstdio>
#include <cstdlib>

namespace UE::Core::Private
{
	void OnCheckFailed(const char* Expr, const char* File, int Line, const TCHAR* Message)
	{
		std::fprintf(stderr, "Assertion failed: %s [File:%s] [Line: %d]\n", Expr, File, Line);
		if (Message && *Message)
		{
			std::fprintf(stderr, "%s\n", FTCHARToUTF8(Message).Get());
		}
		std::fflush(stderr);
		std::abort();
	}

	bool OnEnsureFailed(bool& bFiredBefore, const char* Expr, const char* File, int Line, const TCHAR* Message)
	{
		if (!bFiredBefore)
		{
			bFiredBefore = true;
			std::fprintf(stderr, "Ensure condition failed: %s [File:%s] [Line: %d]\n", Expr, File, Line);
			if (Message && *Message)
			{
				std::fprintf(stderr, "%s\n", FTCHARToUTF8(Message).Get());
			}
			std::fflush(stderr);
		}
		return false;
	}
}

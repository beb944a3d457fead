#include "TextFieldScanner.h"

namespace UE::Engine::Private::TextFieldScanner
{
	void TrimRange(const TCHAR*& Begin, const TCHAR*& End)
	{
		while (Begin < End && FChar::IsWhitespace(*Begin))
		{
			++Begin;
		}
		while (End > Begin && FChar::IsWhitespace(End[-1]))
		{
			--End;
		}
	}

	const TCHAR* FindValueEnd(const TCHAR* Cursor, const TCHAR* End)
	{
		int32 Depth = 0;
		bool bInQuotes = false;
		for (; Cursor < End; ++Cursor)
		{
			const TCHAR Ch = *Cursor;
			if (bInQuotes)
			{
				if (Ch == TEXT('\\') && Cursor + 1 < End)
				{
					++Cursor;
				}
				else if (Ch == TEXT('"'))
				{
					bInQuotes = false;
				}
			}
			else if (Ch == TEXT('"'))
			{
				bInQuotes = true;
			}
			else if (Ch == TEXT('('))
			{
				++Depth;
			}
			else if (Ch == TEXT(')'))
			{
				if (--Depth < 0)
				{
					return nullptr;
				}
			}
			else if (Ch == TEXT(',') && Depth == 0)
			{
				break;
			}
		}
		return bInQuotes || Depth != 0 ? nullptr : Cursor;
	}
}

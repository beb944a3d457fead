#include "TextFieldScanner.h"

namespace UE::Engine::Private::TextFieldScanner
{
	void TrimRange(const TCHAR*& Begin, const TCHAR*& End)
	{
		// Most ranges start and end with a visible ASCII character: nothing to cut.
		if (Begin < End && *Begin > TEXT(' ') && *Begin < 0x80 && End[-1] > TEXT(' ') && End[-1] < 0x80)
		{
			return;
		}
		while (Begin < End && FChar::IsWhitespace(*Begin))
		{
			++Begin;
		}
		while (End > Begin && FChar::IsWhitespace(End[-1]))
		{
			--End;
		}
	}

	namespace
	{
		/** The characters that can end a value or change its nesting; every other one is passed over at once. */
		constexpr bool IsStructural(TCHAR Ch)
		{
			return Ch == TEXT('"') || Ch == TEXT('\\') || Ch == TEXT('(') || Ch == TEXT(')') || Ch == TEXT(',');
		}

		struct FStructuralTable
		{
			bool bStructural[128] = {};
			constexpr FStructuralTable(bool bWithTerminator)
			{
				for (int32 Ch = 0; Ch < 128; ++Ch)
				{
					bStructural[Ch] = IsStructural(TCHAR(Ch)) || (bWithTerminator && Ch == 0);
				}
			}
		};
		constexpr FStructuralTable StructuralTable(false);
		/** The same, with the terminating NUL, for text whose end is found while scanning. */
		constexpr FStructuralTable TerminatedStructuralTable(true);
	}

	bool IsRecordClose(const TCHAR* Cursor)
	{
		if (*Cursor != TEXT(')'))
		{
			return false;
		}
		for (++Cursor; *Cursor; ++Cursor)
		{
			if (!FChar::IsWhitespace(*Cursor))
			{
				return false;
			}
		}
		return true;
	}

	const TCHAR* FindRecordValueEnd(const TCHAR* Cursor)
	{
		int32 Depth = 0;
		bool bInQuotes = false;
		for (;; ++Cursor)
		{
			const TCHAR Ch = *Cursor;
			if (Ch >= 128 || !TerminatedStructuralTable.bStructural[Ch])
			{
				continue;
			}
			if (Ch == 0)
			{
				return nullptr;
			}
			if (bInQuotes)
			{
				if (Ch == TEXT('\\'))
				{
					if (Cursor[1] == 0)
					{
						return nullptr;
					}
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
				// At the top level only the record's own closing parenthesis may end a value.
				if (Depth == 0)
				{
					return IsRecordClose(Cursor) ? Cursor : nullptr;
				}
				--Depth;
			}
			else if (Ch == TEXT(',') && Depth == 0)
			{
				return Cursor;
			}
		}
	}

	const TCHAR* FindValueEnd(const TCHAR* Cursor, const TCHAR* End)
	{
		int32 Depth = 0;
		bool bInQuotes = false;
		for (; Cursor < End; ++Cursor)
		{
			const TCHAR Ch = *Cursor;
			if (Ch >= 128 || !StructuralTable.bStructural[Ch])
			{
				continue;
			}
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

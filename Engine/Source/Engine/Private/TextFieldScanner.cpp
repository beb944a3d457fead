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

	namespace
	{
		/** Where a scan stands in a value: inside double quotes or not, and how deep in parentheses. */
		struct FValueNesting
		{
			int32 Depth = 0;
			bool bInQuotes = false;
		};

		enum class EValueStep
		{
			Go,
			/** A backslash in quotes: the next character is taken as it is. */
			Escape,
			TopLevelComma,
			/** A ')' that closes nothing the value opened. */
			TopLevelClose,
		};

		/** What the structural character Ch does to a value being scanned. */
		EValueStep StepValue(TCHAR Ch, FValueNesting& Nesting)
		{
			if (Nesting.bInQuotes)
			{
				if (Ch == TEXT('\\'))
				{
					return EValueStep::Escape;
				}
				Nesting.bInQuotes = Ch != TEXT('"');
				return EValueStep::Go;
			}
			switch (Ch)
			{
			case TEXT('"'): Nesting.bInQuotes = true; return EValueStep::Go;
			case TEXT('('): ++Nesting.Depth; return EValueStep::Go;
			case TEXT(')'):
				if (Nesting.Depth == 0)
				{
					return EValueStep::TopLevelClose;
				}
				--Nesting.Depth;
				return EValueStep::Go;
			case TEXT(','): return Nesting.Depth == 0 ? EValueStep::TopLevelComma : EValueStep::Go;
			default: return EValueStep::Go;
			}
		}
	}

	const TCHAR* FindRecordValueEnd(const TCHAR* Cursor)
	{
		FValueNesting Nesting;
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
			switch (StepValue(Ch, Nesting))
			{
			case EValueStep::Escape:
				if (Cursor[1] == 0)
				{
					return nullptr;
				}
				++Cursor;
				break;
			case EValueStep::TopLevelComma: return Cursor;
			// At the top level only the record's own closing parenthesis may end a value.
			case EValueStep::TopLevelClose: return IsRecordClose(Cursor) ? Cursor : nullptr;
			case EValueStep::Go: break;
			}
		}
	}

	const TCHAR* FindValueEnd(const TCHAR* Cursor, const TCHAR* End)
	{
		FValueNesting Nesting;
		for (; Cursor < End; ++Cursor)
		{
			const TCHAR Ch = *Cursor;
			if (Ch >= 128 || !StructuralTable.bStructural[Ch])
			{
				continue;
			}
			switch (StepValue(Ch, Nesting))
			{
			case EValueStep::Escape:
				if (Cursor + 1 < End)
				{
					++Cursor;
				}
				break;
			case EValueStep::TopLevelComma: return Cursor;
			case EValueStep::TopLevelClose: return nullptr;
			case EValueStep::Go: break;
			}
		}
		return Nesting.bInQuotes || Nesting.Depth != 0 ? nullptr : Cursor;
	}
}

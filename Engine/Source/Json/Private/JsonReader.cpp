/*
 * Parses UTF-16 JSON text into a tree of FJsonValue by recursive descent. ReadRoot builds a parser
 * over the reader's Text, and ParseRoot reads one value with only blanks allowed around it.
 * ParseValue dispatches on the first character to the object, array, string, keyword or number
 * parser. Objects and arrays first gather their children in per-depth scratch lists that are
 * reused across siblings, then move them into containers sized once. The first failure is recorded
 * with its position, and GetError turns that position into a line and a column.
 */
#include "Serialization/JsonReader.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

#include <charconv>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
	using UE::Core::Private::MakeSharedPtr;

	/** true, false and null carry no state of their own, so every parse shares one value of each. */
	const TSharedPtr<FJsonValue>& SharedLiteral(EJson Type, bool bValue)
	{
		static const TSharedPtr<FJsonValue> True = MakeShared<FJsonValueBoolean>(true);
		static const TSharedPtr<FJsonValue> False = MakeShared<FJsonValueBoolean>(false);
		static const TSharedPtr<FJsonValue> Null = MakeShared<FJsonValueNull>();
		// Any Type other than EJson::Null picks a boolean by bValue.
		return Type == EJson::Null ? Null : (bValue ? True : False);
	}

	/** Recursive-descent parser working straight on the UTF-16 text. */
	class FJsonTextParser
	{
	public:
		// Length counts TCHARs, so End is one past the last character; the text need not be
		// null-terminated.
		FJsonTextParser(const TCHAR* InBegin, int32 Length)
			: Begin(InBegin)
			, Cursor(InBegin)
			, End(InBegin + Length)
		{
		}

		bool ParseRoot(TSharedPtr<FJsonValue>& OutValue)
		{
			// Empty or all-blank input fails here, because ParseValue reads *Cursor without
			// checking for End.
			SkipBlanks();
			if (Cursor == End)
			{
				return Fail(TEXT("Unexpected end of input."));
			}
			TSharedPtr<FJsonValue> Value = ParseValue();
			if (!Value.IsValid())
			{
				return false;
			}
			SkipBlanks();
			// Only blanks may follow the root: "[1] x" parses the array and then fails at the x.
			if (Cursor != End)
			{
				return Fail(TEXT("Unexpected text after the root value."));
			}
			OutValue = MoveTemp(Value);
			return true;
		}

		/** The failure text with the line and column (both counted from 1) of where it happened. */
		FString GetError() const
		{
			int32 Line = 1;
			int32 Column = 1;
			for (const TCHAR* Char = Begin; Char < ErrorAt; ++Char)
			{
				if (*Char == TCHAR('\n'))
				{
					++Line;
					Column = 1;
				}
				else
				{
					++Column;
				}
			}
			return FString::Printf(TEXT("%s Line: %d Ch: %d"), ErrorText, Line, Column);
		}

	private:
		// Only the first failure is kept, so a later Fail on the way out cannot move the reported
		// position. Returning false lets callers write return Fail(...).
		bool Fail(const TCHAR* Text)
		{
			if (ErrorText == nullptr)
			{
				ErrorText = Text;
				ErrorAt = Cursor;
			}
			return false;
		}

		FORCEINLINE void SkipBlanks()
		{
			// Only the four JSON blanks are skipped; other whitespace reaches ParseValue and fails
			// there as an unexpected character.
			while (Cursor < End && (*Cursor == TCHAR(' ') || *Cursor == TCHAR('\n') || *Cursor == TCHAR('\r') || *Cursor == TCHAR('\t')))
			{
				++Cursor;
			}
		}

		TSharedPtr<FJsonValue> ParseValue()
		{
			// Every caller has already made sure that Cursor < End.
			switch (*Cursor)
			{
			case TCHAR('{'):
				return ParseObject();
			case TCHAR('['):
				return ParseArray();
			case TCHAR('"'):
			{
				FString Text;
				if (!ParseString(Text))
				{
					return nullptr;
				}
				return MakeSharedPtr<FJsonValueString>(MoveTemp(Text));
			}
			case TCHAR('t'):
				// Only the keyword's own letters are compared, so "trueX" reads true here and the
				// X fails in the caller.
				if (!ParseKeyword(TEXT("true"), 4))
				{
					return nullptr;
				}
				return SharedLiteral(EJson::Boolean, true);
			case TCHAR('f'):
				if (!ParseKeyword(TEXT("false"), 5))
				{
					return nullptr;
				}
				return SharedLiteral(EJson::Boolean, false);
			case TCHAR('n'):
				if (!ParseKeyword(TEXT("null"), 4))
				{
					return nullptr;
				}
				return SharedLiteral(EJson::Null, false);
			default:
				// A number must start with '-' or a digit; "+1" and ".5" end up as "Unexpected
				// character."
				if (*Cursor == TCHAR('-') || (*Cursor >= TCHAR('0') && *Cursor <= TCHAR('9')))
				{
					double Number = 0.0;
					if (!ParseNumber(Number))
					{
						return nullptr;
					}
					return MakeSharedPtr<FJsonValueNumber>(Number);
				}
				Fail(TEXT("Unexpected character."));
				return nullptr;
			}
		}

		bool ParseKeyword(const TCHAR* Keyword, int32 Length)
		{
			// The length check comes first so the comparison never reads past End.
			if (End - Cursor < Length)
			{
				return Fail(TEXT("Unknown keyword."));
			}
			for (int32 Index = 0; Index < Length; ++Index)
			{
				if (Cursor[Index] != Keyword[Index])
				{
					return Fail(TEXT("Unknown keyword."));
				}
			}
			Cursor += Length;
			return true;
		}

		struct FMember
		{
			FString Key;
			TSharedPtr<FJsonValue> Value;
		};

		template <typename ListType>
		ListType& ScratchAt(std::deque<ListType>& Pool)
		{
			// Called only after Enter, so Depth is at least 1 and the list of this depth sits at
			// index Depth - 1. A vector that is cleared keeps its capacity for the next sibling at
			// the same depth.
			if (Pool.size() < size_t(Depth))
			{
				Pool.resize(size_t(Depth));
			}
			return Pool[size_t(Depth - 1)];
		}

		bool Enter()
		{
			// Depth is raised before the check; after a failure the parse ends, so the raised
			// count is never used.
			if (++Depth > FJsonReaderCore::MaxDepth)
			{
				return Fail(TEXT("Nesting is too deep."));
			}
			return true;
		}

		TSharedPtr<FJsonValue> ParseObject()
		{
			if (!Enter())
			{
				return nullptr;
			}
			// Steps over the '{' that ParseValue dispatched on.
			++Cursor;
			SkipBlanks();
			// An empty object returns at once and never touches the scratch list.
			if (Cursor < End && *Cursor == TCHAR('}'))
			{
				++Cursor;
				--Depth;
				return MakeSharedPtr<FJsonValueObject>(MakeSharedPtr<FJsonObject>());
			}
			// Members collect in a scratch list of this depth first, so the map is sized once.
			std::vector<FMember>& Members = ScratchAt(MemberPool);
			for (;;)
			{
				// After a comma a key must follow, so a trailing comma as in {"a":1,} fails with
				// "Expected a key string."
				if (Cursor == End || *Cursor != TCHAR('"'))
				{
					Fail(Cursor == End ? TEXT("Unterminated object.") : TEXT("Expected a key string."));
					return nullptr;
				}
				FString Key;
				if (!ParseString(Key))
				{
					return nullptr;
				}
				SkipBlanks();
				if (Cursor == End || *Cursor != TCHAR(':'))
				{
					Fail(TEXT("Expected ':' after a key."));
					return nullptr;
				}
				++Cursor;
				SkipBlanks();
				if (Cursor == End)
				{
					Fail(TEXT("Unterminated object."));
					return nullptr;
				}
				TSharedPtr<FJsonValue> Value = ParseValue();
				if (!Value.IsValid())
				{
					return nullptr;
				}
				Members.push_back(FMember{MoveTemp(Key), MoveTemp(Value)});
				SkipBlanks();
				if (Cursor == End)
				{
					Fail(TEXT("Unterminated object."));
					return nullptr;
				}
				if (*Cursor == TCHAR(','))
				{
					++Cursor;
					SkipBlanks();
					continue;
				}
				if (*Cursor == TCHAR('}'))
				{
					++Cursor;
					break;
				}
				Fail(TEXT("Expected ',' or '}' in an object."));
				return nullptr;
			}
			TSharedPtr<FJsonObject> Object = MakeSharedPtr<FJsonObject>();
			Object->Values.Reserve(int32(Members.size()));
			// Keys are added in text order, so with a repeated key the last one wins:
			// {"a":1,"a":2} holds a = 2.
			for (FMember& Member : Members)
			{
				Object->Values.Add(MoveTemp(Member.Key), MoveTemp(Member.Value));
			}
			// Clearing empties the list for the next object at this depth while keeping its
			// storage.
			Members.clear();
			--Depth;
			return MakeSharedPtr<FJsonValueObject>(MoveTemp(Object));
		}

		TSharedPtr<FJsonValue> ParseArray()
		{
			if (!Enter())
			{
				return nullptr;
			}
			++Cursor;
			SkipBlanks();
			if (Cursor < End && *Cursor == TCHAR(']'))
			{
				++Cursor;
				--Depth;
				return MakeSharedPtr<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>());
			}
			// Arrays use their own per-depth scratch lists, so an array nested in an object never
			// shares the member list of that object.
			std::vector<TSharedPtr<FJsonValue>>& Pending = ScratchAt(ElementPool);
			for (;;)
			{
				if (Cursor == End)
				{
					Fail(TEXT("Unterminated array."));
					return nullptr;
				}
				// A trailing comma as in [1,] brings ParseValue to ']', which fails as an
				// unexpected character.
				TSharedPtr<FJsonValue> Value = ParseValue();
				if (!Value.IsValid())
				{
					return nullptr;
				}
				Pending.push_back(MoveTemp(Value));
				SkipBlanks();
				if (Cursor == End)
				{
					Fail(TEXT("Unterminated array."));
					return nullptr;
				}
				if (*Cursor == TCHAR(','))
				{
					++Cursor;
					SkipBlanks();
					continue;
				}
				if (*Cursor == TCHAR(']'))
				{
					++Cursor;
					break;
				}
				Fail(TEXT("Expected ',' or ']' in an array."));
				return nullptr;
			}
			TArray<TSharedPtr<FJsonValue>> Elements;
			Elements.Reserve(int32(Pending.size()));
			for (TSharedPtr<FJsonValue>& Element : Pending)
			{
				Elements.Add(MoveTemp(Element));
			}
			Pending.clear();
			--Depth;
			return MakeSharedPtr<FJsonValueArray>(MoveTemp(Elements));
		}

		static int32 HexValue(TCHAR Char)
		{
			if (Char >= TCHAR('0') && Char <= TCHAR('9'))
			{
				return Char - TCHAR('0');
			}
			if (Char >= TCHAR('a') && Char <= TCHAR('f'))
			{
				return Char - TCHAR('a') + 10;
			}
			if (Char >= TCHAR('A') && Char <= TCHAR('F'))
			{
				return Char - TCHAR('A') + 10;
			}
			return -1;
		}

		/** Moves Cursor to the first quote or backslash at or after it, or to End. */
		FORCEINLINE void SkipPlainText()
		{
#if defined(__SSE2__)
			const __m128i Quote = _mm_set1_epi16(short('"'));
			const __m128i Backslash = _mm_set1_epi16(short('\\'));
			while (End - Cursor >= 8)
			{
				// Compares 8 UTF-16 units at once. The mask holds 2 bits per unit, so the index of
				// its lowest set bit halved is the unit's offset: a quote at unit 3 sets bits 6
				// and 7, giving ctz 6 and an advance of 3.
				const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Cursor));
				const int Mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(Chunk, Quote), _mm_cmpeq_epi16(Chunk, Backslash)));
				if (Mask != 0)
				{
					Cursor += __builtin_ctz(unsigned(Mask)) / 2;
					return;
				}
				Cursor += 8;
			}
#endif
			// Scans the last units one at a time, and every unit when SSE2 is not available.
			while (Cursor < End && *Cursor != TCHAR('"') && *Cursor != TCHAR('\\'))
			{
				++Cursor;
			}
		}

		/** Cursor is on the opening quote. Text without escapes is copied once, straight from the input. */
		bool ParseString(FString& OutText)
		{
			// Steps over the opening quote.
			++Cursor;
			const TCHAR* RunStart = Cursor;
			SkipPlainText();
			if (Cursor == End)
			{
				return Fail(TEXT("Unterminated string."));
			}
			if (*Cursor == TCHAR('"'))
			{
				// No escape was found before the closing quote, so the run is copied once. Control
				// characters inside a string are copied as they stand.
				OutText = FString(int32(Cursor - RunStart), RunStart);
				++Cursor;
				return true;
			}
			// From the first backslash on, the text is built in Scratch, starting with the plain
			// run before that backslash.
			Scratch.assign(RunStart, Cursor);
			for (;;)
			{
				if (Cursor == End)
				{
					return Fail(TEXT("Unterminated string."));
				}
				const TCHAR Char = *Cursor;
				if (Char == TCHAR('"'))
				{
					++Cursor;
					break;
				}
				if (Char != TCHAR('\\'))
				{
					RunStart = Cursor;
					SkipPlainText();
					Scratch.append(RunStart, Cursor);
					continue;
				}
				++Cursor;
				if (Cursor == End)
				{
					return Fail(TEXT("Unterminated string."));
				}
				switch (*Cursor)
				{
				case TCHAR('"'): Scratch.push_back(TCHAR('"')); break;
				case TCHAR('\\'): Scratch.push_back(TCHAR('\\')); break;
				case TCHAR('/'): Scratch.push_back(TCHAR('/')); break;
				case TCHAR('b'): Scratch.push_back(TCHAR('\b')); break;
				case TCHAR('f'): Scratch.push_back(TCHAR('\f')); break;
				case TCHAR('n'): Scratch.push_back(TCHAR('\n')); break;
				case TCHAR('r'): Scratch.push_back(TCHAR('\r')); break;
				case TCHAR('t'): Scratch.push_back(TCHAR('\t')); break;
				case TCHAR('u'):
				{
					// TCHAR is UTF-16, so each \uXXXX is one code unit and a surrogate pair written as
					// two escapes lands as the same pair.
					if (End - Cursor < 5)
					{
						// Cursor is on the 'u', so 5 units are needed: the 'u' and four hex
						// digits.
						return Fail(TEXT("Bad \\u escape."));
					}
					int32 CodeUnit = 0;
					for (int32 Index = 1; Index <= 4; ++Index)
					{
						const int32 Digit = HexValue(Cursor[Index]);
						if (Digit < 0)
						{
							return Fail(TEXT("Bad \\u escape."));
						}
						CodeUnit = CodeUnit * 16 + Digit;
					}
					// An unpaired surrogate is kept as it stands; nothing checks pairing.
					Scratch.push_back(TCHAR(CodeUnit));
					Cursor += 4;
					break;
				}
				default:
					return Fail(TEXT("Bad escape sequence."));
				}
				++Cursor;
			}
			OutText = FString(int32(Scratch.size()), Scratch.data());
			return true;
		}

		/** JSON number grammar; up to 15 integer digits convert directly, the rest through from_chars. */
		bool ParseNumber(double& OutNumber)
		{
			const TCHAR* Start = Cursor;
			bool bNegative = false;
			if (*Cursor == TCHAR('-'))
			{
				bNegative = true;
				++Cursor;
			}
			const TCHAR* DigitsStart = Cursor;
			uint64 Integer = 0;
			// A leading 0 takes no more digits, so in "01" only the 0 is read and the 1 fails in
			// the caller.
			if (Cursor < End && *Cursor == TCHAR('0'))
			{
				++Cursor;
			}
			else if (Cursor < End && *Cursor >= TCHAR('1') && *Cursor <= TCHAR('9'))
			{
				while (Cursor < End && *Cursor >= TCHAR('0') && *Cursor <= TCHAR('9'))
				{
					// Integer wraps past about 19 digits, but it is only used when there are at
					// most 15.
					Integer = Integer * 10 + uint64(*Cursor - TCHAR('0'));
					++Cursor;
				}
			}
			else
			{
				return Fail(TEXT("Bad number."));
			}
			const int32 IntegerDigits = int32(Cursor - DigitsStart);
			// Up to 15 digits with no fraction or exponent stays below 2^53, so the conversion to
			// double is exact. "-42" gives -42.0, and "-0" gives -0.0.
			bool bSimple = IntegerDigits <= 15;
			if (Cursor < End && *Cursor == TCHAR('.'))
			{
				bSimple = false;
				++Cursor;
				if (Cursor == End || *Cursor < TCHAR('0') || *Cursor > TCHAR('9'))
				{
					return Fail(TEXT("Bad number."));
				}
				while (Cursor < End && *Cursor >= TCHAR('0') && *Cursor <= TCHAR('9'))
				{
					++Cursor;
				}
			}
			if (Cursor < End && (*Cursor == TCHAR('e') || *Cursor == TCHAR('E')))
			{
				bSimple = false;
				++Cursor;
				if (Cursor < End && (*Cursor == TCHAR('+') || *Cursor == TCHAR('-')))
				{
					++Cursor;
				}
				if (Cursor == End || *Cursor < TCHAR('0') || *Cursor > TCHAR('9'))
				{
					return Fail(TEXT("Bad number."));
				}
				while (Cursor < End && *Cursor >= TCHAR('0') && *Cursor <= TCHAR('9'))
				{
					++Cursor;
				}
			}
			if (bSimple)
			{
				const double Magnitude = double(Integer);
				OutNumber = bNegative ? -Magnitude : Magnitude;
				return true;
			}
			// std::from_chars reads narrow chars, so each unit is narrowed; the grammar above
			// allows only ASCII digits, '-', '+', '.', 'e' and 'E'. A '+' can only follow the
			// exponent mark, where from_chars accepts it.
			NumberText.assign(size_t(Cursor - Start), '0');
			for (size_t Index = 0; Index < NumberText.size(); ++Index)
			{
				NumberText[Index] = char(Start[Index]);
			}
			const char* First = NumberText.data();
			const char* Last = First + NumberText.size();
			const std::from_chars_result Result = std::from_chars(First, Last, OutNumber);
			if (Result.ec == std::errc::result_out_of_range)
			{
				// Too large becomes infinity and too small zero, as strtod reports them.
				OutNumber = std::strtod(First, nullptr);
			}
			return true;
		}

		// Begin is kept only so GetError can count lines and columns up to ErrorAt.
		const TCHAR* Begin;
		const TCHAR* Cursor;
		const TCHAR* End;
		// The number of containers open right now, used both for the nesting limit and to pick the
		// scratch list.
		int32 Depth = 0;
		const TCHAR* ErrorText = nullptr;
		const TCHAR* ErrorAt = nullptr;
		// Scratch and NumberText are reused by every string and number of one parse, so their
		// storage is allocated only when they grow.
		std::u16string Scratch;
		std::string NumberText;
		// One scratch list per depth; a deque so that growing it never moves the lists outer levels hold.
		std::deque<std::vector<FMember>> MemberPool;
		std::deque<std::vector<TSharedPtr<FJsonValue>>> ElementPool;
	};
}

bool FJsonReaderCore::ReadRoot(TSharedPtr<FJsonValue>& OutValue)
{
	// Cleared first so the message from an earlier failed read does not survive a successful one.
	ErrorMessage.Reset();
	FJsonTextParser Parser(*Text, Text.Len());
	// On failure OutValue is left as the caller passed it, because ParseRoot assigns it only after
	// the whole text has been read.
	if (!Parser.ParseRoot(OutValue))
	{
		ErrorMessage = Parser.GetError();
		return false;
	}
	return true;
}

/*
 * Formats numbers and builds JSON text in one growable buffer, for TCHAR or UTF-8 output. The
 * public Write methods track a stack of open containers and the previous token, and from them
 * decide where commas, line breaks, tabs and spaces go; members pass through BeginMember, and
 * array elements and a lone root pass through BeginElement. The low-level Put helpers reserve room
 * first and then store straight into Buffer, with PutQuoted escaping strings and, for UTF-8,
 * encoding them, using an eight-unit fast path. TakeText hands the finished text to an FString or
 * an archive and leaves the writer empty. Integral numbers print plainly, and others print with
 * shortest round-trip digits laid out like %g.
 */
#include "Serialization/JsonWriter.h"

#include "JsonNumberText.h"

#include "Containers/StringConv.h"
#include "Serialization/Archive.h"

#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UE::Json::Private
{
	namespace
	{
		// Rewrites shortest scientific digits (d.ddde±XX) in the printf %g manner with 17 as the
		// precision limit, so the choice of notation matches the engine's while digits stay minimal.
		int32 LayOutShortest(const char* Sci, int32 SciLength, char* Out)
		{
			// Examples: "-1.2345e+02" becomes "-123.45", "1.5e-03" becomes "0.0015", while
			// "1.5e-05" (exponent below -4) and "1e+20" (exponent 17 or more) are copied
			// unchanged.
			int32 Pos = 0;
			int32 Length = 0;
			if (Sci[0] == '-')
			{
				Out[Length++] = '-';
				Pos = 1;
			}
			char Digits[32];
			int32 DigitCount = 0;
			while (Pos < SciLength && Sci[Pos] != 'e')
			{
				if (Sci[Pos] != '.')
				{
					Digits[DigitCount++] = Sci[Pos];
				}
				++Pos;
			}
			const int32 ExponentStart = Pos;
			int32 Exponent = 0;
			// Skips a '+' that from_chars would refuse; a '-' is read by from_chars itself.
			std::from_chars(Sci + ExponentStart + 1 + (Sci[ExponentStart + 1] == '+' ? 1 : 0), Sci + SciLength, Exponent);
			if (Exponent < -4 || Exponent >= 17)
			{
				std::memcpy(Out, Sci, SciLength);
				return SciLength;
			}
			if (Exponent >= 0)
			{
				// Pads with zeros when the exponent reaches past the digits: the float 1.2e8f
				// arrives as "1.2e+08" and becomes "120000000".
				for (int32 Index = 0; Index <= Exponent; ++Index)
				{
					Out[Length++] = Index < DigitCount ? Digits[Index] : '0';
				}
				if (DigitCount > Exponent + 1)
				{
					Out[Length++] = '.';
					for (int32 Index = Exponent + 1; Index < DigitCount; ++Index)
					{
						Out[Length++] = Digits[Index];
					}
				}
				return Length;
			}
			// Negative exponents give "0.", then -Exponent-1 zeros, then the digits: exponent -3
			// gives two zeros.
			Out[Length++] = '0';
			Out[Length++] = '.';
			for (int32 Zero = 0; Zero < -Exponent - 1; ++Zero)
			{
				Out[Length++] = '0';
			}
			for (int32 Index = 0; Index < DigitCount; ++Index)
			{
				Out[Length++] = Digits[Index];
			}
			return Length;
		}

		int32 WriteNull(char* Out)
		{
			std::memcpy(Out, "null", 4);
			return 4;
		}
	}

	int32 FormatDouble(double Value, char* Out)
	{
		// NaN and infinities have no JSON form and are written as null.
		if (!std::isfinite(Value))
		{
			return WriteNull(Out);
		}
		// Integral values below 1e17 fit in int64 and print without exponent or fraction; -0.0
		// keeps its sign as "-0".
		if (std::fabs(Value) < 1e17 && Value == std::trunc(Value))
		{
			if (Value == 0.0)
			{
				if (std::signbit(Value))
				{
					Out[0] = '-';
					Out[1] = '0';
					return 2;
				}
				Out[0] = '0';
				return 1;
			}
			return int32(std::to_chars(Out, Out + NumberTextCapacity, int64(Value)).ptr - Out);
		}
		char Sci[NumberTextCapacity];
		// Without a precision, to_chars gives the shortest digits that read back to the same
		// double.
		const std::to_chars_result Result = std::to_chars(Sci, Sci + NumberTextCapacity, Value, std::chars_format::scientific);
		return LayOutShortest(Sci, int32(Result.ptr - Sci), Out);
	}

	int32 FormatFloat(float Value, char* Out)
	{
		if (!std::isfinite(Value))
		{
			return WriteNull(Out);
		}
		// Zero and integral floats below 1e7 go through the double path, which is exact because
		// widening a float to double is exact.
		if (Value == 0.0f || (std::fabs(Value) < 1e7f && Value == std::trunc(Value)))
		{
			return FormatDouble(double(Value), Out);
		}
		char Sci[NumberTextCapacity];
		// Uses float digits so 0.1f prints "0.1" rather than the longer digits of its value as a
		// double.
		const std::to_chars_result Result = std::to_chars(Sci, Sci + NumberTextCapacity, Value, std::chars_format::scientific);
		return LayOutShortest(Sci, int32(Result.ptr - Sci), Out);
	}
}

template <class OutChar>
TJsonWriterCore<OutChar>::TJsonWriterCore(bool bInPrettyPrint, int32 InitialIndentLevel)
	: IndentLevel(InitialIndentLevel)
	, bPrettyPrint(bInPrettyPrint)
{
}

template <class OutChar>
FORCEINLINE void TJsonWriterCore<OutChar>::Reserve(int64 Extra)
{
	// Every Put below writes only after this guarantees Capacity - Used >= Extra.
	if (UNLIKELY(Capacity - Used < Extra))
	{
		Grow(Extra);
	}
}

template <class OutChar>
FORCENOINLINE void TJsonWriterCore<OutChar>::Grow(int64 Extra)
{
	// Large texts grow fourfold: fewer block copies, and untouched pages cost nothing.
	int64 NewCapacity = Capacity < 256 ? 256 : Capacity * (Capacity >= 65536 ? 4 : 2);
	// For example, with Used 300, Capacity 512 and Extra 1000, the capacity goes 1024 and then
	// 2048, since 1024 leaves only 724 free.
	while (NewCapacity - Used < Extra)
	{
		NewCapacity *= 2;
	}
	// FString lengths are int32; the array keeps one extra slot for the terminator. The text moves
	// in one block copy (element-wise array growth was a measurable part of writing).
	check(NewCapacity < int64(MAX_int32));
	TArray<FStoredChar> Grown;
	Grown.Reserve(int32(NewCapacity));
	if (Used > 0)
	{
		std::memcpy(Grown.GetData(), Buffer, size_t(Used) * sizeof(OutChar));
	}
	// Num covers only the used text; the writes past it rely on the reserved allocation, and
	// Buffer must be refreshed because the old storage is gone after the move.
	Grown.SetNumUninitialized(int32(Used));
	Chars = MoveTemp(Grown);
	Buffer = reinterpret_cast<OutChar*>(Chars.GetData());
	Capacity = NewCapacity;
}

template <class OutChar>
TJsonWriterCore<OutChar>::~TJsonWriterCore() = default;

// Each TakeText fits one character type only. Clang also instantiates the other one for the explicit
// instantiations at the end of this file, constraint or not, so its body is kept out of that type's
// instantiation.
template <class OutChar>
void TJsonWriterCore<OutChar>::TakeText(FString& Out)
	requires std::is_same_v<OutChar, TCHAR>
{
	if constexpr (std::is_same_v<OutChar, TCHAR>)
	{
		// Empty output gives an empty FString without a terminator.
		if (Used == 0)
		{
			Out.Empty();
			return;
		}
		// Makes room for the terminator and counts it in Num, since the string's array holds its
		// null terminator; the writer then starts over empty.
		Reserve(1);
		Buffer[Used] = TCHAR(0);
		Chars.SetNumUninitialized(int32(Used + 1));
		Out.GetCharArray() = MoveTemp(Chars);
		Chars = TArray<TCHAR>();
		Buffer = nullptr;
		Used = 0;
		Capacity = 0;
	}
}

template <class OutChar>
void TJsonWriterCore<OutChar>::TakeText(FArchive& Stream)
	requires std::is_same_v<OutChar, UTF8CHAR>
{
	if constexpr (std::is_same_v<OutChar, UTF8CHAR>)
	{
		if (Used > 0)
		{
			// A memory stream that holds nothing yet takes the text as it is; any other stream gets a copy.
			Chars.SetNumUninitialized(int32(Used));
			if (!Stream.AdoptBytes(Chars))
			{
				Stream.Serialize(Buffer, Used);
			}
		}
		Chars = TArray<uint8>();
		Buffer = nullptr;
		Used = 0;
		Capacity = 0;
	}
}

template <class OutChar>
bool TJsonWriterCore<OutChar>::IsComplete() const
{
	// True once one whole value has been written with no container left open; a fresh writer is
	// not complete.
	return Stack.Num() == 0 && PreviousTokenWritten != EJsonToken::None;
}

template <class OutChar>
FORCEINLINE void TJsonWriterCore<OutChar>::Put(ANSICHAR Char)
{
	Reserve(1);
	Buffer[Used++] = OutChar(Char);
}

template <class OutChar>
void TJsonWriterCore<OutChar>::PutAscii(const char* Text, int32 Length)
{
	Reserve(Length);
	for (int32 Index = 0; Index < Length; ++Index)
	{
		Buffer[Used + Index] = OutChar(Text[Index]);
	}
	Used += Length;
}

template <class OutChar>
FORCEINLINE void TJsonWriterCore<OutChar>::PutLineAndTabs()
{
	// A negative starting indent writes no tabs.
	const int32 Tabs = IndentLevel > 0 ? IndentLevel : 0;
	Reserve(2 + Tabs);
	Buffer[Used++] = OutChar('\r');
	Buffer[Used++] = OutChar('\n');
	for (int32 Index = 0; Index < Tabs; ++Index)
	{
		Buffer[Used++] = OutChar('\t');
	}
}

namespace
{
	/** Most output characters one code unit of text can become (outside escapes). */
	template <class OutChar>
	constexpr int64 WidestForm = sizeof(OutChar) == 1 ? 3 : 1;

	FORCEINLINE bool NeedsEscape(TCHAR Char)
	{
		// Only quote, backslash and control characters below 0x20 need escapes; every other
		// character goes out as itself.
		return Char < 0x20 || Char == TCHAR('"') || Char == TCHAR('\\');
	}

	/**
	 * Copies the code units from Cursor on that go out unchanged (no escape; for UTF-8 also only
	 * ASCII) and returns how many. Eight at a time: they are stored first, and only those before
	 * the first other one count; the caller has room for eight.
	 */
	template <class OutChar>
	FORCEINLINE int32 CopyPlainRun(const TCHAR* Cursor, const TCHAR* End, OutChar* Out)
	{
		constexpr bool bUtf8 = sizeof(OutChar) == 1;
		const TCHAR* const Start = Cursor;
#if defined(__SSE2__)
		const __m128i Quote = _mm_set1_epi16(short('"'));
		const __m128i Backslash = _mm_set1_epi16(short('\\'));
		const __m128i LastControl = _mm_set1_epi16(0x1F);
		const __m128i NotAscii = _mm_set1_epi16(short(0xFF80));
		while (End - Cursor >= 8)
		{
			const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Cursor));
			// Treating the chunk as eight 16-bit lanes, saturating subtraction of 0x1F yields zero
			// exactly for units up to 0x1F, marking control characters.
			__m128i Special = _mm_cmpeq_epi16(_mm_subs_epu16(Chunk, LastControl), _mm_setzero_si128());
			Special = _mm_or_si128(Special, _mm_or_si128(_mm_cmpeq_epi16(Chunk, Quote), _mm_cmpeq_epi16(Chunk, Backslash)));
			if constexpr (bUtf8)
			{
				// A unit with any bit of 0xFF80 set is 0x80 or more, so for UTF-8 it is handed to
				// PutUtf8.
				const __m128i Ascii = _mm_cmpeq_epi16(_mm_and_si128(Chunk, NotAscii), _mm_setzero_si128());
				Special = _mm_or_si128(Special, _mm_andnot_si128(Ascii, _mm_set1_epi16(-1)));
				// Narrows the eight units to bytes; bytes stored for special units are not counted
				// and are overwritten later.
				_mm_storel_epi64(reinterpret_cast<__m128i*>(Out + (Cursor - Start)), _mm_packus_epi16(Chunk, Chunk));
			}
			else
			{
				_mm_storeu_si128(reinterpret_cast<__m128i*>(Out + (Cursor - Start)), Chunk);
			}
			const int Mask = _mm_movemask_epi8(Special);
			if (Mask != 0)
			{
				// movemask gives two bits per 16-bit lane, so halving the trailing zero count
				// gives the first special lane: mask 0x0030 gives lane 2.
				return int32(Cursor - Start) + int32(__builtin_ctz(unsigned(Mask)) / 2);
			}
			Cursor += 8;
		}
#endif
		// Handles the fewer than eight units left, and every unit when SSE2 is unavailable.
		while (Cursor < End && !NeedsEscape(*Cursor) && (!bUtf8 || *Cursor < 0x80))
		{
			Out[Cursor - Start] = OutChar(*Cursor);
			++Cursor;
		}
		return int32(Cursor - Start);
	}

	/**
	 * Writes the UTF-8 form of the code unit Unit that Cursor follows, taking its low surrogate
	 * from Cursor when it is the high half of a pair; a lone surrogate becomes U+FFFD, as in the
	 * engine's conversion. Returns the new Cursor.
	 */
	FORCEINLINE const TCHAR* PutUtf8(uint32 Unit, const TCHAR* Cursor, const TCHAR* End, UTF8CHAR*& Out)
	{
		// Only non-ASCII units that need no escape reach this, so there is no one-byte case.
		// U+00E9 gives C3 A9; the pair D83D DE00 combines to 0x1F600 and gives F0 9F 98 80.
		if (Unit >= 0xD800 && Unit <= 0xDFFF)
		{
			if (Unit <= 0xDBFF && Cursor < End && *Cursor >= 0xDC00 && *Cursor <= 0xDFFF)
			{
				Unit = 0x10000 + ((Unit - 0xD800) << 10) + (uint32(*Cursor) - 0xDC00);
				++Cursor;
			}
			else
			{
				Unit = 0xFFFD;
			}
		}
		if (Unit < 0x800)
		{
			*Out++ = UTF8CHAR(0xC0 | (Unit >> 6));
		}
		else if (Unit < 0x10000)
		{
			*Out++ = UTF8CHAR(0xE0 | (Unit >> 12));
			*Out++ = UTF8CHAR(0x80 | ((Unit >> 6) & 0x3F));
		}
		else
		{
			*Out++ = UTF8CHAR(0xF0 | (Unit >> 18));
			*Out++ = UTF8CHAR(0x80 | ((Unit >> 12) & 0x3F));
			*Out++ = UTF8CHAR(0x80 | ((Unit >> 6) & 0x3F));
		}
		*Out++ = UTF8CHAR(0x80 | (Unit & 0x3F));
		return Cursor;
	}
}

template <class OutChar>
void TJsonWriterCore<OutChar>::PutQuoted(const TCHAR* Text, int32 Length)
{
	static const char HexDigits[] = "0123456789abcdef";
	// Room for every code unit in its widest form and both quotes; each escape reserves its own extra room.
	Reserve(WidestForm<OutChar> * int64(Length) + 2);
	Buffer[Used++] = OutChar('"');
	const TCHAR* Cursor = Text;
	const TCHAR* const End = Text + Length;
	for (;;)
	{
		// Plain units are copied straight into the buffer; the loop stops at the end or at a unit
		// needing an escape or, for UTF-8, encoding.
		const int32 Plain = CopyPlainRun(Cursor, End, Buffer + Used);
		Cursor += Plain;
		Used += Plain;
		if (Cursor == End)
		{
			break;
		}
		const TCHAR Char = *Cursor++;
		if constexpr (sizeof(OutChar) == 1)
		{
			// In UTF-8 output, a stop unit that needs no escape must be non-ASCII.
			if (!NeedsEscape(Char))
			{
				OutChar* Write = Buffer + Used;
				Cursor = PutUtf8(Char, Cursor, End, Write);
				Used = Write - Buffer;
				continue;
			}
		}
		// The longest escape, the rest of the text and the closing quote.
		Reserve(WidestForm<OutChar> * int64(End - Cursor) + 7);
		Buffer[Used++] = OutChar('\\');
		switch (Char)
		{
		case TCHAR('"'): Buffer[Used++] = OutChar('"'); break;
		case TCHAR('\\'): Buffer[Used++] = OutChar('\\'); break;
		case TCHAR('\b'): Buffer[Used++] = OutChar('b'); break;
		case TCHAR('\f'): Buffer[Used++] = OutChar('f'); break;
		case TCHAR('\n'): Buffer[Used++] = OutChar('n'); break;
		case TCHAR('\r'): Buffer[Used++] = OutChar('r'); break;
		case TCHAR('\t'): Buffer[Used++] = OutChar('t'); break;
		default:
			Buffer[Used++] = OutChar('u');
			Buffer[Used++] = OutChar('0');
			Buffer[Used++] = OutChar('0');
			Buffer[Used++] = OutChar(HexDigits[(Char >> 4) & 0xF]);
			Buffer[Used++] = OutChar(HexDigits[Char & 0xF]);
			break;
		}
	}
	Buffer[Used++] = OutChar('"');
}

template <class OutChar>
void TJsonWriterCore<OutChar>::PutText(const TCHAR* Text, int32 Length)
{
	// Copies the text without quotes or escaping.
	if constexpr (sizeof(OutChar) == 1)
	{
		// Raw values are rare and short: the engine's conversion is exact and quick enough.
		const FTCHARToUTF8 Converted(Text, Length);
		Reserve(Converted.Length());
		std::memcpy(Buffer + Used, Converted.Get(), size_t(Converted.Length()));
		Used += Converted.Length();
	}
	else
	{
		Reserve(Length);
		std::memcpy(Buffer + Used, Text, size_t(Length) * sizeof(TCHAR));
		Used += Length;
	}
}

template <class OutChar>
void TJsonWriterCore<OutChar>::PutDouble(double Value)
{
	char Text[UE::Json::Private::NumberTextCapacity];
	PutAscii(Text, UE::Json::Private::FormatDouble(Value, Text));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::PutFloat(float Value)
{
	char Text[UE::Json::Private::NumberTextCapacity];
	PutAscii(Text, UE::Json::Private::FormatFloat(Value, Text));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::PutInt64(int64 Value)
{
	// 24 characters hold any 64-bit integer with its sign.
	char Text[24];
	PutAscii(Text, int32(std::to_chars(Text, Text + sizeof(Text), Value).ptr - Text));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::PutUInt64(uint64 Value)
{
	char Text[24];
	PutAscii(Text, int32(std::to_chars(Text, Text + sizeof(Text), Value).ptr - Text));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::BeginMember(const FString& Identifier)
{
	// Members are valid only directly inside an object.
	check(Stack.Num() > 0 && Stack.Last() == EJson::Object);
	// The first member after the brace gets no comma.
	if (PreviousTokenWritten != EJsonToken::CurlyOpen && PreviousTokenWritten != EJsonToken::Identifier)
	{
		Put(',');
	}
	if (bPrettyPrint)
	{
		PutLineAndTabs();
	}
	PutQuoted(*Identifier, Identifier.Len());
	Put(':');
	PreviousTokenWritten = EJsonToken::Identifier;
}

template <class OutChar>
void TJsonWriterCore<OutChar>::BeginElement(EJsonToken Token)
{
	// An element must sit in an array or be the single root; a root has nothing before it, so no
	// separator is written.
	check(Stack.Num() > 0 ? Stack.Last() == EJson::Array : PreviousTokenWritten == EJsonToken::None);
	if (PreviousTokenWritten == EJsonToken::None)
	{
		return;
	}
	if (PreviousTokenWritten != EJsonToken::SquareOpen)
	{
		Put(',');
	}
	if (bPrettyPrint)
	{
		// In pretty mode a short value following the bracket or another short value stays on the
		// same line after a space, as EJsonToken_IsShortValue decides; anything else starts a new
		// indented line.
		if (EJsonToken_IsShortValue(Token) && (PreviousTokenWritten == EJsonToken::SquareOpen || EJsonToken_IsShortValue(PreviousTokenWritten)))
		{
			Put(' ');
		}
		else
		{
			PutLineAndTabs();
		}
	}
}

template <class OutChar>
void TJsonWriterCore<OutChar>::EndMemberScalar(EJsonToken Token)
{
	PreviousTokenWritten = Token;
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteObjectStart()
{
	BeginElement(EJsonToken::CurlyOpen);
	Put('{');
	++IndentLevel;
	Stack.Add(EJson::Object);
	// Resetting the token here is what keeps a comma from going before the first member.
	PreviousTokenWritten = EJsonToken::CurlyOpen;
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteObjectStart(const FString& Identifier)
{
	BeginMember(Identifier);
	// A named object opens on its own line, while a named array below stays on the key's line
	// after a space.
	if (bPrettyPrint)
	{
		PutLineAndTabs();
	}
	Put('{');
	++IndentLevel;
	Stack.Add(EJson::Object);
	PreviousTokenWritten = EJsonToken::CurlyOpen;
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteObjectEnd()
{
	check(Stack.Num() > 0 && Stack.Last() == EJson::Object);
	// The indent drops before the line break, so the closing brace lines up with the line that
	// opened the object.
	--IndentLevel;
	if (bPrettyPrint)
	{
		PutLineAndTabs();
	}
	Put('}');
	Stack.Pop();
	PreviousTokenWritten = EJsonToken::CurlyClose;
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteArrayStart()
{
	BeginElement(EJsonToken::SquareOpen);
	Put('[');
	++IndentLevel;
	Stack.Add(EJson::Array);
	PreviousTokenWritten = EJsonToken::SquareOpen;
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteArrayStart(const FString& Identifier)
{
	BeginMember(Identifier);
	if (bPrettyPrint)
	{
		Put(' ');
	}
	Put('[');
	++IndentLevel;
	Stack.Add(EJson::Array);
	PreviousTokenWritten = EJsonToken::SquareOpen;
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteArrayEnd()
{
	check(Stack.Num() > 0 && Stack.Last() == EJson::Array);
	--IndentLevel;
	// An empty array closes directly as "[]".
	if (bPrettyPrint && PreviousTokenWritten != EJsonToken::SquareOpen)
	{
		if (EJsonToken_IsShortValue(PreviousTokenWritten))
		{
			Put(' ');
		}
		else
		{
			PutLineAndTabs();
		}
	}
	Put(']');
	Stack.Pop();
	PreviousTokenWritten = EJsonToken::SquareClose;
}

// Members: key, colon, (pretty) one blank, value.
#define JSON_WRITE_MEMBER(Token, Body) \
	BeginMember(Identifier); \
	if (bPrettyPrint) \
	{ \
		Put(' '); \
	} \
	Body; \
	EndMemberScalar(Token)

// Elements of an array, or a lone root value.
#define JSON_WRITE_ELEMENT(Token, Body) \
	BeginElement(Token); \
	Body; \
	PreviousTokenWritten = Token

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const FString& Identifier, bool bValue)
{
	// Member writes go name, colon, a space when pretty, the value, and then record the token that
	// decides the next separator.
	JSON_WRITE_MEMBER(bValue ? EJsonToken::True : EJsonToken::False, bValue ? PutAscii("true", 4) : PutAscii("false", 5));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const FString& Identifier, int32 Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutInt64(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const FString& Identifier, uint32 Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutUInt64(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const FString& Identifier, int64 Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutInt64(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const FString& Identifier, uint64 Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutUInt64(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const FString& Identifier, float Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutFloat(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const FString& Identifier, double Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutDouble(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const FString& Identifier, const FString& Value)
{
	JSON_WRITE_MEMBER(EJsonToken::String, PutQuoted(*Value, Value.Len()));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const FString& Identifier, const TCHAR* Value)
{
	// A null pointer is written as the empty string "".
	JSON_WRITE_MEMBER(EJsonToken::String, PutQuoted(Value != nullptr ? Value : TEXT(""), Value != nullptr ? int32(std::char_traits<TCHAR>::length(Value)) : 0));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteNull(const FString& Identifier)
{
	JSON_WRITE_MEMBER(EJsonToken::Null, PutAscii("null", 4));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteRawJSONValue(const FString& Identifier, const FString& Value)
{
	// Raw JSON is copied unquoted and unescaped, so the caller's text must already be valid JSON;
	// the token is recorded as a string.
	JSON_WRITE_MEMBER(EJsonToken::String, PutText(*Value, Value.Len()));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(bool bValue)
{
	// Element writes get their separator from BeginElement and record their token for the next
	// one.
	JSON_WRITE_ELEMENT(bValue ? EJsonToken::True : EJsonToken::False, bValue ? PutAscii("true", 4) : PutAscii("false", 5));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(int32 Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutInt64(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(uint32 Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutUInt64(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(int64 Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutInt64(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(uint64 Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutUInt64(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(float Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutFloat(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(double Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutDouble(Value));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const FString& Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::String, PutQuoted(*Value, Value.Len()));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteValue(const TCHAR* Value)
{
	// As with the member form, a null pointer becomes "".
	JSON_WRITE_ELEMENT(EJsonToken::String, PutQuoted(Value != nullptr ? Value : TEXT(""), Value != nullptr ? int32(std::char_traits<TCHAR>::length(Value)) : 0));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteNull()
{
	JSON_WRITE_ELEMENT(EJsonToken::Null, PutAscii("null", 4));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteRawJSONValue(const FString& Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::String, PutText(*Value, Value.Len()));
}

template <class OutChar>
void TJsonWriterCore<OutChar>::WriteNumberText(const FString* Identifier, const FString& Text)
{
	// Number text kept from the source is copied verbatim, so it appears exactly as stored; the
	// Number token lays it out like any other number.
	if (Identifier != nullptr)
	{
		BeginMember(*Identifier);
		if (bPrettyPrint)
		{
			Put(' ');
		}
		PutText(*Text, Text.Len());
	}
	else
	{
		BeginElement(EJsonToken::Number);
		PutText(*Text, Text.Len());
	}
	PreviousTokenWritten = EJsonToken::Number;
}

#undef JSON_WRITE_MEMBER
#undef JSON_WRITE_ELEMENT

// The only two output types; each gets just the TakeText overload that fits it.
template class TJsonWriterCore<TCHAR>;
template class TJsonWriterCore<UTF8CHAR>;

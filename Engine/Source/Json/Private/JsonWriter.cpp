#include "Serialization/JsonWriter.h"

#include "JsonNumberText.h"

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
			std::from_chars(Sci + ExponentStart + 1 + (Sci[ExponentStart + 1] == '+' ? 1 : 0), Sci + SciLength, Exponent);
			if (Exponent < -4 || Exponent >= 17)
			{
				std::memcpy(Out, Sci, SciLength);
				return SciLength;
			}
			if (Exponent >= 0)
			{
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
		if (!std::isfinite(Value))
		{
			return WriteNull(Out);
		}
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
		const std::to_chars_result Result = std::to_chars(Sci, Sci + NumberTextCapacity, Value, std::chars_format::scientific);
		return LayOutShortest(Sci, int32(Result.ptr - Sci), Out);
	}

	int32 FormatFloat(float Value, char* Out)
	{
		if (!std::isfinite(Value))
		{
			return WriteNull(Out);
		}
		if (Value == 0.0f || (std::fabs(Value) < 1e7f && Value == std::trunc(Value)))
		{
			return FormatDouble(double(Value), Out);
		}
		char Sci[NumberTextCapacity];
		const std::to_chars_result Result = std::to_chars(Sci, Sci + NumberTextCapacity, Value, std::chars_format::scientific);
		return LayOutShortest(Sci, int32(Result.ptr - Sci), Out);
	}
}

FJsonWriterCore::FJsonWriterCore(bool bInPrettyPrint, int32 InitialIndentLevel)
	: IndentLevel(InitialIndentLevel)
	, bPrettyPrint(bInPrettyPrint)
{
}

FORCEINLINE void FJsonWriterCore::Reserve(int64 Extra)
{
	if (UNLIKELY(Capacity - Used < Extra))
	{
		Grow(Extra);
	}
}

FORCENOINLINE void FJsonWriterCore::Grow(int64 Extra)
{
	// Large texts grow fourfold: fewer block copies, and untouched pages cost nothing.
	int64 NewCapacity = Capacity < 256 ? 256 : Capacity * (Capacity >= 65536 ? 4 : 2);
	while (NewCapacity - Used < Extra)
	{
		NewCapacity *= 2;
	}
	// FString lengths are int32; the array keeps one extra slot for the terminator. The text moves
	// in one block copy (element-wise array growth was a measurable part of writing).
	check(NewCapacity < int64(MAX_int32));
	TArray<TCHAR> Grown;
	Grown.Reserve(int32(NewCapacity));
	if (Used > 0)
	{
		std::memcpy(Grown.GetData(), Buffer, size_t(Used) * sizeof(TCHAR));
	}
	Grown.SetNumUninitialized(int32(Used));
	Chars = MoveTemp(Grown);
	Buffer = Chars.GetData();
	Capacity = NewCapacity;
}

FJsonWriterCore::~FJsonWriterCore() = default;

void FJsonWriterCore::TakeText(FString& Out)
{
	if (Used == 0)
	{
		Out.Empty();
		return;
	}
	Reserve(1);
	Buffer[Used] = TCHAR(0);
	Chars.SetNumUninitialized(int32(Used + 1));
	Out.GetCharArray() = MoveTemp(Chars);
	Chars = TArray<TCHAR>();
	Buffer = nullptr;
	Used = 0;
	Capacity = 0;
}

bool FJsonWriterCore::IsComplete() const
{
	return Stack.Num() == 0 && PreviousTokenWritten != EJsonToken::None;
}

FORCEINLINE void FJsonWriterCore::Put(TCHAR Char)
{
	Reserve(1);
	Buffer[Used++] = Char;
}

void FJsonWriterCore::PutAscii(const char* Text, int32 Length)
{
	Reserve(Length);
	for (int32 Index = 0; Index < Length; ++Index)
	{
		Buffer[Used + Index] = TCHAR(Text[Index]);
	}
	Used += Length;
}

FORCEINLINE void FJsonWriterCore::PutLineAndTabs()
{
	const int32 Tabs = IndentLevel > 0 ? IndentLevel : 0;
	Reserve(2 + Tabs);
	Buffer[Used++] = TCHAR('\r');
	Buffer[Used++] = TCHAR('\n');
	for (int32 Index = 0; Index < Tabs; ++Index)
	{
		Buffer[Used++] = TCHAR('\t');
	}
}

void FJsonWriterCore::PutQuoted(const TCHAR* Text, int32 Length)
{
	static const char HexDigits[] = "0123456789abcdef";
	// Room for the text and both quotes; each escape reserves its own extra room.
	Reserve(int64(Length) + 2);
	Buffer[Used++] = TCHAR('"');
	const TCHAR* Cursor = Text;
	const TCHAR* const End = Text + Length;
	for (;;)
	{
#if defined(__SSE2__)
		// Eight code units at a time: copy them, then keep those before the first one to escape.
		const __m128i Quote = _mm_set1_epi16(short('"'));
		const __m128i Backslash = _mm_set1_epi16(short('\\'));
		const __m128i LastControl = _mm_set1_epi16(0x1F);
		while (End - Cursor >= 8)
		{
			const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Cursor));
			_mm_storeu_si128(reinterpret_cast<__m128i*>(Buffer + Used), Chunk);
			const __m128i Control = _mm_cmpeq_epi16(_mm_subs_epu16(Chunk, LastControl), _mm_setzero_si128());
			const __m128i Special = _mm_or_si128(Control, _mm_or_si128(_mm_cmpeq_epi16(Chunk, Quote), _mm_cmpeq_epi16(Chunk, Backslash)));
			const int Mask = _mm_movemask_epi8(Special);
			if (Mask == 0)
			{
				Cursor += 8;
				Used += 8;
				continue;
			}
			const int32 Plain = int32(__builtin_ctz(unsigned(Mask)) / 2);
			Cursor += Plain;
			Used += Plain;
			break;
		}
#endif
		while (Cursor < End && *Cursor >= 0x20 && *Cursor != TCHAR('"') && *Cursor != TCHAR('\\'))
		{
			Buffer[Used++] = *Cursor++;
		}
		if (Cursor == End)
		{
			break;
		}
		const TCHAR Char = *Cursor++;
		// The longest escape, the rest of the text and the closing quote.
		Reserve(int64(End - Cursor) + 7);
		Buffer[Used++] = TCHAR('\\');
		switch (Char)
		{
		case TCHAR('"'): Buffer[Used++] = TCHAR('"'); break;
		case TCHAR('\\'): Buffer[Used++] = TCHAR('\\'); break;
		case TCHAR('\b'): Buffer[Used++] = TCHAR('b'); break;
		case TCHAR('\f'): Buffer[Used++] = TCHAR('f'); break;
		case TCHAR('\n'): Buffer[Used++] = TCHAR('n'); break;
		case TCHAR('\r'): Buffer[Used++] = TCHAR('r'); break;
		case TCHAR('\t'): Buffer[Used++] = TCHAR('t'); break;
		default:
			Buffer[Used++] = TCHAR('u');
			Buffer[Used++] = TCHAR('0');
			Buffer[Used++] = TCHAR('0');
			Buffer[Used++] = TCHAR(HexDigits[(Char >> 4) & 0xF]);
			Buffer[Used++] = TCHAR(HexDigits[Char & 0xF]);
			break;
		}
	}
	Buffer[Used++] = TCHAR('"');
}

void FJsonWriterCore::PutDouble(double Value)
{
	char Text[UE::Json::Private::NumberTextCapacity];
	PutAscii(Text, UE::Json::Private::FormatDouble(Value, Text));
}

void FJsonWriterCore::PutFloat(float Value)
{
	char Text[UE::Json::Private::NumberTextCapacity];
	PutAscii(Text, UE::Json::Private::FormatFloat(Value, Text));
}

void FJsonWriterCore::PutInt64(int64 Value)
{
	char Text[24];
	PutAscii(Text, int32(std::to_chars(Text, Text + sizeof(Text), Value).ptr - Text));
}

void FJsonWriterCore::PutUInt64(uint64 Value)
{
	char Text[24];
	PutAscii(Text, int32(std::to_chars(Text, Text + sizeof(Text), Value).ptr - Text));
}

void FJsonWriterCore::BeginMember(const FString& Identifier)
{
	check(Stack.Num() > 0 && Stack.Last() == EJson::Object);
	if (PreviousTokenWritten != EJsonToken::CurlyOpen && PreviousTokenWritten != EJsonToken::Identifier)
	{
		Put(TCHAR(','));
	}
	if (bPrettyPrint)
	{
		PutLineAndTabs();
	}
	PutQuoted(*Identifier, Identifier.Len());
	Put(TCHAR(':'));
	PreviousTokenWritten = EJsonToken::Identifier;
}

void FJsonWriterCore::BeginElement(EJsonToken Token)
{
	check(Stack.Num() > 0 ? Stack.Last() == EJson::Array : PreviousTokenWritten == EJsonToken::None);
	if (PreviousTokenWritten == EJsonToken::None)
	{
		return;
	}
	if (PreviousTokenWritten != EJsonToken::SquareOpen)
	{
		Put(TCHAR(','));
	}
	if (bPrettyPrint)
	{
		if (EJsonToken_IsShortValue(Token) && (PreviousTokenWritten == EJsonToken::SquareOpen || EJsonToken_IsShortValue(PreviousTokenWritten)))
		{
			Put(TCHAR(' '));
		}
		else
		{
			PutLineAndTabs();
		}
	}
}

void FJsonWriterCore::EndMemberScalar(EJsonToken Token)
{
	PreviousTokenWritten = Token;
}

void FJsonWriterCore::WriteObjectStart()
{
	BeginElement(EJsonToken::CurlyOpen);
	Put(TCHAR('{'));
	++IndentLevel;
	Stack.Add(EJson::Object);
	PreviousTokenWritten = EJsonToken::CurlyOpen;
}

void FJsonWriterCore::WriteObjectStart(const FString& Identifier)
{
	BeginMember(Identifier);
	if (bPrettyPrint)
	{
		PutLineAndTabs();
	}
	Put(TCHAR('{'));
	++IndentLevel;
	Stack.Add(EJson::Object);
	PreviousTokenWritten = EJsonToken::CurlyOpen;
}

void FJsonWriterCore::WriteObjectEnd()
{
	check(Stack.Num() > 0 && Stack.Last() == EJson::Object);
	--IndentLevel;
	if (bPrettyPrint)
	{
		PutLineAndTabs();
	}
	Put(TCHAR('}'));
	Stack.Pop();
	PreviousTokenWritten = EJsonToken::CurlyClose;
}

void FJsonWriterCore::WriteArrayStart()
{
	BeginElement(EJsonToken::SquareOpen);
	Put(TCHAR('['));
	++IndentLevel;
	Stack.Add(EJson::Array);
	PreviousTokenWritten = EJsonToken::SquareOpen;
}

void FJsonWriterCore::WriteArrayStart(const FString& Identifier)
{
	BeginMember(Identifier);
	if (bPrettyPrint)
	{
		Put(TCHAR(' '));
	}
	Put(TCHAR('['));
	++IndentLevel;
	Stack.Add(EJson::Array);
	PreviousTokenWritten = EJsonToken::SquareOpen;
}

void FJsonWriterCore::WriteArrayEnd()
{
	check(Stack.Num() > 0 && Stack.Last() == EJson::Array);
	--IndentLevel;
	if (bPrettyPrint && PreviousTokenWritten != EJsonToken::SquareOpen)
	{
		if (EJsonToken_IsShortValue(PreviousTokenWritten))
		{
			Put(TCHAR(' '));
		}
		else
		{
			PutLineAndTabs();
		}
	}
	Put(TCHAR(']'));
	Stack.Pop();
	PreviousTokenWritten = EJsonToken::SquareClose;
}

// Members: key, colon, (pretty) one blank, value.
#define JSON_WRITE_MEMBER(Token, Body) \
	BeginMember(Identifier); \
	if (bPrettyPrint) \
	{ \
		Put(TCHAR(' ')); \
	} \
	Body; \
	EndMemberScalar(Token)

// Elements of an array, or a lone root value.
#define JSON_WRITE_ELEMENT(Token, Body) \
	BeginElement(Token); \
	Body; \
	PreviousTokenWritten = Token

void FJsonWriterCore::WriteValue(const FString& Identifier, bool bValue)
{
	JSON_WRITE_MEMBER(bValue ? EJsonToken::True : EJsonToken::False, bValue ? PutAscii("true", 4) : PutAscii("false", 5));
}

void FJsonWriterCore::WriteValue(const FString& Identifier, int32 Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutInt64(Value));
}

void FJsonWriterCore::WriteValue(const FString& Identifier, uint32 Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutUInt64(Value));
}

void FJsonWriterCore::WriteValue(const FString& Identifier, int64 Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutInt64(Value));
}

void FJsonWriterCore::WriteValue(const FString& Identifier, uint64 Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutUInt64(Value));
}

void FJsonWriterCore::WriteValue(const FString& Identifier, float Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutFloat(Value));
}

void FJsonWriterCore::WriteValue(const FString& Identifier, double Value)
{
	JSON_WRITE_MEMBER(EJsonToken::Number, PutDouble(Value));
}

void FJsonWriterCore::WriteValue(const FString& Identifier, const FString& Value)
{
	JSON_WRITE_MEMBER(EJsonToken::String, PutQuoted(*Value, Value.Len()));
}

void FJsonWriterCore::WriteValue(const FString& Identifier, const TCHAR* Value)
{
	JSON_WRITE_MEMBER(EJsonToken::String, PutQuoted(Value != nullptr ? Value : TEXT(""), Value != nullptr ? int32(std::char_traits<TCHAR>::length(Value)) : 0));
}

void FJsonWriterCore::WriteNull(const FString& Identifier)
{
	JSON_WRITE_MEMBER(EJsonToken::Null, PutAscii("null", 4));
}

void FJsonWriterCore::WriteRawJSONValue(const FString& Identifier, const FString& Value)
{
	JSON_WRITE_MEMBER(EJsonToken::String, Reserve(Value.Len()); std::memcpy(Buffer + Used, *Value, size_t(Value.Len()) * sizeof(TCHAR)); Used += Value.Len());
}

void FJsonWriterCore::WriteValue(bool bValue)
{
	JSON_WRITE_ELEMENT(bValue ? EJsonToken::True : EJsonToken::False, bValue ? PutAscii("true", 4) : PutAscii("false", 5));
}

void FJsonWriterCore::WriteValue(int32 Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutInt64(Value));
}

void FJsonWriterCore::WriteValue(uint32 Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutUInt64(Value));
}

void FJsonWriterCore::WriteValue(int64 Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutInt64(Value));
}

void FJsonWriterCore::WriteValue(uint64 Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutUInt64(Value));
}

void FJsonWriterCore::WriteValue(float Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutFloat(Value));
}

void FJsonWriterCore::WriteValue(double Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::Number, PutDouble(Value));
}

void FJsonWriterCore::WriteValue(const FString& Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::String, PutQuoted(*Value, Value.Len()));
}

void FJsonWriterCore::WriteValue(const TCHAR* Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::String, PutQuoted(Value != nullptr ? Value : TEXT(""), Value != nullptr ? int32(std::char_traits<TCHAR>::length(Value)) : 0));
}

void FJsonWriterCore::WriteNull()
{
	JSON_WRITE_ELEMENT(EJsonToken::Null, PutAscii("null", 4));
}

void FJsonWriterCore::WriteRawJSONValue(const FString& Value)
{
	JSON_WRITE_ELEMENT(EJsonToken::String, Reserve(Value.Len()); std::memcpy(Buffer + Used, *Value, size_t(Value.Len()) * sizeof(TCHAR)); Used += Value.Len());
}

void FJsonWriterCore::WriteNumberText(const FString* Identifier, const FString& Text)
{
	const auto PutText = [this, &Text]()
	{
		Reserve(Text.Len());
		std::memcpy(Buffer + Used, *Text, size_t(Text.Len()) * sizeof(TCHAR));
		Used += Text.Len();
	};
	if (Identifier != nullptr)
	{
		BeginMember(*Identifier);
		if (bPrettyPrint)
		{
			Put(TCHAR(' '));
		}
		PutText();
	}
	else
	{
		BeginElement(EJsonToken::Number);
		PutText();
	}
	PreviousTokenWritten = EJsonToken::Number;
}

#undef JSON_WRITE_MEMBER
#undef JSON_WRITE_ELEMENT

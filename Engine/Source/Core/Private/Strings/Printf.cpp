/*
 * Formats a printf-style TCHAR format string against an array of typed arguments into an FString.
 * FormatPrintf walks the format, copies literal runs, and parses flags, width, precision and
 * length modifiers into an FFormatSpec, taking arguments in order as conversions and '*' fields
 * need them. Strings and characters are padded here, while numeric conversions go to AppendNumber,
 * which rebuilds an ASCII C format and lets snprintf render into a fixed buffer. The ArgAs helpers
 * give each argument the view its conversion asks for, so a mismatched type prints some value.
 */
#include "Containers/UnrealString.h"

#include "Containers/StringConv.h"

#include <cstdio>

namespace
{
	using UE::Core::Private::FPrintfArg;

	// A Width or Precision of -1 means the field was not given.
	struct FFormatSpec
	{
		bool bLeftAlign = false;
		bool bPlus = false;
		bool bSpace = false;
		bool bZeroPad = false;
		bool bAlternate = false;
		int32 Width = -1;
		int32 Precision = -1;
	};

	// A double is truncated toward zero, so 2.9 gives 2; string arguments give 0.
	int64 ArgAsSigned(const FPrintfArg& Arg)
	{
		switch (Arg.Type)
		{
		case FPrintfArg::EType::Signed: return Arg.Signed;
		case FPrintfArg::EType::Unsigned: return (int64)Arg.Unsigned;
		case FPrintfArg::EType::Double: return (int64)Arg.Double;
		case FPrintfArg::EType::Pointer: return (int64)(UPTRINT)Arg.Pointer;
		default: return 0;
		}
	}

	// Unsigned view of an argument, cut to its own width so %u / %x of -1 prints like C does.
	uint64 ArgAsUnsigned(const FPrintfArg& Arg)
	{
		switch (Arg.Type)
		{
		case FPrintfArg::EType::Signed:
			// A 4-byte Signed -1 is masked with 0xFFFFFFFF, so %x prints ffffffff; Size 8 skips
			// the mask because a 64-bit shift would be undefined.
			return Arg.Size >= 8 ? (uint64)Arg.Signed : ((uint64)Arg.Signed & ((1ull << (Arg.Size * 8)) - 1));
		case FPrintfArg::EType::Unsigned: return Arg.Unsigned;
		case FPrintfArg::EType::Double: return (uint64)(int64)Arg.Double;
		case FPrintfArg::EType::Pointer: return (uint64)(UPTRINT)Arg.Pointer;
		default: return 0;
		}
	}

	// Pointers and strings give 0.0.
	double ArgAsDouble(const FPrintfArg& Arg)
	{
		switch (Arg.Type)
		{
		case FPrintfArg::EType::Signed: return (double)Arg.Signed;
		case FPrintfArg::EType::Unsigned: return (double)Arg.Unsigned;
		case FPrintfArg::EType::Double: return Arg.Double;
		default: return 0.0;
		}
	}

	void AppendPadded(FString& Out, const TCHAR* Text, int32 TextLen, const FFormatSpec& Spec)
	{
		// With width 5 and text "ab", Padding is 3 spaces, before the text unless left-aligned;
		// the zero-pad flag is not applied here.
		const int32 Padding = Spec.Width > TextLen ? Spec.Width - TextLen : 0;
		if (!Spec.bLeftAlign)
		{
			for (int32 I = 0; I < Padding; ++I)
			{
				Out.AppendChar(' ');
			}
		}
		Out.Append(Text, TextLen);
		if (Spec.bLeftAlign)
		{
			for (int32 I = 0; I < Padding; ++I)
			{
				Out.AppendChar(' ');
			}
		}
	}

	// Numbers are rendered by the C library with a rebuilt ASCII spec, then widened.
	void AppendNumber(FString& Out, const FFormatSpec& Spec, char Conversion, const FPrintfArg& Arg)
	{
		char CFormat[32];
		int32 Pos = 0;
		CFormat[Pos++] = '%';
		if (Spec.bLeftAlign) CFormat[Pos++] = '-';
		if (Spec.bPlus) CFormat[Pos++] = '+';
		if (Spec.bSpace) CFormat[Pos++] = ' ';
		if (Spec.bZeroPad) CFormat[Pos++] = '0';
		if (Spec.bAlternate) CFormat[Pos++] = '#';
		// Width and precision always travel as '*' arguments, so user digits never enter the C
		// format, and a precision of -1 counts as omitted in C.
		CFormat[Pos++] = '*';
		CFormat[Pos++] = '.';
		CFormat[Pos++] = '*';
		char Buffer[512];
		int Written = 0;
		// Width is clamped to 400 and precision to 300 to fit most results in the 512-byte buffer;
		// anything longer is cut below.
		const int Width = Spec.Width < 0 ? 0 : (Spec.Width > 400 ? 400 : Spec.Width);
		int Precision = Spec.Precision > 300 ? 300 : Spec.Precision;
		switch (Conversion)
		{
		case 'd':
		case 'i':
			// The 'll' prefix makes snprintf read the long long passed from ArgAsSigned.
			CFormat[Pos++] = 'l';
			CFormat[Pos++] = 'l';
			CFormat[Pos++] = 'd';
			CFormat[Pos] = 0;
			Written = std::snprintf(Buffer, sizeof(Buffer), CFormat, Width, Precision, (long long)ArgAsSigned(Arg));
			break;
		case 'u':
		case 'x':
		case 'X':
		case 'o':
			CFormat[Pos++] = 'l';
			CFormat[Pos++] = 'l';
			CFormat[Pos++] = Conversion;
			CFormat[Pos] = 0;
			Written = std::snprintf(Buffer, sizeof(Buffer), CFormat, Width, Precision, (unsigned long long)ArgAsUnsigned(Arg));
			break;
		case 'p':
			CFormat[Pos++] = 'p';
			CFormat[Pos] = 0;
			Written = std::snprintf(Buffer, sizeof(Buffer), CFormat, Width, Precision,
				Arg.Type == FPrintfArg::EType::Pointer ? Arg.Pointer : (const void*)(UPTRINT)ArgAsUnsigned(Arg));
			break;
		// Covers f, F, e, E, g, G, a and A, which all read a double.
		default:
			CFormat[Pos++] = Conversion;
			CFormat[Pos] = 0;
			Written = std::snprintf(Buffer, sizeof(Buffer), CFormat, Width, Precision, ArgAsDouble(Arg));
			break;
		}
		if (Written < 0)
		{
			return;
		}
		// snprintf returns the full length it wanted, so the count is clamped to what the buffer
		// holds before its NUL.
		if (Written >= (int)sizeof(Buffer))
		{
			Written = (int)sizeof(Buffer) - 1;
		}
		for (int I = 0; I < Written; ++I)
		{
			// Going through uint8 keeps byte values 128-255 from sign-extending.
			Out.AppendChar((TCHAR)(uint8)Buffer[I]);
		}
	}
}

namespace UE::Core::Private
{
	FString FormatPrintf(const TCHAR* Format, const FPrintfArg* Args, int32 NumArgs)
	{
		FString Out;
		if (!Format)
		{
			return Out;
		}
		// Reserves the format's length plus eight characters per argument.
		Out.Reserve(FCString::Strlen(Format) + NumArgs * 8);
		int32 NextArg = 0;
		auto TakeArg = [&]() -> const FPrintfArg*
		{
			// Returns null once arguments run out, and the conversion then writes nothing.
			return NextArg < NumArgs ? &Args[NextArg++] : nullptr;
		};

		const TCHAR* P = Format;
		while (*P)
		{
			if (*P != '%')
			{
				const TCHAR* RunStart = P;
				while (*P && *P != '%')
				{
					++P;
				}
				Out.Append(RunStart, (int32)(P - RunStart));
				continue;
			}
			const TCHAR* SpecStart = P;
			++P;
			// "%%" writes one percent sign and takes no argument.
			if (*P == '%')
			{
				Out.AppendChar('%');
				++P;
				continue;
			}
			FFormatSpec Spec;
			// Flags may repeat in any order; "%-05d" sets both bLeftAlign and bZeroPad.
			for (;; ++P)
			{
				if (*P == '-') Spec.bLeftAlign = true;
				else if (*P == '+') Spec.bPlus = true;
				else if (*P == ' ') Spec.bSpace = true;
				else if (*P == '0') Spec.bZeroPad = true;
				else if (*P == '#') Spec.bAlternate = true;
				else break;
			}
			if (*P == '*')
			{
				const FPrintfArg* WidthArg = TakeArg();
				const int64 Width = WidthArg ? ArgAsSigned(*WidthArg) : 0;
				// A negative '*' width means left-aligned with its magnitude, so -6 gives width 6
				// padded on the right.
				if (Width < 0)
				{
					Spec.bLeftAlign = true;
				}
				Spec.Width = (int32)(Width < 0 ? -Width : Width);
				++P;
			}
			else if (FChar::IsDigit(*P))
			{
				Spec.Width = 0;
				while (FChar::IsDigit(*P))
				{
					// Once the value reaches 100000, further digits are ignored, so a long run
					// cannot overflow int32.
					Spec.Width = Spec.Width < 100000 ? Spec.Width * 10 + (*P - '0') : Spec.Width;
					++P;
				}
			}
			if (*P == '.')
			{
				++P;
				// A bare '.' means precision 0.
				Spec.Precision = 0;
				if (*P == '*')
				{
					const FPrintfArg* PrecisionArg = TakeArg();
					const int64 Precision = PrecisionArg ? ArgAsSigned(*PrecisionArg) : 0;
					// A negative '*' precision becomes -1, meaning none.
					Spec.Precision = Precision < 0 ? -1 : (int32)Precision;
					++P;
				}
				else
				{
					while (FChar::IsDigit(*P))
					{
						Spec.Precision = Spec.Precision < 100000 ? Spec.Precision * 10 + (*P - '0') : Spec.Precision;
						++P;
					}
				}
			}
			// Length modifiers carry no information here: the arguments know their own types.
			while (*P == 'h' || *P == 'l' || *P == 'L' || *P == 'z' || *P == 'j' || *P == 't' || *P == 'q')
			{
				++P;
			}
			if (P[0] == 'I' && P[1] == '6' && P[2] == '4')
			{
				P += 3;
			}
			const TCHAR Conversion = *P;
			// When the format ends inside a spec, the partial spec is copied literally and parsing
			// stops.
			if (Conversion == 0)
			{
				Out.Append(SpecStart, (int32)(P - SpecStart));
				break;
			}
			++P;
			switch (Conversion)
			{
			case 's':
			case 'S':
			{
				const FPrintfArg* Arg = TakeArg();
				if (!Arg)
				{
					break;
				}
				if (Arg->Type == FPrintfArg::EType::WideString)
				{
					// A null pointer prints "(null)"; precision shortens the text before padding.
					const TCHAR* Text = Arg->WideString ? Arg->WideString : TEXT("(null)");
					int32 TextLen = FCString::Strlen(Text);
					if (Spec.Precision >= 0 && Spec.Precision < TextLen)
					{
						TextLen = Spec.Precision;
					}
					AppendPadded(Out, Text, TextLen, Spec);
				}
				else if (Arg->Type == FPrintfArg::EType::AnsiString)
				{
					const ANSICHAR* Text = Arg->AnsiString ? Arg->AnsiString : "(null)";
					// Converting first makes precision count TCHARs, not bytes.
					const FString Wide(Text);
					int32 TextLen = Wide.Len();
					if (Spec.Precision >= 0 && Spec.Precision < TextLen)
					{
						TextLen = Spec.Precision;
					}
					AppendPadded(Out, *Wide, TextLen, Spec);
				}
				else
				{
					// A number given for %s: print it rather than guess at memory.
					FString Number;
					// A default spec keeps the caller's width from being applied twice, since
					// AppendPadded applies it below.
					FFormatSpec NumberSpec;
					AppendNumber(Number, NumberSpec, Arg->Type == FPrintfArg::EType::Double ? 'g' : 'd', *Arg);
					AppendPadded(Out, *Number, Number.Len(), Spec);
				}
				break;
			}
			case 'c':
			case 'C':
			{
				const FPrintfArg* Arg = TakeArg();
				if (!Arg)
				{
					break;
				}
				const TCHAR Char = (TCHAR)ArgAsUnsigned(*Arg);
				// A NUL character appends nothing but is still padded to the width.
				AppendPadded(Out, &Char, Char ? 1 : 0, Spec);
				break;
			}
			case 'd':
			case 'i':
			case 'u':
			case 'x':
			case 'X':
			case 'o':
			case 'p':
			case 'f':
			case 'F':
			case 'e':
			case 'E':
			case 'g':
			case 'G':
			case 'a':
			case 'A':
			{
				const FPrintfArg* Arg = TakeArg();
				if (!Arg)
				{
					break;
				}
				AppendNumber(Out, Spec, (char)Conversion, *Arg);
				break;
			}
			// The text from '%' through the conversion character is copied, and no argument is
			// consumed.
			default:
				// Unknown conversion: keep the text as written.
				Out.Append(SpecStart, (int32)(P - SpecStart));
				break;
			}
		}
		return Out;
	}
}

/*
 * Backs FText with a TSharedRef to immutable FData that holds a namespace, a key, a source string
 * and a culture-invariant flag; every operation that changes content builds a new FData instead of
 * editing one. Numbers become ASCII text by fixed rules: the integer part is grouped with commas
 * and floating values keep at most three decimals. Format expands {Name} or {0} placeholders from
 * named or ordered arguments in one left-to-right pass over the pattern, and a backtick copies the
 * next character literally. Comparison, emptiness and ToString look only at the source string.
 */
#include "Internationalization/Text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
	// Inserts ',' between groups of three digits of the integer part.
	FString GroupDigits(const char* Digits)
	{
		FString Result;
		const char* P = Digits;
		if (*P == '-')
		{
			Result.AppendChar('-');
			++P;
		}
		// Input comes from snprintf, so it is plain ASCII: an optional '-', then digits, then any
		// fraction.
		const char* IntEnd = P;
		while (*IntEnd >= '0' && *IntEnd <= '9')
		{
			++IntEnd;
		}
		const int32 IntLen = (int32)(IntEnd - P);
		for (int32 I = 0; I < IntLen; ++I)
		{
			// A comma goes before a digit when the digits after it number a multiple of three. For
			// "1234567" (IntLen 7) that holds at I 1 and 4, giving "1,234,567".
			if (I > 0 && (IntLen - I) % 3 == 0)
			{
				Result.AppendChar(',');
			}
			Result.AppendChar((TCHAR)P[I]);
		}
		// Whatever follows the integer digits, such as ".5", is copied unchanged and gets no
		// grouping.
		for (const char* Rest = IntEnd; *Rest; ++Rest)
		{
			Result.AppendChar((TCHAR)*Rest);
		}
		return Result;
	}

	FString FormatSigned(int64 Value)
	{
		// 32 bytes hold any 64-bit value in decimal, including its sign.
		char Buffer[32];
		std::snprintf(Buffer, sizeof(Buffer), "%lld", (long long)Value);
		return GroupDigits(Buffer);
	}

	FString FormatUnsigned(uint64 Value)
	{
		char Buffer[32];
		std::snprintf(Buffer, sizeof(Buffer), "%llu", (unsigned long long)Value);
		return GroupDigits(Buffer);
	}

	FString FormatDouble(double Value)
	{
		// NaN and the infinities return fixed text and skip grouping.
		if (std::isnan(Value))
		{
			return TEXT("NaN");
		}
		if (std::isinf(Value))
		{
			return Value < 0 ? TEXT("-∞") : TEXT("∞");
		}
		// 512 bytes hold even the largest finite double written in fixed notation with three
		// decimals.
		char Buffer[512];
		std::snprintf(Buffer, sizeof(Buffer), "%.3f", Value);
		int32 Length = (int32)std::strlen(Buffer);
		// Trailing zeros stop at the '.', so "100.000" becomes "100." here and then "100" once the
		// dot is dropped, keeping the integer zeros.
		while (Length > 0 && Buffer[Length - 1] == '0')
		{
			--Length;
		}
		if (Length > 0 && Buffer[Length - 1] == '.')
		{
			--Length;
		}
		Buffer[Length] = 0;
		// Small negative values that round to zero show no sign: -0.0001 prints "-0.000", trims to
		// "-0", and returns "0".
		if (std::strcmp(Buffer, "-0") == 0)
		{
			return TEXT("0");
		}
		return GroupDigits(Buffer);
	}

	template <typename LookupType>
	FText FormatImpl(const FTextFormat& Fmt, const LookupType& Lookup)
	{
		const FString& Pattern = Fmt.GetSourceText().ToString();
		FString Result;
		Result.Reserve(Pattern.Len());
		const int32 Length = Pattern.Len();
		for (int32 I = 0; I < Length; ++I)
		{
			const TCHAR C = Pattern[I];
			// A backtick in the last position has no next character, so it falls through and is
			// copied as itself.
			if (C == '`' && I + 1 < Length)
			{
				Result.AppendChar(Pattern[++I]);
				continue;
			}
			if (C == '{')
			{
				int32 Close = I + 1;
				// The scan also stops at '{', so in "{a{b}" the first brace is copied literally
				// and the second one starts a new placeholder attempt.
				while (Close < Length && Pattern[Close] != '}' && Pattern[Close] != '{')
				{
					++Close;
				}
				// An empty "{}", an unclosed brace, or a name the lookup rejects all fall through.
				// Only '{' is appended here, and the name and '}' are then copied character by
				// character, so the placeholder stays as written.
				if (Close < Length && Pattern[Close] == '}' && Close > I + 1)
				{
					const FString Name = Pattern.Mid(I + 1, Close - I - 1);
					if (const FFormatArgumentValue* Value = Lookup(Name))
					{
						Result += Value->ToFormattedString();
						I = Close;
						continue;
					}
				}
			}
			Result.AppendChar(C);
		}
		return FText::FromString(MoveTemp(Result));
	}

	const FString EmptyString;
}

// Every default-constructed FText shares GetEmpty's FData, so no allocation happens and
// IdenticalTo is true between any two of them.
FText::FText()
	: Data(GetEmpty().Data)
{
}

FText::FText(TSharedRef<const FData> InData)
	: Data(MoveTemp(InData))
{
}

const FText& FText::GetEmpty()
{
	// A function-local static is initialised once and thread-safely. The object is never deleted,
	// so the returned reference stays valid for the whole process, static destruction included.
	static const FText* Empty = new FText(MakeShared<const FData>(FData{FString(), FString(), FString(), true}));
	return *Empty;
}

FText FText::FromString(const FString& String)
{
	// Plain strings get no namespace or key and are not marked culture-invariant.
	return FText(MakeShared<const FData>(FData{FString(), FString(), String, false}));
}

FText FText::FromString(FString&& String)
{
	return FText(MakeShared<const FData>(FData{FString(), FString(), MoveTemp(String), false}));
}

FText FText::FromName(const FName& Name)
{
	return FromString(Name.ToString());
}

FText FText::AsCultureInvariant(const FString& String)
{
	return FText(MakeShared<const FData>(FData{FString(), FString(), String, true}));
}

FText FText::AsCultureInvariant(FString&& String)
{
	return FText(MakeShared<const FData>(FData{FString(), FString(), MoveTemp(String), true}));
}

FText FText::AsLocalizable_Advanced(const TCHAR* Namespace, const TCHAR* Key, const TCHAR* Source)
{
	// All three C strings are copied into owned FStrings.
	return FText(MakeShared<const FData>(FData{FString(Namespace), FString(Key), FString(Source), false}));
}

// Every AsNumber result is culture-invariant; float values are widened to double and then share
// FormatDouble's three-decimal rule.
FText FText::AsNumber(int32 Value) { return AsCultureInvariant(FormatSigned(Value)); }
FText FText::AsNumber(int64 Value) { return AsCultureInvariant(FormatSigned(Value)); }
FText FText::AsNumber(uint32 Value) { return AsCultureInvariant(FormatUnsigned(Value)); }
FText FText::AsNumber(uint64 Value) { return AsCultureInvariant(FormatUnsigned(Value)); }
FText FText::AsNumber(float Value) { return AsCultureInvariant(FormatDouble(Value)); }
FText FText::AsNumber(double Value) { return AsCultureInvariant(FormatDouble(Value)); }

FText FText::AsPercent(double Value)
{
	// The value is rounded half up to a whole percent: 0.256 gives 25.6 + 0.5 = 26.1, floored to
	// 26, returned as "26%".
	return AsCultureInvariant(FormatSigned((int64)std::floor(Value * 100.0 + 0.5)) + TEXT("%"));
}

FText FText::Format(FTextFormat Fmt, const FFormatNamedArguments& InArguments)
{
	// A name missing from the map gives nullptr, which leaves that placeholder literal in the
	// result.
	return FormatImpl(Fmt, [&InArguments](const FString& Name) { return InArguments.Find(Name); });
}

FText FText::Format(FTextFormat Fmt, const FFormatOrderedArguments& InArguments)
{
	return FormatImpl(Fmt, [&InArguments](const FString& Name) -> const FFormatArgumentValue*
		{
			// Only plain digit strings select an argument, counted from zero as in "{0}". "{-1}",
			// "{+1}", "{1.5}" or an index past the array's end give nullptr and stay literal.
			if (!Name.IsNumeric() || Name.Contains(TEXT(".")) || Name[0] == '-' || Name[0] == '+')
			{
				return nullptr;
			}
			const int32 Index = FCString::Atoi(*Name);
			return InArguments.IsValidIndex(Index) ? &InArguments[Index] : nullptr;
		});
}

const FString& FText::ToString() const
{
	return Data->Source;
}

bool FText::IsEmpty() const
{
	return Data->Source.IsEmpty();
}

bool FText::IsEmptyOrWhitespace() const
{
	// A text with no characters counts as empty or whitespace and returns true.
	for (TCHAR C : Data->Source)
	{
		if (!FChar::IsWhitespace(C))
		{
			return false;
		}
	}
	return true;
}

bool FText::IsCultureInvariant() const
{
	return Data->bCultureInvariant;
}

bool FText::EqualTo(const FText& Other) const
{
	// Only the source strings are compared; namespace, key and the culture-invariant flag are
	// ignored.
	return Data->Source.Equals(Other.Data->Source, ESearchCase::CaseSensitive);
}

bool FText::EqualToCaseIgnored(const FText& Other) const
{
	return Data->Source.Equals(Other.Data->Source, ESearchCase::IgnoreCase);
}

int32 FText::CompareTo(const FText& Other) const
{
	return Data->Source.Compare(Other.Data->Source, ESearchCase::CaseSensitive);
}

int32 FText::CompareToCaseIgnored(const FText& Other) const
{
	return Data->Source.Compare(Other.Data->Source, ESearchCase::IgnoreCase);
}

bool FText::IdenticalTo(const FText& Other) const
{
	// True only when both texts share the same FData object; equal contents in separate objects
	// give false.
	return &Data.Get() == &Other.Data.Get();
}

FText FText::ToUpper() const
{
	// The result is a plain FromString text, so namespace, key and the culture-invariant flag are
	// not carried over; the same holds for ToLower and TrimPrecedingAndTrailing.
	return FromString(Data->Source.ToUpper());
}

FText FText::ToLower() const
{
	return FromString(Data->Source.ToLower());
}

FText FText::TrimPrecedingAndTrailing(const FText& Text)
{
	return FromString(Text.ToString().TrimStartAndEnd());
}

FString FFormatArgumentValue::ToFormattedString() const
{
	switch (Type)
	{
	// Numeric arguments use the same helpers as AsNumber, so a Format argument of 1234 appears as
	// "1,234". A type outside the switch gives an empty string.
	case EType::Int: return FormatSigned(IntValue);
	case EType::UInt: return FormatUnsigned(UIntValue);
	case EType::Double: return FormatDouble(DoubleValue);
	case EType::Text: return TextValue.ToString();
	}
	return FString();
}

TOptional<FString> FTextInspector::GetNamespace(const FText& Text)
{
	// An empty key makes both the namespace and the key unset, even when a namespace string is
	// stored.
	if (Text.Data->Key.IsEmpty())
	{
		return TOptional<FString>();
	}
	return Text.Data->Namespace;
}

TOptional<FString> FTextInspector::GetKey(const FText& Text)
{
	if (Text.Data->Key.IsEmpty())
	{
		return TOptional<FString>();
	}
	return Text.Data->Key;
}

const FString* FTextInspector::GetSourceString(const FText& Text)
{
	// The pointer points into the shared FData and stays valid only while some FText still
	// references that data.
	return &Text.Data->Source;
}

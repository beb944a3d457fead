/*
 * FString keeps its text in a TArray<TCHAR> that is either empty or holds the characters followed
 * by exactly one null, so operator*, Len and IsEmpty each handle both forms. The inline append
 * paths grow that array, overwrite the old terminator and write a new one; text that already lies
 * inside the string's own buffer is routed to AppendOwnText instead. Printf turns each argument
 * into an FPrintfArg through MakePrintfArg, a compile-time choice on the argument's type, and
 * hands the packed array to FormatPrintf. The free operators, the hashes and the Lex functions
 * build on the same class for concatenation, path joining, hashing and number/text conversion.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Misc/CString.h"
#include "Misc/Char.h"
#include "Templates/UnrealTemplate.h"

#include <cstring>
#include <type_traits>

namespace ESearchCase
{
	// Selects whether matching folds case; which value a method uses by default varies, so read
	// each signature rather than assuming one.
	enum Type
	{
		CaseSensitive,
		IgnoreCase,
	};
}

namespace ESearchDir
{
	// Selects whether a search scans forward from the start or backward from the end.
	enum Type
	{
		FromStart,
		FromEnd,
	};
}

class FString;

// The text lives in the array's heap block, so strings move between array slots by block copy.
template <>
struct TIsTriviallyRelocatable<FString>
{
	static constexpr bool Value = true;
};

namespace UE::Core::Private
{
	// One argument of FString::Printf, captured without copying the text it points to.
	struct FPrintfArg
	{
		// Tells FormatPrintf which union member holds the value; None is what a
		// default-constructed argument carries.
		enum class EType : uint8
		{
			None,
			Signed,
			Unsigned,
			Double,
			WideString,
			AnsiString,
			Pointer,
		};
		EType Type = EType::None;
		// Byte width of the source integer (1 for int8, 2 for uint16, 4 for bool); MakePrintfArg
		// leaves it 0 for strings, floating-point values and pointers.
		uint8 Size = 0;
		// Only the member named by Type is meaningful; string members point at the caller's text,
		// which stays alive because Printf's arguments are references that outlive the
		// FormatPrintf call.
		union
		{
			int64 Signed;
			uint64 Unsigned;
			double Double;
			const TCHAR* WideString;
			const ANSICHAR* AnsiString;
			const void* Pointer;
		};
		// Starting the union through its 64-bit integer member gives it a defined value before any
		// branch fills it.
		FPrintfArg()
			: Signed(0)
		{
		}
	};

	// Args is null and NumArgs 0 when Printf is called with a format alone.
	FString FormatPrintf(const TCHAR* Format, const FPrintfArg* Args, int32 NumArgs);

	template <typename T>
	FPrintfArg MakePrintfArg(const T& Value);
}

// Text as UTF-16 code units, null-terminated in storage. Comparison operators, Find, Contains,
// StartsWith, EndsWith, Replace, Split and RemoveFrom* ignore case unless told otherwise; Equals
// and Compare are case-sensitive by default. Case rules are those of Misc/Char.h.
class FString
{
public:
	using ElementType = TCHAR;
	using DataType = TArray<TCHAR>;

	// A default string has an empty array and no heap block; the first append allocates.
	FString() = default;
	FString(const FString&) = default;
	FString(FString&& Other) noexcept = default;
	FString& operator=(const FString&) = default;
	FString& operator=(FString&& Other) noexcept = default;

	FString(const TCHAR* Str);
	FString(const ANSICHAR* Utf8Str);
	FString(const UTF8CHAR* Utf8Str);
	FString(int32 InCount, const TCHAR* Str);
	FString(int32 InCount, const ANSICHAR* Utf8Str);
	// The length is End - Begin code units, so End is exclusive and the range needs no terminator
	// of its own.
	FString(const TCHAR* Begin, const TCHAR* End)
		: FString((int32)(End - Begin), Begin)
	{
	}
	explicit FString(const TArray<TCHAR>& Chars);
	FString& operator=(const TCHAR* Str);

	// The buffer always stays null-terminated; an empty string owns no storage.
	FORCEINLINE const TCHAR* operator*() const { return Data.Num() ? Data.GetData() : TEXT(""); }
	// Num counts the terminator, so "abc" has Num 4 and Len 3; the empty-array case returns 0
	// rather than -1.
	FORCEINLINE int32 Len() const { return Data.Num() ? Data.Num() - 1 : 0; }
	// Treats both the empty array and an array holding only a terminator as empty.
	FORCEINLINE bool IsEmpty() const { return Data.Num() <= 1; }
	FORCEINLINE bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Len(); }
	FORCEINLINE TCHAR& operator[](int32 Index)
	{
		// Out-of-range indices stop the process; the terminator slot at Len is not reachable
		// through this operator.
		check(Index >= 0 && Index < Len());
		return Data.GetData()[Index];
	}
	FORCEINLINE const TCHAR& operator[](int32 Index) const
	{
		check(Index >= 0 && Index < Len());
		return Data.GetData()[Index];
	}
	// Exposes the raw array with its terminator; a caller that edits it must keep the
	// empty-or-null-terminated form that Len and Append rely on.
	FORCEINLINE DataType& GetCharArray() { return Data; }
	FORCEINLINE const DataType& GetCharArray() const { return Data; }
	SIZE_T GetAllocatedSize() const { return Data.GetAllocatedSize(); }

	void Empty(int32 Slack = 0);
	void Reset(int32 NewReservedSize = 0);
	void Reserve(int32 CharacterCount);
	void Shrink() { Data.Shrink(); }

	// Inline, with one capacity check each: exports build megabytes of text from millions of small pieces.
	FORCEINLINE FString& Append(const TCHAR* Str, int32 Count)
	{
		// A null pointer or a Count of zero or less leaves the string untouched, so a negative
		// count can never shrink it.
		if (Str && Count > 0)
		{
			const TCHAR* const Begin = Data.GetData();
			// Detects text taken from this string's own buffer; growing the array below could
			// reallocate and leave Str pointing at freed memory.
			if (Str >= Begin && Str < Begin + Data.Num())
			{
				return AppendOwnText(Str, Count);
			}
			const int32 Length = Len();
			// A non-empty array already owns a terminator slot that the first copied character
			// overwrites, so Count new slots suffice; an empty array needs one extra for the
			// terminator. Example: "ab" (Num 3) plus "cd" adds 2 slots, copies to indices 2 and 3,
			// and puts the null at 4.
			Data.AddUninitialized(Data.Num() ? Count : Count + 1);
			// The write pointer is taken after growing, so it reflects any reallocation; index
			// Length is where the old terminator was.
			TCHAR* const Write = Data.GetData() + Length;
			std::memcpy(Write, Str, sizeof(TCHAR) * (SIZE_T)Count);
			Write[Count] = TEXT('\0');
		}
		return *this;
	}
	FString& Append(const TCHAR* Str) { return Append(Str, FCString::Strlen(Str)); }
	// Passing this string's own buffer means S.Append(S) takes the own-text branch; an empty
	// argument has Len 0 and appends nothing.
	FString& Append(const FString& Str) { return Append(Str.Data.GetData(), Str.Len()); }
	FORCEINLINE FString& AppendChar(TCHAR Char)
	{
		// A zero character is ignored because storing it would end the text early and make Len
		// disagree with the visible string.
		if (Char != 0)
		{
			const int32 Length = Len();
			// Same growth rule as Append: one slot when the old terminator can be reused, two when
			// the array was empty.
			Data.AddUninitialized(Data.Num() ? 1 : 2);
			TCHAR* const Write = Data.GetData() + Length;
			Write[0] = Char;
			Write[1] = TEXT('\0');
		}
		return *this;
	}
	FString& AppendChars(const TCHAR* Str, int32 Count) { return Append(Str, Count); }
	FString& AppendChars(const ANSICHAR* Str, int32 Count);
	FString& operator+=(const FString& Str) { return Append(Str); }
	FString& operator+=(const TCHAR* Str) { return Append(Str); }
	// The UTF-8 text is converted into a temporary FString first, then appended.
	FString& operator+=(const ANSICHAR* Str) { return Append(FString(Str)); }
	FString& operator+=(TCHAR Char) { return AppendChar(Char); }
	// The cast through uint8 stops bytes above 0x7F from sign-extending: byte 0xE9 becomes U+00E9,
	// not U+FFE9. A single byte is taken as one code unit, not decoded as UTF-8.
	FString& operator+=(ANSICHAR Char) { return AppendChar((TCHAR)(uint8)Char); }

	// Path joining: exactly one '/' between the parts; an empty left side adds none.
	void PathAppend(const TCHAR* Str, int32 StrLength);
	FString& operator/=(const TCHAR* Str)
	{
		PathAppend(Str, FCString::Strlen(Str));
		return *this;
	}
	FString& operator/=(const FString& Str)
	{
		PathAppend(*Str, Str.Len());
		return *this;
	}
	FString& operator/=(const ANSICHAR* Str)
	{
		// UTF-8 input is converted first, then joined with the same single-separator rule.
		return *this /= FString(Str);
	}

	void InsertAt(int32 Index, TCHAR Character);
	void InsertAt(int32 Index, const FString& Characters);
	void RemoveAt(int32 Index, int32 Count = 1, bool bAllowShrinking = true);

	FString Left(int32 Count) const;
	FString LeftChop(int32 Count) const;
	FString Right(int32 Count) const;
	FString RightChop(int32 Count) const;
	FString Mid(int32 Start, int32 Count = MAX_int32) const;
	void LeftInline(int32 Count, bool bAllowShrinking = true);
	void LeftChopInline(int32 Count, bool bAllowShrinking = true);
	void RightInline(int32 Count, bool bAllowShrinking = true);
	void RightChopInline(int32 Count, bool bAllowShrinking = true);
	void MidInline(int32 Start, int32 Count = MAX_int32, bool bAllowShrinking = true);

	int32 Find(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const;
	int32 Find(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart, int32 StartPosition = INDEX_NONE) const
	{
		// Passing SubStr's known length avoids scanning it again for a terminator.
		return FindImpl(*SubStr, SubStr.Len(), SearchCase, SearchDir, StartPosition);
	}
	bool Contains(const TCHAR* SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}
	bool Contains(const FString& SubStr, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart) const
	{
		return Find(SubStr, SearchCase, SearchDir) != INDEX_NONE;
	}
	bool FindChar(TCHAR Char, int32& Index) const;
	bool FindLastChar(TCHAR Char, int32& Index) const;
	template <typename PredicateType>
	int32 FindLastCharByPredicate(PredicateType Pred, int32 Count) const
	{
		// Scanning starts at the smaller of Count and Len, minus one, and runs backwards; for
		// "abcab" with Count 3 only indices 2, 1 and 0 are tested, and a Count of zero or less
		// returns INDEX_NONE without calling Pred.
		for (int32 I = (Count < Len() ? Count : Len()) - 1; I >= 0; --I)
		{
			if (Pred(Data[I]))
			{
				return I;
			}
		}
		return INDEX_NONE;
	}
	template <typename PredicateType>
	int32 FindLastCharByPredicate(PredicateType Pred) const
	{
		return FindLastCharByPredicate(Pred, Len());
	}

	bool StartsWith(const TCHAR* Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool StartsWith(const FString& Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool EndsWith(const TCHAR* Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool EndsWith(const FString& Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool RemoveFromStart(const TCHAR* Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	bool RemoveFromStart(const FString& Prefix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	bool RemoveFromEnd(const TCHAR* Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	bool RemoveFromEnd(const FString& Suffix, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);

	bool Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase,
		ESearchDir::Type SearchDir = ESearchDir::FromStart) const;

	// The lvalue overload leaves this string unchanged; the && overload below is the one chosen
	// when Replace is called on a temporary.
	FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const&;
	FString Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) &&;
	int32 ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	void ReplaceCharInline(TCHAR From, TCHAR To, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase);
	FString ReplaceQuotesWithEscapedQuotes() const;
	void ReplaceCharWithEscapedCharInline();
	FString ReplaceCharWithEscapedChar() const;
	FString ConvertTabsToSpaces(int32 InSpacesPerTab) const;

	FString ToUpper() const&;
	FString ToUpper() &&;
	void ToUpperInline();
	FString ToLower() const&;
	FString ToLower() &&;
	void ToLowerInline();

	FString TrimStart() const&;
	FString TrimStart() &&;
	void TrimStartInline();
	FString TrimEnd() const&;
	FString TrimEnd() &&;
	void TrimEndInline();
	FString TrimStartAndEnd() const&;
	FString TrimStartAndEnd() &&;
	void TrimStartAndEndInline();
	FString TrimQuotes(bool* bQuotesRemoved = nullptr) const;
	void TrimQuotesInline(bool* bQuotesRemoved = nullptr);
	FString TrimChar(TCHAR CharacterToTrim, bool* bCharRemoved = nullptr) const;

	FString Reverse() const;
	void ReverseString();

	// Culls empty items by default; returns the number of items.
	int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delim, bool bCullEmpty = true) const;
	int32 ParseIntoArray(TArray<FString>& OutArray, const TCHAR* const* DelimArray, int32 NumDelims, bool bCullEmpty = true) const;
	int32 ParseIntoArrayLines(TArray<FString>& OutArray, bool bCullEmpty = true) const;
	int32 ParseIntoArrayWS(TArray<FString>& OutArray, const TCHAR* ExtraDelim = nullptr, bool bCullEmpty = true) const;

	bool IsNumeric() const;
	// '*' matches any run, '?' any single character.
	bool MatchesWildcard(const TCHAR* Wildcard, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const;
	bool MatchesWildcard(const FString& Wildcard, ESearchCase::Type SearchCase = ESearchCase::IgnoreCase) const
	{
		return MatchesWildcard(*Wildcard, SearchCase);
	}

	bool Equals(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;
	int32 Compare(const FString& Other, ESearchCase::Type SearchCase = ESearchCase::CaseSensitive) const;

	static FString Chr(TCHAR Char);
	static FString ChrN(int32 NumCharacters, TCHAR Char);
	static FString FromInt(int32 Num);
	static FString SanitizeFloat(double InFloat, int32 InMinFractionalDigits = 1);
	static FString FromHexBlob(const uint8* SrcBuffer, uint32 SrcSize);
	static bool ToHexBlob(const FString& Source, uint8* DestBuffer, uint32 DestSize);
	static FString ConcatFStrings(const FString& A, const FString& B);

	// The separator goes only between items: one item gives no separator and an empty range gives
	// an empty string. Each item must be something operator+= accepts, such as FString, TCHAR or a
	// TCHAR or UTF-8 pointer.
	template <typename RangeType>
	static FString Join(const RangeType& Range, const TCHAR* Separator)
	{
		FString Result;
		bool bFirst = true;
		for (const auto& Item : Range)
		{
			if (!bFirst)
			{
				Result += Separator;
			}
			bFirst = false;
			Result += Item;
		}
		return Result;
	}

	// Same joining rule as Join, but each item passes through Projection, whose result must be
	// accepted by operator+=.
	template <typename RangeType, typename ProjectionType>
	static FString JoinBy(const RangeType& Range, const TCHAR* Separator, ProjectionType Projection)
	{
		FString Result;
		bool bFirst = true;
		for (const auto& Item : Range)
		{
			if (!bFirst)
			{
				Result += Separator;
			}
			bFirst = false;
			Result += Projection(Item);
		}
		return Result;
	}

	// Type-checked printf: %s takes FString or TCHAR strings, %hs takes UTF-8 char strings.
	template <typename... ArgTypes>
	static FString Printf(const TCHAR* Format, const ArgTypes&... Args)
	{
		// The argument-free case is split off because a zero-length array is ill-formed in C++.
		if constexpr (sizeof...(Args) == 0)
		{
			return UE::Core::Private::FormatPrintf(Format, nullptr, 0);
		}
		else
		{
			// Arguments are packed in call order on the stack; only pointers to string text are
			// kept, which is valid for the duration of this call.
			const UE::Core::Private::FPrintfArg ArgArray[] = {UE::Core::Private::MakePrintfArg(Args)...};
			return UE::Core::Private::FormatPrintf(Format, ArgArray, (int32)sizeof...(Args));
		}
	}

	// Iterates the characters (without the terminator).
	FORCEINLINE TCHAR* begin() { return Data.GetData(); }
	// Len excludes the terminator, so range-for never visits it, and on an empty string begin
	// equals end and the loop body never runs.
	FORCEINLINE TCHAR* end() { return Data.GetData() + Len(); }
	FORCEINLINE const TCHAR* begin() const { return Data.GetData(); }
	FORCEINLINE const TCHAR* end() const { return Data.GetData() + Len(); }

	friend bool operator==(const FString& Lhs, const FString& Rhs);
	friend bool operator==(const FString& Lhs, const TCHAR* Rhs);
	friend bool operator<(const FString& Lhs, const FString& Rhs);
	// The other three orderings are derived from operator< so all four agree on the same
	// comparison rule.
	friend bool operator>(const FString& Lhs, const FString& Rhs) { return Rhs < Lhs; }
	friend bool operator<=(const FString& Lhs, const FString& Rhs) { return !(Rhs < Lhs); }
	friend bool operator>=(const FString& Lhs, const FString& Rhs) { return !(Lhs < Rhs); }

private:
	/** Appends a piece of this string's own text: copied first, since growing may move it. */
	FString& AppendOwnText(const TCHAR* Str, int32 Count);
	int32 FindImpl(const TCHAR* SubStr, int32 SubLen, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir, int32 StartPosition) const;
	bool StartsWithImpl(const TCHAR* Prefix, int32 PrefixLen, ESearchCase::Type SearchCase) const;
	bool EndsWithImpl(const TCHAR* Suffix, int32 SuffixLen, ESearchCase::Type SearchCase) const;

	// Either empty or the characters followed by a single null; every inline member above depends
	// on that form.
	DataType Data;
};

FString operator+(const FString& Lhs, const FString& Rhs);
// The overloads taking FString&& are chosen when the left side is a temporary, as in the middle of
// A + B + C.
FString operator+(FString&& Lhs, const FString& Rhs);
FString operator+(const FString& Lhs, const TCHAR* Rhs);
FString operator+(FString&& Lhs, const TCHAR* Rhs);
FString operator+(const TCHAR* Lhs, const FString& Rhs);
FString operator+(const FString& Lhs, TCHAR Rhs);
FString operator+(FString&& Lhs, TCHAR Rhs);
// The / operators join paths with the single-separator rule of PathAppend.
FString operator/(const FString& Lhs, const TCHAR* Rhs);
FString operator/(FString&& Lhs, const TCHAR* Rhs);
FString operator/(const FString& Lhs, const FString& Rhs);
FString operator/(FString&& Lhs, const FString& Rhs);
FString operator/(const TCHAR* Lhs, const FString& Rhs);

// Ignores case, matching operator==.
uint32 GetTypeHash(const FString& Str);
// Hash of a null-terminated string ignoring case; equal to GetTypeHash of the same FString.
uint32 GetCaseInsensitiveHash(const TCHAR* Str, int32 Len);

namespace UE::Core::Private
{
	// Branch order matters: bool is integral and would otherwise be reported as an unsigned 1-byte
	// value, enums are forwarded to their underlying type, and character pointers are claimed
	// before the general pointer case.
	template <typename T>
	FPrintfArg MakePrintfArg(const T& Value)
	{
		using DecayedType = std::remove_cv_t<std::decay_t<T>>;
		FPrintfArg Arg;
		if constexpr (std::is_same_v<DecayedType, FString>)
		{
			Arg.Type = FPrintfArg::EType::WideString;
			// operator* returns a static empty literal for an empty string, so this pointer is
			// never null even when the FString owns no storage.
			Arg.WideString = *Value;
		}
		else if constexpr (std::is_same_v<DecayedType, const TCHAR*> || std::is_same_v<DecayedType, TCHAR*>)
		{
			Arg.Type = FPrintfArg::EType::WideString;
			Arg.WideString = Value;
		}
		else if constexpr (std::is_same_v<DecayedType, const ANSICHAR*> || std::is_same_v<DecayedType, ANSICHAR*>)
		{
			Arg.Type = FPrintfArg::EType::AnsiString;
			Arg.AnsiString = Value;
		}
		else if constexpr (std::is_same_v<DecayedType, const UTF8CHAR*> || std::is_same_v<DecayedType, UTF8CHAR*>)
		{
			Arg.Type = FPrintfArg::EType::AnsiString;
			// UTF8CHAR text is stored as the same UTF-8 kind as ANSICHAR, so only the pointer type
			// changes.
			Arg.AnsiString = reinterpret_cast<const ANSICHAR*>(Value);
		}
		else if constexpr (std::is_same_v<DecayedType, bool>)
		{
			Arg.Type = FPrintfArg::EType::Signed;
			// bool is passed as a 4-byte signed 0 or 1, so an integer conversion prints it.
			Arg.Size = 4;
			Arg.Signed = Value ? 1 : 0;
		}
		else if constexpr (std::is_enum_v<DecayedType>)
		{
			using UnderlyingType = std::underlying_type_t<DecayedType>;
			// Recursing with the underlying type keeps its width and signedness: an enum class
			// with base uint8 becomes Unsigned with Size 1.
			return MakePrintfArg((UnderlyingType)Value);
		}
		else if constexpr (std::is_integral_v<DecayedType> && std::is_signed_v<DecayedType>)
		{
			Arg.Type = FPrintfArg::EType::Signed;
			Arg.Size = (uint8)sizeof(DecayedType);
			// Widening to int64 keeps the value; Size still records the original width for the
			// formatter.
			Arg.Signed = (int64)Value;
		}
		else if constexpr (std::is_integral_v<DecayedType>)
		{
			Arg.Type = FPrintfArg::EType::Unsigned;
			Arg.Size = (uint8)sizeof(DecayedType);
			Arg.Unsigned = (uint64)Value;
		}
		else if constexpr (std::is_floating_point_v<DecayedType>)
		{
			Arg.Type = FPrintfArg::EType::Double;
			// float is widened to double, matching C variadic promotion.
			Arg.Double = (double)Value;
		}
		else if constexpr (std::is_pointer_v<DecayedType> || std::is_same_v<DecayedType, std::nullptr_t>)
		{
			Arg.Type = FPrintfArg::EType::Pointer;
			// nullptr_t also ends here and is stored as a null pointer.
			Arg.Pointer = (const void*)Value;
		}
		else
		{
			// The condition depends on T and is always false, so the assertion fires only when
			// this branch is instantiated for an unsupported type.
			static_assert(sizeof(T) == 0, "FString::Printf: unsupported argument type (pass *Str for strings, .ToString() for names)");
		}
		return Arg;
	}
}

// Text conversions used by config, JSON and reflection code.
FString LexToString(bool Value);
FString LexToString(int8 Value);
FString LexToString(int16 Value);
FString LexToString(int32 Value);
FString LexToString(int64 Value);
// long long gets its own overload because it is a distinct type from int64 wherever int64 is
// defined as long.
FString LexToString(long long Value);
FString LexToString(uint8 Value);
FString LexToString(uint16 Value);
FString LexToString(uint32 Value);
FString LexToString(uint64 Value);
FString LexToString(unsigned long long Value);
FString LexToString(float Value);
FString LexToString(double Value);
FString LexToString(const TCHAR* Value);
FString LexToString(const FString& Value);
FString LexToString(FString&& Value);
FString LexToSanitizedString(float Value);
FString LexToSanitizedString(double Value);

void LexFromString(bool& OutValue, const TCHAR* Buffer);
void LexFromString(int8& OutValue, const TCHAR* Buffer);
void LexFromString(int16& OutValue, const TCHAR* Buffer);
void LexFromString(int32& OutValue, const TCHAR* Buffer);
void LexFromString(int64& OutValue, const TCHAR* Buffer);
void LexFromString(uint8& OutValue, const TCHAR* Buffer);
void LexFromString(uint16& OutValue, const TCHAR* Buffer);
void LexFromString(uint32& OutValue, const TCHAR* Buffer);
void LexFromString(uint64& OutValue, const TCHAR* Buffer);
void LexFromString(float& OutValue, const TCHAR* Buffer);
void LexFromString(double& OutValue, const TCHAR* Buffer);
void LexFromString(FString& OutValue, const TCHAR* Buffer);

// Like LexFromString, but fails on text that is not entirely a number of the requested type.
bool LexTryParseString(int32& OutValue, const TCHAR* Buffer);
bool LexTryParseString(int64& OutValue, const TCHAR* Buffer);
bool LexTryParseString(uint32& OutValue, const TCHAR* Buffer);
bool LexTryParseString(uint64& OutValue, const TCHAR* Buffer);
bool LexTryParseString(float& OutValue, const TCHAR* Buffer);
bool LexTryParseString(double& OutValue, const TCHAR* Buffer);
bool LexTryParseString(bool& OutValue, const TCHAR* Buffer);

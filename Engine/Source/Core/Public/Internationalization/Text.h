/*
 * Carries display text as a shared, immutable record of namespace, key and source string, and
 * builds new text from strings, names, numbers and format patterns. FText::Format takes an
 * FTextFormat, which only wraps the FText holding the pattern, and its arguments as either a
 * name-keyed map or an ordered array of FFormatArgumentValue. The variadic Format, FormatOrdered
 * and FormatNamed templates pack loose arguments into one of those containers and then call the
 * container overload. FTextInspector reads the identity fields from outside, and the LOCTEXT,
 * NSLOCTEXT and INVTEXT macros turn literals into FText.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Misc/Optional.h"
#include "Templates/SharedPointer.h"
#include "UObject/NameTypes.h"

#include <type_traits>

class FText;
class FFormatArgumentValue;
class FTextFormat;

using FFormatNamedArguments = TMap<FString, FFormatArgumentValue>;
using FFormatOrderedArguments = TArray<FFormatArgumentValue>;

// Display text with the localisation identity (namespace and key) it was declared with. There is
// one culture (English): the display string is the source string.
class FText
{
public:
	FText();

	static const FText& GetEmpty();
	static FText FromString(const FString& String);
	static FText FromString(FString&& String);
	static FText FromName(const FName& Name);
	static FText AsCultureInvariant(const FString& String);
	static FText AsCultureInvariant(FString&& String);
	static FText AsLocalizable_Advanced(const TCHAR* Namespace, const TCHAR* Key, const TCHAR* Source);

	// Numbers as English text: thousands grouped with ',', at most three fractional digits.
	static FText AsNumber(int32 Value);
	static FText AsNumber(int64 Value);
	static FText AsNumber(uint32 Value);
	static FText AsNumber(uint64 Value);
	static FText AsNumber(float Value);
	static FText AsNumber(double Value);
	// Whole percent of a ratio: 0.25 -> "25%".
	static FText AsPercent(double Value);

	// "{0}" picks an ordered argument, "{Name}" a named one; a backtick escapes the next
	// character; a reference to a missing argument stays in the text as written.
	static FText Format(FTextFormat Fmt, const FFormatNamedArguments& InArguments);
	static FText Format(FTextFormat Fmt, const FFormatOrderedArguments& InArguments);
	// Chosen only with at least one argument, and only when no argument is itself a named map or
	// ordered array. A prepared container therefore picks the non-template overloads above instead
	// of being wrapped as a single value.
	template <typename... ArgTypes>
		requires(sizeof...(ArgTypes) > 0 && ((!std::is_same_v<std::decay_t<ArgTypes>, FFormatNamedArguments> && !std::is_same_v<std::decay_t<ArgTypes>, FFormatOrderedArguments>) && ...))
	static FText Format(FTextFormat Fmt, ArgTypes&&... Args);
	template <typename... ArgTypes>
	static FText FormatNamed(FTextFormat Fmt, ArgTypes&&... Args);
	template <typename... ArgTypes>
	static FText FormatOrdered(FTextFormat Fmt, ArgTypes&&... Args);

	const FString& ToString() const;
	bool IsEmpty() const;
	bool IsEmptyOrWhitespace() const;
	bool IsCultureInvariant() const;
	bool EqualTo(const FText& Other) const;
	bool EqualToCaseIgnored(const FText& Other) const;
	int32 CompareTo(const FText& Other) const;
	int32 CompareToCaseIgnored(const FText& Other) const;
	bool IdenticalTo(const FText& Other) const;
	FText ToUpper() const;
	FText ToLower() const;
	static FText TrimPrecedingAndTrailing(const FText& Text);

private:
	// Held through a TSharedRef to const, so every copy of an FText points at the same record,
	// which is never null and never changes once built. ToUpper, ToLower and the like must
	// therefore build a new record.
	struct FData
	{
		FString Namespace;
		FString Key;
		FString Source;
		bool bCultureInvariant = false;
	};
	explicit FText(TSharedRef<const FData> InData);

	TSharedRef<const FData> Data;

	friend class FTextInspector;
};

// One format argument: Type says which of the four value fields is meant, and the other fields
// keep their zero or empty defaults.
class FFormatArgumentValue
{
public:
	enum class EType : uint8
	{
		Int,
		UInt,
		Double,
		Text,
	};

	FFormatArgumentValue()
		: Type(EType::Text)
	{
	}
	// Both signed widths land in the int64 field under EType::Int, and both unsigned widths in the
	// uint64 field under EType::UInt, so an int32 5 and an int64 5 are the same kind of argument.
	FFormatArgumentValue(int32 Value)
		: Type(EType::Int)
		, IntValue(Value)
	{
	}
	FFormatArgumentValue(int64 Value)
		: Type(EType::Int)
		, IntValue(Value)
	{
	}
	FFormatArgumentValue(uint32 Value)
		: Type(EType::UInt)
		, UIntValue(Value)
	{
	}
	FFormatArgumentValue(uint64 Value)
		: Type(EType::UInt)
		, UIntValue(Value)
	{
	}
	// A float is widened to double, so 0.1f is stored as about 0.100000001.
	FFormatArgumentValue(float Value)
		: Type(EType::Double)
		, DoubleValue(Value)
	{
	}
	FFormatArgumentValue(double Value)
		: Type(EType::Double)
		, DoubleValue(Value)
	{
	}
	FFormatArgumentValue(const FText& Value)
		: Type(EType::Text)
		, TextValue(Value)
	{
	}
	FFormatArgumentValue(FText&& Value)
		: Type(EType::Text)
		, TextValue(MoveTemp(Value))
	{
	}

	EType GetType() const { return Type; }
	FString ToFormattedString() const;

private:
	EType Type;
	int64 IntValue = 0;
	uint64 UIntValue = 0;
	double DoubleValue = 0.0;
	FText TextValue;
};

// A format pattern; built from the FText that holds it.
class FTextFormat
{
public:
	FTextFormat() = default;
	// Implicit, so an FText such as LOCTEXT(...) can be passed straight where a format is
	// expected.
	FTextFormat(const FText& InText)
		: Pattern(InText)
	{
	}
	static FTextFormat FromString(const FString& InString) { return FTextFormat(FText::FromString(InString)); }
	const FText& GetSourceText() const { return Pattern; }

private:
	FText Pattern;
};

template <typename... ArgTypes>
	requires(sizeof...(ArgTypes) > 0 && ((!std::is_same_v<std::decay_t<ArgTypes>, FFormatNamedArguments> && !std::is_same_v<std::decay_t<ArgTypes>, FFormatOrderedArguments>) && ...))
FText FText::Format(FTextFormat Fmt, ArgTypes&&... Args)
{
	// Arguments are appended in call order, so Format(Fmt, 3, Name) gives {0}=3 and {1}=Name. The
	// reserve covers the known count, so the array does not regrow.
	FFormatOrderedArguments Arguments;
	Arguments.Reserve((int32)sizeof...(Args));
	(Arguments.Emplace(FFormatArgumentValue(Forward<ArgTypes>(Args))), ...);
	return Format(MoveTemp(Fmt), Arguments);
}

template <typename... ArgTypes>
FText FText::FormatOrdered(FTextFormat Fmt, ArgTypes&&... Args)
{
	return Format(MoveTemp(Fmt), Forward<ArgTypes>(Args)...);
}

namespace UE::Core::Private
{
	inline void AddNamedArguments(FFormatNamedArguments&)
	{
	}
	template <typename ValueType, typename... RestTypes>
	void AddNamedArguments(FFormatNamedArguments& Arguments, const TCHAR* Name, ValueType&& Value, RestTypes&&... Rest)
	{
		// Peels off one name/value pair per call. The name becomes an FString key, and the value
		// goes through the matching FFormatArgumentValue constructor; for example, (TEXT("Count"),
		// 3) adds Count as an Int.
		Arguments.Add(FString(Name), FFormatArgumentValue(Forward<ValueType>(Value)));
		AddNamedArguments(Arguments, Forward<RestTypes>(Rest)...);
	}
}

template <typename... ArgTypes>
FText FText::FormatNamed(FTextFormat Fmt, ArgTypes&&... Args)
{
	// An odd count would leave a name with no value, which the pairwise recursion cannot take, so
	// it is rejected at compile time.
	static_assert(sizeof...(Args) % 2 == 0, "FText::FormatNamed takes name/value pairs");
	FFormatNamedArguments Arguments;
	UE::Core::Private::AddNamedArguments(Arguments, Forward<ArgTypes>(Args)...);
	return Format(MoveTemp(Fmt), Arguments);
}

class FTextInspector
{
public:
	static TOptional<FString> GetNamespace(const FText& Text);
	static TOptional<FString> GetKey(const FText& Text);
	static const FString* GetSourceString(const FText& Text);
	// Display and source are the same string, so this just returns ToString.
	static const FString& GetDisplayString(const FText& Text) { return Text.ToString(); }
};

inline FString LexToString(const FText& Text)
{
	return Text.ToString();
}

// LOCTEXT_NAMESPACE must be defined as a string literal before this is used, since it is pasted
// into TEXT and becomes the namespace.
#define LOCTEXT(InKey, InTextLiteral) FText::AsLocalizable_Advanced(TEXT(LOCTEXT_NAMESPACE), TEXT(InKey), TEXT(InTextLiteral))
#define NSLOCTEXT(InNamespace, InKey, InTextLiteral) FText::AsLocalizable_Advanced(TEXT(InNamespace), TEXT(InKey), TEXT(InTextLiteral))
#define INVTEXT(InTextLiteral) FText::AsCultureInvariant(TEXT(InTextLiteral))

#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/UnrealTemplate.h"

enum class EGuidFormats
{
	// 00000000000000000000000000000000
	Digits,
	// 00000000000000000000000000000000 in lower case
	DigitsLower,
	// 00000000-0000-0000-0000-000000000000
	DigitsWithHyphens,
	// 00000000-0000-0000-0000-000000000000 in lower case
	DigitsWithHyphensLower,
	// {00000000-0000-0000-0000-000000000000}
	DigitsWithHyphensInBraces,
	// (00000000-0000-0000-0000-000000000000)
	DigitsWithHyphensInParentheses,
	// {0x00000000,0x0000,0x0000,{0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00}}
	HexValuesInBraces,
	// 00000000-00000000-00000000-00000000
	UniqueObjectGuid,
	// 22 characters: the 16 bytes (A, B, C, D little-endian) in URL-safe base64 without padding
	Short,
	// 25 characters: the 128-bit value A:B:C:D in base 36 (0-9, A-Z), most significant first
	Base36Encoded,
};

struct FGuid
{
	uint32 A = 0;
	uint32 B = 0;
	uint32 C = 0;
	uint32 D = 0;

	constexpr FGuid() = default;
	constexpr FGuid(uint32 InA, uint32 InB, uint32 InC, uint32 InD)
		: A(InA)
		, B(InB)
		, C(InC)
		, D(InD)
	{
	}
	// Parses any of the text forms; an unreadable string gives the zero GUID.
	explicit FGuid(const FString& InGuidStr);

	// A fresh random GUID from the operating system's secure random source.
	static FGuid NewGuid();

	FORCEINLINE bool IsValid() const { return (A | B | C | D) != 0; }
	FORCEINLINE void Invalidate() { A = B = C = D = 0; }

	FString ToString(EGuidFormats Format = EGuidFormats::Digits) const;
	void AppendString(FString& Out, EGuidFormats Format = EGuidFormats::Digits) const;

	// Accepts every EGuidFormats form.
	static bool Parse(const FString& GuidString, FGuid& OutGuid);
	static bool ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid);

	uint32& operator[](int32 Index)
	{
		check(Index >= 0 && Index < 4);
		return Index == 0 ? A : (Index == 1 ? B : (Index == 2 ? C : D));
	}
	const uint32& operator[](int32 Index) const
	{
		check(Index >= 0 && Index < 4);
		return Index == 0 ? A : (Index == 1 ? B : (Index == 2 ? C : D));
	}

	friend constexpr bool operator==(const FGuid& X, const FGuid& Y)
	{
		return ((X.A ^ Y.A) | (X.B ^ Y.B) | (X.C ^ Y.C) | (X.D ^ Y.D)) == 0;
	}
	friend constexpr bool operator!=(const FGuid& X, const FGuid& Y) { return !(X == Y); }
	friend constexpr bool operator<(const FGuid& X, const FGuid& Y)
	{
		return X.A != Y.A ? X.A < Y.A : (X.B != Y.B ? X.B < Y.B : (X.C != Y.C ? X.C < Y.C : X.D < Y.D));
	}
	friend uint32 GetTypeHash(const FGuid& Guid)
	{
		return HashCombine(HashCombine(Guid.A, Guid.B), HashCombine(Guid.C, Guid.D));
	}
};

inline FString LexToString(const FGuid& Value)
{
	return Value.ToString();
}

inline void LexFromString(FGuid& Result, const TCHAR* String)
{
	FGuid::Parse(FString(String), Result);
}

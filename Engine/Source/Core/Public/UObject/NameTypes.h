#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// Numbers are stored internally one higher than they are written, so 0 can mean "no number".
#define NAME_NO_NUMBER_INTERNAL 0
#define NAME_INTERNAL_TO_EXTERNAL(x) ((x) - 1)
#define NAME_EXTERNAL_TO_INTERNAL(x) ((x) + 1)
#define NAME_NO_NUMBER NAME_INTERNAL_TO_EXTERNAL(NAME_NO_NUMBER_INTERNAL)

enum EName
{
	NAME_None = 0,
};

enum EFindName
{
	FNAME_Find,
	FNAME_Add,
};

// Interned, case-insensitive name with an optional number suffix. "Foo_3" is the base "Foo" with
// internal number 4; "Foo_0" has internal number 1; "Foo_03", "Foo_" and "_3" carry no number.
// Names compare without case but print with the case they were created with.
class FName
{
public:
	FName() = default;
	FName(EName) {}
	FName(const TCHAR* Name, EFindName FindType = FNAME_Add);
	FName(const ANSICHAR* Name, EFindName FindType = FNAME_Add);
	FName(const FString& Name, EFindName FindType = FNAME_Add);
	FName(int32 Len, const TCHAR* Name, EFindName FindType = FNAME_Add);
	// Same base, explicit internal number.
	FName(FName Other, int32 InNumber)
		: ComparisonIndex(Other.ComparisonIndex)
		, DisplayIndex(Other.DisplayIndex)
		, Number(InNumber)
	{
	}
	FName(const TCHAR* Name, int32 InNumber);

	FORCEINLINE bool IsNone() const { return ComparisonIndex == 0 && Number == NAME_NO_NUMBER_INTERNAL; }
	FORCEINLINE bool IsValid() const { return true; }
	FORCEINLINE int32 GetNumber() const { return Number; }
	FORCEINLINE void SetNumber(int32 NewNumber) { Number = NewNumber; }
	FORCEINLINE uint32 GetComparisonIndex() const { return ComparisonIndex; }
	FORCEINLINE uint32 GetDisplayIndex() const { return DisplayIndex; }

	FString ToString() const;
	void ToString(FString& Out) const;
	void AppendString(FString& Out) const;
	FString GetPlainNameString() const;
	// Base name without number, for callers that only need to read it briefly.
	const TCHAR* GetPlainNameTCHAR() const;

	FORCEINLINE bool IsEqual(const FName& Other) const
	{
		return ComparisonIndex == Other.ComparisonIndex && Number == Other.Number;
	}
	FORCEINLINE bool operator==(const FName& Other) const { return IsEqual(Other); }
	FORCEINLINE bool operator==(EName Other) const { return IsEqual(FName(Other)); }
	// Compares the printed form ignoring case.
	bool operator==(const TCHAR* Other) const;

	// Lexical order ignoring case, then by number.
	int32 Compare(const FName& Other) const;
	bool LexicalLess(const FName& Other) const { return Compare(Other) < 0; }
	// Arbitrary but stable order, cheaper than Compare.
	bool FastLess(const FName& Other) const
	{
		return ComparisonIndex != Other.ComparisonIndex ? ComparisonIndex < Other.ComparisonIndex : Number < Other.Number;
	}
	bool operator<(const FName& Other) const { return Compare(Other) < 0; }
	bool operator>(const FName& Other) const { return Compare(Other) > 0; }

	friend FORCEINLINE uint32 GetTypeHash(const FName& Name)
	{
		return Name.ComparisonIndex * 0x9E3779B1u + (uint32)Name.Number;
	}

	static FName FindName(const TCHAR* Name) { return FName(Name, FNAME_Find); }

private:
	void Init(const TCHAR* Name, int32 Len, EFindName FindType, bool bSplitNumber);

	uint32 ComparisonIndex = 0;
	uint32 DisplayIndex = 0;
	int32 Number = NAME_NO_NUMBER_INTERNAL;
};

struct FNameLexicalLess
{
	bool operator()(const FName& A, const FName& B) const { return A.LexicalLess(B); }
};

struct FNameFastLess
{
	bool operator()(const FName& A, const FName& B) const { return A.FastLess(B); }
};

inline FString LexToString(const FName& Name)
{
	return Name.ToString();
}

inline void LexFromString(FName& Name, const TCHAR* Str)
{
	Name = FName(Str);
}

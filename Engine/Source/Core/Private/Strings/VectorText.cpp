/*
 * Fills integer and floating-point 2D points from text by finding an "X=" and a "Y=" key and
 * reading the number after each. The keys can come in any order, with any separators. If either
 * key is missing, the point keeps its old values and false is returned.
 */
#include "Math/IntPoint.h"
#include "Math/Vector2D.h"

namespace
{
	// Reads "Key=<number>" from text such as "X=1 Y=2" or "(X=1.0,Y=2.0)", ignoring case.
	bool ParseNumberAfter(const FString& Source, const TCHAR* Key, double& OutValue)
	{
		const FString Needle = FString(Key) + TEXT("=");
		int32 Index = 0;
		for (;;)
		{
			Index = Source.Find(Needle, ESearchCase::IgnoreCase, ESearchDir::FromStart, Index);
			if (Index == INDEX_NONE)
			{
				return false;
			}
			// A key must start a word, so "Y=" is not found inside "XY=".
			if (Index == 0 || !FChar::IsAlnum(Source[Index - 1]))
			{
				break;
			}
			// Search again one character further on, so a key found inside a longer word is
			// skipped and the next match is tried.
			++Index;
		}
		const TCHAR* Start = *Source + Index + Needle.Len();
		TCHAR* End = nullptr;
		// Used only to see whether a number follows: End equal to Start means no digit was read. A
		// leading sign or point, as in "X=-3" or "X=.5", is still let through to Atod.
		FCString::Strtoi64(Start, &End, 10);
		if (End == Start && *Start != '.' && *Start != '-' && *Start != '+')
		{
			return false;
		}
		OutValue = FCString::Atod(Start);
		return true;
	}
}

bool FIntPoint::InitFromString(const FString& InSourceString)
{
	double ParsedX = 0.0;
	double ParsedY = 0.0;
	if (!ParseNumberAfter(InSourceString, TEXT("X"), ParsedX) || !ParseNumberAfter(InSourceString, TEXT("Y"), ParsedY))
	{
		return false;
	}
	// The cast truncates toward zero, so "X=1.9 Y=-2.7" gives (1, -2).
	X = (int32)ParsedX;
	Y = (int32)ParsedY;
	return true;
}

bool FVector2D::InitFromString(const FString& InSourceString)
{
	double ParsedX = 0.0;
	double ParsedY = 0.0;
	if (!ParseNumberAfter(InSourceString, TEXT("X"), ParsedX) || !ParseNumberAfter(InSourceString, TEXT("Y"), ParsedY))
	{
		return false;
	}
	X = ParsedX;
	Y = ParsedY;
	return true;
}

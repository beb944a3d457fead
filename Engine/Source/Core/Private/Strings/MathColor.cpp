/*
 * Converts between the float FLinearColor and the 8-bit FColor, and defines their named constants,
 * text round-trips and hashes. Turning an FColor into an FLinearColor decodes R, G and B through
 * the sRGB transfer curve and scales alpha linearly. ToFColor reverses this when asked for sRGB,
 * and otherwise quantizes all four channels linearly. Both InitFromString methods share
 * ParseKeyedRGBA, which reads the "R=..." style text that ToString writes.
 */
#include "Math/Color.h"

#include "Misc/Char.h"
#include "Misc/CString.h"

#include <cmath>

namespace
{
	float SRGBToLinear(uint8 Value)
	{
		const float C = Value / 255.0f;
		// Values up to 0.04045 (byte 10 and below) use the linear segment; byte 128 decodes to
		// about 0.216.
		return C <= 0.04045f ? C / 12.92f : std::pow((C + 0.055f) / 1.055f, 2.4f);
	}

	uint8 LinearToSRGB(float Value)
	{
		const float C = Value < 0.0f ? 0.0f : (Value > 1.0f ? 1.0f : Value);
		const float S = C <= 0.0031308f ? C * 12.92f : 1.055f * std::pow(C, 1.0f / 2.4f) - 0.055f;
		// Input is clamped to [0, 1]. Multiplying by 255.999 and flooring maps 1.0 to 255 while
		// giving each byte an almost equal share of the range.
		return (uint8)std::floor(S * 255.999f);
	}

	uint8 QuantizeLinear(float Value)
	{
		const float C = Value < 0.0f ? 0.0f : (Value > 1.0f ? 1.0f : Value);
		// Linear alpha path: 0.5 becomes floor(127.9995) = 127.
		return (uint8)std::floor(C * 255.999f);
	}

	bool ParseKeyed(const FString& Text, const TCHAR* Key, double& OutValue)
	{
		const FString Needle = FString(Key) + TEXT("=");
		int32 From = 0;
		while (true)
		{
			const int32 Found = Text.Find(Needle, ESearchCase::CaseSensitive, ESearchDir::FromStart, From);
			if (Found == INDEX_NONE)
			{
				return false;
			}
			// A match counts only at the start of the text or after a non-alphanumeric character,
			// so key "A" is not taken from "XA=1". Otherwise the search resumes one character
			// later.
			if (Found == 0 || !FChar::IsAlnum(Text[Found - 1]))
			{
				OutValue = FCString::Atod(*Text + Found + Needle.Len());
				return true;
			}
			From = Found + 1;
		}
	}

	/** "R=", "G=" and "B=" must all be there; "A=" is optional and leaves OutA alone when missing. */
	bool ParseKeyedRGBA(const FString& Text, double& OutR, double& OutG, double& OutB, double& OutA)
	{
		if (!ParseKeyed(Text, TEXT("R"), OutR) || !ParseKeyed(Text, TEXT("G"), OutG) || !ParseKeyed(Text, TEXT("B"), OutB))
		{
			return false;
		}
		// The return value is ignored: a missing A keeps the caller's default, 1.0 for
		// FLinearColor and 255 for FColor.
		ParseKeyed(Text, TEXT("A"), OutA);
		return true;
	}

	int32 HexValue(TCHAR C)
	{
		if (C >= TEXT('0') && C <= TEXT('9'))
		{
			return C - TEXT('0');
		}
		if (C >= TEXT('a') && C <= TEXT('f'))
		{
			return C - TEXT('a') + 10;
		}
		if (C >= TEXT('A') && C <= TEXT('F'))
		{
			return C - TEXT('A') + 10;
		}
		return -1;
	}
}

const FLinearColor FLinearColor::White(1.f, 1.f, 1.f);
// This gray is 0.5 in linear space, so ToFColor(true) turns it into byte 188, not 127.
const FLinearColor FLinearColor::Gray(0.5f, 0.5f, 0.5f);
const FLinearColor FLinearColor::Black(0.f, 0.f, 0.f);
const FLinearColor FLinearColor::Transparent(0.f, 0.f, 0.f, 0.f);
const FLinearColor FLinearColor::Red(1.f, 0.f, 0.f);
const FLinearColor FLinearColor::Green(0.f, 1.f, 0.f);
const FLinearColor FLinearColor::Blue(0.f, 0.f, 1.f);
const FLinearColor FLinearColor::Yellow(1.f, 1.f, 0.f);

const FColor FColor::White(255, 255, 255);
const FColor FColor::Black(0, 0, 0);
const FColor FColor::Transparent(0, 0, 0, 0);
const FColor FColor::Red(255, 0, 0);
const FColor FColor::Green(0, 255, 0);
const FColor FColor::Blue(0, 0, 255);
const FColor FColor::Yellow(255, 255, 0);

// Alpha skips the curve, so 255 becomes exactly 1.0.
FLinearColor::FLinearColor(const FColor& Color)
	: R(SRGBToLinear(Color.R))
	, G(SRGBToLinear(Color.G))
	, B(SRGBToLinear(Color.B))
	, A(Color.A / 255.0f)
{
}

FLinearColor FLinearColor::FromSRGBColor(const FColor& Color)
{
	return FLinearColor(Color);
}

bool FLinearColor::Equals(const FLinearColor& C, float Tolerance) const
{
	// Compares each channel's absolute difference, alpha included, and the tolerance is inclusive.
	return std::abs(R - C.R) <= Tolerance && std::abs(G - C.G) <= Tolerance && std::abs(B - C.B) <= Tolerance && std::abs(A - C.A) <= Tolerance;
}

FColor FLinearColor::ToFColor(bool bSRGB) const
{
	if (bSRGB)
	{
		// Only R, G and B pass through the sRGB curve; in both branches alpha is quantized
		// linearly.
		return FColor(LinearToSRGB(R), LinearToSRGB(G), LinearToSRGB(B), QuantizeLinear(A));
	}
	return FColor(QuantizeLinear(R), QuantizeLinear(G), QuantizeLinear(B), QuantizeLinear(A));
}

FString FLinearColor::ToString() const
{
	return FString::Printf(TEXT("(R=%f,G=%f,B=%f,A=%f)"), R, G, B, A);
}

bool FLinearColor::InitFromString(const FString& InSourceString)
{
	double NewR = 0.0;
	double NewG = 0.0;
	double NewB = 0.0;
	double NewA = 1.0;
	if (ParseKeyedRGBA(InSourceString, NewR, NewG, NewB, NewA))
	{
		*this = FLinearColor((float)NewR, (float)NewG, (float)NewB, (float)NewA);
		return true;
	}
	return false;
}

FString FColor::ToHex() const
{
	return FString::Printf(TEXT("%02X%02X%02X%02X"), R, G, B, A);
}

// A leading '#' is optional. Any non-hex character, or a length other than 3, 6 or 8, gives opaque
// black. Three digits multiply each nibble by 17, so "F80" gives (255, 136, 0). Eight digits read
// RRGGBBAA, the layout ToHex writes.
FColor FColor::FromHex(const FString& HexString)
{
	FString Digits = HexString;
	if (Digits.StartsWith(TEXT("#")))
	{
		Digits.RightChopInline(1);
	}
	for (int32 Index = 0; Index < Digits.Len(); ++Index)
	{
		if (HexValue(Digits[Index]) < 0)
		{
			return FColor(0, 0, 0, 255);
		}
	}
	// Reads two digits starting at At, high nibble first. It runs only after every digit has been
	// checked, so HexValue never returns -1 here.
	auto Byte = [&Digits](int32 At) { return (uint8)(HexValue(Digits[At]) * 16 + HexValue(Digits[At + 1])); };
	if (Digits.Len() == 3)
	{
		return FColor((uint8)(HexValue(Digits[0]) * 17), (uint8)(HexValue(Digits[1]) * 17), (uint8)(HexValue(Digits[2]) * 17));
	}
	if (Digits.Len() == 6)
	{
		return FColor(Byte(0), Byte(2), Byte(4));
	}
	if (Digits.Len() == 8)
	{
		return FColor(Byte(0), Byte(2), Byte(4), Byte(6));
	}
	return FColor(0, 0, 0, 255);
}

FString FColor::ToString() const
{
	return FString::Printf(TEXT("(R=%i,G=%i,B=%i,A=%i)"), R, G, B, A);
}

bool FColor::InitFromString(const FString& InSourceString)
{
	double NewR = 0.0;
	double NewG = 0.0;
	double NewB = 0.0;
	double NewA = 255.0;
	if (ParseKeyedRGBA(InSourceString, NewR, NewG, NewB, NewA))
	{
		*this = FColor((uint8)NewR, (uint8)NewG, (uint8)NewB, (uint8)NewA);
		return true;
	}
	return false;
}

uint32 GetTypeHash(const FLinearColor& Color)
{
	// Combines the four channel hashes as a base-31 polynomial with R weighted highest; the
	// unsigned arithmetic wraps.
	return GetTypeHash(Color.R) * 31u * 31u * 31u + GetTypeHash(Color.G) * 31u * 31u + GetTypeHash(Color.B) * 31u + GetTypeHash(Color.A);
}

uint32 GetTypeHash(const FColor& Color)
{
	// Packs the channels into one word, R in the top byte, so distinct colors never share a hash.
	return ((uint32)Color.R << 24) | ((uint32)Color.G << 16) | ((uint32)Color.B << 8) | (uint32)Color.A;
}

/*
 * Defines a float colour in linear space and an 8-bit colour, with conversions between them, named
 * constants, arithmetic on the float form, and text and hex round trips. FLinearColor arithmetic
 * works on each of the four channels separately, alpha included. Converting to bytes either
 * applies the sRGB curve or not, as ToFColor's flag decides.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Math/UnrealMathUtility.h"

struct FColor;

/** A linear colour of floats (R, G, B, A). */
struct FLinearColor
{
	float R = 0.0f;
	float G = 0.0f;
	float B = 0.0f;
	float A = 0.0f;

	/* All four channels start at zero, so a default colour is transparent black. The four-argument
	   constructor instead defaults alpha to 1. */
	constexpr FLinearColor() = default;
	constexpr FLinearColor(float InR, float InG, float InB, float InA = 1.0f)
		: R(InR)
		, G(InG)
		, B(InB)
		, A(InA)
	{
	}
	explicit constexpr FLinearColor(EForceInit) {}
	/** From an sRGB colour. */
	FLinearColor(const FColor& Color);

	static const FLinearColor White;
	static const FLinearColor Gray;
	static const FLinearColor Black;
	static const FLinearColor Transparent;
	static const FLinearColor Red;
	static const FLinearColor Green;
	static const FLinearColor Blue;
	static const FLinearColor Yellow;

	/* Each channel is combined separately, alpha too, so FLinearColor(1, 1, 1, 1) * 0.5f gives
	   (0.5, 0.5, 0.5, 0.5). */
	constexpr FLinearColor operator+(const FLinearColor& C) const { return FLinearColor(R + C.R, G + C.G, B + C.B, A + C.A); }
	constexpr FLinearColor operator-(const FLinearColor& C) const { return FLinearColor(R - C.R, G - C.G, B - C.B, A - C.A); }
	constexpr FLinearColor operator*(const FLinearColor& C) const { return FLinearColor(R * C.R, G * C.G, B * C.B, A * C.A); }
	constexpr FLinearColor operator*(float Scalar) const { return FLinearColor(R * Scalar, G * Scalar, B * Scalar, A * Scalar); }
	constexpr bool operator==(const FLinearColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	constexpr bool operator!=(const FLinearColor& C) const { return !(*this == C); }
	bool Equals(const FLinearColor& C, float Tolerance = 1.e-4f) const;
	/** To sRGB bytes. */
	FColor ToFColor(bool bSRGB) const;
	FColor ToFColorSRGB() const;
	/** From "RRGGBB" or "RRGGBBAA" (with or without '#'), through sRGB. */
	static FLinearColor FromSRGBColor(const FColor& Color);
	/** "(R=1.000000,G=0.000000,B=0.000000,A=1.000000)". */
	FString ToString() const;
	bool InitFromString(const FString& InSourceString);
};

/** An 8-bit colour, stored B, G, R, A. */
struct FColor
{
	/* Members are declared B, G, R, A, which fixes the byte layout, while the constructor still
	   takes R, G, B, A. */
	uint8 B = 0;
	uint8 G = 0;
	uint8 R = 0;
	uint8 A = 0;

	constexpr FColor() = default;
	constexpr FColor(uint8 InR, uint8 InG, uint8 InB, uint8 InA = 255)
		: B(InB)
		, G(InG)
		, R(InR)
		, A(InA)
	{
	}
	explicit constexpr FColor(EForceInit) {}

	static const FColor White;
	static const FColor Black;
	static const FColor Transparent;
	static const FColor Red;
	static const FColor Green;
	static const FColor Blue;
	static const FColor Yellow;

	constexpr bool operator==(const FColor& C) const { return R == C.R && G == C.G && B == C.B && A == C.A; }
	constexpr bool operator!=(const FColor& C) const { return !(*this == C); }
	/** "RRGGBBAA". */
	FString ToHex() const;
	/** From "RRGGBB", "RRGGBBAA", "#..." or "RGB"; black when unreadable. */
	static FColor FromHex(const FString& HexString);
	/* Divides each byte by 255 without undoing the sRGB curve, so 128 becomes about 0.502. */
	FLinearColor ReinterpretAsLinear() const { return FLinearColor(R / 255.f, G / 255.f, B / 255.f, A / 255.f); }
	/** "(R=255,G=0,B=0,A=255)". */
	FString ToString() const;
	bool InitFromString(const FString& InSourceString);
};

/* Always takes the sRGB-curve path of ToFColor. */
inline FColor FLinearColor::ToFColorSRGB() const
{
	return ToFColor(true);
}

uint32 GetTypeHash(const FLinearColor& Color);
uint32 GetTypeHash(const FColor& Color);

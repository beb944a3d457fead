/*
 * An integer 2D point or offset with component-wise arithmetic, indexing, min and max, text
 * conversion and hashing. It also defines a zero point and a point with both components set to
 * INDEX_NONE.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/UnrealTemplate.h"

struct FIntPoint
{
	int32 X = 0;
	int32 Y = 0;

	constexpr FIntPoint() = default;
	constexpr FIntPoint(int32 InX, int32 InY)
		: X(InX)
		, Y(InY)
	{
	}
	/* Explicit, so a plain int32 never turns into a point by accident; FIntPoint(3) is (3, 3). */
	explicit constexpr FIntPoint(int32 InXY)
		: X(InXY)
		, Y(InXY)
	{
	}
	explicit constexpr FIntPoint(EForceInit) {}

	static const FIntPoint ZeroValue;
	static const FIntPoint NoneValue;

	constexpr bool operator==(const FIntPoint& Other) const { return X == Other.X && Y == Other.Y; }
	constexpr bool operator!=(const FIntPoint& Other) const { return !(*this == Other); }
	constexpr FIntPoint operator+(const FIntPoint& Other) const { return FIntPoint(X + Other.X, Y + Other.Y); }
	constexpr FIntPoint operator-(const FIntPoint& Other) const { return FIntPoint(X - Other.X, Y - Other.Y); }
	constexpr FIntPoint operator*(int32 Scale) const { return FIntPoint(X * Scale, Y * Scale); }
	/* Integer division per component truncates toward zero, so (7, -7) / 2 is (3, -3). */
	constexpr FIntPoint operator/(int32 Divisor) const { return FIntPoint(X / Divisor, Y / Divisor); }
	constexpr FIntPoint operator-() const { return FIntPoint(-X, -Y); }
	FIntPoint& operator+=(const FIntPoint& Other)
	{
		X += Other.X;
		Y += Other.Y;
		return *this;
	}
	FIntPoint& operator-=(const FIntPoint& Other)
	{
		X -= Other.X;
		Y -= Other.Y;
		return *this;
	}
	FIntPoint& operator*=(int32 Scale)
	{
		X *= Scale;
		Y *= Scale;
		return *this;
	}
	FIntPoint& operator/=(int32 Divisor)
	{
		X /= Divisor;
		Y /= Divisor;
		return *this;
	}
	/* Index 0 selects X, and any other index selects Y. */
	int32& operator[](int32 Index) { return Index == 0 ? X : Y; }
	int32 operator[](int32 Index) const { return Index == 0 ? X : Y; }

	constexpr int32 GetMax() const { return X > Y ? X : Y; }
	constexpr int32 GetMin() const { return X < Y ? X : Y; }
	constexpr int32 Size() const { return X * X + Y * Y; }
	/* Squares are summed in int32, so (3, 4) gives 25. */
	constexpr int32 SizeSquared() const { return X * X + Y * Y; }

	FString ToString() const { return FString::Printf(TEXT("X=%d Y=%d"), X, Y); }
	bool InitFromString(const FString& InSourceString);

	/* Combines the two component hashes so points can serve as keys in hashed containers. */
	friend uint32 GetTypeHash(const FIntPoint& P) { return HashCombineFast(GetTypeHash(P.X), GetTypeHash(P.Y)); }
};

inline const FIntPoint FIntPoint::ZeroValue(0, 0);
inline const FIntPoint FIntPoint::NoneValue(INDEX_NONE, INDEX_NONE);

/*
 * Declares FVector2D, a two-component double vector convertible from FIntPoint, with most
 * behaviour defined inline. Arithmetic is componentwise; operator| is the dot product and
 * operator^ the scalar cross product, and lengths, normalization and rounding build on them. The
 * two shared constants are inline variables, so the header itself defines them.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Math/IntPoint.h"
#include "Math/UnrealMathUtility.h"

struct FVector2D
{
	double X = 0.0;
	double Y = 0.0;

	constexpr FVector2D() = default;
	constexpr FVector2D(double InX, double InY)
		: X(InX)
		, Y(InY)
	{
	}
	explicit constexpr FVector2D(double InF)
		: X(InF)
		, Y(InF)
	{
	}
	// Member initializers still apply, so this gives (0, 0).
	explicit constexpr FVector2D(EForceInit) {}
	explicit constexpr FVector2D(FIntPoint P)
		: X((double)P.X)
		, Y((double)P.Y)
	{
	}

	static const FVector2D ZeroVector;
	static const FVector2D UnitVector;

	constexpr FVector2D operator+(const FVector2D& V) const { return FVector2D(X + V.X, Y + V.Y); }
	constexpr FVector2D operator-(const FVector2D& V) const { return FVector2D(X - V.X, Y - V.Y); }
	constexpr FVector2D operator*(const FVector2D& V) const { return FVector2D(X * V.X, Y * V.Y); }
	constexpr FVector2D operator/(const FVector2D& V) const { return FVector2D(X / V.X, Y / V.Y); }
	constexpr FVector2D operator*(double Scale) const { return FVector2D(X * Scale, Y * Scale); }
	constexpr FVector2D operator/(double Scale) const { return FVector2D(X / Scale, Y / Scale); }
	constexpr FVector2D operator+(double A) const { return FVector2D(X + A, Y + A); }
	constexpr FVector2D operator-(double A) const { return FVector2D(X - A, Y - A); }
	constexpr FVector2D operator-() const { return FVector2D(-X, -Y); }
	FVector2D& operator+=(const FVector2D& V)
	{
		X += V.X;
		Y += V.Y;
		return *this;
	}
	FVector2D& operator-=(const FVector2D& V)
	{
		X -= V.X;
		Y -= V.Y;
		return *this;
	}
	FVector2D& operator*=(double Scale)
	{
		X *= Scale;
		Y *= Scale;
		return *this;
	}
	FVector2D& operator/=(double Scale)
	{
		X /= Scale;
		Y /= Scale;
		return *this;
	}
	constexpr bool operator==(const FVector2D& V) const { return X == V.X && Y == V.Y; }
	constexpr bool operator!=(const FVector2D& V) const { return !(*this == V); }
	double& operator[](int32 Index) { return Index == 0 ? X : Y; }
	// Any index other than 0 selects Y.
	double operator[](int32 Index) const { return Index == 0 ? X : Y; }

	constexpr double operator|(const FVector2D& V) const { return X * V.X + Y * V.Y; }
	// Gives the z of the 3D cross product: (1, 0) ^ (0, 1) is 1. The result is positive when V
	// turns counter-clockwise from this vector in an x-right, y-up frame.
	constexpr double operator^(const FVector2D& V) const { return X * V.Y - Y * V.X; }
	static constexpr double DotProduct(const FVector2D& A, const FVector2D& B) { return A | B; }
	static constexpr double CrossProduct(const FVector2D& A, const FVector2D& B) { return A ^ B; }
	static double Distance(const FVector2D& A, const FVector2D& B) { return (A - B).Size(); }
	static constexpr double DistSquared(const FVector2D& A, const FVector2D& B) { return (A - B).SizeSquared(); }

	double Size() const { return FMath::Sqrt(X * X + Y * Y); }
	double Length() const { return Size(); }
	constexpr double SizeSquared() const { return X * X + Y * Y; }
	constexpr double GetMax() const { return X > Y ? X : Y; }
	constexpr double GetMin() const { return X < Y ? X : Y; }
	constexpr double GetAbsMax() const { return FMath::Max(FMath::Abs(X), FMath::Abs(Y)); }
	bool IsZero() const { return X == 0.0 && Y == 0.0; }
	// Checks each axis on its own, which tests a square of side 2 * Tolerance rather than a
	// circle; Equals does the same per component.
	bool IsNearlyZero(double Tolerance = UE_KINDA_SMALL_NUMBER) const { return FMath::Abs(X) <= Tolerance && FMath::Abs(Y) <= Tolerance; }
	bool Equals(const FVector2D& V, double Tolerance = UE_KINDA_SMALL_NUMBER) const
	{
		return FMath::Abs(X - V.X) <= Tolerance && FMath::Abs(Y - V.Y) <= Tolerance;
	}
	FVector2D GetSafeNormal(double Tolerance = UE_SMALL_NUMBER) const
	{
		const double SquareSum = SizeSquared();
		// The tolerance is compared against the squared length. (3, 4) has SquareSum 25 and Scale
		// 0.2 and becomes (0.6, 0.8), while anything with SquareSum at or below Tolerance becomes
		// (0, 0).
		if (SquareSum > Tolerance)
		{
			const double Scale = 1.0 / FMath::Sqrt(SquareSum);
			return FVector2D(X * Scale, Y * Scale);
		}
		return FVector2D(0.0, 0.0);
	}
	// A too-short vector is replaced with (0, 0) rather than left as it was.
	void Normalize(double Tolerance = UE_SMALL_NUMBER) { *this = GetSafeNormal(Tolerance); }
	FVector2D GetAbs() const { return FVector2D(FMath::Abs(X), FMath::Abs(Y)); }
	FVector2D ClampAxes(double MinAxisVal, double MaxAxisVal) const
	{
		// The same range bounds both axes.
		return FVector2D(FMath::Clamp(X, MinAxisVal, MaxAxisVal), FMath::Clamp(Y, MinAxisVal, MaxAxisVal));
	}
	// Halves round up through FMath::RoundToInt: (2.5, -2.5) becomes (3, -2).
	FIntPoint IntPoint() const { return FIntPoint(FMath::RoundToInt(X), FMath::RoundToInt(Y)); }
	FVector2D RoundToVector() const { return FVector2D(FMath::RoundToDouble(X), FMath::RoundToDouble(Y)); }

	// The engine's text form: "X=1.000 Y=2.000".
	FString ToString() const { return FString::Printf(TEXT("X=%3.3f Y=%3.3f"), X, Y); }
	bool InitFromString(const FString& InSourceString);

	// Combines the per-component hashes with HashCombineFast, X first.
	friend uint32 GetTypeHash(const FVector2D& V) { return HashCombineFast(GetTypeHash(V.X), GetTypeHash(V.Y)); }
};

inline constexpr FVector2D operator*(double Scale, const FVector2D& V)
{
	return V * Scale;
}

// Inline definitions let every translation unit share one object.
inline const FVector2D FVector2D::ZeroVector(0.0, 0.0);
inline const FVector2D FVector2D::UnitVector(1.0, 1.0);

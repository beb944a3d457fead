/*
 * Declares FVector, a three-component double vector. It has componentwise arithmetic, the cross
 * product as operator^ and the dot product as operator|, with lengths, distances and normalization
 * built on them. Distance helpers subtract and then measure the difference, and DistSquared skips
 * the square root.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector2D.h"

/** A 3D vector of doubles. */
struct FVector
{
	double X = 0.0;
	double Y = 0.0;
	double Z = 0.0;

	constexpr FVector() = default;
	constexpr FVector(double InX, double InY, double InZ)
		: X(InX)
		, Y(InY)
		, Z(InZ)
	{
	}
	explicit constexpr FVector(double InF)
		: X(InF)
		, Y(InF)
		, Z(InF)
	{
	}
	/* Default member initializers still run, so this gives (0, 0, 0). */
	explicit constexpr FVector(EForceInit) {}
	/* Widens a 2D vector, taking its X and Y and the given Z. */
	constexpr FVector(const FVector2D& V, double InZ)
		: X(V.X)
		, Y(V.Y)
		, Z(InZ)
	{
	}

	static const FVector ZeroVector;
	static const FVector OneVector;
	static const FVector UpVector;
	static const FVector DownVector;
	static const FVector ForwardVector;
	static const FVector BackwardVector;
	static const FVector RightVector;
	static const FVector LeftVector;
	static const FVector XAxisVector;
	static const FVector YAxisVector;
	static const FVector ZAxisVector;

	constexpr FVector operator+(const FVector& V) const { return FVector(X + V.X, Y + V.Y, Z + V.Z); }
	constexpr FVector operator-(const FVector& V) const { return FVector(X - V.X, Y - V.Y, Z - V.Z); }
	/* Componentwise product, not the dot product; operator| gives the dot. */
	constexpr FVector operator*(const FVector& V) const { return FVector(X * V.X, Y * V.Y, Z * V.Z); }
	constexpr FVector operator/(const FVector& V) const { return FVector(X / V.X, Y / V.Y, Z / V.Z); }
	constexpr FVector operator*(double Scale) const { return FVector(X * Scale, Y * Scale, Z * Scale); }
	/* Division by zero follows IEEE doubles and gives infinities or NaN rather than failing. */
	constexpr FVector operator/(double Scale) const { return FVector(X / Scale, Y / Scale, Z / Scale); }
	constexpr FVector operator+(double Bias) const { return FVector(X + Bias, Y + Bias, Z + Bias); }
	constexpr FVector operator-(double Bias) const { return FVector(X - Bias, Y - Bias, Z - Bias); }
	constexpr FVector operator-() const { return FVector(-X, -Y, -Z); }
	/** Cross product. */
	constexpr FVector operator^(const FVector& V) const { return FVector(Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X); }
	/** Dot product. */
	constexpr double operator|(const FVector& V) const { return X * V.X + Y * V.Y + Z * V.Z; }
	FVector& operator+=(const FVector& V)
	{
		X += V.X;
		Y += V.Y;
		Z += V.Z;
		return *this;
	}
	FVector& operator-=(const FVector& V)
	{
		X -= V.X;
		Y -= V.Y;
		Z -= V.Z;
		return *this;
	}
	FVector& operator*=(double Scale)
	{
		X *= Scale;
		Y *= Scale;
		Z *= Scale;
		return *this;
	}
	FVector& operator/=(double Scale)
	{
		X /= Scale;
		Y /= Scale;
		Z /= Scale;
		return *this;
	}
	constexpr bool operator==(const FVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	constexpr bool operator!=(const FVector& V) const { return !(*this == V); }
	/* Any index other than 0 or 1 selects Z, so 2, 3 and -1 all return Z. */
	double& operator[](int32 Index) { return Index == 0 ? X : (Index == 1 ? Y : Z); }
	double operator[](int32 Index) const { return Index == 0 ? X : (Index == 1 ? Y : Z); }

	static constexpr double DotProduct(const FVector& A, const FVector& B) { return A | B; }
	static constexpr FVector CrossProduct(const FVector& A, const FVector& B) { return A ^ B; }
	/* Dist of (0, 0, 0) and (3, 4, 0) is the size of (-3, -4, 0), which is 5. */
	static double Dist(const FVector& A, const FVector& B) { return (A - B).Size(); }
	static double Distance(const FVector& A, const FVector& B) { return Dist(A, B); }
	static constexpr double DistSquared(const FVector& A, const FVector& B) { return (A - B).SizeSquared(); }

	double Size() const;
	constexpr double SizeSquared() const { return X * X + Y * Y + Z * Z; }
	double Size2D() const;
	double Length() const { return Size(); }
	/* Exact test; IsNearlyZero allows a tolerance. */
	bool IsZero() const { return X == 0.0 && Y == 0.0 && Z == 0.0; }
	bool IsNearlyZero(double Tolerance = 1.e-4) const;
	bool Equals(const FVector& V, double Tolerance = 1.e-4) const;
	bool Normalize(double Tolerance = 1.e-8);
	FVector GetSafeNormal(double Tolerance = 1.e-8) const;
	FVector GetAbs() const;
	double GetMax() const;
	double GetMin() const;
	struct FRotator Rotation() const;
	struct FRotator ToOrientationRotator() const;
	void Set(double InX, double InY, double InZ)
	{
		X = InX;
		Y = InY;
		Z = InZ;
	}

	/** "X=1.000 Y=2.000 Z=3.000". */
	FString ToString() const;
	/** Reads the ToString form; false when X, Y or Z is missing. */
	bool InitFromString(const FString& InSourceString);
};

/* Lets scalars appear on the left, as in 2.0 * V. */
inline constexpr FVector operator*(double Scale, const FVector& V)
{
	return V * Scale;
}

uint32 GetTypeHash(const FVector& Vector);

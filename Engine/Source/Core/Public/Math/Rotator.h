/*
 * Holds a rotation as three angles in degrees and declares its arithmetic, normalization,
 * conversion to FQuat and text round-trip. Arithmetic is componentwise and never wraps angles;
 * GetNormalized, Normalize and the axis helpers bring values back into range.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"

/* Forward-declared because FQuat's header includes this one; here FQuat appears only as a
   reference parameter and a return type. */
struct FQuat;

/** Rotation in degrees: Pitch (around Y), Yaw (around Z), Roll (around X). */
struct FRotator
{
	double Pitch = 0.0;
	double Yaw = 0.0;
	double Roll = 0.0;

	constexpr FRotator() = default;
	constexpr FRotator(double InPitch, double InYaw, double InRoll)
		: Pitch(InPitch)
		, Yaw(InYaw)
		, Roll(InRoll)
	{
	}
	explicit constexpr FRotator(double InF)
		: Pitch(InF)
		, Yaw(InF)
		, Roll(InF)
	{
	}
	/* Member initializers still apply, so this yields (0, 0, 0). */
	explicit constexpr FRotator(EForceInit) {}
	explicit FRotator(const FQuat& Quat);

	static const FRotator ZeroRotator;

	/* No wrapping: yaw 170 plus 20 gives 190, and normalizing turns it into -170. */
	constexpr FRotator operator+(const FRotator& R) const { return FRotator(Pitch + R.Pitch, Yaw + R.Yaw, Roll + R.Roll); }
	constexpr FRotator operator-(const FRotator& R) const { return FRotator(Pitch - R.Pitch, Yaw - R.Yaw, Roll - R.Roll); }
	constexpr FRotator operator*(double Scale) const { return FRotator(Pitch * Scale, Yaw * Scale, Roll * Scale); }
	FRotator& operator+=(const FRotator& R)
	{
		Pitch += R.Pitch;
		Yaw += R.Yaw;
		Roll += R.Roll;
		return *this;
	}
	FRotator& operator-=(const FRotator& R)
	{
		Pitch -= R.Pitch;
		Yaw -= R.Yaw;
		Roll -= R.Roll;
		return *this;
	}
	/* Exact comparison, so yaw 180 and yaw -180 differ though they face the same way; Equals takes
	   a tolerance. */
	constexpr bool operator==(const FRotator& R) const { return Pitch == R.Pitch && Yaw == R.Yaw && Roll == R.Roll; }
	constexpr bool operator!=(const FRotator& R) const { return !(*this == R); }

	bool IsZero() const { return Pitch == 0.0 && Yaw == 0.0 && Roll == 0.0; }
	bool IsNearlyZero(double Tolerance = 1.e-4) const;
	bool Equals(const FRotator& R, double Tolerance = 1.e-4) const;
	/** Angle wrapped into (-180, 180]. */
	static double NormalizeAxis(double Angle);
	/** Angle wrapped into [0, 360). */
	static double ClampAxis(double Angle);
	FRotator GetNormalized() const;
	void Normalize();
	/** Unit direction the rotation points X at. */
	FVector Vector() const;
	FQuat Quaternion() const;
	FVector RotateVector(const FVector& V) const;
	FVector UnrotateVector(const FVector& V) const;

	/** "P=0.000000 Y=90.000000 R=0.000000". */
	FString ToString() const;
	bool InitFromString(const FString& InSourceString);
};

uint32 GetTypeHash(const FRotator& Rotator);

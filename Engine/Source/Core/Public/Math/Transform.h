/*
 * Declares FQuat, a rotation quaternion that defaults to identity, and FTransform, which bundles a
 * rotation, a translation and a per-axis scale. FTransform stores its rotation only as an FQuat.
 * FRotator arguments are converted on construction through FQuat's FRotator constructor, and
 * Rotator() converts back on each call. Getters and setters copy whole values.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Math/Rotator.h"
#include "Math/Vector.h"

/** A rotation quaternion. */
struct FQuat
{
	double X = 0.0;
	double Y = 0.0;
	double Z = 0.0;
	/* A W of 1 with a zero vector part is the identity rotation, so default and EForceInit
	   construction both give Identity. */
	double W = 1.0;

	constexpr FQuat() = default;
	constexpr FQuat(double InX, double InY, double InZ, double InW)
		: X(InX)
		, Y(InY)
		, Z(InZ)
		, W(InW)
	{
	}
	explicit constexpr FQuat(EForceInit) {}
	explicit FQuat(const FRotator& R);
	/** Rotation of Angle radians around a unit Axis. */
	FQuat(const FVector& Axis, double AngleRad);

	static const FQuat Identity;

	/** Composition: (A * B) applies B first. */
	FQuat operator*(const FQuat& Q) const;
	/* Exact componentwise match: (0, 0, 0, 1) and (0, 0, 0, -1) stand for the same rotation yet
	   compare unequal here. */
	constexpr bool operator==(const FQuat& Q) const { return X == Q.X && Y == Q.Y && Z == Q.Z && W == Q.W; }
	constexpr bool operator!=(const FQuat& Q) const { return !(*this == Q); }
	bool Equals(const FQuat& Q, double Tolerance = 1.e-4) const;
	bool IsIdentity(double Tolerance = 1.e-4) const { return Equals(Identity, Tolerance); }
	void Normalize(double Tolerance = 1.e-8);
	FQuat GetNormalized(double Tolerance = 1.e-8) const;
	FQuat Inverse() const;
	FVector RotateVector(const FVector& V) const;
	FVector UnrotateVector(const FVector& V) const;
	FRotator Rotator() const;
	/* Each axis getter rotates a unit axis, so GetForwardVector is where this rotation sends +X. */
	FVector GetForwardVector() const { return RotateVector(FVector(1.0, 0.0, 0.0)); }
	FVector GetRightVector() const { return RotateVector(FVector(0.0, 1.0, 0.0)); }
	FVector GetUpVector() const { return RotateVector(FVector(0.0, 0.0, 1.0)); }
	/** "X=0.000000 Y=0.000000 Z=0.000000 W=1.000000". */
	FString ToString() const;
	bool InitFromString(const FString& InSourceString);
};

/** Scale, then rotation, then translation. */
struct FTransform
{
	/* With these defaults, a default-constructed transform leaves points unchanged: no rotation,
	   no offset, unit scale. */
	FQuat Rotation = FQuat::Identity;
	FVector Translation = FVector(0.0, 0.0, 0.0);
	FVector Scale3D = FVector(1.0, 1.0, 1.0);

	FTransform() = default;
	explicit FTransform(const FVector& InTranslation)
		: Translation(InTranslation)
	{
	}
	explicit FTransform(const FQuat& InRotation)
		: Rotation(InRotation)
	{
	}
	/* Direct-initialization lets the explicit FQuat(const FRotator&) constructor convert the
	   angles once here. */
	explicit FTransform(const FRotator& InRotation)
		: Rotation(InRotation)
	{
	}
	FTransform(const FQuat& InRotation, const FVector& InTranslation, const FVector& InScale3D = FVector(1.0, 1.0, 1.0))
		: Rotation(InRotation)
		, Translation(InTranslation)
		, Scale3D(InScale3D)
	{
	}
	FTransform(const FRotator& InRotation, const FVector& InTranslation, const FVector& InScale3D = FVector(1.0, 1.0, 1.0))
		: Rotation(InRotation)
		, Translation(InTranslation)
		, Scale3D(InScale3D)
	{
	}

	static const FTransform Identity;

	/* GetLocation and GetTranslation, like SetLocation and SetTranslation, read and write the same
	   member. */
	FVector GetLocation() const { return Translation; }
	FVector GetTranslation() const { return Translation; }
	FQuat GetRotation() const { return Rotation; }
	FRotator Rotator() const { return Rotation.Rotator(); }
	FVector GetScale3D() const { return Scale3D; }
	void SetLocation(const FVector& V) { Translation = V; }
	void SetTranslation(const FVector& V) { Translation = V; }
	void SetRotation(const FQuat& Q) { Rotation = Q; }
	void SetScale3D(const FVector& V) { Scale3D = V; }
	FVector TransformPosition(const FVector& V) const;
	FVector TransformVector(const FVector& V) const;
	FVector InverseTransformPosition(const FVector& V) const;
	/** A * B applies A, then B. */
	FTransform operator*(const FTransform& Other) const;
	bool Equals(const FTransform& Other, double Tolerance = 1.e-4) const;
	/* Exact comparison of all ten doubles; use Equals for a tolerance. */
	bool operator==(const FTransform& Other) const { return Rotation == Other.Rotation && Translation == Other.Translation && Scale3D == Other.Scale3D; }
	/** "tx,ty,tz|pitch,yaw,roll|sx,sy,sz". */
	FString ToString() const;
	bool InitFromString(const FString& InSourceString);
};

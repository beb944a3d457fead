/*
 * Implements FVector, FRotator (pitch, yaw and roll in degrees), FQuat and FTransform, with their
 * constants, conversions, text round-trips and hashes. A rotator becomes a quaternion through
 * FQuat(const FRotator&) and returns through FQuat::Rotator, and FRotator rotates vectors by going
 * through that quaternion. FTransform applies scale, then rotation, then translation, and
 * operator* chains two transforms in that order. The InitFromString methods read back the keyed
 * text ToString writes, using ParseKeyedNumber. FTransform is the exception: it splits its own
 * pipe-separated form.
 */
#include "Math/Transform.h"

#include "Misc/CString.h"

#include <cmath>

namespace
{
	constexpr double DegToRad = 3.14159265358979323846 / 180.0;
	constexpr double RadToDeg = 180.0 / 3.14159265358979323846;

	// Reads "Key=<number>" from Text (the key must start a word); false when missing.
	bool ParseKeyedNumber(const FString& Text, const TCHAR* Key, double& OutValue)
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
			const bool bWordStart = Found == 0 || !FChar::IsAlnum(Text[Found - 1]);
			if (bWordStart)
			{
				const TCHAR* Start = *Text + Found + Needle.Len();
				// A value that does not start like a number fails the key outright instead of
				// searching further, so "X=abc" and "X= 1" are both rejected.
				if (!(FChar::IsDigit(*Start) || *Start == TEXT('-') || *Start == TEXT('+') || *Start == TEXT('.')))
				{
					return false;
				}
				OutValue = FCString::Atod(Start);
				return true;
			}
			From = Found + 1;
		}
	}
}

const FVector FVector::ZeroVector(0.0, 0.0, 0.0);
const FVector FVector::OneVector(1.0, 1.0, 1.0);
const FVector FVector::UpVector(0.0, 0.0, 1.0);
const FVector FVector::DownVector(0.0, 0.0, -1.0);
const FVector FVector::ForwardVector(1.0, 0.0, 0.0);
const FVector FVector::BackwardVector(-1.0, 0.0, 0.0);
const FVector FVector::RightVector(0.0, 1.0, 0.0);
const FVector FVector::LeftVector(0.0, -1.0, 0.0);
const FVector FVector::XAxisVector(1.0, 0.0, 0.0);
const FVector FVector::YAxisVector(0.0, 1.0, 0.0);
const FVector FVector::ZAxisVector(0.0, 0.0, 1.0);
const FRotator FRotator::ZeroRotator(0.0, 0.0, 0.0);
const FQuat FQuat::Identity(0.0, 0.0, 0.0, 1.0);
const FTransform FTransform::Identity;

double FVector::Size() const
{
	return std::sqrt(SizeSquared());
}

double FVector::Size2D() const
{
	return std::sqrt(X * X + Y * Y);
}

bool FVector::IsNearlyZero(double Tolerance) const
{
	return std::abs(X) <= Tolerance && std::abs(Y) <= Tolerance && std::abs(Z) <= Tolerance;
}

bool FVector::Equals(const FVector& V, double Tolerance) const
{
	return std::abs(X - V.X) <= Tolerance && std::abs(Y - V.Y) <= Tolerance && std::abs(Z - V.Z) <= Tolerance;
}

bool FVector::Normalize(double Tolerance)
{
	const double SquareSum = SizeSquared();
	// Tolerance is compared with the squared length. At or below it, the vector is left unchanged
	// and the method returns false.
	if (SquareSum > Tolerance)
	{
		*this /= std::sqrt(SquareSum);
		return true;
	}
	return false;
}

FVector FVector::GetSafeNormal(double Tolerance) const
{
	FVector Result = *this;
	// Returns ZeroVector when the vector is too short to normalize.
	return Result.Normalize(Tolerance) ? Result : ZeroVector;
}

FVector FVector::GetAbs() const
{
	return FVector(std::abs(X), std::abs(Y), std::abs(Z));
}

double FVector::GetMax() const
{
	// fmax and fmin ignore a NaN operand when the other operand is a number.
	return std::fmax(std::fmax(X, Y), Z);
}

double FVector::GetMin() const
{
	return std::fmin(std::fmin(X, Y), Z);
}

FRotator FVector::Rotation() const
{
	return ToOrientationRotator();
}

FRotator FVector::ToOrientationRotator() const
{
	// Pitch is the elevation above the XY plane and yaw is the heading around Z. A direction
	// carries no roll, so roll is 0: (0, 1, 1) gives pitch 45 and yaw 90.
	return FRotator(std::atan2(Z, std::sqrt(X * X + Y * Y)) * RadToDeg, std::atan2(Y, X) * RadToDeg, 0.0);
}

FString FVector::ToString() const
{
	// %3.3f keeps three decimals, so this text loses precision; InitFromString reads the same X, Y
	// and Z keys back.
	return FString::Printf(TEXT("X=%3.3f Y=%3.3f Z=%3.3f"), X, Y, Z);
}

bool FVector::InitFromString(const FString& InSourceString)
{
	double NewX = 0.0;
	double NewY = 0.0;
	double NewZ = 0.0;
	if (ParseKeyedNumber(InSourceString, TEXT("X"), NewX) && ParseKeyedNumber(InSourceString, TEXT("Y"), NewY) && ParseKeyedNumber(InSourceString, TEXT("Z"), NewZ))
	{
		Set(NewX, NewY, NewZ);
		return true;
	}
	return false;
}

uint32 GetTypeHash(const FVector& Vector)
{
	return GetTypeHash(Vector.X) * 31u * 31u + GetTypeHash(Vector.Y) * 31u + GetTypeHash(Vector.Z);
}

FRotator::FRotator(const FQuat& Quat)
{
	*this = Quat.Rotator();
}

bool FRotator::IsNearlyZero(double Tolerance) const
{
	// Each axis is wrapped first, so 360 counts as zero.
	return std::abs(NormalizeAxis(Pitch)) <= Tolerance && std::abs(NormalizeAxis(Yaw)) <= Tolerance && std::abs(NormalizeAxis(Roll)) <= Tolerance;
}

bool FRotator::Equals(const FRotator& R, double Tolerance) const
{
	// Differences are wrapped into (-180, 180], so 359 and -1 compare equal.
	return std::abs(NormalizeAxis(Pitch - R.Pitch)) <= Tolerance && std::abs(NormalizeAxis(Yaw - R.Yaw)) <= Tolerance && std::abs(NormalizeAxis(Roll - R.Roll)) <= Tolerance;
}

double FRotator::ClampAxis(double Angle)
{
	// fmod keeps the sign of the dividend, hence the fix-up for negatives: -90 becomes 270, giving
	// a result in [0, 360).
	Angle = std::fmod(Angle, 360.0);
	if (Angle < 0.0)
	{
		Angle += 360.0;
	}
	return Angle;
}

double FRotator::NormalizeAxis(double Angle)
{
	// Maps into (-180, 180]: 270 becomes -90, and 180 stays 180.
	Angle = ClampAxis(Angle);
	if (Angle > 180.0)
	{
		Angle -= 360.0;
	}
	return Angle;
}

FRotator FRotator::GetNormalized() const
{
	return FRotator(NormalizeAxis(Pitch), NormalizeAxis(Yaw), NormalizeAxis(Roll));
}

void FRotator::Normalize()
{
	*this = GetNormalized();
}

FVector FRotator::Vector() const
{
	// Builds a unit direction from pitch and yaw only; roll has no effect. Pitch 0 with yaw 90
	// gives (0, 1, 0).
	const double CP = std::cos(Pitch * DegToRad);
	const double SP = std::sin(Pitch * DegToRad);
	const double CY = std::cos(Yaw * DegToRad);
	const double SY = std::sin(Yaw * DegToRad);
	return FVector(CP * CY, CP * SY, SP);
}

FQuat FRotator::Quaternion() const
{
	return FQuat(*this);
}

FVector FRotator::RotateVector(const FVector& V) const
{
	return Quaternion().RotateVector(V);
}

FVector FRotator::UnrotateVector(const FVector& V) const
{
	return Quaternion().UnrotateVector(V);
}

FString FRotator::ToString() const
{
	return FString::Printf(TEXT("P=%f Y=%f R=%f"), Pitch, Yaw, Roll);
}

bool FRotator::InitFromString(const FString& InSourceString)
{
	double P = 0.0;
	double Y = 0.0;
	double R = 0.0;
	if (ParseKeyedNumber(InSourceString, TEXT("P"), P) && ParseKeyedNumber(InSourceString, TEXT("Y"), Y) && ParseKeyedNumber(InSourceString, TEXT("R"), R))
	{
		Pitch = P;
		Yaw = Y;
		Roll = R;
		return true;
	}
	return false;
}

uint32 GetTypeHash(const FRotator& Rotator)
{
	return GetTypeHash(Rotator.Pitch) * 31u * 31u + GetTypeHash(Rotator.Yaw) * 31u + GetTypeHash(Rotator.Roll);
}

FQuat::FQuat(const FRotator& R)
{
	// Combines the half angles of each axis. The sign pattern sets the pitch-yaw-roll convention
	// that Rotator() inverts. Yaw 90 alone gives X=0, Y=0, Z=0.7071, W=0.7071.
	const double HalfPitch = R.Pitch * DegToRad * 0.5;
	const double HalfYaw = R.Yaw * DegToRad * 0.5;
	const double HalfRoll = R.Roll * DegToRad * 0.5;
	const double SP = std::sin(HalfPitch);
	const double CP = std::cos(HalfPitch);
	const double SY = std::sin(HalfYaw);
	const double CY = std::cos(HalfYaw);
	const double SR = std::sin(HalfRoll);
	const double CR = std::cos(HalfRoll);
	X = CR * SP * SY - SR * CP * CY;
	Y = -CR * SP * CY - SR * CP * SY;
	Z = CR * CP * SY - SR * SP * CY;
	W = CR * CP * CY + SR * SP * SY;
}

FQuat::FQuat(const FVector& Axis, double AngleRad)
{
	// The angle is in radians, unlike FRotator. The axis is used as given, so the result has unit
	// length only if the axis does.
	const double Half = AngleRad * 0.5;
	const double S = std::sin(Half);
	X = Axis.X * S;
	Y = Axis.Y * S;
	Z = Axis.Z * S;
	W = std::cos(Half);
}

FQuat FQuat::operator*(const FQuat& Q) const
{
	// Hamilton product. Rotating by A * B applies B first and then A, which FTransform::operator*
	// relies on.
	return FQuat(
		W * Q.X + X * Q.W + Y * Q.Z - Z * Q.Y,
		W * Q.Y - X * Q.Z + Y * Q.W + Z * Q.X,
		W * Q.Z + X * Q.Y - Y * Q.X + Z * Q.W,
		W * Q.W - X * Q.X - Y * Q.Y - Z * Q.Z);
}

bool FQuat::Equals(const FQuat& Q, double Tolerance) const
{
	const bool bSame = std::abs(X - Q.X) <= Tolerance && std::abs(Y - Q.Y) <= Tolerance && std::abs(Z - Q.Z) <= Tolerance && std::abs(W - Q.W) <= Tolerance;
	const bool bNegated = std::abs(X + Q.X) <= Tolerance && std::abs(Y + Q.Y) <= Tolerance && std::abs(Z + Q.Z) <= Tolerance && std::abs(W + Q.W) <= Tolerance;
	// q and -q describe the same rotation, so a match with either sign counts as equal.
	return bSame || bNegated;
}

void FQuat::Normalize(double Tolerance)
{
	const double SquareSum = X * X + Y * Y + Z * Z + W * W;
	// Tolerance is a squared length; below it the quaternion resets to Identity instead of
	// dividing by a length near zero.
	if (SquareSum >= Tolerance)
	{
		const double Scale = 1.0 / std::sqrt(SquareSum);
		X *= Scale;
		Y *= Scale;
		Z *= Scale;
		W *= Scale;
	}
	else
	{
		*this = Identity;
	}
}

FQuat FQuat::GetNormalized(double Tolerance) const
{
	FQuat Result = *this;
	Result.Normalize(Tolerance);
	return Result;
}

FQuat FQuat::Inverse() const
{
	// The conjugate, which equals the inverse only for a unit quaternion.
	return FQuat(-X, -Y, -Z, W);
}

FVector FQuat::RotateVector(const FVector& V) const
{
	const FVector Q(X, Y, Z);
	// Rotates without building a matrix: v + 2w(q×v) + 2q×(q×v), with ^ used as the cross product
	// here.
	const FVector T = (Q ^ V) * 2.0;
	return V + (T * W) + (Q ^ T);
}

FVector FQuat::UnrotateVector(const FVector& V) const
{
	return Inverse().RotateVector(V);
}

FRotator FQuat::Rotator() const
{
	// SingularityTest is half the sine of pitch. Past 0.4999995 in magnitude, pitch is near ±90
	// and yaw and roll cannot be separated, so pitch is pinned to ±90 and roll comes from yaw and
	// the X/W angle.
	const double SingularityTest = Z * X - W * Y;
	const double YawY = 2.0 * (W * Z + X * Y);
	const double YawX = 1.0 - 2.0 * (Y * Y + Z * Z);
	const double Threshold = 0.4999995;
	FRotator Result;
	Result.Yaw = std::atan2(YawY, YawX) * RadToDeg;
	if (SingularityTest < -Threshold)
	{
		Result.Pitch = -90.0;
		Result.Roll = FRotator::NormalizeAxis(-Result.Yaw - 2.0 * std::atan2(X, W) * RadToDeg);
	}
	else if (SingularityTest > Threshold)
	{
		Result.Pitch = 90.0;
		Result.Roll = FRotator::NormalizeAxis(Result.Yaw - 2.0 * std::atan2(X, W) * RadToDeg);
	}
	else
	{
		Result.Pitch = std::asin(2.0 * SingularityTest) * RadToDeg;
		Result.Roll = std::atan2(-2.0 * (W * X + Y * Z), 1.0 - 2.0 * (X * X + Y * Y)) * RadToDeg;
	}
	return Result;
}

FString FQuat::ToString() const
{
	return FString::Printf(TEXT("X=%.9f Y=%.9f Z=%.9f W=%.9f"), X, Y, Z, W);
}

bool FQuat::InitFromString(const FString& InSourceString)
{
	double NewX = 0.0;
	double NewY = 0.0;
	double NewZ = 0.0;
	double NewW = 0.0;
	if (ParseKeyedNumber(InSourceString, TEXT("X"), NewX) && ParseKeyedNumber(InSourceString, TEXT("Y"), NewY) && ParseKeyedNumber(InSourceString, TEXT("Z"), NewZ) && ParseKeyedNumber(InSourceString, TEXT("W"), NewW))
	{
		*this = FQuat(NewX, NewY, NewZ, NewW);
		return true;
	}
	return false;
}

FVector FTransform::TransformPosition(const FVector& V) const
{
	// Scale first, per component, then rotation, then translation.
	return Rotation.RotateVector(V * Scale3D) + Translation;
}

FVector FTransform::TransformVector(const FVector& V) const
{
	return Rotation.RotateVector(V * Scale3D);
}

FVector FTransform::InverseTransformPosition(const FVector& V) const
{
	const FVector Unrotated = Rotation.UnrotateVector(V - Translation);
	// Undoes the steps in reverse order; a zero scale component yields 0 on that axis instead of
	// dividing by zero.
	return FVector(Scale3D.X != 0.0 ? Unrotated.X / Scale3D.X : 0.0, Scale3D.Y != 0.0 ? Unrotated.Y / Scale3D.Y : 0.0, Scale3D.Z != 0.0 ? Unrotated.Z / Scale3D.Z : 0.0);
}

FTransform FTransform::operator*(const FTransform& Other) const
{
	FTransform Result;
	// This transform is applied first, then Other: rotations compose as Other * this, and this
	// translation is scaled and rotated by Other before Other's translation is added.
	Result.Rotation = Other.Rotation * Rotation;
	Result.Scale3D = Scale3D * Other.Scale3D;
	Result.Translation = Other.Rotation.RotateVector(Translation * Other.Scale3D) + Other.Translation;
	return Result;
}

bool FTransform::Equals(const FTransform& Other, double Tolerance) const
{
	// Uses FQuat::Equals for rotation, so quaternions of opposite sign still match.
	return Rotation.Equals(Other.Rotation, Tolerance) && Translation.Equals(Other.Translation, Tolerance) && Scale3D.Equals(Other.Scale3D, Tolerance);
}

FString FTransform::ToString() const
{
	const FRotator R = Rotator();
	// Written as translation|pitch,yaw,roll|scale, so a text round-trip passes the rotation
	// through the Euler conversion.
	return FString::Printf(TEXT("%f,%f,%f|%f,%f,%f|%f,%f,%f"), Translation.X, Translation.Y, Translation.Z, R.Pitch, R.Yaw, R.Roll, Scale3D.X, Scale3D.Y, Scale3D.Z);
}

bool FTransform::InitFromString(const FString& InSourceString)
{
	TArray<FString> Parts;
	// Needs exactly three '|' groups, each holding exactly three comma-separated numbers; the true
	// flag drops empty pieces before counting.
	if (InSourceString.ParseIntoArray(Parts, TEXT("|"), true) != 3)
	{
		return false;
	}
	double Values[9] = {};
	for (int32 PartIndex = 0; PartIndex < 3; ++PartIndex)
	{
		TArray<FString> Numbers;
		if (Parts[PartIndex].ParseIntoArray(Numbers, TEXT(","), true) != 3)
		{
			return false;
		}
		for (int32 Index = 0; Index < 3; ++Index)
		{
			// Nothing is assigned until all nine values pass IsNumeric after trimming, so one bad
			// value leaves the transform unchanged.
			if (!Numbers[Index].TrimStartAndEnd().IsNumeric())
			{
				return false;
			}
			Values[PartIndex * 3 + Index] = FCString::Atod(*Numbers[Index].TrimStartAndEnd());
		}
	}
	Translation = FVector(Values[0], Values[1], Values[2]);
	Rotation = FQuat(FRotator(Values[3], Values[4], Values[5]));
	Scale3D = FVector(Values[6], Values[7], Values[8]);
	return true;
}

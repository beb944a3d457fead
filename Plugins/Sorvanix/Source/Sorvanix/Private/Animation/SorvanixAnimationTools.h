#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FJsonValue;
class UObject;

/** What the animation-asset tool and the state-machine tool share: numbers read from operation keys, and the asset description. */
namespace SorvanixAnimationTools
{
	/** How a key of an operation read. */
	enum class EKeyRead : uint8
	{
		/** Absent or not a number: the caller uses its default. */
		Absent,
		Valid,
		/** A number that is not finite or lies outside the type's range: refused, never truncated. */
		Invalid,
	};

	/** A number key as a 32-bit float. */
	EKeyRead ReadFloat(const FJsonObject& Keys, const TCHAR* Key, float& OutValue);
	/** A number key cut toward zero to a 32-bit integer. */
	EKeyRead ReadInt(const FJsonObject& Keys, const TCHAR* Key, int32& OutValue);
	/** The message of a refused number key. */
	FString MakeInvalidNumberMessage(const TCHAR* Key);

	/** The JSON object that tells what an animation asset holds: identity, tracks, sections, axes, samples, notifies. */
	TSharedPtr<FJsonObject> DescribeAnimationAsset(const UObject* Asset);

	/** The short name of the object's class ("AnimMontage"). */
	FString GetClassShortName(const UObject* Object);

	/** A JSON array of strings. */
	TSharedPtr<FJsonValue> MakeStringArray(const TArray<FString>& Strings);
}

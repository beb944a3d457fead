/*
 * Registers EAlphaBlendOption with reflection under /Script/Engine as an enum class, pairing each
 * option name with its value, 0 through 14.
 */
#include "Animation/AlphaBlend.h"

#include "UObject/UnrealType.h"

IMPLEMENT_ENUM(EAlphaBlendOption, TEXT("/Script/Engine"), UEnum::ECppForm::EnumClass,
	{{TEXT("Linear"), 0}, {TEXT("Cubic"), 1}, {TEXT("HermiteCubic"), 2}, {TEXT("Sinusoidal"), 3}, {TEXT("QuadraticInOut"), 4},
		{TEXT("CubicInOut"), 5}, {TEXT("QuarticInOut"), 6}, {TEXT("QuinticInOut"), 7}, {TEXT("CircularIn"), 8}, {TEXT("CircularOut"), 9},
		{TEXT("CircularInOut"), 10}, {TEXT("ExpIn"), 11}, {TEXT("ExpOut"), 12}, {TEXT("ExpInOut"), 13}, {TEXT("Custom"), 14}})

#pragma once

#include "CoreTypes.h"
#include "Math/Color.h"

#include <type_traits>

/** Four colour components, convertible to any colour type built from (R, G, B, A). */
struct FSlateRGBA
{
	float R = 1.0f;
	float G = 1.0f;
	float B = 1.0f;
	float A = 1.0f;

	template <typename ColorType>
		requires std::is_constructible_v<ColorType, float, float, float, float>
	operator ColorType() const
	{
		return ColorType(R, G, B, A);
	}

	bool operator==(const FSlateRGBA& Other) const { return R == Other.R && G == Other.G && B == Other.B && A == Other.A; }
};

enum class ESlateColorStylingMode : uint8
{
	Specified,
	UseColor_Foreground,
	UseColor_Foreground_Subdued,
};

/**
 * A colour given outright or by a role of the style (the foreground colour, the subdued foreground).
 * Any colour type with R, G, B and A members converts to it; 8-bit components are scaled to 0..1.
 */
class FSlateColor
{
public:
	FSlateColor() = default;
	FSlateColor(float InR, float InG, float InB, float InA = 1.0f)
		: SpecifiedColor(InR, InG, InB, InA)
	{
	}

	template <typename ColorType>
		requires requires(const ColorType& C) { C.R; C.G; C.B; C.A; }
	FSlateColor(const ColorType& InColor)
	{
		if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(InColor.R)>>)
		{
			SpecifiedColor = FLinearColor(InColor.R / 255.0f, InColor.G / 255.0f, InColor.B / 255.0f, InColor.A / 255.0f);
		}
		else
		{
			SpecifiedColor = FLinearColor(static_cast<float>(InColor.R), static_cast<float>(InColor.G), static_cast<float>(InColor.B), static_cast<float>(InColor.A));
		}
	}

	static FSlateColor UseForeground() { return FSlateColor(ESlateColorStylingMode::UseColor_Foreground); }
	static FSlateColor UseSubduedForeground() { return FSlateColor(ESlateColorStylingMode::UseColor_Foreground_Subdued); }

	bool IsColorSpecified() const { return ColorUseRule == ESlateColorStylingMode::Specified; }
	ESlateColorStylingMode GetColorUseRule() const { return ColorUseRule; }
	/** The given colour; white for a colour given by role. */
	FSlateRGBA GetSpecifiedColor() const { return FSlateRGBA{SpecifiedColor.R, SpecifiedColor.G, SpecifiedColor.B, SpecifiedColor.A}; }

	bool operator==(const FSlateColor& Other) const
	{
		return ColorUseRule == Other.ColorUseRule && (ColorUseRule != ESlateColorStylingMode::Specified || SpecifiedColor == Other.SpecifiedColor);
	}
	bool operator!=(const FSlateColor& Other) const { return !(*this == Other); }

private:
	explicit FSlateColor(ESlateColorStylingMode InMode)
		: ColorUseRule(InMode)
	{
	}

	/** The widget world reflects the two members, with the engine's names, for saved files and text. */
	friend void RegisterSlateColorFields(class FStructRegistrar& Registrar);

	FLinearColor SpecifiedColor = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
	ESlateColorStylingMode ColorUseRule = ESlateColorStylingMode::Specified;
};

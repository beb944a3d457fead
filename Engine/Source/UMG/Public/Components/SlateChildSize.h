#pragma once

#include "Components/Widget.h"

/** How a box slot shares the box: its desired size, or a share of what is left. */
enum class ESlateSizeRule : uint8
{
	Automatic,
	Fill,
};
DECLARE_ENUM(ESlateSizeRule)

struct FSlateChildSize
{
	DECLARE_STRUCT(FSlateChildSize)

	/** The fill weight; used only by the fill rule. */
	float Value = 1.0f;
	ESlateSizeRule SizeRule = ESlateSizeRule::Fill;

	FSlateChildSize() = default;
	explicit FSlateChildSize(ESlateSizeRule InSizeRule) : SizeRule(InSizeRule) {}
	bool operator==(const FSlateChildSize& Other) const { return Value == Other.Value && SizeRule == Other.SizeRule; }
};

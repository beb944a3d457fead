/*
 * Declares widget styles that a style set stores by name and returns through GetWidgetStyle<T>,
 * which looks them up with the static TypeName of T.
 */
#pragma once

#include "CoreMinimal.h"
#include "Fonts/SlateFontInfo.h"
#include "Styling/SlateBrush.h"

/** A named widget style kept by a style set. */
struct FSlateWidgetStyle
{
	virtual ~FSlateWidgetStyle() = default;
	/* Lets a style held through a base pointer report its concrete type, to compare with the
	   TypeName a lookup asks for. */
	virtual const FName GetTypeName() const = 0;
};

struct FButtonStyle : public FSlateWidgetStyle
{
	static const FName TypeName;
	virtual const FName GetTypeName() const override { return TypeName; }

	/* One brush for each button state. */
	FSlateBrush Normal;
	FSlateBrush Hovered;
	FSlateBrush Pressed;
	FSlateBrush Disabled;
	FMargin NormalPadding;
	FMargin PressedPadding;
};

struct FTextBlockStyle : public FSlateWidgetStyle
{
	static const FName TypeName;
	virtual const FName GetTypeName() const override { return TypeName; }

	FSlateFontInfo Font;
	FSlateColor ColorAndOpacity;
};

struct FCheckBoxStyle : public FSlateWidgetStyle
{
	static const FName TypeName;
	virtual const FName GetTypeName() const override { return TypeName; }

	FSlateBrush UncheckedImage;
	FSlateBrush CheckedImage;
};

struct FEditableTextBoxStyle : public FSlateWidgetStyle
{
	static const FName TypeName;
	virtual const FName GetTypeName() const override { return TypeName; }

	FSlateFontInfo Font;
	FMargin Padding;
};

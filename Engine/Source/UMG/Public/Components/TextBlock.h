#pragma once

#include "Components/Widget.h"

template <> UEnum* StaticEnum<ETextJustify::Type>();

/** Static text. */
class UTextBlock : public UWidget
{
	DECLARE_CLASS(UTextBlock, UWidget)
public:
	UTextBlock();

	FText Text;
	/** A colour given outright or by a role of the style, as in the engine (the text form is FSlateColor's). */
	FSlateColor ColorAndOpacity = FSlateColor(FLinearColor(1.0f, 1.0f, 1.0f, 1.0f));
	ETextJustify::Type Justification = ETextJustify::Left;
	bool AutoWrapText = false;
	float MinDesiredWidth = 0.0f;

	void SetText(const FText& InText) { Text = InText; }
	const FText& GetText() const { return Text; }
};

/** Text with inline styles. */
class URichTextBlock : public UWidget
{
	DECLARE_CLASS(URichTextBlock, UWidget)
public:
	URichTextBlock() = default;

	FText Text;
	ETextJustify::Type Justification = ETextJustify::Left;
	bool AutoWrapText = true;
};

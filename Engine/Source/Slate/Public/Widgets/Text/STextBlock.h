/*
 * Declares a text widget that holds its text, font, colour, wrapping and justification each as an
 * attribute, so a caller may give a fixed value or a binding that is read on every Get. Getters
 * resolve the attribute with a fallback when it was never set, and the style pointer is stored as
 * given.
 */
#pragma once

#include "Fonts/SlateFontInfo.h"
#include "Styling/SlateColor.h"
#include "Styling/SlateTypes.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

/** A piece of text. */
class STextBlock : public SWidget
{
public:
	/* The defaults are no style and left justification. */
	SLATE_BEGIN_ARGS(STextBlock) : _TextStyle(nullptr), _Justification(ETextJustify::Left) {}
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_ARGUMENT(const FTextBlockStyle*, TextStyle)
		SLATE_ATTRIBUTE(FSlateFontInfo, Font)
		SLATE_ATTRIBUTE(FSlateColor, ColorAndOpacity)
		SLATE_ATTRIBUTE(bool, AutoWrapText)
		SLATE_ATTRIBUTE(float, WrapTextAt)
		SLATE_ATTRIBUTE(ETextJustify::Type, Justification)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	/* Falls back to empty text when no text was set. */
	FText GetText() const { return Text.Get(FText::GetEmpty()); }
	void SetText(const TAttribute<FText>& InText) { Text = InText; }
	FSlateFontInfo GetFont() const;
	void SetFont(const TAttribute<FSlateFontInfo>& InFont) { Font = InFont; }
	/** The colour given to the text, or the foreground colour when none was given. */
	FSlateColor GetColorAndOpacity() const;
	void SetColorAndOpacity(const TAttribute<FSlateColor>& InColor) { ColorAndOpacity = InColor; }
	/* Wrapping is off unless it is set. */
	bool GetAutoWrapText() const { return AutoWrapText.Get(false); }
	void SetAutoWrapText(const TAttribute<bool>& InAutoWrapText) { AutoWrapText = InAutoWrapText; }
	ETextJustify::Type GetJustification() const { return Justification.Get(ETextJustify::Left); }
	const FTextBlockStyle* GetTextStyle() const { return TextStyle; }

	/* Gives readers of the widget the current text as a plain string. */
	virtual FString GetReadableText() const override { return GetText().ToString(); }

private:
	TAttribute<FText> Text;
	/* May be null, which is the argument's default. */
	const FTextBlockStyle* TextStyle = nullptr;
	TAttribute<FSlateFontInfo> Font;
	TAttribute<FSlateColor> ColorAndOpacity;
	TAttribute<bool> AutoWrapText;
	TAttribute<ETextJustify::Type> Justification;
};

#pragma once

#include "Styling/ISlateStyle.h"

/**
 * The editor's own style set ("EditorStyle"): the brushes, button styles and colours editor widgets
 * name. Registered on first use.
 */
class FAppStyle
{
public:
	static const ISlateStyle& Get();
	static FName GetAppStyleSetName();
	static const FSlateBrush* GetBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr) { return Get().GetBrush(PropertyName, Specifier); }
	static FSlateColor GetSlateColor(const FName PropertyName, const ANSICHAR* Specifier = nullptr) { return Get().GetSlateColor(PropertyName, Specifier); }
	template <typename T>
	static const T& GetWidgetStyle(const FName PropertyName, const ANSICHAR* Specifier = nullptr) { return Get().GetWidgetStyle<T>(PropertyName, Specifier); }
};

/** The core style: the default fonts. */
class FCoreStyle
{
public:
	/** The engine's default font in a typeface ("Regular", "Bold", "Italic") at a size. */
	static FSlateFontInfo GetDefaultFontStyle(const FName InTypefaceFontName, const float InSize);
};

#pragma once

#include "CoreMinimal.h"
#include "Fonts/SlateFontInfo.h"
#include "Styling/SlateBrush.h"
#include "Styling/SlateColor.h"
#include "Styling/SlateTypes.h"

/** A named collection of brushes, colours, fonts, numbers and widget styles. */
class ISlateStyle
{
public:
	virtual ~ISlateStyle() = default;

	virtual const FName& GetStyleSetName() const = 0;
	/** The brush named PropertyName followed by Specifier; a shared empty brush when there is none. */
	virtual const FSlateBrush* GetBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const = 0;
	/** The brush, or DefaultBrush when there is none. */
	virtual const FSlateBrush* GetOptionalBrush(const FName PropertyName, const ANSICHAR* Specifier = nullptr, const FSlateBrush* const DefaultBrush = nullptr) const = 0;
	virtual FSlateColor GetSlateColor(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const = 0;
	virtual FSlateFontInfo GetFontStyle(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const = 0;
	virtual float GetFloat(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const = 0;
	virtual FMargin GetMargin(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const = 0;
	/** Every brush of the set. */
	virtual void GetResources(TArray<const FSlateBrush*>& OutResources) const = 0;

	/** The widget style of type T; a shared default of T when the set has none of that name and type. */
	template <typename T>
	const T& GetWidgetStyle(const FName PropertyName, const ANSICHAR* Specifier = nullptr) const
	{
		const FSlateWidgetStyle* Found = GetWidgetStyleInternal(T::TypeName, PropertyName, Specifier);
		if (Found == nullptr)
		{
			static const T Default;
			return Default;
		}
		return static_cast<const T&>(*Found);
	}

	virtual const FSlateWidgetStyle* GetWidgetStyleInternal(const FName DesiredTypeName, const FName StyleName, const ANSICHAR* Specifier) const = 0;
};

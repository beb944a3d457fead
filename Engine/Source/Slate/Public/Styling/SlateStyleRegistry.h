#pragma once

#include "Styling/ISlateStyle.h"

/** The registered style sets, found by name. The registry does not own them. */
class FSlateStyleRegistry
{
public:
	/** False when a set of that name is already registered. */
	static bool RegisterSlateStyle(const ISlateStyle& InSlateStyle);
	static bool UnRegisterSlateStyle(const ISlateStyle& InSlateStyle);
	static bool UnRegisterSlateStyle(const FName StyleSetName);
	static const ISlateStyle* FindSlateStyle(const FName& InSlateStyleName);
	static void GetAllResources(TArray<const FSlateBrush*>& OutResources);
};

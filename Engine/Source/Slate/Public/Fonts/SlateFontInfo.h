#pragma once

#include "CoreTypes.h"
#include "UObject/NameTypes.h"

/** A font: typeface ("Regular", "Bold", "Italic", ...) and size in points. */
struct FSlateFontInfo
{
	FName TypefaceFontName;
	float Size = 10.0f;

	FSlateFontInfo() = default;
	FSlateFontInfo(const FName& InTypefaceFontName, float InSize)
		: TypefaceFontName(InTypefaceFontName), Size(InSize)
	{
	}

	bool operator==(const FSlateFontInfo& Other) const { return TypefaceFontName == Other.TypefaceFontName && Size == Other.Size; }
};

#pragma once

#include "CoreMinimal.h"

struct FSlateBrush;
class ISlateStyle;

/** An icon named by style set and brush; its small form is the brush of the same name plus ".Small". */
struct FSlateIcon
{
	FSlateIcon() = default;
	FSlateIcon(const FName InStyleSetName, const FName InStyleName);
	FSlateIcon(const FName InStyleSetName, const FName InStyleName, const FName InSmallStyleName);

	bool IsSet() const { return bIsSet; }
	const FName& GetStyleSetName() const { return StyleSetName; }
	const FName& GetStyleName() const { return StyleName; }
	const FName& GetSmallStyleName() const { return SmallStyleName; }
	/** The registered style set, or null. */
	const ISlateStyle* GetStyleSet() const;
	/** The brush, or null when the set or the brush is missing. */
	const FSlateBrush* GetIcon() const;
	const FSlateBrush* GetSmallIcon() const;

	bool operator==(const FSlateIcon& Other) const
	{
		return bIsSet == Other.bIsSet && StyleSetName == Other.StyleSetName && StyleName == Other.StyleName && SmallStyleName == Other.SmallStyleName;
	}

private:
	FName StyleSetName;
	FName StyleName;
	FName SmallStyleName;
	bool bIsSet = false;
};

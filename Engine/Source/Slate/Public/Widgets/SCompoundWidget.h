#pragma once

#include "Styling/SlateColor.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

/** A widget made of other widgets, held in its one child slot. */
class SCompoundWidget : public SWidget
{
public:
	SCompoundWidget()
		: ChildSlot(this)
	{
	}

	virtual void GetChildWidgets(TArray<TSharedRef<SWidget>>& OutChildren) const override;

	FSlateColor GetForegroundColor() const { return ForegroundColor.Get(FSlateColor::UseForeground()); }
	void SetForegroundColor(TAttribute<FSlateColor> InForegroundColor) { ForegroundColor = InForegroundColor; }

protected:
	FSingleWidgetSlot ChildSlot;
	TAttribute<FSlateColor> ForegroundColor;
};

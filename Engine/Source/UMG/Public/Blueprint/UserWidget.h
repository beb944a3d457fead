#pragma once

#include "Components/Widget.h"

class UWidgetTree;

/** A widget made of other widgets; Widget Blueprints generate its subclasses. */
class UUserWidget : public UWidget
{
	DECLARE_CLASS(UUserWidget, UWidget)
public:
	UUserWidget() = default;

	FLinearColor ColorAndOpacity = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
	FMargin Padding;
	bool bIsFocusable = false;
};

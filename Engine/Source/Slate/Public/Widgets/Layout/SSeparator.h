/*
 * Line widget that stores an orientation and a thickness, horizontal and 1.0 by default.
 */
#pragma once

#include "Widgets/DeclarativeSyntaxSupport.h"

/** A thin line between groups of widgets. */
class SSeparator : public SWidget
{
public:
	SLATE_BEGIN_ARGS(SSeparator) : _Orientation(Orient_Horizontal), _Thickness(1.0f) {}
		SLATE_ARGUMENT(EOrientation, Orientation)
		SLATE_ARGUMENT(float, Thickness)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		Orientation = InArgs._Orientation;
		Thickness = InArgs._Thickness;
	}

	EOrientation GetOrientation() const { return Orientation; }
	float GetThickness() const { return Thickness; }

private:
	EOrientation Orientation = Orient_Horizontal;
	/* Matches the FArguments default, so the value is the same before Construct runs. */
	float Thickness = 1.0f;
};

#pragma once

#include "Components/PanelWidget.h"

/** A place in a user widget that a widget using it (or a child Blueprint) fills with content. */
class UNamedSlot : public UContentWidget
{
	DECLARE_CLASS(UNamedSlot, UContentWidget)
public:
	UNamedSlot() = default;
};

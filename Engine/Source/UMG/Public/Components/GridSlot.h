#pragma once

#include "Components/PanelSlot.h"

/** A cell (or span of cells) of a grid panel. */
class UGridSlot : public TPaddedSlot<UPanelSlot>
{
	DECLARE_CLASS(UGridSlot, UPanelSlot)
public:
	UGridSlot() = default;

	int32 Row = 0;
	int32 RowSpan = 1;
	int32 Column = 0;
	int32 ColumnSpan = 1;
	int32 Layer = 0;
	FVector2D Nudge = FVector2D(0.0, 0.0);

	void SetRow(int32 InRow) { Row = InRow; }
	void SetRowSpan(int32 InRowSpan) { RowSpan = InRowSpan; }
	void SetColumn(int32 InColumn) { Column = InColumn; }
	void SetColumnSpan(int32 InColumnSpan) { ColumnSpan = InColumnSpan; }
	void SetLayer(int32 InLayer) { Layer = InLayer; }
	void SetNudge(FVector2D InNudge) { Nudge = InNudge; }
	int32 GetRow() const { return Row; }
	int32 GetRowSpan() const { return RowSpan; }
	int32 GetColumn() const { return Column; }
	int32 GetColumnSpan() const { return ColumnSpan; }
};

/** A cell of a uniform grid; the panel's SlotPadding spaces the cells. */
class UUniformGridSlot : public UPanelSlot
{
	DECLARE_CLASS(UUniformGridSlot, UPanelSlot)
public:
	UUniformGridSlot() = default;

	int32 Row = 0;
	int32 Column = 0;
	EHorizontalAlignment HorizontalAlignment = HAlign_Fill;
	EVerticalAlignment VerticalAlignment = VAlign_Fill;
};

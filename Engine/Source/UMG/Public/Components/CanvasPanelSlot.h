/*
 * Defines the layout of a canvas slot, made of anchors, offsets and alignment, with accessors on
 * UCanvasPanelSlot. Position and size are both read from the offset margin: Left and Top give the
 * position, and Right and Bottom give the size. The inline setters store values exactly as given,
 * with no clamping or checks.
 */
#pragma once

#include "Components/PanelSlot.h"

/** Anchor points of a canvas slot, each 0..1 of the canvas. */
struct FAnchors
{
	DECLARE_STRUCT(FAnchors)

	FVector2D Minimum = FVector2D(0.0, 0.0);
	/* Both anchor points default to (0,0), so they coincide at the canvas origin. */
	FVector2D Maximum = FVector2D(0.0, 0.0);

	FAnchors() = default;
	FAnchors(float MinX, float MinY, float MaxX, float MaxY) : Minimum(MinX, MinY), Maximum(MaxX, MaxY) {}
	/* Vectors are compared exactly, with no tolerance. */
	bool operator==(const FAnchors& Other) const { return Minimum == Other.Minimum && Maximum == Other.Maximum; }
};

/** A canvas slot's layout: offsets (position and size, or margins where the anchors stretch), anchors and pivot. */
struct FAnchorData
{
	DECLARE_STRUCT(FAnchorData)

	FMargin Offsets = FMargin(0.0f, 0.0f, 100.0f, 30.0f);
	FAnchors Anchors;
	FVector2D Alignment = FVector2D(0.0, 0.0);

	bool operator==(const FAnchorData& Other) const { return Offsets == Other.Offsets && Anchors == Other.Anchors && Alignment == Other.Alignment; }
};

class UCanvasPanelSlot : public UPanelSlot
{
	DECLARE_CLASS(UCanvasPanelSlot, UPanelSlot)
public:
	UCanvasPanelSlot() = default;

	FAnchorData LayoutData;
	bool bAutoSize = false;
	int32 ZOrder = 0;

	void SetLayout(const FAnchorData& InLayoutData) { LayoutData = InLayoutData; }
	FAnchorData GetLayout() const { return LayoutData; }
	void SetPosition(FVector2D InPosition);
	FVector2D GetPosition() const { return FVector2D(LayoutData.Offsets.Left, LayoutData.Offsets.Top); }
	void SetSize(FVector2D InSize);
	/* This reads Right and Bottom as a size even when the anchors stretch, in which case those
	   fields hold margins. */
	FVector2D GetSize() const { return FVector2D(LayoutData.Offsets.Right, LayoutData.Offsets.Bottom); }
	void SetOffsets(FMargin InOffset) { LayoutData.Offsets = InOffset; }
	FMargin GetOffsets() const { return LayoutData.Offsets; }
	void SetAnchors(FAnchors InAnchors) { LayoutData.Anchors = InAnchors; }
	FAnchors GetAnchors() const { return LayoutData.Anchors; }
	void SetAlignment(FVector2D InAlignment) { LayoutData.Alignment = InAlignment; }
	FVector2D GetAlignment() const { return LayoutData.Alignment; }
	void SetAutoSize(bool InbAutoSize) { bAutoSize = InbAutoSize; }
	bool GetAutoSize() const { return bAutoSize; }
	void SetZOrder(int32 InZOrder) { ZOrder = InZOrder; }
	int32 GetZOrder() const { return ZOrder; }
};

#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"
#include "Math/Vector2D.h"

struct FSlateBrush;

/** Effects a draw element is drawn with. */
enum class ESlateDrawEffect : uint8
{
	None = 0,
	NoBlending = 1 << 0,
	PreMultipliedAlpha = 1 << 1,
	NoGamma = 1 << 2,
	InvertAlpha = 1 << 3,
	NoPixelSnapping = 1 << 4,
	DisabledEffect = 1 << 5,
	IgnoreTextureAlpha = 1 << 6,
	ReverseGamma = 1 << 7,
};

/** Where an element goes: an offset from the painting widget's top-left corner and a size, in its local space. */
struct FPaintGeometry
{
	FVector2D LocalSize;
	FVector2D Offset;
	FVector2D Size;
};

/** What one draw call asked for. Nothing is rasterised headless; the list is what tests read. */
struct FSlateDrawElementRecord
{
	enum class EKind : uint8
	{
		Box,
	};

	EKind Kind = EKind::Box;
	/** The local size of the geometry of the widget that painted it. */
	FVector2D LocalSize;
	FVector2D Offset;
	FVector2D Size;
	const FSlateBrush* Brush = nullptr;
	FLinearColor Tint;
	int32 Layer = 0;
	ESlateDrawEffect Effects = ESlateDrawEffect::None;
};

/** The elements painted into one window in one frame, in paint order. */
class FSlateWindowElementList
{
public:
	const TArray<FSlateDrawElementRecord>& GetElements() const { return Elements; }
	void Add(const FSlateDrawElementRecord& Element) { Elements.Add(Element); }
	void Reset() { Elements.Reset(); }

private:
	TArray<FSlateDrawElementRecord> Elements;
};

class FSlateDrawElement
{
public:
	static void MakeBox(FSlateWindowElementList& ElementList, uint32 InLayer, const FPaintGeometry& PaintGeometry, const FSlateBrush* InBrush,
		ESlateDrawEffect InDrawEffects = ESlateDrawEffect::None, const FLinearColor& InTint = FLinearColor::White);
};

/** The culling rectangle of a paint pass. */
struct FSlateRect
{
	float Left = 0.0f;
	float Top = 0.0f;
	float Right = 0.0f;
	float Bottom = 0.0f;
};

/** Arguments a paint pass hands down; nothing is needed from them headless. */
class FPaintArgs
{
};

/** The inherited colour and opacity of a paint pass. */
class FWidgetStyle
{
};

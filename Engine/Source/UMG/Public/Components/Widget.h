#pragma once

#include "CoreMinimal.h"
#include "Internationalization/Text.h"
#include "Layout/Margin.h"
#include "Styling/SlateColor.h"
#include "Math/Vector2D.h"
#include "Types/SlateEnums.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"

class UPanelSlot;
class UPanelWidget;

/** Whether a widget is drawn and takes hits. */
enum class ESlateVisibility : uint8
{
	Visible,
	Collapsed,
	Hidden,
	HitTestInvisible,
	SelfHitTestInvisible,
};
DECLARE_ENUM(ESlateVisibility)
DECLARE_ENUM(EHorizontalAlignment)
DECLARE_ENUM(EVerticalAlignment)

template <> struct TBaseStructure<FMargin> { static UScriptStruct* Get(); };
DECLARE_ENUM(ESlateColorStylingMode)
template <> struct TBaseStructure<FSlateColor> { static UScriptStruct* Get(); };

/** The base of widgets and slots. */
class UVisual : public UObject
{
	DECLARE_CLASS(UVisual, UObject)
public:
	UVisual() = default;
};

/** A piece of user interface; it sits in its parent panel through its Slot. */
class UWidget : public UVisual
{
	DECLARE_CLASS(UWidget, UVisual)
public:
	UWidget() = default;

	/** The slot of the panel that holds this widget; null for a root or unattached widget. */
	UPanelSlot* Slot = nullptr;
	/** Exposed to the Blueprint's graphs as a member variable of the widget's class. */
	bool bIsVariable = true;
	ESlateVisibility Visibility = ESlateVisibility::Visible;
	bool bIsEnabled = true;
	FText ToolTipText;
	float RenderOpacity = 1.0f;
	/** The name the designer shows (editor only). */
	FString DisplayLabel;

	UPanelWidget* GetParent() const;
	/** Leaves the parent panel; false when the widget had none. */
	bool RemoveFromParent();
	void SetDisplayLabel(const FString& InDisplayLabel) { DisplayLabel = InDisplayLabel; }
	const FString& GetDisplayLabel() const { return DisplayLabel; }
	/** Pushes the reflected values to what the widget shows; call after properties changed from outside. */
	virtual void SynchronizeProperties() {}
};

#pragma once

#include "CoreMinimal.h"
#include "Layout/Geometry.h"
#include "Layout/Margin.h"
#include "Misc/Attribute.h"
#include "Types/SlateEnums.h"

struct FSlateBaseNamedArgs;

/**
 * A node of the retained widget tree. Nothing is drawn: a widget keeps its properties so that code
 * and tests can read them, walk the tree and drive the widget's events.
 */
class SWidget : public TSharedFromThis<SWidget>
{
public:
	SWidget() = default;
	virtual ~SWidget() = default;
	SWidget(const SWidget&) = delete;
	SWidget& operator=(const SWidget&) = delete;

	/** The class name the widget was made with ("SButton"). */
	FName GetType() const;
	FString GetTypeAsString() const;

	FName GetTag() const { return Tag; }
	void SetTag(FName InTag) { Tag = InTag; }

	/** Direct children in order (slots without content are skipped). */
	virtual void GetChildWidgets(TArray<TSharedRef<SWidget>>& OutChildren) const;
	TSharedPtr<SWidget> GetParentWidget() const { return ParentWidget.Pin(); }

	EVisibility GetVisibility() const { return Visibility.Get(); }
	virtual void SetVisibility(TAttribute<EVisibility> InVisibility) { Visibility = InVisibility; }

	/** The widget's own enabled state. */
	bool IsEnabled() const { return EnabledState.Get(); }
	void SetEnabled(TAttribute<bool> InEnabledState) { EnabledState = InEnabledState; }
	/** Enabled itself and in every ancestor, as a user would find it. */
	bool IsInteractable() const;

	FText GetToolTipText() const { return ToolTipText.Get(FText::GetEmpty()); }
	void SetToolTipText(const TAttribute<FText>& InToolTipText) { ToolTipText = InToolTipText; }

	/** Called every frame for widgets that are shown. */
	virtual void Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime);

	/**
	 * Paints the widget into the element list at LayerId and returns the highest layer it used.
	 * Headless, a child is given its parent's geometry: nothing is laid out.
	 */
	int32 Paint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
		int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const;

	/** The text the widget shows itself (a label, a text box's content); empty for most widgets. */
	virtual FString GetReadableText() const { return FString(); }

	// Called by SNew/SAssignNew before the widget's Construct.
	void SWidgetConstruct(const TCHAR* InWidgetType, const FSlateBaseNamedArgs& Args);
	/** Makes this widget the parent of a child (the shared null widget has no parent). */
	void AdoptChild(const TSharedRef<SWidget>& Child);

protected:
	/** Paints the visible children at LayerId; widgets that draw something of their own override it. */
	virtual int32 OnPaint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
		int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const;

private:
	const TCHAR* WidgetType = TEXT("SWidget");
	FName Tag;
	TWeakPtr<SWidget> ParentWidget;
	TAttribute<EVisibility> Visibility = EVisibility::Visible;
	TAttribute<bool> EnabledState = true;
	TAttribute<FText> ToolTipText;
};

/** The shared empty widget, content of every slot not given one. */
class SNullWidget
{
public:
	static const TSharedRef<SWidget> NullWidget;
};

/** A slot holding one widget with padding and alignment (the content of borders, buttons, windows). */
class FSingleWidgetSlot
{
public:
	explicit FSingleWidgetSlot(SWidget* InOwner)
		: Owner(InOwner)
	{
	}

	FSingleWidgetSlot& operator[](const TSharedRef<SWidget>& InWidget);
	void AttachWidget(const TSharedRef<SWidget>& InWidget) { (*this)[InWidget]; }
	FSingleWidgetSlot& Padding(const FMargin& InPadding) { SlotPadding = InPadding; return *this; }
	FSingleWidgetSlot& Padding(float Horizontal, float Vertical) { return Padding(FMargin(Horizontal, Vertical)); }
	FSingleWidgetSlot& Padding(float Left, float Top, float Right, float Bottom) { return Padding(FMargin(Left, Top, Right, Bottom)); }
	FSingleWidgetSlot& HAlign(EHorizontalAlignment InAlignment) { HorizontalAlignment = InAlignment; return *this; }
	FSingleWidgetSlot& VAlign(EVerticalAlignment InAlignment) { VerticalAlignment = InAlignment; return *this; }

	const TSharedRef<SWidget>& GetWidget() const { return Widget; }
	const FMargin& GetPadding() const { return SlotPadding; }
	EHorizontalAlignment GetHorizontalAlignment() const { return HorizontalAlignment; }
	EVerticalAlignment GetVerticalAlignment() const { return VerticalAlignment; }

private:
	SWidget* Owner;
	TSharedRef<SWidget> Widget = SNullWidget::NullWidget;
	FMargin SlotPadding;
	EHorizontalAlignment HorizontalAlignment = HAlign_Fill;
	EVerticalAlignment VerticalAlignment = VAlign_Fill;
};

/** A slot of a box, overlay or scroll box: content, size rule, padding and alignment. */
class FSlateLayoutSlot
{
public:
	enum class ESizeRule : uint8
	{
		Auto,
		Fill,
	};

	FSlateLayoutSlot& AutoHeight() { SizeRule = ESizeRule::Auto; return *this; }
	FSlateLayoutSlot& AutoWidth() { SizeRule = ESizeRule::Auto; return *this; }
	FSlateLayoutSlot& FillHeight(float InValue) { SizeRule = ESizeRule::Fill; SizeValue = InValue; return *this; }
	FSlateLayoutSlot& FillWidth(float InValue) { SizeRule = ESizeRule::Fill; SizeValue = InValue; return *this; }
	FSlateLayoutSlot& MaxHeight(float InValue) { MaxSize = InValue; return *this; }
	FSlateLayoutSlot& MaxWidth(float InValue) { MaxSize = InValue; return *this; }
	FSlateLayoutSlot& Padding(const FMargin& InPadding) { SlotPadding = InPadding; return *this; }
	FSlateLayoutSlot& Padding(float Horizontal, float Vertical) { return Padding(FMargin(Horizontal, Vertical)); }
	FSlateLayoutSlot& Padding(float Left, float Top, float Right, float Bottom) { return Padding(FMargin(Left, Top, Right, Bottom)); }
	FSlateLayoutSlot& HAlign(EHorizontalAlignment InAlignment) { HorizontalAlignment = InAlignment; return *this; }
	FSlateLayoutSlot& VAlign(EVerticalAlignment InAlignment) { VerticalAlignment = InAlignment; return *this; }
	FSlateLayoutSlot& operator[](const TSharedRef<SWidget>& InWidget);

	const TSharedRef<SWidget>& GetWidget() const { return Widget; }
	ESizeRule GetSizeRule() const { return SizeRule; }
	float GetSizeValue() const { return SizeValue; }
	float GetMaxSize() const { return MaxSize; }
	const FMargin& GetPadding() const { return SlotPadding; }
	EHorizontalAlignment GetHorizontalAlignment() const { return HorizontalAlignment; }
	EVerticalAlignment GetVerticalAlignment() const { return VerticalAlignment; }

	/** Set by the panel the slot is added to. */
	void SetOwner(const TSharedPtr<SWidget>& InOwner);

private:
	TWeakPtr<SWidget> Owner;
	TSharedRef<SWidget> Widget = SNullWidget::NullWidget;
	ESizeRule SizeRule = ESizeRule::Fill;
	float SizeValue = 1.0f;
	float MaxSize = 0.0f;
	FMargin SlotPadding;
	EHorizontalAlignment HorizontalAlignment = HAlign_Fill;
	EVerticalAlignment VerticalAlignment = VAlign_Fill;
};

/*
 * Implements the base widget. Every widget is constructed from shared named arguments, and a slot
 * that adopts a child sets that child's parent link. The enabled check walks up the parent chain,
 * and painting walks the children returned by GetChildWidgets. Compound widgets report their
 * single child slot and panels report their slot list, in both cases skipping the shared null
 * widget. Drawing appends box records to an element list.
 */
#include "Widgets/SWidget.h"

#include "Framework/Application/SlateApplication.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"
#include "Widgets/SPanel.h"

const EVisibility EVisibility::Visible(EVisibility::VisibleValue);
const EVisibility EVisibility::Collapsed(EVisibility::CollapsedValue);
const EVisibility EVisibility::Hidden(EVisibility::HiddenValue);
const EVisibility EVisibility::HitTestInvisible(EVisibility::HitTestInvisibleValue);
const EVisibility EVisibility::SelfHitTestInvisible(EVisibility::SelfHitTestInvisibleValue);

// Value indexes the name table directly, so the names must stay in the order of the numeric
// values. Anything past the last name reads "Unknown".
const TCHAR* EVisibility::ToString() const
{
	static const TCHAR* const Names[] = {TEXT("Visible"), TEXT("Collapsed"), TEXT("Hidden"), TEXT("HitTestInvisible"), TEXT("SelfHitTestInvisible")};
	return Value < UE_ARRAY_COUNT(Names) ? Names[Value] : TEXT("Unknown");
}

namespace
{
	// A childless widget built with default named arguments. Its single shared instance fills
	// every empty slot.
	class SNullWidgetContent : public SWidget
	{
	public:
		SNullWidgetContent()
		{
			SWidgetConstruct(TEXT("SNullWidget"), FSlateBaseNamedArgs());
		}
	};
}

// Because there is one shared instance, an empty slot is detected by comparing against this
// reference.
const TSharedRef<SWidget> SNullWidget::NullWidget = MakeShared<SNullWidgetContent>();

FName SWidget::GetType() const
{
	return FName(WidgetType);
}

FString SWidget::GetTypeAsString() const
{
	return FString(WidgetType);
}

void SWidget::GetChildWidgets(TArray<TSharedRef<SWidget>>&) const
{
}

// False as soon as this widget or any ancestor is disabled. The walk ends at a widget whose parent
// is unset or already gone, and the shared pointer keeps each parent alive while it is checked.
bool SWidget::IsInteractable() const
{
	for (const SWidget* Widget = this; Widget != nullptr;)
	{
		if (!Widget->IsEnabled())
		{
			return false;
		}
		const TSharedPtr<SWidget> Parent = Widget->GetParentWidget();
		Widget = Parent.Get();
	}
	return true;
}

void SWidget::Tick(const FGeometry&, const double, const float)
{
}

// Passes down the parent's flag ANDed with this widget's own, so one disabled ancestor paints its
// whole subtree as disabled.
int32 SWidget::Paint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
	int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const
{
	return OnPaint(Args, AllottedGeometry, MyCullingRect, OutDrawElements, LayerId, InWidgetStyle, bParentEnabled && IsEnabled());
}

// Every visible child paints from the same LayerId and the same geometry, and the highest layer
// any of them used is returned. From LayerId 2, children reaching layers 3 and 5 give 5. With no
// visible child, LayerId comes back unchanged.
int32 SWidget::OnPaint(const FPaintArgs& Args, const FGeometry& AllottedGeometry, const FSlateRect& MyCullingRect, FSlateWindowElementList& OutDrawElements,
	int32 LayerId, const FWidgetStyle& InWidgetStyle, bool bParentEnabled) const
{
	TArray<TSharedRef<SWidget>> Children;
	GetChildWidgets(Children);
	int32 MaxLayer = LayerId;
	for (const TSharedRef<SWidget>& Child : Children)
	{
		if (Child->GetVisibility().IsVisible())
		{
			MaxLayer = FMath::Max(MaxLayer, Child->Paint(Args, AllottedGeometry, MyCullingRect, OutDrawElements, LayerId, InWidgetStyle, bParentEnabled));
		}
	}
	return MaxLayer;
}

// Records a box instead of drawing it. Only the brush pointer is stored, so the brush must outlive
// any use of the element list.
void FSlateDrawElement::MakeBox(FSlateWindowElementList& ElementList, uint32 InLayer, const FPaintGeometry& PaintGeometry, const FSlateBrush* InBrush,
	ESlateDrawEffect InDrawEffects, const FLinearColor& InTint)
{
	FSlateDrawElementRecord Element;
	Element.Kind = FSlateDrawElementRecord::EKind::Box;
	Element.LocalSize = PaintGeometry.LocalSize;
	Element.Offset = PaintGeometry.Offset;
	Element.Size = PaintGeometry.Size;
	Element.Brush = InBrush;
	Element.Tint = InTint;
	Element.Layer = (int32)InLayer;
	Element.Effects = InDrawEffects;
	ElementList.Add(Element);
}

// Called by each widget's construction with its type name. The literal is kept as given, and
// GetType and GetTypeAsString build their values from it on each call.
void SWidget::SWidgetConstruct(const TCHAR* InWidgetType, const FSlateBaseNamedArgs& Args)
{
	WidgetType = InWidgetType;
	Tag = Args._Tag;
	Visibility = Args._Visibility;
	EnabledState = Args._IsEnabled;
	ToolTipText = Args._ToolTipText;
}

// Points the child's parent link at this widget. The null widget is skipped because every empty
// slot shares it, so it must not take on an owner. AsShared requires this widget to already be
// owned by a shared pointer.
void SWidget::AdoptChild(const TSharedRef<SWidget>& Child)
{
	if (Child != SNullWidget::NullWidget)
	{
		Child->ParentWidget = AsShared();
	}
}

// Stores the widget and, when the slot knows its owner, makes that owner the widget's parent at
// once.
FSingleWidgetSlot& FSingleWidgetSlot::operator[](const TSharedRef<SWidget>& InWidget)
{
	Widget = InWidget;
	if (Owner != nullptr)
	{
		Owner->AdoptChild(InWidget);
	}
	return *this;
}

// The owner is held weakly. If it is unset or already gone, the widget gets no parent until
// SetOwner is called.
FSlateLayoutSlot& FSlateLayoutSlot::operator[](const TSharedRef<SWidget>& InWidget)
{
	Widget = InWidget;
	if (const TSharedPtr<SWidget> OwnerWidget = Owner.Pin())
	{
		OwnerWidget->AdoptChild(InWidget);
	}
	return *this;
}

// Adopts whatever widget the slot already holds, so a slot filled before it joined a panel still
// gets its parent set.
void FSlateLayoutSlot::SetOwner(const TSharedPtr<SWidget>& InOwner)
{
	Owner = InOwner;
	if (InOwner.IsValid())
	{
		InOwner->AdoptChild(Widget);
	}
}

void SCompoundWidget::GetChildWidgets(TArray<TSharedRef<SWidget>>& OutChildren) const
{
	if (ChildSlot.GetWidget() != SNullWidget::NullWidget)
	{
		OutChildren.Add(ChildSlot.GetWidget());
	}
}

void SPanel::GetChildWidgets(TArray<TSharedRef<SWidget>>& OutChildren) const
{
	for (const TSharedRef<FSlateLayoutSlot>& Slot : Slots)
	{
		if (Slot->GetWidget() != SNullWidget::NullWidget)
		{
			OutChildren.Add(Slot->GetWidget());
		}
	}
}

// Removes only the first slot holding that widget and returns its former index, or INDEX_NONE when
// no slot holds it. The removed widget's parent link is not cleared.
int32 SPanel::RemoveSlot(const TSharedRef<SWidget>& SlotWidget)
{
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		if (Slots[Index]->GetWidget() == SlotWidget)
		{
			Slots.RemoveAt(Index);
			return Index;
		}
	}
	return INDEX_NONE;
}

// Copies the slot into a new shared slot owned by this panel, so the caller's own slot object
// never gets an owner. The returned reference stays valid while the panel keeps the slot.
FSlateLayoutSlot& SPanel::AddSlotInternal(const FSlateLayoutSlot& InSlot)
{
	TSharedRef<FSlateLayoutSlot> NewSlot = MakeShared<FSlateLayoutSlot>(InSlot);
	NewSlot->SetOwner(AsShared());
	Slots.Add(NewSlot);
	return *NewSlot;
}

// Slots are added in array order, which is also the order in which children are reported and
// painted.
void SPanel::AddSlots(const TArray<FSlateLayoutSlot>& InSlots)
{
	for (const FSlateLayoutSlot& Slot : InSlots)
	{
		AddSlotInternal(Slot);
	}
}

/*
 * Serializes a Widget Blueprint's tree into JSON for reading. BuildWidgetTreeJson writes the root
 * recursively through WidgetToJson, which calls SlotToJson to add each widget's layout slot. The
 * layout keys come from the first matching cast among canvas, horizontal box, vertical box, grid,
 * overlay and border slots; any other slot class reports only its class name. A second walk over
 * the tree maps named slots to their content, counts the widgets, and reports those not reachable
 * from the root as orphans. WidgetChangeToJson gives a flat form of one widget, with its parent's
 * name and a child count in place of children.
 */
#include "SorvanixWidgetJson.h"

#include "Blueprint/WidgetTree.h"
#include "Components/BorderSlot.h"
#include "Components/CanvasPanelSlot.h"
#include "Components/GridSlot.h"
#include "Components/HorizontalBoxSlot.h"
#include "Components/NamedSlot.h"
#include "Components/OverlaySlot.h"
#include "Components/TextBlock.h"
#include "Components/VerticalBoxSlot.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Shell/SorvanixValueText.h"
#include "Templates/Casts.h"
#include "WidgetBlueprint.h"

namespace
{
	using namespace SorvanixWidgetJson;

	// The order is left, top, right, bottom, and each value passes through ForJson before becoming
	// a JSON number.
	TArray<TSharedPtr<FJsonValue>> MarginToJsonArray(const FMargin& Margin)
	{
		return Vector4ToJsonArray(SorvanixValueText::ForJson(Margin.Left), SorvanixValueText::ForJson(Margin.Top), SorvanixValueText::ForJson(Margin.Right), SorvanixValueText::ForJson(Margin.Bottom));
	}

	void WritePadding(FJsonObject& Out, const TPaddedSlot<UPanelSlot>* Slot)
	{
		Out.SetArrayField(TEXT("padding"), MarginToJsonArray(Slot->Padding));
	}

	void WriteAlignments(FJsonObject& Out, EHorizontalAlignment H, EVerticalAlignment V)
	{
		Out.SetStringField(TEXT("h_align"), HorizontalAlignmentToString(H));
		Out.SetStringField(TEXT("v_align"), VerticalAlignmentToString(V));
	}

	void WriteCanvasSlot(FJsonObject& Out, const UCanvasPanelSlot* Slot)
	{
		const FAnchorData& Layout = Slot->LayoutData;
		// Canvas offsets are split: Left and Top report as "position", Right and Bottom as "size".
		// Anchors and alignment are written without ForJson.
		Out.SetArrayField(TEXT("position"), Vector2DToJsonArray(SorvanixValueText::ForJson(Layout.Offsets.Left), SorvanixValueText::ForJson(Layout.Offsets.Top)));
		Out.SetArrayField(TEXT("size"), Vector2DToJsonArray(SorvanixValueText::ForJson(Layout.Offsets.Right), SorvanixValueText::ForJson(Layout.Offsets.Bottom)));
		Out.SetArrayField(TEXT("anchors"), Vector4ToJsonArray(Layout.Anchors.Minimum.X, Layout.Anchors.Minimum.Y, Layout.Anchors.Maximum.X, Layout.Anchors.Maximum.Y));
		Out.SetArrayField(TEXT("alignment"), Vector2DToJsonArray(Layout.Alignment.X, Layout.Alignment.Y));
		Out.SetBoolField(TEXT("auto_size"), Slot->bAutoSize);
		Out.SetNumberField(TEXT("z_order"), Slot->ZOrder);
	}

	// Shared by horizontal and vertical box slots, which have the same member names. "size_rule"
	// is "Fill" only for ESlateSizeRule::Fill and "Auto" for every other rule, while "fill" holds
	// Size.Value either way.
	template <typename TBoxSlot>
	void WriteBoxSlot(FJsonObject& Out, const TBoxSlot* Slot)
	{
		WritePadding(Out, Slot);
		Out.SetStringField(TEXT("size_rule"), Slot->Size.SizeRule == ESlateSizeRule::Fill ? TEXT("Fill") : TEXT("Auto"));
		Out.SetNumberField(TEXT("fill"), SorvanixValueText::ForJson(Slot->Size.Value));
		WriteAlignments(Out, Slot->HorizontalAlignment, Slot->VerticalAlignment);
	}

	void WriteGridSlot(FJsonObject& Out, const UGridSlot* Slot)
	{
		Out.SetNumberField(TEXT("row"), Slot->Row);
		Out.SetNumberField(TEXT("column"), Slot->Column);
		Out.SetNumberField(TEXT("row_span"), Slot->RowSpan);
		Out.SetNumberField(TEXT("column_span"), Slot->ColumnSpan);
	}

	// Overlay and border slots both pass in as TPaddedSlot<UPanelSlot> and report only padding and
	// alignments.
	void WriteLayeredSlot(FJsonObject& Out, const TPaddedSlot<UPanelSlot>* Slot)
	{
		WritePadding(Out, Slot);
		WriteAlignments(Out, Slot->HorizontalAlignment, Slot->VerticalAlignment);
	}

	FString ParentClassName(const UWidgetBlueprint* WidgetBlueprint)
	{
		return WidgetBlueprint->ParentClass ? WidgetBlueprint->ParentClass->GetName() : FString();
	}
}

namespace SorvanixWidgetJson
{
	FString GetObjectClassName(const UObject* Object)
	{
		return Object ? Object->GetClass()->GetName() : FString();
	}

	FString HorizontalAlignmentToString(EHorizontalAlignment Alignment)
	{
		// Any value other than the three named ones, HAlign_Fill included, prints "Fill". The
		// vertical version below works the same way.
		switch (Alignment)
		{
		case HAlign_Left: return TEXT("Left");
		case HAlign_Center: return TEXT("Center");
		case HAlign_Right: return TEXT("Right");
		default: return TEXT("Fill");
		}
	}

	FString VerticalAlignmentToString(EVerticalAlignment Alignment)
	{
		switch (Alignment)
		{
		case VAlign_Top: return TEXT("Top");
		case VAlign_Center: return TEXT("Center");
		case VAlign_Bottom: return TEXT("Bottom");
		default: return TEXT("Fill");
		}
	}

	TArray<TSharedPtr<FJsonValue>> Vector2DToJsonArray(double X, double Y)
	{
		return {MakeShared<FJsonValueNumber>(X), MakeShared<FJsonValueNumber>(Y)};
	}

	TArray<TSharedPtr<FJsonValue>> Vector4ToJsonArray(double A, double B, double C, double D)
	{
		return {MakeShared<FJsonValueNumber>(A), MakeShared<FJsonValueNumber>(B), MakeShared<FJsonValueNumber>(C), MakeShared<FJsonValueNumber>(D)};
	}

	TSharedPtr<FJsonObject> SlotToJson(const UPanelSlot* Slot)
	{
		// A null slot yields null, so callers can leave out the "slot" key.
		if (Slot == nullptr)
		{
			return nullptr;
		}
		TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("class"), GetObjectClassName(Slot));
		// Casts are tried in this order, and only the first match writes layout keys.
		if (const UCanvasPanelSlot* Canvas = Cast<UCanvasPanelSlot>(Slot))
		{
			WriteCanvasSlot(*Out, Canvas);
		}
		else if (const UHorizontalBoxSlot* Horizontal = Cast<UHorizontalBoxSlot>(Slot))
		{
			WriteBoxSlot(*Out, Horizontal);
		}
		else if (const UVerticalBoxSlot* Vertical = Cast<UVerticalBoxSlot>(Slot))
		{
			WriteBoxSlot(*Out, Vertical);
		}
		else if (const UGridSlot* Grid = Cast<UGridSlot>(Slot))
		{
			WriteGridSlot(*Out, Grid);
		}
		else if (const UOverlaySlot* Overlay = Cast<UOverlaySlot>(Slot))
		{
			WriteLayeredSlot(*Out, Overlay);
		}
		else if (const UBorderSlot* Border = Cast<UBorderSlot>(Slot))
		{
			WriteLayeredSlot(*Out, Border);
		}
		return Out;
	}

	TSharedPtr<FJsonObject> WidgetToJson(const UWidget* Widget)
	{
		TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		// Null gives an empty object rather than null, so every child entry stays a JSON object.
		if (Widget == nullptr)
		{
			return Out;
		}
		Out->SetStringField(TEXT("name"), Widget->GetName());
		Out->SetStringField(TEXT("class"), GetObjectClassName(Widget));
		Out->SetBoolField(TEXT("is_variable"), Widget->bIsVariable);
		if (TSharedPtr<FJsonObject> Slot = SlotToJson(Widget->Slot))
		{
			Out->SetObjectField(TEXT("slot"), Slot);
		}
		if (const UTextBlock* Text = Cast<UTextBlock>(Widget))
		{
			Out->SetStringField(TEXT("text"), Text->GetText().ToString());
		}
		if (const UPanelWidget* Panel = Cast<UPanelWidget>(Widget))
		{
			TArray<TSharedPtr<FJsonValue>> Children;
			// Null children are skipped, so "children" can hold fewer entries than
			// GetChildrenCount. A panel with no children still gets an empty array.
			for (int32 Index = 0; Index < Panel->GetChildrenCount(); ++Index)
			{
				if (const UWidget* Child = Panel->GetChildAt(Index))
				{
					Children.Add(MakeShared<FJsonValueObject>(WidgetToJson(Child)));
				}
			}
			Out->SetArrayField(TEXT("children"), Children);
		}
		return Out;
	}

	// Widget must not be null, because it is dereferenced at once.
	TSharedPtr<FJsonObject> WidgetChangeToJson(const UWidget* Widget)
	{
		TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("name"), Widget->GetName());
		Out->SetStringField(TEXT("class"), GetObjectClassName(Widget));
		Out->SetBoolField(TEXT("is_variable"), Widget->bIsVariable);
		// "parent" is left out for a widget that has no parent panel.
		if (const UPanelWidget* Parent = Widget->GetParent())
		{
			Out->SetStringField(TEXT("parent"), Parent->GetName());
		}
		if (TSharedPtr<FJsonObject> Slot = SlotToJson(Widget->Slot))
		{
			Out->SetObjectField(TEXT("slot"), Slot);
		}
		if (const UTextBlock* Text = Cast<UTextBlock>(Widget))
		{
			Out->SetStringField(TEXT("text"), Text->GetText().ToString());
		}
		if (const UPanelWidget* Panel = Cast<UPanelWidget>(Widget))
		{
			Out->SetNumberField(TEXT("child_count"), Panel->GetChildrenCount());
		}
		return Out;
	}

	void CollectReachableWidgets(const UWidget* Widget, TSet<const UWidget*>& Reachable)
	{
		// Reachable doubles as the visited set, so a widget met twice is walked only once.
		if (Widget == nullptr || Reachable.Contains(Widget))
		{
			return;
		}
		Reachable.Add(Widget);
		if (const UPanelWidget* Panel = Cast<UPanelWidget>(Widget))
		{
			for (int32 Index = 0; Index < Panel->GetChildrenCount(); ++Index)
			{
				CollectReachableWidgets(Panel->GetChildAt(Index), Reachable);
			}
		}
	}

	TSharedPtr<FJsonObject> BuildWidgetTreeJson(const UWidgetBlueprint* WidgetBlueprint)
	{
		TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("widget"), WidgetBlueprint->GetPathName());
		Out->SetStringField(TEXT("parent_class"), ParentClassName(WidgetBlueprint));
		const UWidgetTree* Tree = WidgetBlueprint->WidgetTree;
		TSet<const UWidget*> Reachable;
		// With no tree or no root, "root" is JSON null and Reachable stays empty, so every widget
		// the tree still walks is reported as orphaned.
		if (Tree && Tree->RootWidget)
		{
			Out->SetObjectField(TEXT("root"), WidgetToJson(Tree->RootWidget));
			CollectReachableWidgets(Tree->RootWidget, Reachable);
		}
		else
		{
			Out->SetField(TEXT("root"), MakeShared<FJsonValueNull>());
		}
		TSharedPtr<FJsonObject> NamedSlots = MakeShared<FJsonObject>();
		int32 Count = 0;
		TArray<TSharedPtr<FJsonValue>> Orphans;
		if (Tree)
		{
			// The first walk counts widgets and maps each named slot's name to its first child's
			// name, or to an empty string when the slot holds nothing.
			Tree->ForEachWidget([&](UWidget* Widget)
			{
				++Count;
				if (const UNamedSlot* Named = Cast<UNamedSlot>(Widget))
				{
					const UWidget* Content = Named->GetChildAt(0);
					NamedSlots->SetStringField(Named->GetName(), Content ? Content->GetName() : FString());
				}
			});
			// Runs after Reachable is complete. Any widget this walk yields that the panel walk
			// from the root did not reach is listed, written with its own subtree.
			Tree->ForEachWidget([&](UWidget* Widget)
			{
				if (Widget != Tree->RootWidget && !Reachable.Contains(Widget))
				{
					Orphans.Add(MakeShared<FJsonValueObject>(WidgetToJson(Widget)));
				}
			});
		}
		Out->SetObjectField(TEXT("named_slots"), NamedSlots);
		Out->SetNumberField(TEXT("widget_count"), Count);
		// "orphaned" is left out entirely when there are none, unlike "named_slots", which is
		// always present.
		if (Orphans.Num() > 0)
		{
			Out->SetArrayField(TEXT("orphaned"), Orphans);
		}
		return Out;
	}
}

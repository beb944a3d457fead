#pragma once

#include "CoreMinimal.h"
#include "Types/SlateEnums.h"

class FJsonObject;
class FJsonValue;
class UObject;
class UPanelSlot;
class UWidget;
class UWidgetBlueprint;

/** The widget tree as the model reads it: describe_widget's data and edit_widget's "tree". Read-only. */
namespace SorvanixWidgetJson
{
	/** "widget", "parent_class", "root", "named_slots", "widget_count" and, when any, "orphaned". */
	TSharedPtr<FJsonObject> BuildWidgetTreeJson(const UWidgetBlueprint* WidgetBlueprint);
	/** One widget with its slot, text and children, recursively; an empty object for null. */
	TSharedPtr<FJsonObject> WidgetToJson(const UWidget* Widget);
	/**
	 * One widget as an edit left it, without its descendants: the keys of WidgetToJson, "parent" (the
	 * panel holding it) in place of its place in the tree, and "child_count" in place of "children".
	 */
	TSharedPtr<FJsonObject> WidgetChangeToJson(const UWidget* Widget);
	/** The slot's class and the layout keys of the first of the six known slot classes it is; null for null. */
	TSharedPtr<FJsonObject> SlotToJson(const UPanelSlot* Slot);
	/** The class name without its type prefix; empty for null. */
	FString GetObjectClassName(const UObject* Object);
	FString HorizontalAlignmentToString(EHorizontalAlignment Alignment);
	FString VerticalAlignmentToString(EVerticalAlignment Alignment);
	TArray<TSharedPtr<FJsonValue>> Vector2DToJsonArray(double X, double Y);
	TArray<TSharedPtr<FJsonValue>> Vector4ToJsonArray(double A, double B, double C, double D);
	/** Adds Widget and its panel descendants to Reachable. */
	void CollectReachableWidgets(const UWidget* Widget, TSet<const UWidget*>& Reachable);
}

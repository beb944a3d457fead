#pragma once

#include "CoreMinimal.h"
#include "Containers/Set.h"

class UWidget;
class UWidgetBlueprint;
class UObject;
class UClass;

enum class EDeleteWidgetWarningType : uint8
{
	WarnAndAskUser,
	DeleteSilently,
};

enum class EReplaceWidgetNamingMethod : uint8
{
	/** Keeps the old widget's name (and so the graph references to it). */
	MaintainNameAndReferences,
	MaintainNameAndReferencesForUnmatchingClass,
	UseNewGeneratedName,
};

/** The designer's edits of a Widget Blueprint's tree. Game thread only; callers open the transaction. */
class FWidgetBlueprintEditorUtils
{
public:
	/** Takes the widgets and everything below them out of the tree and the Blueprint's bindings. */
	static void DeleteWidgets(UWidgetBlueprint* Blueprint, const TSet<UWidget*>& Widgets, EDeleteWidgetWarningType WarningType);
	/**
	 * Puts a widget of NewClass in each widget's place under the same parent, moving the children
	 * across. A widget whose children the new class cannot hold is left as it is; returns the
	 * replacements made.
	 */
	static TArray<UWidget*> ReplaceWidgets(UWidgetBlueprint* Blueprint, const TSet<UWidget*>& Widgets, UClass* NewClass, EReplaceWidgetNamingMethod NamingMethod);
	/** True when a widget of NewClass could hold Widget's children. */
	static bool CanReplaceWidgetClass(const UWidget* Widget, const UClass* NewClass);
	/**
	 * Imports each text into the same-named property. Reports nothing back, as the engine's does: a
	 * text the property cannot take (or an unknown property) leaves the value as it was.
	 */
	static void ImportPropertiesFromText(UObject* Object, const TMap<FName, FString>& Properties);
	/** The properties' current values as text. */
	static void ExportPropertiesToText(UObject* Object, TMap<FName, FString>& ExportedProperties);
};

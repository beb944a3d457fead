#pragma once

#include "CoreMinimal.h"
#include "Toolkits/AssetEditorToolkit.h"
#include "UObject/GCObject.h"

class FBlueprintEditorApplicationMode;
class UBlueprint;
class UEdGraph;
class SGraphPanel;

/**
 * An open Blueprint editor: the Blueprint, its modes (each with its tabs and layout), the mode in
 * front and the graph that has the focus.
 */
class FBlueprintEditor : public FAssetEditorToolkit, public FGCObject
{
public:
	FBlueprintEditor();
	virtual ~FBlueprintEditor() override;

	/**
	 * Opens the editor's window on the Blueprint, builds the modes in the given order (the first one
	 * opens) and lays out its tabs.
	 */
	void InitBlueprintEditor(UBlueprint* InBlueprint, const TArray<FName>& InModeNames);

	virtual FName GetToolkitFName() const override { return FName(TEXT("BlueprintEditor")); }
	virtual void AddReferencedObjects(FReferenceCollector& Collector) override;
	virtual FString GetReferencerName() const override { return TEXT("FBlueprintEditor"); }
	virtual bool IsBlueprintEditor() const override { return true; }

	UBlueprint* GetBlueprintObj() const { return Blueprint; }
	/** The graph of the graph-editor tab last focused; null when no graph is open. */
	UEdGraph* GetFocusedGraph() const { return FocusedGraph; }
	/** The graph the user brought to the front; its graph panel replaces the one shown before. */
	void SetFocusedGraph(UEdGraph* InGraph);
	/** The panel of the focused graph; null while no graph is open. */
	TSharedPtr<SGraphPanel> GetGraphPanel() const { return GraphPanel; }

	FName GetCurrentMode() const { return CurrentModeName; }
	/** Closes the tabs of the mode in front and opens the named mode's layout; false for an unknown mode. */
	bool SetCurrentMode(FName NewMode);
	TArray<FName> GetModeNames() const;

private:
	UBlueprint* Blueprint = nullptr;
	UEdGraph* FocusedGraph = nullptr;
	TSharedPtr<SGraphPanel> GraphPanel;
	TArray<TSharedRef<FBlueprintEditorApplicationMode>> Modes;
	FName CurrentModeName;
};

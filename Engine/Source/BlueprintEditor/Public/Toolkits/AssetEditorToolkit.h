#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UICommandList.h"
#include "Framework/Docking/TabManager.h"

class SDockTab;
struct FToolMenuContext;

/**
 * An open asset editor: the tab manager of its window (its own tabs live
 * there, not in the global tab manager) and the command list its key chords and toolbar run through.
 */
class FAssetEditorToolkit : public TSharedFromThis<FAssetEditorToolkit>
{
public:
	FAssetEditorToolkit();
	virtual ~FAssetEditorToolkit();

	/** "BlueprintEditor", "MaterialEditor", ... */
	virtual FName GetToolkitFName() const = 0;
	virtual bool IsBlueprintEditor() const { return false; }

	const TSharedRef<FUICommandList>& GetToolkitCommands() const { return ToolkitCommands; }
	TSharedPtr<FTabManager> GetTabManager() const { return TabManager; }

	/** The context a toolbar of this editor is shown with: its command list and a menu context object pointing back here. */
	void InitToolMenuContext(FToolMenuContext& MenuContext);

protected:
	/** Opens the editor's window (a major tab) with a tab manager of its own. */
	void InitAssetEditor();

	TSharedRef<FUICommandList> ToolkitCommands;
	TSharedPtr<SDockTab> HostTab;
	TSharedPtr<FTabManager> TabManager;
};

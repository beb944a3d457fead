#pragma once

#include "CoreMinimal.h"
#include "Textures/SlateIcon.h"
#include "WorkflowOrientedApp/WorkflowTabFactory.h"

class FBlueprintEditor;

namespace SorvanixEditorIntegration
{
	/** The chat tab's id, shared by the nomad tab, the Blueprint-editor tab and every open action. */
	extern const FName PanelTabId;

	/** The toolbar and tab icon of the plugin's style set. */
	FSlateIcon GetIcon();
}

/** The chat tab inside a Blueprint editor: one per editor, in the Details tab's stack. */
class FSorvanixTabFactory : public FWorkflowTabFactory
{
public:
	explicit FSorvanixTabFactory(const TSharedPtr<FBlueprintEditor>& InBlueprintEditor);
	virtual ~FSorvanixTabFactory() override;

	/** Spawns the tab and remembers it as the module's chat tab. */
	virtual TSharedRef<SDockTab> SpawnTab(const FWorkflowTabSpawnInfo& Info) const override;
	virtual TSharedRef<SWidget> CreateTabBody(const FWorkflowTabSpawnInfo& Info) const override;
};

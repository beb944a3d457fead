#pragma once

#include "CoreMinimal.h"
#include "Framework/Docking/TabManager.h"
#include "WorkflowOrientedApp/LayoutExtender.h"
#include "WorkflowOrientedApp/WorkflowTabFactory.h"

class FBlueprintEditor;

/** Names of the Blueprint editor's modes. */
struct FBlueprintEditorApplicationModes
{
	static const FName StandardBlueprintEditorMode;
	static const FName BlueprintDefaultsMode;
	static const FName BlueprintComponentsMode;
};

/**
 * One mode of a Blueprint editor: the tabs it can spawn and the layout it opens with. Built when the
 * editor opens; the Blueprint editor module's listeners add their tab factories and layout
 * extensions then.
 */
class FBlueprintEditorApplicationMode
{
public:
	FBlueprintEditorApplicationMode(const TSharedRef<FBlueprintEditor>& InBlueprintEditor, FName InModeName);

	FName GetModeName() const { return ModeName; }
	const FWorkflowAllowedTabSet& GetTabFactories() const { return TabFactories; }
	TSharedRef<FTabManager::FLayout> GetTabLayout() const { return TabLayout; }

	/** Registers every tab factory of the mode with the tab manager. */
	void RegisterTabFactories(const TSharedRef<FTabManager>& InTabManager) const;

private:
	FName ModeName;
	FWorkflowAllowedTabSet TabFactories;
	TSharedRef<FTabManager::FLayout> TabLayout;
};

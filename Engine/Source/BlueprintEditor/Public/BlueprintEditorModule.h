#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class FBlueprintEditor;
class FLayoutExtender;
class FWorkflowAllowedTabSet;
class UBlueprint;

/**
 * The Blueprint editor module ("Kismet"): opens Blueprint editors and lets other modules add tabs
 * to every editor mode and extend its layout as the mode is built.
 */
class FBlueprintEditorModule : public IModuleInterface
{
public:
	/** Tab set of the mode being built, the mode's name, the editor. */
	DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnRegisterTabs, FWorkflowAllowedTabSet&, FName, TSharedPtr<FBlueprintEditor>);
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnRegisterLayoutExtensions, FLayoutExtender&);

	virtual void ShutdownModule() override;

	/** Broadcast once per mode of every Blueprint editor as it registers the mode's tabs. */
	FOnRegisterTabs& OnRegisterTabsForEditor();
	/** Broadcast once per mode of every Blueprint editor as it builds the mode's layout. */
	FOnRegisterLayoutExtensions& OnRegisterLayoutExtensions();

	/** Opens a Blueprint editor on the Blueprint with the given modes (the first one in front). */
	TSharedRef<FBlueprintEditor> CreateBlueprintEditor(UBlueprint* Blueprint, const TArray<FName>& ModeNames);

private:
	FOnRegisterTabs RegisterTabsForEditor;
	FOnRegisterLayoutExtensions RegisterLayoutExtensions;
};

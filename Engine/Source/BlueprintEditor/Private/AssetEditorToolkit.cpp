/*
 * Sets up the base that asset editors such as the Blueprint editor build on. The command list is
 * made at construction. InitAssetEditor makes a major dock tab and a tab manager that lives in it.
 * The menu context carries the command list and a pointer back to the toolkit.
 */
#include "Toolkits/AssetEditorToolkit.h"

#include "ToolMenus.h"
#include "Toolkits/AssetEditorToolkitMenuContext.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "Widgets/Docking/SDockTab.h"

IMPLEMENT_CLASS(UAssetEditorToolkitMenuContext, TEXT("/Script/UnrealEd"), CLASS_Transient)

void UAssetEditorToolkitMenuContext::StaticRegisterFields(FClassRegistrar&)
{
}

FAssetEditorToolkit::FAssetEditorToolkit()
	: ToolkitCommands(MakeShared<FUICommandList>())
{
}

FAssetEditorToolkit::~FAssetEditorToolkit() = default;

void FAssetEditorToolkit::InitAssetEditor()
{
	HostTab = SNew(SDockTab).TabRole(ETabRole::MajorTab);
	TabManager = FGlobalTabmanager::Get()->NewTabManager(HostTab.ToSharedRef());
}

void FAssetEditorToolkit::InitToolMenuContext(FToolMenuContext& MenuContext)
{
	MenuContext.AppendCommandList(ToolkitCommands);
	UAssetEditorToolkitMenuContext* Context = NewObject<UAssetEditorToolkitMenuContext>();
	// AsShared needs the toolkit to already be owned by a shared pointer when menus are built.
	Context->Toolkit = AsShared();
	MenuContext.AddObject(Context);
}

/*
 * Implements the module loaded as "Kismet". It holds the events that add tab factories and layout
 * extensions to each Blueprint editor mode as that mode is built.
 */
#include "BlueprintEditorModule.h"

#include "BlueprintEditor.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FBlueprintEditorModule, Kismet)

void FBlueprintEditorModule::ShutdownModule()
{
	RegisterTabsForEditor.Clear();
	RegisterLayoutExtensions.Clear();
}

FBlueprintEditorModule::FOnRegisterTabs& FBlueprintEditorModule::OnRegisterTabsForEditor()
{
	return RegisterTabsForEditor;
}

FBlueprintEditorModule::FOnRegisterLayoutExtensions& FBlueprintEditorModule::OnRegisterLayoutExtensions()
{
	return RegisterLayoutExtensions;
}

TSharedRef<FBlueprintEditor> FBlueprintEditorModule::CreateBlueprintEditor(UBlueprint* Blueprint, const TArray<FName>& ModeNames)
{
	// The editor is made shared before it is initialised because InitBlueprintEditor calls
	// AsShared.
	const TSharedRef<FBlueprintEditor> Editor = MakeShared<FBlueprintEditor>();
	Editor->InitBlueprintEditor(Blueprint, ModeNames);
	return Editor;
}

#pragma once

#include "CoreMinimal.h"
#include "Editor/EditorEngine.h"

/** The editor engine; null until UEditorEngine::InitializeEditor() runs. */
extern UEditorEngine* GEditor;

#pragma once

// Starting the editor world of a test program once (header-only; the program links UnrealEd and
// the asset registry).
#include "CoreMinimal.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/Transactor.h"
#include "Misc/GameThread.h"
#include "Modules/ModuleManager.h"
#include "Templates/Function.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace SorvanTestEditorWorld
{
	/**
	 * Makes this thread the game thread (every call) and, on the first call only, starts the object
	 * world, lets MountContent mount the program's content, starts the editor and the asset
	 * registry. Returns true on that first call.
	 */
	inline bool StartOnce(TFunctionRef<void()> MountContent)
	{
		static bool bStarted = false;
		FGameThread::SetCurrentThreadAsGameThread();
		if (bStarted)
		{
			return false;
		}
		bStarted = true;
		UPackage::StaticClass();
		InitCoreUObject();
		MountContent();
		UEditorEngine::InitializeEditor();
		FModuleManager::Get().LoadModuleChecked(TEXT("AssetRegistry"));
		return true;
	}

	/** Entries of the editor's undo history that undo can still reach. */
	inline int32 GetUndoDepth()
	{
		return GEditor->Trans->GetQueueLength() - GEditor->Trans->GetUndoCount();
	}

	inline bool Undo()
	{
		return GEditor->UndoTransaction();
	}

	inline bool Redo()
	{
		return GEditor->RedoTransaction();
	}
}

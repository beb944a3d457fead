#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class FAssetEditorToolkit;

/** Added to the menu context of an asset editor's toolbars: which editor the menu belongs to. */
class UAssetEditorToolkitMenuContext : public UObject
{
	DECLARE_CLASS(UAssetEditorToolkitMenuContext, UObject)
public:
	/** Weak: a menu action may run after its editor closed. */
	TWeakPtr<FAssetEditorToolkit> Toolkit;
};

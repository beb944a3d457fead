#pragma once

#include "CoreMinimal.h"

class UPackage;

/** The editor's package file helpers. */
class FEditorFileUtils
{
public:
	/** Every loaded package with unsaved changes (what the editor's save prompt lists), in load order. */
	static void GetDirtyContentPackages(TArray<UPackage*>& OutDirtyPackages);
};

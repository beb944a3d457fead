#pragma once

#include "CoreMinimal.h"

/** The system clipboard. Headless it is a text store of the process, safe from any thread. */
struct FPlatformApplicationMisc
{
	static void ClipboardCopy(const TCHAR* Str);
	static void ClipboardPaste(FString& Dest);
};

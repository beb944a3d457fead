#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"

/**
 * Editor-wide odds and ends; here, the restart. A headless editor cannot ask whether to save, so a
 * restart with the warning on is refused while a package has unsaved changes; otherwise the editor
 * is asked to exit and the host starts itself again with the same project once it has shut down.
 */
class FUnrealEdMisc
{
public:
	static FUnrealEdMisc& Get();

	/** False when refused (unsaved packages with bWarn); true when the exit for the restart was requested. */
	bool RestartEditor(bool bWarn, TOptional<FString> InProjectOverride = TOptional<FString>());

	/** Whether a restart was requested; the host reads it after its loop ends. */
	bool IsRestartRequested() const;

	/** The project file a restart opens instead of the current one, when one was given. */
	FString GetRestartProjectOverride() const;
};

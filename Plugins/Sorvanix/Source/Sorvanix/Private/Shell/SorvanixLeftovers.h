#pragma once

#include "CoreMinimal.h"

/** What an interrupted run of the editor leaves behind that the next start removes. */
namespace SorvanixLeftovers
{
	/**
	 * Deletes the temporary files of whole-file writes that never reached their rename (a kill during a
	 * package save leaves a hidden ".save-<pid>-<n>.tmp" beside the asset): regular files of exactly that
	 * name pattern under the project's Content and Saved folders, at any depth. Links, other names and
	 * folders reached through links are left alone. Returns how many were deleted.
	 */
	int32 RemoveInterruptedSaveFiles(const FString& ProjectDir);
}

#pragma once

#include "CoreMinimal.h"

/** The module's own files in the project folder (under Saved/Sorvanix): written through no link. */
namespace SorvanixProjectFile
{
	/**
	 * Writes the text (UTF-8 without a byte-order mark) as the whole file at Path, a path inside the
	 * project folder: missing folders are made, no folder below the project may be a link, and the
	 * bytes go to a fresh file renamed over the target, so a link at its name is replaced, never
	 * written through. False (and OutReason, when given) when it was not written.
	 */
	bool SaveText(const FString& Path, const FString& Text, FString* OutReason = nullptr);
}

#pragma once

#include "CoreMinimal.h"

/** Confinement of files to a folder by their real paths, so that a link cannot lead out of it. */
namespace SorvanixRealPath
{
	/**
	 * Whether Path names an existing file inside Folder once every link in both is resolved: the real
	 * path starts with the folder's real path and a separator, in exact case. A link planted in the
	 * folder that points out of it is outside.
	 */
	bool IsInside(const FString& Path, const FString& Folder);
}

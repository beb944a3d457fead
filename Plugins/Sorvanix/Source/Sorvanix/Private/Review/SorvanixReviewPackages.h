#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UObject;

/**
 * The packages a review decision writes. A rename or move the run made and nobody saved leaves the
 * Blueprint's old path in memory as a redirector, while the old file still holds the Blueprint as it
 * was saved there: what loads the old path after a restart (other assets do) would get that copy. A
 * decision therefore saves the old paths with the Blueprint, so both lead to what it decided.
 */
namespace SorvanixReviewPackages
{
	/** The redirectors at the Blueprint's old paths whose packages hold unsaved changes, in object order. */
	TArray<UObject*> UnsavedOldPaths(const UBlueprint& Blueprint);

	/**
	 * What a decision saves for these Blueprints, in the order to save them: each one's unsaved old
	 * paths, then the Blueprint. An old path written first leads to the Blueprint (saving it too when
	 * it has no file yet), so an editor stopped between the two never finds an old copy there.
	 */
	TArray<UObject*> SaveTargets(const TArray<UBlueprint*>& Blueprints);

	/** The saved asset as a notice names it: a Blueprint by its package, an old path as the old path of its Blueprint. */
	FString Describe(const UObject& Target);
}

/*
 * Collects the dirty packages whose redirectors lead into a Blueprint's package and places them
 * before the Blueprint in the save list. Describe then names each saved object by its package,
 * adding the destination's package for a redirector.
 */
#include "Review/SorvanixReviewPackages.h"

#include "Engine/Blueprint.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

namespace SorvanixReviewPackages
{
	TArray<UObject*> UnsavedOldPaths(const UBlueprint& Blueprint)
	{
		const UPackage* Home = Blueprint.GetPackage();
		TArray<UObject*> OldPaths;
		// A package enters the list at most once, however many of its redirectors lead to the
		// Blueprint.
		TSet<const UPackage*> Seen;
		// A rename leaves redirectors for the Blueprint and its classes; one save writes their package.
		for (TObjectIterator<UObjectRedirector> It; It; ++It)
		{
			UObjectRedirector* Redirector = *It;
			const UObject* Destination = UObjectRedirector::Follow(Redirector);
			UPackage* Package = Redirector->GetPackage();
			// Skips redirectors that lead nowhere or elsewhere, ones inside the Blueprint's own
			// package, clean packages, and packages already listed.
			if (Destination == nullptr || Destination->GetPackage() != Home || Package == nullptr || Package == Home || !Package->IsDirty() || Seen.Contains(Package))
			{
				continue;
			}
			Seen.Add(Package);
			UObject* Main = Package->FindAssetInPackage();
			// The package's main asset is preferred; the redirector stands in when none is found.
			OldPaths.Add(Main ? Main : Redirector);
		}
		return OldPaths;
	}

	TArray<UObject*> SaveTargets(const TArray<UBlueprint*>& Blueprints)
	{
		TArray<UObject*> Targets;
		for (UBlueprint* Blueprint : Blueprints)
		{
			Targets.Append(UnsavedOldPaths(*Blueprint));
			Targets.Add(Blueprint);
		}
		return Targets;
	}

	FString Describe(const UObject& Target)
	{
		// A non-redirector, or a redirector that leads nowhere, is named by its package alone.
		const UObject* Destination = Target.IsA<UObjectRedirector>() ? UObjectRedirector::Follow(const_cast<UObject*>(&Target)) : nullptr;
		if (Destination == nullptr)
		{
			return Target.GetPackage()->GetName();
		}
		return FString::Printf(TEXT("%s (the old path of %s, which other assets still load)"), *Target.GetPackage()->GetName(), *Destination->GetPackage()->GetName());
	}
}

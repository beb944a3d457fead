#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class UObject;

/**
 * References that must never close a loop (a class's parent, an instance's parent material, the
 * functions a material function calls, the widgets a widget holds) can still come in one from a
 * file written by hand or merged badly. A load finds such a loop with FindPath, clears the
 * reference that closes it and names that as a loss of the package.
 */
namespace ReferenceLoops
{
	/**
	 * Whether To can be reached from From by following Next (which appends the objects one object
	 * refers to); every object is looked at once, so a loop elsewhere still ends the search.
	 * OutPath receives the objects from From to To, both included.
	 */
	bool FindPath(const UObject* From, const UObject* To, TFunctionRef<void(const UObject*, TArray<const UObject*>&)> Next, TArray<const UObject*>& OutPath);

	/** For FindPath over classes: the classes a look-up in Class goes on to, its super class and its interfaces. */
	void AddSuperAndInterfaces(const UObject* Class, TArray<const UObject*>& Out);

	/** The names of the objects on a path, joined by " -> " ("BP_A_C -> BP_B_C -> BP_A_C"). */
	FString DescribePath(const TArray<const UObject*>& Path);

	/**
	 * Names, as a loss of the package Holder is being loaded from, that the reference of Holder
	 * named Reference (its "parent class", "parent") to Target was cleared because it closed the loop
	 * Loop (a path from Holder's side back to itself). Only while a package loads.
	 */
	void ReportClearedAtLoad(const UObject* Holder, const TCHAR* Reference, const UObject* Target, const TArray<const UObject*>& Loop);

	/** One reference from an object of a tree to an object below it: who holds it (the object or a part of it) and how it is cleared. */
	struct FTreeReference
	{
		const UObject* Holder = nullptr;
		UObject* Target = nullptr;
		TFunction<void()> Clear;
	};

	/**
	 * After a load, walks a tree (a panel's widgets, a component's nodes) down from each of Roots
	 * through References, and clears each reference to the object itself or to one above it (a file
	 * that closes a loop), naming it with ReportClearedAtLoad; every walk down the tree relies on its
	 * end. An object held twice is walked once.
	 */
	void BreakTreeLoops(const TArray<UObject*>& Roots, const TCHAR* Reference, TFunctionRef<void(UObject*, TArray<FTreeReference>&)> References);
}

#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UObject;
class UPackage;

/**
 * The editing tools' shared save of the asset they changed. Saves the object's outermost package
 * when it holds unsaved changes and is a valid package under "/Game/" (never "/Temp/"), unless
 * SORVANIX_EVAL_ALLOW is "1" or "true" (any case; read once per process). A failed save logs
 * "AutoSave: failed to save <package> (read-only or locked by source control?)" and leaves the
 * package in memory, still marked as changed. Game thread only.
 *
 * Returns true only when the package was written, so a caller can report a failed save instead of
 * claiming it was kept.
 */
bool AutoSave(UBlueprint* Blueprint);
bool AutoSave(UObject* Asset);

namespace SorvanixAutoSave
{
	/** True while SORVANIX_EVAL_ALLOW switches saving off; read at the first call and kept. Any thread. */
	bool IsSwitchedOff();

	/**
	 * AutoSave that says why a save failed: OutSaveError holds the reason when a save was tried and
	 * failed, and is empty when the package was written or nothing had to be saved.
	 */
	bool SaveAsset(UObject* Asset, FString& OutSaveError);

	/**
	 * The other packages Package's objects refer to (through their classes or their reflected
	 * references) that exist only in memory: no file holds them yet. A file that names one of them
	 * would load without it, so they are saved first.
	 */
	TArray<UPackage*> FindUnsavedReferencedPackages(UPackage* Package);

	/** Editing tools may write only packages of the project's own content. */
	bool MaySave(const FString& PackageName);

	/**
	 * The packages marked dirty while it lives, each once, in the order first marked: what an edit
	 * changed, the asset it names and any other (a skeleton a montage's notify names, a Blueprint its
	 * compile touched). Game thread; a tool call holds it, no collection runs meanwhile.
	 */
	class FDirtiedPackages
	{
	public:
		FDirtiedPackages();
		~FDirtiedPackages();

		FDirtiedPackages(const FDirtiedPackages&) = delete;
		FDirtiedPackages& operator=(const FDirtiedPackages&) = delete;

		const TArray<UPackage*>& GetPackages() const { return Packages; }

		/** Gives each package back the unsaved-changes flag it had when it was first marked. */
		void RestoreDirtyFlags() const;

	private:
		TArray<UPackage*> Packages;
		TArray<bool> WasDirty;
		FDelegateHandle Listener;
	};

	/** What the save of an edit wrote beside its asset and what it left unsaved. */
	struct FEditSaveOutcome
	{
		/** Dirtied packages other than the asset's that were written. */
		TArray<FString> AlsoSaved;
		/** Changed packages left unsaved, the asset's among them when its save failed. */
		TArray<FString> Unsaved;
		/** Why, one entry per unsaved package, each naming it. */
		TArray<FString> Errors;
	};

	/**
	 * Saves every package Dirtied holds that still has unsaved changes, but those of Handled (saved by
	 * the caller, which reports them itself). A package editing tools may not write (outside
	 * "/Game/", one whose load lost part of it) or that fails to write is named as unsaved with why,
	 * never passed over in silence. Nothing is written while saving is switched off.
	 */
	FEditSaveOutcome SaveDirtied(const FDirtiedPackages& Dirtied, const TArray<UPackage*>& Handled);

	/** Saves Asset as AutoSave does, then what SaveDirtied saves beside it. */
	FEditSaveOutcome SaveEdit(UObject* Asset, const FDirtiedPackages& Dirtied);

	/** Forgets the switch so the next call reads the environment again, as a fresh editor process would. */
	void ResetSwitchForTesting();
}

/*
 * Writes an edited asset's package to disk, and with it the other packages an edit dirtied. An
 * environment switch is read once into an atomic and can turn off all saving. SaveAsset refuses a
 * package that is clean, outside "/Game/", or lost part of itself on load. It saves the unsaved
 * packages it refers to before itself, with a static list guarding against cycles.
 * FDirtiedPackages records each package marked dirty while it lives. SaveEdit saves the asset
 * first, then SaveDirtied saves the rest and reports what stayed unsaved.
 */
#include "Shell/SorvanixAutoSave.h"

#include "Engine/Blueprint.h"
#include "HAL/PlatformMisc.h"
#include "Misc/PackageName.h"
#include "Shell/SorvanixLoadReport.h"
#include "Shell/SorvanixModule.h"
#include "Validation/SorvanixValidation.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

#include <atomic>

namespace
{
	enum class ESwitchState : int
	{
		Unread,
		SavingOn,
		SavingOff,
	};

	// Two first callers may both read the environment; they store the same outcome.
	std::atomic<ESwitchState> GSwitch{ESwitchState::Unread};

	// Only the exact text "1", or "true" in any case, turns saving off; "0", "yes" or anything
	// else leaves it on.
	ESwitchState ReadSwitch()
	{
		const FString Value = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVANIX_EVAL_ALLOW"));
		const bool bOff = Value.Equals(TEXT("1"), ESearchCase::CaseSensitive) || Value.Equals(TEXT("true"), ESearchCase::IgnoreCase);
		return bOff ? ESwitchState::SavingOff : ESwitchState::SavingOn;
	}
}

namespace SorvanixAutoSave
{
	// A referenced package is kept only when it is not this package, not transient, not compiled
	// in, not already listed, and has no file on disk, so each appears once.
	TArray<UPackage*> FindUnsavedReferencedPackages(UPackage* Package)
	{
		TArray<UPackage*> Unsaved;
		auto Consider = [Package, &Unsaved](const UObject* Referenced) {
			UPackage* Other = Referenced ? Referenced->GetOutermost() : nullptr;
			if (Other == nullptr || Other == Package || Other->HasAnyFlags(RF_Transient) || Other->HasAnyPackageFlags(PKG_CompiledIn) || Unsaved.Contains(Other))
			{
				return;
			}
			if (!FPackageName::IsScriptPackage(Other->GetName()) && !FPackageName::DoesPackageExist(Other->GetName()))
			{
				Unsaved.Add(Other);
			}
		};
		TArray<UObject*> Objects;
		GetObjectsWithPackage(Package, Objects);
		for (UObject* Object : Objects)
		{
			// Transient or garbage objects are not written, so what they refer to cannot make the
			// saved file unloadable.
			if (Object->IsGarbage() || Object->HasAnyFlags(RF_Transient))
			{
				continue;
			}
			// The class counts as a reference too, so an instance of a class whose package has
			// never been saved pulls that package in.
			Consider(Object->GetClass());
			ForEachObjectReference(Object, [&Consider](UObject*& Reference) { Consider(Reference); });
		}
		return Unsaved;
	}

	// Every condition must hold: "/Game/Maps/Level" can pass, while "/Engine/..." or "/Temp/..."
	// fail, and FSorvanixValidation::IsGamePath has the last word.
	bool MaySave(const FString& PackageName)
	{
		return FPackageName::IsValidLongPackageName(PackageName) && !PackageName.StartsWith(TEXT("/Temp/"), ESearchCase::IgnoreCase) &&
			PackageName.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase) && FSorvanixValidation::IsGamePath(PackageName);
	}

	bool IsSwitchedOff()
	{
		ESwitchState State = GSwitch.load(std::memory_order_acquire);
		if (State == ESwitchState::Unread)
		{
			State = ReadSwitch();
			GSwitch.store(State, std::memory_order_release);
		}
		return State == ESwitchState::SavingOff;
	}

	void ResetSwitchForTesting()
	{
		GSwitch.store(ESwitchState::Unread, std::memory_order_release);
	}

	FDirtiedPackages::FDirtiedPackages()
	{
		// The lambda captures this, which is why the destructor removes it. Packages and WasDirty
		// grow together, so one index names a package and the flag it had before its first
		// marking.
		Listener = UPackage::PackageMarkedDirtyEvent.AddLambda([this](UPackage* Package, bool bWasDirty) {
			if (Package && !Packages.Contains(Package))
			{
				Packages.Add(Package);
				WasDirty.Add(bWasDirty);
			}
		});
	}

	FDirtiedPackages::~FDirtiedPackages()
	{
		UPackage::PackageMarkedDirtyEvent.Remove(Listener);
	}

	void FDirtiedPackages::RestoreDirtyFlags() const
	{
		for (int32 Index = 0; Index < Packages.Num(); ++Index)
		{
			Packages[Index]->SetDirtyFlag(WasDirty[Index]);
		}
	}

	namespace
	{
		/** Why a changed package beside the edited asset cannot be written by an editing tool; empty when it can. */
		FString WhyNotSaved(UPackage* Package, UObject*& OutAsset)
		{
			OutAsset = nullptr;
			if (!MaySave(Package->GetName()))
			{
				return TEXT("it is not project content under /Game/, which editing tools do not save");
			}
			OutAsset = Package->FindAssetInPackage();
			return OutAsset ? FString() : TEXT("it holds no asset to save");
		}

		void SaveBesideAsset(UPackage* Package, FEditSaveOutcome& Outcome)
		{
			UObject* Asset = nullptr;
			FString Error = WhyNotSaved(Package, Asset);
			// SaveAsset runs only when WhyNotSaved found no reason against it; it resets Error
			// itself, so an empty Error after a false return means nothing was tried.
			if (Error.IsEmpty() && SaveAsset(Asset, Error))
			{
				Outcome.AlsoSaved.Add(Package->GetName());
				return;
			}
			if (Error.IsEmpty())
			{
				// Saving is switched off, or another save already wrote it.
				return;
			}
			UE_LOG(LogSorvanix, Warning, TEXT("AutoSave: the edit also changed %s, which is not saved: %s"), *Package->GetName(), *Error);
			Outcome.Unsaved.Add(Package->GetName());
			Outcome.Errors.Add(FString::Printf(TEXT("%s was changed too and is not saved: %s"), *Package->GetName(), *Error));
		}
	}

	FEditSaveOutcome SaveDirtied(const FDirtiedPackages& Dirtied, const TArray<UPackage*>& Handled)
	{
		FEditSaveOutcome Outcome;
		// While switched off, the outcome is empty: nothing is listed as unsaved either.
		if (IsSwitchedOff())
		{
			return Outcome;
		}
		for (UPackage* Package : Dirtied.GetPackages())
		{
			// A package already written during this loop, for example as a reference of an earlier
			// one, is no longer dirty and is skipped.
			if (!Handled.Contains(Package) && IsValid(Package) && Package->IsDirty() && !Package->HasAnyFlags(RF_Transient))
			{
				SaveBesideAsset(Package, Outcome);
			}
		}
		return Outcome;
	}

	FEditSaveOutcome SaveEdit(UObject* Asset, const FDirtiedPackages& Dirtied)
	{
		FString AssetError;
		// The asset goes first so its references are saved through SaveAsset, and SaveDirtied is
		// told to skip its package.
		SaveAsset(Asset, AssetError);
		UPackage* AssetPackage = Asset ? Asset->GetOutermost() : nullptr;
		FEditSaveOutcome Outcome = SaveDirtied(Dirtied, {AssetPackage});
		// AssetError is set only after SaveAsset got past its null check, so AssetPackage is not
		// null here; inserting at index 0 puts the asset's failure first in the lists.
		if (!AssetError.IsEmpty())
		{
			Outcome.Unsaved.Insert(AssetPackage->GetName(), 0);
			Outcome.Errors.Insert(AssetError, 0);
		}
		return Outcome;
	}
}

bool AutoSave(UObject* Asset)
{
	FString SaveError;
	// The reason for a failure is dropped; callers get only whether the package was written.
	return SorvanixAutoSave::SaveAsset(Asset, SaveError);
}

bool SorvanixAutoSave::SaveAsset(UObject* Asset, FString& OutSaveError)
{
	OutSaveError.Reset();
	// These early returns give false with an empty error: there was nothing this call may save.
	if (Asset == nullptr || IsSwitchedOff())
	{
		return false;
	}
	UPackage* Package = Asset->GetOutermost();
	if (Package == nullptr || !Package->IsDirty())
	{
		return false;
	}
	const FString PackageName = Package->GetName();
	if (!MaySave(PackageName))
	{
		return false;
	}
	// Written over, the file would lose for good what its load could not read: only a save the
	// user asks for (manage_asset save) writes such a package.
	const TArray<FString> Losses = SorvanixLoadReport::LossesOf(Package);
	if (Losses.Num() > 0)
	{
		OutSaveError = FString::Printf(TEXT("%s is not saved over its file: its load lost part of it (%s). The edit is kept in memory; "
			"manage_asset save writes the package without what was lost"), *PackageName, *FString::Join(SorvanixLoadReport::Listed(Losses), TEXT("; ")));
		UE_LOG(LogSorvanix, Warning, TEXT("AutoSave: %s"), *OutSaveError);
		return false;
	}
	// A saved reference to a package that has no file would leave this asset unloadable: the
	// packages it names are saved first, and one that may not be saved refuses the save.
	static TArray<UPackage*> SavingNow;
	// The list is shared by nested calls. If A refers to B and B to A, saving B finds A here and
	// gets true, so B is written and A's save goes on.
	if (SavingNow.Contains(Package))
	{
		return true;
	}
	SavingNow.Add(Package);
	for (UPackage* Referenced : FindUnsavedReferencedPackages(Package))
	{
		UObject* ReferencedAsset = Referenced->FindAssetInPackage();
		FString ReferencedError;
		bool bReferencedSaved = false;
		if (ReferencedAsset && MaySave(Referenced->GetName()))
		{
			// No file holds it yet: all of it is unsaved, whatever its flag says.
			Referenced->SetDirtyFlag(true);
			bReferencedSaved = SaveAsset(ReferencedAsset, ReferencedError);
		}
		// A reference that is itself mid-save further up the chain does not refuse this save.
		if (!bReferencedSaved && !SavingNow.Contains(Referenced))
		{
			// Removing the package before returning keeps a later save of it from being cut short
			// by the guard.
			SavingNow.Remove(Package);
			OutSaveError = FString::Printf(TEXT("%s refers to %s, which is not saved%s"), *PackageName, *Referenced->GetName(),
				ReferencedError.IsEmpty() ? TEXT("") : *(TEXT(": ") + ReferencedError));
			UE_LOG(LogSorvanix, Warning, TEXT("AutoSave: %s"), *OutSaveError);
			return false;
		}
	}
	SavingNow.Remove(Package);
	const FString Filename = FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
	FSavePackageArgs Args;
	Args.TopLevelFlags = RF_NoFlags;
	Args.SaveFlags = SAVE_None;
	const FSavePackageResultStruct Outcome = UPackage::Save(Package, Asset, *Filename, Args);
	// A failed write leaves the package in memory and still dirty; the engine's message is used
	// when there is one.
	if (!Outcome.IsSuccessful())
	{
		UE_LOG(LogSorvanix, Warning, TEXT("AutoSave: failed to save %s (read-only or locked by source control?)"), *PackageName);
		OutSaveError = Outcome.ErrorMessage.IsEmpty() ? FString::Printf(TEXT("Could not write %s"), *Filename) : Outcome.ErrorMessage;
		return false;
	}
	return true;
}

bool AutoSave(UBlueprint* Blueprint)
{
	return AutoSave(static_cast<UObject*>(Blueprint));
}

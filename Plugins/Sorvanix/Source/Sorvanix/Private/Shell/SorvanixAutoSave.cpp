#include "Shell/SorvanixAutoSave.h"

#include "Engine/Blueprint.h"
#include "HAL/PlatformMisc.h"
#include "Misc/PackageName.h"
#include "Shell/SorvanixModule.h"
#include "Validation/SorvanixValidation.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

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

	ESwitchState ReadSwitch()
	{
		const FString Value = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVANIX_EVAL_ALLOW"));
		const bool bOff = Value.Equals(TEXT("1"), ESearchCase::CaseSensitive) || Value.Equals(TEXT("true"), ESearchCase::IgnoreCase);
		return bOff ? ESwitchState::SavingOff : ESwitchState::SavingOn;
	}

	/** Editing tools may write only packages of the project's own content. */
	bool MaySave(const FString& PackageName)
	{
		return FPackageName::IsValidLongPackageName(PackageName) && !PackageName.StartsWith(TEXT("/Temp/"), ESearchCase::IgnoreCase) &&
			PackageName.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase) && FSorvanixValidation::IsGamePath(PackageName);
	}
}

namespace SorvanixAutoSave
{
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
}

bool AutoSave(UObject* Asset)
{
	FString SaveError;
	return SorvanixAutoSave::SaveAsset(Asset, SaveError);
}

bool SorvanixAutoSave::SaveAsset(UObject* Asset, FString& OutSaveError)
{
	OutSaveError.Reset();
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
	const FString Filename = FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
	FSavePackageArgs Args;
	Args.TopLevelFlags = RF_NoFlags;
	Args.SaveFlags = SAVE_None;
	const FSavePackageResultStruct Outcome = UPackage::Save(Package, Asset, *Filename, Args);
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

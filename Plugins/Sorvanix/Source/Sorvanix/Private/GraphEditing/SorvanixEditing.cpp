/*
 * Provides the helpers the editing tools share: the rule that only "/Game/" assets may change, the
 * save report added to a reply, and an undo step that can be withdrawn. CheckEditableScope runs
 * before any change. FEditTransaction opens the step and records the package's unsaved state.
 * SaveAndReport runs after a kept edit, and Cancel replaces it when the edit is refused.
 */
#include "GraphEditing/SorvanixEditing.h"

#include "Dom/JsonObject.h"
#include "Shell/SorvanixAutoSave.h"
#include "Shell/SorvanixModule.h"
#include "UObject/Package.h"

namespace
{
	UPackage* GetPackageOf(const UObject* Asset)
	{
		// A null asset has no package, which CheckEditableScope then refuses with an empty name.
		return Asset ? Asset->GetOutermost() : nullptr;
	}
}

namespace SorvanixEditing
{
	bool CheckEditableScope(const UObject* Asset, const FHttpResultCallback& OnComplete)
	{
		const UPackage* Package = GetPackageOf(Asset);
		const FString PackageName = Package ? Package->GetName() : FString();
		// The prefix check ignores letter case, so "/game/..." is accepted as well.
		if (PackageName.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase))
		{
			return true;
		}
		FSorvanixModule::SendError(OnComplete, 403, TEXT("OUT_OF_SCOPE"),
			FString::Printf(TEXT("Only /Game/ assets can be edited (got '%s')"), *PackageName),
			{TEXT("Engine, plugin, and script content is read-only via this tool")});
		return false;
	}

	void SaveAndReport(UObject* Asset, const SorvanixAutoSave::FDirtiedPackages& Dirtied, FJsonObject& Data)
	{
		const SorvanixAutoSave::FEditSaveOutcome Outcome = SorvanixAutoSave::SaveEdit(Asset, Dirtied);
		// Packages other than Asset that were written are listed whether or not Asset itself was
		// saved.
		if (Outcome.AlsoSaved.Num() > 0)
		{
			Data.SetArrayField(TEXT("also_saved"), FSorvanixModule::ToJsonStrings(Outcome.AlsoSaved));
		}
		if (Outcome.Unsaved.Num() > 0)
		{
			Data.SetBoolField(TEXT("saved"), false);
			Data.SetStringField(TEXT("save_error"), FString::Join(Outcome.Errors, TEXT("; ")));
			Data.SetArrayField(TEXT("packages_to_save"), FSorvanixModule::ToJsonStrings(Outcome.Unsaved));
		}
	}

	// Package is declared before bPackageWasDirty, so it is already set when the flag is read; the
	// flag is captured before the transaction opens.
	FEditTransaction::FEditTransaction(const FText& Title, const UObject* Asset)
		: Package(GetPackageOf(Asset))
		, bPackageWasDirty(Package && Package->IsDirty())
		, Transaction(Title)
	{
	}

	void FEditTransaction::Cancel()
	{
		// The flags are restored after the undo, so that they override whatever the cancelled step
		// left set.
		Transaction.Cancel();
		Dirtied.RestoreDirtyFlags();
		if (Package)
		{
			Package->SetDirtyFlag(bPackageWasDirty);
		}
	}
}

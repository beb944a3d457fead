#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"
#include "ScopedTransaction.h"
#include "Shell/SorvanixAutoSave.h"

class FJsonObject;
class UObject;
class UPackage;

/** What the editing tools share: the scope of the assets they may change, their transaction and their save report. */
namespace SorvanixEditing
{
	/**
	 * True when an editing tool may change and save Asset: its package lies under "/Game/".
	 * Otherwise answers 403 OUT_OF_SCOPE through OnComplete and returns false. Checked before any change.
	 */
	bool CheckEditableScope(const UObject* Asset, const FHttpResultCallback& OnComplete);

	/**
	 * Auto-saves Asset and every other package the edit dirtied. Data gets "also_saved" with the other
	 * packages written; when any changed package is not saved, "saved": false, "save_error" with the
	 * reasons (each naming its package) and "packages_to_save" with their names.
	 */
	void SaveAndReport(UObject* Asset, const SorvanixAutoSave::FDirtiedPackages& Dirtied, FJsonObject& Data);

	/**
	 * One editing tool's undo step on Asset. Cancel undoes every change recorded in it, leaves no
	 * undo step and gives the asset's package, and every other package the step marked, back the
	 * unsaved-changes state it had when the step opened, so a refused edit leaves them as clean as it
	 * found them.
	 */
	class FEditTransaction
	{
	public:
		FEditTransaction(const FText& Title, const UObject* Asset);

		FEditTransaction(const FEditTransaction&) = delete;
		FEditTransaction& operator=(const FEditTransaction&) = delete;

		void Cancel();

	private:
		UPackage* Package = nullptr;
		bool bPackageWasDirty = false;
		SorvanixAutoSave::FDirtiedPackages Dirtied;
		FScopedTransaction Transaction;
	};
}

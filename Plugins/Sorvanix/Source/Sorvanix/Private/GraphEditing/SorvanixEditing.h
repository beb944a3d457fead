#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"
#include "ScopedTransaction.h"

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

	/** Auto-saves Asset; when the save failed, Data gets "saved": false and "save_error" with the reason. */
	void SaveAndReport(UObject* Asset, FJsonObject& Data);

	/**
	 * One editing tool's undo step on Asset. Cancel undoes every change recorded in it, leaves no
	 * undo step and gives the asset's package back the unsaved-changes state it had when the step
	 * opened, so a refused edit leaves the asset as clean as it found it.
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
		FScopedTransaction Transaction;
	};
}

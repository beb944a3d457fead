#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"
#include "ScopedTransaction.h"

class FJsonObject;
class FCompilerResultsLog;
class UBlueprint;
class UEdGraph;
class UEdGraphNode;
class UPackage;

/** What the graph-writing tools share: the scope of what they may change, their transaction, and how they report a save. */
namespace SorvanixEditTarget
{
	/**
	 * True when the Blueprint's package lies under "/Game/". Otherwise answers 403 "OUT_OF_SCOPE" and
	 * returns false: engine, plugin and script content is never changed or saved by a tool.
	 */
	bool CheckEditable(const UBlueprint* Blueprint, const FHttpResultCallback& OnComplete);

	/**
	 * Saves the Blueprint through the shared auto-save and, only when a save was due and failed, adds
	 * "saved": false and "save_error" to Data.
	 */
	void SaveAndReport(UBlueprint* Blueprint, FJsonObject& Data);

	/**
	 * Re-lays out the connected parts that hold Nodes (no knots, no grouping). Every node of the
	 * graph is marked for undo first: the layout may move existing nodes, and an undo must put
	 * them back.
	 */
	void LayOutNodes(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes);

	/** "error", "warning", "info" or, for any other severity, "note". */
	FString SeverityName(int32 Severity);

	/**
	 * An editor transaction that can be given up: Cancel restores what was recorded, leaves no undo
	 * step and clears the dirty flag of the package when it was clean before.
	 */
	class FEditTransaction
	{
	public:
		FEditTransaction(const FText& Title, UBlueprint* Blueprint);
		void Cancel();

	private:
		FScopedTransaction Transaction;
		UPackage* Package = nullptr;
		bool bPackageWasDirty = false;
	};
}

/*
 * Handles the chat page's accept, reject and reapply actions for the active diff session, and
 * pushes the current review state to a panel. Each action first checks the active session through
 * GetActiveSession, HasPendingDiff or CanReapplyChanges, and returns when there is nothing to act
 * on.
 */
#include "SorvanixModule.h"

#include "Chat/SSorvanixPanel.h"
#include "Chat/SorvanixScriptText.h"

namespace
{
	int32 ChangedNodeCount(const FDiffSession& Session)
	{
		return Session.AddedNodeGuids.Num() + Session.ModifiedNodeGuids.Num();
	}
}

void FSorvanixModule::AcceptChanges()
{
	FDiffSession* Session = GetActiveSession();
	if (Session == nullptr || !Session->bHasPendingDiff)
	{
		return;
	}
	*Session = FDiffSession();
	SyncDiffHighlights();
	BroadcastJS(SorvanixScriptText::GuardedCall(TEXT("onDiffResolved"), TEXT("'accepted'")));
	UE_LOG(LogSorvanix, Log, TEXT("Changes accepted"));
}

void FSorvanixModule::RejectChanges()
{
	// Restoring the graph belongs to the change review; until a run leaves a pending review there is nothing to reject.
	if (!HasPendingDiff())
	{
		return;
	}
	UE_LOG(LogSorvanix, Warning, TEXT("Rejecting changes needs the change review; the pending review stays"));
}

void FSorvanixModule::ReapplyChanges()
{
	if (!CanReapplyChanges())
	{
		return;
	}
	UE_LOG(LogSorvanix, Warning, TEXT("Re-applying changes needs the change review; nothing was re-applied"));
}

void FSorvanixModule::PushDiffStateToPanel(SSorvanixPanel* Panel)
{
	if (Panel == nullptr)
	{
		return;
	}
	SyncDiffHighlights();
	const FDiffSession* Session = GetActiveSession();
	if (Session != nullptr && Session->bHasPendingDiff)
	{
		// The count is added plus modified node GUIDs; for example, 3 added and 2 modified report
		// 5.
		Panel->ExecuteJS(FString::Printf(TEXT("window.onDiffReady && window.onDiffReady(%d, false)"), ChangedNodeCount(*Session)));
	}
	else if (CanReapplyChanges())
	{
		Panel->ExecuteJS(TEXT("window.onDiffResolved && window.onDiffResolved('rejected', true)"));
	}
}

#pragma once

#include "Framework/Commands/UIAction.h"
#include "Framework/Commands/UICommandInfo.h"

/** Actions mapped to commands, for one editor or panel; chords pressed there run them. */
class FUICommandList : public TSharedFromThis<FUICommandList>
{
public:
	void MapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo, FExecuteAction ExecuteAction, FCanExecuteAction CanExecuteAction = FCanExecuteAction());
	void MapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo, const FUIAction& InUIAction);
	void UnmapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo);
	/** Mapped here or in an appended list. */
	bool IsActionMapped(const TSharedPtr<const FUICommandInfo> InUICommandInfo) const;
	const FUIAction* GetActionForCommand(TSharedPtr<const FUICommandInfo> Command) const;
	/** Lists whose mappings this list also offers. */
	void Append(const TSharedRef<FUICommandList>& InCommandsToAppend);

	/** Runs the command's action when it is mapped and can run. */
	bool ExecuteAction(const TSharedRef<const FUICommandInfo> InUICommandInfo) const;
	bool TryExecuteAction(const TSharedRef<const FUICommandInfo> InUICommandInfo) const { return ExecuteAction(InUICommandInfo); }
	bool CanExecuteAction(const TSharedRef<const FUICommandInfo> InUICommandInfo) const;

	/** A chord pressed while this list is in effect: runs the mapped command whose chord it is; true when one ran. */
	bool ProcessCommandBindings(const FInputChord& InChord) const;
	bool ProcessCommandBindings(const FKey Key, bool bCtrl, bool bAlt, bool bShift, bool bCmd) const
	{
		return ProcessCommandBindings(FInputChord(Key, bShift, bCtrl, bAlt, bCmd));
	}

private:
	struct FMapping
	{
		TSharedPtr<const FUICommandInfo> Command;
		FUIAction Action;
	};
	const FMapping* FindMapping(const FUICommandInfo* Command) const;

	TArray<FMapping> Mappings;
	TArray<TWeakPtr<FUICommandList>> AppendedLists;
};

/*
 * Implements the command framework. MakeCommandInfo builds command infos and registers each under
 * its binding context in the FInputBindingManager singleton, and command lists map those infos to
 * FUIAction delegates. A key chord reaches an action through ProcessCommandBindings, which matches
 * it against the two active chords of each mapped command: first in the list's own mappings, then
 * in lists appended by weak reference. A context must be added to the manager before its commands,
 * because AddCommand ignores commands whose context is unknown. The key constants named by
 * SORVAN_EKEYS_LIST are also defined here.
 */
#include "Framework/Commands/Commands.h"
#include "Framework/Commands/InputBindingManager.h"
#include "Framework/Commands/UIAction.h"
#include "Framework/Commands/UICommandList.h"
#include "InputCoreTypes.h"

// Each list entry becomes a key constant whose name string is its own identifier, so EKeys::X
// holds the name "X"; Invalid is default-constructed.
#define SORVAN_DEFINE_KEY(Name) const FKey EKeys::Name(TEXT(#Name));
SORVAN_EKEYS_LIST(SORVAN_DEFINE_KEY)
#undef SORVAN_DEFINE_KEY
const FKey EKeys::Invalid;

// Modifiers are always written in the order Ctrl, Alt, Shift, Cmd, followed by the key's text. A
// chord of Shift and Ctrl on key S therefore reads "Ctrl+Shift+S". An invalid chord gives empty
// text.
FText FInputChord::GetInputText() const
{
	if (!IsValidChord())
	{
		return FText::GetEmpty();
	}
	FString Text;
	if (bCtrl)
	{
		Text += TEXT("Ctrl+");
	}
	if (bAlt)
	{
		Text += TEXT("Alt+");
	}
	if (bShift)
	{
		Text += TEXT("Shift+");
	}
	if (bCmd)
	{
		Text += TEXT("Cmd+");
	}
	Text += Key.ToString();
	return FText::FromString(Text);
}

// A bound is-checked delegate is captured by value and wrapped in a three-state getter that only
// ever returns Checked or Unchecked. When it is unbound, GetActionCheckState stays unbound.
FUIAction::FUIAction(FExecuteAction InExecuteAction, FCanExecuteAction InCanExecuteAction, FIsActionChecked InIsCheckedDelegate)
	: ExecuteAction(InExecuteAction)
	, CanExecuteAction(InCanExecuteAction)
{
	if (InIsCheckedDelegate.IsBound())
	{
		GetActionCheckState = FGetActionCheckState::CreateLambda([InIsCheckedDelegate]()
		{
			return InIsCheckedDelegate.Execute() ? ECheckBoxState::Checked : ECheckBoxState::Unchecked;
		});
	}
}

// Returns true only when the action actually ran. An unbound execute delegate, or CanExecute
// returning false, skips the call and gives false.
bool FUIAction::Execute() const
{
	if (!ExecuteAction.IsBound() || !CanExecute())
	{
		return false;
	}
	ExecuteAction.Execute();
	return true;
}

FBindingContext::FBindingContext(const FName InContextName, const FText& InContextDesc, const FName InContextParent, const FName InStyleSetName)
	: ContextName(InContextName)
	, ContextDesc(InContextDesc)
	, ContextParent(InContextParent)
	, StyleSetName(InStyleSetName)
{
}

FUICommandInfo::FUICommandInfo(const FName InBindingContext)
	: BindingContext(InBindingContext)
{
}

// The label is localized under SubNamespace with the command name as its key, and the description
// with TooltipKey. The icon name is the context name and DottedName joined with nothing between,
// so context "Main" and ".Save" give "Main.Save" in the context's style set. The defaults are also
// copied into the active chords, so rebinding later changes only ActiveChords. OutCommand is set
// before registration, and registration replaces any earlier command of the same name in that
// context.
void FUICommandInfo::MakeCommandInfo(const TSharedRef<FBindingContext>& InContext, TSharedPtr<FUICommandInfo>& OutCommand, const FName InCommandName,
	const TCHAR* SubNamespace, const TCHAR* TooltipKey, const TCHAR* DottedName, const TCHAR* Label, const TCHAR* Description,
	const EUserInterfaceActionType InUserInterfaceType, const FInputChord& InDefaultChord, const FInputChord& InAlternateDefaultChord)
{
	TSharedRef<FUICommandInfo> Command = MakeShared<FUICommandInfo>(InContext->GetContextName());
	const FString CommandNameText = InCommandName.ToString();
	Command->CommandName = InCommandName;
	Command->Label = FText::AsLocalizable_Advanced(SubNamespace, *CommandNameText, Label);
	Command->Description = FText::AsLocalizable_Advanced(SubNamespace, TooltipKey, Description);
	Command->DottedName = DottedName;
	Command->Icon = FSlateIcon(InContext->GetStyleSetName(), FName(InContext->GetContextName().ToString() + DottedName));
	Command->UserInterfaceType = InUserInterfaceType;
	Command->DefaultChords[0] = InDefaultChord;
	Command->DefaultChords[1] = InAlternateDefaultChord;
	Command->ActiveChords[0] = InDefaultChord;
	Command->ActiveChords[1] = InAlternateDefaultChord;
	OutCommand = Command;
	FInputBindingManager::Get().AddCommand(Command);
}

// Returns a new shared copy, so a later SetActiveChord does not change a chord already handed out.
// The enum value is used directly as the index into ActiveChords.
TSharedRef<const FInputChord> FUICommandInfo::GetActiveChord(const EMultipleKeyBindingIndex InChordIndex) const
{
	return MakeShared<FInputChord>(ActiveChords[static_cast<int32>(InChordIndex)]);
}

void FUICommandInfo::SetActiveChord(const FInputChord& NewChord, const EMultipleKeyBindingIndex InChordIndex)
{
	ActiveChords[static_cast<int32>(InChordIndex)] = NewChord;
}

// An invalid chord never matches, even when a slot holds an equal invalid chord, so empty slots
// cannot trigger commands.
bool FUICommandInfo::HasActiveChord(const FInputChord InChord) const
{
	return InChord.IsValidChord() && (ActiveChords[0] == InChord || ActiveChords[1] == InChord);
}

FInputBindingManager& FInputBindingManager::Get()
{
	static FInputBindingManager Instance;
	return Instance;
}

// Contexts are keyed by name. Adding a second context with the same name replaces the first entry,
// along with the commands registered under it.
void FInputBindingManager::AddContext(const TSharedRef<FBindingContext>& Context)
{
	FContextEntry Entry;
	Entry.Context = Context;
	Contexts.Add(Context->GetContextName(), Entry);
}

// Removing a context also drops every command registered under it.
void FInputBindingManager::RemoveContext(const FName ContextName)
{
	Contexts.Remove(ContextName);
}

TSharedPtr<FBindingContext> FInputBindingManager::GetContextByName(const FName ContextName) const
{
	const FContextEntry* Entry = Contexts.Find(ContextName);
	return Entry != nullptr ? Entry->Context : nullptr;
}

// Commands are unique by name within a context: an earlier command with the same name is removed
// before the new one is appended. A command whose context was never added is not stored, so
// FindCommandInContext will not find it.
void FInputBindingManager::AddCommand(const TSharedRef<FUICommandInfo>& Command)
{
	if (FContextEntry* Entry = Contexts.Find(Command->GetBindingContext()))
	{
		Entry->Commands.RemoveAll([&Command](const TSharedRef<FUICommandInfo>& Existing) { return Existing->GetCommandName() == Command->GetCommandName(); });
		Entry->Commands.Add(Command);
	}
}

// Linear search. Returns null when either the context or the command is missing.
TSharedPtr<FUICommandInfo> FInputBindingManager::FindCommandInContext(const FName ContextName, const FName CommandName) const
{
	if (const FContextEntry* Entry = Contexts.Find(ContextName))
	{
		for (const TSharedRef<FUICommandInfo>& Command : Entry->Commands)
		{
			if (Command->GetCommandName() == CommandName)
			{
				return Command;
			}
		}
	}
	return nullptr;
}

void FUICommandList::MapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo, FExecuteAction ExecuteAction, FCanExecuteAction CanExecuteAction)
{
	MapAction(InUICommandInfo, FUIAction(ExecuteAction, CanExecuteAction));
}

// Any earlier mapping of the same info is removed first, so remapping replaces the action and
// moves the mapping to the end. A null info fails the check.
void FUICommandList::MapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo, const FUIAction& InUIAction)
{
	check(InUICommandInfo.IsValid());
	UnmapAction(InUICommandInfo);
	Mappings.Add(FMapping{InUICommandInfo, InUIAction});
}

// Matches by shared-pointer identity, so only mappings of this very info object are removed, and
// appended lists are left untouched.
void FUICommandList::UnmapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo)
{
	Mappings.RemoveAll([&InUICommandInfo](const FMapping& Mapping) { return Mapping.Command == InUICommandInfo; });
}

// The list's own mappings win over appended ones. Appended lists are then searched recursively in
// the order they were appended, and lists already destroyed are skipped because they are held
// weakly.
const FUICommandList::FMapping* FUICommandList::FindMapping(const FUICommandInfo* Command) const
{
	for (const FMapping& Mapping : Mappings)
	{
		if (Mapping.Command.Get() == Command)
		{
			return &Mapping;
		}
	}
	for (const TWeakPtr<FUICommandList>& Weak : AppendedLists)
	{
		if (const TSharedPtr<FUICommandList> Appended = Weak.Pin())
		{
			if (const FMapping* Found = Appended->FindMapping(Command))
			{
				return Found;
			}
		}
	}
	return nullptr;
}

bool FUICommandList::IsActionMapped(const TSharedPtr<const FUICommandInfo> InUICommandInfo) const
{
	return InUICommandInfo.IsValid() && FindMapping(InUICommandInfo.Get()) != nullptr;
}

const FUIAction* FUICommandList::GetActionForCommand(TSharedPtr<const FUICommandInfo> Command) const
{
	const FMapping* Mapping = Command.IsValid() ? FindMapping(Command.Get()) : nullptr;
	return Mapping != nullptr ? &Mapping->Action : nullptr;
}

// The appended list is held only weakly, so something else must keep it alive for its mappings to
// be found. Appending a list to itself fails the check.
void FUICommandList::Append(const TSharedRef<FUICommandList>& InCommandsToAppend)
{
	check(&InCommandsToAppend.Get() != this);
	AppendedLists.Add(InCommandsToAppend);
}

// False when the command has no mapping here or in appended lists, or when the action declines to
// run.
bool FUICommandList::ExecuteAction(const TSharedRef<const FUICommandInfo> InUICommandInfo) const
{
	const FMapping* Mapping = FindMapping(&InUICommandInfo.Get());
	if (Mapping == nullptr)
	{
		return false;
	}
	// The action may remap commands of this list, so it runs from a copy.
	const FUIAction Action = Mapping->Action;
	return Action.Execute();
}

bool FUICommandList::CanExecuteAction(const TSharedRef<const FUICommandInfo> InUICommandInfo) const
{
	const FMapping* Mapping = FindMapping(&InUICommandInfo.Get());
	return Mapping != nullptr && Mapping->Action.CanExecute();
}

// Only the first own mapping whose command holds the chord is tried. If that action does not run,
// the result is false and appended lists are not consulted. Appended lists are asked only when no
// own mapping matches, and the first one that handles the chord ends the search.
bool FUICommandList::ProcessCommandBindings(const FInputChord& InChord) const
{
	if (!InChord.IsValidChord())
	{
		return false;
	}
	TSharedPtr<const FUICommandInfo> Matched;
	for (const FMapping& Mapping : Mappings)
	{
		if (Mapping.Command->HasActiveChord(InChord))
		{
			Matched = Mapping.Command;
			break;
		}
	}
	if (Matched.IsValid())
	{
		return ExecuteAction(Matched.ToSharedRef());
	}
	for (const TWeakPtr<FUICommandList>& Weak : AppendedLists)
	{
		if (const TSharedPtr<FUICommandList> Appended = Weak.Pin())
		{
			if (Appended->ProcessCommandBindings(InChord))
			{
				return true;
			}
		}
	}
	return false;
}

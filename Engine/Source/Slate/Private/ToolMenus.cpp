/*
 * Builds named menus out of sections of entries and keeps them in the UToolMenus singleton, keyed
 * by menu name. While an FToolMenuOwnerScoped is alive, its owner sits on top of an owner stack.
 * Entries made by the Init functions and sections made by AddSection are stamped with that owner,
 * so UnregisterOwner can later strip what one owner added. Startup callbacks wait in a file-local
 * queue until StartupMenuSystem runs them, each under a scope owned by the callback's bound
 * object; callbacks registered after that run at once. Entries take label, tooltip and icon from
 * their own attributes first and fall back to their command.
 */
#include "ToolMenus.h"

#include "Framework/Commands/UICommandList.h"
#include "Logging/LogMacros.h"

DEFINE_LOG_CATEGORY_STATIC(LogToolMenus, Log, All);

namespace
{
	// Pairs a queued delegate with the handle returned to its registrant, so
	// UnRegisterStartupCallback can find it by handle.
	struct FStartupCallback
	{
		FSimpleMulticastDelegate::FDelegate Delegate;
		FDelegateHandle Handle;
	};

	struct FMenuSystemState
	{
		TArray<FStartupCallback> StartupCallbacks;
		bool bStarted = false;
	};

	// The state is a function-local static, so it exists from the first call whatever the static
	// initialization order across files.
	FMenuSystemState& MenuSystemState()
	{
		static FMenuSystemState State;
		return State;
	}

	// Used both for queued callbacks at startup and for callbacks registered after startup.
	void RunStartupCallback(const FSimpleMulticastDelegate::FDelegate& Delegate)
	{
		// Entries a callback adds belong to the object it is bound to.
		FToolMenuOwnerScoped OwnerScoped(FToolMenuOwner(Delegate.GetObjectPtr()));
		Delegate.ExecuteIfBound();
	}
}

// Pushes the owner. Scopes must end in reverse order of creation, because the destructor pops the
// top entry whatever it holds.
FToolMenuOwnerScoped::FToolMenuOwnerScoped(const FToolMenuOwner InOwner)
	: Owner(InOwner)
{
	UToolMenus::Get()->OwnerStack.Add(InOwner);
}

FToolMenuOwnerScoped::~FToolMenuOwnerScoped()
{
	UToolMenus::Get()->OwnerStack.Pop();
}

// Null lists are skipped, which keeps them out of the lists Execute walks.
void FToolMenuContext::AppendCommandList(const TSharedPtr<FUICommandList>& InCommandList)
{
	if (InCommandList.IsValid())
	{
		CommandLists.Add(InCommandList);
	}
}

FToolMenuEntry::FToolMenuEntry(const FToolMenuOwner InOwner, const FName InName, EMultiBlockType InType)
	: Name(InName)
	, Owner(InOwner)
	, Type(InType)
{
}

// The entry takes the owner on top of the owner stack at the time of this call, not at the time it
// is added to a section.
FToolMenuEntry FToolMenuEntry::InitToolBarButton(const FName InName, const FToolUIActionChoice& InAction, const TAttribute<FText>& InLabel,
	const TAttribute<FText>& InToolTip, const TAttribute<FSlateIcon>& InIcon, const EUserInterfaceActionType UserInterfaceActionType, FName InTutorialHighlightName)
{
	FToolMenuEntry Entry(UToolMenus::CurrentOwner(), InName, EMultiBlockType::ToolBarButton);
	Entry.Action = InAction;
	Entry.Label = InLabel;
	Entry.ToolTip = InToolTip;
	Entry.Icon = InIcon;
	Entry.UserInterfaceActionType = UserInterfaceActionType;
	Entry.TutorialHighlightName = InTutorialHighlightName;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitToolBarButton(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride,
	const TAttribute<FText>& InToolTipOverride, const TAttribute<FSlateIcon>& InIconOverride, FName InTutorialHighlightName, FName InNameOverride)
{
	check(InCommand.IsValid());
	// The command's name becomes the entry name unless an override is given, so two entries for
	// one command in a section replace each other unless one is renamed.
	FToolMenuEntry Entry(UToolMenus::CurrentOwner(), InNameOverride.IsNone() ? InCommand->GetCommandName() : InNameOverride, EMultiBlockType::ToolBarButton);
	Entry.Command = InCommand;
	Entry.Label = InLabelOverride;
	Entry.ToolTip = InToolTipOverride;
	Entry.Icon = InIconOverride;
	// The action type comes from the command. Label, tooltip and icon stay unset unless
	// overridden, so the getters below fall back to the command.
	Entry.UserInterfaceActionType = InCommand->GetUserInterfaceType();
	Entry.TutorialHighlightName = InTutorialHighlightName;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitMenuEntry(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const TAttribute<FSlateIcon>& InIcon,
	const FToolUIActionChoice& InAction, const EUserInterfaceActionType UserInterfaceActionType, const FName InTutorialHighlightName)
{
	// Built as a toolbar button and then retyped, so menu entries and toolbar buttons share every
	// other field.
	FToolMenuEntry Entry = InitToolBarButton(InName, InAction, InLabel, InToolTip, InIcon, UserInterfaceActionType, InTutorialHighlightName);
	Entry.Type = EMultiBlockType::MenuEntry;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride,
	const TAttribute<FText>& InToolTipOverride, const TAttribute<FSlateIcon>& InIconOverride, const FName InNameOverride)
{
	FToolMenuEntry Entry = InitToolBarButton(InCommand, InLabelOverride, InToolTipOverride, InIconOverride, NAME_None, InNameOverride);
	Entry.Type = EMultiBlockType::MenuEntry;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitSeparator(const FName InName)
{
	return FToolMenuEntry(UToolMenus::CurrentOwner(), InName, EMultiBlockType::Separator);
}

// GetLabel, GetToolTip and GetIcon all resolve in the same order: the entry's own set attribute,
// then the command, then an empty value.
FText FToolMenuEntry::GetLabel() const
{
	if (Label.IsSet())
	{
		return Label.Get();
	}
	return Command.IsValid() ? Command->GetLabel() : FText::GetEmpty();
}

FText FToolMenuEntry::GetToolTip() const
{
	if (ToolTip.IsSet())
	{
		return ToolTip.Get();
	}
	return Command.IsValid() ? Command->GetDescription() : FText::GetEmpty();
}

FSlateIcon FToolMenuEntry::GetIcon() const
{
	if (Icon.IsSet())
	{
		return Icon.Get();
	}
	return Command.IsValid() ? Command->GetIcon() : FSlateIcon();
}

// A command entry runs through the first command list, in context order, that maps the command. If
// no list maps it, the result is false and the Action fields are not tried.
bool FToolMenuEntry::Execute(const FToolMenuContext& Context) const
{
	if (Command.IsValid())
	{
		for (const TSharedPtr<FUICommandList>& List : Context.GetCommandLists())
		{
			if (List->IsActionMapped(Command))
			{
				return List->ExecuteAction(Command.ToSharedRef());
			}
		}
		return false;
	}
	// Without a command, a set Action.Action wins over the tool action, and its Execute result is
	// returned as is.
	if (Action.Action.IsSet())
	{
		return Action.Action.GetValue().Execute();
	}
	if (Action.ToolAction.ExecuteAction.IsBound())
	{
		// An unbound CanExecuteAction allows execution; a bound one that returns false blocks it
		// and reports false.
		if (Action.ToolAction.CanExecuteAction.IsBound() && !Action.ToolAction.CanExecuteAction.Execute(Context))
		{
			return false;
		}
		Action.ToolAction.ExecuteAction.Execute(Context);
		return true;
	}
	return false;
}

// Unnamed entries are never matched, so each one is appended. Example: adding "Open", then "Save",
// then a new "Open" leaves two blocks, with the new "Open" first.
FToolMenuEntry& FToolMenuSection::AddEntry(const FToolMenuEntry& Args)
{
	// A second entry of the same name replaces the first, in its place.
	if (!Args.Name.IsNone())
	{
		if (FToolMenuEntry* Existing = FindEntry(Args.Name))
		{
			*Existing = Args;
			return *Existing;
		}
	}
	// The reference points into Blocks and stays valid only until Blocks next grows or shrinks.
	const int32 Index = Blocks.Add(Args);
	return Blocks[Index];
}

FToolMenuEntry& FToolMenuSection::AddMenuEntry(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const TAttribute<FSlateIcon>& InIcon,
	const FToolUIActionChoice& InAction, const EUserInterfaceActionType UserInterfaceActionType)
{
	return AddEntry(FToolMenuEntry::InitMenuEntry(InName, InLabel, InToolTip, InIcon, InAction, UserInterfaceActionType));
}

FToolMenuEntry& FToolMenuSection::AddMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride,
	const TAttribute<FText>& InToolTipOverride, const TAttribute<FSlateIcon>& InIconOverride)
{
	return AddEntry(FToolMenuEntry::InitMenuEntry(InCommand, InLabelOverride, InToolTipOverride, InIconOverride));
}

FToolMenuEntry& FToolMenuSection::AddSeparator(const FName InName)
{
	return AddEntry(FToolMenuEntry::InitSeparator(InName));
}

FToolMenuEntry* FToolMenuSection::FindEntry(const FName InName)
{
	return Blocks.FindByPredicate([InName](const FToolMenuEntry& Entry) { return Entry.Name == InName; });
}

// Returns how many entries were removed; passing None removes every unnamed entry.
int32 FToolMenuSection::RemoveEntry(const FName InName)
{
	return Blocks.RemoveAll([InName](const FToolMenuEntry& Entry) { return Entry.Name == InName; });
}

// When the section already exists, only its label can change, and only when InLabel is set. Its
// position and owner stay as first made.
FToolMenuSection& UToolMenu::AddSection(const FName SectionName, const TAttribute<FText>& InLabel, const FToolMenuInsert InPosition)
{
	if (FToolMenuSection* Existing = FindSection(SectionName))
	{
		if (InLabel.IsSet())
		{
			Existing->Label = InLabel;
		}
		return *Existing;
	}
	FToolMenuSection Section;
	Section.Name = SectionName;
	Section.Label = InLabel;
	Section.InsertPosition = InPosition;
	// The section takes the current owner, which lets UnregisterOwner remove it once it is empty.
	Section.Owner = UToolMenus::CurrentOwner();
	const int32 Index = Sections.Add(Section);
	return Sections[Index];
}

FToolMenuSection& UToolMenu::FindOrAddSection(const FName SectionName)
{
	FToolMenuSection* Existing = FindSection(SectionName);
	return Existing != nullptr ? *Existing : AddSection(SectionName);
}

// Unlike AddSection, this keeps an existing section's label: the label and position apply only
// when the section is created.
FToolMenuSection& UToolMenu::FindOrAddSection(const FName SectionName, const TAttribute<FText>& InLabel, const FToolMenuInsert InPosition)
{
	FToolMenuSection* Existing = FindSection(SectionName);
	return Existing != nullptr ? *Existing : AddSection(SectionName, InLabel, InPosition);
}

FToolMenuSection* UToolMenu::FindSection(const FName SectionName)
{
	return Sections.FindByPredicate([SectionName](const FToolMenuSection& Section) { return Section.Name == SectionName; });
}

void UToolMenu::RemoveSection(const FName SectionName)
{
	Sections.RemoveAll([SectionName](const FToolMenuSection& Section) { return Section.Name == SectionName; });
}

void UToolMenu::AddMenuEntry(const FName SectionName, const FToolMenuEntry& Args)
{
	// The section is created on demand with AddSection's default label and position.
	FindOrAddSection(SectionName).AddEntry(Args);
}

// Sections are searched in order, so a name found in two sections resolves to the earlier one.
FToolMenuEntry* UToolMenu::FindEntry(const FName EntryName)
{
	for (FToolMenuSection& Section : Sections)
	{
		if (FToolMenuEntry* Entry = Section.FindEntry(EntryName))
		{
			return Entry;
		}
	}
	return nullptr;
}

// A function-local static, created on first use and shared by every caller.
UToolMenus* UToolMenus::Get()
{
	static UToolMenus Instance;
	return &Instance;
}

void UToolMenus::StartupMenuSystem()
{
	FMenuSystemState& State = MenuSystemState();
	if (State.bStarted)
	{
		return;
	}
	// The flag is set first, so a second call, even one made from inside a callback, returns early
	// and nothing runs twice.
	State.bStarted = true;
	// Each callback runs once; callbacks registered while these run are run at registration.
	const TArray<FStartupCallback> Pending = MoveTemp(State.StartupCallbacks);
	// After the move, Reset leaves the queue empty, so UnRegisterStartupCallback after startup
	// finds nothing to remove.
	State.StartupCallbacks.Reset();
	for (const FStartupCallback& Callback : Pending)
	{
		RunStartupCallback(Callback.Delegate);
	}
}

bool UToolMenus::IsMenuSystemStarted()
{
	return MenuSystemState().bStarted;
}

// A name already made by ExtendMenu is promoted in place and keeps the sections that extensions
// added. The warning fires only when the earlier call was itself a registration and the caller
// asked for it. Parent and type are overwritten in either case.
UToolMenu* UToolMenus::RegisterMenu(const FName Name, const FName Parent, EMultiBoxType Type, bool bWarnIfAlreadyRegistered)
{
	if (TSharedPtr<UToolMenu>* Existing = Menus.Find(Name))
	{
		if ((*Existing)->bRegistered && bWarnIfAlreadyRegistered)
		{
			UE_LOG(LogToolMenus, Warning, TEXT("Menu %s is already registered"), *Name.ToString());
		}
		(*Existing)->MenuParent = Parent;
		(*Existing)->MenuType = Type;
		(*Existing)->bRegistered = true;
		return Existing->Get();
	}
	TSharedPtr<UToolMenu> Menu = MakeShared<UToolMenu>(Name, Parent, Type);
	Menu->bRegistered = true;
	Menus.Add(Name, Menu);
	return Menu.Get();
}

// Creates an unregistered menu under the name when none exists, so extensions can be added before
// registration. IsMenuRegistered stays false until RegisterMenu runs.
UToolMenu* UToolMenus::ExtendMenu(const FName Name)
{
	if (TSharedPtr<UToolMenu>* Existing = Menus.Find(Name))
	{
		return Existing->Get();
	}
	TSharedPtr<UToolMenu> Menu = MakeShared<UToolMenu>(Name);
	Menus.Add(Name, Menu);
	return Menu.Get();
}

UToolMenu* UToolMenus::FindMenu(const FName Name)
{
	TSharedPtr<UToolMenu>* Existing = Menus.Find(Name);
	return Existing != nullptr ? Existing->Get() : nullptr;
}

bool UToolMenus::IsMenuRegistered(const FName Name) const
{
	const TSharedPtr<UToolMenu>* Existing = Menus.Find(Name);
	return Existing != nullptr && (*Existing)->bRegistered;
}

// Drops the menu with all its sections and entries, including those added by extensions; a later
// ExtendMenu or RegisterMenu starts empty.
void UToolMenus::RemoveMenu(const FName MenuName)
{
	Menus.Remove(MenuName);
}

// Every call gets a fresh handle, including when the callback runs at once. In that case the
// callback is never queued, so unregistering with the handle does nothing.
FDelegateHandle UToolMenus::RegisterStartupCallback(const FSimpleMulticastDelegate::FDelegate& InDelegate)
{
	FMenuSystemState& State = MenuSystemState();
	const FDelegateHandle Handle(FDelegateHandle::GenerateNewHandle);
	if (State.bStarted)
	{
		RunStartupCallback(InDelegate);
		return Handle;
	}
	State.StartupCallbacks.Add(FStartupCallback{InDelegate, Handle});
	return Handle;
}

void UToolMenus::UnRegisterStartupCallback(FDelegateHandle InHandle)
{
	MenuSystemState().StartupCallbacks.RemoveAll([&InHandle](const FStartupCallback& Callback) { return Callback.Handle == InHandle; });
}

// Removes queued callbacks bound to the object; callbacks that already ran are not affected.
void UToolMenus::UnRegisterStartupCallback(const void* UserPointer)
{
	MenuSystemState().StartupCallbacks.RemoveAll([UserPointer](const FStartupCallback& Callback) { return Callback.Delegate.IsBoundToObject(UserPointer); });
}

// An unset owner is ignored, so entries made outside any owner scope cannot be bulk-removed this
// way.
void UToolMenus::UnregisterOwner(FToolMenuOwner InOwner)
{
	if (!InOwner.IsSet())
	{
		return;
	}
	for (auto& Pair : Get()->Menus)
	{
		UToolMenu& Menu = *Pair.Value;
		// A section goes with its last entry, and a section the owner made goes when it is empty.
		Menu.Sections.RemoveAll([&InOwner](FToolMenuSection& Section)
		{
			const int32 Removed = Section.Blocks.RemoveAll([&InOwner](const FToolMenuEntry& Entry) { return Entry.Owner == InOwner; });
			// Example: a section owned by B whose only entries came from A is removed. A section
			// owned by A that still holds B's entries stays. An empty section owned by B with
			// nothing removed also stays.
			return Section.Blocks.Num() == 0 && (Removed > 0 || Section.Owner == InOwner);
		});
	}
}

// With no scope open, the default-constructed owner is returned.
FToolMenuOwner UToolMenus::CurrentOwner()
{
	const TArray<FToolMenuOwner>& Stack = Get()->OwnerStack;
	return Stack.Num() > 0 ? Stack.Last() : FToolMenuOwner();
}

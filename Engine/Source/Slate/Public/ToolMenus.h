#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UIAction.h"
#include "Framework/Commands/UICommandInfo.h"
#include "Misc/Attribute.h"
#include "Textures/SlateIcon.h"

class FUICommandList;
class UObject;
class UToolMenu;

/** Who added a menu entry, so that everything one owner added can be removed together. */
struct FToolMenuOwner
{
	FToolMenuOwner() = default;
	FToolMenuOwner(const void* InPointer)
		: Pointer(InPointer), bIsName(false)
	{
	}
	FToolMenuOwner(const FName InName)
		: Name(InName), bIsName(true)
	{
	}

	bool IsSet() const { return bIsName ? !Name.IsNone() : Pointer != nullptr; }
	bool operator==(const FToolMenuOwner& Other) const { return bIsName == Other.bIsName && Pointer == Other.Pointer && Name == Other.Name; }
	bool operator!=(const FToolMenuOwner& Other) const { return !(*this == Other); }

private:
	const void* Pointer = nullptr;
	FName Name;
	bool bIsName = false;
};

/** Entries added while one of these lives belong to its owner. */
class FToolMenuOwnerScoped
{
public:
	explicit FToolMenuOwnerScoped(const FToolMenuOwner InOwner);
	~FToolMenuOwnerScoped();
	FToolMenuOwner GetOwner() const { return Owner; }

	FToolMenuOwnerScoped(const FToolMenuOwnerScoped&) = delete;
	FToolMenuOwnerScoped& operator=(const FToolMenuOwnerScoped&) = delete;

private:
	FToolMenuOwner Owner;
};

/**
 * What a menu is shown for: the command lists in effect and context objects (an asset editor's
 * context). Context objects are engine objects kept opaquely here.
 */
struct FToolMenuContext
{
	FToolMenuContext() = default;
	explicit FToolMenuContext(const TSharedPtr<FUICommandList>& InCommandList)
	{
		AppendCommandList(InCommandList);
	}

	void AppendCommandList(const TSharedPtr<FUICommandList>& InCommandList);
	void AddObject(UObject* InObject) { ContextObjects.AddUnique(InObject); }
	const TArray<UObject*>& GetContextObjects() const { return ContextObjects; }
	const TArray<TSharedPtr<FUICommandList>>& GetCommandLists() const { return CommandLists; }

	/** The first context object of class T (Cast comes with the object module). */
	template <typename T>
	T* FindContext() const
	{
		for (UObject* Object : ContextObjects)
		{
			if (T* Found = Cast<T>(Object))
			{
				return Found;
			}
		}
		return nullptr;
	}

private:
	TArray<UObject*> ContextObjects;
	TArray<TSharedPtr<FUICommandList>> CommandLists;
};

DECLARE_DELEGATE_OneParam(FToolMenuExecuteAction, const FToolMenuContext&);
DECLARE_DELEGATE_RetVal_OneParam(bool, FToolMenuCanExecuteAction, const FToolMenuContext&);

/** An action that reads the menu's context when it runs. */
struct FToolUIAction
{
	FToolMenuExecuteAction ExecuteAction;
	FToolMenuCanExecuteAction CanExecuteAction;
};

/** An entry's action: a plain action, a context-reading action, or a command run through the menu's command lists. */
struct FToolUIActionChoice
{
	FToolUIActionChoice() = default;
	FToolUIActionChoice(const FUIAction& InAction)
		: Action(InAction)
	{
	}
	FToolUIActionChoice(const FExecuteAction& InExecuteAction)
		: Action(FUIAction(InExecuteAction))
	{
	}
	FToolUIActionChoice(const FToolUIAction& InToolAction)
		: ToolAction(InToolAction)
	{
	}
	FToolUIActionChoice(const FToolMenuExecuteAction& InExecuteAction)
	{
		ToolAction.ExecuteAction = InExecuteAction;
	}

	TOptional<FUIAction> Action;
	FToolUIAction ToolAction;
};

enum class EMultiBlockType : uint8
{
	None,
	ButtonRow,
	EditableText,
	Heading,
	MenuEntry,
	Separator,
	ToolBarButton,
	ToolBarComboButton,
	ToolBarSeparator,
	Widget,
};

enum class EMultiBoxType : uint8
{
	MenuBar,
	ToolBar,
	VerticalToolBar,
	SlimHorizontalToolBar,
	UniformToolBar,
	Menu,
};

/** One entry of a menu section. */
struct FToolMenuEntry
{
	FToolMenuEntry() = default;
	FToolMenuEntry(const FToolMenuOwner InOwner, const FName InName, EMultiBlockType InType);

	static FToolMenuEntry InitToolBarButton(const FName InName, const FToolUIActionChoice& InAction, const TAttribute<FText>& InLabel = TAttribute<FText>(),
		const TAttribute<FText>& InToolTip = TAttribute<FText>(), const TAttribute<FSlateIcon>& InIcon = TAttribute<FSlateIcon>(),
		const EUserInterfaceActionType UserInterfaceActionType = EUserInterfaceActionType::Button, FName InTutorialHighlightName = NAME_None);
	static FToolMenuEntry InitToolBarButton(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride = TAttribute<FText>(),
		const TAttribute<FText>& InToolTipOverride = TAttribute<FText>(), const TAttribute<FSlateIcon>& InIconOverride = TAttribute<FSlateIcon>(),
		FName InTutorialHighlightName = NAME_None, FName InNameOverride = NAME_None);
	static FToolMenuEntry InitMenuEntry(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const TAttribute<FSlateIcon>& InIcon,
		const FToolUIActionChoice& InAction, const EUserInterfaceActionType UserInterfaceActionType = EUserInterfaceActionType::Button, const FName InTutorialHighlightName = NAME_None);
	static FToolMenuEntry InitMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride = TAttribute<FText>(),
		const TAttribute<FText>& InToolTipOverride = TAttribute<FText>(), const TAttribute<FSlateIcon>& InIconOverride = TAttribute<FSlateIcon>(), const FName InNameOverride = NAME_None);
	static FToolMenuEntry InitSeparator(const FName InName);

	bool IsCommand() const { return Command.IsValid(); }
	/** The label shown: the given one, else the command's. */
	FText GetLabel() const;
	FText GetToolTip() const;
	FSlateIcon GetIcon() const;

	/**
	 * What pressing the entry does: a command runs through the context's command lists, a context
	 * action gets the context, a plain action runs as it is; false when nothing ran.
	 */
	bool Execute(const FToolMenuContext& Context) const;

	FName Name;
	FToolMenuOwner Owner;
	EMultiBlockType Type = EMultiBlockType::None;
	EUserInterfaceActionType UserInterfaceActionType = EUserInterfaceActionType::Button;
	FName TutorialHighlightName;
	TAttribute<FText> Label;
	TAttribute<FText> ToolTip;
	TAttribute<FSlateIcon> Icon;
	FToolUIActionChoice Action;
	TSharedPtr<const FUICommandInfo> Command;
};

enum class EToolMenuInsertType : uint8
{
	Default,
	Before,
	After,
	First,
};

struct FToolMenuInsert
{
	FToolMenuInsert() = default;
	FToolMenuInsert(FName InName, EToolMenuInsertType InPosition)
		: Name(InName), Position(InPosition)
	{
	}

	FName Name;
	EToolMenuInsertType Position = EToolMenuInsertType::Default;
};

/** A named group of entries in a menu. */
struct FToolMenuSection
{
	FToolMenuEntry& AddEntry(const FToolMenuEntry& Args);
	FToolMenuEntry& AddMenuEntry(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const TAttribute<FSlateIcon>& InIcon,
		const FToolUIActionChoice& InAction, const EUserInterfaceActionType UserInterfaceActionType = EUserInterfaceActionType::Button);
	FToolMenuEntry& AddMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride = TAttribute<FText>(),
		const TAttribute<FText>& InToolTipOverride = TAttribute<FText>(), const TAttribute<FSlateIcon>& InIconOverride = TAttribute<FSlateIcon>());
	FToolMenuEntry& AddSeparator(const FName InName);
	FToolMenuEntry* FindEntry(const FName InName);
	/** Removes entries of that name; how many were removed. */
	int32 RemoveEntry(const FName InName);

	FName Name;
	TAttribute<FText> Label;
	FToolMenuInsert InsertPosition;
	FToolMenuOwner Owner;
	TArray<FToolMenuEntry> Blocks;
};

/** A menu or toolbar, by name ("LevelEditor.LevelEditorToolBar.PlayToolBar"). */
class UToolMenu
{
public:
	explicit UToolMenu(const FName InMenuName, const FName InParent = NAME_None, EMultiBoxType InType = EMultiBoxType::Menu)
		: MenuName(InMenuName), MenuParent(InParent), MenuType(InType)
	{
	}

	FToolMenuSection& AddSection(const FName SectionName, const TAttribute<FText>& InLabel = TAttribute<FText>(), const FToolMenuInsert InPosition = FToolMenuInsert());
	FToolMenuSection& FindOrAddSection(const FName SectionName);
	FToolMenuSection& FindOrAddSection(const FName SectionName, const TAttribute<FText>& InLabel, const FToolMenuInsert InPosition = FToolMenuInsert());
	FToolMenuSection* FindSection(const FName SectionName);
	void RemoveSection(const FName SectionName);
	void AddMenuEntry(const FName SectionName, const FToolMenuEntry& Args);

	FName GetMenuName() const { return MenuName; }
	FName GetMenuParent() const { return MenuParent; }
	EMultiBoxType GetMenuType() const { return MenuType; }
	bool IsRegistered() const { return bRegistered; }
	/** Sections in order, each with its entries. */
	TArray<FToolMenuSection> Sections;

	/** The entry of that name in any section, or null. */
	FToolMenuEntry* FindEntry(const FName EntryName);

private:
	friend class UToolMenus;

	FName MenuName;
	FName MenuParent;
	EMultiBoxType MenuType;
	bool bRegistered = false;
};

/**
 * The editor's menus and toolbars. Menus are registered by the editor; extending a name that was never
 * registered gives a menu whose entries appear once the editor registers it. Start-up callbacks run
 * once the menu system is up (at once when it already is).
 */
class UToolMenus
{
public:
	static UToolMenus* Get();
	static bool IsToolMenuUIEnabled() { return true; }
	/** Brings the menu system up: pending start-up callbacks run, later ones run when registered. */
	static void StartupMenuSystem();
	static bool IsMenuSystemStarted();

	UToolMenu* RegisterMenu(const FName Name, const FName Parent = NAME_None, EMultiBoxType Type = EMultiBoxType::Menu, bool bWarnIfAlreadyRegistered = true);
	/** The menu to add entries to; made (unregistered) when it does not exist yet. */
	UToolMenu* ExtendMenu(const FName Name);
	UToolMenu* FindMenu(const FName Name);
	bool IsMenuRegistered(const FName Name) const;
	void RemoveMenu(const FName MenuName);

	static FDelegateHandle RegisterStartupCallback(const FSimpleMulticastDelegate::FDelegate& InDelegate);
	static void UnRegisterStartupCallback(FDelegateHandle InHandle);
	/** Removes the start-up callbacks bound to an object. */
	static void UnRegisterStartupCallback(const void* UserPointer);
	/** Removes every entry and section the owner added to any menu. */
	static void UnregisterOwner(FToolMenuOwner InOwner);
	/** Rebuilds the widgets of open menus; headless there are none, so only the request count changes. */
	void RefreshAllWidgets() { ++RefreshCount; }
	int32 GetRefreshCount() const { return RefreshCount; }

	/** The owner entries added now belong to (the innermost FToolMenuOwnerScoped). */
	static FToolMenuOwner CurrentOwner();

private:
	friend class FToolMenuOwnerScoped;

	TMap<FName, TSharedPtr<UToolMenu>> Menus;
	TArray<FToolMenuOwner> OwnerStack;
	int32 RefreshCount = 0;
};

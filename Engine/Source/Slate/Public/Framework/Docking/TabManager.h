#pragma once

#include "CoreMinimal.h"
#include "Framework/Docking/WorkspaceItem.h"
#include "Misc/Attribute.h"
#include "Types/SlateEnums.h"

class SDockTab;
class SWindow;

enum ETabRole : uint8
{
	MajorTab,
	PanelTab,
	NomadTab,
	DocumentTab,
	NumTabRoles,
};

namespace ETabState
{
	enum Type : uint8
	{
		OpenedTab = 1 << 0,
		ClosedTab = 1 << 1,
		SidebarTab = 1 << 2,
		InvalidTab = 1 << 3,
	};
}

namespace ETabSpawnerMenuType
{
	enum Type : uint8
	{
		Enabled,
		Disabled,
		Hidden,
	};
}

enum class ETabActivationCause : uint8
{
	UserClickedOnTab,
	SetDirectly,
};

/** A tab's identity: its type name and, for several tabs of one type, an instance number. */
struct FTabId
{
	FTabId() = default;
	FTabId(const FName& InTabType, int32 InInstanceId = INDEX_NONE)
		: TabType(InTabType), InstanceId(InInstanceId)
	{
	}

	bool operator==(const FTabId& Other) const { return TabType == Other.TabType && InstanceId == Other.InstanceId; }
	FString ToString() const { return InstanceId == INDEX_NONE ? TabType.ToString() : FString::Printf(TEXT("%s : %d"), *TabType.ToString(), InstanceId); }

	FName TabType;
	int32 InstanceId = INDEX_NONE;
};

class FSpawnTabArgs
{
public:
	FSpawnTabArgs(const TSharedPtr<SWindow>& InOwnerWindow, const FTabId& InTabBeingSpawnedId)
		: OwnerWindow(InOwnerWindow), TabIdBeingSpawned(InTabBeingSpawnedId)
	{
	}

	const FTabId& GetTabId() const { return TabIdBeingSpawned; }
	TSharedPtr<SWindow> GetOwnerWindow() const { return OwnerWindow; }

private:
	TSharedPtr<SWindow> OwnerWindow;
	FTabId TabIdBeingSpawned;
};

DECLARE_DELEGATE_RetVal_OneParam(TSharedRef<SDockTab>, FOnSpawnTab, const FSpawnTabArgs&);
DECLARE_DELEGATE_RetVal_OneParam(bool, FCanSpawnTab, const FSpawnTabArgs&);

/** How a tab type is spawned and how it shows in the editor's menus. */
class FTabSpawnerEntry : public FWorkspaceItem
{
public:
	FTabSpawnerEntry(const FName& InTabType, const FOnSpawnTab& InSpawnTabMethod, const FCanSpawnTab& InCanSpawnTab);

	FTabSpawnerEntry& SetDisplayName(const FText& InLegibleName) { DisplayName = InLegibleName; return *this; }
	FTabSpawnerEntry& SetTooltipText(const FText& InTooltipText) { TooltipText = InTooltipText; return *this; }
	FTabSpawnerEntry& SetIcon(const FSlateIcon& InIcon) { Icon = InIcon; return *this; }
	FTabSpawnerEntry& SetMenuType(const TAttribute<ETabSpawnerMenuType::Type>& InMenuType) { MenuType = InMenuType; return *this; }
	FTabSpawnerEntry& SetGroup(const TSharedRef<FWorkspaceItem>& InGroup);
	FTabSpawnerEntry& SetAutoGenerateMenuEntry(bool bInAutoGenerateMenuEntry) { bAutoGenerateMenuEntry = bInAutoGenerateMenuEntry; return *this; }

	const FName& GetTabType() const { return TabType; }
	ETabSpawnerMenuType::Type GetMenuType() const { return MenuType.Get(ETabSpawnerMenuType::Enabled); }
	bool CanSpawn(const FSpawnTabArgs& Args) const { return !CanSpawnTab.IsBound() || CanSpawnTab.Execute(Args); }
	TSharedRef<SDockTab> Spawn(const FSpawnTabArgs& Args) const { return OnSpawnTab.Execute(Args); }
	bool HasSpawnMethod() const { return OnSpawnTab.IsBound(); }

private:
	FName TabType;
	FOnSpawnTab OnSpawnTab;
	FCanSpawnTab CanSpawnTab;
	TAttribute<ETabSpawnerMenuType::Type> MenuType;
	bool bAutoGenerateMenuEntry = true;
};

/**
 * Spawns tabs by id and keeps the live ones. Each live tab sits in a stack: the layout's stack that
 * lists its id, or a stack of its own. Invoking a tab that is alive brings it to the front instead of
 * spawning it again.
 */
class FTabManager : public TSharedFromThis<FTabManager>
{
public:
	/** A tab entry of a layout stack. */
	struct FTab
	{
		FTab(const FTabId& InTabId, ETabState::Type InTabState)
			: TabId(InTabId), TabState(InTabState)
		{
		}

		FTabId TabId;
		ETabState::Type TabState;
	};

	class FStack;
	class FSplitter;

	class FLayoutNode : public TSharedFromThis<FLayoutNode>
	{
	public:
		virtual ~FLayoutNode() = default;
		virtual FStack* AsStack() { return nullptr; }
		virtual FSplitter* AsSplitter() { return nullptr; }
	};

	class FStack : public FLayoutNode
	{
	public:
		TSharedRef<FStack> AddTab(const FName TabType, ETabState::Type InTabState);
		TSharedRef<FStack> AddTab(const FTab& Tab);
		TSharedRef<FStack> SetForegroundTab(const FTabId& TabId);
		TSharedRef<FStack> SetHideTabWell(bool bHideTabWell);
		TSharedRef<FStack> SetSizeCoefficient(float InSizeCoefficient);
		/** Inserts a tab right after the tab with the given id (at the end when there is none). */
		void InsertTabAfter(const FTabId& ExistingTab, const FTab& NewTab);
		bool HasTab(const FTabId& TabId) const;

		virtual FStack* AsStack() override { return this; }
		TArray<FTab>& GetTabs() { return Tabs; }
		const FTabId& GetForegroundTabId() const { return ForegroundTabId; }

	private:
		TArray<FTab> Tabs;
		FTabId ForegroundTabId;
		float SizeCoefficient = 1.0f;
		bool bHideTabWell = false;
	};

	class FSplitter : public FLayoutNode
	{
	public:
		TSharedRef<FSplitter> Split(const TSharedRef<FLayoutNode>& InNode);
		TSharedRef<FSplitter> SetOrientation(EOrientation InOrientation);
		TSharedRef<FSplitter> SetSizeCoefficient(float InSizeCoefficient);

		virtual FSplitter* AsSplitter() override { return this; }
		const TArray<TSharedRef<FLayoutNode>>& GetChildNodes() const { return ChildNodes; }

	private:
		TArray<TSharedRef<FLayoutNode>> ChildNodes;
		EOrientation Orientation = Orient_Horizontal;
		float SizeCoefficient = 1.0f;
	};

	class FArea : public FSplitter
	{
	public:
		TSharedRef<FArea> Split(const TSharedRef<FLayoutNode>& InNode);
		TSharedRef<FArea> SetOrientation(EOrientation InOrientation);
	};

	class FLayout : public TSharedFromThis<FLayout>
	{
	public:
		explicit FLayout(const FName& InLayoutName)
			: LayoutName(InLayoutName)
		{
		}

		TSharedRef<FLayout> AddArea(const TSharedRef<FArea>& InArea);
		const FName& GetLayoutName() const { return LayoutName; }
		const TArray<TSharedRef<FArea>>& GetAreas() const { return Areas; }
		/** The stack that lists the tab, or null. */
		TSharedPtr<FStack> FindStackWithTab(const FTabId& TabId) const;
		void GetAllStacks(TArray<TSharedRef<FStack>>& OutStacks) const;

	private:
		FName LayoutName;
		TArray<TSharedRef<FArea>> Areas;
	};

	static TSharedRef<FLayout> NewLayout(const FName LayoutName) { return MakeShared<FLayout>(LayoutName); }
	static TSharedRef<FArea> NewPrimaryArea() { return MakeShared<FArea>(); }
	static TSharedRef<FArea> NewArea(float Width, float Height);
	static TSharedRef<FStack> NewStack() { return MakeShared<FStack>(); }
	static TSharedRef<FSplitter> NewSplitter() { return MakeShared<FSplitter>(); }

	FTabManager();
	virtual ~FTabManager();

	FTabSpawnerEntry& RegisterTabSpawner(const FName TabId, const FOnSpawnTab& OnSpawnTab, const FCanSpawnTab& CanSpawnTab = FCanSpawnTab());
	bool UnregisterTabSpawner(const FName TabId);
	void UnregisterAllTabSpawners();
	bool HasTabSpawner(FName TabId) const;
	/** The spawner entry, or null. */
	TSharedPtr<FTabSpawnerEntry> FindTabSpawnerFor(FName TabId) const;

	/** Brings the live tab to the front, or spawns it; null when no spawner can make it. */
	TSharedPtr<SDockTab> TryInvokeTab(const FTabId& TabId, bool bInvokeAsInactive = false);
	TSharedPtr<SDockTab> FindExistingLiveTab(const FTabId& TabId) const;
	TArray<TSharedRef<SDockTab>> GetLiveTabs() const;

	/** Uses the layout for where tabs go, and spawns the tabs it lists as opened. */
	void RestoreFrom(const TSharedRef<FLayout>& Layout, const TSharedPtr<SWindow>& ParentWindow);
	TSharedPtr<FLayout> GetActiveLayout() const { return ActiveLayout; }
	/** The layout stack holding the live tab, or null for a tab in a stack of its own. */
	TSharedPtr<FStack> FindStackOfTab(const TSharedRef<SDockTab>& Tab) const;

	/** The tab manager that owns tabs spawned inside a major tab (an asset editor's). */
	TSharedRef<FTabManager> NewTabManager(const TSharedRef<SDockTab>& InOwnerTab);
	TSharedPtr<SDockTab> GetOwnerTab() const { return OwnerTab.Pin(); }

	TSharedRef<FWorkspaceItem> GetLocalWorkspaceMenuRoot() const { return LocalWorkspaceMenuRoot; }

	// Called by SDockTab.
	void ActivateTab(const TSharedRef<SDockTab>& Tab);
	bool IsTabForeground(const SDockTab& Tab) const;
	bool IsTabActive(const SDockTab& Tab) const;
	void OnTabClosed(const TSharedRef<SDockTab>& Tab);

	/** Every live tab of every tab manager (for the application's update). */
	static void GetAllLiveTabs(TArray<TSharedRef<SDockTab>>& OutTabs);

protected:
	virtual TSharedPtr<FTabSpawnerEntry> FindSpawner(FName TabId) const;
	FString StackKeyOf(const FTabId& TabId) const;

	TMap<FName, TSharedRef<FTabSpawnerEntry>> TabSpawners;
	TArray<TSharedRef<SDockTab>> LiveTabs;
	TMap<FString, TWeakPtr<SDockTab>> ForegroundByStack;
	TWeakPtr<SDockTab> ActiveTab;
	TSharedPtr<FLayout> ActiveLayout;
	TWeakPtr<SDockTab> OwnerTab;
	TSharedRef<FWorkspaceItem> LocalWorkspaceMenuRoot;
};

/** The editor-wide tab manager: nomad tabs any part of the editor can open. */
class FGlobalTabmanager : public FTabManager
{
public:
	static const TSharedRef<FGlobalTabmanager>& Get();

	FTabSpawnerEntry& RegisterNomadTabSpawner(const FName TabId, const FOnSpawnTab& OnSpawnTab, const FCanSpawnTab& CanSpawnTab = FCanSpawnTab());
	void UnregisterNomadTabSpawner(const FName TabId);
	/** The tab manager of the tab most recently activated, if any. */
	TSharedPtr<FTabManager> GetActiveTabManager() const { return ActiveTabManager.Pin(); }
	void SetActiveTabManager(const TSharedPtr<FTabManager>& InManager) { ActiveTabManager = InManager; }

private:
	TWeakPtr<FTabManager> ActiveTabManager;
};

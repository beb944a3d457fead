/*
 * Implements tab layout descriptions, spawner registration and live tab tracking. Layouts are
 * trees of areas, splitters and stacks, built with chained setters. RestoreFrom walks their stacks
 * and opens each tab marked as opened through TryInvokeTab, which reuses a live tab or spawns one
 * from a registered spawner. Each manager records one front tab per stack under a string key from
 * StackKeyOf, plus one active tab, and reports itself to the global manager when it activates a
 * tab. Managers enter a static list on construction and leave it on destruction, and the
 * application tick reads that list through GetAllLiveTabs.
 */
#include "Framework/Docking/TabManager.h"

#include "Logging/LogMacros.h"
#include "Widgets/Docking/SDockTab.h"

DEFINE_LOG_CATEGORY_STATIC(LogTabManager, Log, All);

namespace
{
	// Every tab manager alive, so that the application can reach every live tab.
	TArray<FTabManager*>& AllTabManagers()
	{
		// Non-owning pointers, added by the constructor and removed by the destructor.
		static TArray<FTabManager*> Managers;
		return Managers;
	}
}

TSharedRef<FWorkspaceItem> FWorkspaceItem::NewGroup(const FText& DisplayName, const FSlateIcon& Icon, const bool bSortChildren)
{
	// MakeShareable lets the item hand out AsShared references to itself.
	return MakeShareable(new FWorkspaceItem(DisplayName, Icon, bSortChildren));
}

TSharedRef<FWorkspaceItem> FWorkspaceItem::AddGroup(const FText& InDisplayName, const FSlateIcon& InIcon, const bool InSortChildren)
{
	TSharedRef<FWorkspaceItem> Group = NewGroup(InDisplayName, InIcon, InSortChildren);
	AddItem(Group);
	return Group;
}

void FWorkspaceItem::AddItem(const TSharedRef<FWorkspaceItem>& ItemToAdd)
{
	// The item is detached from its previous parent first, so it sits under one parent at a time.
	if (const TSharedPtr<FWorkspaceItem> OldParent = ItemToAdd->ParentItem.Pin())
	{
		OldParent->RemoveItem(ItemToAdd);
	}
	// The parent link is weak while ChildItems holds its children strongly, so parent and child do
	// not keep each other alive.
	ItemToAdd->ParentItem = AsShared();
	ChildItems.Add(ItemToAdd);
}

void FWorkspaceItem::RemoveItem(const TSharedRef<FWorkspaceItem>& ItemToRemove)
{
	// The parent link is cleared even when the item was not in ChildItems.
	ChildItems.Remove(ItemToRemove);
	ItemToRemove->ParentItem.Reset();
}

// The tab type name doubles as the display name; there is no icon and no child sorting.
FTabSpawnerEntry::FTabSpawnerEntry(const FName& InTabType, const FOnSpawnTab& InSpawnTabMethod, const FCanSpawnTab& InCanSpawnTab)
	: FWorkspaceItem(FText::FromName(InTabType), FSlateIcon(), false)
	, TabType(InTabType)
	, OnSpawnTab(InSpawnTabMethod)
	, CanSpawnTab(InCanSpawnTab)
{
}

FTabSpawnerEntry& FTabSpawnerEntry::SetGroup(const TSharedRef<FWorkspaceItem>& InGroup)
{
	// Moves this entry into the group, taking it out of any group it was in before.
	InGroup->AddItem(AsShared());
	return *this;
}

TSharedRef<FTabManager::FStack> FTabManager::FStack::AddTab(const FName TabType, ETabState::Type InTabState)
{
	// For example, AddTab("Details", OpenedTab) stores a tab id with no explicit instance.
	return AddTab(FTab(FTabId(TabType), InTabState));
}

TSharedRef<FTabManager::FStack> FTabManager::FStack::AddTab(const FTab& Tab)
{
	Tabs.Add(Tab);
	// Returns the same stack so that calls can be chained.
	return StaticCastSharedRef<FStack>(AsShared());
}

TSharedRef<FTabManager::FStack> FTabManager::FStack::SetForegroundTab(const FTabId& TabId)
{
	ForegroundTabId = TabId;
	return StaticCastSharedRef<FStack>(AsShared());
}

TSharedRef<FTabManager::FStack> FTabManager::FStack::SetHideTabWell(bool bInHideTabWell)
{
	bHideTabWell = bInHideTabWell;
	return StaticCastSharedRef<FStack>(AsShared());
}

TSharedRef<FTabManager::FStack> FTabManager::FStack::SetSizeCoefficient(float InSizeCoefficient)
{
	SizeCoefficient = InSizeCoefficient;
	return StaticCastSharedRef<FStack>(AsShared());
}

void FTabManager::FStack::InsertTabAfter(const FTabId& ExistingTab, const FTab& NewTab)
{
	// The new tab goes right after the existing one. When the existing tab is absent, it is
	// appended at the end.
	const int32 Index = Tabs.IndexOfByPredicate([&ExistingTab](const FTab& Tab) { return Tab.TabId == ExistingTab; });
	if (Index == INDEX_NONE)
	{
		Tabs.Add(NewTab);
	}
	else
	{
		Tabs.Insert(NewTab, Index + 1);
	}
}

bool FTabManager::FStack::HasTab(const FTabId& TabId) const
{
	// Compares only TabType, so every instance of a tab type counts as present.
	return Tabs.ContainsByPredicate([&TabId](const FTab& Tab) { return Tab.TabId.TabType == TabId.TabType; });
}

TSharedRef<FTabManager::FSplitter> FTabManager::FSplitter::Split(const TSharedRef<FLayoutNode>& InNode)
{
	ChildNodes.Add(InNode);
	return StaticCastSharedRef<FSplitter>(AsShared());
}

TSharedRef<FTabManager::FSplitter> FTabManager::FSplitter::SetOrientation(EOrientation InOrientation)
{
	Orientation = InOrientation;
	return StaticCastSharedRef<FSplitter>(AsShared());
}

TSharedRef<FTabManager::FSplitter> FTabManager::FSplitter::SetSizeCoefficient(float InSizeCoefficient)
{
	SizeCoefficient = InSizeCoefficient;
	return StaticCastSharedRef<FSplitter>(AsShared());
}

TSharedRef<FTabManager::FArea> FTabManager::FArea::Split(const TSharedRef<FLayoutNode>& InNode)
{
	// Reuses the splitter behaviour but returns the area type, so chained calls keep the area's
	// methods.
	FSplitter::Split(InNode);
	return StaticCastSharedRef<FArea>(AsShared());
}

TSharedRef<FTabManager::FArea> FTabManager::FArea::SetOrientation(EOrientation InOrientation)
{
	FSplitter::SetOrientation(InOrientation);
	return StaticCastSharedRef<FArea>(AsShared());
}

TSharedRef<FTabManager::FLayout> FTabManager::FLayout::AddArea(const TSharedRef<FArea>& InArea)
{
	Areas.Add(InArea);
	return AsShared();
}

namespace
{
	void CollectStacks(const TSharedRef<FTabManager::FLayoutNode>& Node, TArray<TSharedRef<FTabManager::FStack>>& OutStacks)
	{
		// Stacks are collected and splitters are recursed into; any other node kind adds nothing.
		if (Node->AsStack() != nullptr)
		{
			OutStacks.Add(StaticCastSharedRef<FTabManager::FStack>(Node));
		}
		else if (FTabManager::FSplitter* Splitter = Node->AsSplitter())
		{
			for (const TSharedRef<FTabManager::FLayoutNode>& Child : Splitter->GetChildNodes())
			{
				CollectStacks(Child, OutStacks);
			}
		}
	}
}

void FTabManager::FLayout::GetAllStacks(TArray<TSharedRef<FStack>>& OutStacks) const
{
	// Areas are visited in the order they were added, each depth-first.
	for (const TSharedRef<FArea>& Area : Areas)
	{
		CollectStacks(Area, OutStacks);
	}
}

TSharedPtr<FTabManager::FStack> FTabManager::FLayout::FindStackWithTab(const FTabId& TabId) const
{
	TArray<TSharedRef<FStack>> Stacks;
	GetAllStacks(Stacks);
	// When a tab type appears in several stacks, the first stack in traversal order is used.
	for (const TSharedRef<FStack>& Stack : Stacks)
	{
		if (Stack->HasTab(TabId))
		{
			return Stack;
		}
	}
	return nullptr;
}

TSharedRef<FTabManager::FArea> FTabManager::NewArea(float, float)
{
	return MakeShared<FArea>();
}

FTabManager::FTabManager()
	: LocalWorkspaceMenuRoot(FWorkspaceItem::NewGroup(FText::GetEmpty()))
{
	AllTabManagers().Add(this);
}

FTabManager::~FTabManager()
{
	AllTabManagers().Remove(this);
}

FTabSpawnerEntry& FTabManager::RegisterTabSpawner(const FName TabId, const FOnSpawnTab& OnSpawnTab, const FCanSpawnTab& CanSpawnTab)
{
	// A duplicate id is replaced; the returned reference is to the new entry.
	if (TabSpawners.Contains(TabId))
	{
		UE_LOG(LogTabManager, Warning, TEXT("A tab spawner for '%s' is already registered; it is replaced"), *TabId.ToString());
	}
	TSharedRef<FTabSpawnerEntry> Entry = MakeShared<FTabSpawnerEntry>(TabId, OnSpawnTab, CanSpawnTab);
	TabSpawners.Add(TabId, Entry);
	// The reference stays valid while the map holds the entry, that is, until the id is
	// unregistered or registered again.
	return *Entry;
}

bool FTabManager::UnregisterTabSpawner(const FName TabId)
{
	if (const TSharedRef<FTabSpawnerEntry>* Entry = TabSpawners.Find(TabId))
	{
		// The entry is detached from its workspace group before the map drops it.
		if (const TSharedPtr<FWorkspaceItem> Group = (*Entry)->GetParent())
		{
			Group->RemoveItem(*Entry);
		}
	}
	return TabSpawners.Remove(TabId) > 0;
}

void FTabManager::UnregisterAllTabSpawners()
{
	TArray<FName> Ids;
	// Keys are copied first because UnregisterTabSpawner removes entries from TabSpawners during
	// the loop.
	TabSpawners.GenerateKeyArray(Ids);
	for (const FName& Id : Ids)
	{
		UnregisterTabSpawner(Id);
	}
}

bool FTabManager::HasTabSpawner(FName TabId) const
{
	return FindSpawner(TabId).IsValid();
}

TSharedPtr<FTabSpawnerEntry> FTabManager::FindTabSpawnerFor(FName TabId) const
{
	return FindSpawner(TabId);
}

TSharedPtr<FTabSpawnerEntry> FTabManager::FindSpawner(FName TabId) const
{
	if (const TSharedRef<FTabSpawnerEntry>* Entry = TabSpawners.Find(TabId))
	{
		return *Entry;
	}
	return nullptr;
}

TSharedPtr<SDockTab> FTabManager::FindExistingLiveTab(const FTabId& TabId) const
{
	for (const TSharedRef<SDockTab>& Tab : LiveTabs)
	{
		// An INDEX_NONE instance id matches any instance of the type. For example, {Details,
		// INDEX_NONE} returns the first live Details tab.
		if (Tab->GetLayoutIdentifier().TabType == TabId.TabType
			&& (TabId.InstanceId == INDEX_NONE || Tab->GetLayoutIdentifier().InstanceId == TabId.InstanceId))
		{
			return Tab;
		}
	}
	return nullptr;
}

TArray<TSharedRef<SDockTab>> FTabManager::GetLiveTabs() const
{
	return LiveTabs;
}

TSharedPtr<SDockTab> FTabManager::TryInvokeTab(const FTabId& TabId, bool bInvokeAsInactive)
{
	// A live tab is reused rather than spawned twice, and it is activated unless asked to stay
	// inactive.
	if (const TSharedPtr<SDockTab> Existing = FindExistingLiveTab(TabId))
	{
		if (!bInvokeAsInactive)
		{
			ActivateTab(Existing.ToSharedRef());
		}
		return Existing;
	}

	const TSharedPtr<FTabSpawnerEntry> Spawner = FindSpawner(TabId.TabType);
	const FSpawnTabArgs Args(nullptr, TabId);
	// Fails, with a warning and a null result, when the spawner is missing, has no spawn method,
	// or refuses the arguments.
	if (!Spawner.IsValid() || !Spawner->HasSpawnMethod() || !Spawner->CanSpawn(Args))
	{
		UE_LOG(LogTabManager, Warning, TEXT("No tab spawner can make the tab '%s'"), *TabId.ToString());
		return nullptr;
	}

	const TSharedRef<SDockTab> NewTab = Spawner->Spawn(Args);
	// Identity and manager are set before tracking starts, so StackKeyOf and IsForeground work for
	// the new tab.
	NewTab->SetLayoutIdentifier(TabId);
	NewTab->SetTabManager(AsShared());
	// An empty label falls back to the spawner's display name, which is the tab type name.
	if (NewTab->GetTabLabel().IsEmpty())
	{
		NewTab->SetLabel(Spawner->GetDisplayName());
	}
	LiveTabs.Add(NewTab);

	const FString StackKey = StackKeyOf(TabId);
	if (bInvokeAsInactive)
	{
		// Stays behind the stack's front tab; a stack without one shows it.
		const TSharedPtr<SDockTab> Front = ForegroundByStack.FindRef(StackKey).Pin();
		// Fills only an empty front slot; a weak entry whose tab has been freed counts as empty.
		if (!Front.IsValid())
		{
			ForegroundByStack.Add(StackKey, NewTab);
		}
	}
	else
	{
		ActivateTab(NewTab);
	}
	return NewTab;
}

void FTabManager::RestoreFrom(const TSharedRef<FLayout>& Layout, const TSharedPtr<SWindow>&)
{
	// The layout is stored before any tab is invoked, so StackKeyOf groups the restored tabs by
	// their layout stack.
	ActiveLayout = Layout;
	TArray<TSharedRef<FStack>> Stacks;
	Layout->GetAllStacks(Stacks);
	for (const TSharedRef<FStack>& Stack : Stacks)
	{
		for (const FTab& Tab : Stack->GetTabs())
		{
			if (Tab.TabState == ETabState::OpenedTab)
			{
				// Take stack [A, B] with B in front. A is invoked inactive and becomes the front
				// because the stack has none yet. Then B is activated and takes the front.
				// ActiveTab ends up as the last foreground tab restored.
				TryInvokeTab(Tab.TabId, !(Stack->GetForegroundTabId() == Tab.TabId));
			}
		}
	}
}

// Tabs found in an active-layout stack share a key built from that stack's address. Other tabs get
// a key from their own id, so each is the sole member of its own stack. The keys depend on
// ActiveLayout, so a new layout changes which stored entries match.
FString FTabManager::StackKeyOf(const FTabId& TabId) const
{
	if (ActiveLayout.IsValid())
	{
		if (const TSharedPtr<FStack> Stack = ActiveLayout->FindStackWithTab(TabId))
		{
			return FString::Printf(TEXT("stack:%p"), static_cast<const void*>(Stack.Get()));
		}
	}
	return FString(TEXT("tab:")) + TabId.ToString();
}

TSharedPtr<FTabManager::FStack> FTabManager::FindStackOfTab(const TSharedRef<SDockTab>& Tab) const
{
	return ActiveLayout.IsValid() ? ActiveLayout->FindStackWithTab(Tab->GetLayoutIdentifier()) : nullptr;
}

TSharedRef<FTabManager> FTabManager::NewTabManager(const TSharedRef<SDockTab>& InOwnerTab)
{
	TSharedRef<FTabManager> Manager = MakeShared<FTabManager>();
	// The owner tab is held weakly and pinned when it is used.
	Manager->OwnerTab = InOwnerTab;
	return Manager;
}

void FTabManager::ActivateTab(const TSharedRef<SDockTab>& Tab)
{
	// The tab becomes the front of its stack and this manager's active tab, and the global manager
	// is told that this manager is active.
	ForegroundByStack.Add(StackKeyOf(Tab->GetLayoutIdentifier()), Tab);
	ActiveTab = Tab;
	FGlobalTabmanager::Get()->SetActiveTabManager(AsShared());
	// A tab inside an asset editor's major tab brings that editor forward as well.
	if (const TSharedPtr<SDockTab> Owner = OwnerTab.Pin())
	{
		// Brings the owner forward in its own manager's stack without changing that manager's
		// active tab or the globally active manager.
		if (const TSharedPtr<FTabManager> OwnerManager = Owner->GetTabManagerPtr())
		{
			OwnerManager->ForegroundByStack.Add(OwnerManager->StackKeyOf(Owner->GetLayoutIdentifier()), Owner);
		}
	}
}

bool FTabManager::IsTabForeground(const SDockTab& Tab) const
{
	// An unknown key yields an empty weak pointer, so the result is false.
	const TSharedPtr<SDockTab> Front = ForegroundByStack.FindRef(StackKeyOf(Tab.GetLayoutIdentifier())).Pin();
	return Front.Get() == &Tab;
}

bool FTabManager::IsTabActive(const SDockTab& Tab) const
{
	// A tab is active only when it is this manager's active tab and this manager is the globally
	// active one.
	return ActiveTab.Pin().Get() == &Tab && FGlobalTabmanager::Get()->GetActiveTabManager().Get() == this;
}

void FTabManager::OnTabClosed(const TSharedRef<SDockTab>& Tab)
{
	// Tracking stops first, so the search for a replacement below cannot pick the closing tab.
	LiveTabs.Remove(Tab);
	const FString StackKey = StackKeyOf(Tab->GetLayoutIdentifier());
	// Runs only when the closing tab was in front. The first remaining live tab with the same key,
	// in LiveTabs order, takes its place. When there is none, the stack is left without a front
	// tab.
	if (ForegroundByStack.FindRef(StackKey).Pin() == Tab)
	{
		ForegroundByStack.Remove(StackKey);
		// The stack's next live tab comes to the front.
		for (const TSharedRef<SDockTab>& Other : LiveTabs)
		{
			if (StackKeyOf(Other->GetLayoutIdentifier()) == StackKey)
			{
				ForegroundByStack.Add(StackKey, Other);
				break;
			}
		}
	}
	// The active tab is cleared, and no other tab becomes active in its place.
	if (ActiveTab.Pin() == Tab)
	{
		ActiveTab.Reset();
	}
}

void FTabManager::GetAllLiveTabs(TArray<TSharedRef<SDockTab>>& OutTabs)
{
	// Appends without clearing OutTabs, adding the tabs of every live manager.
	for (const FTabManager* Manager : AllTabManagers())
	{
		OutTabs.Append(Manager->LiveTabs);
	}
}

const TSharedRef<FGlobalTabmanager>& FGlobalTabmanager::Get()
{
	// Created on first use and kept until the program exits.
	static const TSharedRef<FGlobalTabmanager> Instance = MakeShared<FGlobalTabmanager>();
	return Instance;
}

FTabSpawnerEntry& FGlobalTabmanager::RegisterNomadTabSpawner(const FName TabId, const FOnSpawnTab& OnSpawnTab, const FCanSpawnTab& CanSpawnTab)
{
	// Nomad spawners go into the global manager's ordinary spawner map.
	return RegisterTabSpawner(TabId, OnSpawnTab, CanSpawnTab);
}

void FGlobalTabmanager::UnregisterNomadTabSpawner(const FName TabId)
{
	UnregisterTabSpawner(TabId);
}

void SDockTab::Construct(const FArguments& InArgs)
{
	TabRole = InArgs._TabRole;
	Label = InArgs._Label;
	OnTabClosed = InArgs._OnTabClosed;
	ChildSlot[InArgs._Content.Widget];
}

void SDockTab::ActivateInParent(ETabActivationCause)
{
	// A tab whose manager is gone cannot be activated; the call does nothing.
	if (const TSharedPtr<FTabManager> Manager = TabManager.Pin())
	{
		Manager->ActivateTab(StaticCastSharedRef<SDockTab>(AsShared()));
	}
}

void SDockTab::DrawAttention()
{
	ActivateInParent(ETabActivationCause::SetDirectly);
}

bool SDockTab::IsForeground() const
{
	const TSharedPtr<FTabManager> Manager = TabManager.Pin();
	// Closed tabs, and tabs whose manager is gone, are never reported as foreground.
	return Manager.IsValid() && !bClosed && Manager->IsTabForeground(*this);
}

bool SDockTab::IsActive() const
{
	const TSharedPtr<FTabManager> Manager = TabManager.Pin();
	return Manager.IsValid() && !bClosed && Manager->IsTabActive(*this);
}

bool SDockTab::RequestCloseTab()
{
	// A second close request returns false and does nothing. The flag is set before any callback
	// runs, so a close requested from inside OnTabClosed is refused.
	if (bClosed)
	{
		return false;
	}
	bClosed = true;
	const TSharedRef<SDockTab> Self = StaticCastSharedRef<SDockTab>(AsShared());
	// The tab's own delegate runs before the manager stops tracking the tab.
	OnTabClosed.ExecuteIfBound(Self);
	if (const TSharedPtr<FTabManager> Manager = TabManager.Pin())
	{
		Manager->OnTabClosed(Self);
	}
	return true;
}

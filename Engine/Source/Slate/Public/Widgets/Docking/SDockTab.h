#pragma once

#include "Framework/Docking/TabManager.h"
#include "Widgets/SCompoundWidget.h"

/** A dockable tab: a label, a role and content, owned by the tab manager that spawned it. */
class SDockTab : public SCompoundWidget
{
public:
	DECLARE_DELEGATE_OneParam(FOnTabClosedCallback, TSharedRef<SDockTab>);

	SLATE_BEGIN_ARGS(SDockTab) : _TabRole(ETabRole::PanelTab) {}
		SLATE_ARGUMENT(ETabRole, TabRole)
		SLATE_ATTRIBUTE(FText, Label)
		SLATE_EVENT(FOnTabClosedCallback, OnTabClosed)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	ETabRole GetTabRole() const { return TabRole; }
	FText GetTabLabel() const { return Label.Get(FText::GetEmpty()); }
	void SetLabel(const TAttribute<FText>& InLabel) { Label = InLabel; }
	void SetContent(const TSharedRef<SWidget>& InContent) { ChildSlot[InContent]; }
	TSharedRef<SWidget> GetContent() const { return ChildSlot.GetWidget(); }
	void SetOnTabClosed(const FOnTabClosedCallback& InDelegate) { OnTabClosed = InDelegate; }

	const FTabId& GetLayoutIdentifier() const { return LayoutIdentifier; }
	TSharedPtr<FTabManager> GetTabManagerPtr() const { return TabManager.Pin(); }

	/** Makes the tab the front tab of its stack and the active tab. */
	void ActivateInParent(ETabActivationCause InActivationCause);
	void DrawAttention();
	/** The front tab of its stack. */
	bool IsForeground() const;
	/** The tab the user last brought forward in its tab manager. */
	bool IsActive() const;
	/** Closes the tab: the closed event fires and its tab manager forgets it. */
	bool RequestCloseTab();
	bool IsClosed() const { return bClosed; }

	// Set by the tab manager that spawns the tab.
	void SetLayoutIdentifier(const FTabId& InId) { LayoutIdentifier = InId; }
	void SetTabManager(const TSharedPtr<FTabManager>& InManager) { TabManager = InManager; }

private:
	ETabRole TabRole = ETabRole::PanelTab;
	TAttribute<FText> Label;
	FOnTabClosedCallback OnTabClosed;
	FTabId LayoutIdentifier;
	TWeakPtr<FTabManager> TabManager;
	bool bClosed = false;
};

/*
 * Keeps one lazily created application object and tracks its windows, the active window and
 * per-frame ticking. Windows are registered through the AddWindow variants. Closing is either
 * deferred, through a request flag that Tick acts on after ticking, or done at once by
 * DestroyWindowImmediately. Tick works on a snapshot of the window list, then ticks the foreground
 * dock tabs of every tab manager, then the notification manager, and then destroys flagged
 * windows. Get requires Create to have run, and Shutdown destroys the remaining windows before
 * releasing the instance.
 */
#include "Framework/Application/SlateApplication.h"

#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Widgets/Docking/SDockTab.h"

namespace
{
	// A function-local static, so the owner exists on first use whatever the static initialisation
	// order. Its validity is what IsInitialized reports.
	TUniquePtr<FSlateApplication>& ApplicationInstance()
	{
		static TUniquePtr<FSlateApplication> Instance;
		return Instance;
	}
}

// Copies the declared arguments into the window's fields and places the supplied content in its
// single child slot.
void SWindow::Construct(const FArguments& InArgs)
{
	Title = InArgs._Title;
	ClientSize = InArgs._ClientSize;
	SizingRule = InArgs._SizingRule;
	bSupportsMaximize = InArgs._SupportsMaximize;
	bSupportsMinimize = InArgs._SupportsMinimize;
	bHasCloseButton = InArgs._HasCloseButton;
	ChildSlot[InArgs._Content.Widget];
}

// With no application object, only the flag is set. With one, the application sets the same flag,
// and the window is destroyed at the end of the next Tick.
void SWindow::RequestDestroyWindow()
{
	if (FSlateApplication::IsInitialized())
	{
		FSlateApplication::Get().RequestDestroyWindow(StaticCastSharedRef<SWindow>(AsShared()));
	}
	else
	{
		bDestroyRequested = true;
	}
}

// ActivateWindow ignores windows that are not registered, but the attention state is cleared
// either way.
void SWindow::BringToFront(bool)
{
	if (FSlateApplication::IsInitialized())
	{
		FSlateApplication::Get().ActivateWindow(StaticCastSharedRef<SWindow>(AsShared()));
	}
	bDrawingAttention = false;
}

void SWindow::DrawAttention(const FWindowDrawAttentionParameters& Parameters)
{
	// Only UntilActivated leaves the attention flag set; any other request type clears it.
	bDrawingAttention = Parameters.RequestType == EWindowDrawAttentionRequestType::UntilActivated;
}

void FSlateApplication::Create()
{
	// Repeated calls keep the existing instance.
	if (!ApplicationInstance().IsValid())
	{
		ApplicationInstance() = TUniquePtr<FSlateApplication>(new FSlateApplication());
	}
}

bool FSlateApplication::IsInitialized()
{
	return ApplicationInstance().IsValid();
}

FSlateApplication& FSlateApplication::Get()
{
	// checkf stops here when Create has not run.
	checkf(IsInitialized(), TEXT("FSlateApplication::Get() before FSlateApplication::Create()"));
	return *ApplicationInstance();
}

void FSlateApplication::Shutdown()
{
	if (IsInitialized())
	{
		// Iterates over a copy because DestroyWindowImmediately removes entries from Windows
		// during the loop.
		const TArray<TSharedRef<SWindow>> Remaining = Get().Windows;
		for (const TSharedRef<SWindow>& Window : Remaining)
		{
			Get().DestroyWindowImmediately(Window);
		}
		// The reset comes last so that Get() still works inside the loop above.
		ApplicationInstance().Reset();
	}
}

TSharedRef<SWindow> FSlateApplication::AddWindow(TSharedRef<SWindow> InSlateWindow, const bool bShowImmediately)
{
	// Re-adding a registered window leaves the list unchanged. Its destroy flag is still cleared,
	// which cancels a pending close request.
	Windows.AddUnique(InSlateWindow);
	InSlateWindow->bDestroyRequested = false;
	if (bShowImmediately)
	{
		InSlateWindow->ShowWindow();
		// Showing a window makes it active; a hidden add leaves ActiveWindow as it was.
		ActiveWindow = InSlateWindow;
	}
	return InSlateWindow;
}

TSharedRef<SWindow> FSlateApplication::AddWindowAsNativeChild(TSharedRef<SWindow> InSlateWindow, TSharedRef<SWindow> InParentWindow, const bool bShowImmediately)
{
	InSlateWindow->ParentWindow = InParentWindow;
	return AddWindow(InSlateWindow, bShowImmediately);
}

void FSlateApplication::AddModalWindow(TSharedRef<SWindow> InSlateWindow, const TSharedPtr<const SWidget> InParentWidget)
{
	InSlateWindow->bIsModal = true;
	if (InParentWidget.IsValid())
	{
		// Walks up from the widget to the registered window that contains it. If there is none,
		// ParentWindow becomes null.
		InSlateWindow->ParentWindow = FindWidgetWindow(InParentWidget.ToSharedRef());
	}
	// Modal windows are always shown and activated on add.
	AddWindow(InSlateWindow, true);
}

TSharedPtr<SWindow> FSlateApplication::GetActiveTopLevelWindow() const
{
	// ActiveWindow is weak, so this yields null once the window has been freed.
	return ActiveWindow.Pin();
}

// Checks the widget and then each parent in turn against every registered window, by address. The
// nearest enclosing window wins, and null comes back when no ancestor is registered.
TSharedPtr<SWindow> FSlateApplication::FindWidgetWindow(TSharedRef<const SWidget> InWidget) const
{
	TSharedPtr<const SWidget> Current = InWidget;
	while (Current.IsValid())
	{
		for (const TSharedRef<SWindow>& Window : Windows)
		{
			if (Current.Get() == static_cast<const SWidget*>(&Window.Get()))
			{
				return Window;
			}
		}
		Current = Current->GetParentWidget();
	}
	return nullptr;
}

void FSlateApplication::RequestDestroyWindow(TSharedRef<SWindow> WindowToDestroy)
{
	// Deferred: Tick skips ticking flagged windows and destroys them after the frame's ticks.
	WindowToDestroy->bDestroyRequested = true;
}

void FSlateApplication::DestroyWindowImmediately(TSharedRef<SWindow> WindowToDestroy)
{
	// Remove returns how many entries it removed. Zero means the window is unregistered or already
	// destroyed, so the close delegate fires at most once per registration.
	if (Windows.Remove(WindowToDestroy) == 0)
	{
		return;
	}
	WindowToDestroy->bIsShown = false;
	if (ActiveWindow.Pin() == WindowToDestroy)
	{
		// Activation passes to the most recently added remaining window (the last in the list), or
		// is cleared when none remain.
		ActiveWindow = Windows.Num() > 0 ? TWeakPtr<SWindow>(Windows.Last()) : TWeakPtr<SWindow>();
	}
	// The delegate runs after removal, so it already sees the window gone from Windows.
	WindowToDestroy->OnWindowClosed.ExecuteIfBound(WindowToDestroy);
	// Drop the content so widgets holding their window do not keep each other alive.
	WindowToDestroy->SetContent(SNullWidget::NullWidget);
}

void FSlateApplication::ActivateWindow(const TSharedRef<SWindow>& Window)
{
	if (Windows.Contains(Window))
	{
		ActiveWindow = Window;
		Window->bDrawingAttention = false;
	}
}

void FSlateApplication::TickWidgetTree(const TSharedRef<SWidget>& Root, double InCurrentTime, float DeltaTime)
{
	// A hidden widget's whole subtree is skipped, not just the widget itself.
	if (!Root->GetVisibility().IsVisible())
	{
		return;
	}
	// A default geometry is passed; no layout is computed here.
	Root->Tick(FGeometry(), InCurrentTime, DeltaTime);
	TArray<TSharedRef<SWidget>> Children;
	Root->GetChildWidgets(Children);
	for (const TSharedRef<SWidget>& Child : Children)
	{
		TickWidgetTree(Child, InCurrentTime, DeltaTime);
	}
}

void FSlateApplication::Tick(float DeltaTime)
{
	CurrentTime += DeltaTime;

	// Snapshot, so windows added or removed by widget ticks do not disturb iteration. A window
	// added during this frame is first ticked next frame.
	const TArray<TSharedRef<SWindow>> WindowsThisFrame = Windows;
	for (const TSharedRef<SWindow>& Window : WindowsThisFrame)
	{
		if (Window->IsVisible() && !Window->IsDestroyRequested())
		{
			TickWidgetTree(Window, CurrentTime, DeltaTime);
		}
	}
	// Dock tabs from every live tab manager are gathered, and only those at the front of their
	// stack are ticked.
	TArray<TSharedRef<SDockTab>> Tabs;
	FTabManager::GetAllLiveTabs(Tabs);
	for (const TSharedRef<SDockTab>& Tab : Tabs)
	{
		if (Tab->IsForeground())
		{
			TickWidgetTree(Tab, CurrentTime, DeltaTime);
		}
	}
	FSlateNotificationManager::Get().Tick(DeltaTime);

	// Destruction waits until all ticking is done. A window in the snapshot that was flagged by
	// this frame's ticks is destroyed in this same frame.
	for (const TSharedRef<SWindow>& Window : WindowsThisFrame)
	{
		if (Window->IsDestroyRequested())
		{
			DestroyWindowImmediately(Window);
		}
	}
}

#pragma once

#include "Widgets/SWindow.h"

/**
 * The application: its top-level windows, the active one, and the per-frame update that ticks shown
 * widgets and destroys windows whose destruction was requested. Nothing exists until Create.
 */
class FSlateApplication
{
public:
	static void Create();
	static bool IsInitialized();
	static FSlateApplication& Get();
	/** Destroys every window and forgets the application. */
	static void Shutdown();

	TSharedRef<SWindow> AddWindow(TSharedRef<SWindow> InSlateWindow, const bool bShowImmediately = true);
	TSharedRef<SWindow> AddWindowAsNativeChild(TSharedRef<SWindow> InSlateWindow, TSharedRef<SWindow> InParentWindow, const bool bShowImmediately = true);
	/** Headless: the window is shown and recorded as modal, and the call returns at once. */
	void AddModalWindow(TSharedRef<SWindow> InSlateWindow, const TSharedPtr<const SWidget> InParentWidget);

	TSharedPtr<SWindow> GetActiveTopLevelWindow() const;
	const TArray<TSharedRef<SWindow>>& GetTopLevelWindows() const { return Windows; }
	/** The window whose tree holds the widget, or null. */
	TSharedPtr<SWindow> FindWidgetWindow(TSharedRef<const SWidget> InWidget) const;

	void RequestDestroyWindow(TSharedRef<SWindow> WindowToDestroy);
	void DestroyWindowImmediately(TSharedRef<SWindow> WindowToDestroy);
	void ActivateWindow(const TSharedRef<SWindow>& Window);

	/** One frame: ticks the shown widgets of every window and live tab, then destroys requested windows. */
	void Tick(float DeltaTime);
	double GetCurrentTime() const { return CurrentTime; }

	/** Ticks one widget tree: the shown widgets only, parents before children. */
	static void TickWidgetTree(const TSharedRef<SWidget>& Root, double InCurrentTime, float DeltaTime);

private:
	FSlateApplication() = default;

	TArray<TSharedRef<SWindow>> Windows;
	TWeakPtr<SWindow> ActiveWindow;
	double CurrentTime = 0.0;
};

/*
 * Opens a dialog window as a native child of the active top-level window when one exists, and
 * otherwise as its own top-level window.
 */
#include "Shell/SorvanixDialogWindow.h"

#include "Framework/Application/SlateApplication.h"
#include "Widgets/SWindow.h"

void SorvanixDialogWindow::Show(const TSharedRef<SWindow>& Window)
{
	const TSharedPtr<SWindow> Parent = FSlateApplication::IsInitialized() ? FSlateApplication::Get().GetActiveTopLevelWindow() : nullptr;
	if (Parent.IsValid())
	{
		FSlateApplication::Get().AddWindowAsNativeChild(Window, Parent.ToSharedRef());
	}
	else
	{
		FSlateApplication::Get().AddWindow(Window);
	}
}

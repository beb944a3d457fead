#pragma once

#include "CoreMinimal.h"

class SWindow;

namespace SorvanixDialogWindow
{
	/** Shows a dialog's window as a native child of the editor's active top-level window, or as a top-level window when there is none. */
	void Show(const TSharedRef<SWindow>& Window);
}

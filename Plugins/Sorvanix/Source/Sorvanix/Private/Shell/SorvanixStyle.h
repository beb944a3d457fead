#pragma once

#include "CoreMinimal.h"

class FSlateStyleSet;
class ISlateStyle;

/** The plugin's Slate style set "SorvanixStyle": the toolbar and tab icon in two sizes. */
class FSorvanixStyle
{
public:
	/** Creates and registers the set; a second call does nothing. */
	static void Initialize();
	/** Unregisters and releases the set. */
	static void Shutdown();
	/** The registered set; only valid between Initialize and Shutdown. */
	static const ISlateStyle& Get();
	static FName GetStyleSetName();

private:
	static TSharedPtr<FSlateStyleSet> StyleInstance;
};

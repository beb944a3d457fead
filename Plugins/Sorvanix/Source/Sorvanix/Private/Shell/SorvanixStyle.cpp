/*
 * Builds one Slate style set named "SorvanixStyle" holding the two toolbar icon brushes, registers
 * it with Slate and keeps it in a static pointer. Initialize must run before Get. Shutdown
 * unregisters the set and drops it, after which Initialize may build it again.
 */
#include "Shell/SorvanixStyle.h"

#include "Interfaces/IPluginManager.h"
#include "Misc/Paths.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateStyleRegistry.h"

TSharedPtr<FSlateStyleSet> FSorvanixStyle::StyleInstance;

void FSorvanixStyle::Initialize()
{
	if (StyleInstance.IsValid())
	{
		return;
	}
	TSharedRef<FSlateStyleSet> Style = MakeShared<FSlateStyleSet>(GetStyleSetName());
	// Without the plugin the icons cannot be found; everything else still works.
	if (const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Sorvanix")))
	{
		Style->SetContentRoot(Plugin->GetBaseDir() / TEXT("Resources"));
	}
	Style->SetCoreContentRoot(FPaths::EngineContentDir() / TEXT("Slate"));

	const FSlateColor White(1.0f, 1.0f, 1.0f, 1.0f);
	// Looks for ToolbarIcon40.png and ToolbarIcon20.png under the plugin's Resources folder. The
	// style set owns the brushes made with new.
	Style->Set(TEXT("Sorvanix.ToolbarIcon"), new FSlateImageBrush(Style->RootToContentDir(TEXT("ToolbarIcon40"), TEXT(".png")), FVector2D(40.0, 40.0), White));
	Style->Set(TEXT("Sorvanix.ToolbarIcon.Small"), new FSlateImageBrush(Style->RootToContentDir(TEXT("ToolbarIcon20"), TEXT(".png")), FVector2D(20.0, 20.0), White));

	FSlateStyleRegistry::RegisterSlateStyle(*Style);
	// The pointer is set only after registering, so a second Initialize returns early.
	StyleInstance = Style;
}

void FSorvanixStyle::Shutdown()
{
	if (StyleInstance.IsValid())
	{
		FSlateStyleRegistry::UnRegisterSlateStyle(*StyleInstance);
		StyleInstance.Reset();
	}
}

const ISlateStyle& FSorvanixStyle::Get()
{
	// Fails before Initialize or after Shutdown.
	check(StyleInstance.IsValid());
	return *StyleInstance;
}

FName FSorvanixStyle::GetStyleSetName()
{
	// Built once, on first call.
	static const FName StyleSetName(TEXT("SorvanixStyle"));
	return StyleSetName;
}

/*
 * Registers the graph layout's editor command set under the plugin's style set and binds its one
 * command, the Format Graph button, to Ctrl+Shift+L.
 */
#include "Layout/SorvanixLayoutCommands.h"

#include "Shell/SorvanixStyle.h"

// The first argument is the context name that command lists and key bindings find this set by;
// NAME_None gives it no parent context.
FSorvanixLayoutCommands::FSorvanixLayoutCommands()
	: TCommands<FSorvanixLayoutCommands>(TEXT("SorvanixLayout"), NSLOCTEXT("Sorvanix", "SorvanixLayoutCommands", "Sorvanix Layout"), NAME_None,
		FSorvanixStyle::GetStyleSetName())
{
}

FSorvanixLayoutCommands::~FSorvanixLayoutCommands() = default;

#define LOCTEXT_NAMESPACE "SorvanixLayoutCommands"

void FSorvanixLayoutCommands::RegisterCommands()
{
	UI_COMMAND(FormatGraph, "Format Graph", "Auto-layout the current Blueprint graph", EUserInterfaceActionType::Button,
		FInputChord(EKeys::L, EModifierKey::Control | EModifierKey::Shift));
}

#undef LOCTEXT_NAMESPACE

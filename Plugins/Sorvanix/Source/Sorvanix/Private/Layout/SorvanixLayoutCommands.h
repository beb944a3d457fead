#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/Commands.h"

/** The editor commands of the graph layout: "Format Graph" (Ctrl+Shift+L). */
class FSorvanixLayoutCommands : public TCommands<FSorvanixLayoutCommands>
{
public:
	FSorvanixLayoutCommands();
	virtual ~FSorvanixLayoutCommands() override;

	virtual void RegisterCommands() override;

	TSharedPtr<FUICommandInfo> FormatGraph;
};

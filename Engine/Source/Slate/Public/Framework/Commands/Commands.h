#pragma once

#include "Framework/Commands/InputBindingManager.h"
#include "Framework/Commands/UICommandInfo.h"

/**
 * A command set: one shared instance made by Register, whose RegisterCommands makes its commands with
 * UI_COMMAND, and released by Unregister.
 */
template <typename CommandContextType>
class TCommands : public FBindingContext
{
public:
	TCommands(const FName InContextName, const FText& InContextDesc, const FName InContextParent, const FName InStyleSetName)
		: FBindingContext(InContextName, InContextDesc, InContextParent, InStyleSetName)
	{
	}

	static void Register()
	{
		if (!Instance.IsValid())
		{
			TSharedRef<CommandContextType> NewInstance = MakeShared<CommandContextType>();
			Instance = NewInstance;
			FInputBindingManager::Get().AddContext(NewInstance);
			NewInstance->RegisterCommands();
		}
	}

	static void Unregister()
	{
		if (Instance.IsValid())
		{
			FInputBindingManager::Get().RemoveContext(Instance->GetContextName());
			Instance.Reset();
		}
	}

	static bool IsRegistered() { return Instance.IsValid(); }

	static const CommandContextType& Get()
	{
		checkf(Instance.IsValid(), TEXT("A command set was used before it was registered"));
		return *Instance;
	}

	static TSharedRef<FBindingContext> GetContext() { return Instance.ToSharedRef(); }

	virtual void RegisterCommands() = 0;

protected:
	static inline TSharedPtr<CommandContextType> Instance;
};

/** Makes the command member CommandId of a command set; use inside RegisterCommands with LOCTEXT_NAMESPACE defined. */
#define UI_COMMAND(CommandId, FriendlyName, InDescription, CommandType, InDefaultChord, ...) \
	FUICommandInfo::MakeCommandInfo(this->AsShared(), CommandId, FName(TEXT(#CommandId)), TEXT(LOCTEXT_NAMESPACE), TEXT(#CommandId "_ToolTip"), \
		TEXT("." #CommandId), TEXT(FriendlyName), TEXT(InDescription), CommandType, InDefaultChord __VA_OPT__(,) __VA_ARGS__)

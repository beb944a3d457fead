/*
 * Declares the registry that command sets join through AddContext and leave through RemoveContext,
 * keyed by context name.
 */
#pragma once

#include "Framework/Commands/UICommandInfo.h"

/** The registered command sets and their commands, by name. */
class FInputBindingManager
{
public:
	static FInputBindingManager& Get();

	void AddContext(const TSharedRef<FBindingContext>& Context);
	void RemoveContext(const FName ContextName);
	TSharedPtr<FBindingContext> GetContextByName(const FName ContextName) const;
	void AddCommand(const TSharedRef<FUICommandInfo>& Command);
	TSharedPtr<FUICommandInfo> FindCommandInContext(const FName ContextName, const FName CommandName) const;

private:
	/* One entry per context name: the context together with the commands added to it. */
	struct FContextEntry
	{
		TSharedPtr<FBindingContext> Context;
		TArray<TSharedRef<FUICommandInfo>> Commands;
	};
	TMap<FName, FContextEntry> Contexts;
};

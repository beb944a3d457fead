#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class SSorvanixPanel;
struct FSorvanixSessionLoad;

/**
 * The chat page's only way into the module: bound into the page as window.ue.sorvanix, one per panel.
 * Each page function is one entry of the call table (lower-case name, parameter kinds, result kind);
 * a call whose name is unknown or whose arguments do not match the table in number and JSON type is
 * refused and nothing runs.
 */
class USorvanixBridge : public UObject
{
	DECLARE_CLASS(USorvanixBridge, UObject)
public:
	virtual ~USorvanixBridge() override;

	/** The panel that owns this bridge; set once, right after creation. */
	TWeakPtr<SSorvanixPanel> OwnerPanel;

	/** The conversation being handed to the page a part at a time; a later load replaces it. */
	TSharedPtr<FSorvanixSessionLoad> SessionLoad;

	/**
	 * Runs the page function Name (compared ignoring case) with arguments given as JSON texts.
	 * OutResult is the JSON text of the result (empty for none). False when the call is refused.
	 */
	bool Invoke(const FString& Name, const TArray<FString>& JsonArguments, FString& OutResult, FString& OutError);

	/** The page functions' names in lower case, in registration order. */
	static TArray<FString> GetFunctionNames();

	/** Makes page calls of the web views reach bridges. */
	static void InstallInvoker();
	static void RemoveInvoker();

	/** The running process's choice made by AutoCheckForUpdate; a fresh process checks once. */
	static bool bAutoUpdateChecked;
};

#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FJsonValue;
class SWidget;

/**
 * The module's open native windows as plain forms for the chat pages. Each window's headless widget
 * tree is written as JSON (texts, text boxes, check boxes, buttons, rows; every text through the
 * outgoing-text filter, as log lines are), every widget under an id
 * that stays the same while the widget lives; a page's input is played back on those widgets as a
 * user's typing and clicking would be, through their own events. Game thread only.
 */
class FNativeWindowForms
{
public:
	/**
	 * Reads the open windows again; true when they differ from the last reading. The text is
	 * {"version":N,"windows":[...]}, with N growing at every change.
	 */
	bool Refresh();
	const FString& GetSnapshot() const { return Snapshot; }

	/**
	 * One input: {"window":id,"action":"close"} or {"window":id,"widget":id,"action":A,"value":V} with
	 * A "type" (V the whole new text), "commit" (V "enter" or "focus"), "toggle" (V the wanted checked
	 * state) or "click" (no V). False, with the reason, when the window, the widget, the action or the
	 * value does not fit, or the widget takes no input now.
	 */
	bool Apply(const FJsonObject& Input, FString& OutError);

private:
	int32 IdOf(const TSharedRef<SWidget>& Widget);
	TSharedPtr<SWidget> FindById(int32 Id) const;
	void ForgetDeadWidgets();
	/** Adds the widget's form items, or its children's, to OutItems. */
	void DescribeInto(const TSharedRef<SWidget>& Widget, TArray<TSharedPtr<FJsonValue>>& OutItems);
	FString Serialize();

	struct FEntry
	{
		int32 Id = 0;
		TWeakPtr<SWidget> Widget;
	};
	TMap<const SWidget*, FEntry> Ids;
	TMap<int32, TWeakPtr<SWidget>> Widgets;
	int32 NextId = 1;
	int64 Version = 0;
	FString Content;
	FString Snapshot;
};

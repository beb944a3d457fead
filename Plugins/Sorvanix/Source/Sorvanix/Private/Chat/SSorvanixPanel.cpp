#include "Chat/SSorvanixPanel.h"

#include "Chat/SorvanixScriptText.h"
#include "Modules/ModuleManager.h"
#include "SWebBrowser.h"
#include "SorvanixModule.h"

DEFINE_LOG_CATEGORY(LogSorvanixPanel);

namespace
{
	/** The module when it is loaded; a panel never loads it. */
	FSorvanixModule* FindModule()
	{
		return FModuleManager::GetModulePtr<FSorvanixModule>(TEXT("Sorvanix"));
	}
}

void SSorvanixPanel::Construct(const FArguments&)
{
	if (FSorvanixModule* Module = FindModule())
	{
		Module->RegisterPanel(this);
		bRegistered = true;
	}
}

SSorvanixPanel::~SSorvanixPanel()
{
	if (bRegistered)
	{
		if (FSorvanixModule* Module = FindModule())
		{
			Module->UnregisterPanel(this);
		}
	}
}

void SSorvanixPanel::ExecuteJS(const FString& Script)
{
	if (bPageLoaded && BrowserWidget.IsValid())
	{
		BrowserWidget->ExecuteJavascript(Script);
		return;
	}
	PendingScripts.Add(Script);
}

void SSorvanixPanel::SetAgentStopped(bool bInNextFollows)
{
	bAgentStoppedPending = true;
	bNextFollows = bInNextFollows;
}

void SSorvanixPanel::HandleLoadCompleted()
{
	bPageLoaded = true;
	if (!BrowserWidget.IsValid())
	{
		return;
	}
	for (const FString& Script : PendingScripts)
	{
		BrowserWidget->ExecuteJavascript(Script);
	}
	PendingScripts.Empty();
}

void SSorvanixPanel::Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime)
{
	SCompoundWidget::Tick(AllottedGeometry, InCurrentTime, InDeltaTime);
	// The notice waits for the page: a run that stopped during the load is told by the first tick after it.
	if (bAgentStoppedPending && bPageLoaded)
	{
		ExecuteJS(SorvanixScriptText::GuardedCall(TEXT("onAgentStopped"), bNextFollows ? TEXT("true") : TEXT("false")));
		bAgentStoppedPending = false;
		bNextFollows = false;
	}
}

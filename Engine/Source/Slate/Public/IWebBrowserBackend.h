#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateColor.h"

class UObject;

enum class EWebBrowserConsoleLogSeverity : uint8
{
	Default,
	Verbose,
	Debug,
	Info,
	Warning,
	Error,
	Fatal,
};

DECLARE_DELEGATE_FourParams(FOnConsoleMessageDelegate, const FString& /*Message*/, const FString& /*Source*/, int32 /*Line*/, EWebBrowserConsoleLogSeverity /*Severity*/);

/** What kind of navigation the page is about to make. */
struct FWebNavigationRequest
{
	bool bIsRedirect = false;
	bool bIsMainFrame = true;
	/** Started by the user (a link followed), not by a script. */
	bool bIsExplicitTransition = false;
};

/** Asked before the page leaves for Url; true when the handler took care of it and the view stays where it is. */
DECLARE_DELEGATE_RetVal_TwoParams(bool, FOnBeforeBrowse, const FString& /*Url*/, const FWebNavigationRequest& /*Request*/);
/** Asked before the page opens a new window; true blocks the window. */
DECLARE_DELEGATE_RetVal_TwoParams(bool, FOnBeforePopupDelegate, FString /*Url*/, FString /*Frame*/);

/** What a web view asks of its backend when it is made. */
struct FWebBrowserBackendSettings
{
	FString InitialURL;
	TOptional<FString> ContentsToLoad;
	bool bShowErrorMessage = true;
	bool bSupportsTransparency = false;
	FSlateColor BackgroundColor = FSlateColor(1.0f, 1.0f, 1.0f, 1.0f);
	int32 BrowserFrameRate = 24;
};

/**
 * The page engine behind one web view: loads pages, runs scripts, exposes bound engine objects to the
 * page, and reports page events back. Implementations: the recording backend for tests, and the
 * editor host's adapter that serves the page to an ordinary browser.
 */
class IWebBrowserBackend
{
public:
	virtual ~IWebBrowserBackend() = default;

	/** "Recording", or the name of the host's backend. */
	virtual FName GetBackendType() const = 0;
	virtual void LoadURL(const FString& NewURL) = 0;
	/** Shows Contents as if loaded from DummyURL. */
	virtual void LoadString(const FString& Contents, const FString& DummyURL) = 0;
	virtual void Reload() = 0;
	/** Runs a script in the page; scripts run in the order they are given. */
	virtual void ExecuteJavascript(const FString& Script) = 0;
	/**
	 * Exposes an object to the page as window.ue.<lower-case Name>; its functions become methods with
	 * lower-case names returning Promises. A binding that is not permanent ends with the next page load.
	 */
	virtual void BindUObject(const FString& Name, UObject* Object, bool bIsPermanent) = 0;
	virtual void UnbindUObject(const FString& Name, UObject* Object, bool bIsPermanent) = 0;
	virtual FString GetUrl() const = 0;
	virtual bool IsLoaded() const = 0;
	virtual bool IsLoading() const = 0;
	virtual void CloseBrowser() = 0;

	// Page events, fired by the backend on the game thread.
	FSimpleDelegate& OnLoadCompleted() { return LoadCompletedEvent; }
	FSimpleDelegate& OnLoadError() { return LoadErrorEvent; }
	FOnConsoleMessageDelegate& OnConsoleMessage() { return ConsoleMessageEvent; }
	FOnBeforeBrowse& OnBeforeBrowse() { return BeforeBrowseEvent; }
	FOnBeforePopupDelegate& OnBeforePopup() { return BeforePopupEvent; }

protected:
	FSimpleDelegate LoadCompletedEvent;
	FSimpleDelegate LoadErrorEvent;
	FOnConsoleMessageDelegate ConsoleMessageEvent;
	FOnBeforeBrowse BeforeBrowseEvent;
	FOnBeforePopupDelegate BeforePopupEvent;
};

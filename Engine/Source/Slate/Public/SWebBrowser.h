/*
 * Declares the widget that embeds a web page. Its construction arguments choose the first address
 * or contents, whether the controls, address bar and error message are shown, transparency, the
 * background and the frame rate, and the handlers for load, error, console, navigation and popup
 * events. Loading, script and binding calls are made on the widget, while the page itself lives in
 * the backend it holds, which GetBackend hands out.
 */
#pragma once

#include "IWebBrowserBackend.h"
#include "Widgets/SCompoundWidget.h"

/** An embedded web view; the page runs in the backend the web-browser singleton makes. */
class SWebBrowser : public SCompoundWidget
{
public:
	/* Defaults: controls and error message shown, address bar hidden, no transparency, opaque
	   white background, 24 frames per second. */
	SLATE_BEGIN_ARGS(SWebBrowser)
		: _ShowControls(true)
		, _ShowAddressBar(false)
		, _ShowErrorMessage(true)
		, _SupportsTransparency(false)
		, _BackgroundColor(FSlateColor(1.0f, 1.0f, 1.0f, 1.0f))
		, _BrowserFrameRate(24)
		{
		}
		SLATE_ARGUMENT(FString, InitialURL)
		SLATE_ARGUMENT(TOptional<FString>, ContentsToLoad)
		SLATE_ARGUMENT(bool, ShowControls)
		SLATE_ARGUMENT(bool, ShowAddressBar)
		SLATE_ARGUMENT(bool, ShowErrorMessage)
		SLATE_ARGUMENT(bool, SupportsTransparency)
		SLATE_ARGUMENT(FSlateColor, BackgroundColor)
		SLATE_ARGUMENT(int32, BrowserFrameRate)
		SLATE_EVENT(FSimpleDelegate, OnLoadCompleted)
		SLATE_EVENT(FSimpleDelegate, OnLoadError)
		SLATE_EVENT(FOnConsoleMessageDelegate, OnConsoleMessage)
		SLATE_EVENT(FOnBeforeBrowse, OnBeforeNavigation)
		SLATE_EVENT(FOnBeforePopupDelegate, OnBeforePopup)
	SLATE_END_ARGS()

	virtual ~SWebBrowser() override;
	void Construct(const FArguments& InArgs);

	void LoadURL(FString NewURL);
	void LoadString(FString Contents, FString DummyURL);
	void Reload();
	void ExecuteJavascript(const FString& ScriptText);
	void BindUObject(const FString& Name, UObject* Object, bool bIsPermanent = true);
	void UnbindUObject(const FString& Name, UObject* Object, bool bIsPermanent = true);
	bool IsLoaded() const;
	bool IsLoading() const;
	FString GetUrl() const;

	bool GetShowControls() const { return bShowControls; }
	bool GetShowAddressBar() const { return bShowAddressBar; }
	bool GetShowErrorMessage() const { return bShowErrorMessage; }
	bool GetSupportsTransparency() const { return bSupportsTransparency; }
	int32 GetBrowserFrameRate() const { return BrowserFrameRate; }
	/* A default TSharedPtr is null, so this returns null for a widget that holds no backend; check
	   it before use. */
	TSharedPtr<IWebBrowserBackend> GetBackend() const { return Backend; }

private:
	TSharedPtr<IWebBrowserBackend> Backend;
	FSimpleDelegate OnLoadCompleted;
	FSimpleDelegate OnLoadError;
	FOnConsoleMessageDelegate OnConsoleMessage;
	FOnBeforeBrowse OnBeforeNavigation;
	FOnBeforePopupDelegate OnBeforePopup;
	/* These field defaults match the argument defaults above. */
	bool bShowControls = true;
	bool bShowAddressBar = false;
	bool bShowErrorMessage = true;
	bool bSupportsTransparency = false;
	int32 BrowserFrameRate = 24;
};

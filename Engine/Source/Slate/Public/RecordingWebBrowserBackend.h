#pragma once

#include "IWebBrowserBackend.h"

enum class EWebBrowserRecordKind : uint8
{
	LoadURL,
	LoadString,
	Reload,
	ExecuteJavascript,
	Bind,
	Unbind,
};

/** One thing asked of the backend: the address, the script or the binding name. */
struct FWebBrowserRecordEntry
{
	EWebBrowserRecordKind Kind = EWebBrowserRecordKind::LoadURL;
	FString Text;
	/** The contents given with LoadString. */
	FString Contents;
};

/**
 * A backend that runs no page: it records what it is asked, in order, and lets a test play the page's
 * part (finish a load, write to the console, call a bound object).
 */
class FRecordingWebBrowserBackend : public IWebBrowserBackend
{
public:
	explicit FRecordingWebBrowserBackend(const FWebBrowserBackendSettings& InSettings);

	virtual FName GetBackendType() const override;
	virtual void LoadURL(const FString& NewURL) override;
	virtual void LoadString(const FString& Contents, const FString& DummyURL) override;
	virtual void Reload() override;
	virtual void ExecuteJavascript(const FString& Script) override;
	virtual void BindUObject(const FString& Name, UObject* Object, bool bIsPermanent) override;
	virtual void UnbindUObject(const FString& Name, UObject* Object, bool bIsPermanent) override;
	virtual FString GetUrl() const override { return Url; }
	virtual bool IsLoaded() const override { return bLoaded; }
	virtual bool IsLoading() const override { return bLoading; }
	virtual void CloseBrowser() override { bClosed = true; }

	const FWebBrowserBackendSettings& GetSettings() const { return Settings; }
	const TArray<FWebBrowserRecordEntry>& GetRecord() const { return Record; }
	TArray<FString> GetExecutedScripts() const;
	/** Addresses of LoadURL and LoadString, in order. */
	TArray<FString> GetLoadedUrls() const;
	/** The contents of the last LoadString. */
	const FString& GetLoadedContents() const { return LoadedContents; }
	bool IsClosed() const { return bClosed; }

	/** The object bound under the name (compared ignoring case), or null. */
	UObject* FindBoundObject(const FString& Name) const;
	bool IsBindingPermanent(const FString& Name) const;

	/** The page finished loading: the load-completed event fires. */
	void SimulateLoadCompleted();
	void SimulateLoadError();
	void SimulateConsoleMessage(const FString& Message, const FString& Source, int32 Line, EWebBrowserConsoleLogSeverity Severity);
	/** The user follows a link to Url in the page: true when the view went there, false when the before-browse handler kept it. */
	bool SimulateNavigation(const FString& Url);
	/** The page opens a window on Url: true when the before-popup handler blocked it. */
	bool SimulatePopup(const FString& Url);
	/**
	 * The page calls window.ue.<ObjectName>.<FunctionName>(...): the bound object's function runs through
	 * the singleton's object invoker. False when nothing is bound under the name or the call fails.
	 */
	bool SimulatePageCall(const FString& ObjectName, const FString& FunctionName, const TArray<FString>& JsonArguments, FString& OutResult);

private:
	struct FBinding
	{
		FString Name;
		UObject* Object = nullptr;
		bool bIsPermanent = false;
	};

	void BeginLoad(const FString& NewUrl);

	FWebBrowserBackendSettings Settings;
	TArray<FWebBrowserRecordEntry> Record;
	TArray<FBinding> Bindings;
	FString Url;
	FString LoadedContents;
	bool bLoaded = false;
	bool bLoading = false;
	bool bClosed = false;
};

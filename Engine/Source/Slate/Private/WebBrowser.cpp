/*
 * Provides the web browser module, its singleton, the SWebBrowser widget and a recording backend.
 * The widget asks the module singleton for a backend, relays the backend's events to its own
 * delegates through lambdas guarded by a weak pointer, and forwards each page operation to that
 * backend. The singleton hands out backends from an installed factory, or a recording backend when
 * there is none. The recording backend logs each request and lets code drive page events through
 * its Simulate methods. Page calls to a bound object go back through the singleton's object
 * invoker.
 */
#include "RecordingWebBrowserBackend.h"
#include "SWebBrowser.h"
#include "WebBrowserModule.h"

#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"

namespace
{
	class FWebBrowserSingleton final : public IWebBrowserSingleton
	{
	public:
		// The factory is copied under the lock and called after the lock is released, so the lock
		// is not held while a backend is built.
		virtual TSharedRef<IWebBrowserBackend> CreateBackend(const FWebBrowserBackendSettings& Settings) override
		{
			FWebBrowserBackendFactory Factory;
			{
				FScopeLock ScopeLock(&Lock);
				Factory = BackendFactory;
			}
			if (Factory)
			{
				return Factory(Settings);
			}
			// Without a factory, every widget gets a recording backend built from the given
			// settings.
			return MakeShared<FRecordingWebBrowserBackend>(Settings);
		}

		virtual void SetBackendFactory(FWebBrowserBackendFactory InFactory) override
		{
			FScopeLock ScopeLock(&Lock);
			BackendFactory = MoveTemp(InFactory);
		}

		virtual void SetObjectInvoker(FWebBrowserObjectInvoker InInvoker) override
		{
			FScopeLock ScopeLock(&Lock);
			ObjectInvoker = MoveTemp(InInvoker);
		}

		// Returns false when the object is null, when no invoker is installed, or when the invoker
		// itself returns false. The invoker is copied under the lock and run outside it.
		virtual bool InvokeBoundObject(UObject* Object, const FString& FunctionName, const TArray<FString>& JsonArguments, FString& OutResult) override
		{
			FWebBrowserObjectInvoker Invoker;
			{
				FScopeLock ScopeLock(&Lock);
				Invoker = ObjectInvoker;
			}
			return Object != nullptr && Invoker && Invoker(Object, FunctionName, JsonArguments, OutResult);
		}

	private:
		FCriticalSection Lock;
		FWebBrowserBackendFactory BackendFactory;
		FWebBrowserObjectInvoker ObjectInvoker;
	};

	class FWebBrowserModule final : public IWebBrowserModule
	{
	public:
		virtual IWebBrowserSingleton* GetSingleton() override { return &Singleton; }
		// Pages always have a backend: the recording one when the host installs none.
		virtual bool IsWebModuleAvailable() const override { return true; }

	private:
		FWebBrowserSingleton Singleton;
	};
}

IMPLEMENT_MODULE(FWebBrowserModule, WebBrowser)

IWebBrowserModule& IWebBrowserModule::Get()
{
	// Loads the module on first use; LoadModuleChecked asserts if it cannot be loaded.
	return FModuleManager::LoadModuleChecked<IWebBrowserModule>(FName(TEXT("WebBrowser")));
}

bool IWebBrowserModule::IsAvailable()
{
	// Unlike Get, this only checks whether the module is loaded and never loads it.
	return FModuleManager::Get().IsModuleLoaded(FName(TEXT("WebBrowser")));
}

// The load and console events are unbound before CloseBrowser, so anything the close raises
// through those three events finds no handler.
SWebBrowser::~SWebBrowser()
{
	if (Backend.IsValid())
	{
		Backend->OnLoadCompleted().Unbind();
		Backend->OnLoadError().Unbind();
		Backend->OnConsoleMessage().Unbind();
		Backend->CloseBrowser();
	}
}

void SWebBrowser::Construct(const FArguments& InArgs)
{
	OnLoadCompleted = InArgs._OnLoadCompleted;
	OnLoadError = InArgs._OnLoadError;
	OnConsoleMessage = InArgs._OnConsoleMessage;
	OnBeforeNavigation = InArgs._OnBeforeNavigation;
	OnBeforePopup = InArgs._OnBeforePopup;
	bShowControls = InArgs._ShowControls;
	bShowAddressBar = InArgs._ShowAddressBar;
	bShowErrorMessage = InArgs._ShowErrorMessage;
	bSupportsTransparency = InArgs._SupportsTransparency;
	BrowserFrameRate = InArgs._BrowserFrameRate;

	FWebBrowserBackendSettings Settings;
	Settings.InitialURL = InArgs._InitialURL;
	Settings.ContentsToLoad = InArgs._ContentsToLoad;
	Settings.bShowErrorMessage = InArgs._ShowErrorMessage;
	Settings.bSupportsTransparency = InArgs._SupportsTransparency;
	Settings.BackgroundColor = InArgs._BackgroundColor;
	Settings.BrowserFrameRate = InArgs._BrowserFrameRate;
	// CreateBackend returns a shared reference, so Backend is set from here on and the forwarding
	// methods below call it without a check.
	Backend = IWebBrowserModule::Get().GetSingleton()->CreateBackend(Settings);

	// The backend may outlive the widget for a moment; events then go nowhere.
	const TWeakPtr<SWidget> WeakSelf = AsShared();
	Backend->OnLoadCompleted().BindLambda([this, WeakSelf]()
	{
		if (WeakSelf.IsValid())
		{
			OnLoadCompleted.ExecuteIfBound();
		}
	});
	Backend->OnLoadError().BindLambda([this, WeakSelf]()
	{
		if (WeakSelf.IsValid())
		{
			OnLoadError.ExecuteIfBound();
		}
	});
	Backend->OnConsoleMessage().BindLambda([this, WeakSelf](const FString& Message, const FString& Source, int32 Line, EWebBrowserConsoleLogSeverity Severity)
	{
		if (WeakSelf.IsValid())
		{
			OnConsoleMessage.ExecuteIfBound(Message, Source, Line, Severity);
		}
	});
	// Returns true only while the widget lives and its handler is bound and returns true. With the
	// recording backend, a true result cancels the navigation.
	Backend->OnBeforeBrowse().BindLambda([this, WeakSelf](const FString& Url, const FWebNavigationRequest& Request)
	{
		return WeakSelf.IsValid() && OnBeforeNavigation.IsBound() && OnBeforeNavigation.Execute(Url, Request);
	});
	// Popups follow the same rule: the result is false whenever the widget is gone or has no
	// handler.
	Backend->OnBeforePopup().BindLambda([this, WeakSelf](FString Url, FString Frame)
	{
		return WeakSelf.IsValid() && OnBeforePopup.IsBound() && OnBeforePopup.Execute(Url, Frame);
	});

	// Contents take precedence, and InitialURL then only names the loaded string. With neither
	// set, nothing is loaded.
	if (Settings.ContentsToLoad.IsSet())
	{
		Backend->LoadString(Settings.ContentsToLoad.GetValue(), Settings.InitialURL);
	}
	else if (!Settings.InitialURL.IsEmpty())
	{
		Backend->LoadURL(Settings.InitialURL);
	}
}

// The forwarding methods below pass straight to the backend and keep no state of their own.
void SWebBrowser::LoadURL(FString NewURL)
{
	Backend->LoadURL(NewURL);
}

void SWebBrowser::LoadString(FString Contents, FString DummyURL)
{
	Backend->LoadString(Contents, DummyURL);
}

void SWebBrowser::Reload()
{
	Backend->Reload();
}

void SWebBrowser::ExecuteJavascript(const FString& ScriptText)
{
	Backend->ExecuteJavascript(ScriptText);
}

void SWebBrowser::BindUObject(const FString& Name, UObject* Object, bool bIsPermanent)
{
	Backend->BindUObject(Name, Object, bIsPermanent);
}

void SWebBrowser::UnbindUObject(const FString& Name, UObject* Object, bool bIsPermanent)
{
	Backend->UnbindUObject(Name, Object, bIsPermanent);
}

bool SWebBrowser::IsLoaded() const
{
	return Backend->IsLoaded();
}

bool SWebBrowser::IsLoading() const
{
	return Backend->IsLoading();
}

FString SWebBrowser::GetUrl() const
{
	return Backend->GetUrl();
}

FRecordingWebBrowserBackend::FRecordingWebBrowserBackend(const FWebBrowserBackendSettings& InSettings)
	: Settings(InSettings)
{
}

FName FRecordingWebBrowserBackend::GetBackendType() const
{
	return FName(TEXT("Recording"));
}

// Every load starts here: the URL changes at once, and the page counts as loading until
// SimulateLoadCompleted or SimulateLoadError.
void FRecordingWebBrowserBackend::BeginLoad(const FString& NewUrl)
{
	Url = NewUrl;
	bLoaded = false;
	bLoading = true;
	// Bindings that are not permanent belong to the page being left.
	Bindings.RemoveAll([](const FBinding& Binding) { return !Binding.bIsPermanent; });
}

// Models a navigation started by the page. A bound BeforeBrowse handler returning true cancels it,
// and false is returned. Unlike LoadURL, it adds no record entry, so GetLoadedUrls does not list
// it.
bool FRecordingWebBrowserBackend::SimulateNavigation(const FString& NewUrl)
{
	FWebNavigationRequest Request;
	Request.bIsExplicitTransition = true;
	if (BeforeBrowseEvent.IsBound() && BeforeBrowseEvent.Execute(NewUrl, Request))
	{
		return false;
	}
	BeginLoad(NewUrl);
	return true;
}

// True only when a bound popup handler reports that it handled the popup; no state changes either
// way.
bool FRecordingWebBrowserBackend::SimulatePopup(const FString& PopupUrl)
{
	return BeforePopupEvent.IsBound() && BeforePopupEvent.Execute(PopupUrl, FString());
}

void FRecordingWebBrowserBackend::LoadURL(const FString& NewURL)
{
	Record.Add(FWebBrowserRecordEntry{EWebBrowserRecordKind::LoadURL, NewURL, FString()});
	BeginLoad(NewURL);
}

void FRecordingWebBrowserBackend::LoadString(const FString& Contents, const FString& DummyURL)
{
	// The record keeps the dummy URL as Text with the contents beside it, so GetLoadedUrls lists
	// the dummy URL.
	Record.Add(FWebBrowserRecordEntry{EWebBrowserRecordKind::LoadString, DummyURL, Contents});
	LoadedContents = Contents;
	BeginLoad(DummyURL);
}

void FRecordingWebBrowserBackend::Reload()
{
	// Reload reuses the current URL and, through BeginLoad, also drops non-permanent bindings.
	Record.Add(FWebBrowserRecordEntry{EWebBrowserRecordKind::Reload, Url, FString()});
	BeginLoad(Url);
}

void FRecordingWebBrowserBackend::ExecuteJavascript(const FString& Script)
{
	// Scripts are only recorded, never run; GetExecutedScripts reads them back in order.
	Record.Add(FWebBrowserRecordEntry{EWebBrowserRecordKind::ExecuteJavascript, Script, FString()});
}

void FRecordingWebBrowserBackend::BindUObject(const FString& Name, UObject* Object, bool bIsPermanent)
{
	Record.Add(FWebBrowserRecordEntry{EWebBrowserRecordKind::Bind, Name, FString()});
	// Names match case-insensitively. Binding "Api" and then "api" leaves one binding, the second,
	// whatever object or permanence the first had.
	Bindings.RemoveAll([&Name](const FBinding& Binding) { return Binding.Name.Equals(Name, ESearchCase::IgnoreCase); });
	Bindings.Add(FBinding{Name, Object, bIsPermanent});
}

void FRecordingWebBrowserBackend::UnbindUObject(const FString& Name, UObject* Object, bool)
{
	Record.Add(FWebBrowserRecordEntry{EWebBrowserRecordKind::Unbind, Name, FString()});
	// Both name and object must match, so unbinding with another object leaves the binding in
	// place; the permanence flag is ignored.
	Bindings.RemoveAll([&Name, Object](const FBinding& Binding) { return Binding.Name.Equals(Name, ESearchCase::IgnoreCase) && Binding.Object == Object; });
}

TArray<FString> FRecordingWebBrowserBackend::GetExecutedScripts() const
{
	TArray<FString> Scripts;
	for (const FWebBrowserRecordEntry& Entry : Record)
	{
		if (Entry.Kind == EWebBrowserRecordKind::ExecuteJavascript)
		{
			Scripts.Add(Entry.Text);
		}
	}
	return Scripts;
}

// Lists only LoadURL and LoadString requests, in call order; reloads and simulated navigations are
// left out.
TArray<FString> FRecordingWebBrowserBackend::GetLoadedUrls() const
{
	TArray<FString> Urls;
	for (const FWebBrowserRecordEntry& Entry : Record)
	{
		if (Entry.Kind == EWebBrowserRecordKind::LoadURL || Entry.Kind == EWebBrowserRecordKind::LoadString)
		{
			Urls.Add(Entry.Text);
		}
	}
	return Urls;
}

// The lookup is case-insensitive and returns null when nothing is bound under the name.
UObject* FRecordingWebBrowserBackend::FindBoundObject(const FString& Name) const
{
	const FBinding* Found = Bindings.FindByPredicate([&Name](const FBinding& Binding) { return Binding.Name.Equals(Name, ESearchCase::IgnoreCase); });
	return Found != nullptr ? Found->Object : nullptr;
}

bool FRecordingWebBrowserBackend::IsBindingPermanent(const FString& Name) const
{
	const FBinding* Found = Bindings.FindByPredicate([&Name](const FBinding& Binding) { return Binding.Name.Equals(Name, ESearchCase::IgnoreCase); });
	return Found != nullptr && Found->bIsPermanent;
}

void FRecordingWebBrowserBackend::SimulateLoadCompleted()
{
	bLoading = false;
	bLoaded = true;
	LoadCompletedEvent.ExecuteIfBound();
}

// bLoaded stays false, as BeginLoad cleared it, so SimulatePageCall keeps failing after an error.
void FRecordingWebBrowserBackend::SimulateLoadError()
{
	bLoading = false;
	LoadErrorEvent.ExecuteIfBound();
}

void FRecordingWebBrowserBackend::SimulateConsoleMessage(const FString& Message, const FString& Source, int32 Line, EWebBrowserConsoleLogSeverity Severity)
{
	ConsoleMessageEvent.ExecuteIfBound(Message, Source, Line, Severity);
}

// A page call succeeds only for a bound name after SimulateLoadCompleted. It goes through the
// module singleton, so it returns false unless an invoker was installed with SetObjectInvoker.
bool FRecordingWebBrowserBackend::SimulatePageCall(const FString& ObjectName, const FString& FunctionName, const TArray<FString>& JsonArguments, FString& OutResult)
{
	UObject* Object = FindBoundObject(ObjectName);
	if (Object == nullptr || !bLoaded)
	{
		return false;
	}
	return IWebBrowserModule::Get().GetSingleton()->InvokeBoundObject(Object, FunctionName, JsonArguments, OutResult);
}

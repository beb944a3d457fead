#pragma once

#include "IWebBrowserBackend.h"

/**
 * Calls a function of an object bound into a page: the function's name as the page wrote it, the
 * arguments as JSON texts in order; OutResult gets the JSON text of the return value (empty for none).
 * False when the object has no such function.
 */
using FWebBrowserObjectInvoker = TFunction<bool(UObject* Object, const FString& FunctionName, const TArray<FString>& JsonArguments, FString& OutResult)>;
using FWebBrowserBackendFactory = TFunction<TSharedRef<IWebBrowserBackend>(const FWebBrowserBackendSettings&)>;

/** Makes the backends of web views and calls into bound objects for them. */
class IWebBrowserSingleton
{
public:
	virtual ~IWebBrowserSingleton() = default;

	/** A backend from the installed factory; the recording backend when none is installed. */
	virtual TSharedRef<IWebBrowserBackend> CreateBackend(const FWebBrowserBackendSettings& Settings) = 0;
	/** Installs the factory of later web views (the host's adapter); an unbound factory restores the default. */
	virtual void SetBackendFactory(FWebBrowserBackendFactory InFactory) = 0;

	/** Installed by the code that knows the object model (reflection). */
	virtual void SetObjectInvoker(FWebBrowserObjectInvoker InInvoker) = 0;
	/** False when no invoker is installed or the invoker refuses. */
	virtual bool InvokeBoundObject(UObject* Object, const FString& FunctionName, const TArray<FString>& JsonArguments, FString& OutResult) = 0;
};

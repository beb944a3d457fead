#pragma once

#include "IWebBrowserSingleton.h"
#include "Modules/ModuleInterface.h"

/** The module "WebBrowser": the web views' singleton. */
class IWebBrowserModule : public IModuleInterface
{
public:
	/** Loads the module when needed. */
	static IWebBrowserModule& Get();
	static bool IsAvailable();

	virtual IWebBrowserSingleton* GetSingleton() = 0;
	/** The browser runtime can show pages. */
	virtual bool IsWebModuleAvailable() const = 0;
};

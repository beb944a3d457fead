#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Delegates/Delegate.h"
#include "PluginDescriptor.h"
#include "Templates/SharedPointer.h"

/** Where a plugin was found. */
enum class EPluginLoadedFrom : uint8
{
	Engine,
	Project,
};

enum class EPluginType : uint8
{
	Engine,
	Project,
	/** Found in a folder added with AddPluginSearchPath. */
	External,
};

/** A discovered plugin. Folders are absolute with forward slashes. */
class IPlugin
{
public:
	virtual ~IPlugin() = default;

	virtual const FString& GetName() const = 0;
	virtual const FString& GetFriendlyName() const = 0;
	virtual const FString& GetDescriptorFileName() const = 0;
	/** The folder holding the ".uplugin" file. */
	virtual FString GetBaseDir() const = 0;
	virtual FString GetContentDir() const = 0;
	/** "/<Name>/", the package root of the plugin's content. */
	virtual FString GetMountedAssetPath() const = 0;
	virtual const FPluginDescriptor& GetDescriptor() const = 0;
	virtual bool IsEnabled() const = 0;
	virtual bool CanContainContent() const = 0;
	virtual EPluginLoadedFrom GetLoadedFrom() const = 0;
	virtual EPluginType GetType() const = 0;
};

/**
 * Finds plugins and decides which are enabled. It scans the project's "Plugins" folder, every folder
 * added with AddPluginSearchPath and the engine's plugin folder, recursively, for "<Name>.uplugin"
 * (a folder holding a descriptor is not searched further). On a name found twice the first wins, in
 * that order. A plugin listed in the project file is enabled as the list says; any other plugin is
 * enabled when its descriptor says "EnabledByDefault", and a project or external plugin whose
 * descriptor does not say is enabled too.
 */
class IPluginManager
{
public:
	virtual ~IPluginManager() = default;

	static IPluginManager& Get();

	/** Scans again from the current project and search paths. */
	virtual void RefreshPluginsList() = 0;
	/** Adds a folder to search; false when it was already added. */
	virtual bool AddPluginSearchPath(const FString& ExtraDiscoveryPath, bool bRefresh = true) = 0;
	virtual TSharedPtr<IPlugin> FindPlugin(const FString& Name) = 0;
	virtual TArray<TSharedRef<IPlugin>> GetDiscoveredPlugins() = 0;
	virtual TArray<TSharedRef<IPlugin>> GetEnabledPlugins() = 0;
	/** The enabled plugin that lists the module, or null. */
	virtual TSharedPtr<IPlugin> GetModuleOwnerPlugin(const FName ModuleName) = 0;
	/** Loads the enabled plugins' modules of one phase in descriptor order; false when one could not be loaded. */
	virtual bool LoadModulesForEnabledPlugins(const ELoadingPhase::Type LoadingPhase) = 0;

	/** Receives the package root ("/<Name>/") and the content folder of a plugin whose content is mounted. */
	DECLARE_DELEGATE_TwoParams(FRegisterMountPointDelegate, const FString& /*RootPath*/, const FString& /*ContentPath*/);
	/**
	 * Set by whoever owns package names (the plugin manager does not know them). Every enabled plugin
	 * that can contain content is mounted once, before its modules are loaded.
	 */
	virtual void SetRegisterMountPointDelegate(const FRegisterMountPointDelegate& Delegate) = 0;
};

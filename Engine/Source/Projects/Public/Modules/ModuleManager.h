#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "HAL/CriticalSection.h"
#include "Modules/ModuleInterface.h"
#include "Templates/SharedPointer.h"
#include "Templates/UniquePtr.h"
#include "UObject/NameTypes.h"

/** A module that needs no code of its own at start-up or shut-down. */
class FDefaultModuleImpl : public IModuleInterface
{
};

/**
 * Knows every module linked into the program (registered by IMPLEMENT_MODULE), creates and starts a
 * module on its first load, and shuts modules down in the reverse order of their loading.
 * Module code is linked statically: nothing is read from a module's file.
 */
class FModuleManager
{
public:
	using FInitializeModuleFunc = IModuleInterface* (*)();

	static FModuleManager& Get();

	/** Called by IMPLEMENT_MODULE at static initialisation. The first registration of a name wins. */
	static void RegisterStaticallyLinkedModule(const TCHAR* ModuleName, FInitializeModuleFunc Initializer);

	/** True when a factory for the module is linked in. */
	bool ModuleExists(const TCHAR* ModuleName) const;
	bool IsModuleLoaded(const FName InModuleName) const;

	/** Loads and starts the module once; null when no such module is linked in. */
	IModuleInterface* LoadModule(const FName InModuleName);
	/** As LoadModule; a module that cannot be loaded is a fatal error. */
	IModuleInterface& LoadModuleChecked(const FName InModuleName);
	/** The loaded module, or null; never loads. */
	IModuleInterface* GetModule(const FName InModuleName) const;

	/** Shuts the module down and destroys it; false when it was not loaded. */
	bool UnloadModule(const FName InModuleName, bool bIsShutdown = false);

	/** Path of the module's binary: three levels below its plugin's folder for plugin modules. */
	FString GetModuleFilename(const FName InModuleName) const;

	/** Names of the loaded modules in the order they finished loading. */
	TArray<FName> GetLoadedModuleNames() const;

	/** Host start-up: loads the modules of every enabled plugin, loading phase by loading phase. */
	bool StartupEnabledPluginModules();
	/** Host shut-down: unloads every loaded module that allows it, last loaded first. */
	void ShutdownAllModules();

	template <typename TModuleInterface>
	static TModuleInterface& LoadModuleChecked(const FName InModuleName)
	{
		return static_cast<TModuleInterface&>(Get().LoadModuleChecked(InModuleName));
	}
	template <typename TModuleInterface>
	static TModuleInterface* LoadModulePtr(const FName InModuleName)
	{
		return static_cast<TModuleInterface*>(Get().LoadModule(InModuleName));
	}
	template <typename TModuleInterface>
	static TModuleInterface* GetModulePtr(const FName InModuleName)
	{
		return static_cast<TModuleInterface*>(Get().GetModule(InModuleName));
	}
	template <typename TModuleInterface>
	static TModuleInterface& GetModuleChecked(const FName InModuleName)
	{
		IModuleInterface* Module = Get().GetModule(InModuleName);
		checkf(Module != nullptr, TEXT("Module %s is not loaded"), *InModuleName.ToString());
		return static_cast<TModuleInterface&>(*Module);
	}

	FModuleManager(const FModuleManager&) = delete;
	FModuleManager& operator=(const FModuleManager&) = delete;

private:
	FModuleManager() = default;

	struct FModuleInfo
	{
		TUniquePtr<IModuleInterface> Module;
		int32 LoadOrder = INDEX_NONE;
		bool bStarted = false;
	};

	FInitializeModuleFunc FindInitializer(const FName InModuleName) const;

	mutable FCriticalSection Lock;
	TMap<FName, TSharedPtr<FModuleInfo>> Modules;
	int32 NextLoadOrder = 0;
};

/** Registers a module factory while the program starts (created by IMPLEMENT_MODULE). */
struct FStaticallyLinkedModuleRegistrant
{
	FStaticallyLinkedModuleRegistrant(const TCHAR* ModuleName, FModuleManager::FInitializeModuleFunc Initializer)
	{
		FModuleManager::RegisterStaticallyLinkedModule(ModuleName, Initializer);
	}
};

/**
 * Registers ModuleImplClass as the module ModuleName. A module compiled into a static library must
 * be linked whole (CMake: $<LINK_LIBRARY:WHOLE_ARCHIVE,...>) or have a symbol of its file referenced,
 * or the linker drops the registration with the file.
 */
#define IMPLEMENT_MODULE(ModuleImplClass, ModuleName) \
	IModuleInterface* InitializeModule_##ModuleName() \
	{ \
		return new ModuleImplClass(); \
	} \
	static FStaticallyLinkedModuleRegistrant ModuleRegistrant_##ModuleName(TEXT(#ModuleName), &InitializeModule_##ModuleName); \
	extern "C" void IMPLEMENT_MODULE_##ModuleName() \
	{ \
	}

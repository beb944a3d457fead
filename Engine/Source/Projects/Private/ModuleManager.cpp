/*
 * Keeps a process-wide registry of module factories linked into the program, and creates, starts,
 * tracks and shuts down module instances by name. Factories are registered during static
 * initialisation into a list with its own lock. LoadModule looks a factory up, stores the new
 * instance in the Modules map under the manager's Lock, then runs its start-up with no lock held.
 * A module is listed as loaded only after start-up finishes and gets a load number then, and
 * ShutdownAllModules unloads in reverse of that numbering.
 */
#include "Modules/ModuleManager.h"

#include "Interfaces/IPluginManager.h"
#include "Logging/LogMacros.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"

DEFINE_LOG_CATEGORY_STATIC(LogModuleManager, Log, All);

namespace
{
	struct FPendingRegistration
	{
		const TCHAR* Name;
		FModuleManager::FInitializeModuleFunc Initializer;
	};

	// Filled during static initialisation, before any FName may be made; read under the manager's lock.
	TArray<FPendingRegistration>& StaticRegistrations()
	{
		static TArray<FPendingRegistration> Registrations;
		return Registrations;
	}

	FCriticalSection& RegistrationLock()
	{
		static FCriticalSection Lock;
		return Lock;
	}
}

FModuleManager& FModuleManager::Get()
{
	static FModuleManager Instance;
	return Instance;
}

void FModuleManager::RegisterStaticallyLinkedModule(const TCHAR* ModuleName, FInitializeModuleFunc Initializer)
{
	FScopeLock ScopeLock(&RegistrationLock());
	StaticRegistrations().Add(FPendingRegistration{ModuleName, Initializer});
}

FModuleManager::FInitializeModuleFunc FModuleManager::FindInitializer(const FName InModuleName) const
{
	FScopeLock ScopeLock(&RegistrationLock());
	// The name is turned back into text and compared case-insensitively with each registration in
	// order, so the first registration of a duplicate name wins.
	const FString Wanted = InModuleName.ToString();
	for (const FPendingRegistration& Registration : StaticRegistrations())
	{
		if (Wanted.Equals(Registration.Name, ESearchCase::IgnoreCase))
		{
			return Registration.Initializer;
		}
	}
	return nullptr;
}

bool FModuleManager::ModuleExists(const TCHAR* ModuleName) const
{
	// A null name is rejected before an FName is made from it.
	return ModuleName != nullptr && FindInitializer(FName(ModuleName)) != nullptr;
}

bool FModuleManager::IsModuleLoaded(const FName InModuleName) const
{
	FScopeLock ScopeLock(&Lock);
	const TSharedPtr<FModuleInfo>* Info = Modules.Find(InModuleName);
	return Info != nullptr && (*Info)->Module.IsValid();
}

IModuleInterface* FModuleManager::GetModule(const FName InModuleName) const
{
	FScopeLock ScopeLock(&Lock);
	const TSharedPtr<FModuleInfo>* Info = Modules.Find(InModuleName);
	return Info != nullptr ? (*Info)->Module.Get() : nullptr;
}

// Returns the existing instance when the name is already in the map, even if its start-up is still
// running. It returns null when no factory is linked or the factory makes nothing, and in those
// cases nothing is added to the map.
IModuleInterface* FModuleManager::LoadModule(const FName InModuleName)
{
	TSharedPtr<FModuleInfo> Info;
	{
		FScopeLock ScopeLock(&Lock);
		if (const TSharedPtr<FModuleInfo>* Existing = Modules.Find(InModuleName))
		{
			// Also reached when a module's start-up loads the module again: it gets the same instance.
			return (*Existing)->Module.Get();
		}
	}

	const FInitializeModuleFunc Initializer = FindInitializer(InModuleName);
	if (Initializer == nullptr)
	{
		UE_LOG(LogModuleManager, Warning, TEXT("No module named '%s' is linked into this program"), *InModuleName.ToString());
		return nullptr;
	}

	Info = MakeShared<FModuleInfo>();
	Info->Module = TUniquePtr<IModuleInterface>(Initializer());
	if (!Info->Module.IsValid())
	{
		UE_LOG(LogModuleManager, Error, TEXT("The factory of module '%s' made no module"), *InModuleName.ToString());
		return nullptr;
	}
	{
		FScopeLock ScopeLock(&Lock);
		// Added before start-up so that a re-entrant load of the same name finds this entry
		// instead of creating a second instance.
		Modules.Add(InModuleName, Info);
	}

	// No lock while the module runs its own code: start-up may load or query other modules.
	Info->Module->StartupModule();
	Info->Module->PostLoadCallback();
	{
		FScopeLock ScopeLock(&Lock);
		// Until this is set, GetLoadedModuleNames leaves the module out.
		Info->bStarted = true;
		// Numbered when start-up has finished, so a module loaded by another module's start-up counts as
		// earlier and is shut down after it.
		Info->LoadOrder = NextLoadOrder++;
	}
	UE_LOG(LogModuleManager, Log, TEXT("Loaded module %s"), *InModuleName.ToString());
	return Info->Module.Get();
}

IModuleInterface& FModuleManager::LoadModuleChecked(const FName InModuleName)
{
	IModuleInterface* Module = LoadModule(InModuleName);
	checkf(Module != nullptr, TEXT("Module '%s' could not be loaded"), *InModuleName.ToString());
	return *Module;
}

bool FModuleManager::UnloadModule(const FName InModuleName, bool bIsShutdown)
{
	TSharedPtr<FModuleInfo> Info;
	{
		FScopeLock ScopeLock(&Lock);
		const TSharedPtr<FModuleInfo>* Existing = Modules.Find(InModuleName);
		if (Existing == nullptr)
		{
			return false;
		}
		Info = *Existing;
	}
	// Outside shutdown, only modules that support dynamic reloading may be unloaded; otherwise the
	// module stays loaded and false is returned.
	if (!bIsShutdown && !Info->Module->SupportsDynamicReloading())
	{
		return false;
	}
	// The callbacks run without the lock, as in LoadModule, and the entry leaves the map before
	// Reset destroys the instance.
	Info->Module->PreUnloadCallback();
	Info->Module->ShutdownModule();
	{
		FScopeLock ScopeLock(&Lock);
		Modules.Remove(InModuleName);
	}
	Info->Module.Reset();
	UE_LOG(LogModuleManager, Log, TEXT("Unloaded module %s"), *InModuleName.ToString());
	return true;
}

TArray<FName> FModuleManager::GetLoadedModuleNames() const
{
	TArray<TPair<int32, FName>> Ordered;
	{
		FScopeLock ScopeLock(&Lock);
		for (const auto& Pair : Modules)
		{
			if (Pair.Value->bStarted)
			{
				Ordered.Add(TPair<int32, FName>(Pair.Value->LoadOrder, Pair.Key));
			}
		}
	}
	// Sorted by load number: if A's start-up loads B, B finishes first and gets 0 and A gets 1, so
	// the list is B then A.
	Ordered.Sort([](const TPair<int32, FName>& A, const TPair<int32, FName>& B) { return A.Key < B.Key; });
	TArray<FName> Names;
	for (const TPair<int32, FName>& Entry : Ordered)
	{
		Names.Add(Entry.Value);
	}
	return Names;
}

FString FModuleManager::GetModuleFilename(const FName InModuleName) const
{
	// The file name is the module name plus ".so", placed under the Binaries/Linux folder of the
	// enabled plugin that lists the module, or under the engine folder made absolute when no
	// plugin does.
	const FString FileName = InModuleName.ToString() + TEXT(".so");
	if (const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().GetModuleOwnerPlugin(InModuleName))
	{
		return Plugin->GetBaseDir() / TEXT("Binaries") / TEXT("Linux") / FileName;
	}
	return FPaths::ConvertRelativePathToFull(FPaths::EngineDir()) / TEXT("Binaries") / TEXT("Linux") / FileName;
}

bool FModuleManager::StartupEnabledPluginModules()
{
	bool bAllLoaded = true;
	// Runs every phase from the first up to but not including None, in enum order. The &= keeps
	// loading later phases after a failure and reports false at the end.
	for (int32 Phase = 0; Phase < static_cast<int32>(ELoadingPhase::None); ++Phase)
	{
		bAllLoaded &= IPluginManager::Get().LoadModulesForEnabledPlugins(static_cast<ELoadingPhase::Type>(Phase));
	}
	return bAllLoaded;
}

void FModuleManager::ShutdownAllModules()
{
	TArray<FName> Names = GetLoadedModuleNames();
	// Walks backwards so later-loaded modules shut down first. Modules that do not support
	// automatic shutdown stay loaded, and a name no longer loaded is skipped because GetModule
	// returns null.
	for (int32 Index = Names.Num() - 1; Index >= 0; --Index)
	{
		IModuleInterface* Module = GetModule(Names[Index]);
		if (Module != nullptr && Module->SupportsAutomaticShutdown())
		{
			UnloadModule(Names[Index], true);
		}
	}
}

/*
 * Discovers plugins from descriptor files, decides which are enabled, mounts their content and
 * loads their modules phase by phase through the module manager. Discovery is lazy: the first
 * query runs Refresh, which rebuilds the plugin list from the project, extra and engine folders
 * and applies the project file's enable list. One Lock guards the list, the search paths, the
 * mount delegate and the mounted set. It is released before running the mount delegate or loading
 * modules, because those may call back into the manager.
 */
#include "Interfaces/IPluginManager.h"

#include "Containers/Set.h"
#include "HAL/FileManager.h"
#include "Internationalization/Text.h"
#include "Logging/LogMacros.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"

DEFINE_LOG_CATEGORY_STATIC(LogPluginManager, Log, All);

namespace
{
	class FPlugin final : public IPlugin
	{
	public:
		// Name is the descriptor's file name without extension. For "/P/Foo/Foo.uplugin" the name
		// is "Foo", the base folder "/P/Foo", the content folder "/P/Foo/Content" and the mounted
		// path "/Foo/".
		FPlugin(const FString& InFileName, const FPluginDescriptor& InDescriptor, EPluginType InType)
			: Name(FPaths::GetBaseFilename(InFileName))
			, FileName(InFileName)
			, Descriptor(InDescriptor)
			, Type(InType)
		{
		}

		virtual const FString& GetName() const override { return Name; }
		// Falls back to the file-derived name when the descriptor gives no friendly name; both
		// branches return members, so the returned reference stays valid.
		virtual const FString& GetFriendlyName() const override { return Descriptor.FriendlyName.IsEmpty() ? Name : Descriptor.FriendlyName; }
		virtual const FString& GetDescriptorFileName() const override { return FileName; }
		virtual FString GetBaseDir() const override { return FPaths::GetPath(FileName); }
		virtual FString GetContentDir() const override { return GetBaseDir() / TEXT("Content"); }
		virtual FString GetMountedAssetPath() const override { return FString(TEXT("/")) + Name + TEXT("/"); }
		virtual const FPluginDescriptor& GetDescriptor() const override { return Descriptor; }
		virtual bool IsEnabled() const override { return bEnabled; }
		virtual bool CanContainContent() const override { return Descriptor.bCanContainContent; }
		// External plugins report Project here, since only engine plugins count as loaded from the
		// engine.
		virtual EPluginLoadedFrom GetLoadedFrom() const override { return Type == EPluginType::Engine ? EPluginLoadedFrom::Engine : EPluginLoadedFrom::Project; }
		virtual EPluginType GetType() const override { return Type; }

		FString Name;
		FString FileName;
		FPluginDescriptor Descriptor;
		EPluginType Type;
		// Written only by Refresh, from the project list or the descriptor's default.
		bool bEnabled = false;
	};

	class FPluginManager final : public IPluginManager
	{
	public:
		virtual void RefreshPluginsList() override
		{
			FScopeLock ScopeLock(&Lock);
			Refresh();
		}

		virtual bool AddPluginSearchPath(const FString& ExtraDiscoveryPath, bool bRefresh) override
		{
			FScopeLock ScopeLock(&Lock);
			// Paths are made absolute and normalised before the duplicate check, so the same
			// folder written two ways is added once.
			const FString Full = FullPath(ExtraDiscoveryPath);
			if (ExtraSearchPaths.Contains(Full))
			{
				return false;
			}
			ExtraSearchPaths.Add(Full);
			if (bRefresh)
			{
				Refresh();
			}
			return true;
		}

		virtual TSharedPtr<IPlugin> FindPlugin(const FString& PluginName) override
		{
			FScopeLock ScopeLock(&Lock);
			// Triggers the first scan if nothing was discovered yet; matching is case-insensitive.
			EnsureDiscovered();
			for (const TSharedRef<FPlugin>& Plugin : Plugins)
			{
				if (Plugin->Name.Equals(PluginName, ESearchCase::IgnoreCase))
				{
					return Plugin;
				}
			}
			return nullptr;
		}

		virtual TArray<TSharedRef<IPlugin>> GetDiscoveredPlugins() override
		{
			FScopeLock ScopeLock(&Lock);
			EnsureDiscovered();
			TArray<TSharedRef<IPlugin>> Result;
			for (const TSharedRef<FPlugin>& Plugin : Plugins)
			{
				Result.Add(Plugin);
			}
			return Result;
		}

		virtual TArray<TSharedRef<IPlugin>> GetEnabledPlugins() override
		{
			// Filters a copy taken under the lock; the enabled flags are read afterwards without
			// it.
			TArray<TSharedRef<IPlugin>> Result = GetDiscoveredPlugins();
			Result.RemoveAll([](const TSharedRef<IPlugin>& Plugin) { return !Plugin->IsEnabled(); });
			return Result;
		}

		virtual TSharedPtr<IPlugin> GetModuleOwnerPlugin(const FName ModuleName) override
		{
			// The first enabled plugin in discovery order that lists the module wins.
			for (const TSharedRef<IPlugin>& Plugin : GetEnabledPlugins())
			{
				for (const FModuleDescriptor& Module : Plugin->GetDescriptor().Modules)
				{
					if (Module.Name == ModuleName)
					{
						return Plugin;
					}
				}
			}
			return nullptr;
		}

		virtual bool LoadModulesForEnabledPlugins(const ELoadingPhase::Type LoadingPhase) override
		{
			// Module start-up may call back into the plugin manager, so no lock is held while loading.
			bool bAllLoaded = true;
			for (const TSharedRef<IPlugin>& Plugin : GetEnabledPlugins())
			{
				// Mounting is attempted for every enabled plugin on each phase pass, not only when
				// it has a module in this phase. MountContent makes the repeats do nothing.
				MountContent(*Plugin);
				for (const FModuleDescriptor& Module : Plugin->GetDescriptor().Modules)
				{
					// Modules of other phases, and those whose host type is not loaded in the
					// editor, are skipped. A failed load is logged and the loop goes on.
					if (Module.LoadingPhase != LoadingPhase || !Module.IsLoadedInEditor())
					{
						continue;
					}
					if (FModuleManager::Get().LoadModule(Module.Name) == nullptr)
					{
						UE_LOG(LogPluginManager, Error, TEXT("Plugin '%s' failed to load because module '%s' could not be loaded."), *Plugin->GetName(), *Module.Name.ToString());
						bAllLoaded = false;
					}
				}
			}
			return bAllLoaded;
		}

		virtual void SetRegisterMountPointDelegate(const FRegisterMountPointDelegate& Delegate) override
		{
			FScopeLock ScopeLock(&Lock);
			RegisterMountPoint = Delegate;
		}

	private:
		void MountContent(const IPlugin& Plugin)
		{
			FRegisterMountPointDelegate Mount;
			{
				FScopeLock ScopeLock(&Lock);
				// The name is recorded and the delegate copied out under the lock. The delegate
				// then runs without the lock, and a re-entrant call for the same plugin returns
				// here.
				if (!Plugin.CanContainContent() || !RegisterMountPoint.IsBound() || MountedPlugins.Contains(Plugin.GetName()))
				{
					return;
				}
				MountedPlugins.Add(Plugin.GetName());
				Mount = RegisterMountPoint;
			}
			UE_LOG(LogPluginManager, Log, TEXT("Mounting plugin content %s at %s"), *Plugin.GetMountedAssetPath(), *Plugin.GetContentDir());
			Mount.Execute(Plugin.GetMountedAssetPath(), Plugin.GetContentDir());
		}

		static FString FullPath(const FString& Path)
		{
			FString Full = FPaths::ConvertRelativePathToFull(Path);
			FPaths::NormalizeDirectoryName(Full);
			return Full;
		}

		void EnsureDiscovered()
		{
			if (!bDiscovered)
			{
				Refresh();
			}
		}

		// Descriptor files below Directory; a folder with a descriptor is a plugin and is not searched further.
		static void FindDescriptors(const FString& Directory, TArray<FString>& OutFiles)
		{
			TArray<FString> SubFolders;
			TArray<FString> Descriptors;
			IFileManager::Get().IterateDirectory(*Directory, [&](const TCHAR* Path, bool bIsDirectory)
			{
				const FString Entry(Path);
				if (bIsDirectory)
				{
					SubFolders.Add(Entry);
				}
				else if (FPaths::GetExtension(Entry).Equals(TEXT("uplugin"), ESearchCase::IgnoreCase))
				{
					Descriptors.Add(Entry);
				}
				return true;
			});
			// Every descriptor in one folder becomes a plugin. The lists are sorted so that
			// discovery order, and with it which duplicate wins, is the same on each scan.
			if (Descriptors.Num() > 0)
			{
				Descriptors.Sort();
				OutFiles.Append(Descriptors);
				return;
			}
			SubFolders.Sort();
			for (const FString& SubFolder : SubFolders)
			{
				FindDescriptors(SubFolder, OutFiles);
			}
		}

		void AddPluginsFrom(const FString& Directory, EPluginType Type)
		{
			// A missing or empty folder adds nothing.
			if (Directory.IsEmpty() || !IFileManager::Get().DirectoryExists(*Directory))
			{
				return;
			}
			TArray<FString> Files;
			FindDescriptors(FullPath(Directory), Files);
			for (const FString& File : Files)
			{
				FPluginDescriptor Descriptor;
				FText FailReason;
				if (!Descriptor.Load(File, &FailReason))
				{
					UE_LOG(LogPluginManager, Warning, TEXT("Ignoring plugin descriptor %s: %s"), *File, *FailReason.ToString());
					continue;
				}
				const FString Name = FPaths::GetBaseFilename(File);
				// A name already found, compared case-insensitively, is logged and skipped, so the
				// earlier search folder wins.
				if (Plugins.ContainsByPredicate([&Name](const TSharedRef<FPlugin>& Plugin) { return Plugin->Name.Equals(Name, ESearchCase::IgnoreCase); }))
				{
					UE_LOG(LogPluginManager, Log, TEXT("Plugin %s at %s is hidden by one found earlier"), *Name, *File);
					continue;
				}
				Plugins.Add(MakeShared<FPlugin>(File, Descriptor, Type));
			}
		}

		void Refresh()
		{
			// Set before scanning, so EnsureDiscovered will not scan again even when this scan
			// finds nothing.
			bDiscovered = true;
			// Only the plugin list is rebuilt; MountedPlugins is kept, so a plugin mounted before
			// a refresh is not mounted again.
			Plugins.Reset();

			FProjectDescriptor Project;
			bool bHasProject = false;
			const FString& ProjectFile = FPaths::GetProjectFilePath();
			if (!ProjectFile.IsEmpty())
			{
				FText FailReason;
				// An unreadable project file is logged and treated as having no plugin list.
				bHasProject = Project.Load(ProjectFile, &FailReason);
				if (!bHasProject)
				{
					UE_LOG(LogPluginManager, Warning, TEXT("Could not read project file %s: %s"), *ProjectFile, *FailReason.ToString());
				}
			}

			// The project folder is scanned first, then the extra folders in the order they were
			// added, then the engine folder. This order decides which of two same-named plugins is
			// kept.
			if (!FPaths::ProjectDir().IsEmpty())
			{
				AddPluginsFrom(FPaths::ProjectPluginsDir(), EPluginType::Project);
			}
			for (const FString& Extra : ExtraSearchPaths)
			{
				AddPluginsFrom(Extra, EPluginType::External);
			}
			AddPluginsFrom(FPaths::EnginePluginsDir(), EPluginType::Engine);

			for (const TSharedRef<FPlugin>& Plugin : Plugins)
			{
				const FPluginReferenceDescriptor* Reference = bHasProject ? Project.FindPluginReference(Plugin->Name) : nullptr;
				if (Reference != nullptr)
				{
					Plugin->bEnabled = Reference->bEnabled;
				}
				else if (Plugin->Descriptor.EnabledByDefault == EPluginEnabledByDefault::Unspecified)
				{
					// With no project entry and no EnabledByDefault in the descriptor, project and
					// external plugins are enabled and engine plugins are not.
					Plugin->bEnabled = Plugin->Type != EPluginType::Engine;
				}
				else
				{
					Plugin->bEnabled = Plugin->Descriptor.EnabledByDefault == EPluginEnabledByDefault::Enabled;
				}
				UE_LOG(LogPluginManager, Log, TEXT("Found plugin %s (%s) at %s"), *Plugin->Name, Plugin->bEnabled ? TEXT("enabled") : TEXT("disabled"), *Plugin->GetBaseDir());
			}
		}

		FCriticalSection Lock;
		FRegisterMountPointDelegate RegisterMountPoint;
		/** Plugins whose content was handed to RegisterMountPoint. */
		TSet<FString> MountedPlugins;
		TArray<TSharedRef<FPlugin>> Plugins;
		TArray<FString> ExtraSearchPaths;
		bool bDiscovered = false;
	};
}

IPluginManager& IPluginManager::Get()
{
	// A function-local static: created on the first call and shared by every caller.
	static FPluginManager Instance;
	return Instance;
}

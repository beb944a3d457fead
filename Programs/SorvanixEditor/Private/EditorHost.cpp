#include "EditorHost.h"
#include "ChatPageServer.h"
#include "AssetRegistry/AssetRegistryModule.h"
#include "ConsoleOutputDevice.h"
#include "HeapTrimmer.h"
#include "Editor/EditorEngine.h"
#include "Editor/TransBuffer.h"
#include "Editor.h"
#include "FileHelpers.h"
#include "Templates/Casts.h"
#include "HttpModule.h"
#include "HttpServerModule.h"
#include "HttpServerRequest.h"
#include "Containers/Array.h"
#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformOutputDevices.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HAL/UnrealMemory.h"
#include "Interfaces/IPluginManager.h"
#include "Logging/LogMacros.h"
#include "Misc/App.h"
#include "Misc/FileHelper.h"
#include "Misc/GameThread.h"
#include "Misc/OutputDeviceFile.h"
#include "Misc/SafeFile.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "ToolMenus.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixServerAuth.h"
#include "Chat/SSorvanixPanel.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

DEFINE_LOG_CATEGORY_STATIC(LogSorvanixEditor, Log, All);

/** A project file of text (the descriptor, a config file) larger than this is not read. */
static constexpr int64 MaxProjectTextFileBytes = 16 * 1024 * 1024;

namespace
{
	// Set by the signal handler; the loop turns it into an engine exit request.
	std::atomic<int> GReceivedSignal{0};
	static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be lock-free");

	/**
	 * SORVAN_HOST_HANG_SECONDS, for tests of what a hang does to the pages: SIGUSR1 stops the game thread
	 * as a hang would (the page listener goes on answering), SIGUSR2 ends it, and the loop's clock then
	 * reads that many seconds more than passed, as after a hang that long. A signal may land on any
	 * thread, so the end of the hang comes through a pipe the game thread waits on.
	 */
	std::atomic<bool> GHangRequested{false};
	int GHangPipe[2] = {-1, -1};

	/**
	 * The objects the frames' own upkeep visited (tickers, pages, collections): a request whose work
	 * runs in slices spans frames, and what a frame does between its slices is not the request's.
	 */
	std::atomic<uint64> GObjectsVisitedBetweenTasks{0};

	/** The objects visited by the tasks the game thread ran: requests, their slices, posted work. */
	uint64 ObjectsVisitedByTasks()
	{
		return UE::CoreUObject::Private::GetObjectsVisitedByWalks() - GObjectsVisitedBetweenTasks.load();
	}

	void WakeHungGameThread()
	{
		const char Byte = 1;
		if (GHangPipe[1] >= 0)
		{
			[[maybe_unused]] const ssize_t Written = ::write(GHangPipe[1], &Byte, 1);
		}
	}

	void HandleExitSignal(int Signal)
	{
		GReceivedSignal.store(Signal);
		WakeHungGameThread();
	}

	void HandleHangSignal(int Signal)
	{
		if (Signal == SIGUSR1)
		{
			GHangRequested.store(true);
		}
		else
		{
			WakeHungGameThread();
		}
	}

	/** The hang's length the clock skips, from SORVAN_HOST_HANG_SECONDS; 0 (no hang signals) when unset. */
	double InstallHangSignals()
	{
		const double Seconds = FCString::Atod(*FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_HOST_HANG_SECONDS")));
		if (!(Seconds > 0.0) || ::pipe(GHangPipe) != 0)
		{
			return 0.0;
		}
		struct sigaction Action = {};
		Action.sa_handler = &HandleHangSignal;
		sigemptyset(&Action.sa_mask);
		sigaction(SIGUSR1, &Action, nullptr);
		sigaction(SIGUSR2, &Action, nullptr);
		return Seconds;
	}

	/** Blocks the game thread until SIGUSR2 (or an exit signal) arrives. */
	void HangUntilReleased()
	{
		UE_LOG(LogSorvanixEditor, Display, TEXT("Game thread hung"));
		char Byte = 0;
		while (::read(GHangPipe[0], &Byte, 1) < 0 && errno == EINTR)
		{
		}
	}

	constexpr double FrameSeconds = 1.0 / 60.0;
	/** The engine's default time between collections. */
	constexpr double DefaultGarbageCollectionSeconds = 61.1;
	const TCHAR* const GarbageCollectionSection = TEXT("[/Script/Engine.GarbageCollectionSettings]");
	const TCHAR* const GarbageCollectionIntervalKey = TEXT("gc.TimeBetweenPurgingPendingKillObjects");
	const TCHAR* const UndoSection = TEXT("[Undo]");
	const TCHAR* const UndoBufferSizeKey = TEXT("UndoBufferSize");

	FConsoleOutputDevice GConsole;
}

FEditorHost::FEditorHost(const FString& InProjectDir)
	: ProjectDir(FPaths::ConvertRelativePathToFull(InProjectDir))
	, HeapTrimmer(std::make_unique<FHeapTrimmer>())
{
	FPaths::NormalizeDirectoryName(ProjectDir);
}

FEditorHost::~FEditorHost() = default;

FString FEditorHost::DefaultProjectDir()
{
	return FString(SORVAN_REPO_ROOT) / TEXT("Samples/DemoProject");
}

void FEditorHost::InstallSignalHandlers()
{
	struct sigaction Action = {};
	Action.sa_handler = &HandleExitSignal;
	sigemptyset(&Action.sa_mask);
	sigaction(SIGINT, &Action, nullptr);
	sigaction(SIGTERM, &Action, nullptr);
}

bool FEditorHost::ValidateProject(FString& OutError)
{
	IFileManager& FileManager = IFileManager::Get();
	if (!FileManager.DirectoryExists(*ProjectDir))
	{
		OutError = FString::Printf(TEXT("Project folder not found: %s"), *ProjectDir);
		return false;
	}

	TArray<FString> ProjectFiles;
	FileManager.FindFiles(ProjectFiles, *ProjectDir, TEXT("uproject"));
	if (ProjectFiles.Num() == 0)
	{
		OutError = FString::Printf(TEXT("No .uproject file in the project folder: %s"), *ProjectDir);
		return false;
	}
	if (ProjectFiles.Num() > 1)
	{
		ProjectFiles.Sort();
		OutError = FString::Printf(TEXT("More than one .uproject file in the project folder %s: %s"), *ProjectDir,
			*FString::Join(ProjectFiles, TEXT(", ")));
		return false;
	}

	ProjectFile = ProjectDir / FPaths::GetCleanFilename(ProjectFiles[0]);
	FString Text;
	FSafeFileStatus Status;
	if (!SafeFile::LoadFileToString(Text, ProjectFile, MaxProjectTextFileBytes, &Status, ProjectDir))
	{
		OutError = FString::Printf(TEXT("Cannot read the project file: %s (%s)"), *ProjectFile, *Status.Describe());
		return false;
	}
	TSharedPtr<FJsonObject> Descriptor;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Descriptor) || !Descriptor.IsValid())
	{
		OutError = FString::Printf(TEXT("The project file is not a valid JSON object: %s"), *ProjectFile);
		return false;
	}
	ProjectName = FPaths::GetBaseFilename(ProjectFile);
	return true;
}

int32 FEditorHost::Run()
{
	Startup();
	RunGameThreadLoop();
	Shutdown();
	return EEditorHostExit::Success;
}

void FEditorHost::Startup()
{
	FGameThread::SetCurrentThreadAsGameThread();
	FPaths::SetEngineDir(FString(SORVAN_REPO_ROOT) / TEXT("Engine/"));
	FPaths::SetProjectFilePath(ProjectFile);
	FApp::SetProjectName(*ProjectName);

	GLog->AddOutputDevice(&GConsole);
	FOutputDevice* LogFile = FPlatformOutputDevices::GetLog();
	GLog->AddOutputDevice(LogFile);

	UE_LOG(LogInit, Log, TEXT("Project: %s"), *ProjectFile);
	UE_LOG(LogInit, Log, TEXT("Engine directory: %s"), *FPaths::EngineDir());
	UE_LOG(LogInit, Log, TEXT("Log file: %s"), *FPlatformOutputDevices::GetAbsoluteLogFilename());
	UE_LOG(LogInit, Log, TEXT("Process id: %u"), FPlatformProcess::GetCurrentProcessId());
	GLog->Flush();
	const FOutputDeviceFile* const LogDevice = static_cast<FOutputDeviceFile*>(LogFile);
	if (!LogDevice->IsOpened())
	{
		// The editor still runs: what it logs goes to its console, and this says so once.
		UE_LOG(LogInit, Error, TEXT("Cannot write the log file %s (%s): logging to the console only"),
			*FPlatformOutputDevices::GetAbsoluteLogFilename(), *LogDevice->GetOpenFailure());
	}

	StartObjectWorld();
	StartModules();
	LogObjectWalksIfAsked();
	bLogHeapAfterCollections = !FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_HOST_LOG_HEAP")).IsEmpty();
	GarbageCollectionInterval = ReadGarbageCollectionInterval();
	NextGarbageCollection = FPlatformTime::Seconds() + GarbageCollectionInterval;
	UE_LOG(LogSorvanixEditor, Log, TEXT("Garbage collection runs every %.1f s between ticks"), GarbageCollectionInterval);

	UE_LOG(LogInit, Display, TEXT("SorvanixEditor is running on project %s; press Ctrl+C to exit."), *ProjectName);
}

void FEditorHost::LogObjectWalksIfAsked()
{
	if (FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_HOST_LOG_OBJECT_WALKS")).IsEmpty())
	{
		return;
	}
	// For tests that hold a request's cost to what it touches, not to everything loaded.
	FHttpServerModule::SetRequestObserver([](const FHttpServerRequest& Request) -> TFunction<void()>
		{
			const uint64 Before = ObjectsVisitedByTasks();
			const FString Path = Request.RelativePath.GetPath();
			return [Before, Path]()
			{
				UE_LOG(LogSorvanixEditor, Log, TEXT("Request %s visited %llu objects (%d object slots)"), *Path, ObjectsVisitedByTasks() - Before,
					UE::CoreUObject::Private::GetObjectArrayNum());
			};
		});
	UE_LOG(LogSorvanixEditor, Log, TEXT("Logging the objects each request's walks visit"));
}

void FEditorHost::RunGameThreadLoop()
{
	FTSTicker& Ticker = FTSTicker::GetCoreTicker();
	const double HangSkipSeconds = InstallHangSignals();
	double ClockOffset = 0.0;
	bool bReportTickAfterHang = false;
	const auto Clock = [&ClockOffset]() { return FPlatformTime::Seconds() + ClockOffset; };
	double LastTick = Clock();
	double NextTick = LastTick + FrameSeconds;
	while (!IsEngineExitRequested())
	{
		if (HangSkipSeconds > 0.0 && GHangRequested.exchange(false))
		{
			HangUntilReleased();
			ClockOffset += HangSkipSeconds;
			bReportTickAfterHang = true;
		}
		const int Signal = GReceivedSignal.load();
		if (Signal != 0)
		{
			RequestEngineExit(Signal == SIGINT ? TEXT("SIGINT") : TEXT("SIGTERM"));
			break;
		}

		FGameThread::ProcessPending();

		const double Now = Clock();
		if (Now >= NextTick)
		{
			const float DeltaTime = static_cast<float>(Now - LastTick);
			const uint64 VisitedBeforeFrame = UE::CoreUObject::Private::GetObjectsVisitedByWalks();
			Ticker.Tick(DeltaTime);
			FSlateApplication::Get().Tick(DeltaTime);
			if (ChatPages)
			{
				ChatPages->Tick(DeltaTime, Now);
			}
			GFrameCounter.fetch_add(1);
			LastTick = Now;
			NextTick = Now + FrameSeconds;
			CollectGarbageIfDue(Now);
			GObjectsVisitedBetweenTasks += UE::CoreUObject::Private::GetObjectsVisitedByWalks() - VisitedBeforeFrame;
			if (bReportTickAfterHang)
			{
				UE_LOG(LogSorvanixEditor, Display, TEXT("Game thread ticking again"));
				bReportTickAfterHang = false;
			}
		}
		FGameThread::WaitForWork(NextTick - Clock());
	}
}

namespace
{
	/** CPU time the calling thread has used. */
	double GameThreadCpuSeconds()
	{
		timespec Time{};
		::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Time);
		return double(Time.tv_sec) + double(Time.tv_nsec) * 1e-9;
	}
}

void FEditorHost::CollectGarbageIfDue(double Now)
{
	if (Now < NextGarbageCollection)
	{
		return;
	}
	const double Started = FPlatformTime::Seconds();
	const double StartedCpu = GameThreadCpuSeconds();
	// Without the full purge's trim of the whole heap, which stalled the game thread for most of a
	// collection's time on a big heap: the trimmer's thread gives the freed pages back meanwhile.
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, false);
	// What this thread's own caches keep (a review's state written, say) goes where the trimmer's thread can give it back.
	FMemory::MarkTLSCachesAsUnusedOnCurrentThread();
	HeapTrimmer->RequestTrim();
	const double Finished = FPlatformTime::Seconds();
	if (Finished - Started > LongestGarbageCollection)
	{
		LongestGarbageCollection = Finished - Started;
		LongestGarbageCollectionCpu = GameThreadCpuSeconds() - StartedCpu;
	}
	++GarbageCollections;
	NextGarbageCollection = Finished + GarbageCollectionInterval;
	if (bLogHeapAfterCollections)
	{
		LogHeapAfterCollection();
	}
}

void FEditorHost::LogHeapAfterCollection() const
{
	// What the program holds, apart from how the allocator's free pages lie: the resident size swings
	// with those, this does not.
	const struct mallinfo2 Heap = ::mallinfo2();
	UE_LOG(LogSorvanixEditor, Log, TEXT("Collection %d: %d objects alive, %llu KiB of heap in use (%llu KiB in %llu big blocks), %llu KiB free between"),
		GarbageCollections, UE::CoreUObject::Private::GetLiveObjectCount(), static_cast<unsigned long long>((Heap.uordblks + Heap.hblkhd) / 1024),
		static_cast<unsigned long long>(Heap.hblkhd / 1024), static_cast<unsigned long long>(Heap.hblks), static_cast<unsigned long long>(Heap.fordblks / 1024));
}

FString FEditorHost::ReadProjectSetting(const TCHAR* IniFile, const TCHAR* Section, const TCHAR* Key) const
{
	TArray<FString> Lines;
	SafeFile::LoadFileToStringArray(Lines, ProjectDir / TEXT("Config") / IniFile, MaxProjectTextFileBytes, nullptr, ProjectDir);
	bool bInSection = false;
	FString Found;
	for (const FString& RawLine : Lines)
	{
		const FString Line = RawLine.TrimStartAndEnd();
		if (Line.StartsWith(TEXT("[")))
		{
			bInSection = Line.Equals(Section, ESearchCase::IgnoreCase);
			continue;
		}
		FString LineKey;
		FString Value;
		if (bInSection && Line.Split(TEXT("="), &LineKey, &Value) && LineKey.TrimStartAndEnd().Equals(Key, ESearchCase::IgnoreCase))
		{
			Found = Value.TrimStartAndEnd();
		}
	}
	return Found;
}

double FEditorHost::ReadGarbageCollectionInterval() const
{
	const FString Number = ReadProjectSetting(TEXT("DefaultEngine.ini"), GarbageCollectionSection, GarbageCollectionIntervalKey);
	if (Number.IsEmpty())
	{
		return DefaultGarbageCollectionSeconds;
	}
	if (Number.IsNumeric() && FCString::Atod(*Number) >= 0.0)
	{
		return FCString::Atod(*Number);
	}
	UE_LOG(LogSorvanixEditor, Warning, TEXT("Ignoring %s=%s: not a number of seconds"), GarbageCollectionIntervalKey, *Number);
	return DefaultGarbageCollectionSeconds;
}

void FEditorHost::ApplyUndoBufferSize() const
{
	UTransBuffer* Buffer = GEditor ? Cast<UTransBuffer>(GEditor->Trans) : nullptr;
	if (Buffer == nullptr)
	{
		return;
	}
	const FString Megabytes = ReadProjectSetting(TEXT("DefaultEditorPerProjectUserSettings.ini"), UndoSection, UndoBufferSizeKey);
	if (!Megabytes.IsEmpty())
	{
		if (Megabytes.IsNumeric() && FCString::Atoi(*Megabytes) > 0)
		{
			Buffer->MaxMemory = SIZE_T(FCString::Atoi(*Megabytes)) * 1024 * 1024;
		}
		else
		{
			UE_LOG(LogSorvanixEditor, Warning, TEXT("Ignoring %s=%s: not a number of megabytes"), UndoBufferSizeKey, *Megabytes);
		}
	}
	UE_LOG(LogSorvanixEditor, Log, TEXT("The undo history keeps up to %llu MB"), (unsigned long long)(Buffer->MaxMemory / (1024 * 1024)));
}

void FEditorHost::Shutdown()
{
	UE_LOG(LogExit, Display, TEXT("Shutting down"));
	// The game thread stalls for each collection; the longest stall tells whether the heap has grown too big.
	UE_LOG(LogSorvanixEditor, Display, TEXT("Garbage collections between ticks: %d, the longest took %.1f ms (%.1f ms of CPU time)"), GarbageCollections,
		LongestGarbageCollection * 1000.0, LongestGarbageCollectionCpu * 1000.0);
	ShutdownModules();
	// Work the modules handed to the game thread while stopping.
	FGameThread::ProcessPending();
	UE_LOG(LogExit, Log, TEXT("Exiting."));
	GLog->TearDown();
}

void FEditorHost::StartObjectWorld()
{
	// Classes, the class catalogue and the /Game/, /Engine/ and /Temp/ mount points.
	InitCoreUObject();
	// The editor's undo history and asset editors, which the tools and the chat panel work with.
	UEditorEngine::InitializeEditor();
	ApplyUndoBufferSize();
	// Plugin content is mounted by the plugin manager before the plugin's modules load.
	IPluginManager::Get().SetRegisterMountPointDelegate(IPluginManager::FRegisterMountPointDelegate::CreateStatic(&FPackageName::RegisterMountPoint));

	// The plugin's modules start with the project's and the engine's content already known.
	IAssetRegistry& Registry = FModuleManager::LoadModuleChecked<FAssetRegistryModule>(TEXT("AssetRegistry")).Get();
	Registry.ScanPathsSynchronous({TEXT("/Game/"), TEXT("/Engine/")});
	TArray<FAssetData> GameAssets;
	TArray<FAssetData> EngineAssets;
	Registry.GetAssetsByPath(FName(TEXT("/Game")), GameAssets, true, true);
	Registry.GetAssetsByPath(FName(TEXT("/Engine")), EngineAssets, true, true);
	UE_LOG(LogSorvanixEditor, Display, TEXT("Asset registry: %d assets found (%d in /Game/, %d in /Engine/)"),
		GameAssets.Num() + EngineAssets.Num(), GameAssets.Num(), EngineAssets.Num());
}

void FEditorHost::StartModules()
{
	UE_LOG(LogSorvanixEditor, Log, TEXT("Starting modules"));
	// The repository's own plugin folder stands in for the engine's installed plugins.
	IPluginManager::Get().AddPluginSearchPath(FString(SORVAN_REPO_ROOT) / TEXT("Plugins"));
	FSlateApplication::Create();
	if (!FModuleManager::Get().StartupEnabledPluginModules())
	{
		UE_LOG(LogSorvanixEditor, Warning, TEXT("Some plugin modules could not be started"));
	}
	PointAnthropicRequestsAtTestService();
	UToolMenus::StartupMenuSystem();
	SendChatMessagesFromFile();
	PrintLocalApi();
	StartChatPages();
}

void FEditorHost::PrintLocalApi() const
{
	const FSorvanixModule& Module = FSorvanixModule::Get();
	if (!Module.bServerRunning)
	{
		return;
	}
	const FString& Problem = SorvanixServerAuth::GetTokenFileProblem();
	if (Problem.IsEmpty())
	{
		const bool bFromEnvironment = !FPlatformMisc::GetEnvironmentVariable(TEXT("SORVANIX_SERVER_TOKEN")).IsEmpty();
		UE_LOG(LogSorvanixEditor, Display, TEXT("Local API: http://127.0.0.1:%d/ (clients send the token %s)"), Module.HttpPort,
			bFromEnvironment ? TEXT("of SORVANIX_SERVER_TOKEN") : *(TEXT("in ") + SorvanixServerAuth::GetTokenPath()));
		return;
	}
	UE_LOG(LogSorvanixEditor, Warning, TEXT("Local API: http://127.0.0.1:%d/; %s"), Module.HttpPort, *Problem);
}

void FEditorHost::StartChatPages()
{
	ChatPages = std::make_unique<FChatPageServer>();
	if (!ChatPages->Start())
	{
		UE_LOG(LogSorvanixEditor, Error, TEXT("The chat page could not be served"));
		ChatPages.reset();
		return;
	}
	UE_LOG(LogSorvanixEditor, Display, TEXT("Chat page: %s"), *ChatPages->GetAddress());
}

void FEditorHost::SendChatMessagesFromFile()
{
	const FString Path = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_HOST_CHAT_MESSAGES"));
	if (Path.IsEmpty())
	{
		return;
	}
	TArray<FString> Lines;
	if (!FFileHelper::LoadFileToStringArray(Lines, *Path))
	{
		UE_LOG(LogSorvanixEditor, Warning, TEXT("Cannot read the chat messages file %s"), *Path);
		return;
	}
	// Registers itself with the module, so the run host's scripts reach it.
	ChatPanel = SNew(SSorvanixPanel);
	for (const FString& Line : Lines)
	{
		if (!Line.IsEmpty())
		{
			FSorvanixModule::Get().EnqueueMessage(Line, TEXT("[]"), FString());
		}
	}
	UE_LOG(LogSorvanixEditor, Display, TEXT("Sent the chat messages of %s"), *Path);
}

void FEditorHost::LogChatPanelScripts()
{
	if (!ChatPanel.IsValid())
	{
		return;
	}
	for (const FString& Script : ChatPanel->PendingScripts)
	{
		UE_LOG(LogSorvanixEditor, Display, TEXT("Chat panel script: %s"), *Script);
	}
	ChatPanel.Reset();
}

void FEditorHost::PointAnthropicRequestsAtTestService()
{
	// The editor's Anthropic address is fixed; the host's tests send its model calls to a local service.
	const FString BaseUrl = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_HOST_ANTHROPIC_BASE_URL"));
	if (BaseUrl.IsEmpty())
	{
		return;
	}
	if (!BaseUrl.StartsWith(TEXT("http://127.0.0.1:"), ESearchCase::CaseSensitive))
	{
		UE_LOG(LogSorvanixEditor, Warning, TEXT("Ignoring SORVAN_HOST_ANTHROPIC_BASE_URL=%s: only a loopback test service may stand in"), *BaseUrl);
		return;
	}
	FSorvanixModule::Get().AgentConfig.ApiBaseUrl = BaseUrl;
	UE_LOG(LogSorvanixEditor, Display, TEXT("Anthropic requests go to the test service at %s"), *BaseUrl);
}

void FEditorHost::LogUnsavedAssets()
{
	TArray<UPackage*> Dirty;
	FEditorFileUtils::GetDirtyContentPackages(Dirty);
	if (Dirty.Num() == 0)
	{
		return;
	}
	TArray<FString> Names;
	for (const UPackage* Package : Dirty)
	{
		Names.Add(Package->GetName());
	}
	Names.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
	// The editor would have asked to save these; the host has no prompt, so it says what is lost.
	UE_LOG(LogSorvanixEditor, Warning, TEXT("%d %s unsaved changes that were not saved: %s"), Names.Num(), Names.Num() == 1 ? TEXT("asset has") : TEXT("assets have"),
		*FString::Join(Names, TEXT(", ")));
}

void FEditorHost::ShutdownModules()
{
	UE_LOG(LogSorvanixEditor, Log, TEXT("Stopping modules"));
	LogChatPanelScripts();
	if (ChatPages)
	{
		ChatPages->Stop();
		ChatPages.reset();
	}
	FModuleManager::Get().ShutdownAllModules();
	LogUnsavedAssets();
	// Requests to outside services still in flight end here; none completes after the modules are gone.
	FHttpModule::Get().ShutdownModule();
	FSlateApplication::Shutdown();
	UEditorEngine::ShutdownEditor();
}

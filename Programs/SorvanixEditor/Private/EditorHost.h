#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/SharedPointer.h"

#include <memory>

class FChatPageServer;
class FHeapTrimmer;
class SSorvanixPanel;

/** Exit codes of the host. */
namespace EEditorHostExit
{
	enum Type : int32
	{
		Success = 0,
		BadProject = 1
	};
}

/**
 * The headless editor: opens a project folder, starts the engine stand-in, runs the game-thread
 * loop until an interrupt or termination signal, then shuts down. Called on the main thread.
 */
class FEditorHost
{
public:
	explicit FEditorHost(const FString& InProjectDir);
	~FEditorHost();

	/** Checks the project folder; on failure OutError says why. */
	bool ValidateProject(FString& OutError);

	/** Whole life of the host; returns the process exit code. */
	int32 Run();

	/** The default project folder when none is given on the command line. */
	static FString DefaultProjectDir();

	/** Installs the SIGINT/SIGTERM handlers that ask the loop to end. */
	static void InstallSignalHandlers();

private:
	void Startup();
	/** With SORVAN_HOST_LOG_OBJECT_WALKS set, logs after each request how many objects its walks visited, its slices' included, the frames between them not. */
	void LogObjectWalksIfAsked();
	void RunGameThreadLoop();
	void Shutdown();

	/** Releases unreachable objects when the interval has passed; only between ticks, never inside a task. */
	void CollectGarbageIfDue(double Now);
	/** The objects alive and the heap's bytes in use, logged after a collection for tests that follow a session's memory. */
	void LogHeapAfterCollection() const;
	/** The project's "gc.TimeBetweenPurgingPendingKillObjects" (DefaultEngine.ini), or the engine's default. */
	double ReadGarbageCollectionInterval() const;
	/** The last value of Key in Section ("[Name]") of the project's Config/IniFile, or empty. */
	FString ReadProjectSetting(const TCHAR* IniFile, const TCHAR* Section, const TCHAR* Key) const;
	/** The undo history's size limit from "[Undo] UndoBufferSize" (megabytes, DefaultEditorPerProjectUserSettings.ini). */
	void ApplyUndoBufferSize() const;

	/** Starts the object world and scans the project's and the engine's content into the asset registry. */
	void StartObjectWorld();
	// Module start-up and shut-down: the plugin's modules are loaded and unloaded here.
	void StartModules();
	/** SORVAN_HOST_ANTHROPIC_BASE_URL (a loopback address only): where the module sends Anthropic requests. */
	void PointAnthropicRequestsAtTestService();
	void ShutdownModules();
	/** Names every asset whose unsaved changes the shut-down loses, in the log and on the console. */
	void LogUnsavedAssets();
	/**
	 * SORVAN_HOST_CHAT_MESSAGES names a text file: each of its lines is sent as a chat message
	 * through the module's queue, in order, to a panel without a page that keeps every script.
	 */
	void SendChatMessagesFromFile();
	/** Logs each script that panel was given, in order ("Chat panel script: ..."). */
	void LogChatPanelScripts();
	/** Serves the chat page to a browser on loopback and prints its address. */
	void StartChatPages();
	/** Prints the local API's address and where its clients find the token, or why they cannot. */
	void PrintLocalApi() const;

	FString ProjectDir;
	FString ProjectFile;
	FString ProjectName;
	double GarbageCollectionInterval = 0.0;
	double NextGarbageCollection = 0.0;
	double LongestGarbageCollection = 0.0;
	/** The game thread's own CPU time in that longest collection: on a busy machine the wall time also counts waiting for a core. */
	double LongestGarbageCollectionCpu = 0.0;
	int32 GarbageCollections = 0;
	/** SORVAN_HOST_LOG_HEAP: each collection logs the objects alive and the heap in use after it. */
	bool bLogHeapAfterCollections = false;
	TSharedPtr<SSorvanixPanel> ChatPanel;
	std::unique_ptr<FChatPageServer> ChatPages;
	std::unique_ptr<FHeapTrimmer> HeapTrimmer;
};

#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
#include "Templates/Function.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixUpdater, Log, All);

/** One download of a release: where it is, and what it must be. */
struct FUpdateAsset
{
	FString Url;
	int64 Size = 0;
	FString Sha256;
};

/** The outcome of one release check. */
struct FUpdateCheckResult
{
	FString Current;
	FString Latest;
	FString Notes;
	FString Url;
	int64 Size = 0;
	bool bHasUpdate = false;
	bool bHasMatchingAsset = false;
	FString Error;
	FString Sha256;
};

/** One live file that an apply replaced, whether a file stood there before, and where that file was moved aside to. */
struct FUpdateSwap
{
	FString LivePath;
	bool bHadLive = false;
	FString BackupPath;
};

/**
 * The plugin's self-updater: the release check, the download and extraction of the update archive,
 * the apply with ".old" backups and rollback, the start-up clean-up and the restart. Downloads come
 * only over https (or http to a loopback host), only from allow-listed hosts, and only when their size
 * and SHA-256 are the ones the last check named.
 */
namespace SorvanixUpdater
{
	/** The built-in release service; SORVAN_RELEASE_URL overrides it. */
	extern const TCHAR* const DefaultReleaseUrl;
	/** The built-in host the release service may name for its downloads, besides its own. */
	extern const TCHAR* const DefaultDownloadHost;

	inline constexpr int32 MaxArchiveEntries = 10000;
	/** The longest entry name an archive may hold, in characters, and the most folders deep an entry may lie. */
	inline constexpr int32 MaxArchivePathLength = 512;
	inline constexpr int32 MaxArchivePathDepth = 32;
	inline constexpr int64 MaxUnpackedBytes = int64(1) << 30;

	FString GetReleaseServiceUrl();
	FString GetReleaseEndpoint();

	/** True for an https address, or an http address whose host is a loopback host. */
	bool IsAllowedScheme(const FString& Url);
	/** The release service's host and the built-in download host. */
	bool IsAllowedAssetHost(const FString& Url);

	int32 CompareVersions(const FString& A, const FString& B);

	/** The check's reply handling, the body already received; remembers the matching asset. */
	FUpdateCheckResult ReadManifest(bool bConnected, int32 Status, const FString& Body, const FString& Current);

	/** Starts the check; OnResult runs once on the game thread. */
	void CheckForUpdate(TFunction<void(const FUpdateCheckResult&)> OnResult);

	/** The asset the last check found; empty before one, after a check that found none, and once an install took it. */
	FUpdateAsset GetLastCheckedAsset();
	/** The last check's asset, which is then forgotten: each found release is installed at most once. */
	FUpdateAsset TakeLastCheckedAsset(int32& OutCheckNumber);
	/** Puts back an asset whose install failed, so that it can be tried again; not when a check has run since. */
	void GiveBackCheckedAsset(const FUpdateAsset& Asset, int32 TakenAtCheck);
	/** Forgets the asset; every check starts this way. */
	void ForgetLastCheckedAsset();

	/** Downloads, checks, extracts and applies the asset the last check named; OnDone runs once on the game thread. */
	void InstallUpdate(const FString& AssetUrl, TFunction<void(bool, const FString&)> OnDone);

	bool ExtractUpdateZip(const FString& ZipPath, const FString& StagedDir, FString& OutError);

	/**
	 * Not empty, no ".." anywhere, no leading "/", no ":", no backslash, no control character, and no
	 * segment that is empty or "." (so no name resolves to the folder it is unpacked into).
	 */
	bool IsSafeRelativePath(const FString& Path);
	FString StripPluginPrefix(FString Path);

	/** The plugin's folder, full path, or empty when the plugin manager does not know it. */
	FString GetPluginBaseDir();
	/** Test seam: the folder GetPluginBaseDir answers instead, or empty to ask the plugin manager again. */
	void SetPluginBaseDirForTesting(const FString& Dir);

	/** True when the folder, or one above it, is a git checkout: the updater never writes tracked files. */
	bool IsSourceCheckout(const FString& PluginDir);

	bool ApplyStagedFiles(const FString& StagedDir, const FString& PluginDir, FString& OutError);
	/** Moves the live file (if any) to BackupPath, then the staged file into its place; its folder already exists. */
	bool ApplyFileSwap(const FString& StagedFile, const FString& LivePath, const FString& BackupPath, FString& OutError);
	/** Puts every live file back, then removes the folders the apply created (deepest first, only while empty). */
	void RollbackSwaps(const TArray<FUpdateSwap>& Swaps, const TArray<FString>& CreatedFolders);

	/**
	 * The journal of the applies since the last clean-up, in the update folder: for each apply a
	 * "begin" line with its number of files, each folder it is about to create and each swap it is
	 * about to make one per line (paths percent-encoded, so no name can start a line of its own), and
	 * "end" once it finished (or "rolledback" after a failure was undone).
	 */
	FString GetJournalPath(const FString& PluginDir);
	/** The updater's own working folder (download, staging, journal): no archive entry may land in it. */
	FString GetUpdateDir(const FString& PluginDir);
	/** Removes the staging folder and the downloaded archive, unless the updater's folder is reached through a link. */
	void RemoveInstallLeftovers(const FString& PluginDir);
	/**
	 * Removes the folder and everything in it, deepest first, walking from folder to folder by handle
	 * so that no path grows with the depth (a tree too deep for any path still goes) and no link is
	 * followed (a link is removed itself). False when anything is left.
	 */
	bool RemoveTree(const FString& Folder);
	/** Whether a path relative to the plugin folder, its plugin prefix dropped, lies in the updater's own folder. */
	bool IsInUpdaterFolder(const FString& RelativePath);

	/**
	 * Start-up: rolls back an apply that a crash cut short (or keeps it when every new file was in
	 * place), removes the backups of finished applies that the journal names inside the plugin
	 * folder, and a failed install's leftovers.
	 */
	void CleanupPendingUpdate();

	/** Restarts the editor so that installed files take effect; false when it refuses (unsaved work). */
	bool RestartEditor();

	/** Test seam: a file move fails once it has been asked this many times (negative: never). */
	void FailMoveAfterForTesting(int32 Moves);
	/** Test seam: called before each file move of an apply and before its end is recorded (a test kills the process there); empty: none. */
	void SetBeforeApplyStepHookForTesting(TFunction<void()> Hook);
}

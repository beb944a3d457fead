// Update installation: download, check against the last release check, extract off the game thread, apply.

#include "SorvanixUpdater.h"

#include "Account/SorvanixCappedReply.h"
#include "Async/Async.h"
#include "FileUtilities/ZipArchiveReader.h"
#include "HAL/FileManager.h"
#include "Shell/SorvanixServiceRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Misc/ScopeLock.h"
#include "Misc/SecureHash.h"
#include "Shell/SorvanixUtils.h"

#include <string>
#include <unordered_set>

namespace SorvanixUpdater
{
	static FCriticalSection InstallLock;
	static bool bInstallInProgress = false;

	/** The asset an install took, to be handed back if the install fails. */
	struct FTakenAsset
	{
		FUpdateAsset Asset;
		int32 CheckNumber = 0;
	};

	struct FInstallPaths
	{
		FString PluginDir;
		FString UpdateDir;
		FString ZipPath;
		FString StagedDir;
		FTakenAsset Taken;
	};

	using FInstallDone = TFunction<void(bool, const FString&)>;

	static void ClearInstallFlag()
	{
		FScopeLock Lock(&InstallLock);
		bInstallInProgress = false;
	}

	static void FinishInstall(FInstallDone OnDone, bool bOk, const FString& Error, const FTakenAsset& Taken)
	{
		// A failed install leaves the release to be tried again, unless a check has run since.
		if (!bOk)
		{
			GiveBackCheckedAsset(Taken.Asset, Taken.CheckNumber);
		}
		ClearInstallFlag();
		AsyncTask(ENamedThreads::GameThread, [OnDone = MoveTemp(OnDone), bOk, Error]() { OnDone(bOk, Error); });
	}

	/**
	 * Every entry's name is judged, and the entries counted, before the first byte is written. Two
	 * entries for one file (one name twice, or with and without the plugin's folder in front) are
	 * refused: the reader finds only the first by its name, so the other's bytes would never land.
	 */
	static bool CheckArchiveEntries(const FZipArchiveReader& Reader, const TArray<FString>& Names, FString& OutError)
	{
		if (Names.Num() > MaxArchiveEntries)
		{
			OutError = FString::Printf(TEXT("Refusing zip with more than %d entries."), MaxArchiveEntries);
			return false;
		}
		std::unordered_set<std::string> Files;
		for (const FString& Name : Names)
		{
			const FString Shown = SorvanixUtils::EscapeControlCharacters(Name);
			if (!Name.IsEmpty() && IsInUpdaterFolder(Name))
			{
				// The journal lives there: an archive that rewrote it would steer the next clean-up.
				OutError = FString::Printf(TEXT("Refusing entry in the updater's own folder: %s"), *Shown);
				return false;
			}
			// A folder entry is judged without its closing "/"; what is left must name something below the staging folder.
			FString Path = Name;
			Path.RemoveFromEnd(TEXT("/"));
			if (Path.Len() > MaxArchivePathLength)
			{
				OutError = FString::Printf(TEXT("Refusing path longer than %d characters in zip: %s..."), MaxArchivePathLength, *Shown.Left(120));
				return false;
			}
			int32 Depth = 0;
			for (const TCHAR Char : Path)
			{
				Depth += Char == TEXT('/') ? 1 : 0;
			}
			if (Depth > MaxArchivePathDepth)
			{
				OutError = FString::Printf(TEXT("Refusing path deeper than %d folders in zip: %s..."), MaxArchivePathDepth, *Shown.Left(120));
				return false;
			}
			if (!IsSafeRelativePath(Path) || StripPluginPrefix(Path).IsEmpty())
			{
				OutError = FString::Printf(TEXT("Refusing unsafe path in zip: %s"), *Shown);
				return false;
			}
			if (Reader.IsSymbolicLink(Name))
			{
				OutError = FString::Printf(TEXT("Refusing symbolic link in zip: %s"), *Shown);
				return false;
			}
			if (!Name.EndsWith(TEXT("/")) && !Files.insert(std::string(TCHAR_TO_UTF8(*StripPluginPrefix(Path)))).second)
			{
				OutError = FString::Printf(TEXT("Refusing zip with two entries for one file: %s"), *Shown);
				return false;
			}
		}
		return true;
	}

	/** Where the unpacked bytes go: one staged file at a time below the staging folder, with the running total of every entry. */
	struct FStagingWriter
	{
		FString StagedDir;
		int64 Total = 0;
		bool bOverLimit = false;
		bool bWriteFailed = false;

		/** Inflates one entry into Destination, counting as it goes; stops as soon as the total passes the limit. */
		bool WriteEntry(const FZipArchiveReader& Reader, const FString& Name, const FString& Destination)
		{
			// Created fresh, through no link: an entry never lands outside the staging folder.
			SafeFile::FWriteOptions Options;
			Options.Root = StagedDir;
			TUniquePtr<IFileHandle> File;
			if (SafeFile::MakeDirectories(FPaths::GetPath(Destination), StagedDir))
			{
				File = SafeFile::OpenAppend(Destination, nullptr, Options);
			}
			if (!File.IsValid())
			{
				bWriteFailed = true;
				return false;
			}
			const bool bRead = Reader.TryReadFileInChunks(Name,
				[this, &File](const uint8* Data, int64 Count)
				{
					Total += Count;
					if (Total > MaxUnpackedBytes)
					{
						bOverLimit = true;
						return false;
					}
					bWriteFailed = !File->Write(Data, Count);
					return !bWriteFailed;
				});
			File.Reset();
			return bRead && !bWriteFailed;
		}
	};

	/** Unpacks every file entry under StagedDir; the size limit is checked while inflating, never after. */
	static bool UnpackArchiveEntries(const FZipArchiveReader& Reader, const TArray<FString>& Names, const FString& StagedDir, FString& OutError)
	{
		FStagingWriter Writer;
		Writer.StagedDir = StagedDir;
		for (const FString& Name : Names)
		{
			if (Name.IsEmpty() || Name.EndsWith(TEXT("/")))
			{
				continue;
			}
			const FString Destination = FPaths::Combine(StagedDir, Name);
			if (Writer.WriteEntry(Reader, Name, Destination))
			{
				continue;
			}
			if (Writer.bOverLimit)
			{
				OutError = TEXT("Refusing zip that unpacks to more than 1 GiB.");
			}
			else if (Writer.bWriteFailed)
			{
				OutError = FString::Printf(TEXT("Write failed: %s"), *Destination);
			}
			else
			{
				OutError = FString::Printf(TEXT("Read failed for entry: %s"), *Name);
			}
			return false;
		}
		return true;
	}

	static void InstallOnPool(FInstallDone OnDone, const FInstallPaths& Paths)
	{
		FString Error;
		const bool bApplied = ExtractUpdateZip(Paths.ZipPath, Paths.StagedDir, Error) && ApplyStagedFiles(Paths.StagedDir, Paths.PluginDir, Error);
		// Applied or not, nothing of this install is left staged: a failed one is tried again from a new download.
		RemoveInstallLeftovers(Paths.PluginDir);
		if (!bApplied)
		{
			FinishInstall(MoveTemp(OnDone), false, Error, Paths.Taken);
			return;
		}
		UE_LOG(LogSorvanixUpdater, Log, TEXT("Update installed. Restart required."));
		FinishInstall(MoveTemp(OnDone), true, FString(), Paths.Taken);
	}

	/** The download checked against the asset the release check named, before anything is written. */
	static FString CheckDownload(const FHttpResponsePtr& Response, bool bConnected, const FSorvanixCappedReply& Download, const FUpdateAsset& Asset)
	{
		if (Download.IsTooLarge())
		{
			return FString::Printf(TEXT("Download exceeds the release's %lld bytes."), Asset.Size);
		}
		if (!bConnected || !Response.IsValid())
		{
			return TEXT("Network error downloading update.");
		}
		const int32 Code = Response->GetResponseCode();
		if (Code < 200 || Code > 299)
		{
			return FString::Printf(TEXT("Download HTTP %d."), Code);
		}
		const TArray<uint8>& Body = Download.GetBytes();
		if (Body.Num() == 0)
		{
			return TEXT("Empty download response.");
		}
		if (Body.Num() != Asset.Size)
		{
			return FString::Printf(TEXT("Downloaded size %d does not match the release's %lld."), Body.Num(), Asset.Size);
		}
		if (!FSHA256::HashBuffer(Body.GetData(), Body.Num()).ToString().Equals(Asset.Sha256, ESearchCase::IgnoreCase))
		{
			return TEXT("Downloaded archive's SHA-256 does not match the release.");
		}
		return FString();
	}

	static void HandleDownloadResponse(FInstallDone OnDone, const FInstallPaths& Paths, const FUpdateAsset& Asset, const FHttpResponsePtr& Response,
		bool bConnected, const FSorvanixCappedReply& Download)
	{
		const FString Error = CheckDownload(Response, bConnected, Download, Asset);
		if (!Error.IsEmpty())
		{
			FinishInstall(MoveTemp(OnDone), false, Error, Paths.Taken);
			return;
		}
		SafeFile::FWriteOptions Options;
		Options.Root = Paths.PluginDir;
		if (!SafeFile::SaveFile(Paths.ZipPath, Download.GetBytes().GetData(), Download.GetBytes().Num(), nullptr, Options))
		{
			FinishInstall(MoveTemp(OnDone), false, FString::Printf(TEXT("Could not write %s"), *Paths.ZipPath), Paths.Taken);
			return;
		}
		Async(EAsyncExecution::ThreadPool, [OnDone = MoveTemp(OnDone), Paths]() mutable { InstallOnPool(MoveTemp(OnDone), Paths); });
	}

	/** Why an install may not start, or empty; run with the flag already set. */
	static FString RefusalBeforeDownload(const FString& AssetUrl, const FUpdateAsset& Asset, const FString& PluginDir)
	{
		if (Asset.Url.IsEmpty() || !AssetUrl.Equals(Asset.Url, ESearchCase::CaseSensitive) || !IsAllowedScheme(AssetUrl) || !IsAllowedAssetHost(AssetUrl))
		{
			return TEXT("Install address is not the release the last update check found.");
		}
		if (PluginDir.IsEmpty())
		{
			return TEXT("Plugin install dir not found.");
		}
		if (IsSourceCheckout(PluginDir))
		{
			return TEXT("Plugin install dir is a source checkout.");
		}
		return FString();
	}
}

bool SorvanixUpdater::IsSafeRelativePath(const FString& Path)
{
	if (Path.IsEmpty() || Path.Contains(TEXT("..")) || Path.StartsWith(TEXT("/")) || Path.Contains(TEXT(":")) || Path.Contains(TEXT("\\")))
	{
		return false;
	}
	for (const TCHAR Char : Path)
	{
		if (Char < 0x20 || Char == 0x7F)
		{
			return false;
		}
	}
	TArray<FString> Segments;
	Path.ParseIntoArray(Segments, TEXT("/"), false);
	return !Segments.ContainsByPredicate([](const FString& Segment) { return Segment.IsEmpty() || Segment == TEXT("."); });
}

bool SorvanixUpdater::ExtractUpdateZip(const FString& ZipPath, const FString& StagedDir, FString& OutError)
{
	if (!IFileManager::Get().FileExists(*ZipPath))
	{
		OutError = FString::Printf(TEXT("Cannot open downloaded zip: %s"), *ZipPath);
		return false;
	}
	const FZipArchiveReader Reader(ZipPath);
	if (!Reader.IsValid())
	{
		OutError = TEXT("Downloaded zip is invalid or corrupt.");
		return false;
	}
	const TArray<FString> Names = Reader.GetFileNames();
	if (!CheckArchiveEntries(Reader, Names, OutError))
	{
		return false;
	}
	if (!IFileManager::Get().MakeDirectory(*StagedDir, true) || !IFileManager::Get().DirectoryExists(*StagedDir))
	{
		OutError = FString::Printf(TEXT("Could not create %s"), *StagedDir);
		return false;
	}
	if (!UnpackArchiveEntries(Reader, Names, StagedDir, OutError))
	{
		// Nothing half-unpacked stays behind to be applied, to fill the disk or to stop the next install.
		RemoveTree(StagedDir);
		return false;
	}
	return true;
}

void SorvanixUpdater::InstallUpdate(const FString& AssetUrl, TFunction<void(bool, const FString&)> OnDone)
{
	{
		FScopeLock Lock(&InstallLock);
		if (bInstallInProgress)
		{
			OnDone(false, TEXT("An install is already in progress."));
			return;
		}
		bInstallInProgress = true;
	}
	// The asset is taken, not read: once installed, a second install needs a check of its own.
	FInstallPaths Paths;
	const FUpdateAsset Asset = TakeLastCheckedAsset(Paths.Taken.CheckNumber);
	Paths.Taken.Asset = Asset;
	Paths.PluginDir = GetPluginBaseDir();
	const FString Refusal = RefusalBeforeDownload(AssetUrl, Asset, Paths.PluginDir);
	if (!Refusal.IsEmpty())
	{
		GiveBackCheckedAsset(Asset, Paths.Taken.CheckNumber);
		ClearInstallFlag();
		OnDone(false, Refusal);
		return;
	}
	Paths.UpdateDir = GetUpdateDir(Paths.PluginDir);
	Paths.ZipPath = FPaths::Combine(Paths.UpdateDir, TEXT("pending.zip"));
	Paths.StagedDir = FPaths::Combine(Paths.UpdateDir, TEXT("staged"));
	RemoveInstallLeftovers(Paths.PluginDir);
	if (!SafeFile::MakeDirectories(Paths.UpdateDir, Paths.PluginDir))
	{
		GiveBackCheckedAsset(Asset, Paths.Taken.CheckNumber);
		ClearInstallFlag();
		OnDone(false, FString::Printf(TEXT("Could not create %s inside the plugin folder without passing a link."), *Paths.UpdateDir));
		return;
	}
	UE_LOG(LogSorvanixUpdater, Log, TEXT("Installing update from %s"), *AssetUrl);

	FSorvanixServiceRequest::FParts Parts;
	Parts.Url = AssetUrl;
	const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = FSorvanixServiceRequest::Create(MoveTemp(Parts)).MakeHttpRequest();
	Request->SetTimeout(300.0f);
	// The archive is read no further than the size the release named.
	const TSharedRef<FSorvanixCappedReply, ESPMode::ThreadSafe> Download = FSorvanixCappedReply::Attach(*Request, Asset.Size);
	Request->OnProcessRequestComplete().BindLambda(
		[OnDone, Paths, Asset, Download](FHttpRequestPtr, FHttpResponsePtr Response, bool bConnected)
		{ HandleDownloadResponse(OnDone, Paths, Asset, Response, bConnected, *Download); });
	if (!Request->ProcessRequest())
	{
		GiveBackCheckedAsset(Asset, Paths.Taken.CheckNumber);
		ClearInstallFlag();
		OnDone(false, TEXT("Failed to start download request."));
	}
}

// The release check: the latest release's version and the download that fits this engine and platform.

#include "SorvanixUpdater.h"

#include "Account/SorvanixAuth.h"
#include "Account/SorvanixCappedReply.h"

#include "Async/Async.h"
#include "HAL/PlatformMisc.h"
#include "Shell/SorvanixServiceRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/EngineVersion.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

DEFINE_LOG_CATEGORY(LogSorvanixUpdater);

namespace SorvanixUpdater
{
	// Overridden by SORVAN_RELEASE_URL when that is set and not blank.
	const TCHAR* const DefaultReleaseUrl = TEXT("https://releases.sorvan.invalid");
	// Besides the release service's own host, the only host an asset's address may name.
	const TCHAR* const DefaultDownloadHost = TEXT("downloads.sorvan.invalid");

	// The asset of the last successful check: the only address an install accepts.
	static FCriticalSection LastAssetLock;
	// Guarded by LastAssetLock together with CheckNumber. An empty Url means no asset is on offer.
	static FUpdateAsset LastAsset;
	// Counts the checks whose replies were read: an asset handed back after a failed install must not undo a later check.
	static int32 CheckNumber = 0;

	// The text must be exactly 64 characters, each a hex digit. FindMatchingAsset lowers it first,
	// so the stored digest is always lower case.
	static bool IsSha256Text(const FString& Text)
	{
		if (Text.Len() != 64)
		{
			return false;
		}
		for (const TCHAR Char : Text)
		{
			if (!FChar::IsHexDigit(Char))
			{
				return false;
			}
		}
		return true;
	}

	/** Leading decimal digits of Piece (after blanks and a sign) as a number; 0 without any. */
	static int64 LeadingNumber(const FString& Piece)
	{
		int32 Index = 0;
		while (Index < Piece.Len() && FChar::IsWhitespace(Piece[Index]))
		{
			++Index;
		}
		bool bNegative = false;
		if (Index < Piece.Len() && (Piece[Index] == TEXT('+') || Piece[Index] == TEXT('-')))
		{
			bNegative = Piece[Index] == TEXT('-');
			++Index;
		}
		int64 Value = 0;
		// Digits stop being read once Value reaches 2^40, which keeps Value * 10 + digit well
		// inside int64. A 30-digit piece keeps only its first 13 or 14 digits.
		while (Index < Piece.Len() && FChar::IsDigit(Piece[Index]) && Value < (int64(1) << 40))
		{
			Value = Value * 10 + (Piece[Index++] - TEXT('0'));
		}
		// For example, " -12rc" gives -12 and "rc1" gives 0.
		return bNegative ? -Value : Value;
	}

	// Trace: "v1.4.2-beta" is trimmed, loses the "v", is cut at the dash to "1.4.2" and becomes
	// [1, 4, 2]. "2.0" gives [2, 0, 0], and empty pieces are dropped, so "1..2" gives [1, 2, 0].
	// The padding guarantees the three indices that CompareVersions reads.
	static TArray<int64> VersionNumbers(FString Text)
	{
		Text.TrimStartAndEndInline();
		if (Text.StartsWith(TEXT("v"), ESearchCase::IgnoreCase))
		{
			Text.RightChopInline(1);
		}
		int32 Dash = INDEX_NONE;
		if (Text.FindChar(TEXT('-'), Dash))
		{
			Text.LeftInline(Dash);
		}
		TArray<FString> Pieces;
		Text.ParseIntoArray(Pieces, TEXT("."), true);
		TArray<int64> Numbers;
		for (const FString& Piece : Pieces)
		{
			Numbers.Add(LeadingNumber(Piece));
		}
		while (Numbers.Num() < 3)
		{
			Numbers.Add(0);
		}
		return Numbers;
	}

	// When the plugin is not found this is empty, which reads as 0.0.0, so any released version
	// compares as newer.
	static FString InstalledVersion()
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Sorvanix"));
		return Plugin.IsValid() ? Plugin->GetDescriptor().VersionName : FString();
	}

	/** The first asset for this engine and platform with a safe address and a digest to check. */
	static bool FindMatchingAsset(const TArray<TSharedPtr<FJsonValue>>& Assets, FUpdateCheckResult& Result)
	{
		// For example, engine 5.4 gives "5.4", which the asset's "engine" field must equal,
		// ignoring case.
		const FString Engine = FString::Printf(TEXT("%u.%u"), FEngineVersion::Current().GetMajor(), FEngineVersion::Current().GetMinor());
		for (const TSharedPtr<FJsonValue>& Value : Assets)
		{
			// Entries that are not objects are skipped rather than failing the whole list.
			const TSharedPtr<FJsonObject> Asset = Value.IsValid() ? Value->AsObject() : nullptr;
			if (!Asset.IsValid())
			{
				continue;
			}
			const FString Url = Asset->GetStringField(TEXT("url"));
			const FString Sha = Asset->GetStringField(TEXT("sha256")).ToLower();
			// Every condition must hold. The first entry that passes wins, and later entries are
			// never looked at.
			if (!Asset->GetStringField(TEXT("engine")).Equals(Engine, ESearchCase::IgnoreCase)
				|| !Asset->GetStringField(TEXT("platform")).Equals(TEXT("Linux"), ESearchCase::IgnoreCase) || Url.IsEmpty()
				|| !IsSha256Text(Sha) || !IsAllowedScheme(Url) || !IsAllowedAssetHost(Url))
			{
				continue;
			}
			// A missing size leaves 0; a fractional size is truncated.
			double Size = 0.0;
			Asset->TryGetNumberField(TEXT("size"), Size);
			Result.Url = Url;
			Result.Size = static_cast<int64>(Size);
			Result.Sha256 = Sha;
			Result.bHasMatchingAsset = true;
			return true;
		}
		return false;
	}
}

FString SorvanixUpdater::GetReleaseServiceUrl()
{
	const FString Override = FPlatformMisc::GetEnvironmentVariable(TEXT("SORVAN_RELEASE_URL")).TrimStartAndEnd();
	return Override.IsEmpty() ? FString(DefaultReleaseUrl) : Override;
}

FString SorvanixUpdater::GetReleaseEndpoint()
{
	FString Base = GetReleaseServiceUrl();
	while (Base.EndsWith(TEXT("/")))
	{
		Base.LeftChopInline(1);
	}
	return Base + TEXT("/functions/v1/releases-latest");
}

// https needs a non-empty host. Plain http is accepted only for a loopback address, and every
// other scheme is refused.
bool SorvanixUpdater::IsAllowedScheme(const FString& Url)
{
	if (Url.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase))
	{
		return !SorvanixAuth::UrlHost(Url).IsEmpty();
	}
	return Url.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase) && SorvanixAuth::IsLoopbackUrl(Url);
}

bool SorvanixUpdater::IsAllowedAssetHost(const FString& Url)
{
	const FString Host = SorvanixAuth::UrlHost(Url);
	// FString's == ignores case, so hosts differing only in case match. The release host follows
	// the same environment override as the manifest.
	return !Host.IsEmpty() && (Host == SorvanixAuth::UrlHost(GetReleaseServiceUrl()) || Host == FString(DefaultDownloadHost));
}

int32 SorvanixUpdater::CompareVersions(const FString& A, const FString& B)
{
	const TArray<int64> Left = VersionNumbers(A);
	const TArray<int64> Right = VersionNumbers(B);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		if (Left[Index] != Right[Index])
		{
			return Left[Index] < Right[Index] ? -1 : 1;
		}
	}
	return 0;
}

FUpdateCheckResult SorvanixUpdater::ReadManifest(bool bConnected, int32 Status, const FString& Body, const FString& Current)
{
	FUpdateCheckResult Result;
	Result.Current = Current;
	// Whatever this check finds replaces what an earlier one found: an install follows only the latest check.
	ForgetLastCheckedAsset();
	// The forget above has already run, so even a failed check clears the asset and moves
	// CheckNumber on.
	if (!bConnected)
	{
		Result.Error = TEXT("Network error fetching update manifest.");
		return Result;
	}
	if (Status < 200 || Status > 299)
	{
		Result.Error = FString::Printf(TEXT("Manifest HTTP %d."), Status);
		return Result;
	}
	TSharedPtr<FJsonObject> Manifest;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Body), Manifest) || !Manifest.IsValid())
	{
		Result.Error = TEXT("Manifest JSON parse failed.");
		return Result;
	}
	const TSharedPtr<FJsonObject>* Latest = nullptr;
	if (!Manifest->TryGetObjectField(TEXT("latest"), Latest) || Latest == nullptr || !Latest->IsValid())
	{
		Result.Error = TEXT("Manifest missing 'latest' field.");
		return Result;
	}
	(*Latest)->TryGetStringField(TEXT("version"), Result.Latest);
	(*Latest)->TryGetStringField(TEXT("notes"), Result.Notes);
	// Notes are optional, but a missing or non-string version is an error.
	if (Result.Latest.IsEmpty())
	{
		Result.Error = TEXT("Manifest 'latest.version' missing.");
		return Result;
	}
	// An equal or older release is not an update, and then no asset is recorded.
	Result.bHasUpdate = CompareVersions(Result.Latest, Current) > 0;
	const TArray<TSharedPtr<FJsonValue>>* Assets = nullptr;
	// LastAsset is set only here, so it holds an asset only after a newer release with a matching
	// asset.
	if (Result.bHasUpdate && (*Latest)->TryGetArrayField(TEXT("assets"), Assets) && Assets != nullptr && FindMatchingAsset(*Assets, Result))
	{
		FScopeLock Lock(&LastAssetLock);
		LastAsset = {Result.Url, Result.Size, Result.Sha256};
	}
	return Result;
}

void SorvanixUpdater::CheckForUpdate(TFunction<void(const FUpdateCheckResult&)> OnResult)
{
	const FString Current = InstalledVersion();
	FSorvanixServiceRequest::FParts Parts;
	Parts.Url = GetReleaseEndpoint();
	Parts.Headers = {{TEXT("Accept"), TEXT("application/json")}, {TEXT("Cache-Control"), TEXT("no-cache")}};
	const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = FSorvanixServiceRequest::Create(MoveTemp(Parts)).MakeHttpRequest();
	const TSharedRef<FSorvanixCappedReply, ESPMode::ThreadSafe> Body = FSorvanixCappedReply::Attach(*Request, FSorvanixCappedReply::ServiceReplyMaxBytes);
	Request->OnProcessRequestComplete().BindLambda(
		[OnResult, Current, Body](FHttpRequestPtr, FHttpResponsePtr Response, bool bConnected)
		{
			// A manifest cut off at the cap reads as one that does not parse.
			const bool bReply = Body->IsTooLarge() || (bConnected && Response.IsValid());
			// Without a response, the status 200 matters only for an over-cap body. That body is
			// passed on empty, so it fails as unparsable JSON.
			const int32 Status = Response.IsValid() ? Response->GetResponseCode() : 200;
			const FUpdateCheckResult Result = ReadManifest(bReply, bReply ? Status : 0, Body->IsTooLarge() ? FString() : Body->GetText(), Current);
			// Replies are handed to OnResult on the game thread, whichever thread completed the
			// request.
			AsyncTask(ENamedThreads::GameThread, [OnResult, Result]() { OnResult(Result); });
		});
	// A refused endpoint or a request that does not start calls OnResult at once, on the caller's
	// thread, and ReadManifest never runs.
	if (!IsAllowedScheme(GetReleaseEndpoint()) || !Request->ProcessRequest())
	{
		FUpdateCheckResult Result;
		Result.Current = Current;
		Result.Error = TEXT("Failed to start update check request.");
		OnResult(Result);
	}
}

FUpdateAsset SorvanixUpdater::GetLastCheckedAsset()
{
	FScopeLock Lock(&LastAssetLock);
	return LastAsset;
}

FUpdateAsset SorvanixUpdater::TakeLastCheckedAsset(int32& OutCheckNumber)
{
	FScopeLock Lock(&LastAssetLock);
	// Taking empties the slot, so a second install cannot use the same asset. The returned check
	// number lets GiveBackCheckedAsset tell whether a check has happened since.
	FUpdateAsset Taken = MoveTemp(LastAsset);
	LastAsset = FUpdateAsset();
	OutCheckNumber = CheckNumber;
	return Taken;
}

void SorvanixUpdater::GiveBackCheckedAsset(const FUpdateAsset& Asset, int32 TakenAtCheck)
{
	FScopeLock Lock(&LastAssetLock);
	// For example, an asset taken at check 3 is ignored when given back after a reply at check 4,
	// or when another asset is already held.
	if (CheckNumber == TakenAtCheck && LastAsset.Url.IsEmpty())
	{
		LastAsset = Asset;
	}
}

void SorvanixUpdater::ForgetLastCheckedAsset()
{
	FScopeLock Lock(&LastAssetLock);
	LastAsset = FUpdateAsset();
	// Each read of a reply bumps the count here, through ReadManifest.
	++CheckNumber;
}

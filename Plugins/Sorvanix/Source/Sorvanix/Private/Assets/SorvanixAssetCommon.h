#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"
#include "HttpServerRequest.h"

class FJsonObject;
class UClass;
class UObject;

/** What one step of a tool ends with: reply data on success, or the error to send. */
struct FAssetToolOutcome
{
	TSharedPtr<FJsonObject> Data;
	int32 Status = 200;
	FString ErrorCode;
	FString Message;
	TArray<FString> Suggestions;

	static FAssetToolOutcome Success(TSharedPtr<FJsonObject> InData);
	static FAssetToolOutcome Error(int32 InStatus, const TCHAR* Code, const FString& InMessage, TArray<FString> InSuggestions = {});
	bool IsSuccess() const { return Data.IsValid(); }
	/** Answers through the module's envelope. */
	void Send(const FHttpResultCallback& OnComplete) const;
};

/**
 * Shared rules of the asset, discovery, log and source tools: how their request keys read, and
 * which asset paths a request may create, change, move or delete.
 */
namespace SorvanixAssetArgs
{
	/** The request's JSON object; null after answering "INVALID_JSON" (400) when the body holds none. */
	TSharedPtr<FJsonObject> ParseOrRefuse(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	/** The text of Key; empty when missing or not readable as text. */
	FString GetText(const TSharedPtr<FJsonObject>& Args, const TCHAR* Key);
	/** The text of Key when the body holds it (whatever its value reads as), else Default. */
	FString GetTextOr(const TSharedPtr<FJsonObject>& Args, const TCHAR* Key, const FString& Default);
	/** The number of Key cut toward zero (held to the 32-bit range); 0 when missing or no number. */
	int32 GetWholeNumber(const TSharedPtr<FJsonObject>& Args, const TCHAR* Key);
	/** The boolean of Key when present and readable, else Default. */
	bool GetBool(const TSharedPtr<FJsonObject>& Args, const TCHAR* Key, bool Default);
	/** A limit as the tools hold it: 0 gives Default, anything else is held to 1..Max. */
	int32 HoldLimit(int32 Value, int32 Default, int32 Max);
}

namespace SorvanixAssetPaths
{
	/** "/Game/" followed by a valid long package name (any letter case in "/Game/"); "/GameFoo/X" is not. */
	bool IsProjectPackageName(const FString& PackageName);
	/**
	 * Why Folder ("/Game" alone, or a path under "/Game/", without a trailing "/") cannot take a new
	 * asset: no project package name, a text the name rules refuse (SorvanixNameRules::WhyNotAssetPathText),
	 * or a path the file system cannot hold. Empty when it can.
	 */
	FString WhyNotNewAssetFolder(const FString& Folder);
	/** Why a path under "/Game/" names no folder or package (a blank, a backslash, an empty segment...); empty when it does. */
	FString WhyNotProjectPath(const FString& Path);
	/**
	 * A name a new asset in Folder may carry: non-empty, one segment of a valid package name, no
	 * character an object name refuses, kept by the name rules (SorvanixNameRules::WhyNotAssetPathText),
	 * and with a file the file system can hold there. OutReason says why not.
	 */
	bool IsValidAssetName(const FString& Name, FString* OutReason = nullptr, const FString& Folder = TEXT("/Game"));
	/**
	 * The package of an asset that is already at PackagePath as asset names are compared (letter
	 * case ignored, in Unicode's composed form), as it is stored: on disk, in the registry's records
	 * or loaded. Empty when there is none.
	 */
	FString FindAssetAt(const FString& PackagePath);
	/**
	 * 409 "ASSET_ALREADY_EXISTS" when an asset other than the one at Except is already at
	 * PackagePath (FindAssetAt), naming it as it is stored when its spelling differs; unset when the
	 * path is free.
	 */
	TOptional<FAssetToolOutcome> RefuseTakenPackage(const FString& PackagePath, const FString& Except = FString());
	/** An asset of Class by object path, or by package path ("/Game/Anim/SK_Hero" names "/Game/Anim/SK_Hero.SK_Hero"); null when neither loads. */
	UObject* LoadAssetByPath(UClass* Class, const FString& Path);
	/** "/Game" with the tail of Folder; the root spelled as mounted, so "/game/X" names "/Game/X". */
	FString CanonicalProjectPath(const FString& Path);
	/**
	 * When PackageName's file would be reached through a folder of the project that is a link: 403
	 * "LINKED_FOLDER", naming the link. When PackageName is not in memory and its path holds a file
	 * that is no readable package (empty, a folder, no package text, cut short): the error a read of it
	 * answers (422 "ASSET_LOAD_FAILED"), its message What followed by the file and why. Unset otherwise.
	 */
	TOptional<FAssetToolOutcome> RefuseUnreadablePackage(const FString& PackageName, const FString& What);
}

namespace SorvanixReadLogs
{
	/** Test seam: the pattern-matching time one read_logs request may spend, in seconds; negative restores the default. */
	void SetPatternBudgetForTesting(double Seconds);
}

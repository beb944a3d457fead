#pragma once

#include "CoreMinimal.h"
#include "HttpRequestHandler.h"
#include "Shell/SorvanixModule.h"

/** A route handler that runs the request check and the 1 MiB body cap, then the tool handler. */
FHttpRequestHandler MakeGuardedRoute(FSorvanixModule* Module, FSorvanixModule::FToolHandler Handler);

/** GET /api/v1/image: a pasted image of the project's clipboard folder, by bare file name "f". */
bool ServeClipboardImage(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

namespace SorvanixServer
{
	/** The version the status route reports. */
	inline constexpr const TCHAR* PluginVersion = TEXT("0.7.1");

	/** The largest pasted image the image route serves: reading more would hold the game thread. */
	inline constexpr int64 MaxClipboardImageBytes = 32 * 1024 * 1024;

	/**
	 * How many replies of the local API are being scrubbed off the game thread: each is passed on
	 * once scrubbed. For tests that read a route's answer as soon as the route gave it.
	 */
	int32 NumRepliesScrubbingForTesting();

	/** The pasted images' folder: the project's Saved/Sorvanix/clipboard. */
	FString GetClipboardDir();

	/** "image/png" or "image/jpeg" for a file name the image route may serve; null for any other. */
	const TCHAR* GetClipboardImageContentType(const FString& Name);

	/**
	 * Stores a pasted picture (PNG or JPEG bytes, at most MaxClipboardImageBytes) in the clipboard
	 * folder under a new name, which OutName gets; a message then carries the name, not the bytes.
	 * Any thread: the game thread never handles the bytes. False, with the reason the page shows in
	 * OutError, when the picture is refused or not written.
	 */
	bool StoreClipboardImage(const uint8* Data, int64 Size, FString& OutName, FString& OutError);

	/**
	 * The base64 text and media type of a stored picture, read for the model request off the game
	 * thread; false, with the reason in OutError, when it is no longer there or not a picture.
	 */
	bool ReadClipboardImageBase64(const FString& Name, FString& OutMediaType, FString& OutBase64, FString& OutError);
}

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

	/** The pasted images' folder: the project's Saved/Sorvanix/clipboard. */
	FString GetClipboardDir();

	/** "image/png" or "image/jpeg" for a file name the image route may serve; null for any other. */
	const TCHAR* GetClipboardImageContentType(const FString& Name);
}

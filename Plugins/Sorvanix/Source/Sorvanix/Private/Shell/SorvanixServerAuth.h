#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"
#include "HttpServerRequest.h"
#include "Logging/LogMacros.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSorvanixServerAuth, Log, All);

/**
 * The local API's request token: made (or taken from SORVANIX_SERVER_TOKEN) once per editor process,
 * left in the user data folder for local clients, and checked on every request.
 */
namespace SorvanixServerAuth
{
	/** Makes or takes the token; later calls keep the first token. Game thread. */
	void Initialize();

	/**
	 * True when the request may proceed. Otherwise the refusal has already been sent through
	 * OnComplete: 403 for a browser "Origin", 500 before a token exists, 401 for a missing or wrong
	 * "X-Sorvan-Token". Reads the head only; callable from any thread.
	 */
	bool CheckRequest(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	/** The token; empty before Initialize. */
	const FString& GetToken();

	/** Full path of the token file "server_token" in the user data folder. */
	FString GetTokenPath();

	/**
	 * Empty when this start's token is in the token file (or came from SORVANIX_SERVER_TOKEN);
	 * otherwise the sentence that tells the user why local clients cannot use the file. A token file
	 * of an earlier start is removed then, so no client is sent in with a stale token.
	 */
	const FString& GetTokenFileProblem();

	/** Forgets the token so a test can start from a fresh editor process's state. */
	void ResetForTesting();
}

#pragma once

#include "CoreMinimal.h"
#include "HttpServerConstants.h"

/** A reply to one request: status, headers (names without case) and body bytes. */
struct FHttpServerResponse
{
	EHttpServerResponseCodes Code = EHttpServerResponseCodes::Unknown;
	TMap<FString, TArray<FString>> Headers;
	TArray<uint8> Body;

	/** Status 200 with Text as UTF-8 and the given content type. */
	static TUniquePtr<FHttpServerResponse> Create(const FString& Text, const FString& ContentType);

	/** Status 200 with the bytes as they are and the given content type. */
	static TUniquePtr<FHttpServerResponse> Create(TArray<uint8>&& Bytes, const FString& ContentType);
	static TUniquePtr<FHttpServerResponse> Create(const TArray<uint8>& Bytes, const FString& ContentType);

	/** The server's own error reply: the status and the body {"errorCode":...,"errorMessage":...}
	 *  as "application/json". */
	static TUniquePtr<FHttpServerResponse> Error(EHttpServerResponseCodes Code, const FString& ErrorCode = FString(), const FString& ErrorMessage = FString());

	/** Status 200 without a body. */
	static TUniquePtr<FHttpServerResponse> Ok();
};

#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Interfaces/IHttpRequest.h"
#include "Scrub/SorvanixSecretScrub.h"

/**
 * Every request the editor sends to a service (a model call, telemetry, a bug or crash report,
 * sign-in, an update check or download) is put together here, so that none can carry a key out by
 * forgetting to scrub it: the body loses every configured key (each string of it scrubbed alone, so
 * the JSON stays whole), and so do the headers, save the credential the request authenticates with,
 * which goes out in its own header and nowhere else.
 */
class FSorvanixServiceRequest
{
public:
	struct FHeader
	{
		FString Name;
		FString Value;
	};

	/** What a caller puts into a request. */
	struct FParts
	{
		FString Verb = TEXT("GET");
		FString Url;
		/** Headers beside the credential's. */
		TArray<FHeader> Headers;
		/** The header that carries the credential (none when its name is empty), sent as it is. */
		FHeader Auth;
		/** The body; none when null. */
		TSharedPtr<FJsonObject> Body;
		/** Configured keys besides the remembered ones (a run's own configuration). */
		TArray<FString> Keys;
	};

	/** The request Parts make, scrubbed. */
	static FSorvanixServiceRequest Create(FParts Parts);

	const FString& GetVerb() const { return Verb; }
	const FString& GetUrl() const { return Url; }
	/** The body as sent (empty for none). */
	const FString& BodyText() const { return Body; }

	/** Where the body was scrubbed from: it needs no second pass while this is current. */
	SorvanixSecretScrub::FScrubMark BodyScrubbedAt() const { return ScrubbedAt; }
	/** Every header as sent, the credential's first. */
	const TArray<FHeader>& GetHeaders() const { return Headers; }

	/** An engine request with the verb, address, headers and body set, ready for its time limit and reply. */
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> MakeHttpRequest() const;

private:
	FString Verb;
	FString Url;
	TArray<FHeader> Headers;
	FString Body;
	SorvanixSecretScrub::FScrubMark ScrubbedAt;
};

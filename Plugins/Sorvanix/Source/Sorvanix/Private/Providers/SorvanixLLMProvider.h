#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Templates/Function.h"
#include "Templates/UniquePtr.h"
#include "Agent/SorvanixAgentConfig.h"
#include "Providers/SorvanixLLMTypes.h"
#include "Shell/SorvanixServiceRequest.h"

/**
 * Base of the per-request reply parsers. Every parser builds the same reply message whatever the
 * service, so the agent reads one format.
 */
class FLLMStreamParser
{
public:
	/** Whole text of a reasoning block, when the block is finished. */
	TFunction<void(const FString&)> OnThinking;
	/** Each piece of reasoning text as the events deliver it. */
	TFunction<void(const FString&)> OnThinkingDelta;
	/** A block of reply text has ended: no piece that follows belongs to it. */
	TFunction<void()> OnTextEnd;
	/**
	 * The first MaxChars characters of a text the service sent with the keys taken out, before the
	 * parser logs them (a failure may echo the key); unbound, texts are logged as they came.
	 */
	TFunction<FString(const FString& Text, int32 MaxChars)> ScrubSecrets;

	virtual ~FLLMStreamParser() = default;

	/** Applies one event; true when it produced reply text, which is then in OutTextDelta. */
	virtual bool ProcessEvent(const FString& EventType, const TSharedPtr<FJsonObject>& Data, FString& OutTextDelta) = 0;

	/** The reply message built from every event seen so far. */
	virtual TSharedPtr<FJsonObject> BuildResponse() = 0;

	/**
	 * True when the stream reported a failure, or ended without its closing event, although the
	 * HTTP status was 200. False leaves both outs untouched.
	 */
	virtual bool HasStreamError(FString& OutErrorMessage, FString& OutErrorCode) const = 0;

	/**
	 * True once the stream's final event (or a failure that ends it) has been read: nothing after it
	 * can change the reply, so the transfer need not be waited for.
	 */
	virtual bool IsStreamFinished() const = 0;

protected:
	/** The head of Text as the log may hold it. */
	FString Scrubbed(const FString& Text, int32 MaxChars = MAX_int32) const { return ScrubSecrets ? ScrubSecrets(Text, MaxChars) : Text.Left(MaxChars); }
};

/** One wire protocol. Providers hold no state; the model call never asks which one it has. */
class ILLMProvider
{
public:
	virtual ~ILLMProvider() = default;

	virtual FString GetName() const = 0;
	virtual int32 CacheTtlSeconds() const = 0;
	virtual TSharedPtr<FJsonObject> BuildRequestBody(const FSorvanixAgentConfig& Config,
		const TArray<TSharedPtr<FJsonValue>>& Messages, const TArray<TSharedPtr<FJsonValue>>& Tools,
		const FString& SystemPrompt, FLLMRequestShape& OutShape) const = 0;
	virtual FString GetEndpointUrl(const FSorvanixAgentConfig& Config) const = 0;
	/** The header that carries the key the call authenticates with: the one place that key goes. */
	virtual FSorvanixServiceRequest::FHeader GetAuthHeader(const FSorvanixAgentConfig& Config) const = 0;
	/** The headers beside the key's; the content type is not among them. */
	virtual TArray<FSorvanixServiceRequest::FHeader> GetExtraHeaders(const FSorvanixAgentConfig& Config, const FLLMRequestShape& Shape) const = 0;
	virtual TSharedPtr<FLLMStreamParser> CreateStreamParser() const = 0;
	virtual void ParseErrorBody(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out) const = 0;

	/**
	 * The service the request goes to, as the texts a user reads name it: the provider's name, or
	 * "codex" when the OpenAI provider goes through the local Codex proxy.
	 */
	virtual FString GetServiceName(const FSorvanixAgentConfig& /*Config*/) const { return GetName(); }
};

bool IsOpenAIModel(const FString& ModelId);
bool IsMinimaxModel(const FString& ModelId);
bool IsCodexModelId(const FString& ModelId);
/** The key a run of the configured OpenAI model sends: the Codex proxy's for a Codex id, else the OpenAI key. */
const FString& GetOpenAIRunKey(const FSorvanixAgentConfig& Config);
TUniquePtr<ILLMProvider> MakeProviderForModel(const FString& ModelId);

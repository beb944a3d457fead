/*
 * Builds request bodies and headers for the Anthropic Messages API and reads its error bodies. The
 * shared format base starts every body with model, max_tokens, stream and the model's
 * thinking/effort fields, and records in OutShape which of those were applied. GetExtraHeaders
 * reads that same shape to choose the beta header, so the body has to be built before the headers
 * of the same call are asked for. BuildRequestBody then adds a cached system block and the tools,
 * moves the single cache mark onto the newest content block, and sets the messages. Reading the
 * reply stream is handed to the Anthropic stream parser.
 */
#include "Providers/SorvanixAnthropicProvider.h"

#include "Providers/AnthropicSSEParser.h"
#include "Agent/SorvanixAgent.h"

TSharedPtr<FJsonObject> FAnthropicFormatProvider::BeginRequestBody(const FSorvanixAgentConfig& Config,
	const FString& Model, FLLMRequestShape& OutShape)
{
	TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("model"), Model);
	Body->SetNumberField(TEXT("max_tokens"), Config.MaxTokens);
	Body->SetBoolField(TEXT("stream"), true);

	bool bThinking = false;
	bool bEffort = false;
	// The thinking and effort choices go out through OutShape so the beta header later matches
	// what the body actually asks for.
	FSorvanixAgent::ApplyModelRequestShape(Body, Config, bThinking, bEffort);
	OutShape.bThinkingEnabled = bThinking;
	OutShape.bEffortEnabled = bEffort;
	return Body;
}

TSharedPtr<FLLMStreamParser> FAnthropicFormatProvider::CreateStreamParser() const
{
	return MakeShared<FAnthropicStreamParser>();
}

const FJsonObject* FAnthropicFormatProvider::ReadErrorObject(const TSharedPtr<FJsonObject>& Body,
	FAnthropicCallOutcome& Out)
{
	if (!Body.IsValid())
	{
		return nullptr;
	}
	// The body is kept even when it holds no "error" object, so the caller still has the raw
	// reply.
	Out.Response = Body;
	const TSharedPtr<FJsonObject>* Error = nullptr;
	if (!Body->TryGetObjectField(TEXT("error"), Error) || !Error)
	{
		return nullptr;
	}
	(*Error)->TryGetStringField(TEXT("type"), Out.ErrorType);
	(*Error)->TryGetStringField(TEXT("message"), Out.ErrorMessage);
	// The pointer points into Body's own object and stays valid only while Body is alive.
	return Error->Get();
}

void FAnthropicFormatProvider::ParseErrorBody(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out) const
{
	ReadErrorObject(Body, Out);
}

TSharedPtr<FJsonObject> FAnthropicProvider::MakeCacheMark()
{
	TSharedPtr<FJsonObject> Mark = MakeShared<FJsonObject>();
	Mark->SetStringField(TEXT("type"), TEXT("ephemeral"));
	return Mark;
}

TSharedPtr<FJsonObject> FAnthropicProvider::BuildRequestBody(const FSorvanixAgentConfig& Config,
	const TArray<TSharedPtr<FJsonValue>>& Messages, const TArray<TSharedPtr<FJsonValue>>& Tools,
	const FString& SystemPrompt, FLLMRequestShape& OutShape) const
{
	TSharedPtr<FJsonObject> Body = BeginRequestBody(Config, Config.Model, OutShape);

	TSharedPtr<FJsonObject> SystemBlock = MakeShared<FJsonObject>();
	SystemBlock->SetStringField(TEXT("type"), TEXT("text"));
	SystemBlock->SetStringField(TEXT("text"), SystemPrompt);
	SystemBlock->SetObjectField(TEXT("cache_control"), MakeCacheMark());
	// The system prompt always carries its own mark, so its prefix stays cached apart from the
	// conversation's moving mark.
	Body->SetArrayField(TEXT("system"), { MakeShared<FJsonValueObject>(SystemBlock) });

	Body->SetArrayField(TEXT("tools"), Tools);
	// This must run before the messages are set: it edits the shared message objects, so the
	// caller's array changes too.
	ApplyCacheBreakpoint(Messages);
	Body->SetArrayField(TEXT("messages"), Messages);
	return Body;
}

// Works in two passes: remove every cache_control from every block of every message, then mark
// only the newest. Because the objects are edited in place, marks left from earlier calls would
// otherwise pile up, one more with each turn.
void FAnthropicProvider::ApplyCacheBreakpoint(const TArray<TSharedPtr<FJsonValue>>& Messages)
{
	if (Messages.IsEmpty())
	{
		return;
	}

	for (const TSharedPtr<FJsonValue>& Entry : Messages)
	{
		const TSharedPtr<FJsonObject>* Message = nullptr;
		const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
		if (Entry.IsValid() && Entry->TryGetObject(Message) && Message && (*Message)->TryGetArrayField(TEXT("content"), Blocks) && Blocks)
		{
			for (const TSharedPtr<FJsonValue>& Block : *Blocks)
			{
				const TSharedPtr<FJsonObject>* BlockObject = nullptr;
				if (Block.IsValid() && Block->TryGetObject(BlockObject) && BlockObject)
				{
					(*BlockObject)->RemoveField(TEXT("cache_control"));
				}
			}
		}
	}

	const TSharedPtr<FJsonValue>& Last = Messages.Last();
	const TSharedPtr<FJsonObject>* LastMessage = nullptr;
	// If the last message is not an object, the old marks are already gone and nothing new is
	// marked.
	if (!Last.IsValid() || !Last->TryGetObject(LastMessage) || !LastMessage)
	{
		return;
	}
	const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
	// Array content: only the last block is marked. An empty array skips this branch, and it is
	// not a string either, so it gets no mark.
	if ((*LastMessage)->TryGetArrayField(TEXT("content"), Blocks) && Blocks && !Blocks->IsEmpty())
	{
		const TSharedPtr<FJsonObject>* LastBlock = nullptr;
		if (Blocks->Last().IsValid() && Blocks->Last()->TryGetObject(LastBlock) && LastBlock)
		{
			(*LastBlock)->SetObjectField(TEXT("cache_control"), MakeCacheMark());
		}
		// Returns even when the last block is not an object, so array content is never rewritten.
		return;
	}
	// A plain string cannot carry a mark, so it is turned into a block: "content": "hi" becomes
	// one text block holding "hi" plus the mark.
	const TSharedPtr<FJsonValue> Content = (*LastMessage)->TryGetField(TEXT("content"));
	if (Content.IsValid() && Content->Type == EJson::String)
	{
		TSharedPtr<FJsonObject> TextBlock = MakeShared<FJsonObject>();
		TextBlock->SetStringField(TEXT("type"), TEXT("text"));
		TextBlock->SetStringField(TEXT("text"), Content->AsString());
		TextBlock->SetObjectField(TEXT("cache_control"), MakeCacheMark());
		(*LastMessage)->SetArrayField(TEXT("content"), { MakeShared<FJsonValueObject>(TextBlock) });
	}
}

FString FAnthropicProvider::GetEndpointUrl(const FSorvanixAgentConfig& Config) const
{
	return FString::Printf(TEXT("%s/v1/messages"), *Config.ApiBaseUrl);
}

FSorvanixServiceRequest::FHeader FAnthropicProvider::GetAuthHeader(const FSorvanixAgentConfig& Config) const
{
	return {TEXT("x-api-key"), Config.AnthropicApiKey};
}

TArray<FSorvanixServiceRequest::FHeader> FAnthropicProvider::GetExtraHeaders(const FSorvanixAgentConfig& Config, const FLLMRequestShape& Shape) const
{
	TArray<FSorvanixServiceRequest::FHeader> Headers;
	// A fixed API version is sent on every request.
	Headers.Add({TEXT("anthropic-version"), TEXT("2023-06-01")});
	const FString Betas = FSorvanixAgent::BuildAnthropicBetaHeader(Config, Shape.bThinkingEnabled, Shape.bEffortEnabled);
	// The beta header is sent only when the config and shape produce some beta names.
	if (!Betas.IsEmpty())
	{
		Headers.Add({TEXT("anthropic-beta"), Betas});
	}
	return Headers;
}

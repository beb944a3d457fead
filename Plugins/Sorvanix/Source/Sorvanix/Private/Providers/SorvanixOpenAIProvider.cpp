/*
 * Turns a block-structured conversation (text, tool_use and tool_result blocks, plus tool
 * definitions with an input_schema) into an OpenAI Responses request body, and supplies the
 * endpoint, headers, stream parser and error reading that the shared provider interface asks for.
 * BuildRequestBody first sets the model, streaming and either reasoning or temperature keys. It
 * then converts each tool and sends each message through TranslateMessage, which splits by role
 * into user or assistant helpers that append flat input items in conversation order. Tool calls
 * and their results are paired only by call_id, which is copied from the tool_use id and from the
 * tool_result tool_use_id. ParseErrorBody fills the call outcome from an error reply, including
 * context sizes read out of the message text.
 */
#include "Providers/SorvanixOpenAIProvider.h"

#include "HAL/PlatformMisc.h"
#include "Internationalization/Regex.h"
#include "Providers/OpenAIResponsesSSEParser.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

DEFINE_LOG_CATEGORY(LogSorvanixOpenAIProvider);

namespace
{
	const TCHAR* const PublicApiBase = TEXT("https://api.openai.com");
	const TCHAR* const DefaultCodexProxyUrl = TEXT("http://localhost:8080");

	/** A string member; objects, arrays and null read as empty. */
	FString ReadString(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Value;
		if (Object.IsValid())
		{
			const TSharedPtr<FJsonValue> Field = Object->TryGetField(Key);
			// Callers can't tell an absent field from an empty one, because both come back as an
			// empty string; FunctionCallItem treats both as missing.
			if (Field.IsValid() && Field->Type != EJson::Object && Field->Type != EJson::Array && Field->Type != EJson::Null)
			{
				Field->TryGetString(Value);
			}
		}
		return Value;
	}

	bool IsReasoningModel(const FString& ModelId)
	{
		// The id is lowercased and checked against fixed prefixes, so "GPT-5-mini" counts because
		// it lowers to "gpt-5-mini". "gpt-4o" does not, and gets a temperature instead of a
		// reasoning object.
		const FString Id = ModelId.ToLower();
		for (const TCHAR* Prefix : { TEXT("gpt-5"), TEXT("gpt5"), TEXT("o1"), TEXT("o3"), TEXT("o4"), TEXT("codex") })
		{
			if (Id.StartsWith(Prefix, ESearchCase::CaseSensitive))
			{
				return true;
			}
		}
		return false;
	}

	FString ReasoningEffortString(EEffortLevel Level)
	{
		// XHigh and Max have no string of their own here and fall to the default, so they are sent
		// as "high".
		switch (Level)
		{
		case EEffortLevel::Low:
			return TEXT("low");
		case EEffortLevel::Medium:
			return TEXT("medium");
		default:
			return TEXT("high");
		}
	}

	// Serializes a tool call's input as condensed JSON text, because the function_call item's
	// arguments field is set as a string. An invalid pointer yields "{}".
	FString ToolArgumentsString(const TSharedPtr<FJsonObject>& Input)
	{
		if (!Input.IsValid())
		{
			return TEXT("{}");
		}
		FString Text;
		TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer =
			TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(Input.ToSharedRef(), Writer);
		return Text;
	}

	// Renames the definition's input_schema to parameters and places it under a function tool with
	// the same name and description. A missing or non-object schema becomes an empty object.
	// Definition is dereferenced directly, and BuildRequestBody only passes object values.
	TSharedPtr<FJsonObject> MakeFunctionTool(const TSharedPtr<FJsonObject>& Definition)
	{
		TSharedPtr<FJsonObject> Tool = MakeShared<FJsonObject>();
		Tool->SetStringField(TEXT("type"), TEXT("function"));
		Tool->SetStringField(TEXT("name"), ReadString(Definition, TEXT("name")));
		Tool->SetStringField(TEXT("description"), ReadString(Definition, TEXT("description")));
		const TSharedPtr<FJsonObject>* Schema = nullptr;
		if (Definition->TryGetObjectField(TEXT("input_schema"), Schema) && Schema)
		{
			Tool->SetObjectField(TEXT("parameters"), *Schema);
		}
		else
		{
			Tool->SetObjectField(TEXT("parameters"), MakeShared<FJsonObject>());
		}
		// Left out, the service reads a function tool as strict: every property becomes required and
		// a value without a "type" cannot be expressed, so optional arguments would turn mandatory.
		Tool->SetBoolField(TEXT("strict"), false);
		return Tool;
	}

	void AppendMessageItem(const TCHAR* Role, const FString& Text, TArray<TSharedPtr<FJsonValue>>& InOutInput)
	{
		TSharedPtr<FJsonObject> Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("role"), Role);
		Item->SetStringField(TEXT("content"), Text);
		InOutInput.Add(MakeShared<FJsonValueObject>(Item));
	}

	// Returns true only for an object element whose type matches, ignoring case. OutBlock is set
	// for any object element even when the type differs, and TranslateUserContent relies on that
	// to test the text case without reading the element again.
	bool IsBlockOfType(const TSharedPtr<FJsonValue>& Element, const TCHAR* Type, TSharedPtr<FJsonObject>& OutBlock)
	{
		const TSharedPtr<FJsonObject>* Block = nullptr;
		if (!Element.IsValid() || Element->Type != EJson::Object || !Element->TryGetObject(Block) || !Block)
		{
			return false;
		}
		OutBlock = *Block;
		return ReadString(OutBlock, TEXT("type")).Equals(Type, ESearchCase::IgnoreCase);
	}

	// Runs Pattern once over Text and returns capture group 1 as an int. With no match,
	// bOutMatched is false and 0 comes back, so callers check the flag before using the value.
	int32 FirstGroupAsInt(const FString& Pattern, const FString& Text, bool& bOutMatched)
	{
		FRegexMatcher Matcher(FRegexPattern(Pattern), Text);
		bOutMatched = Matcher.FindNext();
		return bOutMatched ? FCString::Atoi(*Matcher.GetCaptureGroup(1)) : 0;
	}
}

TSharedPtr<FJsonObject> FOpenAIProvider::BuildRequestBody(const FSorvanixAgentConfig& Config,
	const TArray<TSharedPtr<FJsonValue>>& Messages, const TArray<TSharedPtr<FJsonValue>>& Tools,
	const FString& SystemPrompt, FLLMRequestShape& OutShape) const
{
	TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	// A trailing "-codex" (in any case) is cut from the id sent on the wire, so "gpt-5-codex" goes
	// out as "gpt-5". The reasoning check below still uses the untouched Config.Model.
	FString WireModel = Config.Model;
	if (WireModel.EndsWith(TEXT("-codex"), ESearchCase::IgnoreCase))
	{
		WireModel.LeftChopInline(6);
	}
	Body->SetStringField(TEXT("model"), WireModel);
	Body->SetBoolField(TEXT("stream"), true);
	Body->SetNumberField(TEXT("max_output_tokens"), Config.MaxTokens);
	Body->SetStringField(TEXT("instructions"), SystemPrompt);
	Body->SetStringField(TEXT("tool_choice"), TEXT("auto"));

	// Reasoning models get an effort object and no temperature; other models get a temperature.
	// bEffortEnabled reports which of the two was sent, while bThinkingEnabled is always false for
	// this provider.
	if (IsReasoningModel(Config.Model))
	{
		TSharedPtr<FJsonObject> Reasoning = MakeShared<FJsonObject>();
		Reasoning->SetStringField(TEXT("effort"), ReasoningEffortString(Config.EffortLevel));
		Reasoning->SetStringField(TEXT("summary"), TEXT("auto"));
		Body->SetObjectField(TEXT("reasoning"), Reasoning);
		OutShape.bEffortEnabled = true;
	}
	else
	{
		Body->SetNumberField(TEXT("temperature"), static_cast<double>(Config.Temperature));
		OutShape.bEffortEnabled = false;
	}
	OutShape.bThinkingEnabled = false;

	TArray<TSharedPtr<FJsonValue>> FunctionTools;
	// Entries that are not JSON objects are dropped without a log, unlike messages below. An empty
	// Tools still sends an empty "tools" array.
	for (const TSharedPtr<FJsonValue>& Entry : Tools)
	{
		const TSharedPtr<FJsonObject>* Definition = nullptr;
		if (Entry.IsValid() && Entry->Type == EJson::Object && Entry->TryGetObject(Definition) && Definition)
		{
			FunctionTools.Add(MakeShared<FJsonValueObject>(MakeFunctionTool(*Definition)));
		}
	}
	Body->SetArrayField(TEXT("tools"), FunctionTools);

	TArray<TSharedPtr<FJsonValue>> Input;
	// Messages are translated in order, and each may append several items, so Input can end up
	// longer than Messages.
	for (const TSharedPtr<FJsonValue>& Entry : Messages)
	{
		const TSharedPtr<FJsonObject>* Message = nullptr;
		if (Entry.IsValid() && Entry->Type == EJson::Object && Entry->TryGetObject(Message) && Message)
		{
			TranslateMessage(*Message, Input);
		}
		else
		{
			UE_LOG(LogSorvanixOpenAIProvider, Warning, TEXT("FOpenAIProvider::BuildRequestBody: skipping non-object message value"));
		}
	}
	Body->SetArrayField(TEXT("input"), Input);
	return Body;
}

namespace
{
	/** A user turn's blocks: tool results as call outputs, texts as message items. */
	void TranslateUserContent(const TSharedPtr<FJsonValue>& Content, TArray<TSharedPtr<FJsonValue>>& InOutInput)
	{
		// A plain string becomes one user message. Content that is neither a string nor an array
		// adds nothing.
		if (Content.IsValid() && Content->Type == EJson::String)
		{
			AppendMessageItem(TEXT("user"), Content->AsString(), InOutInput);
			return;
		}
		if (!Content.IsValid() || Content->Type != EJson::Array)
		{
			return;
		}
		for (const TSharedPtr<FJsonValue>& Element : Content->AsArray())
		{
			TSharedPtr<FJsonObject> Block;
			if (IsBlockOfType(Element, TEXT("tool_result"), Block))
			{
				TSharedPtr<FJsonObject> Item = MakeShared<FJsonObject>();
				Item->SetStringField(TEXT("type"), TEXT("function_call_output"));
				Item->SetStringField(TEXT("call_id"), ReadString(Block, TEXT("tool_use_id")));
				// Only string content is carried, so a tool_result whose content is an array of
				// blocks is sent with an empty output.
				Item->SetStringField(TEXT("output"), ReadString(Block, TEXT("content")));
				InOutInput.Add(MakeShared<FJsonValueObject>(Item));
			}
			else if (Block.IsValid() && ReadString(Block, TEXT("type")).Equals(TEXT("text"), ESearchCase::IgnoreCase))
			{
				AppendMessageItem(TEXT("user"), ReadString(Block, TEXT("text")), InOutInput);
			}
		}
	}

	/** A tool_use block as a function call item; null, logged, when it lacks its id or name. */
	TSharedPtr<FJsonObject> FunctionCallItem(const TSharedPtr<FJsonObject>& Block)
	{
		// The id becomes call_id, the only link to the later function_call_output, so a call
		// without one is dropped rather than sent unpaired.
		const FString Id = ReadString(Block, TEXT("id"));
		if (Id.IsEmpty())
		{
			UE_LOG(LogSorvanixOpenAIProvider, Error, TEXT("FOpenAIProvider: tool_use block missing 'id' field \u2014 skipping (cannot round-trip)"));
			return nullptr;
		}
		const FString Name = ReadString(Block, TEXT("name"));
		if (Name.IsEmpty())
		{
			UE_LOG(LogSorvanixOpenAIProvider, Error, TEXT("FOpenAIProvider: tool_use block missing 'name' field \u2014 skipping"));
			return nullptr;
		}
		const TSharedPtr<FJsonObject>* Input = nullptr;
		const bool bHasInput = Block->TryGetObjectField(TEXT("input"), Input) && Input;
		TSharedPtr<FJsonObject> Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("type"), TEXT("function_call"));
		Item->SetStringField(TEXT("call_id"), Id);
		Item->SetStringField(TEXT("name"), Name);
		// A missing or non-object input is sent as "{}".
		Item->SetStringField(TEXT("arguments"), ToolArgumentsString(bHasInput ? *Input : MakeShared<FJsonObject>()));
		return Item;
	}

	/**
	 * An assistant turn goes back as the model wrote it: each run of text between calls is one message
	 * item, in its place among the calls.
	 */
	void TranslateAssistantContent(const TSharedPtr<FJsonValue>& Content, TArray<TSharedPtr<FJsonValue>>& InOutInput)
	{
		if (Content.IsValid() && Content->Type == EJson::String)
		{
			// Summary fillers carry plain strings; keeping them preserves the turn order.
			if (!Content->AsString().IsEmpty())
			{
				AppendMessageItem(TEXT("assistant"), Content->AsString(), InOutInput);
			}
			return;
		}
		if (!Content.IsValid() || Content->Type != EJson::Array)
		{
			return;
		}
		FString Text;
		// Emits the collected text as one assistant message, then clears it; an empty run emits
		// nothing.
		const auto FlushText = [&Text, &InOutInput]()
		{
			if (!Text.IsEmpty())
			{
				AppendMessageItem(TEXT("assistant"), Text, InOutInput);
			}
			Text.Reset();
		};
		// Example: for [text "A", text "B", tool_use X, text "C"] this appends message "A\nB",
		// then call X, then message "C".
		for (const TSharedPtr<FJsonValue>& Element : Content->AsArray())
		{
			TSharedPtr<FJsonObject> Block;
			if (IsBlockOfType(Element, TEXT("text"), Block))
			{
				if (!Text.IsEmpty())
				{
					Text += TEXT("\n");
				}
				Text += ReadString(Block, TEXT("text"));
				continue;
			}
			if (!IsBlockOfType(Element, TEXT("tool_use"), Block))
			{
				continue;
			}
			// Text is flushed only when the call is valid, so a skipped tool_use does not split
			// the text around it: the runs on both sides join into one message.
			if (const TSharedPtr<FJsonObject> Item = FunctionCallItem(Block))
			{
				FlushText();
				InOutInput.Add(MakeShared<FJsonValueObject>(Item));
			}
		}
		FlushText();
	}
}

void FOpenAIProvider::TranslateMessage(const TSharedPtr<FJsonObject>& Message, TArray<TSharedPtr<FJsonValue>>& InOutInput)
{
	if (!Message.IsValid())
	{
		return;
	}
	// Role is matched ignoring case. Any other role, such as system, is logged and dropped; the
	// system prompt is sent separately as instructions by BuildRequestBody.
	const FString Role = ReadString(Message, TEXT("role"));
	const TSharedPtr<FJsonValue> Content = Message->TryGetField(TEXT("content"));
	if (Role.Equals(TEXT("user"), ESearchCase::IgnoreCase))
	{
		TranslateUserContent(Content, InOutInput);
		return;
	}
	if (Role.Equals(TEXT("assistant"), ESearchCase::IgnoreCase))
	{
		TranslateAssistantContent(Content, InOutInput);
		return;
	}
	UE_LOG(LogSorvanixOpenAIProvider, Warning, TEXT("FOpenAIProvider::TranslateMessage: unknown role '%s' \u2014 skipping"), *Role);
}

FString FOpenAIProvider::GetEndpointUrl(const FSorvanixAgentConfig& Config) const
{
	FString Base;
	// Codex ids go to the configured proxy, or to the default local one when CodexProxyUrl is
	// empty. All other ids use OPENAI_BASE_URL from the environment, or the public API base when
	// that is empty. "/v1/responses" is appended to whichever base is chosen, so each base is
	// given without that path.
	if (IsCodexModelId(Config.Model))
	{
		Base = Config.CodexProxyUrl.IsEmpty() ? FString(DefaultCodexProxyUrl) : Config.CodexProxyUrl;
	}
	else
	{
		Base = FPlatformMisc::GetEnvironmentVariable(TEXT("OPENAI_BASE_URL"));
		if (Base.IsEmpty())
		{
			Base = PublicApiBase;
		}
	}
	return Base + TEXT("/v1/responses");
}

FSorvanixServiceRequest::FHeader FOpenAIProvider::GetAuthHeader(const FSorvanixAgentConfig& Config) const
{
	// The key comes from GetOpenAIRunKey, for direct and proxy endpoints alike.
	return {TEXT("Authorization"), TEXT("Bearer ") + GetOpenAIRunKey(Config)};
}

TArray<FSorvanixServiceRequest::FHeader> FOpenAIProvider::GetExtraHeaders(const FSorvanixAgentConfig& /*Config*/, const FLLMRequestShape& /*Shape*/) const
{
	// The organization and project headers come only from the environment, and each is added only
	// when its variable is set; Config and Shape are unused.
	TArray<FSorvanixServiceRequest::FHeader> Headers;
	const FString Organization = FPlatformMisc::GetEnvironmentVariable(TEXT("OPENAI_ORG_ID"));
	if (!Organization.IsEmpty())
	{
		Headers.Add({TEXT("OpenAI-Organization"), Organization});
	}
	const FString Project = FPlatformMisc::GetEnvironmentVariable(TEXT("OPENAI_PROJECT_ID"));
	if (!Project.IsEmpty())
	{
		Headers.Add({TEXT("OpenAI-Project"), Project});
	}
	return Headers;
}

TSharedPtr<FLLMStreamParser> FOpenAIProvider::CreateStreamParser() const
{
	// Each call returns a fresh parser state, so every request stream gets its own.
	return MakeShared<FOpenAIStreamState>();
}

void FOpenAIProvider::ParseErrorBody(const TSharedPtr<FJsonObject>& Body, FAnthropicCallOutcome& Out) const
{
	// A null body leaves Out untouched, and so does a body without an error object, apart from the
	// log line.
	if (!Body.IsValid())
	{
		return;
	}
	const TSharedPtr<FJsonObject>* Error = nullptr;
	if (!Body->TryGetObjectField(TEXT("error"), Error) || !Error)
	{
		UE_LOG(LogSorvanixOpenAIProvider, Warning, TEXT("FOpenAIProvider::ParseErrorBody: no 'error' object in response body"));
		return;
	}
	const FString Message = ReadString(*Error, TEXT("message"));
	const FString Type = ReadString(*Error, TEXT("type"));
	const FString Code = ReadString(*Error, TEXT("code"));
	// The message is always stored. ErrorType is replaced only when DecisiveErrorType returns
	// something, so an existing type survives otherwise.
	Out.ErrorMessage = Message;
	const FString Decisive = OpenAIErrorWords::DecisiveErrorType(Type, Code);
	if (!Decisive.IsEmpty())
	{
		Out.ErrorType = Decisive;
	}

	// Example: the message "maximum context length is 128000 tokens ... resulted in 130500 tokens"
	// sets ContextLimit to 128000 and InputTokens to 130500. A pattern that doesn't match leaves
	// its field as it was.
	if (Code.Equals(TEXT("context_length_exceeded"), ESearchCase::IgnoreCase)
		|| Message.Contains(TEXT("maximum context length"), ESearchCase::IgnoreCase))
	{
		bool bMatched = false;
		const int32 Limit = FirstGroupAsInt(TEXT("maximum context length is (\\d+)"), Message, bMatched);
		if (bMatched)
		{
			Out.ContextLimit = Limit;
		}
		const int32 Input = FirstGroupAsInt(TEXT("resulted in (\\d+) tokens"), Message, bMatched);
		if (bMatched)
		{
			Out.InputTokens = Input;
		}
	}
}

#pragma once

// Conversation histories written as JSON text or as a conversation file, the mock model service's
// recorded requests as JSON, and log capture, for the agent suites (header-only; a program that
// includes it links Sorvanix and SorvanixPrivateHeaders).
#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Agent/SorvanixSessionStorage.h"
#include "SorvanTestMockModels.h"

#include <string>

namespace SorvanTestConversation
{
	/** JSON written with single quotes for double quotes, so that tables of it stay readable, made plain. */
	inline std::string DoubleQuoted(const char* Text)
	{
		std::string Json(Text);
		for (char& Character : Json)
		{
			Character = Character == '\'' ? '"' : Character;
		}
		return Json;
	}

	/** A JSON array of messages from DoubleQuoted text: "[{'role':'user','content':'go'}]". Empty when it does not parse. */
	inline TArray<TSharedPtr<FJsonValue>> FromText(const char* Text)
	{
		const std::string Json = DoubleQuoted(Text);
		TArray<TSharedPtr<FJsonValue>> Messages;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(UTF8_TO_TCHAR(Json.c_str()))), Messages);
		return Messages;
	}

	/** The messages as condensed JSON text with double quotes. */
	inline FString ToText(const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		FString Text;
		FJsonSerializer::Serialize(Messages, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	/** FromText's quoting, as the condensed text ToText writes. */
	inline FString Normalised(const char* Text)
	{
		return ToText(FromText(Text));
	}

	/**
	 * Writes the messages as a run records them in the session's conversation file (one user_message,
	 * assistant_message or tool_result_message entry each), so that a run resuming the session loads
	 * them back. A user message whose first block is a tool_result is a tool_result_message.
	 */
	inline void WriteConversationFile(const FString& SessionId, const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		for (const TSharedPtr<FJsonValue>& Value : Messages)
		{
			const TSharedPtr<FJsonObject> Message = Value->AsObject();
			const TSharedPtr<FJsonValue> Content = Message->TryGetField(TEXT("content"));
			const TArray<TSharedPtr<FJsonValue>>* Blocks = nullptr;
			const bool bBlocks = Content.IsValid() && Content->TryGetArray(Blocks) && Blocks && !Blocks->IsEmpty();
			const bool bAssistant = Message->GetStringField(TEXT("role")).Equals(TEXT("assistant"), ESearchCase::IgnoreCase);
			const bool bResults = !bAssistant && bBlocks
				&& (*Blocks)[0]->AsObject()->GetStringField(TEXT("type")).Equals(TEXT("tool_result"), ESearchCase::IgnoreCase);
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("type"), bAssistant ? TEXT("assistant_message") : bResults ? TEXT("tool_result_message") : TEXT("user_message"));
			if (bAssistant || bResults)
			{
				Entry->SetField(bAssistant ? TEXT("content") : TEXT("results"), Content);
			}
			else
			{
				// A user's text: the first text block, or the string itself.
				Entry->SetStringField(TEXT("content"), bBlocks ? (*Blocks)[0]->AsObject()->GetStringField(TEXT("text")) : Content->AsString());
			}
			SorvanixSessionStorage::AppendEntry(SessionId, Entry);
		}
	}

	inline TSharedPtr<FJsonObject> ParseObject(const std::string& Utf8Text)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(UTF8_TO_TCHAR(Utf8Text.c_str()))), Object);
		return Object;
	}

	/** The request bodies the mock model service recorded, parsed, in the order it got them. */
	inline TArray<TSharedPtr<FJsonObject>> RecordedBodies(FSorvanMockModels& Mock)
	{
		TArray<TSharedPtr<FJsonObject>> Bodies;
		const TSharedPtr<FJsonObject> Log = ParseObject(Mock.RequestLog());
		const TArray<TSharedPtr<FJsonValue>>* Requests = nullptr;
		if (!Log.IsValid() || !Log->TryGetArrayField(TEXT("requests"), Requests) || !Requests)
		{
			return Bodies;
		}
		for (const TSharedPtr<FJsonValue>& Request : *Requests)
		{
			const TSharedPtr<FJsonObject>* Body = nullptr;
			Bodies.Add(Request->AsObject()->TryGetObjectField(TEXT("json"), Body) && Body ? *Body : nullptr);
		}
		return Bodies;
	}

	/** The "messages" of a recorded request body, as condensed JSON text. */
	inline FString MessagesOf(const TSharedPtr<FJsonObject>& Body)
	{
		const TArray<TSharedPtr<FJsonValue>>* Messages = nullptr;
		return Body.IsValid() && Body->TryGetArrayField(TEXT("messages"), Messages) && Messages ? ToText(*Messages) : FString();
	}

	/** Collects every log line while it lives. */
	class FLogCapture
	{
	public:
		FLogCapture() { GLog->AddOutputDevice(&Device); }
		~FLogCapture() { GLog->RemoveOutputDevice(&Device); }
		FLogCapture(const FLogCapture&) = delete;
		FLogCapture& operator=(const FLogCapture&) = delete;

		/** Lines that hold Text. */
		int32 Count(const FString& Text) const
		{
			GLog->Flush();
			return Device.CountContaining(Text);
		}

	private:
		FCaptureOutputDevice Device;
	};
}

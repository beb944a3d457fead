#pragma once

// Conversation histories written as JSON text, the mock model service's recorded requests as JSON,
// and log capture, for the agent suites (header-only; a program that includes it links the Json and
// Core modules, which every plugin test does through Sorvanix).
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

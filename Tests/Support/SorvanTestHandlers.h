#pragma once

// Calling a module tool handler in-process the way a route does, and reading its envelope
// (header-only; a program that includes it links Sorvanix and SorvanixPrivateHeaders).
#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixModule.h"

namespace SorvanTestHandlers
{
	/** What a handler answered. */
	struct FReply
	{
		int32 Status = 0;
		/** How many times the handler answered (a handler answers exactly once). */
		int32 Answers = 0;
		FString Body;
		/** The parsed envelope; null when the body is not a JSON object. */
		TSharedPtr<FJsonObject> Envelope;

		/** The envelope's "data" object, or null. */
		TSharedPtr<FJsonObject> Data() const
		{
			const TSharedPtr<FJsonObject>* Found = nullptr;
			return Envelope.IsValid() && Envelope->TryGetObjectField(TEXT("data"), Found) && Found ? *Found : nullptr;
		}

		/** The error envelope's "error" object, or null. */
		TSharedPtr<FJsonObject> Error() const
		{
			const TSharedPtr<FJsonObject>* Found = nullptr;
			return Envelope.IsValid() && Envelope->TryGetObjectField(TEXT("error"), Found) && Found ? *Found : nullptr;
		}

		/** A string member of the error envelope's "error" object, or empty. */
		FString ErrorField(const TCHAR* Key) const
		{
			FString Value;
			if (const TSharedPtr<FJsonObject> Object = Error())
			{
				Object->TryGetStringField(Key, Value);
			}
			return Value;
		}

		FString ErrorCode() const { return ErrorField(TEXT("error_code")); }
		FString ErrorMessage() const { return ErrorField(TEXT("message")); }

		/** A string member of "data", or empty. */
		FString DataText(const TCHAR* Key) const
		{
			FString Value;
			if (const TSharedPtr<FJsonObject> Object = Data())
			{
				Object->TryGetStringField(Key, Value);
			}
			return Value;
		}
	};

	/** Runs Handler on Module with the JSON text as body; every handler answers exactly once before it returns. */
	inline FReply Call(FSorvanixModule& Module, FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		FHttpServerRequest Request;
		const FTCHARToUTF8 Utf8(*BodyJson);
		Request.Body.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		FReply Reply;
		(Module.*Handler)(Request,
			[&](TUniquePtr<FHttpServerResponse>&& Response)
			{
				++Reply.Answers;
				Reply.Status = int32(Response->Code);
				const FUTF8ToTCHAR Text(reinterpret_cast<const ANSICHAR*>(Response->Body.GetData()), Response->Body.Num());
				Reply.Body = FString(Text.Length(), Text.Get());
			});
		check(Reply.Answers == 1);
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Reply.Body), Reply.Envelope);
		return Reply;
	}

	/** The per-operation records of a batch reply's "results", in order. */
	inline TArray<TSharedPtr<FJsonObject>> ResultRecords(const FReply& Reply)
	{
		TArray<TSharedPtr<FJsonObject>> Records;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Reply.Data() && Reply.Data()->TryGetArrayField(TEXT("results"), Values) && Values)
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				Records.Add(Value->AsObject());
			}
		}
		return Records;
	}

	/** One record of "results", or an empty object when there is none at Index. */
	inline TSharedPtr<FJsonObject> ResultRecord(const FReply& Reply, int32 Index = 0)
	{
		const TArray<TSharedPtr<FJsonObject>> Records = ResultRecords(Reply);
		return Records.IsValidIndex(Index) ? Records[Index] : MakeShared<FJsonObject>();
	}

	/** A string member of Object, or empty. */
	inline FString TextOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Value;
		if (Object.IsValid())
		{
			Object->TryGetStringField(Key, Value);
		}
		return Value;
	}

	/** The strings of an array member, in order; empty when absent. */
	inline TArray<FString> GetStrings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		TArray<FString> Strings;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Object.IsValid() && Object->TryGetArrayField(Key, Values) && Values)
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				Strings.Add(Value->AsString());
			}
		}
		return Strings;
	}
	/** The per-operation records of a batch reply ("data"."results"), in order; empty when absent. */
	inline TArray<TSharedPtr<FJsonObject>> BatchRecords(const FReply& Reply)
	{
		TArray<TSharedPtr<FJsonObject>> Records;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Reply.Data() && Reply.Data()->TryGetArrayField(TEXT("results"), Values) && Values)
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				Records.Add(Value->AsObject());
			}
		}
		return Records;
	}

	/** A string member of an object, or empty (also for a null object). */
	inline FString MemberText(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Value;
		if (Object.IsValid())
		{
			Object->TryGetStringField(Key, Value);
		}
		return Value;
	}
}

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
#include "Shell/SorvanixWorkQueue.h"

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

	/** A request whose body is the JSON text, as a route hands it to a handler. */
	inline FHttpServerRequest MakeRequest(const FString& BodyJson)
	{
		FHttpServerRequest Request;
		const FTCHARToUTF8 Utf8(*BodyJson);
		Request.Body.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
		return Request;
	}

	/** What a handler sent, as it sent it: the last response and how many times it answered. */
	struct FAnswer
	{
		TUniquePtr<FHttpServerResponse> Response;
		int32 Answers = 0;
	};

	/**
	 * Runs Handler on Module with Request and keeps its response unread (a benchmark times this part
	 * alone). A handler that answers from a job in slices is driven to its answer here, as no tick comes.
	 */
	inline FAnswer Answer(FSorvanixModule& Module, FSorvanixModule::FToolHandler Handler, const FHttpServerRequest& Request)
	{
		FAnswer Result;
		(Module.*Handler)(Request,
			[&Result](TUniquePtr<FHttpServerResponse>&& Response)
			{
				++Result.Answers;
				Result.Response = MoveTemp(Response);
			});
		SorvanixWorkQueue::RunToCompletion();
		return Result;
	}

	/** Reads a handler's answer; every handler answers exactly once (by the end of its job). */
	inline FReply ReadAnswer(const FAnswer& Answer)
	{
		check(Answer.Answers == 1 && Answer.Response.IsValid());
		FReply Reply;
		Reply.Answers = Answer.Answers;
		Reply.Status = int32(Answer.Response->Code);
		const FUTF8ToTCHAR Text(reinterpret_cast<const ANSICHAR*>(Answer.Response->Body.GetData()), Answer.Response->Body.Num());
		Reply.Body = FString(Text.Length(), Text.Get());
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Reply.Body), Reply.Envelope);
		return Reply;
	}

	/** Runs Handler on Module with the JSON text as body and reads its answer. */
	inline FReply Call(FSorvanixModule& Module, FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		return ReadAnswer(Answer(Module, Handler, MakeRequest(BodyJson)));
	}

	/** Call as a tool call of SessionId's run: what the handler changes is that run's, for its review. */
	inline FReply CallAsRun(FSorvanixModule& Module, const FString& SessionId, FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		const FSorvanixModule::FRunToolCallScope Scope(Module, SessionId);
		return Call(Module, Handler, BodyJson);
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

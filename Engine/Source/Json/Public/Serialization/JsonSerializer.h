#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonWriter.h"

/** Turns JSON text into values and values into JSON text. */
class FJsonSerializer
{
public:
	/** Succeeds only when the text is one JSON object. */
	template <class CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TSharedPtr<FJsonObject>& OutObject)
	{
		return DeserializeObject(*Reader, OutObject);
	}

	/** Succeeds only when the text is one JSON array. */
	template <class CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TArray<TSharedPtr<FJsonValue>>& OutArray)
	{
		return DeserializeArray(*Reader, OutArray);
	}

	/** Succeeds when the text is any one JSON value. */
	template <class CharType>
	static bool Deserialize(const TSharedRef<TJsonReader<CharType>>& Reader, TSharedPtr<FJsonValue>& OutValue)
	{
		return Reader->ReadRoot(OutValue);
	}

	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedRef<FJsonObject>& Object, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		WriteObject<CharType>(*Object, nullptr, *Writer);
		return bCloseWriter ? Writer->Close() : true;
	}

	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedPtr<FJsonObject>& Object, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		if (!Object.IsValid())
		{
			return false;
		}
		WriteObject<CharType>(*Object, nullptr, *Writer);
		return bCloseWriter ? Writer->Close() : true;
	}

	template <class CharType, class PrintPolicy>
	static bool Serialize(const TArray<TSharedPtr<FJsonValue>>& Array, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		WriteArray<CharType>(Array, nullptr, *Writer);
		return bCloseWriter ? Writer->Close() : true;
	}

	/** Writes Value as a member named Identifier, or as an element (or the root) when Identifier is empty. */
	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedPtr<FJsonValue>& Value, const FString& Identifier, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		WriteValue<CharType>(Value, Identifier.IsEmpty() ? nullptr : &Identifier, *Writer);
		return bCloseWriter ? Writer->Close() : true;
	}

private:
	static bool DeserializeObject(FJsonReaderCore& Reader, TSharedPtr<FJsonObject>& OutObject);
	static bool DeserializeArray(FJsonReaderCore& Reader, TArray<TSharedPtr<FJsonValue>>& OutArray);

	// Defined for TCHAR and UTF8CHAR writers.
	template <class OutCharType>
	static void WriteObject(const FJsonObject& Object, const FString* Identifier, TJsonWriterCore<OutCharType>& Writer);
	template <class OutCharType>
	static void WriteArray(const TArray<TSharedPtr<FJsonValue>>& Array, const FString* Identifier, TJsonWriterCore<OutCharType>& Writer);
	template <class OutCharType>
	static void WriteValue(const TSharedPtr<FJsonValue>& Value, const FString* Identifier, TJsonWriterCore<OutCharType>& Writer);
};

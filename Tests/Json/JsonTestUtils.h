#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "Serialization/JsonSerializer.h"

#include <string>

namespace JsonTest
{
	/** UTF-8 copy of a text, so that failures print a readable, case-exact difference. */
	inline std::string Utf8(const FString& Text)
	{
		FTCHARToUTF8 Converted(*Text);
		return std::string(Converted.Get(), Converted.Length());
	}

	inline std::string Pretty(const TSharedRef<FJsonObject>& Object)
	{
		FString Out;
		TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Out);
		FJsonSerializer::Serialize(Object, Writer);
		return Utf8(Out);
	}

	inline std::string Condensed(const TSharedRef<FJsonObject>& Object)
	{
		FString Out;
		TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		FJsonSerializer::Serialize(Object, Writer);
		return Utf8(Out);
	}

	inline TSharedPtr<FJsonValue> ParseValue(const FString& Text, FString* OutError = nullptr)
	{
		TSharedPtr<FJsonValue> Value;
		TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
		if (!FJsonSerializer::Deserialize(Reader, Value))
		{
			Value.Reset();
		}
		if (OutError != nullptr)
		{
			*OutError = Reader->GetErrorMessage();
		}
		return Value;
	}

	inline TSharedPtr<FJsonObject> ParseObject(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object))
		{
			return nullptr;
		}
		return Object;
	}
}

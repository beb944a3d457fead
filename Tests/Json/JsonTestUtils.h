#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "Serialization/JsonSerializer.h"

#include <string>

namespace JsonTest
{

	inline std::string Pretty(const TSharedRef<FJsonObject>& Object)
	{
		FString Out;
		TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Out);
		FJsonSerializer::Serialize(Object, Writer);
		return ToUtf8(Out);
	}

	inline std::string Condensed(const TSharedRef<FJsonObject>& Object)
	{
		FString Out;
		TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		FJsonSerializer::Serialize(Object, Writer);
		return ToUtf8(Out);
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

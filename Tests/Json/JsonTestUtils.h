/*
 * Helpers shared by the JSON tests. Write serialises an object with one print policy through two
 * writers, the UTF-16 writer into an FString and the UTF-8 writer into a byte array, and fails the
 * current test if they disagree; Pretty and Condensed fix the policy. ParseValue and ParseObject
 * wrap the reader and turn a failed parse into a null pointer.
 */
#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/MemoryWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace JsonTest
{

	/**
	 * The text of Object from the UTF-16 writer. Every call also writes the UTF-8 form and checks
	 * that it is exactly the UTF-8 of that text, so each writer test holds for both writers.
	 */
	template <class PrintPolicyTag>
	std::string Write(const TSharedRef<FJsonObject>& Object)
	{
		FString Out;
		/* The tag's nested Policy template lets a single tag pick the same print policy for both
		   character types. */
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, typename PrintPolicyTag::template Policy<TCHAR>>::Create(&Out));
		TArray<uint8> Bytes;
		FMemoryWriter Stream(Bytes);
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<UTF8CHAR, typename PrintPolicyTag::template Policy<UTF8CHAR>>::Create(&Stream));
		/* The UTF-16 text converted to UTF-8 is the reference for the comparison and is also the
		   string returned. */
		const FTCHARToUTF8 Expected(*Out, Out.Len());
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(Bytes.GetData()), size_t(Bytes.Num())), std::string(Expected.Get(), size_t(Expected.Length())))
			<< "the UTF-8 writer differs from the UTF-16 writer";
		return std::string(Expected.Get(), size_t(Expected.Length()));
	}

	struct FPrettyTag
	{
		template <class CharType>
		using Policy = TPrettyJsonPrintPolicy<CharType>;
	};

	struct FCondensedTag
	{
		template <class CharType>
		using Policy = TCondensedJsonPrintPolicy<CharType>;
	};

	inline std::string Pretty(const TSharedRef<FJsonObject>& Object)
	{
		return Write<FPrettyTag>(Object);
	}

	inline std::string Condensed(const TSharedRef<FJsonObject>& Object)
	{
		return Write<FCondensedTag>(Object);
	}

	inline TSharedPtr<FJsonValue> ParseValue(const FString& Text, FString* OutError = nullptr)
	{
		TSharedPtr<FJsonValue> Value;
		TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
		/* Value is reset on failure so that any failed parse returns an invalid pointer, whatever
		   Deserialize left in it. */
		if (!FJsonSerializer::Deserialize(Reader, Value))
		{
			Value.Reset();
		}
		/* The message is copied after success as well as after failure, so a caller that reuses
		   the string never keeps text from an earlier call. */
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
			/* ParseObject gives no error message; tests that need one use ParseValue. */
			return nullptr;
		}
		return Object;
	}
}

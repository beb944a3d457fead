// The JSON reader on arbitrary text: it must never crash, and what it accepts must write back into
// text it reads again to the same value (written once more, the text does not change). The UTF-8
// writer must give exactly the UTF-8 form of the UTF-16 writer's text.

#include "FuzzSupport.h"

#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Serialization/MemoryWriter.h"

#include <cstring>

namespace
{
	FString WriteCondensed(const TSharedPtr<FJsonValue>& Value)
	{
		FString Out;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		FJsonSerializer::Serialize(Value, FString(), Writer);
		return Out;
	}

	bool Utf8WriterMatches(const TSharedPtr<FJsonValue>& Value, const FString& Text)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Stream(Bytes);
		FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<UTF8CHAR, TCondensedJsonPrintPolicy<UTF8CHAR>>::Create(&Stream));
		const FTCHARToUTF8 Expected(*Text, Text.Len());
		return Bytes.Num() == Expected.Length() && std::memcmp(Bytes.GetData(), Expected.Get(), size_t(Bytes.Num())) == 0;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = SorvanFuzz::ToText(Data, Size);

	// The object entry point the tools and stream events use.
	TSharedPtr<FJsonObject> Object;
	const bool bObject = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
	checkf(!bObject || Object.IsValid(), TEXT("an accepted object is null"));

	TSharedPtr<FJsonValue> Value;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Value) || !Value.IsValid())
	{
		return 0;
	}
	const FString First = WriteCondensed(Value);
	TSharedPtr<FJsonValue> Again;
	checkf(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(First), Again) && Again.IsValid(), TEXT("written JSON does not read back: %s"), *First);
	const FString Second = WriteCondensed(Again);
	checkf(First.Equals(Second, ESearchCase::CaseSensitive), TEXT("JSON changes on a second round: %s -> %s"), *First, *Second);
	checkf(Utf8WriterMatches(Value, First), TEXT("the UTF-8 writer differs from the UTF-16 writer: %s"), *First);
	return 0;
}

#pragma once

#include "CoreMinimal.h"
#include "Serialization/JsonTypes.h"

#include <type_traits>

class FJsonValue;

/**
 * Holds a JSON text for FJsonSerializer::Deserialize and the message of the last failure.
 * Nesting deeper than MaxDepth is refused, so hostile input cannot exhaust the stack.
 */
class FJsonReaderCore
{
public:
	static constexpr int32 MaxDepth = 512;

	virtual ~FJsonReaderCore() = default;

	const FString& GetErrorMessage() const { return ErrorMessage; }

	/** Parses the whole text as one value; blanks may surround it, nothing else may follow. */
	bool ReadRoot(TSharedPtr<FJsonValue>& OutValue);

protected:
	explicit FJsonReaderCore(const FString& InText) : Text(InText) {}
	explicit FJsonReaderCore(FString&& InText) : Text(MoveTemp(InText)) {}

private:
	FString Text;
	FString ErrorMessage;
};

template <class CharType = TCHAR>
class TJsonReader : public FJsonReaderCore
{
	static_assert(std::is_same_v<CharType, TCHAR>, "JSON text is read as TCHAR only");

public:
	explicit TJsonReader(const FString& InText) : FJsonReaderCore(InText) {}
	explicit TJsonReader(FString&& InText) : FJsonReaderCore(MoveTemp(InText)) {}
};

template <class CharType = TCHAR>
class TJsonReaderFactory
{
public:
	static TSharedRef<TJsonReader<CharType>> Create(const FString& JsonString)
	{
		return MakeShared<TJsonReader<CharType>>(JsonString);
	}

	static TSharedRef<TJsonReader<CharType>> Create(FString&& JsonString)
	{
		return MakeShared<TJsonReader<CharType>>(MoveTemp(JsonString));
	}
};

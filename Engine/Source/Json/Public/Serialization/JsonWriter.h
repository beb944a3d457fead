#pragma once

#include "CoreMinimal.h"
#include "Serialization/JsonTypes.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Policies/CondensedJsonPrintPolicy.h"

#include <type_traits>

class FArchive;

/**
 * Streaming JSON text writer shared by both print policies, writing UTF-16 (TCHAR) or UTF-8
 * (UTF8CHAR) text. Text collects in an internal buffer and reaches the caller's string or stream
 * on Close(). Pretty layout: members and strings on lines of their own, an object value opens on
 * the line after its key, numbers, booleans and nulls inside an array follow each other on one
 * line ("[ 1, 2 ]"), an empty array is "[]". The UTF-8 text is byte for byte the UTF-8 form of the
 * UTF-16 text (a lone surrogate becomes U+FFFD), written without a UTF-16 copy in between.
 */
template <class OutCharType>
class TJsonWriterCore
{
public:
	virtual ~TJsonWriterCore();

	TJsonWriterCore(const TJsonWriterCore&) = delete;
	TJsonWriterCore& operator=(const TJsonWriterCore&) = delete;

	void WriteObjectStart();
	void WriteObjectStart(const FString& Identifier);
	void WriteObjectEnd();
	void WriteArrayStart();
	void WriteArrayStart(const FString& Identifier);
	void WriteArrayEnd();

	void WriteValue(const FString& Identifier, bool bValue);
	void WriteValue(const FString& Identifier, int32 Value);
	void WriteValue(const FString& Identifier, uint32 Value);
	void WriteValue(const FString& Identifier, int64 Value);
	void WriteValue(const FString& Identifier, uint64 Value);
	void WriteValue(const FString& Identifier, float Value);
	void WriteValue(const FString& Identifier, double Value);
	void WriteValue(const FString& Identifier, const FString& Value);
	void WriteValue(const FString& Identifier, const TCHAR* Value);
	void WriteNull(const FString& Identifier);
	/** Writes Value as it is, without quotes or escapes. */
	void WriteRawJSONValue(const FString& Identifier, const FString& Value);

	void WriteValue(bool bValue);
	void WriteValue(int32 Value);
	void WriteValue(uint32 Value);
	void WriteValue(int64 Value);
	void WriteValue(uint64 Value);
	void WriteValue(float Value);
	void WriteValue(double Value);
	void WriteValue(const FString& Value);
	void WriteValue(const TCHAR* Value);
	void WriteNull();
	void WriteRawJSONValue(const FString& Value);

	/** True when every opened object and array is closed again. */
	bool IsComplete() const;

protected:
	TJsonWriterCore(bool bInPrettyPrint, int32 InitialIndentLevel);

	/** Moves the text written so far into Out, replacing what it held. */
	void TakeText(FString& Out)
		requires std::is_same_v<OutCharType, TCHAR>;
	/** Hands the text written so far to Stream and forgets it. */
	void TakeText(FArchive& Stream)
		requires std::is_same_v<OutCharType, UTF8CHAR>;

private:
	/** A number kept as text: written unchanged, laid out like any other number. */
	void WriteNumberText(const FString* Identifier, const FString& Text);

	void Reserve(int64 Extra);
	void Grow(int64 Extra);
	void Put(ANSICHAR Char);
	void PutAscii(const char* Text, int32 Length);
	void PutLineAndTabs();
	void PutQuoted(const TCHAR* Text, int32 Length);
	/** Text as it is, without quotes or escapes. */
	void PutText(const TCHAR* Text, int32 Length);
	void PutDouble(double Value);
	void PutFloat(float Value);
	void PutInt64(int64 Value);
	void PutUInt64(uint64 Value);

	void BeginMember(const FString& Identifier);
	void BeginElement(EJsonToken Token);
	void EndMemberScalar(EJsonToken Token);

	/** UTF-8 text is kept as bytes, so a finished text can move into a byte stream without a copy. */
	using FStoredChar = std::conditional_t<sizeof(OutCharType) == 1, uint8, OutCharType>;

	/** Storage of the text; Buffer, Used and Capacity mirror it so writes skip the array's bookkeeping. */
	TArray<FStoredChar> Chars;
	OutCharType* Buffer = nullptr;
	int64 Used = 0;
	int64 Capacity = 0;
	TArray<EJson> Stack;
	int32 IndentLevel = 0;
	EJsonToken PreviousTokenWritten = EJsonToken::None;
	bool bPrettyPrint = true;

	friend class FJsonSerializer;
};

template <class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>>
class TJsonWriter : public TJsonWriterCore<CharType>
{
	static_assert(std::is_same_v<CharType, TCHAR> || std::is_same_v<CharType, UTF8CHAR>, "JSON text is written as TCHAR or UTF8CHAR");

public:
	TJsonWriter(FString* InOutString, int32 InitialIndentLevel)
		requires std::is_same_v<CharType, TCHAR>
		: TJsonWriterCore<CharType>(PrintPolicy::bPrettyPrint, InitialIndentLevel)
		, OutString(InOutString)
	{
	}

	/** UTF-8 text into a byte stream, such as an FMemoryWriter over a response body. */
	TJsonWriter(FArchive* InStream, int32 InitialIndentLevel)
		requires std::is_same_v<CharType, UTF8CHAR>
		: TJsonWriterCore<CharType>(PrintPolicy::bPrettyPrint, InitialIndentLevel)
		, OutStream(InStream)
	{
	}

	/** Hands the text to the target string (replacing it) or stream; true when the document is complete. */
	bool Close()
	{
		if constexpr (std::is_same_v<CharType, TCHAR>)
		{
			if (OutString != nullptr)
			{
				this->TakeText(*OutString);
			}
		}
		else if (OutStream != nullptr)
		{
			this->TakeText(*OutStream);
		}
		return this->IsComplete();
	}

private:
	FString* OutString = nullptr;
	FArchive* OutStream = nullptr;
};

template <class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>>
class TJsonWriterFactory
{
public:
	static TSharedRef<TJsonWriter<CharType, PrintPolicy>> Create(FString* const Stream, int32 InitialIndent = 0)
		requires std::is_same_v<CharType, TCHAR>
	{
		return MakeShared<TJsonWriter<CharType, PrintPolicy>>(Stream, InitialIndent);
	}

	static TSharedRef<TJsonWriter<CharType, PrintPolicy>> Create(FArchive* const Stream, int32 InitialIndent = 0)
		requires std::is_same_v<CharType, UTF8CHAR>
	{
		return MakeShared<TJsonWriter<CharType, PrintPolicy>>(Stream, InitialIndent);
	}
};

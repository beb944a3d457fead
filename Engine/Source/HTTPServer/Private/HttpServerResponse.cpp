/*
 * Builds reply objects. The Create overloads set status 200 and a single content-type header, then
 * either encode a text body as UTF-8 or take a byte array. Error wraps an error code and a message
 * into a JSON object body with the given status.
 */
#include "HttpServerResponse.h"

#include "Containers/StringConv.h"

#include <cstring>

namespace HttpServerResponseUtils
{
	void AppendUtf8(const FString& Text, TArray<uint8>& Out)
	{
		if (Text.IsEmpty())
		{
			return;
		}
		// The length bounds the conversion to exactly Len characters, and the bytes are appended
		// after any already in Out, with no terminator.
		FTCHARToUTF8 Utf8(*Text, Text.Len());
		const int32 Start = Out.Num();
		Out.AddUninitialized(Utf8.Length());
		std::memcpy(Out.GetData() + Start, Utf8.Get(), Utf8.Length());
	}

	/** A JSON string literal of Text (quotes included). */
	FString JsonQuote(const FString& Text)
	{
		FString Result;
		// Reserves for the common case of no escapes, plus the two quotes.
		Result.Reserve(Text.Len() + 2);
		Result.AppendChar(TEXT('"'));
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			const TCHAR Char = Text[Index];
			switch (Char)
			{
			case TEXT('"'): Result += TEXT("\\\""); break;
			case TEXT('\\'): Result += TEXT("\\\\"); break;
			case TEXT('\b'): Result += TEXT("\\b"); break;
			case TEXT('\f'): Result += TEXT("\\f"); break;
			case TEXT('\n'): Result += TEXT("\\n"); break;
			case TEXT('\r'): Result += TEXT("\\r"); break;
			case TEXT('\t'): Result += TEXT("\\t"); break;
			default:
				if (Char < 0x20)
				{
					Result += FString::Printf(TEXT("\\u%04x"), static_cast<uint32>(Char));
				}
				else
				{
					Result.AppendChar(Char);
				}
				break;
			}
		}
		Result.AppendChar(TEXT('"'));
		return Result;
	}

	TUniquePtr<FHttpServerResponse> MakeWithContentType(const FString& ContentType)
	{
		TUniquePtr<FHttpServerResponse> Response = MakeUnique<FHttpServerResponse>();
		Response->Code = EHttpServerResponseCodes::Ok;
		Response->Headers.Add(TEXT("content-type"), TArray<FString>{ContentType});
		return Response;
	}
}

TUniquePtr<FHttpServerResponse> FHttpServerResponse::Create(const FString& Text, const FString& ContentType)
{
	TUniquePtr<FHttpServerResponse> Response = HttpServerResponseUtils::MakeWithContentType(ContentType);
	HttpServerResponseUtils::AppendUtf8(Text, Response->Body);
	return Response;
}

TUniquePtr<FHttpServerResponse> FHttpServerResponse::Create(TArray<uint8>&& Bytes, const FString& ContentType)
{
	TUniquePtr<FHttpServerResponse> Response = HttpServerResponseUtils::MakeWithContentType(ContentType);
	Response->Body = MoveTemp(Bytes);
	return Response;
}

TUniquePtr<FHttpServerResponse> FHttpServerResponse::Create(const TArray<uint8>& Bytes, const FString& ContentType)
{
	// Copies the bytes and reuses the overload that moves them in.
	return Create(TArray<uint8>(Bytes), ContentType);
}

TUniquePtr<FHttpServerResponse> FHttpServerResponse::Error(EHttpServerResponseCodes Code, const FString& ErrorCode, const FString& ErrorMessage)
{
	// For ErrorCode "x" and ErrorMessage "bad" the body is {"errorCode":"x","errorMessage":"bad"}.
	const FString Json = FString(TEXT("{\"errorCode\":")) + HttpServerResponseUtils::JsonQuote(ErrorCode)
		+ TEXT(",\"errorMessage\":") + HttpServerResponseUtils::JsonQuote(ErrorMessage) + TEXT("}");
	TUniquePtr<FHttpServerResponse> Response = Create(Json, TEXT("application/json"));
	// Create sets 200, so the status is replaced afterwards.
	Response->Code = Code;
	return Response;
}

TUniquePtr<FHttpServerResponse> FHttpServerResponse::Ok()
{
	// Carries no content-type header and an empty body.
	TUniquePtr<FHttpServerResponse> Response = MakeUnique<FHttpServerResponse>();
	Response->Code = EHttpServerResponseCodes::Ok;
	return Response;
}

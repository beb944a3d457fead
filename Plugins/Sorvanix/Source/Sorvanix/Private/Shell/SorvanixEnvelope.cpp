/*
 * Builds the JSON replies of the tool routes: each reply is an envelope with a success flag and
 * either a data object or an error object holding code, message and suggestions, written as UTF-8
 * bytes. A call first goes through RefuseNamesWithControlCharacters, which resets the load report
 * and may answer a bad request itself. SendSuccess and SendError then take the report the call
 * gathered: the first adds load warnings to the data, the second turns a not-found error into a
 * load failure when a package failed to load.
 */
#include "Shell/SorvanixModule.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HttpServerResponse.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Serialization/MemoryWriter.h"
#include "Shell/SorvanixLoadReport.h"
#include "Shell/SorvanixNameRules.h"
#include "Shell/SorvanixToolArgs.h"

namespace
{
	// One row of default hints: an error code, and the hints used when the caller passed none.
	struct FDefaultSuggestions
	{
		const TCHAR* ErrorCode;
		TArray<const TCHAR*> Suggestions;
	};

	/** Codes whose callers usually pass no hint of their own; compared without case, in this order. */
	const TArray<FDefaultSuggestions>& GetDefaultSuggestions()
	{
		// Built once on first use and kept for the life of the process.
		static const TArray<FDefaultSuggestions> Table = {
			{TEXT("BLUEPRINT_NOT_FOUND"),
				{TEXT("Check the asset path is correct (e.g. /Game/Blueprints/BP_MyActor.BP_MyActor)"),
					TEXT("Use search_assets with class_filter=\"Blueprint\" to find the correct path by name")}},
			{TEXT("GRAPH_NOT_FOUND"),
				{TEXT("Common graph names: EventGraph, or function/macro names"),
					TEXT("Read the blueprint with describe mode to see available graphs")}},
			{TEXT("MISSING_FIELD"), {TEXT("Check the required fields in the tool schema")}},
			{TEXT("IMPORT_FAILED"),
				{TEXT("Verify Begin Object / End Object blocks are well-formed"),
					TEXT("Use LINK_* for PinId and GUID_* for NodeGuid placeholders")}},
			{TEXT("VALIDATION_ERROR"), {TEXT("Review the tool's input_schema for required fields")}},
		};
		return Table;
	}

	/** The envelope's pretty text as the UTF-8 bytes of the response body, written straight from the objects. */
	TArray<uint8> WriteEnvelope(const TSharedRef<FJsonObject>& Envelope)
	{
		TArray<uint8> Bytes;
		// FMemoryWriter appends to Bytes as the writer produces text, so no intermediate FString
		// is made.
		FMemoryWriter Stream(Bytes);
		const TSharedRef<TJsonWriter<UTF8CHAR>> Writer = TJsonWriterFactory<UTF8CHAR>::Create(&Stream);
		FJsonSerializer::Serialize(Envelope, Writer);
		return Bytes;
	}
}

TSharedPtr<FJsonObject> FSorvanixModule::ParseRequestBody(const FHttpServerRequest& Request)
{
	// An empty body gives null, just as a body that is not a JSON object does.
	if (Request.Body.Num() == 0)
	{
		return nullptr;
	}
	FString Text;
	FFileHelper::BufferToString(Text, Request.Body.GetData(), Request.Body.Num());
	TSharedPtr<FJsonObject> Object;
	const TSharedRef<TJsonReader<TCHAR>> Reader = TJsonReaderFactory<TCHAR>::Create(MoveTemp(Text));
	// Deserializing into an object fails for a top-level array or scalar, so those also give null.
	if (!FJsonSerializer::Deserialize(Reader, Object) || !Object.IsValid())
	{
		return nullptr;
	}
	return Object;
}

bool FSorvanixModule::RefuseNamesWithControlCharacters(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	// A tool call starts here: what loads said before it belongs to no reply.
	SorvanixLoadReport::BeginCall();
	const TSharedPtr<FJsonObject> Body = ParseRequestBody(Request);
	FString Error;
	// The result is true only when an error reply was sent; an empty or unparsable body is not
	// refused here but left to the handler.
	if (!Body.IsValid())
	{
		return false;
	}
	// Names are checked first, so a request that breaks both rules gets only the INVALID_NAME
	// reply.
	if (!SorvanixToolArgs::CheckNamesInRequest(*Body, Error))
	{
		SendError(OnComplete, 400, TEXT("INVALID_NAME"), Error, {TEXT("Names and paths hold no control characters; pass the name exactly as read_* or search_assets print it")});
		return true;
	}
	// A NUL in any other string, free text included: no asset text keeps one, so nothing would be kept as asked.
	if (!SorvanixNameRules::CheckNoNulInRequest(*Body, Error))
	{
		SendError(OnComplete, 400, TEXT("INVALID_VALUE"), Error, {TEXT("Assets keep no NUL character in names, values or texts; leave it out")});
		return true;
	}
	return false;
}

namespace
{
	/** A package load of this call lost part of a package, or failed for one the call only read from. */
	void AddLoadWarnings(const SorvanixLoadReport::FReport& Report, TSharedPtr<FJsonObject>& Data)
	{
		// With nothing in the report, Data is left as it is, null included.
		if (Report.IsEmpty())
		{
			return;
		}
		// Order in the reply is losses, then notes, then failures; Listed caps the combined list,
		// so failures may end up only in the "more not listed" count.
		TArray<FString> Warnings = Report.Losses;
		Warnings.Append(Report.Notes);
		Warnings.Append(Report.Failures);
		if (!Data.IsValid())
		{
			// Created so that warnings still reach a reply whose handler passed no data.
			Data = MakeShared<FJsonObject>();
		}
		// A package damaged throughout loses thousands of things: the reply shows the first ones and how many more.
		Data->SetArrayField(TEXT("load_warnings"), FSorvanixModule::ToJsonStrings(SorvanixLoadReport::Listed(Warnings)));
	}
}

void FSorvanixModule::SendSuccess(const FHttpResultCallback& OnComplete, TSharedPtr<FJsonObject> Data)
{
	// Take empties the listener's heard report, so the warnings go out once per call.
	AddLoadWarnings(SorvanixLoadReport::Take(), Data);
	OnComplete(FHttpServerResponse::Create(WriteSuccessEnvelope(Data), TEXT("application/json")));
}

TArray<uint8> FSorvanixModule::WriteSuccessEnvelope(const TSharedPtr<FJsonObject>& Data)
{
	const TSharedRef<FJsonObject> Envelope = MakeShared<FJsonObject>();
	Envelope->SetBoolField(TEXT("success"), true);
	// A null Data leaves out the "data" field, giving only the success flag.
	if (Data.IsValid())
	{
		Envelope->SetObjectField(TEXT("data"), Data);
	}
	return WriteEnvelope(Envelope);
}

TArray<TSharedPtr<FJsonValue>> FSorvanixModule::ToJsonStrings(const TArray<FString>& Texts)
{
	TArray<TSharedPtr<FJsonValue>> Values;
	Values.Reserve(Texts.Num());
	for (const FString& Text : Texts)
	{
		Values.Add(MakeShared<FJsonValueString>(Text));
	}
	return Values;
}

TArray<TSharedPtr<FJsonValue>> FSorvanixModule::ToJsonStrings(TArray<FString>&& Texts)
{
	TArray<TSharedPtr<FJsonValue>> Values;
	Values.Reserve(Texts.Num());
	// Each string is moved out and Texts is emptied afterwards, so the caller's array is left
	// empty.
	for (FString& Text : Texts)
	{
		Values.Add(MakeShared<FJsonValueString>(MoveTemp(Text)));
	}
	Texts.Empty();
	return Values;
}

void FSorvanixModule::SendError(const FHttpResultCallback& OnComplete, int32 InHttpStatus, const FString& InErrorCode,
	const FString& InMessage, const TArray<FString>& InSuggestions)
{
	int32 HttpStatus = InHttpStatus;
	FString ErrorCode = InErrorCode;
	FString Message = InMessage;
	TArray<FString> Suggestions = InSuggestions;
	// Taken whether or not it changes the reply, so an error reply also clears what the call
	// heard.
	const SorvanixLoadReport::FReport Loads = SorvanixLoadReport::Take();
	// Case-sensitive suffix: "BLUEPRINT_NOT_FOUND" with one failure becomes 422 ASSET_LOAD_FAILED,
	// while "blueprint_not_found" stays as it is.
	if (Loads.Failures.Num() > 0 && ErrorCode.EndsWith(TEXT("NOT_FOUND"), ESearchCase::CaseSensitive))
	{
		// The asset is there on disk but its package could not be read whole: say so, not "not found".
		HttpStatus = 422;
		ErrorCode = TEXT("ASSET_LOAD_FAILED");
		// The caller's message is kept in front, followed by the listed failures joined with "; ".
		Message = FString::Printf(TEXT("%s: its package could not be loaded: %s"), *InMessage, *FString::Join(SorvanixLoadReport::Listed(Loads.Failures), TEXT("; ")));
		Suggestions = {TEXT("The file is left as it is on disk; mend or restore it (source control, a backup), then call again.")};
	}
	const TSharedPtr<FJsonObject> Error = MakeShared<FJsonObject>();
	Error->SetStringField(TEXT("error_code"), ErrorCode);
	Error->SetStringField(TEXT("message"), Message);

	TArray<TSharedPtr<FJsonValue>> Hints = ToJsonStrings(Suggestions);
	// Defaults apply only when no hint is left; a replaced load failure always has its own hint,
	// so it never takes defaults.
	if (Hints.IsEmpty())
	{
		for (const FDefaultSuggestions& Row : GetDefaultSuggestions())
		{
			// Matched ignoring case, stopping at the first row: "graph_not_found" with no hints
			// gets the two graph hints.
			if (ErrorCode.Equals(Row.ErrorCode, ESearchCase::IgnoreCase))
			{
				for (const TCHAR* Hint : Row.Suggestions)
				{
					Hints.Add(MakeShared<FJsonValueString>(Hint));
				}
				break;
			}
		}
	}
	Error->SetArrayField(TEXT("suggestions"), MoveTemp(Hints));

	const TSharedRef<FJsonObject> Envelope = MakeShared<FJsonObject>();
	Envelope->SetBoolField(TEXT("success"), false);
	Envelope->SetObjectField(TEXT("error"), Error);

	TUniquePtr<FHttpServerResponse> Response = FHttpServerResponse::Create(WriteEnvelope(Envelope), TEXT("application/json"));
	// The caller's status, or 422 after a replacement, is cast straight to the response code.
	Response->Code = static_cast<EHttpServerResponseCodes>(HttpStatus);
	OnComplete(MoveTemp(Response));
}

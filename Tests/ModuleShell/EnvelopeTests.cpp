/*
 * Checks the JSON envelope of the module's HTTP replies and its request-body parser. Capture hands
 * a recording callback to SendSuccess or SendError and returns the status, Content-Type and body
 * of the reply, plus how often the callback ran. An error reply carries a suggestions array that
 * falls back to a per-code default list when the caller gives none. The tests read that array back
 * by feeding a reply through ParseRequestBody.
 */
#include "ModuleShellTestSupport.h"

#include "Dom/JsonObject.h"
#include "HttpServerResponse.h"
#include "Shell/SorvanixModule.h"

#include <functional>

using namespace ModuleShellTest;

namespace
{
	struct FReply
	{
		int Status = 0;
		std::string ContentType;
		std::string Body;
		// Counts callback invocations so a test can require exactly one reply per send.
		int Calls = 0;
	};

	FReply Capture(const std::function<void(const FHttpResultCallback&)>& Send)
	{
		FReply Reply;
		Send([&Reply](TUniquePtr<FHttpServerResponse>&& Response)
			{
				++Reply.Calls;
				Reply.Status = static_cast<int>(Response->Code);
				if (const TArray<FString>* Type = Response->Headers.Find(TEXT("Content-Type")))
				{
					// Only the first value of the Content-Type header is kept.
					Reply.ContentType = ToUtf8((*Type)[0]);
				}
				// Copies the body bytes unchanged, so comparisons are byte-for-byte, CRLF line
				// breaks and tab indents included.
				Reply.Body.assign(reinterpret_cast<const char*>(Response->Body.GetData()), Response->Body.Num());
			});
		return Reply;
	}

	FHttpServerRequest RequestWithBody(const std::string& Body)
	{
		FHttpServerRequest Request;
		// Request body as raw bytes, with no terminator added.
		Request.Body.Append(reinterpret_cast<const uint8*>(Body.data()), static_cast<int32>(Body.size()));
		return Request;
	}
}

TEST(ResultEnvelope, RepliesByteForByte)
{
	const TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("graph"), TEXT("EventGraph"));
	Data->SetNumberField(TEXT("nodes"), 3);

	struct FCase
	{
		const char* Name;
		std::function<void(const FHttpResultCallback&)> Send;
		int Status;
		const char* Body;
	};
	// A null data object leaves out the data field, while an empty one keeps it as {}. Default
	// suggestions are chosen by error code ignoring case, so graph_not_found gets the graph hints.
	// A code with no defaults, such as ASSET_ALREADY_EXISTS, gives an empty array, and any
	// suggestion from the caller replaces the defaults entirely.
	const FCase Cases[] = {
		{"success without data", [](const FHttpResultCallback& C) { FSorvanixModule::SendSuccess(C, nullptr); }, 200,
			"{\r\n\t\"success\": true\r\n}"},
		{"success with empty data", [](const FHttpResultCallback& C) { FSorvanixModule::SendSuccess(C, MakeShared<FJsonObject>()); }, 200,
			"{\r\n\t\"success\": true,\r\n\t\"data\":\r\n\t{\r\n\t}\r\n}"},
		{"success with data", [&](const FHttpResultCallback& C) { FSorvanixModule::SendSuccess(C, Data); }, 200,
			"{\r\n\t\"success\": true,\r\n\t\"data\":\r\n\t{\r\n\t\t\"graph\": \"EventGraph\",\r\n\t\t\"nodes\": 3\r\n\t}\r\n}"},
		{"default suggestions, code kept as given",
			[](const FHttpResultCallback& C) { FSorvanixModule::SendError(C, 404, TEXT("graph_not_found"), TEXT("No graph 'X'"), {}); }, 404,
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"graph_not_found\",\r\n"
			"\t\t\"message\": \"No graph 'X'\",\r\n\t\t\"suggestions\": [\r\n"
			"\t\t\t\"Common graph names: EventGraph, or function/macro names\",\r\n"
			"\t\t\t\"Read the blueprint with describe mode to see available graphs\"\r\n\t\t]\r\n\t}\r\n}"},
		{"blueprint defaults escape their quotes",
			[](const FHttpResultCallback& C) { FSorvanixModule::SendError(C, 404, TEXT("BLUEPRINT_NOT_FOUND"), TEXT("m"), {}); }, 404,
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"BLUEPRINT_NOT_FOUND\",\r\n"
			"\t\t\"message\": \"m\",\r\n\t\t\"suggestions\": [\r\n"
			"\t\t\t\"Check the asset path is correct (e.g. /Game/Blueprints/BP_MyActor.BP_MyActor)\",\r\n"
			"\t\t\t\"Use search_assets with class_filter=\\\"Blueprint\\\" to find the correct path by name\"\r\n\t\t]\r\n\t}\r\n}"},
		{"own suggestion replaces defaults",
			[](const FHttpResultCallback& C) { FSorvanixModule::SendError(C, 404, TEXT("BLUEPRINT_NOT_FOUND"), TEXT("m"), {TEXT("Try BP_Door")}); }, 404,
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"BLUEPRINT_NOT_FOUND\",\r\n"
			"\t\t\"message\": \"m\",\r\n\t\t\"suggestions\": [\r\n\t\t\t\"Try BP_Door\"\r\n\t\t]\r\n\t}\r\n}"},
		{"unknown code, empty message",
			[](const FHttpResultCallback& C) { FSorvanixModule::SendError(C, 409, TEXT("ASSET_ALREADY_EXISTS"), TEXT(""), {}); }, 409,
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"ASSET_ALREADY_EXISTS\",\r\n"
			"\t\t\"message\": \"\",\r\n\t\t\"suggestions\": []\r\n\t}\r\n}"},
		{"missing field", [](const FHttpResultCallback& C) { FSorvanixModule::SendError(C, 400, TEXT("MISSING_FIELD"), TEXT("x"), {}); }, 400,
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"MISSING_FIELD\",\r\n"
			"\t\t\"message\": \"x\",\r\n\t\t\"suggestions\": [\r\n\t\t\t\"Check the required fields in the tool schema\"\r\n\t\t]\r\n\t}\r\n}"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FReply Reply = Capture(Case.Send);
		EXPECT_EQ(Reply.Calls, 1);
		EXPECT_EQ(Reply.Status, Case.Status);
		EXPECT_EQ(Reply.ContentType, "application/json");
		EXPECT_EQ(Reply.Body, Case.Body);
	}
}

TEST(ResultEnvelope, DefaultSuggestionsOfEveryTableCode)
{
	struct FCase
	{
		const TCHAR* Code;
		std::vector<std::string> Suggestions;
	};
	// Import_Failed shows that the code match ignores case; GRAPH_NOT_FOUND_X shows that the whole
	// code must match, not a prefix, so it gets no suggestions.
	const FCase Cases[] = {
		{TEXT("Import_Failed"), {"Verify Begin Object / End Object blocks are well-formed", "Use LINK_* for PinId and GUID_* for NodeGuid placeholders"}},
		{TEXT("validation_error"), {"Review the tool's input_schema for required fields"}},
		{TEXT("GRAPH_NOT_FOUND_X"), {}},
	};
	for (const FCase& Case : Cases)
	{
		const FReply Reply = Capture([&](const FHttpResultCallback& C) { FSorvanixModule::SendError(C, 400, Case.Code, TEXT("m"), {}); });
		// The reply body goes back through the request parser to read its suggestions array.
		TSharedPtr<FJsonObject> Parsed = FSorvanixModule::ParseRequestBody(RequestWithBody(Reply.Body));
		ASSERT_TRUE(Parsed.IsValid());
		TArray<FString> Got;
		ASSERT_TRUE(Parsed->GetObjectField(TEXT("error"))->TryGetStringArrayField(TEXT("suggestions"), Got));
		std::vector<std::string> GotStd;
		for (const FString& Hint : Got)
		{
			GotStd.push_back(ToUtf8(Hint));
		}
		EXPECT_EQ(GotStd, Case.Suggestions) << ToUtf8(Case.Code);
	}
}

TEST(ResultEnvelope, ParseRequestBodyTable)
{
	struct FCase
	{
		std::string Body;
		bool bObject;
		int Members;
	};
	// Only a top-level JSON object parses; empty, array, truncated and bare-string bodies give
	// null. A leading byte-order mark, in UTF-8 or UTF-16 little-endian, is accepted.
	const FCase Cases[] = {
		{"", false, 0},
		{"[]", false, 0},
		{"{\"a\": ", false, 0},
		{"\"text\"", false, 0},
		{"{}", true, 0},
		{"{\"blueprint\": \"/Game/BP\", \"graph\": \"EventGraph\"}", true, 2},
		{"\xEF\xBB\xBF{\"blueprint\": \"/Game/BP\"}", true, 1},
		{std::string("\xFF\xFE{\0}\0", 6), true, 0},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Object = FSorvanixModule::ParseRequestBody(RequestWithBody(Case.Body));
		ASSERT_EQ(Object.IsValid(), Case.bObject) << Case.Body;
		if (Case.bObject)
		{
			EXPECT_EQ(Object->Values.Num(), Case.Members) << Case.Body;
		}
	}
}

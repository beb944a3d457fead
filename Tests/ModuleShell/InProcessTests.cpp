/*
 * Runs tool handlers in process through ExecuteHandlerDirect on a scripted module that records its
 * reply, call count, calling thread and received request. The tests cover how arguments become a
 * request and when a result is wrapped as a tool-use error. They also check that names holding
 * control characters are refused before any handler call. The rest covers the hand-off of a
 * worker-thread call to the game thread, including a module that shuts down while the worker
 * waits.
 */
#include "ModuleShellTestSupport.h"

#include "Dom/JsonObject.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

using namespace ModuleShellTest;

namespace
{
	class InProcessTest : public FModuleShellTest
	{
	protected:
		FScriptedModule Module;

		// Parses JSON text into an object; invalid JSON leaves the pointer null.
		static TSharedPtr<FJsonObject> ParseObject(const TCHAR* Json)
		{
			TSharedPtr<FJsonObject> Object;
			FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Json), Object);
			return Object;
		}

		TSharedPtr<FJsonObject> Args()
		{
			TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
			// The Cyrillic path checks that non-ASCII text reaches the request body as UTF-8.
			Body->SetStringField(TEXT("blueprint"), TEXT("/Game/BP_Дверь"));
			return Body;
		}
	};
}

TEST_F(InProcessTest, GameThreadCallBuildsRequestFromBody)
{
	Module.Reply = R"({"success": true})";
	EXPECT_EQ(ToUtf8(Module.ExecuteHandlerDirect(FScriptedModule::Scripted(), Args())), R"({"success": true})");
	EXPECT_EQ(Module.Calls, 1);
	// Arguments reach the handler as pretty-printed JSON with CRLF and tabs, while the verb and
	// path stay unset because no HTTP request exists.
	EXPECT_EQ(Module.ReceivedBody, "{\r\n\t\"blueprint\": \"/Game/BP_Дверь\"\r\n}");
	EXPECT_EQ(Module.ReceivedVerb, EHttpServerRequestVerbs::VERB_NONE);
	EXPECT_TRUE(Module.ReceivedPath.IsEmpty());
}

TEST_F(InProcessTest, FailureMarkingTable)
{
	struct FCase
	{
		const char* Reply;
		bool bWrapped;
	};
	// A reply is wrapped when any success field holds the boolean false, at any depth, in any
	// letter case, and inside arrays or a top-level array. The string "false", the word inside a
	// text value, non-JSON text and an empty reply all pass unchanged.
	const FCase Cases[] = {
		{R"({"success": true, "data": {"count": 2}})", false},
		{R"({"success": true, "data": {"results": [{"op": 1, "success": true}, {"op": 2, "success": false}]}})", true},
		{R"({"success":true,"data":{"deep":[[{"x":{"success":false}}]]}})", true},
		{R"({"success": true, "data": {"Success": false}})", true},
		{R"({"success": true, "data": {"log": "line with \"success\": false inside"}})", false},
		{R"({"success": true, "data": {"success": "false"}})", false},
		{R"([{"success": false}])", true},
		{"Not found", false},
		{"", false},
	};
	for (const FCase& Case : Cases)
	{
		Module.Reply = Case.Reply;
		const std::string Result = ToUtf8(Module.ExecuteHandlerDirect(FScriptedModule::Scripted(), Args()));
		const std::string Expected = Case.bWrapped ? "<tool_use_error>" + std::string(Case.Reply) + "</tool_use_error>" : Case.Reply;
		EXPECT_EQ(Result, Expected) << Case.Reply;
		// An empty result counts as an error even though it is not wrapped.
		EXPECT_EQ(FSorvanixModule::IsToolResultError(FromUtf8(Result)), Case.bWrapped || Result.empty()) << Case.Reply;
	}
}

// The agent's calls meet the same name rule as the routes: a name holding a control character never reaches
// the handler (cut at the NUL it would name what comes before it); free text with one still does.
TEST_F(InProcessTest, NamesHoldingAControlCharacterNeverReachTheHandler)
{
	Module.Reply = R"({"success": true})";
	struct FCase
	{
		const TCHAR* Json;
		const TCHAR* Place;
	};
	// Each refusal names the offending field by its path with array indexes, e.g.
	// operations[1].name for the second operation.
	const FCase Refused[] = {
		{TEXT(R"({"blueprint":"/Game/BP_Door\u0000x"})"), TEXT("'blueprint'")},
		{TEXT(R"({"blueprint":"/Game/BP_Door","operations":[{"action":"add_state"},{"action":"add_state","name":"Run\tFast"}]})"), TEXT("'operations[1].name'")},
		{TEXT(R"({"blueprint":"/Game/BP_Door","connect_from":{"node":"A","pin":"then\u0000x"}})"), TEXT("'connect_from.pin'")},
		{TEXT(R"({"asset_type":"UserDefinedEnum","entries":["A","B\u0001"]})"), TEXT("'entries[1]'")},
	};
	for (const FCase& Case : Refused)
	{
		const FString Result = Module.ExecuteHandlerDirect(FScriptedModule::Scripted(), ParseObject(Case.Json));
		EXPECT_TRUE(Result.StartsWith(TEXT("<tool_use_error>"), ESearchCase::CaseSensitive)) << ToUtf8(Result);
		EXPECT_TRUE(Result.Contains(TEXT("INVALID_NAME"), ESearchCase::CaseSensitive)) << ToUtf8(Result);
		EXPECT_TRUE(Result.Contains(Case.Place, ESearchCase::CaseSensitive)) << ToUtf8(Result);
	}
	// The handler ran for none of the refused calls.
	EXPECT_EQ(Module.Calls, 0);
	const TCHAR* const Passed[] = {
		TEXT(R"({"blueprint":"/Game/BP_Door","t3d":"Begin Object\n\tEnd Object"})"),
		TEXT(R"({"widget":"/Game/WBP_Menu","operations":[{"action":"set_properties","name":"Title","properties":{"Text":"Two\nlines"}}]})"),
		TEXT(R"({"blueprint":"/Game/BP_Door","operations":[{"action":"set_class_default","property":"Note","value":"a\tb"}]})"),
	};
	for (const TCHAR* Json : Passed)
	{
		EXPECT_EQ(ToUtf8(Module.ExecuteHandlerDirect(FScriptedModule::Scripted(), ParseObject(Json))), R"({"success": true})") << ToUtf8(Json);
	}
	// All three free-text calls, with newlines or tabs in their values, reached the handler.
	EXPECT_EQ(Module.Calls, 3);
}

TEST_F(InProcessTest, SilentHandlerGivesEmptyResult)
{
	Module.bAnswer = false;
	// A handler that never answers gives an empty string, not a wrapped error.
	EXPECT_TRUE(Module.ExecuteHandlerDirect(FScriptedModule::Scripted(), Args()).IsEmpty());
	EXPECT_TRUE(FSorvanixModule::IsToolResultError(FString()));
}

TEST_F(InProcessTest, WorkerThreadCallEqualsDirectCallAndRunsOnGameThread)
{
	const FSorvanixModule::FToolHandler Handlers[] = {&FSorvanixModule::HandleStatus, FScriptedModule::Error()};
	for (const FSorvanixModule::FToolHandler Handler : Handlers)
	{
		const FString Direct = Module.ExecuteHandlerDirect(Handler, Args());
		FString FromWorker;
		// The same call made from a worker while this thread pumps must give the same text as the
		// direct call, both for the built-in status handler and for a scripted error.
		RunWhilePumping([&]() { FromWorker = Module.ExecuteHandlerDirect(Handler, Args()); });
		EXPECT_FALSE(Direct.IsEmpty());
		EXPECT_EQ(ToUtf8(FromWorker), ToUtf8(Direct));
	}
	EXPECT_TRUE(Module.ExecuteHandlerDirect(FScriptedModule::Error(), Args()).StartsWith(TEXT("<tool_use_error>{\r\n\t\"success\": false"), ESearchCase::CaseSensitive));

	Module.Reply = R"({"success": true})";
	RunWhilePumping([&]() { Module.ExecuteHandlerDirect(FScriptedModule::Scripted(), Args()); });
	// The handler ran on this thread, the game thread, and not on the worker that made the call.
	EXPECT_EQ(Module.HandlerThread, std::this_thread::get_id());
}

TEST_F(InProcessTest, WaitingWorkerReturnsWhenModuleShutsDown)
{
	// The module watches this shared flag; releasing it below ends the module's life while the
	// worker waits.
	Module.AliveFlag = MakeShared<bool>(false);
	Module.Reply = R"({"success": true})";
	std::atomic<bool> bReturned{false};
	FString Result = TEXT("unset");
	std::thread Worker(
		[&]()
		{
			Result = Module.ExecuteHandlerDirect(FScriptedModule::Scripted(), Args());
			bReturned = true;
		});
	// The game thread is busy elsewhere (not pumping) when the module goes away.
	while (FGameThread::NumPending() == 0)
	{
		std::this_thread::yield();
	}
	Module.AliveFlag.Reset();
	Worker.join();
	EXPECT_TRUE(bReturned);
	// The worker returned with an empty result instead of blocking forever.
	EXPECT_TRUE(Result.IsEmpty());

	// The task left in the queue must not run the handler of a module that has shut down.
	FGameThread::ProcessPending();
	EXPECT_EQ(Module.Calls, 0);
}

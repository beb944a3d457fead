// Whole runs on every provider route against the mock service in strict mode: it refuses a request the
// real service would refuse (empty messages, empty or blank text blocks, unpaired tool results, a tool
// schema strict mode cannot take, a repeated tool_use id) and streams the shapes the live services send. A scenario
// passes only when every request was accepted and every scripted reply was used.

#include "AgentRunTestSupport.h"
#include "SorvanTestEnvironment.h"
#include "SorvanTestStrings.h"
#include "SorvanTestUtf8.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
	// One provider route: Name goes into the test names, Model is set on the agent config, and
	// bResponses picks the stream format of its scripted replies (Responses items when true,
	// Anthropic blocks when false).
	struct FRoute
	{
		const char* Name;
		const TCHAR* Model;
		bool bResponses;
	};

	// Two of the four routes stream Responses items. Later tests take Routes[1] directly as their
	// Responses route, so reordering this array changes what they run against.
	const FRoute Routes[] = {
		{ "Anthropic", TEXT("claude-sonnet-4-6"), false },
		{ "OpenAIResponses", TEXT("gpt-5.4"), true },
		{ "MiniMax", TEXT("MiniMax-M3"), false },
		{ "CodexProxy", TEXT("gpt-5.4-codex"), true },
	};

	/** Replies in the route's own stream format, in the shapes the live services send. */
	struct FReplies
	{
		// Every method below branches on this one flag, so one scenario yields the matching reply
		// shape for each route.
		bool bResponses;

		// Text is pasted unescaped inside a JSON string, so the caller must pass it already
		// JSON-escaped.
		std::string Text(const std::string& Text) const
		{
			return bResponses ? R"({"kind":"openai_stream","items":[{"type":"message","text":")" + Text + R"("}]})"
							  : R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":")" + Text + R"("}]})";
		}

		/** A call of the agent's own to-do tool, after an empty text block (Anthropic) or a reasoning item without summary. */
		std::string TodoCall(const std::string& Id) const
		{
			const std::string Input = R"({"todos":[{"content":"Look","status":"in_progress"}]})";
			return bResponses
				? R"({"kind":"openai_stream","items":[{"type":"reasoning","summary":[]},{"type":"function_call","call_id":")" + Id
					+ R"(","name":"update_todos","arguments":)" + Input + "}]}"
				: R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":""},{"type":"tool_use","id":")" + Id
					+ R"(","name":"update_todos","input":)" + Input + "}]}";
		}

		/** To-do calls with the given ids and argument texts, after a text block of Text when it is not empty. */
		std::string Calls(const std::string& Text, const std::vector<std::pair<std::string, std::string>>& IdsAndArguments,
			const char* StopReason = nullptr) const
		{
			// Items stays empty when Text is empty, which is how no text block is added. For
			// example, Calls("", two calls) yields a list holding only the two call items.
			std::string Items;
			if (!Text.empty())
			{
				Items = bResponses ? R"({"type":"message","text":")" + Text + R"("})" : R"({"type":"text","text":")" + Text + R"("})";
			}
			for (const auto& [Id, Arguments] : IdsAndArguments)
			{
				Items += (Items.empty() ? "" : ",")
					+ (bResponses ? R"({"type":"function_call","call_id":")" + Id + R"(","name":"update_todos","arguments":)" + Arguments + "}"
								  : R"({"type":"tool_use","id":")" + Id + R"(","name":"update_todos","input_json":)" + Arguments + "}");
			}
			// With no StopReason, no stop field is added. On Responses routes, any non-null
			// StopReason becomes "status":"incomplete" and its value is dropped. On Anthropic
			// routes it is copied, so "max_tokens" gives ,"stop_reason":"max_tokens".
			const std::string Stop = StopReason == nullptr ? std::string()
				: bResponses ? std::string(R"(,"status":"incomplete")") : std::string(R"(,"stop_reason":")") + StopReason + "\"";
			return bResponses ? R"({"kind":"openai_stream","items":[)" + Items + "]" + Stop + "}"
							  : R"({"kind":"anthropic_stream","blocks":[)" + Items + "]" + Stop + "}";
		}

		// A reply with only reasoning or a signed thinking block and no text. A later step can
		// then resume that history with thinking disabled.
		std::string ThinkingOnly() const
		{
			return bResponses ? R"({"kind":"openai_stream","items":[{"type":"reasoning","summary":["Pondering quietly."]}]})"
							  : R"({"kind":"anthropic_stream","blocks":[{"type":"thinking","text":"Pondering quietly.","signature":"sig_1"}]})";
		}

		// Only the Responses shape carries the refusal text. The Anthropic shape has just an empty
		// text block with stop_reason refusal, which is why the refusal test expects the text in
		// the notice only when bResponses is set.
		std::string Refusal() const
		{
			return bResponses ? R"({"kind":"openai_stream","items":[{"type":"message","refusal":"I can't help with that."}]})"
							  : R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":""}],"stop_reason":"refusal"})";
		}

		/** A text cut at the output limit whose only block is empty. */
		std::string EmptyCut() const
		{
			return bResponses ? R"({"kind":"openai_stream","items":[{"type":"message","text":""}],"status":"incomplete"})"
							  : R"({"kind":"anthropic_stream","blocks":[{"type":"text","text":""}],"stop_reason":"max_tokens"})";
		}
	};

	/** Arguments as the JSON string they stream as: whole, with a trailing comma, and cut by the output limit. */
	const char* const Todos = R"("{\"todos\":[{\"content\":\"Look\",\"status\":\"in_progress\"}]}")";
	// Invalid JSON because of the trailing comma after the array.
	const char* const BrokenTodos = R"("{\"todos\": [], }")";
	// Ends in the middle of a string, as a reply cut at the output limit would.
	const char* const CutTodos = R"("{\"todos\":[{\"content\":\"Lo")";

	/** One message of a conversation, the thinking mode it is sent with, and the replies it takes. */
	struct FStep
	{
		// The user's message for this step, sent as one RunTask.
		const TCHAR* Message;
		EThinkingMode Thinking;
		// Built from an FReplies so that one scenario serves every route. Each returned string
		// answers one model request, in order.
		std::function<std::vector<std::string>(const FReplies&)> Replies;
	};

	struct FScenario
	{
		const char* Name;
		std::vector<FStep> Steps;
		/** The last run's "done" status, and whether it told the user why the reply was withheld. */
		const TCHAR* Status;
		bool bNotice;
		// When true, AllCases pairs the scenario only with routes that stream Responses items.
		bool bResponsesOnly = false;
	};

	// Each step is a separate agent resuming the previous step's session, so every later request
	// resends the earlier turns to the strict service. A history the service would refuse then
	// shows up as unused replies.
	const FScenario Scenarios[] = {
		{ "ToolRoundThenAnswer",
			{ { TEXT("Plan it."), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.TodoCall("call_a"), R.Text("Planned.") }; } },
				{ TEXT("Again."), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.TodoCall("call_b"), R.Text("Still planned.") }; } } },
			TEXT("completed"), false },
		{ "ResumedWithThinkingSwitchedOff",
			{ { TEXT("second"), EThinkingMode::Enabled, [](const FReplies& R) { return std::vector<std::string>{ R.ThinkingOnly() }; } },
				{ TEXT("third"), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.Text("Answered.") }; } },
				{ TEXT("fourth"), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.Text("Still here.") }; } } },
			TEXT("completed"), false },
		{ "CutOffWithAnEmptyBlockIsContinued",
			{ { TEXT("Write it."), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.EmptyCut(), R.Text("Written.") }; } } },
			TEXT("completed"), false },
		{ "RefusalIsShownAndTheConversationGoesOn",
			{ { TEXT("Do something odd."), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.Refusal() }; } },
				{ TEXT("Something else then."), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.Text("Sure.") }; } } },
			TEXT("completed"), false },
		{ "BlankTextBeforeACallIsLeftOut",
			{ { TEXT("Plan it."), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.Calls("\\n\\n", { { "call_a", Todos } }), R.Text("Planned.") }; } },
				{ TEXT("Again."), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.Text("Still planned.") }; } } },
			TEXT("completed"), false },
		{ "RepeatedCallIdsInOneReplyAreRenamed",
			{ { TEXT("Plan it."), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.Calls("", { { "call_a", Todos }, { "call_a", Todos } }), R.Text("Planned.") }; } },
				{ TEXT("Again."), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.Calls("", { { "call_b", Todos } }), R.Text("Still planned.") }; } } },
			TEXT("completed"), false },
		{ "ArgumentsThatDoNotParseAreNotRun",
			{ { TEXT("Plan it."), EThinkingMode::Disabled, [](const FReplies& R) {
				   // Three replies for one message: unparsable arguments, then arguments cut with
				   // max_tokens, then text. All three must be requested for the pending count to
				   // reach zero.
				   return std::vector<std::string>{ R.Calls("", { { "call_a", BrokenTodos } }), R.Calls("", { { "call_b", CutTodos } }, "max_tokens"), R.Text("Planned.") }; } },
				{ TEXT("Again."), EThinkingMode::Disabled, [](const FReplies& R) { return std::vector<std::string>{ R.Text("Still planned.") }; } } },
			TEXT("completed"), false },
		{ "ContentFilterEndsTheTurn",
			{ { TEXT("Say it."), EThinkingMode::Disabled, [](const FReplies&) {
				   // Written in the Responses format whatever the route, hence bResponsesOnly. The
				   // run still completes, but with a notice.
				   return std::vector<std::string>{ R"({"kind":"openai_stream","items":[{"type":"message","text":"Part"}],"status":"incomplete","incomplete_reason":"content_filter"})" }; } } },
			TEXT("completed"), true, true },
		{ "OutOfCreditInTheStreamIsNotRetried",
			{ { TEXT("Go."), EThinkingMode::Disabled, [](const FReplies&) {
				   // An error inside the stream with insufficient_quota. Status is null because
				   // the run must end without a done event.
				   return std::vector<std::string>{ R"({"kind":"openai_stream","items":[],"in_stream_error":{"type":"insufficient_quota","code":null,"message":"You exceeded your current quota."}})" }; } } },
			nullptr, false, true },
	};

	// Points into the static Routes and Scenarios arrays, so the pointers stay valid for the whole
	// program.
	struct FCase
	{
		const FRoute* Route;
		const FScenario* Scenario;
	};

	// Lets gtest print a case as Route_Scenario in failure messages instead of raw bytes.
	std::ostream& operator<<(std::ostream& Stream, const FCase& Case)
	{
		return Stream << Case.Route->Name << "_" << Case.Scenario->Name;
	}

	// Builds the cross product minus Responses-only scenarios on Anthropic-format routes. That is
	// 4 routes × 9 scenarios, less 2 × 2 skipped, for 32 cases.
	std::vector<FCase> AllCases()
	{
		std::vector<FCase> Cases;
		for (const FRoute& Route : Routes)
		{
			for (const FScenario& Scenario : Scenarios)
			{
				if (Route.bResponses || !Scenario.bResponsesOnly)
				{
					Cases.push_back({ &Route, &Scenario });
				}
			}
		}
		return Cases;
	}

	class StrictService : public ::testing::TestWithParam<FCase>
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Fixture.IsReady()) << "the mock model service did not start";
			// Clears the mock's script and request log before each case so nothing carries over
			// from the last one.
			ASSERT_TRUE(MockModels()->Reset(true));
		}

		// The keys are fixed test strings, and the Codex proxy URL is the mock service itself.
		// Only the model changes between routes.
		FSorvanixAgentConfig ConfigFor(const FRoute& Route)
		{
			FSorvanixAgentConfig Config = Fixture.MakeConfig();
			Config.Model = Route.Model;
			Config.OpenAIApiKey = TEXT("sk-strict-openai");
			Config.MinimaxApiKey = TEXT("sk-strict-minimax");
			Config.CodexProxyKey = TEXT("px-strict-codex");
			Config.CodexProxyUrl = MockModels()->BaseUrl();
			return Config;
		}

		FAgentRunFixture Fixture;
		// These members are initialised after Fixture, in declaration order, and point OpenAI and
		// MiniMax at the mock for the fixture's lifetime. When the mock is missing they get an
		// empty value and SetUp fails.
		FScopedEnvironment OpenAIBase{ "OPENAI_BASE_URL", ToUtf8(MockModels() ? MockModels()->BaseUrl() : FString()) };
		FScopedEnvironment MinimaxBase{ "MINIMAX_BASE_URL", ToUtf8(MockModels() ? MockModels()->BaseUrl() + TEXT("/anthropic") : FString()) };
	};

	// Number of scripted replies never served. It is -1 when the request log does not parse, so a
	// broken log also fails the EXPECT_EQ(…, 0) checks.
	int32 PendingReplies()
	{
		const TSharedPtr<FJsonObject> Log = ParseObject(FString(UTF8_TO_TCHAR(MockModels()->RequestLog().c_str())));
		return Log.IsValid() ? static_cast<int32>(Log->GetNumberField(TEXT("pending_replies"))) : -1;
	}
}

TEST_P(StrictService, EveryRequestIsAcceptedAndEveryReplyUsed)
{
	const FRoute& Route = *GetParam().Route;
	const FScenario& Scenario = *GetParam().Scenario;
	const FReplies Replies{ Route.bResponses };
	// Empty for the first step, which starts a new session. Each later step passes the id the
	// previous run ended with.
	FString SessionId;
	FEventRecorder LastEvents;
	for (const FStep& Step : Scenario.Steps)
	{
		SCOPED_TRACE(ToUtf8(Step.Message));
		std::string Script = "[";
		for (const std::string& Reply : Step.Replies(Replies))
		{
			// Script.size() > 1 means a reply already follows the "[", so a comma is needed. The
			// result is a JSON array with one reply per expected request.
			Script += (Script.size() > 1 ? "," : "") + Reply;
		}
		ASSERT_TRUE(MockModels()->Script(Script + "]"));
		FSorvanixAgentConfig Config = ConfigFor(Route);
		Config.ThinkingMode = Step.Thinking;
		// A new agent for each step, so only the session file carries the conversation from one
		// step to the next. This is also what lets the thinking mode differ between steps.
		FSorvanixAgent Agent(FAgentRunFixture::Module(), Config);
		FEventRecorder Events;
		Agent.RunTask(Step.Message, Events.Delegate(), FString(), SessionId);
		SessionId = Agent.GetSessionId();
		// Non-zero means the strict service refused a request before using all replies, or the run
		// stopped early.
		EXPECT_EQ(PendingReplies(), 0) << "a request was refused: " << ToUtf8(Events.Last(TEXT("error")));
		// Steps are compared by address to find the last element of the vector.
		if (&Step != &Scenario.Steps.back())
		{
			EXPECT_TRUE(Events.Last(TEXT("done")).Contains(TEXT("\"status\":\"completed\""))) << ToUtf8(Events.Last(TEXT("error")));
		}
		else
		{
			const FString Done = Events.Last(TEXT("done"));
			if (Scenario.Status)
			{
				EXPECT_TRUE(Done.Contains(FString::Printf(TEXT("\"status\":\"%s\""), Scenario.Status))) << ToUtf8(Done);
				// The last error event must be present exactly when the scenario expects a notice.
				EXPECT_EQ(!Events.Last(TEXT("error")).IsEmpty(), Scenario.bNotice) << ToUtf8(Events.Last(TEXT("error")));
			}
			else
			{
				// A failure the service says is final: one request, the run ends failed without a done.
				EXPECT_TRUE(Done.IsEmpty()) << ToUtf8(Done);
				// The request log must hold exactly one request, so the quota error is not
				// retried.
				EXPECT_EQ(RecordedRequests().Num(), 1);
				EXPECT_TEXT_EQ(ParseObject(Events.Last(TEXT("error")))->GetStringField(TEXT("error_code")), TEXT("insufficient_quota"));
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Routes, StrictService, ::testing::ValuesIn(AllCases()),
	[](const ::testing::TestParamInfo<FCase>& Info) { return std::string(Info.param.Route->Name) + "_" + Info.param.Scenario->Name; });

namespace
{
	// A non-parameterised use of the same fixture, so these tests get SetUp and ConfigFor without
	// running once per case. They never call GetParam.
	class StrictServiceRecords : public StrictService
	{
	};
}

// The refusal of each route: the user is told, and the conversation keeps no empty reply.
TEST_F(StrictServiceRecords, ARefusalIsShownAndLeavesNoEmptyReplyInTheConversation)
{
	// SetUp reset the mock only once, so each route resets it again below.
	for (const FRoute& Route : Routes)
	{
		SCOPED_TRACE(Route.Name);
		ASSERT_TRUE(MockModels()->Reset(true));
		ASSERT_TRUE(MockModels()->Script("[" + FReplies{ Route.bResponses }.Refusal() + "]"));
		FSorvanixAgent Agent(FAgentRunFixture::Module(), ConfigFor(Route));
		FEventRecorder Events;
		Agent.RunTask(TEXT("Do something odd."), Events.Delegate(), FString(), FString());

		const TSharedPtr<FJsonObject> Notice = ParseObject(Events.Last(TEXT("error")));
		ASSERT_TRUE(Notice.IsValid());
		EXPECT_TEXT_EQ(Notice->GetStringField(TEXT("error_code")), TEXT("refusal"));
		EXPECT_TRUE(Notice->GetStringField(TEXT("message")).StartsWith(TEXT("The model declined to answer this request.")));
		// The model's own refusal text is quoted only when the route's reply carried it, which
		// only the Responses shape does.
		EXPECT_EQ(Notice->GetStringField(TEXT("message")).Contains(TEXT("I can't help with that.")), Route.bResponses);
		// There is no assistant_message entry, so the empty refused reply is not kept for later
		// requests.
		EXPECT_TEXT_EQ(Fixture.EntryTypes(Agent.GetSessionId()), TEXT("session_start user_message token_stats error session_meta"));
		EXPECT_TEXT_EQ(Fixture.Entries(Agent.GetSessionId()).Last()->GetStringField(TEXT("stop_reason")), TEXT("refusal"));
	}
}

// A length cut is continued; a filtered reply is not: one request, and the user learns why it stopped.
TEST_F(StrictServiceRecords, OnlyALengthCutIsContinued)
{
	// OpenAIResponses, since the content-filter reply is in the Responses format.
	const FRoute& Route = Routes[1];
	ASSERT_TRUE(MockModels()->Script(
		R"([{"kind":"openai_stream","items":[{"type":"message","text":"Part"}],"status":"incomplete","incomplete_reason":"content_filter"}])"));
	FSorvanixAgent Agent(FAgentRunFixture::Module(), ConfigFor(Route));
	FEventRecorder Events;
	Agent.RunTask(TEXT("Say it."), Events.Delegate(), FString(), FString());

	// A single request shows the filtered reply was not continued the way a length cut is.
	EXPECT_EQ(RecordedRequests().Num(), 1);
	EXPECT_TEXT_EQ(ParseObject(Events.Last(TEXT("error")))->GetStringField(TEXT("message")),
		TEXT("The reply was stopped by the model provider's content filter."));
	EXPECT_TEXT_EQ(Fixture.Entries(Agent.GetSessionId()).Last()->GetStringField(TEXT("stop_reason")), TEXT("content_filter"));
}

// A Responses turn comes back to the service as the model wrote it: calls streamed side by side run
// once each under their own ids, and text between calls keeps its place among them.
TEST_F(StrictServiceRecords, ResponsesCallsRunOnceAndTheTurnGoesBackInOrder)
{
	// This local FCase hides the namespace-level one inside this test.
	struct FCase
	{
		const char* Name;
		const char* Reply;
		/** The items of the second request after the user's message: a message's text, or a call's or output's id. */
		const TCHAR* Items;
	};
	// The tail of a function_call item, closing its object. The arguments are an object here, with
	// the same value in both calls.
	const char* const Todo = R"("name":"update_todos","arguments":{"todos":[{"content":"Look at the enemy blueprint","status":"in_progress"}]}})";
	// The extra stream fields are options of the mock. The second call begins while the first is
	// still streaming, as the test's heading describes.
	const std::string Overlapping = std::string(R"({"kind":"openai_stream","overlapping_calls":true,"chunk":5,"items":[{"type":"message","text":"Two at once."},)")
		+ R"({"type":"function_call","call_id":"call_one",)" + Todo + R"(,{"type":"function_call","call_id":"call_two",)" + Todo + "]}";
	const std::string Interleaved = std::string(R"({"kind":"openai_stream","items":[{"type":"message","text":"First this."},)")
		+ R"({"type":"function_call","call_id":"call_one",)" + Todo + R"(,{"type":"message","text":"Then that."},)"
		+ R"({"type":"function_call","call_id":"call_two",)" + Todo + "]}";
	const FCase Cases[] = {
		{ "two calls open at once", Overlapping.c_str(), TEXT("Two at once.|call call_one|call call_two|output call_one|output call_two") },
		{ "text, call, text, call", Interleaved.c_str(), TEXT("First this.|call call_one|Then that.|call call_two|output call_one|output call_two") },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(MockModels()->Reset(true));
		// The case's reply takes the first request, and the "Done." text takes the second, sent
		// with the call outputs.
		ASSERT_TRUE(MockModels()->Script(std::string("[") + Case.Reply + "," + FReplies{ true }.Text("Done.") + "]"));
		FSorvanixAgent Agent(FAgentRunFixture::Module(), ConfigFor(Routes[1]));
		FEventRecorder Events;
		Agent.RunTask(TEXT("Plan it."), Events.Delegate(), FString(), FString());

		EXPECT_EQ(PendingReplies(), 0) << "a request was refused: " << ToUtf8(Events.Last(TEXT("error")));
		const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
		ASSERT_EQ(Requests.Num(), 2);
		// Requests[1] is the follow-up carrying the model's turn and the outputs, in the Responses
		// "input" array.
		const TArray<TSharedPtr<FJsonValue>>& Input = Requests[1]->GetObjectField(TEXT("json"))->GetArrayField(TEXT("input"));
		FString Items;
		// Starts at 1 to skip the user's message at index 0.
		for (int32 Index = 1; Index < Input.Num(); ++Index)
		{
			const TSharedPtr<FJsonObject> Item = Input[Index]->AsObject();
			const FString Type = Item->GetStringField(TEXT("type"));
			// Each item becomes "call id", "output id" or its text content, joined with "|", to
			// compare with Case.Items in one check.
			Items += (Items.IsEmpty() ? TEXT("") : TEXT("|"))
				+ (Type == TEXT("function_call") ? TEXT("call ") + Item->GetStringField(TEXT("call_id"))
					: Type == TEXT("function_call_output") ? TEXT("output ") + Item->GetStringField(TEXT("call_id"))
					: Item->GetStringField(TEXT("content")));
			if (Type == TEXT("function_call_output"))
			{
				// An INVALID_ARGUMENTS output would mean a call's streamed argument chunks were
				// mixed with the other call's.
				EXPECT_FALSE(Item->GetStringField(TEXT("output")).Contains(TEXT("INVALID_ARGUMENTS"))) << ToUtf8(Item->GetStringField(TEXT("output")));
			}
		}
		EXPECT_TEXT_EQ(Items, Case.Items);
		EXPECT_TRUE(Events.Last(TEXT("done")).Contains(TEXT("\"status\":\"completed\""))) << ToUtf8(Events.Last(TEXT("error")));
	}
}

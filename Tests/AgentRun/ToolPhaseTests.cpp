// Tool turns end to end: the model's tool calls (scripted in the mock service) run through dispatch
// and the module's real handlers on a scratch copy of the sample content, while this thread pumps the
// game thread; the guards, nudges, output budget and abort are read back from what the model was sent.

#include "AgentRunTestSupport.h"
#include "HAL/PlatformTime.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Shell/SorvanixModule.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestEnvironment.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace
{
	// Mounts /Engine/ on the source tree and copies the sample project's content into a scratch
	// game content directory. The tool handlers then change the copy, not the samples.
	void EnsureWorld()
	{
		SorvanTestEditorWorld::StartOnce([]()
			{
				const FString SourceDir(SORVAN_SOURCE_DIR);
				FPackageName::RegisterMountPoint(TEXT("/Engine/"), SourceDir / TEXT("Engine/Content"));
				const FString ContentDir = SorvanTestContent::MountScratchGameContent("sorvan-agentrun");
				std::filesystem::copy(std::filesystem::path(TCHAR_TO_UTF8(*(SourceDir / TEXT("Samples/DemoProject/Content")))),
					std::filesystem::path(TCHAR_TO_UTF8(*ContentDir)), std::filesystem::copy_options::recursive);
			});
	}

	FSorvanixModule& ToolModule()
	{
		// One module shared by every test in this file, built on first use.
		static FSorvanixModule Module;
		return Module;
	}

	/** A tool_use block. */
	std::string Call(const char* Id, const char* Name, const char* InputJson)
	{
		// Id, Name and InputJson are pasted raw, so a name holding quotes or backslashes must come
		// in already escaped. The escaping case below relies on this.
		return std::string(R"({"type":"tool_use","id":")") + Id + R"(","name":")" + Name + R"(","input":)" + InputJson + "}";
	}

	/** A reply whose blocks are the given tool calls. */
	std::string ToolReply(std::initializer_list<std::string> Calls)
	{
		std::string Blocks;
		for (const std::string& Block : Calls)
		{
			Blocks += (Blocks.empty() ? "" : ",") + Block;
		}
		// Each tool reply reports 100 input and 20 output tokens. A done event therefore counts
		// 120 per tool reply; four tool replies give the 480 in the turn-budget test.
		return R"({"kind":"anthropic_stream","blocks":[)" + Blocks + R"(],"usage":{"input_tokens":100,"output_tokens":20}})";
	}

	// A JSON array of replies, served one per model request in order.
	std::string Script(std::initializer_list<std::string> Replies)
	{
		std::string Joined;
		for (const std::string& Reply : Replies)
		{
			Joined += (Joined.empty() ? "" : ",") + Reply;
		}
		return "[" + Joined + "]";
	}

	const char* const ReadDemo = R"({"blueprint":"/Game/Blueprints/BP_DemoActor"})";
	const char* const ReadMissing = R"({"blueprint":"/Game/Blueprints/BP_Missing"})";
	// An edit of a node that does not exist in the Blueprint. The same arguments each time let the
	// agent see the repeats as the same failed edit.
	const char* const FailingEdit = R"({"blueprint":"/Game/Blueprints/BP_DemoActor","operations":[{"action":"set_pin_default","node":"NoSuchNode","pin":"InString","value":"x"}]})";

	/** The tool_result blocks and other blocks of the last message of a recorded request. */
	TArray<TSharedPtr<FJsonObject>> LastMessageBlocks(const TSharedPtr<FJsonObject>& Request)
	{
		// Empty when the request has no messages or its last message's content is not an array.
		// Callers that index it first assert its size.
		TArray<TSharedPtr<FJsonObject>> Blocks;
		const TArray<TSharedPtr<FJsonValue>> Messages = RequestMessages(Request);
		const TArray<TSharedPtr<FJsonValue>>* Content = nullptr;
		if (!Messages.IsEmpty() && Messages.Last()->AsObject()->TryGetArrayField(TEXT("content"), Content))
		{
			for (const TSharedPtr<FJsonValue>& Block : *Content)
			{
				Blocks.Add(Block->AsObject());
			}
		}
		return Blocks;
	}

	FString ResultText(const TSharedPtr<FJsonObject>& Block)
	{
		return Block.IsValid() ? Block->GetStringField(TEXT("content")) : FString();
	}

	bool IsErrorBlock(const TSharedPtr<FJsonObject>& Block)
	{
		// A block without is_error counts as not an error.
		bool bError = false;
		return Block.IsValid() && Block->TryGetBoolField(TEXT("is_error"), bError) && bError;
	}

	class ToolPhase : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Fixture.IsReady()) << "the mock model service did not start";
			EnsureWorld();
		}

		/**
		 * RunTask on a worker thread while this thread pumps the game thread (where the handlers run);
		 * OnPump is called on this thread between pumps.
		 */
		FString RunPumped(FSorvanixAgent& Agent, FEventRecorder& Events, const FString& SessionId = FString(),
			const std::function<void()>& OnPump = nullptr)
		{
			// Atomic because the worker sets it while this thread reads it in the loop.
			std::atomic<bool> bDone{ false };
			FString Final;
			// Captures by reference. Final is written on the worker and read only after join.
			std::thread Runner([&]()
				{
					Final = Agent.RunTask(TEXT("Work on BP_DemoActor"), Events.Delegate(), FString(), SessionId);
					bDone = true;
					// Wakes the wait below right away, so the loop sees bDone without waiting out
					// the 0.02 s timeout.
					FGameThread::Wake();
				});
			while (!bDone)
			{
				FGameThread::WaitForWork(0.02);
				// The handlers run here. Without these pumps a tool call would wait forever for
				// the game thread.
				FGameThread::ProcessPending();
				if (OnPump)
				{
					// Runs on the pumping thread between pumps, so a test can act mid-run, for
					// example to abort once a question event appears.
					OnPump();
				}
			}
			Runner.join();
			// Drains work queued between the last pump and the worker's end.
			FGameThread::ProcessPending();
			return Final;
		}

		FAgentRunFixture Fixture;
	};
}

// Each case is one tool call with id toolu_1: a valid read, an unknown tool, a name needing
// escaping, and a read missing its required blueprint. Refused calls must travel the same path as
// a run one.
TEST_F(ToolPhase, ToolRunAndRefusedCallsReachTheModelAsResults)
{
	struct FCase
	{
		const char* Name;
		std::string Call;
		bool bError;
		const TCHAR* ResultStart;
	};
	const FCase Cases[] = {
		{ "read", Call("toolu_1", "read_blueprint", ReadDemo), false, TEXT("{") },
		{ "unknown tool", Call("toolu_1", "fly_away", "{}"), true, TEXT("<tool_use_error>") },
		{ "name that needs escaping", Call("toolu_1", R"(fly\"away\\)", R"({"note":"line\nbreak"})"), true, TEXT("<tool_use_error>") },
		{ "invalid arguments", Call("toolu_1", "read_blueprint", "{}"), true, TEXT("<tool_use_error>") },
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(MockModels()->Reset(true));
		ASSERT_TRUE(MockModels()->Script(Script({ ToolReply({ Case.Call }), TextReply("All done.") })));
		FSorvanixAgent Agent(ToolModule(), Fixture.MakeConfig());
		FEventRecorder Events;
		EXPECT_TEXT_EQ(RunPumped(Agent, Events), TEXT("All done."));

		// The same events for every case, so a refused call still emits tool_call and tool_result.
		EXPECT_TEXT_EQ(Events.TypeSequence(), TEXT("session_start token_stats tool_call tool_result text_start text_delta text_end token_stats done"));
		EXPECT_TEXT_EQ(Fixture.EntryTypes(Agent.GetSessionId()),
			TEXT("session_start user_message token_stats assistant_message tool_result_message token_stats assistant_message session_meta"));
		// 135 tokens is the tool reply's 120 plus the final text reply's usage.
		EXPECT_TEXT_EQ(Events.Last(TEXT("done")), TEXT("{\"type\":\"done\",\"steps\":1,\"tokens\":135,\"status\":\"completed\"}"));
		// Every event must be valid JSON, which the escaping case tests most directly.
		for (const FString& Json : Events.AllJson())
		{
			EXPECT_TRUE(ParseObject(Json).IsValid()) << ToUtf8(Json);
		}
		const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
		ASSERT_EQ(Requests.Num(), 2);
		const TArray<TSharedPtr<FJsonObject>> Blocks = LastMessageBlocks(Requests[1]);
		// Exactly one block: the call's result and no orchestrator note after only one tool turn.
		ASSERT_EQ(Blocks.Num(), 1);
		EXPECT_TEXT_EQ(Blocks[0]->GetStringField(TEXT("tool_use_id")), TEXT("toolu_1"));
		EXPECT_EQ(IsErrorBlock(Blocks[0]), Case.bError);
		EXPECT_TRUE(ResultText(Blocks[0]).StartsWith(Case.ResultStart)) << ToUtf8(ResultText(Blocks[0]).Left(200));
	}
}

TEST_F(ToolPhase, DuplicateReadGuardRemembersOnlySuccessfulReadsUntilSomethingChanges)
{
	ASSERT_TRUE(MockModels()->Script(Script({
		// a and b are identical successful reads, while c and d read a missing Blueprint. The
		// second reply compiles, then reads BP_DemoActor again, for six calls in all, which is the
		// steps count checked at the end.
		ToolReply({ Call("a", "read_blueprint", ReadDemo), Call("b", "read_blueprint", ReadDemo), Call("c", "read_blueprint", ReadMissing),
			Call("d", "read_blueprint", ReadMissing) }),
		ToolReply({ Call("e", "compile_blueprint", ReadDemo), Call("f", "read_blueprint", ReadDemo) }),
		TextReply("Done."),
	})));
	FSorvanixAgent Agent(ToolModule(), Fixture.MakeConfig());
	FEventRecorder Events;
	RunPumped(Agent, Events);

	const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
	ASSERT_EQ(Requests.Num(), 3);
	const TArray<TSharedPtr<FJsonObject>> First = LastMessageBlocks(Requests[1]);
	ASSERT_EQ(First.Num(), 4);
	EXPECT_FALSE(ResultText(First[0]).Contains(TEXT("DUPLICATE_CALL")));
	// The repeat is answered from the guard with DUPLICATE_CALL and is not marked as an error.
	EXPECT_TRUE(ResultText(First[1]).Contains(TEXT("DUPLICATE_CALL")));
	EXPECT_FALSE(IsErrorBlock(First[1]));
	// A failed read is never remembered: the same read runs again and fails again.
	EXPECT_TRUE(IsErrorBlock(First[2]));
	EXPECT_TRUE(IsErrorBlock(First[3]));
	EXPECT_FALSE(ResultText(First[3]).Contains(TEXT("DUPLICATE_CALL")));
	// A successful compile may have changed what was read: the read runs again.
	const TArray<TSharedPtr<FJsonObject>> Second = LastMessageBlocks(Requests[2]);
	ASSERT_GE(Second.Num(), 2);
	EXPECT_FALSE(IsErrorBlock(Second[0])) << ToUtf8(ResultText(Second[0]).Left(300));
	EXPECT_FALSE(ResultText(Second[1]).Contains(TEXT("DUPLICATE_CALL")));
	// Only the first 25 characters are compared, which covers just the type and the steps count.
	EXPECT_TEXT_EQ(Events.Last(TEXT("done")).Mid(0, 25), TEXT("{\"type\":\"done\",\"steps\":6,"));
}

TEST_F(ToolPhase, RepeatedFailedEditIsShortCircuitedAndNoProgressIsNudged)
{
	ASSERT_TRUE(MockModels()->Script(Script({
		// Three identical failing edits. The first runs and fails; the next two should be stopped
		// before running.
		ToolReply({ Call("a", "edit_blueprint", FailingEdit) }),
		ToolReply({ Call("b", "edit_blueprint", FailingEdit) }),
		ToolReply({ Call("c", "edit_blueprint", FailingEdit) }),
		TextReply("I cannot edit that node."),
	})));
	FSorvanixAgent Agent(ToolModule(), Fixture.MakeConfig());
	FEventRecorder Events;
	RunPumped(Agent, Events);

	const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
	ASSERT_EQ(Requests.Num(), 4);
	// The first failure is a plain failure with no repeat code.
	EXPECT_FALSE(ResultText(LastMessageBlocks(Requests[1])[0]).Contains(TEXT("REPEATED_FAILED_EDIT")));
	for (int32 Index : { 2, 3 })
	{
		const TArray<TSharedPtr<FJsonObject>> Blocks = LastMessageBlocks(Requests[Index]);
		EXPECT_TRUE(ResultText(Blocks[0]).Contains(TEXT("\"error_code\":\"REPEATED_FAILED_EDIT\""))) << Index;
		EXPECT_TRUE(IsErrorBlock(Blocks[0]));
	}
	// The third tool turn without a successful change carries the no-progress note after its result.
	const TArray<TSharedPtr<FJsonObject>> Third = LastMessageBlocks(Requests[3]);
	ASSERT_EQ(Third.Num(), 2);
	EXPECT_TEXT_EQ(Third[1]->GetStringField(TEXT("type")), TEXT("text"));
	EXPECT_TRUE(Third[1]->GetStringField(TEXT("text")).StartsWith(TEXT("[orchestrator] NO PROGRESS: you have made 3 turns")));
	EXPECT_EQ(LastMessageBlocks(Requests[2]).Num(), 1);
}

TEST_F(ToolPhase, TurnBudgetNudgesAndTheOutputBudgetFollowTheToolTurns)
{
	ASSERT_TRUE(MockModels()->Script(Script({
		ToolReply({ Call("a", "read_blueprint", ReadDemo) }),
		ToolReply({ Call("b", "search_assets", R"({"query":"Demo"})") }),
		ToolReply({ Call("c", "read_blueprint", R"({"blueprint":"/Game/Blueprints/BP_DemoDoor"})") }),
		ToolReply({ Call("d", "read_blueprint", R"({"blueprint":"/Game/Blueprints/BP_DemoCharacter"})") }),
	})));
	FSorvanixAgentConfig Config = Fixture.MakeConfig();
	// With four steps the run ends as max_steps after the fourth tool reply, so no text reply is
	// scripted.
	Config.MaxSteps = 4;
	FSorvanixAgent Agent(ToolModule(), Config);
	FEventRecorder Events;
	RunPumped(Agent, Events);

	EXPECT_TEXT_EQ(Events.Last(TEXT("done")), TEXT("{\"type\":\"done\",\"steps\":4,\"tokens\":480,\"status\":\"max_steps\"}"));
	const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
	ASSERT_EQ(Requests.Num(), 4);
	struct FExpected
	{
		int32 MaxTokens;
		const TCHAR* NudgeStart;
	};
	// Turn 0 leaves 3 turns, turn 1 leaves 2, turn 2 leaves the last one and is the third without a change.
	const FExpected Expected[] = {
		{ 4096, nullptr },
		{ 8192, TEXT("[orchestrator] BUDGET: 3 working turns remain.") },
		{ 4096, TEXT("[orchestrator] BUDGET: 2 working turns remain.") },
		{ 8192, TEXT("[orchestrator] BUDGET \u2014 FINAL TURN NEXT:") },
	};
	for (int32 Index = 0; Index < Requests.Num(); ++Index)
	{
		EXPECT_EQ(Requests[Index]->GetObjectField(TEXT("json"))->GetIntegerField(TEXT("max_tokens")), Expected[Index].MaxTokens) << Index;
		if (Expected[Index].NudgeStart)
		{
			const TArray<TSharedPtr<FJsonObject>> Blocks = LastMessageBlocks(Requests[Index]);
			// After a tool turn the last message holds the one tool result, then the note.
			ASSERT_EQ(Blocks.Num(), 2) << Index;
			EXPECT_TRUE(Blocks[1]->GetStringField(TEXT("text")).StartsWith(Expected[Index].NudgeStart))
				<< ToUtf8(Blocks[1]->GetStringField(TEXT("text")));
		}
	}
	const FString LastNudge = LastMessageBlocks(Requests[3])[1]->GetStringField(TEXT("text"));
	// None of the four calls changes anything, so the final note also carries the no-progress
	// warning.
	EXPECT_TRUE(LastNudge.Contains(TEXT("verify NOW. Do not start new investigation. NO PROGRESS: you have made 3 turns")));
}

TEST_F(ToolPhase, FixedOutputLimitReplacesTheAdaptiveOneUnlessUnusable)
{
	struct FCase
	{
		const char* Value;
		int32 MaxTokens;
		int32 Warnings;
	};
	// Fixed limits: "6000" and " 7000tokens" (leading space, trailing text) are taken as numbers.
	// Zero, negative and non-numeric values fall back to 8192 with one warning, and an empty value
	// falls back without a warning.
	const FCase Cases[] = { { "6000", 6000, 0 }, { " 7000tokens", 7000, 0 }, { "0", 8192, 1 }, { "-5", 8192, 1 }, { "abc", 8192, 1 },
		{ "", 8192, 0 } };
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Value);
		ASSERT_TRUE(MockModels()->Reset(true));
		ASSERT_TRUE(MockModels()->Script(Script({ ToolReply({ Call("a", "read_blueprint", ReadDemo) }),
			ToolReply({ Call("b", "read_blueprint", R"({"blueprint":"/Game/Blueprints/BP_DemoDoor"})") }), TextReply("Done.") })));
		// Set before the agent is built and run, and restored when the iteration ends.
		FScopedEnvironment Env("SORVANIX_MAX_OUTPUT_TOKENS", std::string(Case.Value));
		FCaptureOutputDevice Log;
		// The capture device is attached before the run and flushed and removed after it, so every
		// warning from the run is counted and none leaks into the next case.
		GLog->AddOutputDevice(&Log);
		FSorvanixAgent Agent(ToolModule(), Fixture.MakeConfig());
		FEventRecorder Events;
		RunPumped(Agent, Events);
		GLog->Flush();
		GLog->RemoveOutputDevice(&Log);

		const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
		ASSERT_EQ(Requests.Num(), 3);
		// The first request uses 4096 in every case. Only Requests[2], sent after two tool turns,
		// is compared with the case's value.
		EXPECT_EQ(Requests[0]->GetObjectField(TEXT("json"))->GetIntegerField(TEXT("max_tokens")), 4096);
		EXPECT_EQ(Requests[2]->GetObjectField(TEXT("json"))->GetIntegerField(TEXT("max_tokens")), Case.MaxTokens);
		EXPECT_EQ(Log.CountContaining(TEXT("SORVANIX_MAX_OUTPUT_TOKENS")), Case.Warnings);
	}
}

TEST_F(ToolPhase, AbortDuringAToolCallAnswersEveryCallAndTheSessionGoesOn)
{
	ASSERT_TRUE(MockModels()->Script(Script({
		// ask_user blocks waiting for an answer, and the read in the same reply has not started
		// yet. An abort then leaves one call interrupted and one never run.
		ToolReply({ Call("ask", "ask_user", R"({"questions":[{"question":"Which node?","options":["A","B"]}]})"),
			Call("read", "read_blueprint", ReadDemo) }),
		TextReply("Understood."),
	})));
	FSorvanixAgent Agent(ToolModule(), Fixture.MakeConfig());
	Agent.SetInteractiveAllowed(true);
	FEventRecorder Events;
	double AbortedAt = 0.0;
	// The first question event triggers the abort. WaitForCompletion is called from the pumping
	// thread itself, so the run must finish within 5000 ms without more pumps.
	RunPumped(Agent, Events, FString(),
		[&]()
		{
			if (AbortedAt == 0.0 && !Events.Last(TEXT("question")).IsEmpty())
			{
				AbortedAt = FPlatformTime::Seconds();
				Agent.Abort();
				EXPECT_TRUE(Agent.WaitForCompletion(5000));
			}
		});

	EXPECT_GT(AbortedAt, 0.0);
	EXPECT_LT(FPlatformTime::Seconds() - AbortedAt, 5.0);
	// One step and one tool reply's 120 tokens, ended as aborted.
	EXPECT_TEXT_EQ(Events.Last(TEXT("done")), TEXT("{\"type\":\"done\",\"steps\":1,\"tokens\":120,\"status\":\"aborted\"}"));
	const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
	EXPECT_TEXT_EQ(Fixture.EntryTypes(Agent.GetSessionId()),
		TEXT("session_start user_message token_stats assistant_message tool_result_message tool_result_message session_meta"));
	// Entries 4 and 5 are the two tool_result_message entries, one per call, in call order.
	ASSERT_EQ(Entries.Num(), 7);
	const TArray<TSharedPtr<FJsonValue>>& Answered = Entries[4]->GetArrayField(TEXT("results"));
	const TArray<TSharedPtr<FJsonValue>>& NotRun = Entries[5]->GetArrayField(TEXT("results"));
	ASSERT_EQ(Answered.Num(), 1);
	ASSERT_EQ(NotRun.Num(), 1);
	EXPECT_TRUE(Answered[0]->AsObject()->GetStringField(TEXT("content")).Contains(TEXT("\"error_code\":\"ABORTED\"")));
	EXPECT_TRUE(NotRun[0]->AsObject()->GetStringField(TEXT("content")).Contains(TEXT("\"error_code\":\"NOT_RUN\"")));
	EXPECT_TRUE(IsErrorBlock(NotRun[0]->AsObject()));

	// The next message of the same session sends every earlier call with its result, then the new text.
	FEventRecorder Next;
	const FString SessionId = Agent.GetSessionId();
	// Same agent, same session. Only the "Understood." reply is left in the script, and the first
	// run used one request, so this is the second.
	EXPECT_TEXT_EQ(RunPumped(Agent, Next, SessionId), TEXT("Understood."));
	const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
	ASSERT_EQ(Requests.Num(), 2);
	const TArray<TSharedPtr<FJsonValue>> Sent = RequestMessages(Requests[1]);
	// The user's first message, the assistant's two calls, both results, and the new message, in
	// that order.
	ASSERT_EQ(Sent.Num(), 4);
	EXPECT_TEXT_EQ(Sent[1]->AsObject()->GetStringField(TEXT("role")), TEXT("assistant"));
	const TArray<TSharedPtr<FJsonValue>>& Answers = Sent[2]->AsObject()->GetArrayField(TEXT("content"));
	ASSERT_EQ(Answers.Num(), 2);
	EXPECT_TEXT_EQ(Answers[0]->AsObject()->GetStringField(TEXT("tool_use_id")), TEXT("ask"));
	EXPECT_TEXT_EQ(Answers[1]->AsObject()->GetStringField(TEXT("tool_use_id")), TEXT("read"));
	// The request marks its last block for caching, so the new text arrives as a text block.
	EXPECT_TEXT_EQ(Sent[3]->AsObject()->GetArrayField(TEXT("content"))[0]->AsObject()->GetStringField(TEXT("text")), TEXT("Work on BP_DemoActor"));
}

// A reply as the services send them now and then: a blank text before its calls, an id used twice, and
// arguments that are no JSON. The strict service takes the next request only when none of it goes back
// as it came; each call gets its own result, and the record keeps what the model wrote.
TEST_F(ToolPhase, BlankTextRepeatedIdsAndUnparsedArgumentsAreAnsweredConsistently)
{
	// Arguments as raw streamed text with a trailing comma, so they cannot parse.
	const std::string Broken = R"({"type":"tool_use","id":"toolu_2","name":"read_blueprint","input_json":"{\"blueprint\": \"/Game/Blueprints/BP_DemoActor\", }"})";
	ASSERT_TRUE(MockModels()->Reset(true));
	ASSERT_TRUE(MockModels()->Script(Script({
		// A blank text, two calls sharing toolu_1 (the second reads a missing Blueprint), and the
		// broken call: three calls in all, which the done event counts as steps.
		ToolReply({ R"({"type":"text","text":"\n\n"})", Call("toolu_1", "read_blueprint", ReadDemo), Call("toolu_1", "read_blueprint", ReadMissing), Broken }),
		TextReply("All done."),
	})));
	FSorvanixAgent Agent(ToolModule(), Fixture.MakeConfig());
	FEventRecorder Events;
	EXPECT_TEXT_EQ(RunPumped(Agent, Events), TEXT("All done."));
	EXPECT_TEXT_EQ(Events.Last(TEXT("done")), TEXT("{\"type\":\"done\",\"steps\":3,\"tokens\":135,\"status\":\"completed\"}"));

	const TArray<TSharedPtr<FJsonObject>> Requests = RecordedRequests();
	ASSERT_EQ(Requests.Num(), 2);
	const TArray<TSharedPtr<FJsonValue>> Sent = RequestMessages(Requests[1]);
	ASSERT_EQ(Sent.Num(), 3);
	const TArray<TSharedPtr<FJsonValue>>& Calls = Sent[1]->AsObject()->GetArrayField(TEXT("content"));
	ASSERT_EQ(Calls.Num(), 3) << "the blank text is left out";
	// The repeated id gets the suffix "_2" and is used for both the call and its result, so each
	// tool_result pairs with one tool_use.
	const TCHAR* const Ids[] = { TEXT("toolu_1"), TEXT("toolu_1_2"), TEXT("toolu_2") };
	const TArray<TSharedPtr<FJsonObject>> Results = LastMessageBlocks(Requests[1]);
	ASSERT_EQ(Results.Num(), 3);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		EXPECT_TEXT_EQ(Calls[Index]->AsObject()->GetStringField(TEXT("id")), Ids[Index]);
		EXPECT_TEXT_EQ(Results[Index]->GetStringField(TEXT("tool_use_id")), Ids[Index]);
	}
	EXPECT_FALSE(IsErrorBlock(Results[0]));
	EXPECT_TRUE(IsErrorBlock(Results[1])) << "the second call read a Blueprint that does not exist";
	EXPECT_TRUE(ResultText(Results[2]).Contains(TEXT("the arguments were not valid JSON."))) << ToUtf8(ResultText(Results[2]));
	EXPECT_FALSE(ResultText(Results[2]).Contains(TEXT("max_tokens")));
	// Arguments that did not parse go back to the service as an empty input object.
	EXPECT_TEXT_EQ(JsonToString(Calls[2]->AsObject()), TEXT("{\"type\":\"tool_use\",\"id\":\"toolu_2\",\"name\":\"read_blueprint\",\"input\":{}}"));

	// The record: one entry per call as it ended, the renamed id, and the arguments as the model wrote them.
	const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
	EXPECT_TEXT_EQ(Fixture.EntryTypes(Agent.GetSessionId()), TEXT("session_start user_message token_stats assistant_message tool_result_message "
		"tool_result_message tool_result_message token_stats assistant_message session_meta"));
	// Entries[3] is the assistant_message. Its stored content also has three blocks, but keeps the
	// renamed id and the raw argument text.
	const TArray<TSharedPtr<FJsonValue>>& Stored = Entries[3]->GetArrayField(TEXT("content"));
	ASSERT_EQ(Stored.Num(), 3);
	EXPECT_TEXT_EQ(Stored[1]->AsObject()->GetStringField(TEXT("id")), TEXT("toolu_1_2"));
	EXPECT_TEXT_EQ(Stored[2]->AsObject()->GetStringField(TEXT("unparsed_input")), TEXT("{\"blueprint\": \"/Game/Blueprints/BP_DemoActor\", }"));

	// The session goes on from its file as it went on in the run.
	ASSERT_TRUE(MockModels()->Script(Script({ TextReply("Again.") })));
	FEventRecorder Next;
	EXPECT_TEXT_EQ(RunPumped(Agent, Next, Agent.GetSessionId()), TEXT("Again."));
	EXPECT_TRUE(Next.Last(TEXT("error")).IsEmpty()) << ToUtf8(Next.Last(TEXT("error")));
	const TArray<TSharedPtr<FJsonValue>> Resumed = RequestMessages(RecordedRequests().Last());
	ASSERT_GE(Resumed.Num(), 3);
	// The resumed history must resend the assistant turn exactly as it was sent during the run.
	EXPECT_TEXT_EQ(JsonToString(Resumed[1]->AsObject()), JsonToString(Sent[1]->AsObject()));
}

TEST_F(ToolPhase, ArgumentsCutByTheOutputLimitAreNotRun)
{
	// A single call whose arguments are cut mid-string, with stop_reason max_tokens.
	ASSERT_TRUE(MockModels()->Script(Script({
		R"({"kind":"anthropic_stream","blocks":[{"type":"tool_use","id":"toolu_1","name":"read_blueprint","input_json":"{\"blueprint\":\"/Game/Blu"}],"stop_reason":"max_tokens"})",
		TextReply("All done."),
	})));
	FSorvanixAgent Agent(ToolModule(), Fixture.MakeConfig());
	FEventRecorder Events;
	EXPECT_TEXT_EQ(RunPumped(Agent, Events), TEXT("All done."));
	// The last request is the one after the tool turn, carrying the call's result.
	const TArray<TSharedPtr<FJsonObject>> Results = LastMessageBlocks(RecordedRequests().Last());
	ASSERT_EQ(Results.Num(), 1);
	EXPECT_TRUE(IsErrorBlock(Results[0]));
	EXPECT_TRUE(ResultText(Results[0]).Contains(TEXT("the arguments were not valid JSON; the reply reached the output token limit (max_tokens)")))
		<< ToUtf8(ResultText(Results[0]));
	// The tool_result event must stay valid JSON even though the arguments were not.
	EXPECT_TRUE(ParseObject(Events.Last(TEXT("tool_result"))).IsValid());
}

// Each result is in the conversation file when its call ends, not when the turn's calls have all
// ended: a run that dies in between (the editor killed) is resumed knowing what ran, and the call it
// has no record of is reported as not known to have run.
TEST_F(ToolPhase, EachResultIsOnRecordWhenItsCallEnds)
{
	ASSERT_TRUE(MockModels()->Script(Script({
		// The read ends before ask_user starts waiting. No second reply is scripted because the
		// run is aborted during the question.
		ToolReply({ Call("read", "read_blueprint", ReadDemo), Call("ask", "ask_user", R"({"questions":[{"question":"Which node?","options":["A","B"]}]})") }),
	})));
	FSorvanixAgent Agent(ToolModule(), Fixture.MakeConfig());
	Agent.SetInteractiveAllowed(true);
	FEventRecorder Events;
	// A separate session id for the copied file, so the aborted run's own writes after the copy do
	// not touch it.
	const FString Crashed = SorvanixSessionStorage::NewSessionId();
	RunPumped(Agent, Events, FString(),
		[&]()
		{
			// The FileExists check makes the copy happen only once, at the first pump that sees
			// the question. The read has ended by then, but the ask has not.
			if (!Events.Last(TEXT("question")).IsEmpty() && !FPaths::FileExists(SorvanixSessionStorage::GetSessionPath(Crashed)))
			{
				// The file as a crash during the second call would leave it.
				FString Text;
				ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *SorvanixSessionStorage::GetSessionPath(Agent.GetSessionId())));
				ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *SorvanixSessionStorage::GetSessionPath(Crashed)));
				Agent.Abort();
			}
		});

	// The copy holds the user message, the assistant's two calls, and one message of results. The
	// ask's result is filled in on load because the file had none for it.
	const TArray<TSharedPtr<FJsonValue>> Loaded = SorvanixSessionStorage::LoadMessages(Crashed);
	ASSERT_EQ(Loaded.Num(), 3);
	const TArray<TSharedPtr<FJsonValue>>& Answers = Loaded[2]->AsObject()->GetArrayField(TEXT("content"));
	ASSERT_EQ(Answers.Num(), 2);
	// Keyed by id so the check does not depend on the order the results come in.
	TMap<FString, TSharedPtr<FJsonObject>> ById;
	for (const TSharedPtr<FJsonValue>& Answer : Answers)
	{
		ById.Add(Answer->AsObject()->GetStringField(TEXT("tool_use_id")), Answer->AsObject());
	}
	ASSERT_TRUE(ById.Contains(TEXT("read")) && ById.Contains(TEXT("ask")));
	EXPECT_FALSE(IsErrorBlock(ById[TEXT("read")])) << "the read that ran is known";
	EXPECT_TRUE(ResultText(ById[TEXT("ask")]).Contains(TEXT("Not known to have run")));
}

TEST_F(ToolPhase, HandedInPlanEndsTheRunAfterTheTurnsCalls)
{
	ASSERT_TRUE(MockModels()->Script(Script({
		// The first reply enters plan mode. The second hands in the plan together with a read, and
		// no third reply is scripted.
		ToolReply({ Call("a", "enter_plan_mode", "{}") }),
		ToolReply({ Call("b", "exit_plan_mode", R"({"title":"Add health bar","plan":"1. Add a widget"})"), Call("c", "read_blueprint", ReadDemo) }),
	})));
	FSorvanixAgent Agent(ToolModule(), Fixture.MakeConfig());
	FEventRecorder Events;
	// The run returns the plan text, and the slug comes from the title, "Add health bar" giving
	// "add_health_bar".
	EXPECT_TEXT_EQ(RunPumped(Agent, Events), TEXT("1. Add a widget"));

	EXPECT_TEXT_EQ(Events.TypeSequence(), TEXT("session_start token_stats tool_call tool_result token_stats tool_call tool_result tool_call tool_result plan_ready done"));
	// Three steps for the three calls, and 240 tokens for two tool replies.
	EXPECT_TEXT_EQ(Events.Last(TEXT("done")), TEXT("{\"type\":\"done\",\"steps\":3,\"tokens\":240,\"status\":\"plan_ready\"}"));
	const TSharedPtr<FJsonObject> Ready = ParseObject(Events.Last(TEXT("plan_ready")));
	ASSERT_TRUE(Ready.IsValid());
	EXPECT_TEXT_EQ(Ready->GetStringField(TEXT("slug")), TEXT("add_health_bar"));
	const TArray<TSharedPtr<FJsonObject>> Entries = Fixture.Entries(Agent.GetSessionId());
	ASSERT_FALSE(Entries.IsEmpty());
	EXPECT_TEXT_EQ(Entries.Last()->GetStringField(TEXT("stop_reason")), TEXT("plan_ready"));
	// The read in the same reply ran, but the ready plan adds no note and makes no further request.
	EXPECT_EQ(RecordedRequests().Num(), 2);
	// One result entry per call, as each ended.
	EXPECT_EQ(Entries[Entries.Num() - 3]->GetArrayField(TEXT("results")).Num(), 1);
	// The second-to-last and third-to-last entries hold one result each, and the read's result is
	// the later one. The last entry ends the session with stop_reason plan_ready.
	EXPECT_EQ(Entries[Entries.Num() - 2]->GetArrayField(TEXT("results")).Num(), 1);
	EXPECT_TEXT_EQ(Entries[Entries.Num() - 2]->GetArrayField(TEXT("results"))[0]->AsObject()->GetStringField(TEXT("tool_use_id")), TEXT("c"));
}

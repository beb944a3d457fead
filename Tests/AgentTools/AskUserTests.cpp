// ask_user and its answer channel: the question event, answers by id, abort, time limit, no user.

#include "AgentToolsTestWorld.h"

#include "HAL/PlatformProcess.h"

#include <atomic>
#include <thread>

using namespace AgentToolsTest;

namespace
{
	// One question with two options, a valid payload for the tests that need ask_user to actually
	// ask.
	const TCHAR* const OneQuestion = TEXT(R"({"questions":[{"question":"Which door?","options":["Front","Back"]}]})");

	// The exact reply ask_user returns at once when interactive use is off.
	const FString NoUserResult = TEXT("{\"success\":true,\"answered\":false,\"user_available\":false,\"message\":\"No interactive user "
		"is available in this session. Proceed using your best judgment and state the assumptions you made.\"}");

	class AskUserTest : public ::testing::Test
	{
	protected:
		// With interactive use on, ask_user sends a question event and waits instead of returning
		// NoUserResult.
		void SetUp() override
		{
			Agent = MakeAgent();
			RecordEvents(*Agent, Events);
			Agent->SetInteractiveAllowed(true);
		}

		/** The question id of the one "question" event sent so far, or empty. */
		FString QuestionId() const
		{
			const TArray<FString> Jsons = Events->Jsons();
			FString Id;
			// An id is read only when exactly one event exists; with none or several it stays
			// empty, which AskWhile treats as not yet asked.
			if (Jsons.Num() == 1)
			{
				ParseObject(Jsons[0])->TryGetStringField(TEXT("question_id"), Id);
			}
			return Id;
		}

		/** Runs ask_user on a worker; Answerer runs on this thread once the question is out. */
		FString AskWhile(TFunction<void()> Answerer, const TCHAR* Args = OneQuestion)
		{
			FString Result;
			std::atomic<bool> bDone{false};
			// The tool blocks while it waits for an answer, so it runs on a worker while this
			// thread answers.
			std::thread Worker([&]()
				{
					Result = Execute(*Agent, TEXT("ask_user"), Args);
					bDone = true;
				});
			// This polls every millisecond until the question event appears. bDone also ends the
			// loop if the tool returns without asking.
			while (QuestionId().IsEmpty() && !bDone)
			{
				FPlatformProcess::Sleep(0.001f);
			}
			// Answerer runs even if no question was sent. join then waits for the tool to return
			// after the answer, the abort, or the time limit.
			Answerer();
			Worker.join();
			return Result;
		}

		TUniquePtr<FSorvanixAgent> Agent;
		// A fresh log per fixture, bound to the agent in SetUp.
		TSharedRef<FEventLog> Events = MakeShared<FEventLog>();
	};
}

TEST_F(AskUserTest, QuestionEventCarriesTheQuestionsAndAnUpperCaseId)
{
	AskWhile([&]() { EXPECT_TRUE(Agent->SubmitAnswer(QuestionId(), TEXT("Front"))); });
	ASSERT_TEXT_EQ(Events->Types(), TArray<FString>{TEXT("question")});
	const FString Id = QuestionId();
	// An id of 32 characters, each 0-9 or A-F, is upper-case hex.
	ASSERT_EQ(Id.Len(), 32);
	for (const TCHAR C : Id)
	{
		EXPECT_TRUE((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F')) << TCHAR_TO_UTF8(*Id);
	}
	EXPECT_TEXT_EQ(Events->Jsons()[0], FString::Printf(TEXT("{\"type\":\"question\",\"question_id\":\"%s\","
		"\"questions\":[{\"question\":\"Which door?\",\"options\":[\"Front\",\"Back\"]}]}"), *Id));
}

TEST_F(AskUserTest, AnswersReachTheModelAsObjectOrText)
{
	struct FCase
	{
		const TCHAR* Answer;
		const TCHAR* Result;
	};
	// An answer that parses as a JSON object is returned as an object. Anything else, including
	// empty text and the array "[1,2]", is returned as a string.
	const FCase Cases[] = {
		{TEXT(R"({"q":"a"})"), TEXT(R"({"success":true,"answered":true,"answers":{"q":"a"}})")},
		{TEXT("yes"), TEXT(R"({"success":true,"answered":true,"answers":"yes"})")},
		{TEXT(""), TEXT(R"({"success":true,"answered":true,"answers":""})")},
		{TEXT("[1,2]"), TEXT(R"({"success":true,"answered":true,"answers":"[1,2]"})")},
	};
	for (const FCase& Case : Cases)
	{
		// A new log per case, because after a second question QuestionId would see two events and
		// return empty.
		Events = MakeShared<FEventLog>();
		RecordEvents(*Agent, Events);
		// The page may send the id back in lower case.
		const FString Result = AskWhile([&]() { EXPECT_TRUE(Agent->SubmitAnswer(QuestionId().ToLower(), Case.Answer)); });
		EXPECT_TEXT_EQ(Result, FString(Case.Result)) << TCHAR_TO_UTF8(Case.Answer);
	}
}

TEST_F(AskUserTest, AnswersForNoPendingQuestionAreRefused)
{
	// With no question pending, both an empty id and a well-formed 32-character id are refused.
	EXPECT_FALSE(Agent->SubmitAnswer(TEXT(""), TEXT("x")));
	EXPECT_FALSE(Agent->SubmitAnswer(TEXT("0123456789ABCDEF0123456789ABCDEF"), TEXT("x")));

	FString Stale;
	const FString Result = AskWhile([&]()
		{
			Stale = QuestionId();
			// While the question waits, a 31-character prefix and an empty id are refused, and the
			// question stays open for the full id.
			EXPECT_FALSE(Agent->SubmitAnswer(Stale.Left(31), TEXT("wrong")));
			EXPECT_FALSE(Agent->SubmitAnswer(TEXT(""), TEXT("wrong")));
			EXPECT_TRUE(Agent->SubmitAnswer(Stale, TEXT("right")));
		});
	EXPECT_TEXT_EQ(Result, TEXT(R"({"success":true,"answered":true,"answers":"right"})"));
	// Once the tool has returned its question is gone.
	EXPECT_FALSE(Agent->SubmitAnswer(Stale, TEXT("late")));
}

TEST_F(AskUserTest, AbortEndsTheWaitWithAnError)
{
	// Abort ends the wait with an ABORTED error; ResetAbortAfterRun then clears the abort state
	// again.
	const FString Result = AskWhile([&]() { Agent->Abort(); });
	EXPECT_TEXT_EQ(Result, TEXT("<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"ABORTED\","
		"\"message\":\"The run was aborted while waiting for the user's answer.\"}}</tool_use_error>"));
	Agent->ResetAbortAfterRun();
}

TEST_F(AskUserTest, NoAnswerInTimeLetsTheModelGoOn)
{
	// A limit of 0.05 seconds ends the wait on its own, so the tool can run on this thread with no
	// answerer.
	FSorvanixAgentTestAccess::SetAskUserTimeLimit(*Agent, 0.05);
	const FString Result = Execute(*Agent, TEXT("ask_user"), OneQuestion);
	EXPECT_TEXT_EQ(Result, TEXT("{\"success\":true,\"answered\":false,\"message\":\"The user did not answer in time. "
		"Proceed using your best judgment and state the assumptions you made.\"}"));
	// The question event was still sent once before time ran out, and its id is refused
	// afterwards.
	EXPECT_EQ(Events->Types().Num(), 1);
	EXPECT_FALSE(Agent->SubmitAnswer(QuestionId(), TEXT("late")));
}

TEST_F(AskUserTest, WithoutAUserTheAnswerComesAtOnceAndNothingIsAsked)
{
	// With interactive use off, the no-user reply comes even for an upper-case tool name and a
	// question that is a number, and no event is sent.
	Agent->SetInteractiveAllowed(false);
	EXPECT_TEXT_EQ(Execute(*Agent, TEXT("ask_user"), OneQuestion), NoUserResult);
	EXPECT_TEXT_EQ(Execute(*Agent, TEXT("ASK_USER"), TEXT(R"({"questions":[42]})")), NoUserResult);
	EXPECT_EQ(Events->Types().Num(), 0);
}

TEST_F(AskUserTest, QuestionsMustBeANonEmptyArray)
{
	const FString Expected = TEXT("<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"QUESTIONS_REQUIRED\",\"message\":"
		"\"ask_user requires a non-empty 'questions' array, each with a 'question' and 2-4 'options'.\"}}</tool_use_error>");
	// These are no arguments object, an empty object, an empty array, a string, and a single
	// object instead of an array. Each one gives the same wrapped QUESTIONS_REQUIRED error and
	// sends no event.
	for (const TCHAR* Args : {TEXT("null"), TEXT("{}"), TEXT(R"({"questions":[]})"), TEXT(R"({"questions":"Which door?"})"),
			TEXT(R"({"questions":{"question":"Which door?"}})")})
	{
		EXPECT_TEXT_EQ(Execute(*Agent, TEXT("ask_user"), Args), Expected) << TCHAR_TO_UTF8(Args);
	}
	EXPECT_EQ(Events->Types().Num(), 0);
}

#include "TelemetryTestSupport.h"

using namespace TelemetryTest;
using namespace SorvanixTelemetry;

namespace
{
	/** Telemetry initialised, signed in and consented, so that every report arrives at the service. */
	class RunReportTest : public FTelemetryTest
	{
	protected:
		void SetUp() override
		{
			FTelemetryTest::SetUp();
			SignIn();
			UpdateConsent(true);
			Initialize();
		}

		/** The "data" of the last report that arrived on Path. */
		TSharedPtr<FJsonObject> LastData(const char* Path)
		{
			Settle();
			const std::vector<std::string> Bodies = Arrived(Path);
			if (Bodies.empty())
			{
				ADD_FAILURE() << "nothing arrived on " << Path;
				return MakeShared<FJsonObject>();
			}
			const TSharedPtr<FJsonObject> Envelope = ParseObject(Bodies.back());
			return Envelope.IsValid() ? Envelope->GetObjectField(TEXT("data")) : MakeShared<FJsonObject>();
		}
	};

	TEST_F(RunReportTest, PromptAndErrorTextsAreScrubbedThenCut)
	{
		const FString Home = FPlatformProcess::UserHomeDir();
		struct FCutCase
		{
			FString Text;
			int32 Limit;
			FString Expected;
		};
		const FString HomePath = Home + TEXT("/secret.txt ");
		const FCutCase Prompts[] = {
			{FString::ChrN(4001, TEXT('p')), 4000, FString::ChrN(4000, TEXT('p'))},
			{FString::ChrN(4000, TEXT('p')), 4000, FString::ChrN(4000, TEXT('p'))},
			{HomePath + FString::ChrN(4000, TEXT('p')), 4000, (TEXT("<Home>//secret.txt ") + FString::ChrN(4000, TEXT('p'))).Left(4000)},
		};
		for (const FCutCase& Case : Prompts)
		{
			FRunStartPayload Start;
			Start.InitialPrompt = Case.Text;
			ReportRunStarted(Start);
			EXPECT_TEXT_EQ(LastData("/api/v1/telemetry/runs/start")->GetStringField(TEXT("initial_prompt")), Case.Expected);
		}

		FRunEndPayload End;
		End.ErrorMessage = HomePath + FString::ChrN(3000, TEXT('e'));
		ReportRunEnded(End);
		EXPECT_TEXT_EQ(LastData("/api/v1/telemetry/runs/end")->GetStringField(TEXT("error_message")),
			(TEXT("<Home>//secret.txt ") + FString::ChrN(3000, TEXT('e'))).Left(2000));

		ReportToolCall(TEXT("r"), TEXT("read_source"), false, 10, 1, HomePath + FString::ChrN(3000, TEXT('t')));
		const TSharedPtr<FJsonObject> Payload = LastData("/api/v1/telemetry/events")->GetObjectField(TEXT("payload"));
		EXPECT_TEXT_EQ(Payload->GetStringField(TEXT("error")), (TEXT("<Home>//secret.txt ") + FString::ChrN(3000, TEXT('t'))).Left(2000));
		EXPECT_FALSE(Payload->GetBoolField(TEXT("success")));
	}

	TEST_F(RunReportTest, EmptyFieldsLeaveTheirMembersOut)
	{
		ReportRunEnded(FRunEndPayload());
		const TSharedPtr<FJsonObject> End = LastData("/api/v1/telemetry/runs/end");
		EXPECT_FALSE(End->HasField(TEXT("error_message")));
		EXPECT_TEXT_EQ(End->GetStringField(TEXT("ended_at")), FDateTime(0).ToIso8601());
		EXPECT_EQ(End->GetNumberField(TEXT("cost_usd")), 0.0);

		ReportRunMessage(FRunMessagePayload());
		const TSharedPtr<FJsonObject> Message = LastData("/api/v1/telemetry/runs/message");
		EXPECT_FALSE(Message->HasField(TEXT("model")));
		EXPECT_FALSE(Message->HasField(TEXT("content")));

		ReportToolCall(TEXT("r"), TEXT("read_logs"), true, 5, 2, FString());
		EXPECT_FALSE(LastData("/api/v1/telemetry/events")->GetObjectField(TEXT("payload"))->HasField(TEXT("error")));
	}

	// The message content is the conversation itself: each of its string leaves is scrubbed, wherever it sits.
	TEST_F(RunReportTest, MessageContentLeavesAreScrubbed)
	{
		const FString Project = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
		TSharedPtr<FJsonObject> Block = MakeShared<FJsonObject>();
		Block->SetStringField(TEXT("text"), Project + TEXT("Content/Hero.uasset"));
		// The answer names the folder itself, with no separator after it.
		TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
		Answer->SetStringField(TEXT("text"), TEXT("the project at ") + Project.LeftChop(1) + TEXT("."));
		TSharedPtr<FJsonObject> Content = MakeShared<FJsonObject>();
		Content->SetArrayField(TEXT("blocks"), {MakeShared<FJsonValueObject>(Block), MakeShared<FJsonValueObject>(Answer)});
		FRunMessagePayload Message;
		Message.Content = MakeShared<FJsonValueObject>(Content);
		ReportRunMessage(Message);
		const TSharedPtr<FJsonObject> Sent = LastData("/api/v1/telemetry/runs/message")->GetObjectField(TEXT("content"));
		EXPECT_TEXT_EQ(Sent->GetArrayField(TEXT("blocks"))[0]->AsObject()->GetStringField(TEXT("text")), FString(TEXT("<ProjectDir>/Content/Hero.uasset")));
		EXPECT_TEXT_EQ(Sent->GetArrayField(TEXT("blocks"))[1]->AsObject()->GetStringField(TEXT("text")), FString(TEXT("the project at <ProjectDir>.")));
	}

	TEST(ProjectNameHashTest, ProjNameIsAHashOfTheExactName)
	{
		EXPECT_TEXT_EQ(HashProjectName(FString()), FString());
		// SHA-1 of "abc".
		EXPECT_TEXT_EQ(HashProjectName(TEXT("abc")), FString(TEXT("proj_a9993e364706816aba3e25717850c26c9cd0d89d")));
		const FString Upper = HashProjectName(TEXT("ABC"));
		EXPECT_EQ(Upper.Len(), 45);
		EXPECT_FALSE(Upper.Equals(HashProjectName(TEXT("abc")), ESearchCase::CaseSensitive));
	}
}

#include "TelemetryTestSupport.h"

#include "BugReport/SSorvanixBugReportDialog.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTestDriver.h"
#include "Agent/SorvanixSessionStorage.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "SorvanTestConversations.h"
#include "SorvanTestKeySpellings.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

using namespace TelemetryTest;

namespace
{
	const FString Session = TEXT("01234567-89ab-cdef-0123-456789abcdef");

	/** A bug-report dialog on the headless Slate tree, the fake maker's service as backend. */
	class BugReportTest : public FTelemetryTest
	{
	protected:
		void SetUp() override
		{
			FTelemetryTest::SetUp();
			if (!FSlateApplication::IsInitialized())
			{
				FSlateApplication::Create();
			}
		}

		void TearDown() override
		{
			for (const TSharedRef<SWindow>& Open : TArray<TSharedRef<SWindow>>(FSlateApplication::Get().GetTopLevelWindows()))
			{
				FSlateApplication::Get().DestroyWindowImmediately(Open);
			}
			Window.Reset();
			FTelemetryTest::TearDown();
		}

		void Open(const FString& SessionId)
		{
			Window = SSorvanixBugReportDialog::Open(SessionId);
			Dialog = SlateTesting::FindWidget<SSorvanixBugReportDialog>(Window.ToSharedRef());
			ASSERT_TRUE(Dialog.IsValid());
		}

		void Type(const FString& Text) { SlateTesting::FindWidget<SMultiLineEditableTextBox>(Window.ToSharedRef())->SimulateTextEntry(FText::FromString(Text)); }
		void Click(const TCHAR* Label) { SlateTesting::FindButtonByText(Window.ToSharedRef(), Label)->SimulateClick(); }

		/** The text block showing Text, or null. */
		TSharedPtr<STextBlock> Shown(const FString& Text) const
		{
			for (const TSharedRef<STextBlock>& Block : SlateTesting::FindAllWidgets<STextBlock>(Window.ToSharedRef()))
			{
				if (Block->GetText().ToString().Equals(Text, ESearchCase::CaseSensitive) && Block->GetVisibility() != EVisibility::Collapsed)
				{
					return Block;
				}
			}
			return nullptr;
		}

		/** Submits Text and waits until the dialog has left its submitting state. */
		void Submit(const FString& Text)
		{
			Type(Text);
			Click(TEXT("Submit"));
			EXPECT_TRUE(SorvanTestGameThread::PumpUntil([this]() { return !Dialog->IsSubmitting(); }, 40.0));
		}

		static void WriteConversation(int32 Entries, int32 Chars)
		{
			for (int32 Index = 0; Index < Entries; ++Index)
			{
				TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
				Entry->SetStringField(TEXT("type"), TEXT("user"));
				Entry->SetNumberField(TEXT("index"), Index);
				Entry->SetStringField(TEXT("text"), FString::ChrN(Chars, TEXT('x')));
				SorvanixSessionStorage::AppendEntry(Session, Entry);
			}
		}

		static bool IsRed(const TSharedPtr<STextBlock>& Block)
		{
			return Block->GetColorAndOpacity().GetSpecifiedColor() == FSlateColor(FLinearColor(0.95f, 0.4f, 0.4f, 1.0f)).GetSpecifiedColor();
		}

		TSharedPtr<SWindow> Window;
		TSharedPtr<SSorvanixBugReportDialog> Dialog;
	};

	TEST_F(BugReportTest, DescriptionChecksAndTheSignInRequirement)
	{
		const struct
		{
			const char* Name;
			FString Text;
			const TCHAR* Status;
		} Cases[] = {
			{"blank", TEXT("  \r\n\t "), TEXT("Please enter a description.")},
			{"too long", FString::ChrN(10001, TEXT('d')), TEXT("Description is too long (10001 / 10000). Please shorten.")},
			{"at the limit, not signed in", FString::ChrN(10000, TEXT('d')), TEXT("You must be signed in to submit a bug report.")},
		};
		Open(Session);
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			Submit(Case.Text);
			const TSharedPtr<STextBlock> Status = Shown(Case.Status);
			ASSERT_TRUE(Status.IsValid());
			EXPECT_TRUE(IsRed(Status));
			EXPECT_TRUE(SlateTesting::FindButtonByText(Window.ToSharedRef(), TEXT("Submit"))->IsEnabled());
		}
		EXPECT_TRUE(Shown(TEXT("10000 / 10000")).IsValid());
		Type(FString::ChrN(10001, TEXT('d')));
		ASSERT_TRUE(Shown(TEXT("10001 / 10000")).IsValid());
		EXPECT_TRUE(IsRed(Shown(TEXT("10001 / 10000"))));
		EXPECT_EQ(CountOf(AllBodies(), "/api/v1/bugs/report"), 0u);
	}

	TEST_F(BugReportTest, AttachmentKeepsTheNewestEntriesWithinItsLimitMarkerIncluded)
	{
		EXPECT_EQ(SSorvanixBugReportDialog::BuildTelemetryAttachment(Session, 1000).Num(), 0);
		WriteConversation(100, 100);
		const TArray<TSharedPtr<FJsonValue>> Whole = SSorvanixBugReportDialog::BuildTelemetryAttachment(Session, SSorvanixBugReportDialog::AttachmentLimit);
		ASSERT_EQ(Whole.Num(), 100);
		FString WholeText;
		FJsonSerializer::Serialize(Whole, TJsonWriterFactory<TCHAR>::Create(&WholeText));
		const int32 EntryChars = WholeText.Len() / 100;

		const struct
		{
			int32 Limit;
			int32 Dropped;
		} Cases[] = {
			{EntryChars * 60, 64},
			// 36 entries alone would fit, but not with the marker: another chunk goes.
			{EntryChars * 36 + 10, 96},
			{EntryChars / 2, 100},
		};
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(Case.Limit);
			const TArray<TSharedPtr<FJsonValue>> Cut = SSorvanixBugReportDialog::BuildTelemetryAttachment(Session, Case.Limit);
			ASSERT_EQ(Cut.Num(), 100 - Case.Dropped + 1);
			EXPECT_EQ(Cut.Last()->AsObject()->GetNumberField(TEXT("dropped_count")), Case.Dropped);
			EXPECT_TRUE(Cut.Last()->AsObject()->GetBoolField(TEXT("_truncated")));
			if (Case.Dropped < 100)
			{
				EXPECT_EQ(Cut[0]->AsObject()->GetNumberField(TEXT("index")), Case.Dropped);
				FString Text;
				FJsonSerializer::Serialize(Cut, TJsonWriterFactory<TCHAR>::Create(&Text));
				EXPECT_LE(Text.Len(), Case.Limit);
			}
		}
	}

	// A conversation too large to read is not attached: the report and the preview say why.
	TEST_F(BugReportTest, AConversationTooLargeToReadIsNotAttachedAndThePreviewSaysWhy)
	{
		ASSERT_TRUE(SorvanTestConversations::WriteTooLargeConversation(ToUtf8(SorvanixSessionStorage::GetSessionPath(Session))));
		const FString TooLarge = FromUtf8(SorvanTestConversations::TooLargeProblem);
		const TArray<TSharedPtr<FJsonValue>> Attached = SSorvanixBugReportDialog::BuildTelemetryAttachment(Session, SSorvanixBugReportDialog::AttachmentLimit);
		ASSERT_EQ(Attached.Num(), 1);
		EXPECT_TEXT_EQ(Attached[0]->AsObject()->GetStringField(TEXT("_unreadable")), TooLarge);
		Open(Session);
		SlateTesting::FindWidget<SCheckBox>(Window.ToSharedRef())->SimulateClick();
		EXPECT_TRUE(SorvanTestGameThread::PumpUntil([this, &TooLarge]() { return SlateTesting::DumpTree(Window.ToSharedRef()).Contains(TEXT("Not attached: ") + TooLarge); }, 40.0))
			<< ToUtf8(SlateTesting::DumpTree(Window.ToSharedRef()));
	}

	TEST_F(BugReportTest, RepliesAndNoNetwork)
	{
		SignIn();
		const struct
		{
			const char* Name;
			const char* Script;
			const TCHAR* Status;
			bool bError;
		} Cases[] = {
			{"201", R"({"path":"/api/v1/bugs/report","status":201,"body":{"id":"b1"}})", TEXT("Reported. Thank you!"), false},
			{"400 with a reason", R"({"path":"/api/v1/bugs/report","status":400,"body":{"error":"description rejected"}})", TEXT("Failed: description rejected"), true},
			{"500 with HTML", R"({"path":"/api/v1/bugs/report","status":500,"raw":"<html>oops</html>"})", TEXT("Failed: HTTP 500"), true},
			{"404 with an empty reason", R"({"path":"/api/v1/bugs/report","status":404,"body":{"error":""}})", TEXT("Failed: HTTP 404"), true},
		};
		for (const auto& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			Open(FString());
			ASSERT_TRUE(Service->Script(std::string("[") + Case.Script + "]"));
			Submit(TEXT("It broke."));
			const TSharedPtr<STextBlock> Status = Shown(Case.Status);
			ASSERT_TRUE(Status.IsValid()) << ToUtf8(SlateTesting::DumpTree(Window.ToSharedRef()));
			EXPECT_EQ(IsRed(Status), Case.bError);
		}
		Env.Set("SORVAN_BACKEND_URL", "http://127.0.0.1:" + std::to_string(FindFreePort()));
		SignIn();
		Open(FString());
		Submit(TEXT("It broke."));
		EXPECT_TRUE(Shown(TEXT("Failed: network error. Please try again.")).IsValid()) << ToUtf8(SlateTesting::DumpTree(Window.ToSharedRef()));
	}

	// In-process, as a user drives it: the conversation is attached and arrives with the session id.
	TEST_F(BugReportTest, AReportWithTheConversationArrives)
	{
		SignIn();
		WriteConversation(2, 10);
		// The conversation and the description name the user's files; the report leaves with them scrubbed.
		TSharedPtr<FJsonObject> Named = MakeShared<FJsonObject>();
		Named->SetStringField(TEXT("type"), TEXT("user"));
		const FString ProjectFolder = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()).LeftChop(1);
		Named->SetStringField(TEXT("text"), TEXT("look at ") + Home + TEXT("/Work/Secret/BP_Door.uasset in ") + ProjectFolder);
		SorvanixSessionStorage::AppendEntry(Session, Named);
		Open(Session);
		SlateTesting::FindWidget<SCheckBox>(Window.ToSharedRef())->SimulateClick();
		// The conversation is read off the game thread; the preview follows.
		EXPECT_TRUE(SorvanTestGameThread::PumpUntil([this]() { return SlateTesting::DumpTree(Window.ToSharedRef()).Contains(TEXT("3 entries, ~")); }, 40.0));
		Submit(TEXT("  Steps: open, click.  ") + Home + TEXT("/Work/notes.txt"));
		EXPECT_TRUE(Shown(TEXT("Reported. Thank you!")).IsValid());

		const std::vector<std::string> Reports = Arrived("/api/v1/bugs/report");
		ASSERT_EQ(Reports.size(), 1u);
		const TSharedPtr<FJsonObject> Body = ParseObject(Reports[0]);
		ASSERT_TRUE(Body.IsValid());
		EXPECT_TEXT_EQ(Body->GetStringField(TEXT("os")), FString(TEXT("linux")));
		const TSharedPtr<FJsonObject> Data = Body->GetObjectField(TEXT("data"));
		EXPECT_TEXT_EQ(Data->GetStringField(TEXT("description")), FString(TEXT("  Steps: open, click.  <Home>//Work/notes.txt")));
		EXPECT_EQ(Reports[0].find("shell-"), std::string::npos) << Reports[0];
		EXPECT_NE(Reports[0].find("<Home>//Work/Secret/BP_Door.uasset in <ProjectDir>"), std::string::npos) << Reports[0];
		EXPECT_EQ(Reports[0].find(TCHAR_TO_UTF8(*ProjectFolder)), std::string::npos) << Reports[0];
		EXPECT_TEXT_EQ(Data->GetStringField(TEXT("session_id")), Session);
		EXPECT_EQ(Data->GetArrayField(TEXT("telemetry")).Num(), 3);
	}

	// A description that spells a remembered key broken up (hex with blanks, base64 wrapped with an
	// indent) and a conversation that splits it between two entries reach the maker's service with no
	// run of sixteen characters of any of them.
	TEST_F(BugReportTest, AReportHoldsNoPieceOfAKey)
	{
		using namespace SorvanTestKeySpellings;
		const std::string Key = "sk-ant-api03-Bug7Rep8Ort9Key0Lw8Rt2Vb6Nc4Md0Pf7Gh3Jk5Ls1Qa9We8";
		SorvanixSecretScrub::RememberSecret(UTF8_TO_TCHAR(Key.c_str()));
		SignIn();
		for (const std::string& Part : {"my key begins " + Key.substr(0, 30), Key.substr(30) + " and ends"})
		{
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("type"), TEXT("user"));
			Entry->SetStringField(TEXT("text"), UTF8_TO_TCHAR(Part.c_str()));
			SorvanixSessionStorage::AppendEntry(Session, Entry);
		}
		Open(Session);
		SlateTesting::FindWidget<SCheckBox>(Window.ToSharedRef())->SimulateClick();
		EXPECT_TRUE(SorvanTestGameThread::PumpUntil([this]() { return SlateTesting::DumpTree(Window.ToSharedRef()).Contains(TEXT("2 entries, ~")); }, 40.0));
		const std::string Hex = EachByte(Key, "%02x ");
		const std::string Base = Base64(Key, false, true);
		Submit(UTF8_TO_TCHAR(("Hex: " + Hex + "\nBase64:\n  " + Wrapped(Base, 16, "\n  ") + "\nThat is all.").c_str()));
		EXPECT_TRUE(Shown(TEXT("Reported. Thank you!")).IsValid());

		const std::vector<std::string> Reports = Arrived("/api/v1/bugs/report");
		ASSERT_EQ(Reports.size(), 1u);
		EXPECT_NE(Reports[0].find("That is all."), std::string::npos) << Reports[0];
		EXPECT_NE(Reports[0].find("my key begins "), std::string::npos) << Reports[0];
		for (const std::string& Spelling : {Key, Hex, Base})
		{
			for (size_t At = 0; At + 16 <= Spelling.size(); ++At)
			{
				EXPECT_EQ(Reports[0].find(Spelling.substr(At, 16)), std::string::npos) << Spelling.substr(At, 16) << "\n" << Reports[0];
			}
		}
	}
}

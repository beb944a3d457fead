/*
 * Shared fixture for the telemetry tests, built on the module shell fixture. It uses the fake
 * maker service as backend, places the project directory inside the scratch home, and resets
 * consent, preferences and the log capture window. Tests sign in through the service's control
 * endpoint, call Settle to let HTTP requests finish, and then read what arrived from the service's
 * request log or from the local telemetry record. TearDown shuts telemetry down and settles before
 * it restores the project directory.
 */
#pragma once

#include "ModuleShellTestSupport.h"

#include "Account/SorvanixAuth.h"
#include "Dom/JsonObject.h"
#include "HttpModule.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SorvanTestFakeMaker.h"
#include "Telemetry/SorvanixTelemetry.h"

#include <filesystem>
#include <vector>

namespace TelemetryTest
{
	using namespace ModuleShellTest;

	/* Parses UTF-8 JSON text. When the text is not a JSON object the pointer stays invalid, which
	   callers check with IsValid. */
	inline TSharedPtr<FJsonObject> ParseObject(const std::string& Text)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FromUtf8(Text)), Object);
		return Object;
	}

	/** A scratch home and project, the fake maker's service as backend, and telemetry shut down afterwards. */
	class FTelemetryTest : public FModuleShellTest
	{
	protected:
		void SetUp() override
		{
			FModuleShellTest::SetUp();
			Service = UseFakeMakerBackend();
			ASSERT_NE(Service, nullptr);
			/* Clears the variable so that the environment cannot turn telemetry off for these
			   tests. */
			Env.Set("SORVAN_TELEMETRY_DISABLE", std::nullopt);
			OldProjectDir = FPaths::ProjectDir();
			/* The project sits under the scratch home, so its path also begins with the home path,
			   and both must be scrubbed. */
			ProjectNative = HomeNative + "/Project/";
			std::filesystem::create_directories(ProjectNative);
			FPaths::SetProjectDir(FromUtf8(ProjectNative));
			SorvanixTelemetry::ResetConsentAndPrefsForTesting();
			SorvanixTelemetry::ResetLogCaptureWindowForTesting();
		}

		void TearDown() override
		{
			/* Shuts down and settles before consent is reset, so that pending sends finish while
			   this test's backend still exists. */
			SorvanixTelemetry::Shutdown();
			Settle();
			SorvanixTelemetry::ResetConsentAndPrefsForTesting();
			FPaths::SetProjectDir(OldProjectDir);
			FModuleShellTest::TearDown();
		}

		/** A session the service knows, stored as the current backend's session. */
		void SignIn()
		{
			int Status = 0;
			/* Asks the fake service to create a session and keeps the token from its reply. */
			const TSharedPtr<FJsonObject> Reply = ParseObject(Service->Post("/__control/session", "{\"email\":\"dev@example.invalid\"}", "application/json", &Status));
			ASSERT_TRUE(Reply.IsValid());
			ASSERT_TRUE(SorvanixAuth::SaveSession({Reply->GetStringField(TEXT("token")), TEXT("mid")}));
		}

		/** Runs the game thread until every request started so far has been answered. */
		static void Settle()
		{
			/* First runs queued game-thread work so that requests queued there get started. It
			   then waits until no HTTP request is in flight, and finally runs the callbacks that
			   those answers queued. */
			FGameThread::ProcessPending();
			EXPECT_TRUE(SorvanTestGameThread::PumpUntil([]() { return FHttpModule::Get().GetNumRequestsInFlight() == 0; }));
			FGameThread::ProcessPending();
		}

		/** The bodies the service received on Path, in arrival order. */
		std::vector<std::string> Arrived(const char* Path) const
		{
			std::vector<std::string> Bodies;
			const TSharedPtr<FJsonObject> Log = ParseObject(Service->RequestLog());
			/* A log that cannot be parsed yields no bodies instead of a failure. */
			if (!Log.IsValid())
			{
				return Bodies;
			}
			for (const TSharedPtr<FJsonValue>& Request : Log->GetArrayField(TEXT("requests")))
			{
				if (Request->AsObject()->GetStringField(TEXT("path")) == FString(UTF8_TO_TCHAR(Path)))
				{
					Bodies.push_back(ToUtf8(Request->AsObject()->GetStringField(TEXT("body"))));
				}
			}
			return Bodies;
		}

		/** Every body the service recorded, on any path. */
		std::string AllBodies() const { return Service->RequestLog(); }

		/* The raw bytes of the local telemetry log file. */
		std::string LocalRecord() const { return ReadFileBytes(ToUtf8(SorvanixTelemetry::GetLocalLogPath())); }

		/* Counts matches that do not overlap, since each search resumes after the previous match:
		   "aa" in "aaa" counts 1. */
		static size_t CountOf(const std::string& Text, const std::string& Piece)
		{
			size_t Count = 0;
			for (size_t At = Text.find(Piece); At != std::string::npos; At = Text.find(Piece, At + Piece.size()))
			{
				++Count;
			}
			return Count;
		}

		FSorvanFakeMaker* Service = nullptr;
		std::string ProjectNative;
		FString OldProjectDir;
	};
}

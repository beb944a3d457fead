#include "ReadingTestWorld.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformMisc.h"
#include "SorvanixReadBlueprint.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SorvanixServerAuth.h"
#include "SorvanTestEnvironment.h"
#include "SorvanTestGameThread.h"
#include "SorvanTestNet.h"
#include "SorvanTestTempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ReadingTest;

namespace
{
	using SorvanTestNet::FindFreePort;

	const char* const TestToken = "reading-test-token";

	/** The module's HTTP server on a free port with a known token, for the fixture's lifetime. */
	class FReadingServer
	{
	public:
		FReadingServer()
			: Home("reading-home")
		{
			EnsureWorld();
			if (Home.IsValid())
			{
				Env.Set("HOME", Home.Native);
			}
			Env.Set("SORVANIX_SERVER_TOKEN", TestToken);
			Port = FindFreePort();
			Env.Set("SORVANIX_PORT", std::to_string(Port));
			SorvanixServerAuth::ResetForTesting();
			SorvanixServerAuth::Initialize();
			Module.StartHttpServer();
		}

		~FReadingServer()
		{
			Module.StopHttpServer();
			SorvanixServerAuth::ResetForTesting();
		}

		/** Status and body of a POST to Path, with the token unless told otherwise; status 0 when nothing came back. */
		std::pair<int, std::string> Post(const char* Path, const std::string& Body, bool bWithToken = true)
		{
			std::pair<int, std::string> Result(0, std::string());
			SorvanTestGameThread::RunWhilePumping([&]()
				{
					httplib::Client Http("127.0.0.1", Port);
					httplib::Headers Headers;
					if (bWithToken)
					{
						Headers.emplace("X-Sorvan-Token", TestToken);
					}
					if (const httplib::Result Reply = Http.Post(Path, Headers, Body, "application/json"))
					{
						Result = {Reply->status, Reply->body};
					}
				});
			return Result;
		}

		// Declared first so that they outlive the server.
		const FSorvanScopedTempDir Home;
		FScopedEnvironment Env;
		FSorvanixModule Module;
		int Port = 0;
	};

	/** The envelope of a reply text, also one the in-process call wrapped as a tool error. */
	TSharedPtr<FJsonObject> ParseEnvelope(FString Text)
	{
		Text.RemoveFromStart(TEXT("<tool_use_error>"), ESearchCase::CaseSensitive);
		Text.RemoveFromEnd(TEXT("</tool_use_error>"), ESearchCase::CaseSensitive);
		TSharedPtr<FJsonObject> Envelope;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Envelope);
		return Envelope;
	}

	/** The found graph's name, or the error message; what a describe reply says about its "graph". */
	FString GraphOutcome(const TSharedPtr<FJsonObject>& Envelope)
	{
		if (!Envelope.IsValid())
		{
			return TEXT("(no envelope)");
		}
		const TSharedPtr<FJsonObject>* Part = nullptr;
		if (Envelope->TryGetObjectField(TEXT("data"), Part))
		{
			return TEXT("graph ") + (*Part)->GetStringField(TEXT("graph"));
		}
		if (Envelope->TryGetObjectField(TEXT("error"), Part))
		{
			return (*Part)->GetStringField(TEXT("error_code")) + TEXT(": ") + (*Part)->GetStringField(TEXT("message"));
		}
		return TEXT("(neither data nor error)");
	}
}

TEST(BlueprintReadingRoutes, DescribeGraphAnswersOverHttpWithTheToken)
{
	FReadingServer Server;
	ASSERT_TRUE(Server.Module.bServerRunning);
	const std::string Body = R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"ApplyDamage"})";
	const std::pair<int, std::string> Good = Server.Post("/api/v1/describe_graph", Body);
	const std::pair<int, std::string> NoToken = Server.Post("/api/v1/export_t3d", Body, false);

	EXPECT_EQ(Good.first, 200);
	EXPECT_EQ(Good.second.rfind("{\r\n\t\"success\": true,", 0), 0u) << Good.second;
	EXPECT_NE(Good.second.find("## BP_DemoActor / ApplyDamage"), std::string::npos);
	EXPECT_EQ(NoToken.first, 401);
}

// "graph" is read by the engine's typed reader on both paths: a number or a boolean as its text, null,
// an array or an object as no graph (the default one).
TEST(BlueprintReadingRoutes, GraphOfAnyJsonTypeReadsAlikeInProcessAndOverHttp)
{
	const TPair<const char*, const TCHAR*> Cases[] = {
		{R"("ApplyDamage")", TEXT("graph ApplyDamage")},
		{"7", TEXT("GRAPH_NOT_FOUND: Graph not found: 7")},
		{"true", TEXT("GRAPH_NOT_FOUND: Graph not found: true")},
		{"null", TEXT("graph EventGraph")},
		{R"(["ApplyDamage"])", TEXT("graph EventGraph")},
		{R"({"name":"ApplyDamage"})", TEXT("graph EventGraph")},
	};
	FReadingServer Server;
	ASSERT_TRUE(Server.Module.bServerRunning);
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Key);
		const std::string Body = std::string(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":)") + Case.Key + "}";
		const std::pair<int, std::string> Http = Server.Post("/api/v1/describe_graph", Body);
		EXPECT_TEXT_EQ(GraphOutcome(ParseEnvelope(FString(UTF8_TO_TCHAR(Http.second.c_str())))), Case.Value);

		TSharedPtr<FJsonObject> Args;
		ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(UTF8_TO_TCHAR(Body.c_str()))), Args));
		EXPECT_TEXT_EQ(GraphOutcome(ParseEnvelope(SorvanixReadBlueprint::Run(Server.Module, Args))), Case.Value);
	}
}

// The agent's tool picks the handler by mode and passes on only what that handler reads.
TEST(BlueprintReadingRoutes, ReadBlueprintDispatchesByMode)
{
	EnsureWorld();
	FSorvanixModule Module;
	const auto Run = [&](const FString& Json)
	{
		TSharedPtr<FJsonObject> Args;
		FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Json), Args);
		return SorvanixReadBlueprint::Run(Module, Args);
	};
	EXPECT_TEXT_CONTAINS(Run(TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor"})")), TEXT("## BP_DemoActor / EventGraph"));
	EXPECT_TEXT_CONTAINS(Run(TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","mode":"OverView","graph":"Nope"})")), TEXT("## BP_DemoActor Overview"));
	const FString T3D = Run(TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","mode":"T3D","strip":false,"offset":0,"limit":2})"));
	EXPECT_TEXT_CONTAINS(T3D, TEXT("\"returned_nodes\": 2"));
	EXPECT_FALSE(T3D.Contains(TEXT("PinType.bIsWeakPointer=False"))) << "the agent always reads stripped text";
	const FString Unknown = Run(TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","mode":"weird","graph":"Nope"})"));
	EXPECT_TRUE(Unknown.StartsWith(TEXT("<tool_use_error>"), ESearchCase::CaseSensitive));
	EXPECT_TEXT_CONTAINS(Unknown, TEXT("Graph not found: Nope"));
}

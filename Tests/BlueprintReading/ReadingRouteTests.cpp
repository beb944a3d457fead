#include "ReadingTestWorld.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformMisc.h"
#include "Reading/SorvanixReadBlueprint.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Shell/SorvanixServerAuth.h"
#include "SorvanTestEnvironment.h"
#include "SorvanTestGameThread.h"
#include "SorvanTestNet.h"
#include "SorvanTestModuleServer.h"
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

	/** The module's HTTP server for one test, after the reading world has started. */
	class FReadingServer : public FSorvanTestModuleServer
	{
	public:
		FReadingServer()
			: FSorvanTestModuleServer((EnsureWorld(), "reading-home"))
		{
		}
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
		EXPECT_TEXT_EQ(GraphOutcome(ParseEnvelope(Server.Module.ExecuteHandlerDirect(&FSorvanixModule::HandleDescribeGraph, Args))), Case.Value);
	}
}


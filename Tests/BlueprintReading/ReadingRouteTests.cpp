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
}

TEST(BlueprintReadingRoutes, DescribeGraphAnswersOverHttpWithTheToken)
{
	EnsureWorld();
	const FSorvanScopedTempDir Home("reading-home");
	ASSERT_TRUE(Home.IsValid());
	const int Port = FindFreePort();
	ASSERT_GT(Port, 0);
	FScopedEnvironment Env("HOME", Home.Native);
	Env.Set("SORVANIX_SERVER_TOKEN", "reading-test-token");
	Env.Set("SORVANIX_PORT", std::to_string(Port));
	SorvanixServerAuth::ResetForTesting();
	SorvanixServerAuth::Initialize();

	FSorvanixModule Module;
	Module.StartHttpServer();
	ASSERT_TRUE(Module.bServerRunning);

	int GoodStatus = 0;
	std::string GoodBody;
	int NoTokenStatus = 0;
	SorvanTestGameThread::RunWhilePumping([&]()
		{
			httplib::Client Http("127.0.0.1", Port);
			const std::string Body = R"({"blueprint":"/Game/Blueprints/BP_DemoActor","graph":"ApplyDamage"})";
			if (const httplib::Result Good = Http.Post("/api/v1/describe_graph", {{"X-Sorvan-Token", "reading-test-token"}}, Body, "application/json"))
			{
				GoodStatus = Good->status;
				GoodBody = Good->body;
			}
			if (const httplib::Result NoToken = Http.Post("/api/v1/export_t3d", Body, "application/json"))
			{
				NoTokenStatus = NoToken->status;
			}
		});
	Module.StopHttpServer();
	SorvanixServerAuth::ResetForTesting();

	EXPECT_EQ(GoodStatus, 200);
	EXPECT_EQ(GoodBody.rfind("{\r\n\t\"success\": true,", 0), 0u) << GoodBody;
	EXPECT_NE(GoodBody.find("## BP_DemoActor / ApplyDamage"), std::string::npos);
	EXPECT_EQ(NoTokenStatus, 401);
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

// Tool dispatch through a real module on a scratch copy of the sample project: routed tools reach
// their handlers, and every refusal is a tool error for the model that no handler sees.

#include "AgentToolsTestWorld.h"
#include "Agent/SorvanixToolRequests.h"
#include "Validation/SorvanixValidation.h"

#include "Async/Async.h"
#include "HAL/PlatformProcess.h"
#include "Misc/GameThread.h"

#include <atomic>
#include <thread>

using namespace AgentToolsTest;

namespace
{
	// The edit tests below check their changes by reading this blueprint back.
	const TCHAR* const DemoActor = TEXT("/Game/Blueprints/BP_DemoActor");

	class DispatchTest : public ::testing::Test
	{
	protected:
		void SetUp() override { Agent = MakeAgent(); }

		// The arguments are JSON text, so a row can send "null" or text that will not parse.
		FString Run(const FString& Name, const FString& ArgsJson) { return Execute(*Agent, Name, ArgsJson); }

		/** The "data" member of a successful envelope, or null. */
		static TSharedPtr<FJsonObject> Data(const FString& Result)
		{
			// Null is returned unless the envelope parses, success is true and data is an object.
			// The && chain decides the whole condition before ?: picks a result.
			const TSharedPtr<FJsonObject> Envelope = ParseResult(Result);
			const TSharedPtr<FJsonObject>* Found = nullptr;
			bool bSuccess = false;
			return Envelope.IsValid() && Envelope->TryGetBoolField(TEXT("success"), bSuccess) && bSuccess &&
				Envelope->TryGetObjectField(TEXT("data"), Found) ? *Found : nullptr;
		}

		/**
		 * Starts the tool call on a worker thread and returns once its handler call waits for the
		 * game thread; Finish gives it the game thread if it has not returned after a while (a call
		 * that ignores what the test does would otherwise wait forever) and takes its result.
		 */
		class FWorkerCall
		{
		public:
			// Thread is declared after Result and bDone, so both exist before the worker's lambda
			// runs. The wait ends once the worker has queued game-thread work, or has already
			// finished without queuing any.
			FWorkerCall(FSorvanixAgent& Agent, const FString& Name, const FString& ArgsJson)
				: Thread([this, &Agent, Name, ArgsJson]()
					{
						Result = Execute(Agent, Name, ArgsJson);
						bDone = true;
					})
			{
				while (FGameThread::NumPending() == 0 && !bDone)
				{
					std::this_thread::yield();
				}
			}

			FString Finish()
			{
				// The loop gives the worker up to 500 × 10 ms (5 s) to finish by itself, as an
				// aborted call does, before the game thread is pumped for it.
				for (int32 Tries = 0; !bDone && Tries < 500; ++Tries)
				{
					FPlatformProcess::Sleep(0.01f);
				}
				while (!bDone)
				{
					FGameThread::ProcessPending();
				}
				Thread.join();
				// Work queued after the worker finished is drained so it does not run in a later
				// test.
				FGameThread::ProcessPending();
				return Result;
			}

		private:
			FString Result;
			// This is atomic because the worker writes it while the test thread polls it.
			std::atomic<bool> bDone{false};
			std::thread Thread;
		};

		TUniquePtr<FSorvanixAgent> Agent;
	};

	FString ValidationError(const FString& Field, const FString& Message)
	{
		// The expected text is built by FValidationResult itself, so comparisons match its exact
		// JSON form.
		FValidationResult Result;
		Result.AddError(Field, Message);
		return TEXT("<tool_use_error>") + Result.ToJsonString() + TEXT("</tool_use_error>");
	}
}

TEST_F(DispatchTest, RoutedToolsReachTheHandlerOfTheirRow)
{
	struct FCase
	{
		const TCHAR* Tool;
		FString Args;
		/** A member of "data" that only the expected handler writes. */
		const TCHAR* DataKey;
	};
	// Some rows use mixed-case tool names or modes ("Read_Blueprint", "T3D", "Overview"); these
	// still reach the route for that mode.
	const FCase Cases[] = {
		{TEXT("read_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s"})"), DemoActor), TEXT("node_count")},
		{TEXT("Read_Blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","mode":"T3D"})"), DemoActor), TEXT("t3d")},
		{TEXT("read_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","mode":"Overview"})"), DemoActor), TEXT("variable_count")},
		{TEXT("read_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","mode":"describe","graph":"GetPrompt"})"), DemoActor), TEXT("node_count")},
		{TEXT("compile_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s"})"), DemoActor), TEXT("status")},
		{TEXT("layout_graph"), FString::Printf(TEXT(R"({"blueprint":"%s","graph":"GetPrompt"})"), DemoActor), TEXT("nodes_total")},
		{TEXT("insert_node"), FString::Printf(TEXT(R"({"blueprint":"%s","node":"Branch"})"), DemoActor), TEXT("node_name")},
		{TEXT("search_assets"), TEXT(R"({"query":"DemoDoor"})"), TEXT("assets")},
		{TEXT("get_references"), FString::Printf(TEXT(R"({"asset_path":"%s"})"), DemoActor), TEXT("referencers")},
		{TEXT("inspect_class"), TEXT(R"({"class_name":"Actor","limit":3})"), TEXT("properties")},
		{TEXT("search_nodes"), TEXT(R"({"query":"Branch","limit":3})"), TEXT("results")},
		{TEXT("manage_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"get_class_default","property":"InitialLifeSpan"}]})"), DemoActor),
			TEXT("operations_count")},
		{TEXT("manage_components"), FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"get_component_property","name":"Mesh"}]})"), DemoActor),
			TEXT("operations_count")},
		{TEXT("manage_animation"), TEXT(R"({"asset":"/Game/Characters/AM_JumpLand.AM_JumpLand","operations":[{"action":"get"}]})"),
			TEXT("operations_succeeded")},
		{TEXT("manage_state_machine"), TEXT(R"({"blueprint":"/Game/Characters/ABP_Character","state_machine":"AnimGraph/Locomotion","operations":[{"action":"get"}]})"),
			TEXT("compile_success")},
	};
	for (const FCase& Case : Cases)
	{
		// The trace names both the tool and the arguments, since read_blueprint appears in several
		// rows.
		SCOPED_TRACE(ToUtf8(Case.Tool + FString(TEXT(" ")) + Case.Args));
		const FString Result = Run(Case.Tool, Case.Args);
		const TSharedPtr<FJsonObject> Found = Data(Result);
		ASSERT_TRUE(Found.IsValid()) << TCHAR_TO_UTF8(*Result.Left(400));
		EXPECT_TRUE(Found->HasField(Case.DataKey)) << TCHAR_TO_UTF8(*Result.Left(400));
	}
}

TEST_F(DispatchTest, EditsArriveAsArraysAndShowInTheNextRead)
{
	// The model sent its operations as JSON text with blanks around it.
	const TSharedPtr<FJsonObject> Args = ParseObject(FString::Printf(TEXT(R"({"blueprint":"%s","operations":)"
		R"(" \n [{\"action\":\"set_pin_default\",\"node\":\"K2Node_CallFunction_8\",\"pin\":\"InString\",\"value\":\"Zebra crossing\"}]\n "})"),
		DemoActor));
	// The object form is used so the agent can write the parsed operations back into it; that
	// write is checked below.
	const FString Result = FSorvanixAgentTestAccess::ExecuteTool(*Agent, TEXT("edit_blueprint"), Args);
	ASSERT_TRUE(Data(Result).IsValid()) << TCHAR_TO_UTF8(*Result.Left(600));
	// The caller's arguments hold the repaired array, as the history keeps them.
	EXPECT_TRUE(Args->HasTypedField<EJson::Array>(TEXT("operations")));

	// The read must show the new pin value, so the edit was applied and not only validated.
	const FString Read = Run(TEXT("read_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","mode":"t3d"})"), DemoActor));
	ASSERT_TRUE(Data(Read).IsValid());
	FString T3D;
	Data(Read)->TryGetStringField(TEXT("t3d"), T3D);
	EXPECT_TEXT_CONTAINS(T3D, TEXT("Zebra crossing"));
}

TEST_F(DispatchTest, WidgetToolsReachTheirHandlers)
{
	// The widget is created with root_widget "none" so the edit can add its own VerticalBox root
	// and then a Button under it.
	const FString Created = Run(TEXT("create_asset"), TEXT(R"({"asset_type":"WidgetBlueprint","name":"WBP_Dispatch","path":"/Game/Dispatch","root_widget":"none"})"));
	ASSERT_TRUE(Data(Created).IsValid()) << TCHAR_TO_UTF8(*Created.Left(400));
	const FString Edited = Run(TEXT("edit_widget"), TEXT(R"({"widget":"/Game/Dispatch/WBP_Dispatch","operations":[
		{"action":"add_widget","class":"VerticalBox","name":"Root"},{"action":"add_widget","class":"Button","name":"Go","parent":"Root"}]})"));
	ASSERT_TRUE(Data(Edited).IsValid()) << TCHAR_TO_UTF8(*Edited.Left(400));
	EXPECT_EQ(Data(Edited)->GetNumberField(TEXT("operations_succeeded")), 2);
	struct FCase
	{
		const TCHAR* Mode;
		/** A member of "data" that only the expected route writes. */
		const TCHAR* DataKey;
	};
	// The tree and Overview modes of read_widget reach different routes, each shown by a key only
	// that route writes.
	for (const FCase& Case : {FCase{TEXT("tree"), TEXT("root")}, FCase{TEXT("Overview"), TEXT("variables")}})
	{
		const FString Read = Run(TEXT("read_widget"), FString::Printf(TEXT(R"({"widget":"/Game/Dispatch/WBP_Dispatch","mode":"%s"})"), Case.Mode));
		ASSERT_TRUE(Data(Read).IsValid()) << TCHAR_TO_UTF8(*Read.Left(400));
		EXPECT_TRUE(Data(Read)->HasField(Case.DataKey)) << TCHAR_TO_UTF8(*Read.Left(400));
	}
}

TEST_F(DispatchTest, WrittenT3DReachesTheImportHandler)
{
	const FString Read = Run(TEXT("read_blueprint"),
		FString::Printf(TEXT(R"({"blueprint":"%s","mode":"t3d","nodes":["K2Node_CallFunction_8"]})"), DemoActor));
	ASSERT_TRUE(Data(Read).IsValid()) << TCHAR_TO_UTF8(*Read.Left(400));
	// Building the arguments as an object avoids escaping the T3D text, with its quotes and line
	// breaks, into a JSON string by hand.
	const TSharedPtr<FJsonObject> Args = MakeShared<FJsonObject>();
	Args->SetStringField(TEXT("blueprint"), DemoActor);
	Args->SetStringField(TEXT("t3d"), Data(Read)->GetStringField(TEXT("t3d")));
	const FString Result = FSorvanixAgentTestAccess::ExecuteTool(*Agent, TEXT("write_blueprint"), Args);
	ASSERT_TRUE(Data(Result).IsValid()) << TCHAR_TO_UTF8(*Result.Left(600));
	EXPECT_TRUE(Data(Result)->HasField(TEXT("nodes_requested")));
}

TEST_F(DispatchTest, OnlyOperationsAndParametersAreRepaired)
{
	struct FCase
	{
		const TCHAR* Tool;
		FString Args;
		/** The field the validator refuses: the text stayed text. */
		const TCHAR* Field;
	};
	// Plain text and text that does not parse stay strings and fail validation. The "nodes" field
	// is not parsed into an array even when it holds valid JSON array text.
	const FCase Cases[] = {
		{TEXT("edit_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","operations":"connect the nodes"})"), DemoActor), TEXT("operations")},
		{TEXT("edit_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","operations":"[not json"})"), DemoActor), TEXT("operations")},
		{TEXT("layout_graph"), FString::Printf(TEXT(R"({"blueprint":"%s","nodes":"[\"K2Node_Event_28\"]"})"), DemoActor), TEXT("nodes")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Args));
		const FString Result = Run(Case.Tool, Case.Args);
		EXPECT_TEXT_EQ(ErrorCode(Result), TEXT("VALIDATION_ERROR"));
		EXPECT_TEXT_CONTAINS(Result, FString::Printf(TEXT("Field '%s'"), Case.Field));
	}
}

TEST_F(DispatchTest, RefusedArgumentsNeverReachTheHandler)
{
	// This snapshot of the blueprint is compared with the read at the end.
	const FString Before = Run(TEXT("read_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","mode":"t3d"})"), DemoActor));
	FLogLines Log;
	// The first operation is valid and would change the graph; the second breaks the batch's rules.
	const FString Result = Run(TEXT("edit_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","operations":[)"
		R"({"action":"set_pin_default","node":"K2Node_CallFunction_8","pin":"InString","value":"Never written"},)"
		R"({"action":"teleport"}]})"), DemoActor));
	// The validation refusal comes back as a pretty-printed envelope, unlike the condensed errors
	// elsewhere.
	EXPECT_TRUE(Result.StartsWith(TEXT("<tool_use_error>{\r\n\t\"success\": false"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Result);
	EXPECT_TEXT_EQ(ErrorCode(Result), TEXT("VALIDATION_ERROR"));
	const TArray<FString> Warnings = Log.Agent(ELogVerbosity::Warning);
	ASSERT_EQ(Warnings.Num(), 1);
	EXPECT_TRUE(Warnings[0].StartsWith(TEXT("Tool 'edit_blueprint' validation failed: "), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Warnings[0]);
	// An unchanged read shows the valid first operation was not applied either: the batch is
	// checked whole before any handler runs.
	EXPECT_TEXT_EQ(Run(TEXT("read_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","mode":"t3d"})"), DemoActor)), Before);
}

TEST_F(DispatchTest, MissingArgumentsObjectIsAValidationError)
{
	const FString Expected = ValidationError(TEXT("arguments"), TEXT("Arguments object is null"));
	for (const TCHAR* Tool : {TEXT("read_blueprint"), TEXT("compile_blueprint"), TEXT("edit_blueprint"), TEXT("insert_node"),
			TEXT("discover_tools")})
	{
		// The literal "null" gives no arguments object. Every tool, including discover_tools,
		// answers with the same validation error.
		EXPECT_TEXT_EQ(Run(Tool, TEXT("null")), Expected) << TCHAR_TO_UTF8(Tool);
	}
}

TEST_F(DispatchTest, UnknownNamesAreUnknownTools)
{
	// Names with a leading or trailing space are not trimmed. The suggestions name only tools the
	// model can call without discovery.
	const TCHAR* const Names[] = {TEXT("frobnicate"), TEXT(""), TEXT(" read_blueprint"), TEXT("read_blueprint "), TEXT("export_t3d")};
	for (const TCHAR* Name : Names)
	{
		EXPECT_TEXT_EQ(Run(Name, FString::Printf(TEXT(R"({"blueprint":"%s"})"), DemoActor)),
			FString::Printf(TEXT("<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"UNKNOWN_TOOL\",\"message\":\"Unknown tool: %s\","
				"\"suggestions\":[\"Available tools: read_blueprint, write_blueprint, compile_blueprint, edit_blueprint, search_assets, discover_tools\"]}}"
				"</tool_use_error>"), Name));
	}
}

// Every tool the model can call is served by a real handler in this build.
TEST_F(DispatchTest, EveryRoutedToolHasAHandler)
{
	const TSharedPtr<FJsonObject> Args = ParseObject(TEXT(R"({"blueprint":"/Game/Blueprints/BP_DemoActor","mode":"t3d"})"));
	for (const FString& Tool : SorvanixToolRequests::GetRoutedToolNames())
	{
		for (const TCHAR* Mode : {TEXT("t3d"), TEXT("overview"), TEXT("describe")})
		{
			// The same arguments object is reused, and only its mode changes, so each routed tool
			// is tried in all three read modes.
			Args->SetStringField(TEXT("mode"), Mode);
			const SorvanixToolRequests::FToolRoute* Route = SorvanixToolRequests::SelectRoute(Tool, Args);
			ASSERT_NE(Route, nullptr) << TCHAR_TO_UTF8(*Tool);
			EXPECT_NE(Route->Handler, nullptr) << TCHAR_TO_UTF8(*Tool) << " " << TCHAR_TO_UTF8(Mode);
		}
	}
}

TEST_F(DispatchTest, HandlerFailureComesBackAsToolError)
{
	struct FCase
	{
		const TCHAR* Tool;
		const TCHAR* Args;
		const TCHAR* ErrorCode;
	};
	// Each handler's own error code must reach the model inside the tool error wrapper.
	const FCase Cases[] = {
		{TEXT("read_blueprint"), TEXT(R"({"blueprint":"/Game/Blueprints/BP_NoSuchThing"})"), TEXT("BLUEPRINT_NOT_FOUND")},
		// The scratch project has no session log.
		{TEXT("read_logs"), TEXT(R"({"lines":5})"), TEXT("LOG_NOT_FOUND")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Result = Run(Case.Tool, Case.Args);
		EXPECT_TRUE(Result.StartsWith(TEXT("<tool_use_error>"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Result);
		EXPECT_TEXT_EQ(ErrorCode(Result), FString(Case.ErrorCode));
	}
}

TEST_F(DispatchTest, HandlerThatNeverAnswersIsHandlerNoResponse)
{
	// An off-thread call whose module shuts down before the game thread runs it gets no reply.
	FSorvanixModule& Module = GetModule();
	// AliveFlag is given a live value before the call starts and cleared while the call waits for
	// the game thread. The expected text is the whole error the model receives in that case.
	Module.AliveFlag = MakeShared<bool, ESPMode::ThreadSafe>(true);
	FWorkerCall Call(*Agent, TEXT("compile_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s"})"), DemoActor));
	Module.AliveFlag.Reset();
	EXPECT_TEXT_EQ(Call.Finish(), TEXT("<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"HANDLER_NO_RESPONSE\","
		"\"message\":\"The tool handler returned no reply.\"}}</tool_use_error>"));
}

TEST_F(DispatchTest, AbortWithdrawsAHandlerCallThatHasNotStarted)
{
	// The game thread runs nothing until the abort has come.
	FWorkerCall Call(*Agent, TEXT("edit_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","operations":[)"
		R"({"action":"set_pin_default","node":"K2Node_CallFunction_8","pin":"InString","value":"Withdrawn edit"}]})"), DemoActor));
	// The abort comes while the call's game-thread work is still queued. Finish then waits, and
	// the worker answers NOT_RUN without the game thread being pumped.
	Agent->Abort();
	const FString Result = Call.Finish();
	// The abort state is reset so the same agent can serve the read below.
	Agent->ResetAbortAfterRun();

	EXPECT_TEXT_EQ(Result, TEXT("<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"NOT_RUN\","
		"\"message\":\"Not run: the run was stopped before this call.\"}}</tool_use_error>"));
	const FString Read = Run(TEXT("read_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s","mode":"t3d"})"), DemoActor));
	ASSERT_TRUE(Data(Read).IsValid());
	// The withdrawn edit never reached the blueprint.
	EXPECT_FALSE(Data(Read)->GetStringField(TEXT("t3d")).Contains(TEXT("Withdrawn edit")));
}

TEST_F(DispatchTest, AbortAfterTheHandlerRanKeepsItsResult)
{
	FWorkerCall Call(*Agent, TEXT("compile_blueprint"), FString::Printf(TEXT(R"({"blueprint":"%s"})"), DemoActor));
	// The handler runs here, before the abort, so its result must survive the abort.
	FGameThread::ProcessPending();
	Agent->Abort();
	const FString Result = Call.Finish();
	Agent->ResetAbortAfterRun();
	ASSERT_TRUE(Data(Result).IsValid()) << TCHAR_TO_UTF8(*Result.Left(300));
	EXPECT_TRUE(Data(Result)->HasField(TEXT("status")));
}

TEST_F(DispatchTest, MaterialToolsReachTheirHandlers)
{
	// A missing material makes the rest of the test meaningless, so this step is asserted.
	ASSERT_TRUE(Data(Run(TEXT("create_asset"), TEXT(R"({"asset_type":"Material","name":"M_Dispatched","path":"/Game/Materials"})"))).IsValid());
	const FString Created = Run(TEXT("create_material_expression"), TEXT(R"({"material":"/Game/Materials/M_Dispatched","node":"Constant3Vector"})"));
	const TSharedPtr<FJsonObject> Node = Data(Created);
	ASSERT_TRUE(Node.IsValid()) << TCHAR_TO_UTF8(*Created.Left(400));
	// The new expression's id from create_material_expression names the source node for the
	// connection to BaseColor.
	const FString Wired = Run(TEXT("edit_material"), FString::Printf(TEXT(R"({"material":"/Game/Materials/M_Dispatched","operations":[{"action":"connect","from_node":"%s","to_property":"BaseColor"}]})"),
		*Node->GetStringField(TEXT("id"))));
	ASSERT_TRUE(Data(Wired).IsValid()) << TCHAR_TO_UTF8(*Wired.Left(400));

	// A bare asset name is accepted here where the earlier calls used the full path. One
	// expression and one root connection confirm that both earlier calls took effect.
	const TSharedPtr<FJsonObject> Overview = Data(Run(TEXT("read_material"), TEXT(R"({"material":"M_Dispatched","mode":"Overview"})")));
	ASSERT_TRUE(Overview.IsValid());
	EXPECT_EQ(Overview->GetNumberField(TEXT("expression_count")), 1);
	const TSharedPtr<FJsonObject> Graph = Data(Run(TEXT("read_material"), TEXT(R"({"material":"M_Dispatched"})")));
	ASSERT_TRUE(Graph.IsValid());
	EXPECT_EQ(Graph->GetArrayField(TEXT("root_connections")).Num(), 1);
}

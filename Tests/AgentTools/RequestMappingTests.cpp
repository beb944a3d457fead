// Request mapping: which handler a routed call reaches and exactly which body it gets.

#include "AgentToolsTestWorld.h"
#include "Agent/SorvanixToolRequests.h"
#include "Validation/SorvanixValidation.h"

using namespace AgentToolsTest;

namespace
{
	struct FMappingCase
	{
		const TCHAR* Tool;
		const TCHAR* Args;
		/** The route of the chosen row ("" for the overview, which has none). */
		const TCHAR* Route;
		/** The body as condensed JSON. */
		const TCHAR* Body;
	};

	const FMappingCase MappingCases[] = {
		// Read tools pick their row by "mode", names and modes in any case; a t3d read without a limit asks for the default page.
		{TEXT("READ_BLUEPRINT"), TEXT(R"({"Blueprint":"/Game/BP_A","MODE":"T3D"})"), TEXT("/api/v1/export_t3d"),
			TEXT(R"({"blueprint":"/Game/BP_A","graph":"","strip":true,"limit":0})")},
		{TEXT("read_blueprint"), TEXT(R"({"blueprint":"/Game/BP_A","mode":"t3d","strip":false,"nodes":["N1"],"include_linked":true,"offset":5,"limit":10,"junk":1})"),
			TEXT("/api/v1/export_t3d"),
			TEXT(R"({"blueprint":"/Game/BP_A","graph":"","strip":true,"nodes":["N1"],"include_linked":true,"offset":5,"limit":10})")},
		{TEXT("read_blueprint"), TEXT(R"({"blueprint":"/Game/BP_A","offset":5,"limit":10})"), TEXT("/api/v1/describe_graph"),
			TEXT(R"({"blueprint":"/Game/BP_A","graph":""})")},
		{TEXT("read_blueprint"), TEXT(R"({"blueprint":"/Game/BP_A","mode":"graphs","graph":"EventGraph"})"),
			TEXT("/api/v1/describe_graph"), TEXT(R"({"blueprint":"/Game/BP_A","graph":"EventGraph"})")},
		{TEXT("read_blueprint"), TEXT(R"({"blueprint":"/Game/BP_A","mode":"Overview","graph":"G"})"), TEXT(""),
			TEXT(R"({"blueprint":"/Game/BP_A"})")},
		{TEXT("read_material"), TEXT(R"({"material":"/Game/M","mode":"overview"})"), TEXT("/api/v1/material_overview"),
			TEXT(R"({"material":"/Game/M"})")},
		{TEXT("read_material"), TEXT(R"({"material":"/Game/M"})"), TEXT("/api/v1/describe_material"), TEXT(R"({"material":"/Game/M"})")},
		{TEXT("read_widget"), TEXT(R"({"widget":"/Game/W"})"), TEXT("/api/v1/describe_widget"), TEXT(R"({"widget":"/Game/W"})")},
		{TEXT("read_widget"), TEXT(R"({"widget":"/Game/W","mode":"describe"})"), TEXT("/api/v1/describe_widget"), TEXT(R"({"widget":"/Game/W"})")},
		{TEXT("read_widget"), TEXT(R"({"widget":"/Game/W","mode":"Overview"})"), TEXT("/api/v1/widget_overview"), TEXT(R"({"widget":"/Game/W"})")},
		// "operations" always for some batch tools, only when given for others.
		{TEXT("edit_blueprint"), TEXT(R"({"blueprint":"/Game/BP_A"})"), TEXT("/api/v1/edit_graph"),
			TEXT(R"({"blueprint":"/Game/BP_A","graph":"","operations":[]})")},
		{TEXT("edit_blueprint"), TEXT(R"({"atomic":true,"operations":[{"action":"x"}],"graph":"G","blueprint":"/Game/BP_A"})"),
			TEXT("/api/v1/edit_graph"), TEXT(R"({"blueprint":"/Game/BP_A","graph":"G","operations":[{"action":"x"}],"atomic":true})")},
		{TEXT("edit_widget"), TEXT(R"({"widget":"/Game/W"})"), TEXT("/api/v1/edit_widget"), TEXT(R"({"widget":"/Game/W"})")},
		{TEXT("edit_material"), TEXT(R"({"material":"/Game/M","atomic":false})"), TEXT("/api/v1/edit_material"),
			TEXT(R"({"material":"/Game/M","atomic":false})")},
		{TEXT("manage_blueprint"), TEXT(R"({"blueprint":"/Game/BP_A"})"), TEXT("/api/v1/manage_blueprint"),
			TEXT(R"({"blueprint":"/Game/BP_A","operations":[]})")},
		{TEXT("manage_components"), TEXT(R"({"blueprint":"/Game/BP_A","operations":[1]})"), TEXT("/api/v1/manage_components"),
			TEXT(R"({"blueprint":"/Game/BP_A","operations":[1]})")},
		{TEXT("manage_state_machine"), TEXT(R"({"state_machine":"SM","blueprint":"/Game/ABP"})"), TEXT("/api/v1/manage_state_machine"),
			TEXT(R"({"blueprint":"/Game/ABP","operations":[],"state_machine":"SM"})")},
		{TEXT("manage_animation"), TEXT(R"({})"), TEXT("/api/v1/manage_animation"), TEXT(R"({"asset":"","operations":[]})")},
		{TEXT("compile_blueprint"), TEXT(R"({"blueprint":"/Game/BP_A","graph":"G"})"), TEXT("/api/v1/compile"),
			TEXT(R"({"blueprint":"/Game/BP_A"})")},
		{TEXT("write_blueprint"), TEXT(R"({"blueprint":"/Game/BP_A","t3d":"Begin Object","auto_layout":false})"), TEXT("/api/v1/inject_t3d"),
			TEXT(R"({"blueprint":"/Game/BP_A","graph":"","t3d":"Begin Object"})")},
		{TEXT("layout_graph"), TEXT(R"({"blueprint":"/Game/BP_A","reroute":true})"), TEXT("/api/v1/layout_graph"),
			TEXT(R"({"blueprint":"/Game/BP_A"})")},
		{TEXT("layout_graph"), TEXT(R"({"nodes":["A"],"graph":"G","blueprint":"/Game/BP_A"})"), TEXT("/api/v1/layout_graph"),
			TEXT(R"({"blueprint":"/Game/BP_A","graph":"G","nodes":["A"]})")},
		{TEXT("insert_node"), TEXT(R"({"blueprint":"/Game/BP_A","node":"Branch","auto_layout":true,"connect_to":{"node":"N","pin":"P"}})"),
			TEXT("/api/v1/insert_node"), TEXT(R"({"blueprint":"/Game/BP_A","node":"Branch","connect_to":{"node":"N","pin":"P"}})")},
		{TEXT("compile_material"), TEXT(R"({"material":"/Game/M"})"), TEXT("/api/v1/compile_material"), TEXT(R"({"material":"/Game/M"})")},
		{TEXT("create_material_expression"), TEXT(R"({"parameter_name":"P","pos_y":2,"material":"/Game/M","node":"Add"})"),
			TEXT("/api/v1/create_material_expression"), TEXT(R"({"material":"/Game/M","node":"Add","pos_y":2,"parameter_name":"P"})")},
		{TEXT("create_material_instance"), TEXT(R"({"parent":"/Game/M"})"), TEXT("/api/v1/create_material_instance"),
			TEXT(R"({"name":"","path":"","parent":"/Game/M"})")},
		{TEXT("set_material_instance_parameter"), TEXT(R"({"instance":"/Game/MI","parameters":[{"name":"A"}]})"),
			TEXT("/api/v1/set_material_instance_parameter"), TEXT(R"({"instance":"/Game/MI","parameters":[{"name":"A"}]})")},
		{TEXT("manage_material"), TEXT(R"({"two_sided":true,"domain":"Surface","blend_mode":"Opaque","material":"/Game/M"})"),
			TEXT("/api/v1/manage_material"), TEXT(R"({"material":"/Game/M","blend_mode":"Opaque","domain":"Surface","two_sided":true})")},
		{TEXT("search_assets"), TEXT(R"({"limit":3,"query":"door"})"), TEXT("/api/v1/search_assets"), TEXT(R"({"query":"door","limit":3})")},
		{TEXT("get_references"), TEXT(R"({"asset_path":"/Game/A","recursive":true})"), TEXT("/api/v1/get_references"),
			TEXT(R"({"asset_path":"/Game/A","recursive":true})")},
		{TEXT("inspect_class"), TEXT(R"({"class_name":"Actor","filter":"functions","include_inherited":false})"),
			TEXT("/api/v1/inspect_class"), TEXT(R"({"class_name":"Actor","filter":"functions","include_inherited":false})")},
		// read_source's "mode" is a body key, not a row choice.
		{TEXT("read_source"), TEXT(R"({"mode":"find","pattern":"Tick","offset":1})"), TEXT("/api/v1/read_source"),
			TEXT(R"({"mode":"find","pattern":"Tick","offset":1})")},
		{TEXT("read_logs"), TEXT(R"({"tail":true,"lines":20})"), TEXT("/api/v1/read_logs"), TEXT(R"({"lines":20,"tail":true})")},
		{TEXT("create_asset"), TEXT(R"({"asset_type":"AnimSequence","name":"A","path":"/Game/X","skeleton":"/Game/SK","template":true})"),
			TEXT("/api/v1/create_asset"), TEXT(R"({"asset_type":"AnimSequence","name":"A","path":"/Game/X","skeleton":"/Game/SK","template":true})")},
		{TEXT("manage_asset"), TEXT(R"({"action":"rename","asset_path":"/Game/A","new_name":"B"})"), TEXT("/api/v1/manage_asset"),
			TEXT(R"({"action":"rename","asset_path":"/Game/A","new_name":"B"})")},
		{TEXT("search_nodes"), TEXT(R"({"include_pins":true,"query":"Print"})"), TEXT("/api/v1/search_nodes"),
			TEXT(R"({"query":"Print","include_pins":true})")},
	};
}

TEST(RequestMapping, EachToolReachesItsRowWithExactlyItsKeys)
{
	for (const FMappingCase& Case : MappingCases)
	{
		SCOPED_TRACE(ToUtf8(FString(Case.Tool) + TEXT(" ") + Case.Args));
		const TSharedPtr<FJsonObject> Args = ParseObject(Case.Args);
		ASSERT_TRUE(Args.IsValid());
		const SorvanixToolRequests::FToolRoute* Route = SorvanixToolRequests::SelectRoute(Case.Tool, Args);
		ASSERT_NE(Route, nullptr);
		EXPECT_TEXT_EQ(FString(Route->Route), FString(Case.Route));
		EXPECT_TEXT_EQ(JsonToString(SorvanixToolRequests::BuildBody(*Route, *Args)), FString(Case.Body));
	}
}

TEST(RequestMapping, ReadBlueprintModesChooseTheirHandlers)
{
	struct FCase
	{
		const TCHAR* Args;
		FSorvanixModule::FToolHandler Handler;
	};
	const FCase Cases[] = {
		{TEXT(R"({"mode":"t3d"})"), &FSorvanixModule::HandleExportT3D},
		{TEXT(R"({"mode":"OVERVIEW"})"), &FSorvanixModule::HandleBlueprintOverview},
		{TEXT(R"({})"), &FSorvanixModule::HandleDescribeGraph},
		{TEXT(R"({"mode":""})"), &FSorvanixModule::HandleDescribeGraph},
		{TEXT(R"({"mode":"t3d "})"), &FSorvanixModule::HandleDescribeGraph},
	};
	for (const FCase& Case : Cases)
	{
		const SorvanixToolRequests::FToolRoute* Route = SorvanixToolRequests::SelectRoute(TEXT("Read_Blueprint"), ParseObject(Case.Args));
		ASSERT_NE(Route, nullptr) << ToUtf8(Case.Args);
		EXPECT_TRUE(Route->Handler == Case.Handler) << ToUtf8(Case.Args);
	}
}

TEST(RequestMapping, NamesNoRowKnowsBuildNothing)
{
	const TCHAR* const Names[] = {TEXT("discover_tools"), TEXT("ask_user"), TEXT(""), TEXT(" read_blueprint"),
		TEXT("read_blueprint "), TEXT("export_t3d")};
	for (const TCHAR* Name : Names)
	{
		EXPECT_EQ(SorvanixToolRequests::SelectRoute(Name, ParseObject(TEXT("{}"))), nullptr) << "'" << TCHAR_TO_UTF8(Name) << "'";
	}
}

TEST(RequestMapping, EveryRoutedToolHasOneNameAndAValidator)
{
	const TArray<FString> Names = SorvanixToolRequests::GetRoutedToolNames();
	EXPECT_EQ(Names.Num(), 27);
	for (const FString& Name : Names)
	{
		EXPECT_NE(FSorvanixValidation::FindToolValidator(Name), nullptr) << TCHAR_TO_UTF8(*Name);
	}
}

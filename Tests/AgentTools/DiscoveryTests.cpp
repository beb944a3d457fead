// Tool discovery: the discover_tools answers, names taken from the history, and the tools array
// with its one cache marker.

#include "AgentToolsTestWorld.h"

using namespace AgentToolsTest;

namespace
{
	// Each test gets a fresh agent, so names discovered in one test never show up in another.
	class DiscoveryTest : public ::testing::Test
	{
	protected:
		void SetUp() override { Agent = MakeAgent(); }

		FString Discover(const FString& Name)
		{
			// The name is placed into the JSON text without escaping, so callers pass names with
			// no quotes or backslashes.
			return Execute(*Agent, TEXT("discover_tools"), FString::Printf(TEXT(R"({"tool_name":"%s"})"), *Name));
		}

		FString DescriptionOf(const TCHAR* Tool)
		{
			// The tool must already be registered as an extended tool.
			return FSorvanixAgentTestAccess::ExtendedTools(*Agent)[Tool]->AsObject()->GetStringField(TEXT("description"));
		}

		/** The names of the tools array in order, and which entries carry the cache marker. */
		void ReadActiveTools(TArray<FString>& OutNames, TArray<int32>& OutMarked) const
		{
			// Results are appended to the output arrays, so callers empty them before reading
			// again.
			const TArray<TSharedPtr<FJsonValue>>& Tools = FSorvanixAgentTestAccess::ActiveTools(*Agent);
			for (int32 Index = 0; Index < Tools.Num(); ++Index)
			{
				OutNames.Add(Tools[Index]->AsObject()->GetStringField(TEXT("name")));
				if (Tools[Index]->AsObject()->HasField(TEXT("cache_control")))
				{
					OutMarked.Add(Index);
				}
			}
		}

		TUniquePtr<FSorvanixAgent> Agent;
	};

	/** An assistant message whose tool calls are discover_tools calls naming the tools given. */
	TSharedPtr<FJsonValue> AssistantDiscovering(std::initializer_list<const TCHAR*> Names, const TCHAR* Role = TEXT("assistant"),
		const TCHAR* Tool = TEXT("discover_tools"))
	{
		// The leading text block makes sure tool_use blocks are picked out of mixed content. Every
		// call shares the id "t" and carries an extra "blueprint" input. Role and Tool let rows
		// vary the message role and the called tool's name.
		FString Blocks = TEXT(R"({"type":"text","text":"Looking."})");
		for (const TCHAR* Name : Names)
		{
			Blocks += FString::Printf(TEXT(R"(,{"type":"tool_use","id":"t","name":"%s","input":{"tool_name":"%s","blueprint":"x"}})"), Tool, Name);
		}
		return MakeShared<FJsonValueObject>(ParseObject(FString::Printf(TEXT(R"({"role":"%s","content":[%s]})"), Role, *Blocks)));
	}

	/** The text as a JSON string literal. */
	FString Quoted(const FString& Text)
	{
		TSharedPtr<FJsonObject> Holder = MakeShared<FJsonObject>();
		Holder->SetStringField(TEXT("v"), Text);
		// The value is serialized as {"v":...}. Mid drops the five characters {"v": and the
		// closing brace. For example, {"v":"a\"b"} gives "a\"b". This relies on the serializer
		// writing without spaces.
		const FString Json = JsonToString(Holder);
		return Json.Mid(5, Json.Len() - 6);
	}

	TArray<FString> Sorted(const TSet<FString>& Names)
	{
		TArray<FString> List = Names.Array();
		// A case-sensitive order makes set contents comparable as arrays.
		List.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
		return List;
	}
}

TEST_F(DiscoveryTest, CategoryLoadsItsDefinedMembers)
{
	// manage_state_machine is removed first so the category answer must list it under
	// not_yet_available and leave it out of loaded_tools and of the discovered names. The category
	// is named in mixed case and echoed as given.
	FSorvanixAgentTestAccess::ExtendedTools(*Agent).Remove(TEXT("manage_state_machine"));
	const FString Result = Discover(TEXT("Blueprint_Tools"));
	EXPECT_TEXT_EQ(Result, FString::Printf(TEXT("{\"success\":true,\"category\":\"Blueprint_Tools\",\"status\":\"loaded\","
		"\"loaded_tools\":[\"manage_blueprint\",\"manage_components\",\"layout_graph\"],\"not_yet_available\":[\"manage_state_machine\"],"
		"\"tools\":[{\"name\":\"manage_blueprint\",\"description\":%s},{\"name\":\"manage_components\",\"description\":%s},"
		"{\"name\":\"layout_graph\",\"description\":%s}],\"note\":\"These tools are now available. You can use them in your next response.\"}"),
		*Quoted(DescriptionOf(TEXT("manage_blueprint"))), *Quoted(DescriptionOf(TEXT("manage_components"))),
		*Quoted(DescriptionOf(TEXT("layout_graph")))));
	EXPECT_TEXT_EQ(Sorted(FSorvanixAgentTestAccess::DiscoveredToolNames(*Agent)),
		(TArray<FString>{TEXT("layout_graph"), TEXT("manage_blueprint"), TEXT("manage_components")}));
}

TEST_F(DiscoveryTest, OneToolIsLoadedWithItsActions)
{
	const TSharedPtr<FJsonObject> Answer = ParseObject(Discover(TEXT("Manage_Blueprint")));
	ASSERT_TRUE(Answer.IsValid());
	TArray<FString> Keys;
	// The key order must match exactly, so the answer's fields are checked in the order they were
	// added.
	Answer->Values.GetKeys(Keys);
	EXPECT_TEXT_EQ(Keys, (TArray<FString>{TEXT("success"), TEXT("tool_name"), TEXT("status"), TEXT("description"),
		TEXT("available_actions"), TEXT("note")}));
	// The name is echoed and recorded as the caller spelled it, while its description comes from
	// the lower-case definition.
	EXPECT_TEXT_EQ(Answer->GetStringField(TEXT("tool_name")), TEXT("Manage_Blueprint"));
	EXPECT_TEXT_EQ(Answer->GetStringField(TEXT("description")), DescriptionOf(TEXT("manage_blueprint")));
	TArray<FString> Actions;
	// The actions are read from input_schema.properties.operations.items.properties.action.enum
	// and joined in schema order with ", ".
	for (const TSharedPtr<FJsonValue>& Word : FSorvanixAgentTestAccess::ExtendedTools(*Agent)[TEXT("manage_blueprint")]->AsObject()
			->GetObjectField(TEXT("input_schema"))->GetObjectField(TEXT("properties"))->GetObjectField(TEXT("operations"))
			->GetObjectField(TEXT("items"))->GetObjectField(TEXT("properties"))->GetObjectField(TEXT("action"))->GetArrayField(TEXT("enum")))
	{
		Actions.Add(Word->AsString());
	}
	// More than one action ensures the ", " separator is actually exercised.
	ASSERT_GT(Actions.Num(), 1);
	EXPECT_TEXT_EQ(Answer->GetStringField(TEXT("available_actions")), FString::Join(Actions, TEXT(", ")));
	EXPECT_TEXT_EQ(FSorvanixAgentTestAccess::DiscoveredToolNames(*Agent).Array(), TArray<FString>{TEXT("Manage_Blueprint")});

	// A tool without operations has no actions to tell.
	EXPECT_FALSE(ParseObject(Discover(TEXT("layout_graph")))->HasField(TEXT("available_actions")));
}

TEST_F(DiscoveryTest, NamesThatAreNeitherCategoryNorExtendedToolAreRefused)
{
	// The empty name, a core tool (read_blueprint) and a near-miss plural are all refused. The
	// suggestions list the extended tools and categories in lower case.
	for (const TCHAR* Name : {TEXT(""), TEXT("read_blueprint"), TEXT("manage_blueprints")})
	{
		EXPECT_TEXT_EQ(Discover(Name), FString::Printf(TEXT("<tool_use_error>{\"success\":false,\"error\":{\"error_code\":\"UNKNOWN_EXTENDED_TOOL\","
			"\"message\":\"Unknown extended tool: %s\",\"suggestions\":[\"Available tools: manage_blueprint, manage_components, "
			"manage_state_machine, layout_graph, get_references, create_asset, manage_asset, manage_animation, search_nodes, inspect_class. "
			"Categories: blueprint_tools, project_tools, discovery_tools\"]}}</tool_use_error>"), Name));
	}
	// Refused names are not recorded as discovered.
	EXPECT_EQ(FSorvanixAgentTestAccess::DiscoveredToolNames(*Agent).Num(), 0);
}

TEST_F(DiscoveryTest, HistoryNamesOnlyKnownToolsOfDiscoverCalls)
{
	const TSet<FString> Known = {TEXT("manage_blueprint"), TEXT("manage_components")};
	struct FCase
	{
		TArray<TSharedPtr<FJsonValue>> History;
		TArray<FString> Expected;
	};
	// From the history only names in Known count. Categories and unknown tools are dropped, and so
	// are messages from the user or calls to another tool. An entry that is not an object is
	// skipped. A role or tool name in other case still matches, and a name repeated in other case
	// counts once.
	const FCase Cases[] = {
		{{}, {}},
		{{AssistantDiscovering({TEXT("manage_blueprint")})}, {TEXT("manage_blueprint")}},
		{{AssistantDiscovering({TEXT("manage_blueprint")}), AssistantDiscovering({TEXT("manage_components"), TEXT("MANAGE_BLUEPRINT")})},
			{TEXT("manage_blueprint"), TEXT("manage_components")}},
		{{AssistantDiscovering({TEXT("blueprint_tools"), TEXT("search_nodes")})}, {}},
		{{AssistantDiscovering({TEXT("manage_blueprint")}, TEXT("user"))}, {}},
		{{AssistantDiscovering({TEXT("manage_blueprint")}, TEXT("assistant"), TEXT("read_blueprint"))}, {}},
		{{MakeShared<FJsonValueString>(TEXT("not a message")), AssistantDiscovering({TEXT("manage_components")}, TEXT("Assistant"), TEXT("Discover_Tools"))},
			{TEXT("manage_components")}},
	};
	for (int32 Index = 0; Index < int32(std::size(Cases)); ++Index)
	{
		// Order matters here, since the set's array is compared with the expected list.
		EXPECT_TEXT_EQ(FSorvanixAgent::ExtractDiscoveredToolNames(Cases[Index].History, Known).Array(), Cases[Index].Expected) << Index;
	}
}

TEST_F(DiscoveryTest, ToolsArrayIsCoreThenDiscoveredWithOneMarkerOnTheLast)
{
	const int32 NumCore = FSorvanixAgentTestAccess::CoreTools(*Agent).Num();
	ASSERT_GT(NumCore, 0);
	// With nothing discovered, the cache marker sits on the last core tool.
	FSorvanixAgentTestAccess::ComposeToolsArray(*Agent, {});
	TArray<FString> Names;
	TArray<int32> Marked;
	ReadActiveTools(Names, Marked);
	EXPECT_EQ(Names.Num(), NumCore);
	EXPECT_EQ(Marked, TArray<int32>{NumCore - 1});

	// One tool discovered in this run, another found in the history: the history's first.
	Discover(TEXT("search_nodes"));
	FSorvanixAgentTestAccess::ComposeToolsArray(*Agent, {AssistantDiscovering({TEXT("Manage_Blueprint")})});
	Names.Empty();
	Marked.Empty();
	ReadActiveTools(Names, Marked);
	ASSERT_EQ(Names.Num(), NumCore + 2);
	// The history's name spelled in mixed case yields the stored definition, whose name is lower
	// case.
	EXPECT_TEXT_EQ(Names[NumCore], TEXT("manage_blueprint"));
	EXPECT_TEXT_EQ(Names[NumCore + 1], TEXT("search_nodes"));
	EXPECT_EQ(Marked, TArray<int32>{NumCore + 1});
	EXPECT_TEXT_EQ(JsonToString(FSorvanixAgentTestAccess::ActiveTools(*Agent).Last()->AsObject()->GetObjectField(TEXT("cache_control"))),
		TEXT(R"({"type":"ephemeral"})"));
	// The entries are the stored definitions, not copies.
	EXPECT_EQ(FSorvanixAgentTestAccess::ActiveTools(*Agent)[NumCore].Get(),
		FSorvanixAgentTestAccess::ExtendedTools(*Agent)[TEXT("manage_blueprint")].Get());
}

TEST_F(DiscoveryTest, EveryCategoryMemberHasAnExtendedDefinition)
{
	// A category that is missing a definition would list it under not_yet_available or load
	// nothing. Both are checked for every category.
	const TCHAR* const Categories[] = {TEXT("blueprint_tools"), TEXT("project_tools"), TEXT("discovery_tools"),
		TEXT("material_tools"), TEXT("widget_tools")};
	for (const TCHAR* Category : Categories)
	{
		const TSharedPtr<FJsonObject> Answer = ParseObject(Discover(Category));
		ASSERT_TRUE(Answer.IsValid()) << TCHAR_TO_UTF8(Category);
		EXPECT_FALSE(Answer->HasField(TEXT("not_yet_available"))) << TCHAR_TO_UTF8(Category);
		EXPECT_FALSE(Answer->GetArrayField(TEXT("loaded_tools")).IsEmpty()) << TCHAR_TO_UTF8(Category);
	}
	// No core tool is also an extended one: it would be sent twice.
	for (const TSharedPtr<FJsonValue>& Tool : FSorvanixAgentTestAccess::CoreTools(*Agent))
	{
		const FString Name = Tool->AsObject()->GetStringField(TEXT("name"));
		EXPECT_FALSE(FSorvanixAgentTestAccess::ExtendedTools(*Agent).Contains(Name)) << TCHAR_TO_UTF8(*Name);
	}
}

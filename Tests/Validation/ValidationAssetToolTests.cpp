// Tables for the asset, search, inspection, source and log validators.

#include "ValidationTestHelpers.h"

#include <cstdio>
#include <iterator>

using namespace SorvanixValidationTest;

namespace
{
	// Expected messages shared by several tables; PathRule is the same text whether the path
	// belongs to create_asset or search_assets.
	const char* const NameRule = "'name' must start with a letter or underscore and contain only alphanumeric characters or underscores";
	const char* const NewNameRule = "'new_name' must start with a letter or underscore and contain only alphanumeric characters or underscores";
	const char* const PathRule = "'path' must start with '/Game/'";
	// This is a prefix: the expected message appends the asset_type exactly as the arguments spell
	// it, for example "animMontage".
	const char* const SkeletonFor = "'skeleton' (path to a USkeleton) is required for ";
}

// The table shows that asset_type and blueprint_type values are compared without regard to letter
// case. A bare "/Game" passes and a bare "/game" is refused, though "/GAME/Characters" passes.
// Names may start with a letter from any script ("Größe", "名前_1") or an underscore, but not with a
// digit, and may not hold a space.
TEST(ValidationAssetTools, CreateAsset)
{
	// Keys match regardless of case: in the ASSET_TYPE case only the value "Widget" is refused.
	// Struct field names repeat when they differ only in ASCII case, each repeat reported at its
	// own index, while "Ä" and "ä" are not reported. A non-array fields value passes. Skeleton is
	// required for animation types, except AnimBlueprint with template true, and its value is not
	// held to the path rule ("SK" passes).
	RunToolCases({
		{"create_asset", "{}",
			{{"asset_type", "'asset_type' is required"}, {"name", "'name' is required and must be non-empty"},
			 {"path", "'path' is required and must be non-empty"}}},
		{"create_asset", R"({"ASSET_TYPE":"Widget","Name":"W","PATH":"/Game/UI"})",
			{{"asset_type", "'asset_type' must be one of: Blueprint, WidgetBlueprint, UserDefinedStruct, UserDefinedEnum, Material, MaterialFunction, AnimBlueprint, AnimMontage, AnimComposite, BlendSpace, BlendSpace1D, AimOffsetBlendSpace, AimOffsetBlendSpace1D, AnimSequence"}}},
		{"create_asset", R"({"asset_type":"WidgetBlueprint","name":" ","path":" "})", {{"name", NameRule}, {"path", PathRule}}},
		{"create_asset", R"({"asset_type":"blueprint","name":"BP_Enemy","path":"/Game/Characters","parent_class":"Character"})", {}},
		{"create_asset", R"({"asset_type":"Blueprint","name":"_BP_Test_01","path":"/GAME/Characters","blueprint_type":"Interface"})", {}},
		{"create_asset", R"({"asset_type":"Blueprint","name":"My Blueprint","path":"/Engine/Blueprints","blueprint_type":""})",
			{{"name", NameRule}, {"path", PathRule}, {"blueprint_type", "'blueprint_type' must be 'normal', 'interface', 'function_library', or 'macro_library'"}}},
		{"create_asset", R"({"asset_type":"Blueprint","name":"3DModel","path":"/game","blueprint_type":"widget"})",
			{{"name", NameRule}, {"path", PathRule}, {"blueprint_type", "'blueprint_type' must be 'normal', 'interface', 'function_library', or 'macro_library'"}}},
		{"create_asset", R"({"asset_type":"Material","name":"Größe","path":"/Game"})", {}},
		{"create_asset", R"({"asset_type":"Material","name":"名前_1","path":"/Game/Materials/"})", {}},

		// The path rule's refusals beyond the prefix.
		{"create_asset", R"({"asset_type":"Material","name":"M","path":"/Gameplay"})", {{"path", PathRule}}},
		{"create_asset", R"({"asset_type":"Material","name":"M","path":"/Game/."})", {{"path", "'path' must not contain '.' as a folder name: give the folder path directly"}}},
		{"create_asset", R"({"asset_type":"Material","name":"M","path":"/Game/../../Engine"})", {{"path", "'path' must not contain '..' as a folder name: give the folder path directly"}}},
		{"create_asset", R"({"asset_type":"Material","name":"M","path":"/Game//Materials"})", {{"path", "'path' must not contain an empty folder name ('//')"}}},
		{"create_asset", R"({"asset_type":"Material","name":"M","path":"/Game\\Materials"})", {{"path", "'path' must separate folders with '/', not a backslash"}}},
		{"create_asset", R"({"asset_type":"Material","name":"M","path":"/Game/Mat\u0000erials"})", {{"path", "'path' must not contain control characters"}}},
		{"create_asset", R"({"asset_type":"Material","name":"M","path":"/Game/Mat\rerials"})", {{"path", "'path' must not contain control characters"}}},
		{"create_asset", R"({"asset_type":"Material","name":"M","path":"/Game/Blueprints/../Blueprints"})", {{"path", "'path' must not contain '..' as a folder name: give the folder path directly"}}},

		// Struct fields and enum entries.
		{"create_asset", R"({"asset_type":"UserDefinedStruct","name":"S","path":"/Game/D","fields":[{"name":"Health","type":"float"},{"name":"Health","type":"int"},{"name":"HEALTH","type":"int"}]})",
			{{"fields[1].name", "Duplicate field name: 'Health'"}, {"fields[2].name", "Duplicate field name: 'HEALTH'"}}},
		{"create_asset", R"({"asset_type":"UserDefinedStruct","name":"S","path":"/Game/D","fields":[{"name":"Health"},7,{"type":"int"},{"name":"Ä","type":"int"},{"name":"ä","type":"int"}]})",
			{{"fields[0].type", "'type' is required for each field"}, {"fields[1]", "Field must be a JSON object"},
			 {"fields[2].name", "'name' is required for each field"}}},
		{"create_asset", R"({"asset_type":"UserDefinedStruct","name":"S","path":"/Game/D","fields":"none"})", {}},
		{"create_asset", R"({"asset_type":"UserDefinedEnum","name":"E","path":"/Game/D","entries":["Low","High","low",""]})",
			{{"entries[2]", "Duplicate entry: 'low'"}, {"entries[3]", "Entry must be a non-empty string"}}},
		{"create_asset", R"({"asset_type":"UserDefinedEnum","name":"E","path":"/Game/D","entries":["Common","Rare","Epic"]})", {}},
		{"create_asset", R"({"asset_type":"UserDefinedStruct","name":"Bad Name","path":"/Game/D","fields":[{"name":"A","type":"int"},{"name":"a","type":"int"}]})",
			{{"name", NameRule}, {"fields[1].name", "Duplicate field name: 'a'"}}},

		// Skeletons.
		{"create_asset", R"({"asset_type":"animMontage","name":"AM_Attack","path":"/Game/Anim"})", {{"skeleton", std::string(SkeletonFor) + "animMontage"}}},
		{"create_asset", R"({"asset_type":"AnimMontage","name":"AM_Attack","path":"/Game/Anim","skeleton":""})", {{"skeleton", std::string(SkeletonFor) + "AnimMontage"}}},
		{"create_asset", R"({"asset_type":"AimOffsetBlendSpace1D","name":"AO","path":"/Game/Anim","skeleton":"/Game/Anim/SK_Hero_Skeleton"})", {}},
		{"create_asset", R"({"asset_type":"AnimBlueprint","name":"ABP","path":"/Game/Anim","template":false})",
			{{"skeleton", "'skeleton' (path to a USkeleton) is required for AnimBlueprint unless 'template' is true"}}},
		{"create_asset", R"({"asset_type":"AnimBlueprint","name":"ABP","path":"/Game/Anim","template":true})", {}},
		{"create_asset", R"({"asset_type":"AnimBlueprint","name":"ABP","path":"/Game/Anim","template":false,"skeleton":"SK"})", {}},
	});
}

// Action is matched without regard to case and echoed as given in messages ("required for
// Rename"). A move does not judge new_name ("a b" passes), a rename does not judge new_path
// ("/Engine/X" passes), and an empty new_path on duplicate passes.
TEST(ValidationAssetTools, ManageAsset)
{
	// A missing asset_path and a bad new_name are both reported in one case, so the validator
	// reports several errors in one call rather than stopping at the first. A path using
	// backslashes gets only the backslash message.
	RunToolCases({
		{"manage_asset", R"({"asset_path":"/Game/BP_Test"})", {{"action", "'action' is required"}}},
		{"manage_asset", R"({"action":"destroy","asset_path":"/Engine/X"})", {{"action", "'action' must be 'duplicate', 'rename', 'move', 'delete', or 'save'"}}},
		{"manage_asset", R"({"action":" "})", {{"action", "'action' must be 'duplicate', 'rename', 'move', 'delete', or 'save'"}}},
		{"manage_asset", R"({"action":"delete"})", {{"asset_path", "'asset_path' is required and must be non-empty"}}},
		{"manage_asset", R"({"action":"save","asset_path":"/Engine/BP_Test"})", {{"asset_path", "'asset_path' must start with '/Game/'"}}},
		{"manage_asset", R"({"action":"Rename","new_name":"My New Blueprint"})",
			{{"asset_path", "'asset_path' is required and must be non-empty"}, {"new_name", NewNameRule}}},
		{"manage_asset", R"({"action":"Rename","asset_path":"/Game/BP_Test","new_path":"/Engine/X"})", {{"new_name", "'new_name' is required for Rename"}}},
		{"manage_asset", R"({"action":"move","asset_path":"/Game/BP_Test","new_name":"a b"})", {{"new_path", "'new_path' is required for move"}}},
		{"manage_asset", R"({"action":"move","asset_path":"/Game/BP_Test","new_path":"/Engine/Stuff"})", {{"new_path", "'new_path' must start with '/Game/'"}}},
		{"manage_asset", R"({"action":"move","asset_path":"/Game/BP_Temp","new_path":"/Game/Characters"})", {}},
		{"manage_asset", R"({"action":"DUPLICATE","asset_path":"/Game/BP_Enemy","new_name":"BP_EnemyRanged","new_path":""})", {}},
		{"manage_asset", R"({"action":"duplicate","asset_path":"/Game/BP_Enemy","new_name":"Ärger","new_path":"/Game/A/./B"})",
			{{"new_path", "'new_path' must not contain '.' as a folder name: give the folder path directly"}}},
		{"manage_asset", R"({"action":"delete","asset_path":"/Game"})", {}},
		{"manage_asset", R"({"action":"delete","asset_path":"/Game/A\\..\\B"})", {{"asset_path", "'asset_path' must separate folders with '/', not a backslash"}}},
		{"manage_asset", R"({"action":"delete","asset_path":"/Game/Blueprints/../Blueprints/BP_Broken"})",
			{{"asset_path", "'asset_path' must not contain '..' as a folder name: give the folder path directly"}}},
	});
}

// search_assets needs one of query, class_filter or path, where an empty query counts as absent
// but a single space counts as given; limit runs from 0 to 200, a fraction such as 0.5 passes, and
// null fails as not a number.
TEST(ValidationSearchTools, Table)
{
	// These are the accepted filters. class_filter matches them without regard to case
	// ("blueprint" passes) but not with a leading space, and the refusal quotes the value as
	// given.
	const char* const ClassFilterRefusal = "Unknown class_filter 'NotARealClass'. Use: Blueprint, WidgetBlueprint, AnimBlueprint, "
		"UserDefinedStruct, UserDefinedEnum, DataTable, Material, MaterialInstance, MaterialInstanceConstant, Texture2D, "
		"StaticMesh, SkeletalMesh, SoundWave, World, ParticleSystem, NiagaraSystem, NiagaraEmitter, AnimSequence, AnimMontage, "
		"AnimComposite, BlendSpace, BlendSpace1D, AimOffsetBlendSpace, AimOffsetBlendSpace1D, Skeleton";
	// The limit ceiling differs by tool: 200 for search_assets and get_references, 100 for
	// search_nodes and inspect_class, and -1 is refused as out of range. parent_class is refused
	// unless class_filter is Blueprint, and inspect_class does not hold class_name to the /Game/
	// rule.
	RunToolCases({
		{"search_assets", "{}", {{"search", "At least one of 'query', 'class_filter', or 'path' must be provided"}}},
		{"search_assets", R"({"query":"","limit":500})",
			{{"search", "At least one of 'query', 'class_filter', or 'path' must be provided"},
			 {"limit", "'limit' must be between 0 and 200 (0 = use default)"}}},
		{"search_assets", R"({"query":" "})", {}},
		{"search_assets", R"({"class_filter":"blueprint"})", {}},
		{"search_assets", R"({"class_filter":"NiagaraSystem","limit":0.5})", {}},
		{"search_assets", R"({"class_filter":"MaterialInstanceConstant","limit":200})", {}},
		{"search_assets", R"({"class_filter":"NotARealClass","path":"/Engine/Content","limit":500,"parent_class":"Actor"})",
			{{"class_filter", ClassFilterRefusal}, {"path", PathRule}, {"limit", "'limit' must be between 0 and 200 (0 = use default)"},
			 {"parent_class", "'parent_class' filter is only valid when class_filter is 'Blueprint'"}}},
		{"search_assets", R"({"class_filter":" Blueprint"})", {{"class_filter", "Unknown class_filter ' Blueprint'. Use: Blueprint, WidgetBlueprint, AnimBlueprint, UserDefinedStruct, UserDefinedEnum, DataTable, Material, MaterialInstance, MaterialInstanceConstant, Texture2D, StaticMesh, SkeletalMesh, SoundWave, World, ParticleSystem, NiagaraSystem, NiagaraEmitter, AnimSequence, AnimMontage, AnimComposite, BlendSpace, BlendSpace1D, AimOffsetBlendSpace, AimOffsetBlendSpace1D, Skeleton"}}},
		{"search_assets", R"({"path":"/Gameplay"})", {{"path", PathRule}}},
		{"search_assets", R"({"path":"/game/Blueprints"})", {}},
		{"search_assets", R"({"path":"/Game/Blueprints/.."})", {{"path", "'path' must not contain '..' as a folder name: give the folder path directly"}}},
		{"search_assets", R"({"class_filter":"StaticMesh","parent_class":"Actor"})", {{"parent_class", "'parent_class' filter is only valid when class_filter is 'Blueprint'"}}},
		{"search_assets", R"({"query":"Enemy","class_filter":"Blueprint","path":"/Game/Characters","parent_class":"Character","limit":25})", {}},
		{"search_assets", R"({"query":"Enemy","parent_class":"Character","limit":null})", {{"limit", "'limit' must be a number"}}},

		{"search_nodes", R"({"query":""})", {{"query", "'query' is required and must be non-empty"}}},
		{"search_nodes", R"({"query":"line trace","category":"Physics","class":"KismetSystemLibrary","include_pins":true,"limit":50})", {}},
		{"search_nodes", R"({"query":"print string","limit":100})", {}},
		{"search_nodes", R"({"query":"print string","limit":[]})", {{"limit", "'limit' must be a number"}}},
		{"search_nodes", R"({"query":"print string","limit":-1})", {{"limit", "'limit' must be between 0 and 100 (0 = use default)"}}},

		{"get_references", R"({"asset_path":""})", {{"asset_path", "'asset_path' is required and must be non-empty"}}},
		{"get_references", R"({"asset_path":"/Engine/Content/SomeAsset"})", {{"asset_path", "'asset_path' must start with '/Game/'"}}},
		{"get_references", R"({"direction":"sideways"})",
			{{"asset_path", "'asset_path' is required and must be non-empty"}, {"direction", "'direction' must be 'dependencies', 'referencers', or 'both'"}}},
		{"get_references", R"({"asset_path":"/Game/Characters/BP_Enemy","direction":"DEPENDENCIES","recursive":true,"filter_engine":false,"limit":100})", {}},
		{"get_references", R"({"asset_path":"/Game/BP","direction":"","limit":999})",
			{{"direction", "'direction' must be 'dependencies', 'referencers', or 'both'"}, {"limit", "'limit' must be between 0 and 200 (0 = use default)"}}},

		{"inspect_class", R"({"class_name":"/Script/Engine.Character","filter":"all","include_inherited":true,"query":"jump","limit":50})", {}},
		{"inspect_class", R"({"class_name":"/Game/BP_Enemy","filter":"variables","limit":200})",
			{{"filter", "'filter' must be 'all', 'properties', or 'functions'"}, {"limit", "'limit' must be between 0 and 100 (0 = use default)"}}},
		{"inspect_class", R"({"filter":null})",
			{{"class_name", "'class_name' is required and must be non-empty"}, {"filter", "'filter' must be 'all', 'properties', or 'functions'"}}},
	});
}

// read_source's mode and scope and read_logs' level are matched without regard to case. A missing
// mode passes, and a find in engine scope needs a pattern of at least 4 characters ("*.h" fails,
// while "*.cpp" passes with no scope).
TEST(ValidationSourceAndLogTools, Table)
{
	// '..' anywhere in file is refused, even inside a name like "Name..h". With an invalid mode
	// the table expects only the mode error despite limit 5000, and a find case whose file holds
	// '..' expects only the scope error. read_logs accepts a negative lines value and an empty
	// object.
	RunToolCases({
		{"read_source", R"({"mode":"invalid","limit":5000})", {{"mode", "'mode' must be 'find', 'outline', or 'raw'"}}},
		{"read_source", R"({"mode":""})", {{"mode", "'mode' must be 'find', 'outline', or 'raw'"}}},
		{"read_source", R"({"mode":"find"})", {{"pattern", "'pattern' is required for find mode"}}},
		{"read_source", R"({"mode":"FIND","pattern":"*.h","scope":"Engine"})", {{"pattern", "'pattern' must be at least 4 characters for engine scope"}}},
		{"read_source", R"({"mode":"find","pattern":"Actor.h","scope":"engine"})", {}},
		{"read_source", R"({"mode":"find","pattern":"*.cpp"})", {}},
		{"read_source", R"({"mode":"find","pattern":"Actor.h","scope":"system","file":"../x"})", {{"scope", "'scope' must be 'project', 'engine', or 'plugins'"}}},
		{"read_source", R"({"mode":"outline"})", {{"file", "'file' is required for outline/raw modes"}}},
		{"read_source", R"({"file":"/some/path/Actor.h","query":"Location"})", {}},
		{"read_source", R"({"mode":"raw","file":"../../etc/passwd","pattern":""})", {{"file", "'file' must not contain '..'"}}},
		{"read_source", R"({"mode":"raw","file":"Name..h"})", {{"file", "'file' must not contain '..'"}}},
		{"read_source", R"({"mode":"raw","file":"/some/path/Actor.cpp","offset":100,"limit":500})", {}},
		{"read_source", R"({"mode":"raw","limit":1000,"offset":-5})",
			{{"file", "'file' is required for outline/raw modes"}, {"limit", "'limit' must be between 0 and 500 (0 = use default)"},
			 {"offset", "'offset' must be non-negative"}}},
		{"read_source", R"({"file":"A.h","limit":"many","offset":{}})",
			{{"limit", "'limit' must be a number"}, {"offset", "'offset' must be a number"}}},

		{"read_logs", R"({"level":"WARNING","lines":-4})", {}},
		{"read_logs", R"({"level":"Verbose"})", {}},
		{"read_logs", R"({"level":"info"})", {{"level", "'level' must be one of: error, warning, display, all, verbose"}}},
		{"read_logs", R"({"level":""})", {{"level", "'level' must be one of: error, warning, display, all, verbose"}}},
		{"read_logs", "{}", {}},
	});
}

// The name rules of a new asset's name and folder, the same the tools apply, on every key that
// takes one: each rule refused on each key, once, with what it holds.
TEST(ValidationAssetTools, NewAssetNamesAndFoldersKeepTheNameRules)
{
	// Json is the character as a JSON escape, left for the validator's JSON parser to decode; Said
	// is the reason the message must give.
	struct FRule
	{
		const char* Json;
		std::string Said;
	};
	// Endings shared by the expected reasons, one for bidirectional controls and one for
	// zero-width characters.
	const std::string Bidi = ", a bidirectional control character, which changes the order its text is shown in";
	const std::string Invisible = ", an invisible (zero-width) character";
	const FRule Rules[] = {
		{"\\u202E", "it holds U+202E" + Bidi},
		{"\\u202B", "it holds U+202B" + Bidi},
		{"\\u2066", "it holds U+2066" + Bidi},
		{"\\u2069", "it holds U+2069" + Bidi},
		{"\\u200E", "it holds U+200E" + Bidi},
		{"\\u061C", "it holds U+061C" + Bidi},
		{"\\u200B", "it holds U+200B" + Invisible},
		{"\\u200C", "it holds U+200C" + Invisible},
		{"\\u2060", "it holds U+2060" + Invisible},
		{"\\uFEFF", "it holds U+FEFF" + Invisible},
	};
	// Tool and Key say under which tool and which argument the error is expected.
	struct FKey
	{
		const char* Tool;
		const char* Key;
		/** The arguments, %s standing for the text judged. */
		const char* Format;
	};
	// manage_asset's new_path is covered through both move and duplicate, and
	// create_material_instance through both of its keys.
	const FKey Keys[] = {
		{"create_asset", "path", R"({"asset_type":"Material","name":"M","path":"/Game/Dir%s"})"},
		{"manage_asset", "new_path", R"({"action":"move","asset_path":"/Game/BP","new_path":"/Game/Dir%s"})"},
		{"manage_asset", "new_path", R"({"action":"duplicate","asset_path":"/Game/BP","new_name":"BP_Copy","new_path":"/Game/Dir%s"})"},
		{"create_material_instance", "path", R"({"name":"MI","path":"/Game/Dir%s","parent":"P"})"},
		{"create_material_instance", "name", R"({"name":"MI%s","path":"/Game/Dir","parent":"P"})"},
	};
	// Bodies owns the JSON texts, while each FToolCase keeps only a pointer into one of them.
	std::vector<std::string> Bodies;
	std::vector<FToolCase> Cases;
	// The reserve matches the AddCase calls below, 10 rules times 5 keys plus 2 per key, 60 in
	// all, so pushing never reallocates and the pointers already in Cases stay valid.
	Bodies.reserve(std::size(Rules) * std::size(Keys) + 2 * std::size(Keys));
	const auto AddCase = [&](const FKey& Key, const std::string& Text, const std::string& Said)
	{
		char Body[1024];
		// Puts Text where the key's format has %s; the longest body, with 300 letters added, fits
		// the 1,024-byte buffer.
		std::snprintf(Body, sizeof(Body), Key.Format, Text.c_str());
		Bodies.push_back(Body);
		// The expected message is the key in quotes, then "cannot be used: ", then the reason.
		Cases.push_back({Key.Tool, Bodies.back().c_str(), {{Key.Key, "'" + std::string(Key.Key) + "' cannot be used: " + Said}}});
	};
	for (const FKey& Key : Keys)
	{
		for (const FRule& Rule : Rules)
		{
			AddCase(Key, Rule.Json, Rule.Said);
		}
		// Prefix is what each format puts before %s, so the expected messages can quote the whole
		// judged value.
		const std::string Prefix = std::string(Key.Key) == "name" ? "MI" : "/Game/Dir";
		// An e followed by a combining acute is not in composed form, and the message offers the
		// composed spelling in its place, for example '/Game/Dir_Café' for a path key.
		AddCase(Key, "_Cafe\\u0301", "it is not in Unicode's composed form (NFC), in which the same letters always make the same name: write it as '" + Prefix + "_Caf\u00e9'");
		// 300 letters after the prefix make the last name 303 bytes for a path key ("Dir" plus
		// 300) or 302 for name ("MI" plus 300). The message quotes the first 24 characters of that
		// name, skipping "/Game/" for paths, so 'DirLLL' or 'MILLL' followed by '...'.
		AddCase(Key, std::string(300, 'L'), "'" + (Prefix + std::string(300, 'L')).substr(Prefix[0] == '/' ? 6 : 0, 24) + "...' is 30" + (Prefix[0] == '/' ? "3" : "2") + " bytes long; a folder or file name holds at most 255");
	}
	// A name the identifier rule refuses gets that rule's error alone; a composed name passes.
	Cases.push_back({"create_asset", R"({"asset_type":"Material","name":"M\u202Ex","path":"/Game/D"})", {{"name", NameRule}}});
	Cases.push_back({"manage_asset", R"({"action":"rename","asset_path":"/Game/BP","new_name":"Cafe\u0301"})", {{"new_name", NewNameRule}}});
	Cases.push_back({"create_asset", R"({"asset_type":"Material","name":"M_Caf\u00e9","path":"/Game/Caf\u00e9s"})", {}});
	// The 60 generated cases and the three above run as one table.
	RunToolCases(Cases);
}

// The validation result, its envelope text, the tool dispatch and the two shared predicates.

#include "ValidationTestHelpers.h"

#include <cctype>
#include <clocale>

using namespace SorvanixValidationTest;

namespace
{
	// Runs the full dispatch on a tool name and JSON text and returns the envelope as UTF-8, so
	// the tests compare exact bytes, including CRLF, tabs and non-ASCII characters.
	std::string EnvelopeOf(const char* Tool, const char* Args)
	{
		return ToUtf8(FSorvanixValidation::ValidateToolCall(FromUtf8(Tool), ParseObject(Args)).ToJsonString());
	}
}

// Repeated fields are kept as separate entries in insertion order, not merged, so field a appears
// twice. A fresh result starts valid, and once errors are added it stays invalid.
TEST(ValidationResult, AddErrorKeepsOrderAndNeverTurnsValidAgain)
{
	FValidationResult Result;
	EXPECT_TRUE(Result.bIsValid);
	Result.AddError(FString(TEXT("a")), FString(TEXT("first")));
	Result.AddError(FString(TEXT("b")), FString(TEXT("second")));
	Result.AddError(FString(TEXT("a")), FString(TEXT("third")));
	EXPECT_FALSE(Result.bIsValid);
	EXPECT_EQ(ErrorsOf(Result), (FErrorList{{"a", "first"}, {"b", "second"}, {"a", "third"}}));

	FValidationResult Outer;
	Outer.AddError(FString(TEXT("top")), FString(TEXT("zero")));
	// Append places the moved result's errors after those already held, keeping their own order.
	Outer.Append(MoveTemp(Result));
	EXPECT_EQ(ErrorsOf(Outer), (FErrorList{{"top", "zero"}, {"a", "first"}, {"b", "second"}, {"a", "third"}}));
}

TEST(ValidationResult, EnvelopeTextIsExact)
{
	struct FEnvelopeCase
	{
		const char* Tool;
		const char* Args;
		const char* Expected;
	};
	// The envelope's message is the first error's message alone, while suggestions list every
	// error as "Field 'f': message" in order. Non-ASCII text such as the dash and ß is written as
	// is, and tab, the U+0001 character and backslash are escaped. Indentation uses tabs and lines
	// end in CRLF, so any change in the writer's layout breaks these strings.
	const std::vector<FEnvelopeCase> Cases = {
		// One error.
		{"compile_blueprint", "{}",
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"VALIDATION_ERROR\",\r\n"
			"\t\t\"message\": \"'blueprint' is required and must be non-empty\",\r\n\t\t\"suggestions\": [\r\n"
			"\t\t\t\"Field 'blueprint': 'blueprint' is required and must be non-empty\"\r\n\t\t]\r\n\t}\r\n}"},
		// Two errors in order; quotation marks inside messages are escaped.
		{"create_material_expression", "{}",
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"VALIDATION_ERROR\",\r\n"
			"\t\t\"message\": \"'material' is required and must be non-empty\",\r\n\t\t\"suggestions\": [\r\n"
			"\t\t\t\"Field 'material': 'material' is required and must be non-empty\",\r\n"
			"\t\t\t\"Field 'node': 'node' (expression type, e.g. \\\"Multiply\\\") is required\"\r\n\t\t]\r\n\t}\r\n}"},
		// The dash stays as it is; control characters and backslashes are escaped.
		{"insert_node", R"({"blueprint":"B","node":"N","connect_to":{"pin":"then"}})",
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"VALIDATION_ERROR\",\r\n"
			"\t\t\"message\": \"'connect_to.pin' was given but 'connect_to.node' is empty \u2014 name the existing node to "
			"wire, or omit both to insert unwired\",\r\n\t\t\"suggestions\": [\r\n"
			"\t\t\t\"Field 'connect_to': 'connect_to.pin' was given but 'connect_to.node' is empty \u2014 name the existing "
			"node to wire, or omit both to insert unwired\"\r\n\t\t]\r\n\t}\r\n}"},
		{"manage_blueprint", R"({"blueprint":"B","operations":[{"action":"a\tb\u0001\\Größe"}]})",
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"VALIDATION_ERROR\",\r\n"
			"\t\t\"message\": \"Unknown action: 'a\\tb\\u0001\\\\Größe'\",\r\n\t\t\"suggestions\": [\r\n"
			"\t\t\t\"Field 'operations[0].action': Unknown action: 'a\\tb\\u0001\\\\Größe'\"\r\n\t\t]\r\n\t}\r\n}"},
		// A non-ASCII name that is no identifier.
		{"create_asset", R"({"asset_type":"Material","name":"Größe-2","path":"/Game/Materials"})",
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"VALIDATION_ERROR\",\r\n"
			"\t\t\"message\": \"'name' must start with a letter or underscore and contain only alphanumeric characters or "
			"underscores\",\r\n\t\t\"suggestions\": [\r\n"
			"\t\t\t\"Field 'name': 'name' must start with a letter or underscore and contain only alphanumeric characters "
			"or underscores\"\r\n\t\t]\r\n\t}\r\n}"},
		// A refused path holding a control character: only the message names it, the path is not echoed.
		{"get_references", R"({"asset_path":"/Game/A\u0007B"})",
			"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"VALIDATION_ERROR\",\r\n"
			"\t\t\"message\": \"'asset_path' must not contain control characters\",\r\n\t\t\"suggestions\": [\r\n"
			"\t\t\t\"Field 'asset_path': 'asset_path' must not contain control characters\"\r\n\t\t]\r\n\t}\r\n}"},
	};
	for (const FEnvelopeCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Args);
		EXPECT_EQ(EnvelopeOf(Case.Tool, Case.Args), Case.Expected);
	}
}

// A result with no errors still renders as a failed VALIDATION_ERROR envelope. The message key is
// left out, since there is no first error, and suggestions is an empty array.
TEST(ValidationResult, EnvelopeOfResultWithoutErrors)
{
	EXPECT_EQ(ToUtf8(FValidationResult().ToJsonString()),
		"{\r\n\t\"success\": false,\r\n\t\"error\":\r\n\t{\r\n\t\t\"error_code\": \"VALIDATION_ERROR\",\r\n"
		"\t\t\"suggestions\": []\r\n\t}\r\n}");
}

TEST(ValidationDispatch, FindsEveryToolIgnoringCaseAndNothingElse)
{
	// The listed names are looked up with their letters uppercased, showing the lookup ignores
	// case. Each validator must refuse a null argument object with the single error on arguments.
	const char* Tools[] = {"read_blueprint", "write_blueprint", "edit_blueprint", "compile_blueprint", "insert_node",
		"layout_graph", "manage_blueprint", "manage_components", "read_material", "compile_material",
		"create_material_expression", "edit_material", "create_material_instance", "set_material_instance_parameter",
		"manage_material", "read_widget", "edit_widget", "manage_animation", "manage_state_machine", "create_asset",
		"manage_asset", "search_assets", "search_nodes", "get_references", "inspect_class", "read_source"};
	for (const char* Tool : Tools)
	{
		SCOPED_TRACE(Tool);
		// Every validated tool except read_logs refuses a missing argument object.
		std::string Upper(Tool);
		for (char& C : Upper)
		{
			// The cast to unsigned char keeps std::toupper defined for bytes above 127.
			C = char(std::toupper(static_cast<unsigned char>(C)));
		}
		const FValidationResult Result = FSorvanixValidation::ValidateToolCall(FromUtf8(Upper.c_str()), nullptr);
		EXPECT_EQ(ErrorsOf(Result), (FErrorList{{"arguments", "Arguments object is null"}}));
	}
	// read_logs has a validator, found here in mixed case, yet it accepts a null argument object.
	EXPECT_NE(FSorvanixValidation::FindToolValidator(FString(TEXT("Read_Logs"))), nullptr);
	EXPECT_TRUE(FSorvanixValidation::ValidateToolCall(FString(TEXT("read_logs")), nullptr).bIsValid);

	// Near misses with an extra letter or a cut-off name find no validator, nor does the empty
	// name, so lookup is by whole name. Dispatch treats a tool without a validator as valid.
	for (const char* Other : {"ask_user", "update_todos", "discover_tools", "read_blueprints", "read_", ""})
	{
		SCOPED_TRACE(Other);
		EXPECT_EQ(FSorvanixValidation::FindToolValidator(FromUtf8(Other)), nullptr);
		EXPECT_TRUE(FSorvanixValidation::ValidateToolCall(FromUtf8(Other), nullptr).bIsValid);
	}
}

TEST(ValidationPaths, GamePathRule)
{
	// A bare root must be spelled /Game exactly, while any case is accepted once a slash follows.
	// Segments are split on the slash: a lone . or .. segment and the empty segment from // are
	// refused. A single trailing slash and names that merely start with dots pass. Backslashes, a
	// leading space and control characters are refused.
	const std::vector<std::pair<const char*, bool>> Rows = {
		{"/Game", true},
		{"/Game/", true},
		{"/Game/Characters", true},
		{"/Game/Characters/", true},
		{"/GAME/Maps", true},
		{"/game/Materials", true},
		{"/Game/BP_Hero.BP_Hero", true},
		{"/Game/..Hidden", true},
		{"/Game/Ünïcode/名前", true},
		{"/game", false},
		{"/GAME", false},
		{"/Gameplay", false},
		{"/Gameplay/X", false},
		{"/Engine/Content", false},
		{"Game/X", false},
		{" /Game/X", false},
		{"", false},
		{"/Game/.", false},
		{"/Game/./X", false},
		{"/Game/..", false},
		{"/Game/A/../B", false},
		{"/Game//A", false},
		{"/Game/A//", false},
		{"/Game/A\\B", false},
		{"/Game\\A", false},
		{"/Game/A\tB", false},
		{"/Game/A\nB", false},
		{"/Game/A\x7f", false},
		{"/Game/A\xc2\x85", false},
	};
	for (const auto& Row : Rows)
	{
		SCOPED_TRACE(Row.first);
		EXPECT_EQ(FSorvanixValidation::IsGamePath(FromUtf8(Row.first)), Row.second);
	}
	// The predicate also reaches a string holding NUL.
	EXPECT_FALSE(FSorvanixValidation::IsGamePath(FString(7, TEXT("/Game/\0"))));
}

TEST(ValidationIdentifiers, LettersAndDigitsByUnicodeWhateverTheLocale)
{
	// Underscore or a letter may start a name, and digits of any script may follow but not lead.
	// Punctuation, symbols, combining marks and spaces are refused.
	const std::vector<std::pair<const char*, bool>> Rows = {
		{"_BP_Test_01", true},
		{"a", true},
		{"_", true},
		{"Ärger", true},
		{"Straße", true},
		{"名前", true},
		{"Имя2", true},
		{"x\u0663", true},                  // Arabic-Indic digit three after a letter
		{"\xf0\x9d\x92\x9c" "bc", true},    // U+1D49C, a letter outside the basic plane
		{"3DModel", false},
		{"\u0663x", false},                 // a digit first, in any script
		{"My Blueprint", false},
		{" ", false},
		{"", false},
		{"BP-Enemy", false},
		{"€uro", false},
		{"a\u00b7b", false},                // middle dot: punctuation
		{"e\u0301", false},                 // combining mark: neither letter nor digit
		{"a\u00a0", false},                 // no-break space
	};
	// Every row runs under both the plain C locale and a UTF-8 one, so classification that leaned
	// on the locale would give different results between the two.
	for (const char* Locale : {"C", "C.UTF-8"})
	{
		// ASSERT stops the test if the host lacks the locale, instead of running rows under
		// whatever locale remained.
		ASSERT_NE(std::setlocale(LC_ALL, Locale), nullptr);
		SCOPED_TRACE(Locale);
		for (const auto& Row : Rows)
		{
			SCOPED_TRACE(Row.first);
			EXPECT_EQ(FSorvanixValidation::IsValidIdentifier(FromUtf8(Row.first)), Row.second);
		}
	}
	// Restores the C locale so later tests in the process do not inherit C.UTF-8.
	std::setlocale(LC_ALL, "C");

	// A lone surrogate is no letter.
	const TCHAR LoneSurrogate[] = {TCHAR('a'), TCHAR(0xD835), 0};
	// The first unit is a valid letter, so the refusal comes from the unpaired unit alone.
	EXPECT_FALSE(FSorvanixValidation::IsValidIdentifier(FString(LoneSurrogate)));
}

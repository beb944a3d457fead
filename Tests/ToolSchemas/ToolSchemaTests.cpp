// The agent's text assets as the source tree holds them: the six tool-definition files agree with the
// tool table and with the argument validators, and the module carries every asset it loads.

#include "Shell/SorvanixEmbeddedConfig.h"
#include "Agent/SorvanixToolRequests.h"
#include "Validation/SorvanixValidation.h"
#include "SorvanTestUtf8.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

namespace
{
	// The core file, then the five extended ones, make the six files that Definitions reads, in
	// that order.
	const char* const CoreFile = "tools_core.json";
	const char* const ExtendedFiles[] = {"tools_extended.json", "tools_project.json", "tools_material.json",
		"tools_widget.json", "tools_discovery.json"};

	/** Every tool the agent routes to a handler, from the request mapping, one entry per tool. */
	const std::vector<std::string>& RoutedTools()
	{
		// Built once on first use and shared by every test; names are converted to UTF-8 so they
		// compare with std::string keys.
		static const std::vector<std::string> Names = []()
		{
			std::vector<std::string> Result;
			for (const FString& Name : SorvanixToolRequests::GetRoutedToolNames())
			{
				Result.push_back(ToUtf8(Name));
			}
			return Result;
		}();
		return Names;
	}

	/** The tools the agent answers itself; they have definitions but no validator. */
	const char* const AgentTools[] = {"discover_tools", "ask_user", "update_todos", "enter_plan_mode",
		"exit_plan_mode"};

	/** The members of the discoverable categories: each must live in an extended file. */
	const char* const CategoryMembers[] = {"manage_blueprint", "manage_components", "manage_state_machine",
		"layout_graph", "get_references", "create_asset", "manage_asset", "manage_animation", "search_nodes",
		"inspect_class", "read_material", "create_material_expression", "edit_material", "compile_material",
		"create_material_instance", "set_material_instance_parameter", "manage_material", "read_widget",
		"edit_widget"};

	/**
	 * Arguments a validator needs besides the schema's required keys, where a key is required only in
	 * some modes or actions, or one of several keys must be given: the base of every call the tests
	 * below build.
	 */
	const std::map<std::string, const char*> BaseArguments = {
		{"read_source", R"({"mode":"find","pattern":"BeginPlay"})"},
		{"manage_asset", R"({"action":"save"})"},
		{"search_assets", R"({"query":"door"})"},
		{"manage_material", R"({"two_sided":true})"},
	};

	// A word no enum lists, used to check that each validator refuses an unlisted value.
	const char* const NotAWord = "not_a_word_of_any_list";

	// One parsed tool object with the file it came from, so placement tests can tell core from
	// extended.
	struct FDefinition
	{
		std::string File;
		TSharedPtr<FJsonObject> Tool;
	};

	std::string ConfigPath(const std::string& File)
	{
		// Paths point into the source tree under SORVAN_SOURCE_DIR, so the tests read the config
		// files as they are checked in.
		return std::string(SORVAN_SOURCE_DIR) + "/Plugins/Sorvanix/Config/" + File;
	}

	FString LoadText(const std::string& File)
	{
		FString Text;
		// A missing file fails the current test but still returns empty text, so callers go on and
		// fail on parsing instead of crashing.
		EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *FromUtf8(ConfigPath(File)))) << File;
		return Text;
	}

	TArray<TSharedPtr<FJsonValue>> LoadToolArray(const std::string& File)
	{
		TArray<TSharedPtr<FJsonValue>> Tools;
		// A file that is not a JSON array gives an empty list after the failed expectation, so
		// loops over it run zero times.
		const bool bParsed = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(LoadText(File)), Tools);
		EXPECT_TRUE(bParsed) << File << " is not a JSON array";
		return Tools;
	}

	std::string Lower(std::string Text)
	{
		for (char& C : Text)
		{
			// ASCII only: bytes outside A to Z, including UTF-8 multibyte sequences, pass through
			// unchanged.
			C = (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C;
		}
		return Text;
	}

	/** Every definition of the six files by lower-case name, in file order. */
	const std::map<std::string, std::vector<FDefinition>>& Definitions()
	{
		// Each name maps to a list rather than one entry, so duplicate definitions are kept and
		// can be counted.
		static const std::map<std::string, std::vector<FDefinition>> ByName = []()
		{
			std::map<std::string, std::vector<FDefinition>> Result;
			std::vector<std::string> Files = {CoreFile};
			Files.insert(Files.end(), std::begin(ExtendedFiles), std::end(ExtendedFiles));
			for (const std::string& File : Files)
			{
				for (const TSharedPtr<FJsonValue>& Value : LoadToolArray(File))
				{
					// Entries that are not objects or have no string name are skipped here;
					// EveryFileIsAnArrayOfCompleteDefinitions reports them.
					const TSharedPtr<FJsonObject> Tool = Value.IsValid() ? Value->AsObject() : nullptr;
					FString Name;
					if (Tool.IsValid() && Tool->TryGetStringField(TEXT("name"), Name))
					{
						// The key is lower-cased, so "Foo" in one file and "foo" in another count
						// as two definitions of one tool.
						Result[Lower(ToUtf8(Name))].push_back(FDefinition{File, Tool});
					}
				}
			}
			return Result;
		}();
		return ByName;
	}

	const FDefinition* FindDefinition(const std::string& Name)
	{
		const auto Found = Definitions().find(Name);
		// Null both for an unknown name and for a name defined more than once, so callers never
		// pick one of several conflicting definitions; the name must be given in lower case.
		return Found == Definitions().end() || Found->second.size() != 1 ? nullptr : &Found->second.front();
	}

	TSharedPtr<FJsonObject> Schema(const FDefinition& Definition)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		return Definition.Tool->TryGetObjectField(TEXT("input_schema"), Object) ? *Object : nullptr;
	}

	TSharedPtr<FJsonObject> ObjectField(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonObject>* Field = nullptr;
		// A null object or an absent or non-object key gives null, which lets calls be chained
		// down a path such as items then properties.
		return Object.IsValid() && Object->TryGetObjectField(Key, Field) ? *Field : nullptr;
	}

	std::vector<std::string> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		std::vector<std::string> Words;
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		// A null object, an absent key or a non-array value all give an empty list, which callers
		// read as no enum or no required keys.
		if (Object.IsValid() && Object->TryGetArrayField(Key, Array))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Array)
			{
				Words.push_back(ToUtf8(Value->AsString()));
			}
		}
		return Words;
	}

	/** A value of the property's kind that the validators accept for a present key. */
	TSharedPtr<FJsonValue> SampleValue(const std::string& Key, const TSharedPtr<FJsonObject>& Property)
	{
		// An enum wins over the declared type: its first word is used, so an enum ["find","list"]
		// gives "find".
		const std::vector<std::string> Enum = Strings(Property, TEXT("enum"));
		if (!Enum.empty())
		{
			return MakeShared<FJsonValueString>(FromUtf8(Enum.front()));
		}
		FString Type;
		// The result is ignored: with no type field, Type stays empty and falls through to the
		// string sample.
		Property->TryGetStringField(TEXT("type"), Type);
		if (Type == TEXT("array"))
		{
			TArray<TSharedPtr<FJsonValue>> Elements;
			// One empty object element, so checks on each element run on something rather than on
			// an empty array.
			Elements.Add(MakeShared<FJsonValueObject>(MakeShared<FJsonObject>()));
			return MakeShared<FJsonValueArray>(Elements);
		}
		if (Type == TEXT("object"))
		{
			return MakeShared<FJsonValueObject>(MakeShared<FJsonObject>());
		}
		if (Type == TEXT("number") || Type == TEXT("integer"))
		{
			return MakeShared<FJsonValueNumber>(1.0);
		}
		if (Type == TEXT("boolean"))
		{
			return MakeShared<FJsonValueBoolean>(true);
		}
		// Names must be identifiers, everything else may be a path under /Game.
		return MakeShared<FJsonValueString>(Key == "name" ? TEXT("Sample_1") : TEXT("/Game/Sorvan/Sample_1"));
	}

	/** The tool's base arguments with a sample for every required key the base does not give. */
	TSharedPtr<FJsonObject> CompleteArguments(const std::string& Tool, const TSharedPtr<FJsonObject>& InputSchema)
	{
		TSharedPtr<FJsonObject> Args = MakeShared<FJsonObject>();
		const auto Base = BaseArguments.find(Tool);
		if (Base != BaseArguments.end())
		{
			// Base first, so a required key the base already sets keeps the base value:
			// read_source keeps mode "find" instead of a generated sample.
			FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FromUtf8(Base->second)), Args);
		}
		const TSharedPtr<FJsonObject> Properties = ObjectField(InputSchema, TEXT("properties"));
		for (const std::string& Key : Strings(InputSchema, TEXT("required")))
		{
			if (!Args->HasField(FromUtf8(Key)))
			{
				Args->SetField(FromUtf8(Key), SampleValue(Key, ObjectField(Properties, *FromUtf8(Key))));
			}
		}
		return Args;
	}

	/** A routed tool's schema with the arguments that satisfy its required keys. */
	struct FRoutedSchema
	{
		std::string Tool;
		TSharedPtr<FJsonObject> InputSchema;
		TSharedPtr<FJsonObject> Complete;
	};

	/** The routed tools that have exactly one definition; the definition tests report the others. */
	std::vector<FRoutedSchema> RoutedSchemas()
	{
		std::vector<FRoutedSchema> Schemas;
		// Tools with zero or several definitions are dropped;
		// RequiredKeysAreTheValidatorsRequiredKeys compares this count with the routed count to
		// catch them.
		for (const std::string& Tool : RoutedTools())
		{
			const FDefinition* Definition = FindDefinition(Tool);
			if (Definition != nullptr)
			{
				const TSharedPtr<FJsonObject> InputSchema = Schema(*Definition);
				// Rebuilt on every call, so each test gets its own argument objects.
				Schemas.push_back(FRoutedSchema{Tool, InputSchema, CompleteArguments(Tool, InputSchema)});
			}
		}
		return Schemas;
	}

	TSharedPtr<FJsonObject> CopyOf(const TSharedPtr<FJsonObject>& Object)
	{
		TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
		// Copies the top-level fields; callers only set or remove top-level fields of the copy, so
		// the Complete arguments stay as built.
		Copy->Values = Object->Values;
		return Copy;
	}

	bool HasErrorOn(const FValidationResult& Result, const std::string& Field)
	{
		for (const FValidationError& Error : Result.Errors)
		{
			// Case-insensitive exact match on the whole field path: "Mode" matches "mode", but
			// "operations[0].mode" does not.
			if (Lower(ToUtf8(Error.Field)) == Lower(Field))
			{
				return true;
			}
		}
		return false;
	}

	std::string Describe(const FValidationResult& Result)
	{
		std::string Text;
		for (const FValidationError& Error : Result.Errors)
		{
			Text += ToUtf8(Error.Field) + ": " + ToUtf8(Error.Message) + "; ";
		}
		// Used only in failure messages; an empty result reads "no errors".
		return Text.empty() ? "no errors" : Text;
	}

	/** Runs the tool's validator on the arguments with the one element as the array key's first element. */
	FValidationResult ValidateWithElement(const std::string& Tool, const TSharedPtr<FJsonObject>& Complete,
		const std::string& ArrayKey, const TSharedPtr<FJsonObject>& Element)
	{
		// The array key is replaced by a one-element array, e.g. operations becomes [Element], so
		// an error on it is reported under operations[0].<key>.
		TSharedPtr<FJsonObject> Args = CopyOf(Complete);
		TArray<TSharedPtr<FJsonValue>> Elements;
		Elements.Add(MakeShared<FJsonValueObject>(Element));
		Args->SetArrayField(FromUtf8(ArrayKey), Elements);
		return FSorvanixValidation::ValidateToolCall(FromUtf8(Tool), Args);
	}
}

namespace
{
	/** The complete arguments, and a copy for every word of every top-level enum. */
	std::vector<TSharedPtr<FJsonObject>> EnumVariants(const FRoutedSchema& Routed)
	{
		// The unchanged complete set comes first, then one copy per word per enum property; a
		// property with enum ["a","b"] adds two copies.
		std::vector<TSharedPtr<FJsonObject>> Variants = {Routed.Complete};
		for (const auto& Property : ObjectField(Routed.InputSchema, TEXT("properties"))->Values)
		{
			for (const std::string& Word : Strings(Property.Value->AsObject(), TEXT("enum")))
			{
				TSharedPtr<FJsonObject> Args = CopyOf(Routed.Complete);
				Args->SetStringField(Property.Key, FromUtf8(Word));
				Variants.push_back(Args);
			}
		}
		return Variants;
	}
}

TEST(ToolSchemas, EveryFileIsAnArrayOfCompleteDefinitions)
{
	// Reads the files directly rather than through Definitions, so entries with no name are
	// reported too.
	std::vector<std::string> Files = {CoreFile};
	Files.insert(Files.end(), std::begin(ExtendedFiles), std::end(ExtendedFiles));
	for (const std::string& File : Files)
	{
		for (const TSharedPtr<FJsonValue>& Value : LoadToolArray(File))
		{
			const TSharedPtr<FJsonObject> Tool = Value.IsValid() ? Value->AsObject() : nullptr;
			// ASSERT returns from the whole test, so the first non-object entry stops the checks
			// of every remaining file.
			ASSERT_TRUE(Tool.IsValid()) << File;
			FString Name, Description, Type;
			EXPECT_TRUE(Tool->TryGetStringField(TEXT("name"), Name) && !Name.IsEmpty()) << File;
			SCOPED_TRACE(File + ": " + ToUtf8(Name));
			EXPECT_TRUE(Tool->TryGetStringField(TEXT("description"), Description) && !Description.IsEmpty());
			const TSharedPtr<FJsonObject> InputSchema = ObjectField(Tool, TEXT("input_schema"));
			ASSERT_TRUE(InputSchema.IsValid());
			EXPECT_TRUE(InputSchema->TryGetStringField(TEXT("type"), Type) && Type == TEXT("object"));
			const TSharedPtr<FJsonObject> Properties = ObjectField(InputSchema, TEXT("properties"));
			ASSERT_TRUE(Properties.IsValid());
			for (const std::string& Key : Strings(InputSchema, TEXT("required")))
			{
				EXPECT_TRUE(Properties->HasField(FromUtf8(Key))) << "required key without a property: " << Key;
			}
			// A batch tool tells its actions through the operation items' "action" enum.
			const TSharedPtr<FJsonObject> Operations = ObjectField(Properties, TEXT("operations"));
			if (Operations.IsValid())
			{
				const TSharedPtr<FJsonObject> Action =
					ObjectField(ObjectField(ObjectField(Operations, TEXT("items")), TEXT("properties")), TEXT("action"));
				// ObjectField tolerates nulls along the chain, so a missing items or properties
				// shows up as an empty action enum and fails here.
				EXPECT_FALSE(Strings(Action, TEXT("enum")).empty()) << "operations without an action enum";
			}
		}
	}
}

TEST(ToolSchemas, EveryToolIsDefinedExactlyOnceAndNothingElse)
{
	// Known is the routed tools plus the tools the agent answers itself; each needs exactly one
	// definition, and any defined name outside this list fails.
	std::vector<std::string> Known = RoutedTools();
	Known.insert(Known.end(), std::begin(AgentTools), std::end(AgentTools));
	for (const std::string& Tool : Known)
	{
		const auto Found = Definitions().find(Tool);
		// Zero for an undefined tool, so a missing tool and a duplicated tool fail the same
		// expectation, tagged with the tool name.
		EXPECT_EQ(Found == Definitions().end() ? 0u : Found->second.size(), 1u) << Tool;
	}
	// Definitions keys are lower-case, so a known name with capitals would be reported both as
	// missing and as unknown.
	for (const auto& [Name, Entries] : Definitions())
	{
		EXPECT_NE(std::find(Known.begin(), Known.end(), Name), Known.end()) << "unknown tool defined: " << Name;
	}
}

TEST(ToolSchemas, CategoryMembersAreExtendedAndDiscoveryIsCore)
{
	for (const char* ToolName : CategoryMembers)
	{
		const std::string Tool = ToolName;
		const FDefinition* Definition = FindDefinition(Tool);
		// FindDefinition also returns null for duplicates, so a category member defined twice
		// fails here too.
		ASSERT_NE(Definition, nullptr) << Tool;
		EXPECT_NE(Definition->File, CoreFile) << Tool;
	}
	const FDefinition* Discover = FindDefinition("discover_tools");
	ASSERT_NE(Discover, nullptr);
	EXPECT_EQ(Discover->File, CoreFile);
}

TEST(ToolSchemas, RequiredKeysAreTheValidatorsRequiredKeys)
{
	// Equal sizes mean every routed tool had exactly one definition; otherwise the loop below
	// would skip the missing ones without a failure.
	ASSERT_EQ(RoutedSchemas().size(), RoutedTools().size());
	for (const FRoutedSchema& Routed : RoutedSchemas())
	{
		const std::string& Tool = Routed.Tool;
		const TSharedPtr<FJsonObject>& InputSchema = Routed.InputSchema;
		const TSharedPtr<FJsonObject>& Complete = Routed.Complete;
		SCOPED_TRACE(Tool);
		ASSERT_NE(FSorvanixValidation::FindToolValidator(FromUtf8(Tool)), nullptr);

		// With every required key present nothing is reported missing at the top: the validator
		// requires no key the schema leaves optional (sample elements may still be refused inside).
		const FValidationResult Full = FSorvanixValidation::ValidateToolCall(FromUtf8(Tool), Complete);
		for (const FValidationError& Error : Full.Errors)
		{
			// Only errors whose field path holds a bracket, inside an array element, are
			// tolerated, since a sample element such as an empty object may be refused by element
			// checks.
			EXPECT_TRUE(Error.Field.Contains(TEXT("["))) << Describe(Full);
		}

		// Without any one of them, the call fails on that key.
		for (const std::string& Key : Strings(InputSchema, TEXT("required")))
		{
			// One required key is removed at a time; the error must name that key itself, matched
			// case-insensitively.
			TSharedPtr<FJsonObject> Args = CopyOf(Complete);
			Args->RemoveField(FromUtf8(Key));
			const FValidationResult Missing = FSorvanixValidation::ValidateToolCall(FromUtf8(Tool), Args);
			EXPECT_FALSE(Missing.bIsValid) << "without " << Key;
			EXPECT_TRUE(HasErrorOn(Missing, Key)) << "without " << Key << ": " << Describe(Missing);
		}
	}
}

TEST(ToolSchemas, ArgumentEnumsAreTheWordsTheValidatorsAccept)
{
	for (const FRoutedSchema& Routed : RoutedSchemas())
	{
		const std::string& Tool = Routed.Tool;
		const TSharedPtr<FJsonObject>& InputSchema = Routed.InputSchema;
		const TSharedPtr<FJsonObject>& Complete = Routed.Complete;
		for (const auto& Property : ObjectField(InputSchema, TEXT("properties"))->Values)
		{
			const std::string Key = ToUtf8(Property.Key);
			// Only enums of top-level properties; enums of array elements are checked in
			// ElementEnumsAreTheWordsTheValidatorsAccept.
			const std::vector<std::string> Words = Strings(Property.Value->AsObject(), TEXT("enum"));
			if (Words.empty())
			{
				continue;
			}
			std::vector<std::string> Tried = Words;
			Tried.push_back(NotAWord);
			for (const std::string& Word : Tried)
			{
				SCOPED_TRACE(Tool + " " + Key + "=" + Word);
				TSharedPtr<FJsonObject> Args = CopyOf(Complete);
				Args->SetStringField(Property.Key, FromUtf8(Word));
				const FValidationResult Result = FSorvanixValidation::ValidateToolCall(FromUtf8(Tool), Args);
				// Each listed word must pass the key's check and NotAWord must fail it; errors on
				// other keys are ignored, so a refused sample elsewhere does not decide the
				// result.
				EXPECT_EQ(HasErrorOn(Result, Key), Word == NotAWord) << Describe(Result);
			}
		}
	}
}

TEST(ToolSchemas, ElementEnumsAreTheWordsTheValidatorsAccept)
{
	for (const FRoutedSchema& Routed : RoutedSchemas())
	{
		const std::string& Tool = Routed.Tool;
		const TSharedPtr<FJsonObject>& InputSchema = Routed.InputSchema;
		const TSharedPtr<FJsonObject>& Complete = Routed.Complete;
		for (const auto& Property : ObjectField(InputSchema, TEXT("properties"))->Values)
		{
			const std::string ArrayKey = ToUtf8(Property.Key);
			const TSharedPtr<FJsonObject> Items =
				ObjectField(ObjectField(Property.Value->AsObject(), TEXT("items")), TEXT("properties"));
			if (!Items.IsValid())
			{
				continue;
			}
			// A word that only some actions check is tried with every action.
			const std::vector<std::string> Actions = Strings(ObjectField(Items, TEXT("action")), TEXT("enum"));
			for (const auto& Field : Items->Values)
			{
				const std::string Key = ToUtf8(Field.Key);
				const std::vector<std::string> Words = Strings(Field.Value->AsObject(), TEXT("enum"));
				// The action field itself, and arrays with no action enum, are tried once with no
				// action set; any other field is tried once per action.
				const std::vector<std::string> With = (Key == "action" || Actions.empty())
					? std::vector<std::string>{""} : Actions;
				const std::string ErrorField = ArrayKey + "[0]." + Key;
				std::vector<std::string> Tried = Words;
				// A field with no enum leaves Tried empty, so no case runs for it.
				if (!Words.empty())
				{
					Tried.push_back(NotAWord);
				}
				for (const std::string& Word : Tried)
				{
					SCOPED_TRACE(Tool + " " + ErrorField + "=" + Word);
					bool bRefused = false;
					for (const std::string& Action : With)
					{
						TSharedPtr<FJsonObject> Element = MakeShared<FJsonObject>();
						if (!Action.empty())
						{
							Element->SetStringField(TEXT("action"), FromUtf8(Action));
						}
						Element->SetStringField(Field.Key, FromUtf8(Word));
						// Refused if any action reports an error on this exact path, e.g.
						// operations[0].kind: a listed word must be accepted under every action,
						// and NotAWord refused under at least one.
						bRefused |= HasErrorOn(ValidateWithElement(Tool, Complete, ArrayKey, Element), ErrorField);
					}
					EXPECT_EQ(bRefused, Word == NotAWord);
				}
			}
		}
	}
}

TEST(ToolSchemas, ModuleCarriesEveryAgentAssetAsWritten)
{
	// A build without the embedded payload skips rather than fails, since there is nothing to
	// compare.
	if (!EmbeddedConfig::IsEmbeddedBuild())
	{
		GTEST_SKIP() << "module built without its payload";
	}
	const char* const Assets[] = {"system_prompt.txt", "system_prompt_errors.txt", "system_prompt_tips.txt",
		"compact_prompt.txt", "tools_core.json", "tools_extended.json", "tools_project.json", "tools_material.json",
		"tools_widget.json", "tools_discovery.json"};
	for (const char* AssetName : Assets)
	{
		const std::string Asset = AssetName;
		FString Carried;
		ASSERT_TRUE(EmbeddedConfig::TryLoad(*FromUtf8(Asset), Carried)) << Asset;
		// The embedded copy must match the text of the file in the source tree.
		EXPECT_TEXT_EQ(Carried, LoadText(Asset)) << Asset;
	}
}

TEST(ToolSchemas, SystemPromptOpensWithItsIdentity)
{
	EXPECT_TRUE(LoadText("system_prompt.txt").StartsWith(TEXT("## Identity"), ESearchCase::CaseSensitive));
}

TEST(ToolSchemas, ElementRequiredKeysAreTheValidatorsRequiredKeys)
{
	// Counts the cases checked, so the test fails rather than passes when no schema has
	// element-level required keys.
	int32 Checked = 0;
	for (const FRoutedSchema& Routed : RoutedSchemas())
	{
		for (const auto& Property : ObjectField(Routed.InputSchema, TEXT("properties"))->Values)
		{
			const std::string ArrayKey = ToUtf8(Property.Key);
			const TSharedPtr<FJsonObject> Items = ObjectField(Property.Value->AsObject(), TEXT("items"));
			const std::vector<std::string> Required = Strings(Items, TEXT("required"));
			if (Required.empty())
			{
				continue;
			}
			// Each action of a batch tool, or the one element shape of a plain array.
			const TSharedPtr<FJsonObject> ItemProperties = ObjectField(Items, TEXT("properties"));
			// A batch array gets one case per action; a plain array gets a single case with the
			// empty action, which sets no action field.
			std::vector<std::string> Actions = Strings(ObjectField(ItemProperties, TEXT("action")), TEXT("enum"));
			if (Actions.empty())
			{
				Actions.push_back("");
			}
			for (const std::string& Action : Actions)
			{
				TSharedPtr<FJsonObject> Element = MakeShared<FJsonObject>();
				for (const std::string& Key : Required)
				{
					// Every required key starts with a sample; if action is itself required, its
					// enum sample is overwritten by the current action below.
					Element->SetField(FromUtf8(Key), SampleValue(Key, ObjectField(ItemProperties, *FromUtf8(Key))));
				}
				if (!Action.empty())
				{
					Element->SetStringField(TEXT("action"), FromUtf8(Action));
				}
				for (const std::string& Key : Required)
				{
					SCOPED_TRACE(Routed.Tool + " " + ArrayKey + " " + Action + " without " + Key);
					TSharedPtr<FJsonObject> Missing = CopyOf(Element);
					Missing->RemoveField(FromUtf8(Key));
					// Elements that only some kinds check (a struct's fields) are tried with every kind.
					bool bRefused = false;
					// Tried against every enum variant of the top-level arguments, since some
					// element keys are checked only under a given top-level mode or kind; one
					// refusal on ArrayKey[0].Key is enough.
					for (const TSharedPtr<FJsonObject>& Args : EnumVariants(Routed))
					{
						bRefused |= HasErrorOn(ValidateWithElement(Routed.Tool, Args, ArrayKey, Missing), ArrayKey + "[0]." + Key);
					}
					EXPECT_TRUE(bRefused);
					++Checked;
				}
			}
		}
	}
	EXPECT_GT(Checked, 0);
}

namespace
{
	namespace fs = std::filesystem;

	/**
	 * The module's source folders that hold a tool's handler (the agent's dispatch reads a read
	 * tool's "mode"); a tool not listed is read by the whole module but its validators.
	 */
	const std::map<std::string, std::vector<const char*>> HandlerFolders = {
		{"manage_blueprint", {"Blueprints", "Shell"}},
		{"manage_components", {"Blueprints", "Shell"}},
		{"manage_animation", {"Animation", "Shell"}},
		{"manage_state_machine", {"Animation", "Shell"}},
		{"read_widget", {"Widgets", "Shell", "Agent"}},
		{"edit_widget", {"Widgets", "Shell"}},
		{"read_material", {"Materials", "Shell", "Agent"}},
		{"create_material_expression", {"Materials", "Shell"}},
		{"edit_material", {"Materials", "Shell"}},
		{"compile_material", {"Materials", "Shell"}},
		{"create_material_instance", {"Materials", "Shell"}},
		{"set_material_instance_parameter", {"Materials", "Shell"}},
		{"manage_material", {"Materials", "Shell"}},
	};

	/** The sources of the given folders of the module (every folder but Validation when none are given), as one text. */
	std::string HandlerSources(const std::vector<const char*>& Folders)
	{
		const fs::path Private = fs::path(SORVAN_SOURCE_DIR) / "Plugins/Sorvanix/Source/Sorvanix/Private";
		std::vector<fs::path> Roots;
		for (const char* Folder : Folders)
		{
			Roots.push_back(Private / Folder);
		}
		if (Roots.empty())
		{
			for (const fs::directory_entry& Entry : fs::directory_iterator(Private))
			{
				// With no folders given, every subfolder of Private except Validation is read, so
				// a key named only in a validator does not count as read by a handler.
				if (Entry.is_directory() && Entry.path().filename() != "Validation")
				{
					Roots.push_back(Entry.path());
				}
			}
		}
		std::string Text;
		for (const fs::path& Root : Roots)
		{
			// Recursive, and only .cpp files are read.
			for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Root))
			{
				if (Entry.is_regular_file() && Entry.path().extension() == ".cpp")
				{
					// Binary mode keeps the bytes as they are on disk.
					std::ifstream Stream(Entry.path(), std::ios::binary);
					std::stringstream Buffer;
					Buffer << Stream.rdbuf();
					// All files are joined into one string, so a match may come from any of them.
					Text += Buffer.str();
				}
			}
		}
		return Text;
	}

	/** The keys a call of the tool may carry: the arguments and the keys of their elements and objects. */
	void CollectSchemaKeys(const TSharedPtr<FJsonObject>& Schema, std::vector<std::string>& OutKeys)
	{
		// Recursion stops at schemas without properties, such as a plain string property.
		const TSharedPtr<FJsonObject> Properties = ObjectField(Schema, TEXT("properties"));
		if (!Properties.IsValid())
		{
			return;
		}
		for (const auto& Property : Properties->Values)
		{
			OutKeys.push_back(ToUtf8(Property.Key));
			const TSharedPtr<FJsonObject> Value = Property.Value->AsObject();
			// Descends into object properties and array item schemas, so nested keys such as an
			// operation's fields are collected too; a key shared by several levels is listed once
			// per level.
			CollectSchemaKeys(Value, OutKeys);
			CollectSchemaKeys(ObjectField(Value, TEXT("items")), OutKeys);
		}
	}
}

TEST(ToolSchemas, EveryDocumentedKeyIsAKeyTheHandlerReads)
{
	std::map<std::string, std::string> SourcesByFolders;
	int32 Checked = 0;
	for (const FRoutedSchema& Routed : RoutedSchemas())
	{
		const auto Folders = HandlerFolders.find(Routed.Tool);
		// A tool not in HandlerFolders gets the empty list, which means the whole module but
		// Validation.
		const std::vector<const char*> Wanted = Folders == HandlerFolders.end() ? std::vector<const char*>() : Folders->second;
		std::string FolderKey;
		for (const char* Folder : Wanted)
		{
			// The folder list joined into a cache key, e.g. "Materials/Shell/"; the empty key
			// stands for the whole-module read, so each distinct folder set is read from disk once
			// per test.
			FolderKey += std::string(Folder) + "/";
		}
		if (SourcesByFolders.find(FolderKey) == SourcesByFolders.end())
		{
			SourcesByFolders[FolderKey] = HandlerSources(Wanted);
		}
		const std::string& Sources = SourcesByFolders[FolderKey];
		std::vector<std::string> Keys;
		CollectSchemaKeys(Routed.InputSchema, Keys);
		for (const std::string& Key : Keys)
		{
			// A key counts as read only when TEXT("key") appears literally in those sources; a key
			// spelled any other way is reported.
			EXPECT_NE(Sources.find("TEXT(\"" + Key + "\")"), std::string::npos) << Routed.Tool << ": the schema documents \"" << Key << "\", which its handler never reads";
			++Checked;
		}
	}
	// More than a hundred keys must be checked, so an empty or unparsed set of schemas cannot
	// pass.
	EXPECT_GT(Checked, 100);
}

/*
 * Runs JSON batches through the Blueprint-editing handlers against Blueprints from the sample
 * project, and checks both the replies and the Blueprint state they leave behind. Each test takes
 * a sample Blueprint from CopySample, sends operations through ManageBlueprintOps or Call, and
 * reads the records back through Result, Results and Text. It then compares the Blueprint's
 * variables, graphs, pins, flags, undo depth, package dirtiness and compile count with exact
 * expected values. The helpers in the anonymous namespaces read that state back from engine
 * objects. The removal fixture builds numbered groups of nodes, so each case's expected deleted
 * nodes and unlinked pins can be worked out before its batch runs.
 */
#include "StructureTestWorld.h"

#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_FunctionResult.h"
#include "K2Node_Tunnel.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/Paths.h"
#include "Misc/PackageName.h"
#include "Misc/FileHelper.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanTestBlueprintEvents.h"
#include "SorvanTestGraphs.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

using namespace StructureTest;

namespace
{
	// Lower-case hexadecimal with a "0x" prefix and no padding, so the expected flag strings in
	// these tests compare as plain text; for example, 255 gives "0xff".
	FString Hex(uint64 Value)
	{
		// The cast to unsigned long long makes the value match the %llx format on every platform,
		// where uint64 might be a different underlying type.
		return FString::Printf(TEXT("0x%llx"), (unsigned long long)Value);
	}

	/** The flags of the Blueprint's own variable as hex, or "none". */
	FString VariableFlags(UBlueprint* Blueprint, const TCHAR* Name)
	{
		// The engine returns a pointer into the Blueprint's own variable description, or null when
		// the Blueprint declares no variable by that name; inherited variables give null here.
		const uint64* Flags = FBlueprintEditorUtils::GetBlueprintVariablePropertyFlags(Blueprint, FName(Name));
		return Flags ? Hex(*Flags) : FString(TEXT("none"));
	}

	// Returns the first graph whose object name equals Name exactly, using FString::Equals with
	// its default case-sensitive comparison, or null when none matches, so "Jumpy" does not find
	// "JUMPY".
	UEdGraph* FindGraph(const TArray<TObjectPtr<UEdGraph>>& Graphs, const TCHAR* Name)
	{
		for (UEdGraph* Graph : Graphs)
		{
			// Graph objects are matched by name, not by function name, so this finds the graph an
			// action created only because the actions name their graphs after the member.
			if (Graph->GetName().Equals(Name))
			{
				return Graph;
			}
		}
		return nullptr;
	}

	// Collects the nodes of a graph whose class is TNode or a subclass of it, in the graph's node
	// order; the tests index [0] on the result when they expect exactly one such node.
	template <typename TNode>
	TArray<TNode*> NodesOf(const UEdGraph* Graph)
	{
		TArray<TNode*> Nodes;
		Graph->GetNodesOfClass<TNode>(Nodes);
		return Nodes;
	}

	/** "Name:category" of each user pin of a node, in order. */
	FString UserPins(const UK2Node_EditablePinBase* Node)
	{
		// Builds the node's editable pin list as text, so one string compare checks both the names
		// and the order; for example, a float input called Amount gives "Amount:real".
		TArray<FString> Pins;
		for (const TSharedPtr<FUserPinInfo>& Pin : Node->UserDefinedPins)
		{
			// PinCategory is the engine's internal category name, not the type string that was
			// sent, which is why a "float" parameter reads back as "real".
			Pins.Add(Pin->PinName.ToString() + TEXT(":") + Pin->PinType.PinCategory.ToString());
		}
		// A node with no user pins gives an empty string, which the Heal result node check relies
		// on.
		return FString::Join(Pins, TEXT(","));
	}

	// One single-operation failure row: Operation is the JSON text of the operation only (wrapped
	// in brackets when sent), and any "%s" in Error is replaced by the generated class name before
	// comparing.
	struct FFailureCase
	{
		const TCHAR* Operation;
		const TCHAR* Code;
		const TCHAR* Error;
	};
}

// Request checks answer the failure envelope with the status, code and message, and change nothing.
TEST(ManageBlueprint, RequestFailuresAnswerTheEnvelope)
{
	// Only the successful path-based rows need a real Blueprint, and this copy's path is what they
	// send; every other row names a path that must fail to resolve or is out of scope.
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	const FString Path = Copy->GetPathName();
	// Body is sent as it stands; Status, Code and Message are the expected HTTP status, error code
	// and error text of the failure envelope.
	struct FCase
	{
		FString Body;
		int32 Status;
		const TCHAR* Code;
		FString Message;
	};
	// Rows go from a body that fails to parse, to missing or empty fields, an unknown path, a
	// missing or non-array "operations", and a path outside /Game/ (403). Both the missing and the
	// object-valued "operations" give the same message.
	const FCase Cases[] = {
		{TEXT("not json"), 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON")},
		{TEXT("{\"operations\": []}"), 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string")},
		{TEXT("{\"blueprint\": \"\", \"operations\": []}"), 400, TEXT("MISSING_FIELD"), TEXT("'blueprint' field is required and must be a non-empty string")},
		{TEXT("{\"blueprint\": \"/Game/Nowhere/BP_Missing\", \"operations\": []}"), 404, TEXT("BLUEPRINT_NOT_FOUND"), TEXT("Blueprint not found: /Game/Nowhere/BP_Missing")},
		{FString::Printf(TEXT("{\"blueprint\": \"%s\"}"), *Path), 400, TEXT("MISSING_FIELD"), TEXT("'operations' array is required")},
		{FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": {}}"), *Path), 400, TEXT("MISSING_FIELD"), TEXT("'operations' array is required")},
		{TEXT("{\"blueprint\": \"/Engine/EditorBlueprintResources/StandardMacros\", \"operations\": []}"), 403, TEXT("OUT_OF_SCOPE"),
			TEXT("Only /Game/ assets can be edited (got '/Engine/EditorBlueprintResources/StandardMacros')")},
	};
	for (const FCase& Case : Cases)
	{
		// Each body goes to both the Blueprint and the components handler, so both must check
		// requests the same way and give identical envelopes.
		for (const FSorvanixModule::FToolHandler Handler : {&FSorvanixModule::HandleManageBlueprint, &FSorvanixModule::HandleManageComponents})
		{
			// Call is given the member-function pointer, so both handlers are driven through the
			// same entry point.
			const FReply Reply = Call(Handler, Case.Body);
			EXPECT_EQ(Reply.Status, Case.Status) << ToUtf8(Case.Body);
			EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code) << ToUtf8(Case.Body);
			EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message) << ToUtf8(Case.Body);
		}
	}
	// After all fourteen failing calls, no transaction may have been recorded, which shows that
	// the request checks run before any undo step is opened.
	EXPECT_EQ(GetUndoDepth(), 0);
	// The package must not be dirty either, so a rejected request cannot mark the sample copy as
	// needing a save.
	EXPECT_FALSE(Copy->GetOutermost()->IsDirty());
}

// An empty or read-only batch reports the Blueprint's status without compiling, saving, dirtying or leaving an undo step.
TEST(ManageBlueprint, ReadOnlyBatchesChangeNothing)
{
	// Snapshot is taken before any batch and compared once at the end, so a change made by any of
	// the three batches shows up in the final comparison.
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	const FString Before = Snapshot(Copy);
	// Three batches with nothing to apply: an empty array, a read-only action spelled in upper
	// case, and two elements that fail (an object without "action" and a bare number).
	const TCHAR* const Batches[] = {TEXT("[]"), TEXT("[{\"action\": \"GET_CLASS_DEFAULT\"}]"), TEXT("[{\"name\": \"x\"}, 3]")};
	for (const TCHAR* Batch : Batches)
	{
		// Each batch still gets a data payload with a compilation report, even though nothing in
		// it was applied.
		const FReply Reply = ManageBlueprintOps(Copy, Batch);
		ASSERT_TRUE(Reply.Data().IsValid()) << ToUtf8(Batch);
		// The compilation object reports success with no errors or warnings because the sample
		// compiles cleanly; later tests show this is the Blueprint's current status rather than
		// the result of a new compile.
		const TSharedPtr<FJsonObject> Compilation = Reply.Data()->GetObjectField(TEXT("compilation"));
		EXPECT_TRUE(Compilation->GetBoolField(TEXT("success"))) << ToUtf8(Batch);
		EXPECT_EQ(Compilation->GetArrayField(TEXT("errors")).Num() + Compilation->GetArrayField(TEXT("warnings")).Num(), 0) << ToUtf8(Batch);
		// "saved" is absent, not false, when nothing was changed, so the test checks that the key
		// is missing.
		EXPECT_FALSE(Reply.Data()->HasField(TEXT("saved"))) << ToUtf8(Batch);
		// Checked after each batch, not only at the end, so the first batch that opens an undo
		// step is the one named in the failure output.
		EXPECT_EQ(GetUndoDepth(), 0) << ToUtf8(Batch);
		EXPECT_FALSE(Copy->GetOutermost()->IsDirty()) << ToUtf8(Batch);
	}
	// Comparing with the snapshot from before the loop confirms that the failed operations in the
	// third batch left nothing behind.
	EXPECT_TEXT_EQ(Snapshot(Copy), Before);
}

// The frame: non-object elements are failed operations with their own record, a missing action gets a record without "action",
// action names match in any case and echo as sent, an unknown action names every action.
TEST(ManageBlueprint, OperationLoopRecords)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	// Five elements: two that are not objects, one object without an action, one valid addition
	// spelled in upper case, and one unknown action. The batch goes on past each failure.
	const FReply Reply = ManageBlueprintOps(Copy,
		TEXT("[1, \"text\", {\"name\": \"x\"}, {\"action\": \"ADD_VARIABLE\", \"name\": \"Speed\", \"type\": \"float\"}, {\"action\": \"fly\"}]"));
	ASSERT_TRUE(Reply.Data().IsValid());
	// One failed element is enough to make the whole reply's "success" false, even though the
	// valid addition was applied.
	EXPECT_FALSE(Reply.Data()->GetBoolField(TEXT("success")));
	// operations_count counts every array element, including the ones that are not objects, so it
	// matches the five records.
	EXPECT_EQ(Reply.Data()->GetIntegerField(TEXT("operations_count")), 5);
	const TArray<TSharedPtr<FJsonObject>> Records = Results(Reply);
	ASSERT_EQ(Records.Num(), 5);
	// Non-object elements still get records, in their array position, with their own code and
	// text, so record indices line up with request indices.
	for (int32 Index = 0; Index < 2; ++Index)
	{
		EXPECT_FALSE(Records[Index]->GetBoolField(TEXT("success")));
		EXPECT_TEXT_EQ(Text(Records[Index], TEXT("error_code")), TEXT("BAD_OPERATION"));
		EXPECT_TEXT_EQ(Text(Records[Index], TEXT("error")), TEXT("operation is not an object"));
	}
	// A record for an operation with no action has no "action" key at all, rather than an empty
	// one.
	EXPECT_FALSE(Records[2]->HasField(TEXT("action")));
	EXPECT_TEXT_EQ(Text(Records[2], TEXT("error")), TEXT("'action' field is required"));
	// The action matched "add_variable" without regard to case, and the record echoes the spelling
	// that was sent.
	EXPECT_TEXT_EQ(Text(Records[3], TEXT("action")), TEXT("ADD_VARIABLE"));
	EXPECT_TRUE(Records[3]->GetBoolField(TEXT("success")));
	EXPECT_TEXT_EQ(Text(Records[4], TEXT("error_code")), TEXT("UNKNOWN_ACTION"));
	// The suggestions array holds a single string that names all seventeen actions in lower case,
	// in a fixed order, so the comparison is against a one-element array.
	EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Records[4], TEXT("suggestions")), TArray<FString>{TEXT("Valid actions: add_variable, remove_variable, ")
		TEXT("set_variable_property, add_function, remove_function, add_macro, remove_macro, add_custom_event, add_function_param, remove_function_param, ")
		TEXT("add_event_dispatcher, remove_event_dispatcher, add_interface, remove_interface, set_parent_class, set_class_default, get_class_default")});
	// Exactly one undo step for the batch: the single successful addition records it, and the four
	// failures add none.
	EXPECT_EQ(GetUndoDepth(), 1);
	// Having flags at all shows that Speed now exists as the Blueprint's own variable.
	EXPECT_TEXT_NE(VariableFlags(Copy, TEXT("Speed")), TEXT("none"));
}

// Every failure row of the member actions, with its exact code and text; each leaves the Blueprint as it was.
TEST(ManageBlueprint, ActionFailureRows)
{
	// The character sample is used for its existing variable WalkScale, which the rows treat as
	// already present.
	UBlueprint* Copy = CopySample(TEXT("BP_DemoCharacter"));
	// Adds a function, a macro and a custom event first, so the rows below can test duplicate
	// names in other letter cases and lookups across kinds.
	ASSERT_TRUE(ManageBlueprintOps(Copy, TEXT("[{\"action\": \"add_function\", \"name\": \"Jumpy\"}, {\"action\": \"add_macro\", \"name\": \"Loopy\"}, ")
		TEXT("{\"action\": \"add_custom_event\", \"name\": \"Shout\"}]")).Data()->GetBoolField(TEXT("success")));
	// Rows cover missing fields, unparseable types, duplicates matched regardless of case (JUMPY,
	// loopy, shout), one kind's name used for another (Loopy as a function, Jumpy as a macro or
	// event), and class-default values that are refused. add_interface accepts "interface" in
	// place of "interface_path", yet its missing-field message names only the latter.
	const FFailureCase Cases[] = {
		{TEXT("{\"action\": \"add_variable\"}"), TEXT("MISSING_FIELD"), TEXT("'name' field is required for add_variable")},
		{TEXT("{\"action\": \"add_variable\", \"name\": \"Hp\"}"), TEXT("INVALID_TYPE"), TEXT("Failed to parse type '': Type string is empty")},
		{TEXT("{\"action\": \"add_variable\", \"name\": \"WalkScale\", \"type\": \"int\"}"), TEXT("VARIABLE_ALREADY_EXISTS"), TEXT("Variable 'WalkScale' already exists or could not be added")},
		{TEXT("{\"action\": \"remove_variable\"}"), TEXT("MISSING_FIELD"), TEXT("'name' field is required for remove_variable")},
		{TEXT("{\"action\": \"remove_variable\", \"name\": \"Ghost\"}"), TEXT("VARIABLE_NOT_FOUND"), TEXT("Variable not found: Ghost")},
		{TEXT("{\"action\": \"set_variable_property\", \"name\": \"WalkScale\"}"), TEXT("MISSING_FIELD"), TEXT("'name' and 'property' fields are required for set_variable_property")},

		{TEXT("{\"action\": \"set_variable_property\", \"name\": \"WalkScale\", \"property\": \"replication_condition\", \"value\": \"COND_Sometimes\"}"), TEXT("INVALID_VALUE"),
			TEXT("Unknown replication condition 'COND_Sometimes' (expected e.g. COND_OwnerOnly)")},
		{TEXT("{\"action\": \"set_variable_property\", \"name\": \"WalkScale\", \"property\": \"container_type\", \"value\": \"Map\"}"), TEXT("INVALID_VALUE"),
			TEXT("container_type must be none/array/set (got 'Map'); for a map, recreate the variable with type map<key,value>")},
		{TEXT("{\"action\": \"set_variable_property\", \"name\": \"Ghost\", \"property\": \"save_game\", \"value\": \"true\"}"), TEXT("VARIABLE_NOT_FOUND"), TEXT("Variable not found: Ghost")},
		{TEXT("{\"action\": \"set_variable_property\", \"name\": \"Ghost\", \"property\": \"container_type\", \"value\": \"array\"}"), TEXT("VARIABLE_NOT_FOUND"), TEXT("Variable not found: Ghost")},
		{TEXT("{\"action\": \"add_function\"}"), TEXT("MISSING_FIELD"), TEXT("'name' field is required for add_function")},
		{TEXT("{\"action\": \"add_function\", \"name\": \"JUMPY\"}"), TEXT("FUNCTION_ALREADY_EXISTS"), TEXT("Function 'JUMPY' already exists")},
		{TEXT("{\"action\": \"remove_function\", \"name\": \"Loopy\"}"), TEXT("FUNCTION_NOT_FOUND"), TEXT("Function graph not found: Loopy")},
		{TEXT("{\"action\": \"add_macro\", \"name\": \"loopy\"}"), TEXT("MACRO_ALREADY_EXISTS"), TEXT("Macro 'loopy' already exists")},
		{TEXT("{\"action\": \"remove_macro\", \"name\": \"Jumpy\"}"), TEXT("MACRO_NOT_FOUND"), TEXT("Macro graph not found: Jumpy")},
		{TEXT("{\"action\": \"add_custom_event\", \"name\": \"Yell\", \"graph\": \"Nowhere\"}"), TEXT("GRAPH_NOT_FOUND"), TEXT("Graph not found: Nowhere")},
		{TEXT("{\"action\": \"add_custom_event\", \"name\": \"shout\"}"), TEXT("EVENT_ALREADY_EXISTS"), TEXT("An event or function named 'shout' already exists")},
		{TEXT("{\"action\": \"add_custom_event\", \"name\": \"Jumpy\"}"), TEXT("EVENT_ALREADY_EXISTS"), TEXT("An event or function named 'Jumpy' already exists")},
		{TEXT("{\"action\": \"add_function_param\", \"function\": \"Nope\", \"param_name\": \"A\", \"type\": \"int\"}"), TEXT("FUNCTION_NOT_FOUND"), TEXT("Function/macro 'Nope' not found")},
		{TEXT("{\"action\": \"add_function_param\", \"function\": \"Jumpy\", \"param_name\": \"A\", \"type\": \"nonsense\"}"), TEXT("INVALID_TYPE"), TEXT("Unrecognized type string: nonsense")},
		{TEXT("{\"action\": \"remove_function_param\", \"function\": \"Jumpy\", \"param_name\": \"Nope\"}"), TEXT("PARAM_NOT_FOUND"), TEXT("Parameter 'Nope' not found in 'Jumpy'")},
		{TEXT("{\"action\": \"add_event_dispatcher\", \"name\": \"WalkScale\"}"), TEXT("DISPATCHER_ALREADY_EXISTS"), TEXT("Event dispatcher 'WalkScale' already exists or could not be added")},
		{TEXT("{\"action\": \"remove_event_dispatcher\", \"name\": \"WalkScale\"}"), TEXT("DISPATCHER_NOT_FOUND"), TEXT("Event dispatcher not found: WalkScale")},
		{TEXT("{\"action\": \"add_interface\"}"), TEXT("MISSING_FIELD"), TEXT("'interface_path' field is required for add_interface")},
		{TEXT("{\"action\": \"add_interface\", \"interface\": \"/Game/Nope/BPI_None\"}"), TEXT("INTERFACE_NOT_FOUND"), TEXT("Interface class not found: /Game/Nope/BPI_None")},
		{TEXT("{\"action\": \"remove_interface\", \"interface_path\": \"/Game/Blueprints/BPI_Interactable\"}"), TEXT("INTERFACE_NOT_FOUND"),
			TEXT("Interface not implemented by this Blueprint: /Game/Blueprints/BPI_Interactable")},
		{TEXT("{\"action\": \"set_parent_class\"}"), TEXT("MISSING_FIELD"), TEXT("'parent_class_path' field is required for set_parent_class")},
		{TEXT("{\"action\": \"set_parent_class\", \"parent_class_path\": \"/Script/Engine.NoSuchThing\"}"), TEXT("CLASS_NOT_FOUND"), TEXT("Parent class not found: /Script/Engine.NoSuchThing")},
		{TEXT("{\"action\": \"set_parent_class\", \"parent_class_path\": \"/Script/CoreUObject.Interface\"}"), TEXT("INVALID_PARENT_CLASS"),
			TEXT("Cannot reparent to '/Script/CoreUObject.Interface': 'Interface' is an interface; implement it with add_interface instead")},
		{TEXT("{\"action\": \"set_parent_class\", \"parent_class_path\": \"/Script/Engine.ActorComponent\"}"), TEXT("INVALID_PARENT_CLASS"),
			TEXT("Cannot reparent to '/Script/Engine.ActorComponent': 'ActorComponent' is not an Actor class; this Blueprint's components would be lost")},
		{TEXT("{\"action\": \"set_class_default\"}"), TEXT("MISSING_FIELD"), TEXT("'property' field is required for set_class_default")},
		{TEXT("{\"action\": \"set_class_default\", \"property\": \"NoSuchProp\"}"), TEXT("PROPERTY_NOT_FOUND"), TEXT("Class-default property 'NoSuchProp' not found on '%s'")},
		{TEXT("{\"action\": \"set_class_default\", \"property\": \"Mesh\", \"value\": \"None\"}"), TEXT("PROPERTY_NOT_EDITABLE"),
			TEXT("Class-default property 'Mesh' is not editable (read-only, transient, deprecated or an instanced component reference)")},
		{TEXT("{\"action\": \"set_class_default\", \"property\": \"bCanBeDamaged\", \"value\": \"perhaps\"}"), TEXT("INVALID_VALUE"), TEXT("set_class_default 'bCanBeDamaged': could not parse value 'perhaps'")},
		{TEXT("{\"action\": \"set_class_default\", \"property\": \"InitialLifeSpan\", \"value\": \"nan\"}"), TEXT("INVALID_VALUE"), TEXT("set_class_default 'InitialLifeSpan': 'value' must be a finite number (got 'nan')")},
		{TEXT("{\"action\": \"set_class_default\", \"property\": \"AIControllerClass\", \"value\": \"Nowhere_Class\"}"), TEXT("INVALID_VALUE"),
			TEXT("set_class_default 'AIControllerClass': could not resolve class 'Nowhere_Class'")},
		{TEXT("{\"action\": \"set_class_default\", \"property\": \"AIControllerClass\", \"value\": \"Character\"}"), TEXT("INVALID_VALUE"),
			TEXT("set_class_default 'AIControllerClass': 'Character' is not a Controller")},
		{TEXT("{\"action\": \"get_class_default\", \"property\": \"Nope\"}"), TEXT("PROPERTY_NOT_FOUND"), TEXT("Class-default property 'Nope' not found on '%s'")},
	};
	// The two PROPERTY_NOT_FOUND rows name the generated class, which depends on the copy, so its
	// name is read here and put into their expected text.
	const FString ClassName = Copy->GeneratedClass->GetName();
	for (const FFailureCase& Case : Cases)
	{
		const FString Before = Snapshot(Copy);
		// Each row is sent as a one-operation batch, so Result reads its only record, and the
		// row's failure makes the whole reply fail.
		const FReply Reply = ManageBlueprintOps(Copy, FString::Printf(TEXT("[%s]"), Case.Operation));
		const TSharedPtr<FJsonObject> Record = Result(Reply);
		EXPECT_FALSE(Record->GetBoolField(TEXT("success"))) << ToUtf8(Case.Operation);
		EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), Case.Code) << ToUtf8(Case.Operation);
		// Replace changes every "%s" in the expected text; rows without a placeholder pass through
		// unchanged.
		EXPECT_TEXT_EQ(Text(Record, TEXT("error")), FString(Case.Error).Replace(TEXT("%s"), *ClassName)) << ToUtf8(Case.Operation);
		EXPECT_FALSE(Reply.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Case.Operation);
		// A fresh snapshot per row shows that each failure leaves the Blueprint as the row before
		// left it, with no partial edit.
		EXPECT_TEXT_EQ(Snapshot(Copy), Before) << ToUtf8(Case.Operation);
	}
}

// An unknown variable property names every property the action accepts.
TEST(ManageBlueprint, UnknownVariablePropertyNamesEveryProperty)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoCharacter"));
	// "colour" is not a variable property, so the action refuses it by name before looking at a
	// value, which is why the operation carries no value.
	const TSharedPtr<FJsonObject> Record = Result(ManageBlueprintOps(Copy, TEXT("[{\"action\": \"set_variable_property\", \"name\": \"WalkScale\", \"property\": \"colour\"}]")));
	EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), TEXT("UNKNOWN_PROPERTY"));
	EXPECT_TEXT_EQ(Text(Record, TEXT("error")), TEXT("Unknown variable property: colour"));
	// One string naming all ten accepted properties, in the order the action lists them.
	EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Record, TEXT("suggestions")), TArray<FString>{TEXT("Valid properties: category, replication, replication_condition, ")
		TEXT("expose_on_spawn, save_game, blueprint_read_only, instance_editable, transient, config, container_type")});
}

// Variable flags after each property change, as hex values.
TEST(ManageBlueprint, VariableFlagRows)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	// Creates the variable with three boolean options and a category in one operation, so the
	// first expected flag value covers options applied at creation.
	ASSERT_TRUE(ManageBlueprintOps(Copy, TEXT("[{\"action\": \"add_variable\", \"name\": \"Ammo\", \"type\": \"int\", \"expose_on_spawn\": true, ")
		TEXT("\"save_game\": true, \"blueprint_read_only\": true, \"category\": \"Combat\"}]")).Data()->GetBoolField(TEXT("success")));
	// The baseline flag value that the first row of the table below changes.
	EXPECT_TEXT_EQ(VariableFlags(Copy, TEXT("Ammo")), TEXT("0x1000001010015"));
	EXPECT_TEXT_EQ(FBlueprintEditorUtils::GetBlueprintVariableCategory(Copy, FName(TEXT("Ammo")), nullptr).ToString(), TEXT("Combat"));
	struct FCase
	{
		const TCHAR* Property;
		const TCHAR* Value;
		const TCHAR* Flags;
	};
	// The rows run in order on the same variable, so each expected value is the result of every
	// row before it. They also fix how each value spelling ("yes", "TRUE", "1", "", "0") is read,
	// and show that "Replicated", "repnotify" and "None" are accepted in any case.
	const FCase Cases[] = {
		{TEXT("expose_on_spawn"), TEXT("yes"), TEXT("0x1010015")},
		{TEXT("instance_editable"), TEXT("TRUE"), TEXT("0x1000015")},
		{TEXT("instance_editable"), TEXT("false"), TEXT("0x1010015")},
		{TEXT("instance_editable"), TEXT("1"), TEXT("0x1000015")},
		{TEXT("save_game"), TEXT(""), TEXT("0x15")},
		{TEXT("transient"), TEXT("1"), TEXT("0x2015")},
		{TEXT("config"), TEXT("true"), TEXT("0x6015")},
		{TEXT("blueprint_read_only"), TEXT("0"), TEXT("0x6005")},
		{TEXT("replication"), TEXT("Replicated"), TEXT("0x6025")},
		{TEXT("replication"), TEXT("repnotify"), TEXT("0x100006025")},
		{TEXT("replication"), TEXT("None"), TEXT("0x6005")},
	};
	for (const FCase& Case : Cases)
	{
		// The variable is addressed as "ammo" while it was created as "Ammo", so every row also
		// checks that variable names match without regard to case.
		const FReply Reply = ManageBlueprintOps(Copy, FString::Printf(TEXT("[{\"action\": \"set_variable_property\", \"name\": \"ammo\", \"property\": \"%s\", \"value\": \"%s\"}]"),
			Case.Property, Case.Value));
		EXPECT_TRUE(Result(Reply)->GetBoolField(TEXT("success"))) << ToUtf8(Case.Property);
		EXPECT_TEXT_EQ(VariableFlags(Copy, TEXT("Ammo")), Case.Flags) << ToUtf8(Case.Property) << " " << ToUtf8(Case.Value);
	}
	// Checked after the last row has set replication back to None: the OnRep_Ammo graph made by
	// the repnotify row stays, and the variable still names it as its notify function.
	EXPECT_TRUE(FindGraph(Copy->FunctionGraphs, TEXT("OnRep_Ammo")) != nullptr);
	EXPECT_TEXT_EQ(FBlueprintEditorUtils::GetBlueprintVariableRepNotifyFunc(Copy, FName(TEXT("Ammo"))).ToString(), TEXT("OnRep_Ammo"));

	// The reply is not checked; the effect of both operations is read directly from the variable
	// description below.
	ManageBlueprintOps(Copy, TEXT("[{\"action\": \"set_variable_property\", \"name\": \"Ammo\", \"property\": \"replication_condition\", \"value\": \"COND_OwnerOnly\"}, ")
		TEXT("{\"action\": \"set_variable_property\", \"name\": \"Ammo\", \"property\": \"container_type\", \"value\": \"ARRAY\"}]"));
	// The variable description is looked up by index after the batch, because an array index found
	// before it could point elsewhere once the variable list has changed.
	const FBPVariableDescription& Ammo = Copy->NewVariables[FBlueprintEditorUtils::FindNewVariableIndex(Copy, FName(TEXT("Ammo")))];
	EXPECT_EQ(Ammo.ReplicationCondition, COND_OwnerOnly);
	// "ARRAY" in upper case was accepted, and changing the container kept the element category as
	// int, as the next line checks.
	EXPECT_EQ(Ammo.VarType.ContainerType, EPinContainerType::Array);
	EXPECT_TEXT_EQ(Ammo.VarType.PinCategory.ToString(), TEXT("int"));
}

// Functions, macros, parameters, events and dispatchers: the graphs and pins each action leaves.
TEST(ManageBlueprint, MemberGraphsAndPins)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	// Record indices: 0 Heal, 1 Quiet, 2 and 3 parameters added to Quiet, 4 removal from Heal, 5
	// Twice, 6 a parameter added to the macro, 7 Ping, 8 OnHit, 9 and 10 adding and then removing
	// OnGone.
	const FReply Reply = ManageBlueprintOps(Copy, TEXT("[")
		TEXT("{\"action\": \"add_function\", \"name\": \"Heal\", \"pure\": true, \"access\": \"protected\", \"category\": \"Health\", ")
		TEXT("\"inputs\": [{\"name\": \"Amount\", \"type\": \"float\"}, {\"name\": \"Bad\", \"type\": \"nonsense\"}, 7], \"outputs\": [{\"name\": \"Healed\", \"type\": \"bool\"}]},")
		TEXT("{\"action\": \"add_function\", \"name\": \"Quiet\", \"outputs\": []},")
		TEXT("{\"action\": \"add_function_param\", \"function\": \"Quiet\", \"param_name\": \"Result\", \"type\": \"int\", \"direction\": \"OUT\"},")
		TEXT("{\"action\": \"add_function_param\", \"function\": \"Quiet\", \"param_name\": \"Input\", \"type\": \"int\", \"direction\": \"both\"},")
		TEXT("{\"action\": \"remove_function_param\", \"function\": \"Heal\", \"param_name\": \"healed\"},")
		TEXT("{\"action\": \"add_macro\", \"name\": \"Twice\", \"inputs\": [{\"name\": \"In\", \"type\": \"int\"}], \"outputs\": [{\"name\": \"Out\", \"type\": \"int\"}]},")
		TEXT("{\"action\": \"add_function_param\", \"function\": \"Twice\", \"param_name\": \"Extra\", \"type\": \"bool\"},")
		TEXT("{\"action\": \"add_custom_event\", \"name\": \"Ping\", \"replication\": \"server\", \"reliable\": true, \"params\": [{\"name\": \"Count\", \"type\": \"int\"}]},")
		TEXT("{\"action\": \"add_event_dispatcher\", \"name\": \"OnHit\", \"params\": [{\"name\": \"\", \"type\": \"int\"}, {\"name\": \"Amount\", \"type\": \"float\"}]},")
		TEXT("{\"action\": \"add_event_dispatcher\", \"name\": \"OnGone\"},")
		TEXT("{\"action\": \"remove_event_dispatcher\", \"name\": \"ongone\"}]"));
	// The batch as a whole succeeds even though Heal was given two bad inputs, because those
	// inputs are skipped rather than failing the operation.
	ASSERT_TRUE(Reply.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	// Skipped inputs are reported with their index, their name when they have one, and the reason;
	// the bare number 7 has no name to report.
	EXPECT_TEXT_EQ(SorvanTestHandlers::GetStrings(Result(Reply, 0), TEXT("skipped_params")),
		(TArray<FString>{TEXT("inputs[1] 'Bad': Unrecognized type string: nonsense"), TEXT("inputs[2]: not an object")}));
	// A record only carries "skipped_params" when something was skipped.
	EXPECT_FALSE(Result(Reply, 4)->HasField(TEXT("skipped_params")));
	// A parameter sent with direction "both" is reported, and added, as an input; the Quiet entry
	// pins below show where it went.
	EXPECT_TEXT_EQ(Text(Result(Reply, 3), TEXT("direction")), TEXT("input"));
	// A parameter added to a macro gets no "function" key in its record.
	EXPECT_FALSE(Result(Reply, 6)->HasField(TEXT("function")));
	// OnHit was given two parameters, and the one with an empty name is not counted, so only
	// Amount is added.
	EXPECT_EQ(Result(Reply, 8)->GetIntegerField(TEXT("params_added")), 1);

	UEdGraph* Heal = FindGraph(Copy->FunctionGraphs, TEXT("Heal"));
	ASSERT_NE(Heal, nullptr);
	// Entry pins show which of Heal's inputs survived: only Amount, as the type "real".
	UK2Node_FunctionEntry* Entry = NodesOf<UK2Node_FunctionEntry>(Heal)[0];
	EXPECT_TEXT_EQ(UserPins(Entry), TEXT("Amount:real"));
	// Only the bits in this mask are compared, so other extra flags on the entry node do not
	// affect the check.
	EXPECT_TEXT_EQ(Hex(Entry->GetExtraFlags() & 0x50000000), TEXT("0x10000000"));
	EXPECT_TRUE(Entry->MetaData.HasMetaData(FName(TEXT("BlueprintProtected"))));
	EXPECT_TEXT_EQ(Entry->MetaData.Category.ToString(), TEXT("Health"));
	UK2Node_FunctionResult* HealResult = NodesOf<UK2Node_FunctionResult>(Heal)[0];
	// The result node has no user pins because "healed" removed the output Healed without regard
	// to case.
	EXPECT_TEXT_EQ(UserPins(HealResult), TEXT(""));
	// The result node is placed 400 units to the right, and the entry's "then" pin carries one
	// link.
	EXPECT_EQ(HealResult->NodePosX, 400);
	ASSERT_NE(Entry->FindPin(TEXT("then")), nullptr);
	EXPECT_EQ(Entry->FindPin(TEXT("then"))->LinkedTo.Num(), 1);

	UEdGraph* Quiet = FindGraph(Copy->FunctionGraphs, TEXT("Quiet"));
	// Quiet was created with an empty outputs array; it ends with one result node holding the OUT
	// parameter that was added later, not two result nodes.
	ASSERT_EQ(NodesOf<UK2Node_FunctionResult>(Quiet).Num(), 1);
	EXPECT_TEXT_EQ(UserPins(NodesOf<UK2Node_FunctionResult>(Quiet)[0]), TEXT("Result:int"));
	// The parameter sent with direction "both" ended on the entry node as an input.
	EXPECT_TEXT_EQ(UserPins(NodesOf<UK2Node_FunctionEntry>(Quiet)[0]), TEXT("Input:int"));

	UEdGraph* Twice = FindGraph(Copy->MacroGraphs, TEXT("Twice"));
	TArray<FString> TunnelPins;
	// Collects the user pins of every tunnel node in the macro graph, entry and exit alike.
	for (UK2Node_Tunnel* Tunnel : NodesOf<UK2Node_Tunnel>(Twice))
	{
		TunnelPins.Add(UserPins(Tunnel));
	}
	// Sorting makes the check independent of the order the tunnels sit in the graph; the entry
	// shows In then Extra, because an added parameter with no direction becomes an input.
	TunnelPins.Sort();
	EXPECT_TEXT_EQ(TunnelPins, (TArray<FString>{TEXT("In:int,Extra:bool"), TEXT("Out:int")}));

	UK2Node_CustomEvent* Ping = nullptr;
	// Searches the first event graph page for the custom event called Ping.
	for (UK2Node_CustomEvent* Event : NodesOf<UK2Node_CustomEvent>(Copy->UbergraphPages[0]))
	{
		// Keeps the last match, so Ping stays null only when no custom event has that name.
		Ping = Event->CustomFunctionName == FName(TEXT("Ping")) ? Event : Ping;
	}
	ASSERT_NE(Ping, nullptr);
	// The exact function flags that the server replication and reliable options set on the event.
	EXPECT_TEXT_EQ(Hex(Ping->FunctionFlags), TEXT("0x2000c0"));
	EXPECT_TEXT_EQ(UserPins(Ping), TEXT("Count:int"));
	// The new event is placed at x = 0 in the event graph.
	EXPECT_EQ(Ping->NodePosX, 0);

	// The dispatcher's signature graph holds the parameters; its entry shows only Amount, since
	// the parameter with an empty name was dropped.
	UEdGraph* OnHit = FBlueprintEditorUtils::GetDelegateSignatureGraphByName(Copy, FName(TEXT("OnHit")));
	ASSERT_NE(OnHit, nullptr);
	EXPECT_TEXT_EQ(UserPins(NodesOf<UK2Node_FunctionEntry>(OnHit)[0]), TEXT("Amount:real"));
	// "ongone" in lower case removed OnGone, taking both its signature graph and its variable.
	EXPECT_EQ(FBlueprintEditorUtils::GetDelegateSignatureGraphByName(Copy, FName(TEXT("OnGone"))), nullptr);
	EXPECT_EQ(FBlueprintEditorUtils::FindNewVariableIndex(Copy, FName(TEXT("OnGone"))), INDEX_NONE);
	// The compile at the end of the batch succeeds with all these members in place.
	EXPECT_TRUE(Reply.Data()->GetObjectField(TEXT("compilation"))->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
}

// Removals report the member they took away, and the member is gone.
TEST(ManageBlueprint, RemovalsTakeTheMemberAway)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoCharacter"));
	ASSERT_TRUE(ManageBlueprintOps(Copy, TEXT("[{\"action\": \"add_function\", \"name\": \"Jumpy\"}, {\"action\": \"add_macro\", \"name\": \"Loopy\"}]"))
		.Data()->GetBoolField(TEXT("success")));
	// Names are sent in other letter cases than the members have, to show that removals match
	// without regard to case.
	const FReply Reply = ManageBlueprintOps(Copy, TEXT("[{\"action\": \"remove_variable\", \"name\": \"walkscale\"}, ")
		TEXT("{\"action\": \"remove_function\", \"name\": \"JUMPY\"}, {\"action\": \"remove_macro\", \"name\": \"loopy\"}]"));
	// The record key each removal uses and the name it should echo, which is the spelling sent,
	// not the member's own.
	const TCHAR* const Keys[][2] = {{TEXT("variable"), TEXT("walkscale")}, {TEXT("function"), TEXT("JUMPY")}, {TEXT("macro"), TEXT("loopy")}};
	for (int32 Index = 0; Index < 3; ++Index)
	{
		EXPECT_TRUE(Result(Reply, Index)->GetBoolField(TEXT("success"))) << Index;
		EXPECT_TEXT_EQ(Text(Result(Reply, Index), Keys[Index][0]), Keys[Index][1]);
	}
	// The checks use the members' real spellings to show the members are gone, not only that the
	// records claim success.
	EXPECT_EQ(FBlueprintEditorUtils::FindNewVariableIndex(Copy, FName(TEXT("WalkScale"))), INDEX_NONE);
	EXPECT_EQ(FindGraph(Copy->FunctionGraphs, TEXT("Jumpy")), nullptr);
	EXPECT_EQ(FindGraph(Copy->MacroGraphs, TEXT("Loopy")), nullptr);
}

// The engine's removal of a variable in use deletes its getters and leaves the pins they fed
// unlinked: the record names both, so the caller hears what the removal cost.
TEST(ManageBlueprint, ARemovalNamesTheNodesItDeletedAndThePinsItUnlinked)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoDoor"));
	// The addition after the removal gives a second record, to show that records of actions that
	// are not removals carry neither cost key.
	const FReply Reply = ManageBlueprintOps(Copy, TEXT("[{\"action\": \"remove_variable\", \"name\": \"OpenCount\"}, {\"action\": \"add_variable\", \"name\": \"Spare\", \"type\": \"int\"}]"));
	ASSERT_TRUE(Result(Reply)->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	const TArray<FString> Deleted = SorvanTestHandlers::GetStrings(Result(Reply), TEXT("deleted_nodes"));
	ASSERT_EQ(Deleted.Num(), 1) << ToUtf8(Reply.Body);
	// Only the start is fixed; the node title that follows in brackets is not compared.
	EXPECT_TRUE(Deleted[0].StartsWith(TEXT("EventGraph: K2Node_VariableGet_140 ("), ESearchCase::CaseSensitive)) << ToUtf8(Deleted[0]);
	TArray<FString> Unlinked = SorvanTestHandlers::GetStrings(Result(Reply), TEXT("unlinked_pins"));
	// Sorted because the test does not fix the order in which the two pins are named.
	Unlinked.Sort();
	EXPECT_TEXT_EQ(Unlinked, (TArray<FString>{TEXT("EventGraph: K2Node_CallDelegate_0.Count"), TEXT("EventGraph: K2Node_SwitchInteger_0.Selection")}));
	// An addition names nothing of the kind.
	EXPECT_FALSE(Result(Reply, 1)->HasField(TEXT("deleted_nodes")));
	// Both keys are missing rather than present and empty.
	EXPECT_FALSE(Result(Reply, 1)->HasField(TEXT("unlinked_pins")));
}

// Interfaces, parent class and class defaults: what succeeds and what it reports.
TEST(ManageBlueprint, ClassLevelActions)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	// The sample implements exactly one interface, which the first operation removes.
	ASSERT_EQ(Copy->ImplementedInterfaces.Num(), 1);
	// The interface is removed by its class name in lower case, added back by path, and added once
	// more with both keys, where "interface" wins over the "interface_path" value "ignored". A
	// default is then set and read back, and the parent is changed to Pawn.
	const FReply Reply = ManageBlueprintOps(Copy, TEXT("[")
		TEXT("{\"action\": \"remove_interface\", \"interface\": \"bpi_interactable_c\"},")
		TEXT("{\"action\": \"add_interface\", \"interface_path\": \"/Game/Blueprints/BPI_Interactable\"},")
		TEXT("{\"action\": \"add_interface\", \"interface\": \"/Game/Blueprints/BPI_Interactable\", \"interface_path\": \"ignored\"},")
		TEXT("{\"action\": \"set_class_default\", \"property\": \"InitialLifeSpan\", \"value\": \"2.5\"},")
		TEXT("{\"action\": \"get_class_default\", \"property\": \"initiallifespan\"},")
		TEXT("{\"action\": \"set_parent_class\", \"parent_class_path\": \"/Script/Engine.Pawn\"}]"));
	const TArray<TSharedPtr<FJsonObject>> Records = Results(Reply);
	ASSERT_EQ(Records.Num(), 6);
	EXPECT_TRUE(Records[0]->GetBoolField(TEXT("success")));
	EXPECT_TEXT_EQ(Text(Records[0], TEXT("interface")), TEXT("bpi_interactable_c"));
	EXPECT_TRUE(Records[1]->GetBoolField(TEXT("success")));
	// The second addition of the same interface fails, and the message names the path from
	// "interface", which shows that this key is the one read.
	EXPECT_TEXT_EQ(Text(Records[2], TEXT("error_code")), TEXT("INTERFACE_FAILED"));
	EXPECT_TEXT_EQ(Text(Records[2], TEXT("error")),
		TEXT("Failed to implement interface '/Game/Blueprints/BPI_Interactable' (class found but implementation failed \u2014 may already be implemented)"));
	EXPECT_TEXT_EQ(Text(Records[3], TEXT("value")), TEXT("2.5"));
	// get_class_default echoes the property in the case that was sent, while the value and type
	// come from the property it matched.
	EXPECT_TEXT_EQ(Text(Records[4], TEXT("property")), TEXT("initiallifespan"));
	EXPECT_TEXT_EQ(Text(Records[4], TEXT("type")), TEXT("float"));
	EXPECT_TEXT_EQ(Text(Records[4], TEXT("value")), TEXT("2.5"));
	EXPECT_TEXT_EQ(Text(Records[5], TEXT("parent_class")), TEXT("/Script/Engine.Pawn"));
	EXPECT_TEXT_EQ(Copy->ParentClass->GetPathName(), TEXT("/Script/Engine.Pawn"));
	// After reparenting to Pawn the class has AIControllerClass; an empty value clears it, and
	// reading it back gives "None".
	const TSharedPtr<FJsonObject> Cleared = Result(ManageBlueprintOps(Copy, TEXT("[{\"action\": \"set_class_default\", \"property\": \"AIControllerClass\", \"value\": \"\"}, ")
		TEXT("{\"action\": \"get_class_default\", \"property\": \"AIControllerClass\"}]")), 1);
	EXPECT_TEXT_EQ(Text(Cleared, TEXT("value")), TEXT("None"));

	// With no property named, get_class_default lists the modified defaults instead of one value.
	const FReply Defaults = ManageBlueprintOps(Copy, TEXT("[{\"action\": \"get_class_default\"}]"));
	const TSharedPtr<FJsonObject> Listing = Result(Defaults);
	TArray<FString> Listed;
	for (const TSharedPtr<FJsonValue>& Entry : Listing->GetArrayField(TEXT("modified_defaults")))
	{
		// A "+" marks entries declared by the Blueprint itself; the exact match on
		// "InitialLifeSpan" below means it is reported as not declared here.
		Listed.Add(Entry->AsObject()->GetStringField(TEXT("property")) + (Entry->AsObject()->GetBoolField(TEXT("declared_here")) ? TEXT("+") : TEXT("")));
	}
	EXPECT_TRUE(Listed.Contains(TEXT("InitialLifeSpan"))) << ToUtf8(FString::Join(Listed, TEXT(",")));
	// The count of editable properties covers more than the modified ones, so it must be larger
	// than the list.
	EXPECT_GT(Listing->GetIntegerField(TEXT("editable_property_count")), Listed.Num());
}

// set_parent_class refuses a parent that cannot be one before anything changes.
TEST(ManageBlueprint, ParentClassRefusals)
{
	UBlueprint* Child = CopySample(TEXT("BP_DemoChildActor"));
	// Works on the sample Blueprint itself, not a copy, because the child copy's class has to
	// derive from it for the refusal to be reached.
	UBlueprint* Parent = SorvanixUtils::FindBlueprint(TEXT("/Game/Blueprints/BP_DemoActor"));
	const FString Before = Snapshot(Parent);
	const FString OwnClass = Child->GeneratedClass->GetPathName();
	// Tries to make the parent derive from its child's class, which would make the class hierarchy
	// a loop.
	const FReply Reply = ManageBlueprintOps(Parent, FString::Printf(TEXT("[{\"action\": \"set_parent_class\", \"parent_class_path\": \"%s\"}]"), *OwnClass));
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error")),
		FString::Printf(TEXT("Cannot reparent to '%s': '%s' is this Blueprint's own class or derives from it"), *OwnClass, *Child->GeneratedClass->GetName()));
	EXPECT_TEXT_EQ(Snapshot(Parent), Before);
	// Clears the editor's undo history, so nothing this call recorded against the sample Blueprint
	// stays there for later tests.
	GEditor->ResetTransaction(FText::GetEmpty());
}

// A batch that compiles reports the compiler's errors while the reply stays the success envelope.
TEST(ManageBlueprint, CompileReportOfABrokenBlueprint)
{
	UBlueprint* Copy = CopySample(TEXT("BP_Broken"));
	// A valid addition on a Blueprint that does not compile makes the batch compile.
	const FReply Reply = ManageBlueprintOps(Copy, TEXT("[{\"action\": \"add_variable\", \"name\": \"Extra\", \"type\": \"int\"}]"));
	EXPECT_EQ(Reply.Status, 200);
	ASSERT_TRUE(Reply.Data().IsValid());
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("success")));
	const TSharedPtr<FJsonObject> Compilation = Reply.Data()->GetObjectField(TEXT("compilation"));
	// The reply is the 200 success envelope because the operation itself succeeded; the compiler's
	// failure is reported only inside "compilation".
	EXPECT_FALSE(Compilation->GetBoolField(TEXT("success")));
	ASSERT_GT(Compilation->GetArrayField(TEXT("errors")).Num(), 0);
	const TSharedPtr<FJsonObject> First = Compilation->GetArrayField(TEXT("errors"))[0]->AsObject();
	EXPECT_TEXT_EQ(First->GetStringField(TEXT("severity")), TEXT("error"));
	EXPECT_FALSE(First->GetStringField(TEXT("message")).IsEmpty());
}

// Right after a failed compile, a batch that changes nothing still reports the failure: the status as it stands.
TEST(ManageBlueprint, ReadOnlyBatchAfterAFailedCompileReportsTheFailure)
{
	UBlueprint* Copy = CopySample(TEXT("BP_Broken"));
	// Compiling first puts the Blueprint in the error status, and the read-only batch after it
	// must report that status rather than a success it never checked.
	FKismetEditorUtilities::CompileBlueprint(Copy);
	ASSERT_EQ(Copy->Status, BS_Error);
	// The status must still be an error afterwards, so the batch neither recompiled the Blueprint
	// nor reset its status.
	const FReply Reply = ManageBlueprintOps(Copy, TEXT("[{\"action\": \"GET_CLASS_DEFAULT\"}]"));
	ASSERT_TRUE(Reply.Data().IsValid());
	EXPECT_FALSE(Reply.Data()->GetObjectField(TEXT("compilation"))->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	EXPECT_EQ(Copy->Status, BS_Error);
}

// A saved Blueprint loaded and never compiled since has the status the load's compile found: a
// batch that changes nothing reports the saved error (and its message), or success for a sound one,
// and leaves the package as clean as the load did. Findings of the Blueprint itself (a parent class
// or an interface that is gone) are listed too, as a compile lists them.
TEST(ManageBlueprint, ReadOnlyBatchOnALoadedBlueprintReportsItsStatusAsItStands)
{
	// Makes the object world and editor ready before any package is written to disk and loaded.
	EnsureWorld();
	struct FLoadedCase
	{
		const TCHAR* Sample;
		bool bSuccess;
		/** What the saved text names that this project lacks: the text replaced, and what replaces it. */
		TArray<TPair<const TCHAR*, const TCHAR*>> Losses;
		// Error texts that must appear among the reported errors, coming from the Blueprint's own
		// problems rather than from its graphs.
		TArray<const TCHAR*> BlueprintFindings;
	};
	const FLoadedCase Cases[] = {
		{TEXT("BP_Broken"), false, {}, {}},
		{TEXT("BP_DemoDoor"), true, {}, {}},
		{TEXT("BP_DemoActor"), false,
			{{TEXT("ParentClass=\"/Script/CoreUObject.Class'/Script/Engine.Actor'\""), TEXT("ParentClass=\"/Script/CoreUObject.Class'/Script/GonePlugin.GoneActor'\"")},
				{TEXT("/Game/Blueprints/BPI_Interactable.BPI_Interactable_C"), TEXT("/Game/Gone/BPI_Gone.BPI_Gone_C")}},
			{TEXT("Blueprint 'BP_DemoActor' has no parent class; reparent it to a valid class"),
				TEXT("Blueprint 'BP_DemoActor' implements an interface that cannot be found; remove it or restore the interface")}},
	};
	for (const FLoadedCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Sample));
		FString Text;
		// The saved sample is read as a string so package paths inside it can be replaced as text
		// before it is written back out.
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *(FString(SORVAN_SOURCE_DIR) / TEXT("Samples/DemoProject/Content/Blueprints") / FString(Case.Sample) + TEXT(".uasset"))));
		const FString SamplePackage = FString(TEXT("/Game/Blueprints/")) + Case.Sample;
		const FString LoadedPackage = FString(TEXT("/Game/LoadedStatus/")) + Case.Sample;
		// Points every reference to the sample package at a new package, so loading gives a
		// separate Blueprint instead of the one already in memory.
		Text.ReplaceInline(*SamplePackage, *LoadedPackage, ESearchCase::CaseSensitive);
		for (const TPair<const TCHAR*, const TCHAR*>& Loss : Case.Losses)
		{
			// Asserts that the text being replaced is present, so a change to the saved sample
			// fails here rather than quietly leaving the Blueprint sound.
			ASSERT_TRUE(Text.Contains(Loss.Key, ESearchCase::CaseSensitive)) << ToUtf8(Loss.Key);
			Text.ReplaceInline(Loss.Key, Loss.Value, ESearchCase::CaseSensitive);
		}
		// Writes the edited text as the new package's file, where FindBlueprint can load it from
		// disk.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *FPackageName::LongPackageNameToFilename(LoadedPackage, TEXT(".uasset"))));
		UBlueprint* Loaded = SorvanixUtils::FindBlueprint(LoadedPackage);
		ASSERT_NE(Loaded, nullptr);
		// Loading on its own must leave the package clean.
		EXPECT_FALSE(Loaded->GetPackage()->IsDirty());

		const FReply Reply = ManageBlueprintOps(Loaded, TEXT("[{\"action\": \"GET_CLASS_DEFAULT\"}]"));
		ASSERT_TRUE(Reply.Data().IsValid()) << ToUtf8(Reply.Body);
		const TSharedPtr<FJsonObject> Compilation = Reply.Data()->GetObjectField(TEXT("compilation"));
		EXPECT_EQ(Compilation->GetBoolField(TEXT("success")), Case.bSuccess) << ToUtf8(Reply.Body);
		// Reporting the loaded status must not dirty the package either, which rules out a compile
		// or a save during the read-only batch.
		EXPECT_FALSE(Loaded->GetPackage()->IsDirty());
		TArray<FString> Errors;
		for (const TSharedPtr<FJsonValue>& Entry : Compilation->GetArrayField(TEXT("errors")))
		{
			Errors.Add(Entry->AsObject()->GetStringField(TEXT("message")));
		}
		// Each finding must appear among the reported error messages; other errors may appear as
		// well.
		for (const TCHAR* Finding : Case.BlueprintFindings)
		{
			EXPECT_TEXT_CONTAINS(Errors, Finding);
		}
		// The errors reported are the ones a compile of the Blueprint gives.
		FCompilerResultsLog Log(true);
		// Compiled only after the reply has been read, so the batch's report reflects the status
		// from the load alone.
		FKismetEditorUtilities::CompileBlueprint(Loaded, EBlueprintCompileOptions::None, &Log);
		// The reply must report as many errors as the fresh compile finds, and each of the
		// compile's error messages must appear somewhere in the reply body.
		EXPECT_EQ(Compilation->GetArrayField(TEXT("errors")).Num(), Log.NumErrors) << ToUtf8(Reply.Body);
		for (const TSharedRef<FTokenizedMessage>& Message : Log.Messages)
		{
			if (Message->GetSeverity() == EMessageSeverity::Error)
			{
				EXPECT_NE(ToUtf8(Reply.Body).find(ToUtf8(Message->ToText().ToString())), std::string::npos) << ToUtf8(Reply.Body);
			}
		}
	}
}

// Undo of one batch restores the Blueprint, its generated class and class defaults exactly; redo re-applies them.
TEST(ManageBlueprint, UndoRestoresTheWholeBatch)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoCharacter"));
	// One batch touches variables, a function, a dispatcher, an interface and a class default, so
	// undo has to restore all of them at once.
	const FString Before = Snapshot(Copy);
	const FReply Reply = ManageBlueprintOps(Copy, TEXT("[")
		TEXT("{\"action\": \"add_variable\", \"name\": \"Stamina\", \"type\": \"float\", \"replication\": \"RepNotify\"},")
		TEXT("{\"action\": \"set_variable_property\", \"name\": \"WalkScale\", \"property\": \"save_game\", \"value\": \"true\"},")
		TEXT("{\"action\": \"add_function\", \"name\": \"Dash\", \"inputs\": [{\"name\": \"Power\", \"type\": \"float\"}]},")
		TEXT("{\"action\": \"add_event_dispatcher\", \"name\": \"OnDash\"},")
		TEXT("{\"action\": \"add_interface\", \"interface\": \"/Game/Blueprints/BPI_Interactable\"},")
		TEXT("{\"action\": \"set_class_default\", \"property\": \"JumpMaxCount\", \"value\": \"3\"}]"));
	ASSERT_TRUE(Reply.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	const FString After = Snapshot(Copy);
	ASSERT_TEXT_NE(After, Before);
	// The whole batch is a single undo step, so one Undo below must restore the snapshot taken
	// before it.
	EXPECT_EQ(GetUndoDepth(), 1);
	// Snapshot equality after undo and after redo shows the change is reversed and reapplied
	// exactly, not only in part.
	ASSERT_TRUE(Undo());
	EXPECT_TEXT_EQ(Snapshot(Copy), Before);
	ASSERT_TRUE(Redo());
	EXPECT_TEXT_EQ(Snapshot(Copy), After);
}

// A batch is one structural change: its members reach the classes with a single refresh and a single
// compile at its end, and within it a removed function's name is free again at once.
TEST(ManageBlueprint, ABatchRefreshesAndCompilesOnce)
{
	UBlueprint* Copy = CopySample(TEXT("BP_DemoActor"));
	ASSERT_TRUE(ManageBlueprintOps(Copy, TEXT("[{\"action\": \"add_function\", \"name\": \"Dash\"}]")).Data()->GetBoolField(TEXT("success")));
	// The counter is created after the first batch, so only the second batch's refreshes and
	// compiles are counted.
	FSorvanBlueprintEventCounter Counter(Copy);
	// Dash is removed as a function and added back as a custom event in the same batch, which only
	// works if the removal frees the name at once; Mana is added and then removed again.
	const FReply Reply = ManageBlueprintOps(Copy, TEXT("[")
		TEXT("{\"action\": \"add_variable\", \"name\": \"Stamina\", \"type\": \"float\"},")
		TEXT("{\"action\": \"add_variable\", \"name\": \"Mana\", \"type\": \"int\"},")
		TEXT("{\"action\": \"add_function\", \"name\": \"Sprint\"},")
		TEXT("{\"action\": \"remove_function\", \"name\": \"Dash\"},")
		TEXT("{\"action\": \"add_custom_event\", \"name\": \"Dash\"},")
		TEXT("{\"action\": \"add_macro\", \"name\": \"Twice\"},")
		TEXT("{\"action\": \"remove_variable\", \"name\": \"Mana\"}]"));
	ASSERT_TRUE(Reply.Data()->GetBoolField(TEXT("success"))) << ToUtf8(Reply.Body);
	// One refresh and one compile for seven member changes: the batch refreshes and compiles once
	// at its end, not after each action.
	EXPECT_EQ(Counter.Refreshes, 1);
	EXPECT_EQ(Counter.Compiles, 1);
	// Stamina reached the skeleton class, and Mana, added and removed within the batch, did not.
	EXPECT_NE(Copy->SkeletonGeneratedClass->FindPropertyByName(FName(TEXT("Stamina"))), nullptr);
	EXPECT_EQ(Copy->SkeletonGeneratedClass->FindPropertyByName(FName(TEXT("Mana"))), nullptr);
	// Dash is found as a function on the generated class, now coming from the custom event, and
	// Sprint sits beside it.
	EXPECT_NE(Copy->GeneratedClass->FindFunctionByName(FName(TEXT("Dash"))), nullptr);
	EXPECT_NE(Copy->GeneratedClass->FindFunctionByName(FName(TEXT("Sprint"))), nullptr);
	// Two undo steps, one per batch, covering the setup batch and this one.
	EXPECT_EQ(GetUndoDepth(), 2);
}

namespace
{
	/** Pins of the Kind-th node of a mixed graph's group of ten. */
	struct FKindPins
	{
		// Offset of a node within its group of ten, counted from the group's first node.
		int32 Kind;
		// Pin names to report on that node, matched exactly including case.
		TArray<FString> Names;
	};

	/** What one removal's record names. */
	struct FNamedCost
	{
		// Expected "deleted_nodes" of one record; empty stands for a record that has no such key.
		TArray<FString> Deleted;
		// Expected "unlinked_pins" of one record; empty stands for a record that has no such key.
		TArray<FString> Unlinked;
	};

	/**
	 * A Blueprint with the variables "Count", "bFlag" and "Unused" and a function "Helper" taking an
	 * int "Value": two groups of the mixed graph's ten linked nodes in the event graph and one in
	 * Helper, whose "Value" feeds a further To String there. Groups holds each group's first node.
	 */
	struct FRemovalFixture
	{
		UBlueprint* Blueprint = nullptr;
		// The first node of each group of ten, in the order Fill added them: two groups in the
		// event graph, then one in Helper.
		TArray<UEdGraphNode*> Groups;
		// The To String node fed by Helper's Value parameter, used to check the unlink that
		// removing the parameter causes.
		UEdGraphNode* ValueUser = nullptr;

		FRemovalFixture()
		{
			Blueprint = CopySample(TEXT("BP_DemoActor"));
			const FReply Added = ManageBlueprintOps(Blueprint, TEXT("[{\"action\": \"add_variable\", \"name\": \"Count\", \"type\": \"int\"}, ")
				TEXT("{\"action\": \"add_variable\", \"name\": \"bFlag\", \"type\": \"bool\"}, {\"action\": \"add_variable\", \"name\": \"Unused\", \"type\": \"float\"}, ")
				TEXT("{\"action\": \"add_function\", \"name\": \"Helper\", \"inputs\": [{\"name\": \"Value\", \"type\": \"int\"}]}]"));
			// check stops the process if setup fails, since every expectation below depends on
			// these members existing.
			check(Added.Data()->GetBoolField(TEXT("success")));
			UEdGraph* Helper = FindGraph(Blueprint->FunctionGraphs, TEXT("Helper"));
			// Twenty nodes give two groups in the event graph and ten give one in Helper, three
			// groups in all, as the test asserts.
			Fill(Blueprint->UbergraphPages[0], 20);
			Fill(Helper, 10);
			// Places the extra node below the group's nodes and links it by hand, so the
			// parameter's removal has exactly one pin of its own to unlink.
			ValueUser = SorvanTestGraphs::FindSpawner(TEXT("To String (Integer)"))->Invoke(Helper, FBindingSet(), FVector2D(0.0, 900.0));
			UEdGraphPin* Value = NodesOf<UK2Node_FunctionEntry>(Helper)[0]->FindPin(TEXT("Value"));
			// The connection goes through the K2 schema, so a failed link stops setup here rather
			// than leaving a fixture without the link.
			check(Value && ((const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject())->TryCreateConnection(Value, ValueUser->FindPin(TEXT("InInt"))));
		}

		void Fill(UEdGraph* Graph, int32 NodeCount)
		{
			// Groups are found by counting from the first node this fill adds, which relies on the
			// mixed graph appending its nodes to the end of the graph's list.
			const int32 First = Graph->Nodes.Num();
			SorvanTestGraphs::FillMixedGraph(Blueprint, Graph, NodeCount);
			// Takes every tenth added node as the start of a group, so a fill of twenty records
			// two starts.
			for (int32 Index = First; Index < Graph->Nodes.Num(); Index += 10)
			{
				Groups.Add(Graph->Nodes[Index]);
			}
		}

		/** "Graph: Node (Title)" of the Kinds-th nodes of every group still in the Blueprint, in graph then node order. */
		TArray<FString> Deleted(std::initializer_list<int32> Kinds, const UEdGraph* OnlyGraph = nullptr) const
		{
			TArray<FString> Names;
			// Must be called before the batch runs, because the node indices it uses come from the
			// fixture as it was built.
			ForEachGroup(OnlyGraph, [&](UEdGraph* Graph, int32 First)
				{
					for (int32 Kind : Kinds)
					{
						// Kind is an offset from the group's first node, so the same offset picks
						// the matching node in every group.
						const UEdGraphNode* Node = Graph->Nodes[First + Kind];
						Names.Add(FString::Printf(TEXT("%s: %s (%s)"), *Graph->GetName(), *Node->GetName(), *Node->GetNodeTitle(ENodeTitleType::FullTitle).ToString()));
					}
				});
			return Names;
		}

		/** "Graph: Node.Pin" of the named pins of the Kinds-th nodes of every group, in graph, node then pin order. */
		TArray<FString> Pins(const TArray<FKindPins>& KindPins, const UEdGraph* OnlyGraph = nullptr) const
		{
			// Goes in graph order, then node order, then the node's own pin order, not the order
			// the names are given in.
			TArray<FString> Names;
			ForEachGroup(OnlyGraph, [&](UEdGraph* Graph, int32 First)
				{
					for (const FKindPins& Entry : KindPins)
					{
						const UEdGraphNode* Node = Graph->Nodes[First + Entry.Kind];
						// Only pins whose names appear in the entry are reported, matched
						// case-sensitively.
						for (const UEdGraphPin* Pin : Node->Pins)
						{
							// Pins not named in the entry are left out, even when they sit on the
							// same node.
							if (Entry.Names.ContainsByPredicate([Pin](const FString& Name) { return Pin->PinName.ToString().Equals(Name, ESearchCase::CaseSensitive); }))
							{
								Names.Add(FString::Printf(TEXT("%s: %s.%s"), *Graph->GetName(), *Node->GetName(), *Pin->PinName.ToString()));
							}
						}
					}
				});
			return Names;
		}

		/** Each group in graph order (the Blueprint's own), with its first node's index in its graph. */
		void ForEachGroup(const UEdGraph* OnlyGraph, TFunctionRef<void(UEdGraph*, int32)> Visit) const
		{
			TArray<UEdGraph*> Graphs;
			// GetAllGraphs gives the Blueprint's own graph order, which is the order the records
			// are expected to follow.
			Blueprint->GetAllGraphs(Graphs);
			for (UEdGraph* Graph : Graphs)
			{
				for (int32 Index = 0; Index < Graph->Nodes.Num(); ++Index)
				{
					// A group is found by its first node's membership in Groups, which also yields
					// that node's index for the Kind offsets; OnlyGraph, when set, skips the
					// groups in other graphs.
					if (Groups.Contains(Graph->Nodes[Index]) && (OnlyGraph == nullptr || OnlyGraph == Graph))
					{
						Visit(Graph, Index);
					}
				}
			}
		}
	};

	// One batch of removals and, for each of its records, the cost it should name.
	struct FRemovalCase
	{
		const TCHAR* Name;
		const TCHAR* Operations;
		/** Per result: the deleted nodes and the unlinked pins it should name, from the fixture as it stood before the batch. */
		TFunction<TArray<FNamedCost>(const FRemovalFixture&)> Expected;
	};

	// Reads one key of one record, treating a missing key as an empty list, so a removal that
	// names nothing compares equal to an empty expectation.
	TArray<FString> NamedInResult(const FReply& Reply, int32 Index, const TCHAR* Key)
	{
		const TSharedPtr<FJsonObject> Record = Result(Reply, Index);
		return Record->HasField(Key) ? SorvanTestHandlers::GetStrings(Record, Key) : TArray<FString>();
	}
}

// Each removal of a batch names exactly what it cost, in graph then node order: the nodes it deleted
// in every graph that stays, and the pins of the nodes it kept that lost a link; a removal that
// deletes nothing, or fails, names nothing.
TEST(ManageBlueprint, EachRemovalOfABatchNamesExactlyItsOwnCost)
{
	using FExpected = TArray<FNamedCost>;
	// Cases: two variable removals in turn and one of a variable no graph uses; a parameter whose
	// pin fed a node; a function removed together with its graph before a variable used in it; and
	// two removals that fail.
	const FRemovalCase Cases[] = {
		{TEXT("variables in two graphs, one after another, then one in no graph"),
			TEXT("[{\"action\": \"remove_variable\", \"name\": \"bFlag\"}, {\"action\": \"remove_variable\", \"name\": \"Count\"}, ")
			TEXT("{\"action\": \"remove_variable\", \"name\": \"Unused\"}]"),
			[](const FRemovalFixture& Fixture)
			{
				// bFlag costs the offset-2 node and the Condition pin of the offset-1 node in all
				// three groups. Count then costs offsets 3, 4 and 8 and the listed pins on the
				// nodes it keeps. Unused, in no graph, costs nothing.
				return FExpected{{Fixture.Deleted({2}), Fixture.Pins({{1, {TEXT("Condition")}}})},
					{Fixture.Deleted({3, 4, 8}), Fixture.Pins({{1, {TEXT("then")}}, {5, {TEXT("A"), TEXT("B"), TEXT("ReturnValue")}}, {6, {TEXT("execute")}}, {7, {TEXT("InInt")}}})},
					FNamedCost()};
			}},
		{TEXT("a parameter whose pin fed a node"), TEXT("[{\"action\": \"remove_function_param\", \"function\": \"Helper\", \"param_name\": \"Value\"}]"),
			[](const FRemovalFixture& Fixture)
			{
				// Removing the parameter deletes no node; it only unlinks the InInt pin of the To
				// String node the fixture added.
				return FExpected{{{}, {FString::Printf(TEXT("Helper: %s.InInt"), *Fixture.ValueUser->GetName())}}};
			}},
		{TEXT("a function with its graph, then a variable used in it and elsewhere"),
			TEXT("[{\"action\": \"remove_function\", \"name\": \"Helper\"}, {\"action\": \"remove_variable\", \"name\": \"bFlag\"}]"),
			[](const FRemovalFixture& Fixture)
			{
				const UEdGraph* EventGraph = Fixture.Blueprint->UbergraphPages[0];
				// Removing the function first takes Helper's group with it, so the later variable
				// removal names only the event graph's nodes and pins, and the function's own
				// record names nothing.
				return FExpected{FNamedCost(), {Fixture.Deleted({2}, EventGraph), Fixture.Pins({{1, {TEXT("Condition")}}}, EventGraph)}};
			}},
		{TEXT("removals that fail"), TEXT("[{\"action\": \"remove_variable\", \"name\": \"Nope\"}, {\"action\": \"remove_function\", \"name\": \"Nope\"}]"),
			[](const FRemovalFixture&) { return FExpected{FNamedCost(), FNamedCost()}; }},
	};
	// Each case runs on its own fixture, so an earlier case's removals cannot affect a later one.
	for (const FRemovalCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Name));
		const FRemovalFixture Fixture;
		// Three groups are needed for the offset expectations to line up with the fixture's
		// layout.
		ASSERT_EQ(Fixture.Groups.Num(), 3);
		// Expected costs are computed before the batch runs, while every node they name still
		// exists.
		const FExpected Expected = Case.Expected(Fixture);
		const FReply Reply = ManageBlueprintOps(Fixture.Blueprint, Case.Operations);
		// Only the records listed in the expectations are checked; each compares both keys, with
		// the reply body printed on failure.
		for (int32 Index = 0; Index < Expected.Num(); ++Index)
		{
			EXPECT_TEXT_EQ(NamedInResult(Reply, Index, TEXT("deleted_nodes")), Expected[Index].Deleted) << Index << "\n" << ToUtf8(Reply.Body);
			EXPECT_TEXT_EQ(NamedInResult(Reply, Index, TEXT("unlinked_pins")), Expected[Index].Unlinked) << Index << "\n" << ToUtf8(Reply.Body);
		}
	}
}

// Undoing a removed parameter gives back the link its pin held, on both of its ends.
TEST(ManageBlueprint, UndoOfARemovedParameterRelinksTheNodeItFed)
{
	const FRemovalFixture Fixture;
	// Clears the undo history left by the fixture's setup, so the following Undo reverses only the
	// parameter removal.
	GEditor->ResetTransaction(FText::GetEmpty());
	ASSERT_TRUE(ManageBlueprintOps(Fixture.Blueprint, TEXT("[{\"action\": \"remove_function_param\", \"function\": \"Helper\", \"param_name\": \"Value\"}]"))
		.Data()->GetBoolField(TEXT("success")));
	// The removal left the To String node's InInt pin with no link, which is what the undo has to
	// give back.
	EXPECT_EQ(Fixture.ValueUser->FindPin(TEXT("InInt"))->LinkedTo.Num(), 0);
	ASSERT_TRUE(Undo());
	// The graph, the entry node and the pin are looked up again after the undo, rather than
	// reusing objects found before it.
	UEdGraph* Helper = FindGraph(Fixture.Blueprint->FunctionGraphs, TEXT("Helper"));
	ASSERT_NE(Helper, nullptr);
	const UEdGraphPin* Value = NodesOf<UK2Node_FunctionEntry>(Helper)[0]->FindPin(TEXT("Value"));
	ASSERT_NE(Value, nullptr);
	// Exactly one link is restored on the parameter's side, and it goes to the same To String node
	// that was linked before.
	ASSERT_EQ(Value->LinkedTo.Num(), 1);
	const UEdGraphPin* InInt = Value->LinkedTo[0];
	EXPECT_EQ(InInt->GetOwningNode(), Fixture.ValueUser);
	EXPECT_EQ(InInt->PinName, FName(TEXT("InInt")));
	// The restored link exists from both ends, so the pin lists on both nodes agree after the
	// undo.
	EXPECT_TRUE(InInt->LinkedTo.Contains(Value));
}

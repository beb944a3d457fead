/*
 * Tests the three input event nodes (key, action and axis) against the project's input settings.
 * They cover how the settings read ini text, when the editor reads the mappings, how the node menu
 * follows them, clipboard round trips, what the compile checks behind each event, and the warning
 * for an unmapped name. The helpers place one node of each kind by its menu name, paste a single
 * node built from a text template, and reduce a node's pins to a string for comparison. Several
 * tests assume the project maps the actions Jump and Fire and the axes MoveForward and MoveRight.
 */
#include "BlueprintActionDatabase.h"
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphUtilities.h"
#include "Editor.h"
#include "GameFramework/InputSettings.h"
#include "K2Node_InputAction.h"
#include "K2Node_InputAxisEvent.h"
#include "K2Node_InputKey.h"
#include "SorvanTestStrings.h"
#include "Templates/Casts.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	UEdGraphNode* SpawnInput(UEdGraph* Graph, const TCHAR* MenuName, UClass* NodeClass)
	{
		return Spawn(Graph, MenuName, NodeClass);
	}

	/** The three kinds of input event, placed in Graph: Space Bar, the Jump action and the MoveForward axis. */
	TArray<UEdGraphNode*> SpawnOneOfEach(UEdGraph* Graph)
	{
		// The order is key, action, axis, and callers index it by position:
		// EventsCompileCleanAndRunWhatTheyAreWiredTo pairs entry 0 with Pressed, 1 with Released
		// and 2 with then. An entry can be null, so callers assert each one before use.
		return { SpawnInput(Graph, TEXT("Space Bar"), UK2Node_InputKey::StaticClass()), SpawnInput(Graph, TEXT("Jump"), UK2Node_InputAction::StaticClass()),
			SpawnInput(Graph, TEXT("MoveForward"), UK2Node_InputAxisEvent::StaticClass()) };
	}

	/** A fresh Character Blueprint with one input event of NodeClass pasted from text, bound by NameProperty to Name. */
	UBlueprint* PasteInputEvent(const TCHAR* NodeClass, const TCHAR* NameProperty, const TCHAR* Name, TSet<UEdGraphNode*>& OutImported)
	{
		// For example, K2Node_InputAction, InputActionName and Crouch give one object named
		// "K2Node_InputAction_0" with the line InputActionName="Crouch" and a fixed NodeGuid.
		// Lines end in \n alone, unlike the \r\n the engine's export writes.
		const FString Text = FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.%s Name=\"%s_0\"\n   %s=\"%s\"\n")
			TEXT("   NodeGuid=0F3C1D2E4B5A69788796A5B4C3D2E1F0\nEnd Object\n"), NodeClass, NodeClass, NameProperty, Name);
		UBlueprint* Blueprint = NewBlueprint(TEXT("Character"));
		FEdGraphUtilities::ImportNodesFromText(Blueprint->UbergraphPages[0], Text, OutImported);
		return Blueprint;
	}

	// Each pin becomes name:category:struct-or-object path, joined by commas in pin order. Two
	// summaries therefore differ on an added, missing, reordered or retyped pin, but not on
	// direction or default value. A pin with no subcategory object gets an empty path.
	FString PinSummary(const UEdGraphNode* Node)
	{
		TArray<FString> Pins;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			const UObject* SubObject = Pin->PinType.PinSubCategoryObject;
			Pins.Add(FString::Printf(TEXT("%s:%s:%s"), *Pin->PinName.ToString(), *Pin->PinType.PinCategory.ToString(), SubObject ? *SubObject->GetPathName() : TEXT("")));
		}
		return FString::Join(Pins, TEXT(","));
	}
}

TEST(InputEvents, SettingsReadTheProjectMappings)
{
	Initialize();
	UInputSettings* Settings = UInputSettings::GetInputSettings();
	// Rereads the project's config into the shared settings object, so mappings that other tests
	// add in memory (such as Crouch) do not change the counts below.
	Settings->LoadConfig();
	TArray<FName> Actions;
	Settings->GetActionNames(Actions);
	TArray<FName> Axes;
	Settings->GetAxisNames(Axes);
	ASSERT_EQ(Actions.Num(), 2);
	EXPECT_EQ(Actions[0], FName(TEXT("Jump")));
	EXPECT_EQ(Actions[1], FName(TEXT("Fire")));
	ASSERT_EQ(Axes.Num(), 2);
	EXPECT_EQ(Axes[0], FName(TEXT("MoveForward")));
	EXPECT_EQ(Axes[1], FName(TEXT("MoveRight")));
	ASSERT_EQ(Settings->AxisMappings.Num(), 4);
	EXPECT_EQ(Settings->AxisMappings[1].Key, EKeys::S);
	EXPECT_FLOAT_EQ(Settings->AxisMappings[1].Scale, -1.0f);
	EXPECT_EQ(Settings->ActionMappings[0].Key, EKeys::SpaceBar);
}

// The project's mappings are read when the editor starts, not first when something builds the node
// menu: an axis event pasted before any menu was opened knows its axis.
TEST(InputEvents, TheEditorReadsTheProjectMappingsWhenItStarts)
{
	Initialize();
	UInputSettings* Settings = UInputSettings::GetInputSettings();
	// Empty ini text clears every mapping. Any axis found after the restart must therefore have
	// come from the editor's own startup read, not from an earlier load.
	Settings->LoadFromIniText(FString());
	// The editor is shut down at the end only if it was not running before, so a suite that
	// already had an editor keeps one.
	const bool bEditorWasRunning = GEditor != nullptr;
	UEditorEngine::ShutdownEditor();
	UEditorEngine::InitializeEditor();
	TArray<FName> Axes;
	Settings->GetAxisNames(Axes);
	EXPECT_TRUE(Axes.Contains(FName(TEXT("MoveForward"))));

	TSet<UEdGraphNode*> Imported;
	UBlueprint* Blueprint = PasteInputEvent(TEXT("K2Node_InputAxisEvent"), TEXT("InputAxisName"), TEXT("MoveForward"), Imported);
	ASSERT_EQ(Imported.Num(), 1);
	const FCompilerResultsLog Log = Compile(Blueprint);
	EXPECT_EQ(Log.NumErrors + Log.NumWarnings, 0) << FTCHARToUTF8(*Describe(Log)).Get();
	if (!bEditorWasRunning)
	{
		UEditorEngine::ShutdownEditor();
	}
}

TEST(InputEvents, SettingsTakeOnlyTheirSectionAndBothKeyForms)
{
	UInputSettings* Settings = NewObject<UInputSettings>();
	// The PlayerInput section must be ignored. The InputSettings action has a comma inside its
	// quoted name, a modifier and the struct key form. The axis line gives a bare key and no
	// Scale, so the scale falls back to 1.
	Settings->LoadFromIniText(TEXT("[/Script/Engine.PlayerInput]\n+ActionMappings=(ActionName=\"Elsewhere\",Key=E)\n")
							  TEXT("[/Script/Engine.InputSettings]\n+ActionMappings=(ActionName=\"Use, Now\",bShift=True,Key=(KeyName=\"E\"))\n")
							  TEXT("+AxisMappings=(AxisName=Turn,Key=MouseWheelAxis)\n"));
	ASSERT_EQ(Settings->ActionMappings.Num(), 1);
	EXPECT_EQ(Settings->ActionMappings[0].ActionName, FName(TEXT("Use, Now")));
	EXPECT_EQ(Settings->ActionMappings[0].Key, EKeys::E);
	EXPECT_TRUE(Settings->ActionMappings[0].bShift);
	ASSERT_EQ(Settings->AxisMappings.Num(), 1);
	EXPECT_EQ(Settings->AxisMappings[0].Key, EKeys::MouseWheelAxis);
	EXPECT_FLOAT_EQ(Settings->AxisMappings[0].Scale, 1.0f);
}

TEST(InputEvents, MenuFollowsTheMappingsAndLeavesAxisKeysOut)
{
	Initialize();
	EXPECT_NE(FindSpawner(TEXT("Fire"), UK2Node_InputAction::StaticClass()), nullptr);
	EXPECT_NE(FindSpawner(TEXT("MoveRight"), UK2Node_InputAxisEvent::StaticClass()), nullptr);
	// An axis key such as the mouse wheel axis gets no key event entry, even though the project
	// maps it to an axis.
	EXPECT_EQ(FindSpawner(TEXT("Mouse Wheel Axis"), UK2Node_InputKey::StaticClass()), nullptr);

	// A mapping added to the settings shows once the node class's entry is rebuilt.
	UInputSettings* Settings = UInputSettings::GetInputSettings();
	// Crouch is added only to the settings in memory. The menu shows it only after
	// RefreshClassActions rebuilds the action node's entries.
	FInputActionKeyMapping& Crouch = Settings->ActionMappings.AddDefaulted_GetRef();
	Crouch.ActionName = FName(TEXT("Crouch"));
	Crouch.Key = EKeys::C;
	FBlueprintActionDatabase::Get().RefreshClassActions(UK2Node_InputAction::StaticClass());
	EXPECT_NE(FindSpawner(TEXT("Crouch"), UK2Node_InputAction::StaticClass()), nullptr);
	// Reloading the config drops Crouch again and the second refresh removes its entry. This
	// restores the shared settings for later tests, which expect Crouch to be unmapped.
	Settings->LoadConfig();
	FBlueprintActionDatabase::Get().RefreshClassActions(UK2Node_InputAction::StaticClass());
	EXPECT_EQ(FindSpawner(TEXT("Crouch"), UK2Node_InputAction::StaticClass()), nullptr);
}

TEST(InputEvents, ClipboardTextCarriesTheBindingAndRoundTrips)
{
	UBlueprint* Source = NewBlueprint(TEXT("Character"));
	ASSERT_NE(Source, nullptr);
	const TArray<UEdGraphNode*> Nodes = SpawnOneOfEach(Source->UbergraphPages[0]);
	TSet<UObject*> ToExport;
	for (UEdGraphNode* Node : Nodes)
	{
		ASSERT_NE(Node, nullptr);
		ToExport.Add(Node);
	}
	FString Text;
	FEdGraphUtilities::ExportNodesToText(ToExport, Text);
	// The key node is written with its bare key name on its own line, the action and axis names in
	// quotes, and the Key struct as some pin's subcategory object.
	EXPECT_TRUE(Text.Contains(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_InputKey "))) << FTCHARToUTF8(*Text).Get();
	EXPECT_TEXT_CONTAINS(Text, TEXT("\r\n   InputKey=SpaceBar\r\n"));
	EXPECT_TRUE(Text.Contains(TEXT("InputActionName=\"Jump\""))) << FTCHARToUTF8(*Text).Get();
	EXPECT_TRUE(Text.Contains(TEXT("InputAxisName=\"MoveForward\""))) << FTCHARToUTF8(*Text).Get();
	EXPECT_TRUE(Text.Contains(TEXT("PinSubCategoryObject=\"/Script/CoreUObject.ScriptStruct'/Script/InputCore.Key'\""))) << FTCHARToUTF8(*Text).Get();

	UBlueprint* Target = NewBlueprint(TEXT("Character"));
	TSet<UEdGraphNode*> Imported;
	FEdGraphUtilities::ImportNodesFromText(Target->UbergraphPages[0], Text, Imported);
	ASSERT_EQ(Imported.Num(), 3);
	for (UEdGraphNode* Node : Imported)
	{
		// Imported and original nodes are matched by class, which works because each of the three
		// kinds appears exactly once.
		const UEdGraphNode* const* Original = Nodes.FindByPredicate([Node](const UEdGraphNode* Each) { return Each->GetClass() == Node->GetClass(); });
		ASSERT_NE(Original, nullptr);
		EXPECT_TEXT_EQ(PinSummary(Node), PinSummary(*Original));
		EXPECT_TEXT_EQ(Node->GetNodeTitle(ENodeTitleType::FullTitle).ToString(), (*Original)->GetNodeTitle(ENodeTitleType::FullTitle).ToString());
	}
	const FCompilerResultsLog Log = Compile(Target);
	EXPECT_EQ(Log.NumErrors + Log.NumWarnings, 0) << FTCHARToUTF8(*Describe(Log)).Get();
}

TEST(InputEvents, EventsCompileCleanAndRunWhatTheyAreWiredTo)
{
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	const TArray<UEdGraphNode*> Events = SpawnOneOfEach(Graph);
	// Pressed is the first exec output of the key node and Released that of the action node. The
	// axis event runs through then.
	const TCHAR* const ExecOutputs[] = { TEXT("Pressed"), TEXT("Released"), TEXT("then") };
	for (int32 Index = 0; Index < Events.Num(); ++Index)
	{
		ASSERT_NE(Events[Index], nullptr);
		ASSERT_TRUE(Link(Events[Index], ExecOutputs[Index], Spawn(Graph, TEXT("Print String")), TEXT("execute")));
	}
	FCompilerResultsLog Log = Compile(Blueprint);
	EXPECT_EQ(Log.NumErrors + Log.NumWarnings, 0) << FTCHARToUTF8(*Describe(Log)).Get();
	EXPECT_EQ(Blueprint->Status, BS_UpToDate);

	// What an input event runs is checked like anything an event runs (unreached nodes are not).
	for (int32 Index = 0; Index < Events.Num(); ++Index)
	{
		SCOPED_TRACE(FTCHARToUTF8(*Events[Index]->GetClass()->GetName()).Get());
		UEdGraphNode* Delay = Spawn(Graph, TEXT("Delay"));
		// "abc" is not a valid duration, so the error appears only if the compile reaches the
		// Delay through the event under test.
		Delay->FindPin(TEXT("Duration"))->DefaultValue = TEXT("abc");
		// Breaking the Print String link leaves the Delay as the only node this event runs.
		// Destroying it after the compile keeps each round's error tied to one event.
		Events[Index]->FindPin(ExecOutputs[Index], EGPD_Output)->BreakAllPinLinks();
		ASSERT_TRUE(Link(Events[Index], ExecOutputs[Index], Delay, TEXT("execute")));
		Log = Compile(Blueprint);
		EXPECT_NE(FindMessage(Log, EMessageSeverity::Error, TEXT("The current value of the ' Duration ' pin is invalid")), nullptr) << FTCHARToUTF8(*Describe(Log)).Get();
		Delay->DestroyNode();
	}
}

TEST(InputEvents, UnmappedActionFromClipboardKeepsItsNameAndWarns)
{
	TSet<UEdGraphNode*> Imported;
	// Crouch is not among the project's mappings, so the pasted name has nothing to resolve to.
	// The node must still keep the name and its Pressed pin, and compile with only a warning.
	UBlueprint* Blueprint = PasteInputEvent(TEXT("K2Node_InputAction"), TEXT("InputActionName"), TEXT("Crouch"), Imported);
	ASSERT_EQ(Imported.Num(), 1);
	const UK2Node_InputAction* Node = Cast<UK2Node_InputAction>(*Imported.CreateConstIterator());
	ASSERT_NE(Node, nullptr);
	EXPECT_EQ(Node->InputActionName, FName(TEXT("Crouch")));
	EXPECT_NE(Node->FindPin(TEXT("Pressed"), EGPD_Output), nullptr);
	const FCompilerResultsLog Log = Compile(Blueprint);
	EXPECT_EQ(Log.NumErrors, 0) << FTCHARToUTF8(*Describe(Log)).Get();
	EXPECT_NE(FindMessage(Log, EMessageSeverity::Warning, TEXT("InputAction Event references unknown Action 'Crouch'")), nullptr) << FTCHARToUTF8(*Describe(Log)).Get();
	EXPECT_EQ(Blueprint->Status, BS_UpToDateWithWarnings);
}

// The engine writes a key by its name alone; older and hand-written text uses the struct form or
// quotes. All of them name the same key, and the node writes it back the engine's way.
TEST(InputEventNodes, KeyTextReadsInEveryForm)
{
	UBlueprint* Blueprint = NewBlueprint(TEXT("Character"));
	ASSERT_NE(Blueprint, nullptr);
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	const TCHAR* const Forms[] = {TEXT("F1"), TEXT("(KeyName=\"F1\")"), TEXT("\"F1\"")};
	int32 Index = 0;
	for (const TCHAR* Form : Forms)
	{
		SCOPED_TRACE(FTCHARToUTF8(Form).Get());
		// A distinct object name for each form keeps the three pastes into the same graph from
		// sharing a name.
		const FString Name = FString::Printf(TEXT("K2Node_InputKey_Form%d"), Index++);
		const FString Text = FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_InputKey Name=\"%s\"\r\n   InputKey=%s\r\nEnd Object\r\n"), *Name, Form);
		TSet<UEdGraphNode*> Imported;
		FEdGraphUtilities::ImportNodesFromText(Graph, Text, Imported);
		ASSERT_EQ(Imported.Num(), 1);
		const UK2Node_InputKey* Node = Cast<UK2Node_InputKey>(Imported.Array()[0]);
		ASSERT_NE(Node, nullptr);
		EXPECT_TEXT_EQ(Node->InputKey.KeyName.ToString(), TEXT("F1"));
		// The const_cast is needed because the export set holds non-const object pointers.
		TSet<UObject*> Selection = {const_cast<UK2Node_InputKey*>(Node)};
		FString Exported;
		FEdGraphUtilities::ExportNodesToText(Selection, Exported);
		EXPECT_TEXT_CONTAINS(Exported, TEXT("\r\n   InputKey=F1\r\n"));
	}
}

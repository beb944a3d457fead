/*
 * Tests for HandleEditWidget, which applies a batch of JSON operations to a Widget Blueprint's
 * widget tree: add, remove, reparent, rename, replace, and widget or slot property sets. Fixtures
 * build their trees through the same handler, then the tests check per-operation result records
 * and the tree shape. They also check whether the reply carries the whole tree or only the changed
 * widgets, graph references, compile status, undo and redo, scope, and saving. Refusals must leave
 * the tree equal to its Snapshot from before the call. Request-level errors must return before any
 * operation runs.
 */
#include "Blueprint/WidgetTree.h"
#include "Components/PanelWidget.h"
#include "Components/TextBlock.h"
#include "EdGraph/EdGraph.h"
#include "K2Node_VariableGet.h"
#include "Misc/PackageName.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "UObject/Package.h"
#include "WidgetBlueprint.h"
#include "WidgetBlueprintFactory.h"

#include <sys/stat.h>
#include "WidgetTestWorld.h"

#include <gtest/gtest.h>

using namespace WidgetTest;

namespace
{
	// The text starts with '['. Callers pass MenuOps + 1 to drop that bracket and splice these
	// four adds after their own CanvasPanel add, keeping the closing ']'.
	const TCHAR* const MenuOps = TEXT(R"([
		{"action":"add_widget","class":"TextBlock","name":"Title","parent":"Root","is_variable":true},
		{"action":"add_widget","class":"VerticalBox","name":"Box","parent":"Root"},
		{"action":"add_widget","class":"Button","name":"Play","parent":"Box"},
		{"action":"add_widget","class":"Button","name":"Quit","parent":"Box"}])");

	/** A Widget Blueprint whose canvas root "Root" holds Title and Box, Box holding Play and Quit. */
	UWidgetBlueprint* MakeMenu()
	{
		// Made with root "none", so the first add_widget, which has no parent, becomes the root;
		// the build test sees set_as_root true for it.
		UWidgetBlueprint* Blueprint = MakeWidgetBlueprint(TEXT("WBP_Edit"), TEXT("none"));
		EditOk(Blueprint, FString::Printf(TEXT(R"([{"action":"add_widget","class":"CanvasPanel","name":"Root"}, %s)"), MenuOps + 1));
		// Clears the undo history, so undo tests start from the built menu and cannot undo the
		// fixture itself.
		GEditor->ResetTransaction(FText::GetEmpty());
		return Blueprint;
	}

	FString ParentName(const UWidgetBlueprint* Blueprint, const TCHAR* Name)
	{
		const UWidget* Widget = FindWidget(Blueprint, Name);
		// Gives "(none)" both for a missing widget and for a widget with no parent, such as the
		// root.
		return Widget && Widget->GetParent() ? Widget->GetParent()->GetName() : FString(TEXT("(none)"));
	}
}

TEST(EditWidgetBatch, BuildsATreeInOneBatch)
{
	UWidgetBlueprint* Blueprint = MakeWidgetBlueprint(TEXT("WBP_Build"), TEXT("none"));
	// The root add plus the four MenuOps adds make five operations. Results are indexed in batch
	// order: 0 is Root, 1 is Title in the canvas, and 3 is Play in the VerticalBox.
	const FReply Reply = EditOk(Blueprint, FString::Printf(TEXT(R"([{"action":"add_widget","class":"CanvasPanel","name":"Root"}, %s)"), MenuOps + 1));
	EXPECT_TEXT_EQ(Text(Result(Reply, 0), TEXT("set_as_root")), TEXT("true"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("slot_class")), TEXT("CanvasPanelSlot"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 3), TEXT("slot_class")), TEXT("VerticalBoxSlot"));
	EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("operations_succeeded")), 5);
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compiled")));
	// The tree after the batch, whole, as read_widget gives it.
	EXPECT_TEXT_EQ(Reply.Data()->GetObjectField(TEXT("tree"))->GetObjectField(TEXT("root"))->GetStringField(TEXT("class")), TEXT("CanvasPanel"));
	EXPECT_EQ(Reply.Data()->GetObjectField(TEXT("tree"))->GetNumberField(TEXT("widget_count")), 5);
	EXPECT_FALSE(Reply.Data()->HasField(TEXT("changed_widgets")));
	// With include_tree false, even this small tree is left out, and the reply lists only the one
	// changed widget instead.
	const FReply WithoutTree = Call(&FSorvanixModule::HandleEditWidget, FString::Printf(TEXT(R"({"widget":"%s","include_tree":false,"operations":[{"action":"set_widget_property","name":"Title","properties":{"Text":"Menu"}}]})"),
		*Blueprint->GetPathName()));
	EXPECT_FALSE(WithoutTree.Data()->HasField(TEXT("tree")));
	EXPECT_EQ(WithoutTree.Data()->GetArrayField(TEXT("changed_widgets")).Num(), 1);
	// The is_variable flag from Title's add is kept on the widget.
	EXPECT_TRUE(FindWidget(Blueprint, TEXT("Title"))->bIsVariable);
	EXPECT_TEXT_EQ(ChildNames(FindWidget(Blueprint, TEXT("Box"))), TArray<FString>({TEXT("Play"), TEXT("Quit")}));
	// Variable widgets become members of the generated class.
	EXPECT_NE(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Title")), nullptr);
}

namespace
{
	/** A Widget Blueprint whose canvas root "Root" holds the text blocks Label_0 to Label_<Count - 1>. */
	UWidgetBlueprint* MakeLabels(int32 Count)
	{
		// All labels go in one batch. With 3000 labels the batch holds 3001 operations, and the
		// tree has 3001 widgets counting Root.
		UWidgetBlueprint* Blueprint = MakeWidgetBlueprint(TEXT("WBP_Labels"), TEXT("none"));
		FString Ops = TEXT(R"([{"action":"add_widget","class":"CanvasPanel","name":"Root"})");
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Ops += FString::Printf(TEXT(R"(,{"action":"add_widget","class":"TextBlock","name":"Label_%d","parent":"Root"})"), Index);
		}
		EditOk(Blueprint, Ops + TEXT("]"));
		return Blueprint;
	}
}

// A one-widget edit beside 10 widgets answers with the whole tree after it; beside 3,000 (a tree
// past what a model can use) with that widget as the tree holds it, the tree's size and how to read
// it, and nothing of the rest; include_tree true brings the large tree all the same.
TEST(EditWidgetBatch, AnEditAnswersWithTheTreeUnlessTheTreeIsTooLargeToUse)
{
	// Changed names the widget the large reply must list in changed_widgets; null means the list
	// must be empty. A non-null Removed means removed_widgets must be present.
	struct FCase
	{
		const TCHAR* Operation;
		const TCHAR* Changed;
		const TCHAR* Removed;
	};
	const FCase Cases[] = {
		{TEXT(R"({"action":"set_widget_property","name":"Label_3","properties":{"Text":"Hello"}})"), TEXT("Label_3"), nullptr},
		{TEXT(R"({"action":"add_widget","class":"Button","name":"Extra","parent":"Root"})"), TEXT("Extra"), nullptr},
		{TEXT(R"({"action":"remove_widget","name":"Label_5"})"), nullptr, TEXT("Label_5")},
	};
	// Both trees are built once and edited by each case in turn, so later cases see earlier edits
	// (Extra added, Label_5 removed). No case touches Label_7, so it marks untouched content.
	UWidgetBlueprint* Small = MakeLabels(10);
	UWidgetBlueprint* Large = MakeLabels(3000);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Operation));
		const FReply SmallReply = EditOk(Small, FString::Printf(TEXT("[%s]"), Case.Operation));
		const TSharedPtr<FJsonObject> Tree = SmallReply.Data()->GetObjectField(TEXT("tree"));
		ASSERT_TRUE(Tree.IsValid()) << TCHAR_TO_UTF8(*SmallReply.Body);
		// Finding Label_7 in the small reply shows the whole tree was sent, not only the changed
		// widget.
		EXPECT_TEXT_CONTAINS(SmallReply.Body, TEXT("Label_7"));
		EXPECT_FALSE(SmallReply.Data()->HasField(TEXT("changed_widgets")));
		EXPECT_FALSE(SmallReply.Data()->HasField(TEXT("note")));

		const FReply LargeReply = EditOk(Large, FString::Printf(TEXT("[%s]"), Case.Operation));
		EXPECT_FALSE(LargeReply.Data()->HasField(TEXT("tree")));
		const TArray<TSharedPtr<FJsonValue>>& Changed = LargeReply.Data()->GetArrayField(TEXT("changed_widgets"));
		// A removal leaves no surviving widget changed, so its changed_widgets list is empty.
		ASSERT_EQ(Changed.Num(), Case.Changed ? 1 : 0) << TCHAR_TO_UTF8(*LargeReply.Body);
		if (Case.Changed)
		{
			EXPECT_TEXT_EQ(Changed[0]->AsObject()->GetStringField(TEXT("name")), Case.Changed);
			EXPECT_TEXT_EQ(Changed[0]->AsObject()->GetStringField(TEXT("parent")), TEXT("Root"));
		}
		EXPECT_EQ(LargeReply.Data()->HasField(TEXT("removed_widgets")), Case.Removed != nullptr);
		EXPECT_FALSE(LargeReply.Body.Contains(TEXT("Label_7"))) << "an untouched widget is in the reply";
		// The reported size of the omitted tree must exceed 64 * 1024 = 65,536 bytes, while the
		// reply body must stay under 4096 characters.
		EXPECT_GT(LargeReply.Data()->GetNumberField(TEXT("tree_bytes")), 64 * 1024);
		const FString Note = LargeReply.Data()->GetStringField(TEXT("note"));
		EXPECT_TEXT_CONTAINS(Note, TEXT("read_widget"));
		EXPECT_TEXT_CONTAINS(Note, TEXT("include_tree"));
		EXPECT_LT(LargeReply.Body.Len(), 4096) << TCHAR_TO_UTF8(*LargeReply.Body);
	}
	// The edit on the large tree was applied even though its reply left the tree out.
	EXPECT_TEXT_EQ(Cast<UTextBlock>(FindWidget(Large, TEXT("Label_3")))->GetText().ToString(), TEXT("Hello"));
	const FReply Asked = Call(&FSorvanixModule::HandleEditWidget, FString::Printf(TEXT(R"({"widget":"%s","include_tree":true,"operations":[{"action":"set_widget_property","name":"Label_4","properties":{"Text":"Asked"}}]})"),
		*Large->GetPathName()));
	ASSERT_TRUE(Asked.Data()->HasField(TEXT("tree"))) << TCHAR_TO_UTF8(*Asked.Body.Left(2000));
	// 3001 = Root + 3000 labels + Extra - Label_5.
	EXPECT_EQ(Asked.Data()->GetObjectField(TEXT("tree"))->GetNumberField(TEXT("widget_count")), 3001);
	EXPECT_TEXT_CONTAINS(Asked.Body, TEXT("Label_7"));
}

TEST(EditWidgetBatch, IndexPlacesFirstAndUnnamedWidgetsGetEngineNames)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	// The first Spacer goes to index 0 of Box, and the second, with no index, is appended. Neither
	// is named, so the reply reports the names that were assigned.
	const FReply Reply = EditOk(Blueprint, TEXT(R"([{"action":"add_widget","class":"Spacer","parent":"Box","index":0},
		{"action":"add_widget","class":"Spacer","parent":"Box"}])"));
	const FString First = Text(Result(Reply, 0), TEXT("name"));
	const FString Second = Text(Result(Reply, 1), TEXT("name"));
	// Only the prefix is checked; the numeric suffix is left to the engine.
	EXPECT_TRUE(First.StartsWith(TEXT("Spacer_"), ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*First);
	EXPECT_TEXT_EQ(ChildNames(FindWidget(Blueprint, TEXT("Box"))), TArray<FString>({First, TEXT("Play"), TEXT("Quit"), Second}));
}

TEST(EditWidgetBatch, NestsAnotherWidgetBlueprintByItsPath)
{
	const UWidgetBlueprint* Inner = MakeWidgetBlueprint(TEXT("WBP_Inner"));
	UWidgetBlueprint* Blueprint = MakeMenu();
	// The class field carries the inner Widget Blueprint's package name. The new widget's class
	// must be that blueprint's generated class.
	const FReply Reply = EditOk(Blueprint, FString::Printf(TEXT(R"([{"action":"add_widget","class":"%s","name":"Nested","parent":"Box"}])"), *Inner->GetOutermost()->GetName()));
	ASSERT_NE(FindWidget(Blueprint, TEXT("Nested")), nullptr);
	EXPECT_EQ(FindWidget(Blueprint, TEXT("Nested"))->GetClass(), Inner->GeneratedClass);
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("slot_class")), TEXT("VerticalBoxSlot"));
}

// Code and Message must match the refused operation's record exactly.
struct FOpCase
{
	const char* Label;
	const TCHAR* Operation;
	const TCHAR* Code;
	const TCHAR* Message;
};

class EditWidgetRefusals : public ::testing::TestWithParam<FOpCase>
{
};

TEST_P(EditWidgetRefusals, FailTheOperationAndLeaveTheTree)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	UWidget* Single = nullptr;
	{
		// A full single-child panel for the PARENT_FULL cases.
		EditOk(Blueprint, TEXT(R"([{"action":"add_widget","class":"Border","name":"Frame","parent":"Root"},{"action":"add_widget","class":"TextBlock","name":"Caption","parent":"Frame"}])"));
		// Kept to check that Caption is afterwards the same object, not a recreated widget with
		// that name.
		Single = FindWidget(Blueprint, TEXT("Caption"));
	}
	// The snapshot is taken after the Frame setup, so only the refused operation is measured
	// against it.
	const FString Before = Snapshot(Blueprint);
	const FReply Reply = Edit(Blueprint, FString::Printf(TEXT("[%s]"), GetParam().Operation));
	// A refused operation still gives status 200; the failure is reported in the per-operation
	// record.
	ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
	const TSharedPtr<FJsonObject> Record = Result(Reply);
	EXPECT_FALSE(Record->GetBoolField(TEXT("success")));
	EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), GetParam().Code);
	EXPECT_TEXT_EQ(Text(Record, TEXT("message")), GetParam().Message);
	// The batch holds only the refused operation, so zero operations succeed.
	EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("operations_succeeded")), 0);
	EXPECT_TEXT_EQ(ParentName(Blueprint, TEXT("Caption")), TEXT("Frame"));
	EXPECT_EQ(FindWidget(Blueprint, TEXT("Caption")), Single);
	EXPECT_TEXT_EQ(Snapshot(Blueprint), Before);
	// A refused add leaves no stray widget object in the tree.
	EXPECT_EQ(StaticFindObjectFast(UWidget::StaticClass(), Blueprint->WidgetTree, TEXT("Extra")), nullptr);
}

// Name checks ignore case (play against Play) and include graph names such as EventGraph. Index
// must be a number within int32, so "abc", "1e39", true, null, [1] and 1e400 all fail. Box onto
// Box is INVALID_REPARENT, but Title onto Title is PARENT_NOT_PANEL, so the not-a-panel check
// comes before the self check. Replacing a box of two children fails both for a non-panel and for
// a single-child panel.
INSTANTIATE_TEST_SUITE_P(Cases, EditWidgetRefusals,
	::testing::Values(
		FOpCase{"NotAnObject", TEXT("3"), TEXT("BAD_OPERATION"), TEXT("operation is not an object")},
		FOpCase{"ShortAction", TEXT(R"({"action":"add"})"), TEXT("UNKNOWN_ACTION"), TEXT("unknown action 'add'")},
		FOpCase{"UnknownClass", TEXT(R"({"action":"add_widget","class":"Zebra","parent":"Root"})"), TEXT("UNKNOWN_WIDGET_CLASS"), TEXT("unknown widget class 'Zebra'")},
		FOpCase{"AmbiguousClass", TEXT(R"({"action":"add_widget","class":"Editable","parent":"Root"})"), TEXT("UNKNOWN_WIDGET_CLASS"),
			TEXT("unknown widget class 'Editable' (did you mean: EditableText, EditableTextBox)")},
		FOpCase{"NoParentOnceRooted", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Extra"})"), TEXT("PARENT_NOT_FOUND"), TEXT("parent '' not found")},
		FOpCase{"ParentNotPanel", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Extra","parent":"Title"})"), TEXT("PARENT_NOT_PANEL"),
			TEXT("parent 'Title' (TextBlock) is not a panel and cannot hold children")},
		FOpCase{"ParentFull", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Extra","parent":"Frame"})"), TEXT("PARENT_FULL"),
			TEXT("parent 'Frame' (Border) cannot accept more children")},
		FOpCase{"TakenName", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"play","parent":"Box"})"), TEXT("INVALID_NAME"), TEXT("name 'play' is not valid/unique: the Blueprint already has the widget 'Play'")},
		FOpCase{"GraphNameTaken", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"EventGraph","parent":"Box"})"), TEXT("INVALID_NAME"), TEXT("name 'EventGraph' is not valid/unique: the Blueprint already has the event graph 'EventGraph'")},
		FOpCase{"InvalidName", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Bad.Name","parent":"Box"})"), TEXT("INVALID_NAME"), TEXT("name 'Bad.Name' is not valid/unique: Name cannot contain the following characters: \"',/.:|&!~\\u000a\\u000d\\u0009@#(){}[]=;^%$`")},
		FOpCase{"NonFiniteIndex", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Extra","parent":"Box","index":1e400})"), TEXT("INVALID_INDEX"),
			TEXT("'index' must be a whole number within the 32-bit range")},
		FOpCase{"IndexAsWord", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Extra","parent":"Box","index":"abc"})"), TEXT("INVALID_INDEX"),
			TEXT("'index' must be a whole number within the 32-bit range")},
		FOpCase{"IndexAsBoolean", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Extra","parent":"Box","index":true})"), TEXT("INVALID_INDEX"),
			TEXT("'index' must be a whole number within the 32-bit range")},
		FOpCase{"IndexAsNull", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Extra","parent":"Box","index":null})"), TEXT("INVALID_INDEX"),
			TEXT("'index' must be a whole number within the 32-bit range")},
		FOpCase{"IndexAsArray", TEXT(R"({"action":"reparent_widget","name":"Title","new_parent":"Box","index":[1]})"), TEXT("INVALID_INDEX"),
			TEXT("'index' must be a whole number within the 32-bit range")},
		FOpCase{"IndexTooLargeAsText", TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Extra","parent":"Box","index":"1e39"})"), TEXT("INVALID_INDEX"),
			TEXT("'index' must be a whole number within the 32-bit range")},
		FOpCase{"ReparentIntoItself", TEXT(R"({"action":"reparent_widget","name":"Box","new_parent":"Box"})"), TEXT("INVALID_REPARENT"), TEXT("a widget cannot be parented to itself")},
		FOpCase{"NonPanelOntoItself", TEXT(R"({"action":"reparent_widget","name":"Title","new_parent":"Title"})"), TEXT("PARENT_NOT_PANEL"), TEXT("new_parent 'Title' (TextBlock) is not a panel")},
		FOpCase{"ReparentIntoOwnSubtree", TEXT(R"({"action":"reparent_widget","name":"Root","new_parent":"Box"})"), TEXT("INVALID_REPARENT"),
			TEXT("new_parent 'Box' is inside 'Root'; a widget cannot be parented into its own subtree")},
		FOpCase{"OnlyChildBackIntoFullPanel", TEXT(R"({"action":"reparent_widget","name":"Caption","new_parent":"Frame"})"), TEXT("PARENT_FULL"), TEXT("new_parent 'Frame' cannot accept more children")},
		FOpCase{"ReparentMissing", TEXT(R"({"action":"reparent_widget","name":"Ghost","new_parent":"Box"})"), TEXT("WIDGET_NOT_FOUND"), TEXT("widget 'Ghost' not found")},
		FOpCase{"RenameEmpty", TEXT(R"({"action":"rename_widget","name":"Title","new_name":""})"), TEXT("INVALID_NAME"), TEXT("'new_name' must be non-empty")},
		FOpCase{"RenameTaken", TEXT(R"({"action":"rename_widget","name":"Title","new_name":"Quit"})"), TEXT("INVALID_NAME"), TEXT("name 'Quit' is not valid/unique: the Blueprint already has the widget 'Quit'")},
		FOpCase{"RenameToNonVariableWidget", TEXT(R"({"action":"rename_widget","name":"Title","new_name":"Box"})"), TEXT("INVALID_NAME"), TEXT("name 'Box' is not valid/unique: the Blueprint already has the widget 'Box'")},
		FOpCase{"ReplaceBoxOfTwoByText", TEXT(R"({"action":"replace_widget","name":"Box","class":"TextBlock"})"), TEXT("INCOMPATIBLE_CLASS"),
			TEXT("'Box' (VerticalBox) holds 2 child(ren) that a TextBlock cannot hold")},
		FOpCase{"ReplaceBoxOfTwoBySingleChildPanel", TEXT(R"({"action":"replace_widget","name":"Box","class":"Border"})"), TEXT("INCOMPATIBLE_CLASS"),
			TEXT("'Box' (VerticalBox) holds 2 child(ren) that a Border cannot hold")},
		FOpCase{"RemoveMissing", TEXT(R"({"action":"remove_widget","name":"Ghost"})"), TEXT("WIDGET_NOT_FOUND"), TEXT("widget 'Ghost' not found")}),
	[](const ::testing::TestParamInfo<FOpCase>& Info) { return Info.param.Label; });

TEST(EditWidgetBatch, ReparentMovesIntoTheNewPanelsSlotClass)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	// Index 0 puts Title ahead of Play and Quit. Moving from Root to Box, Title takes a
	// VerticalBoxSlot.
	const FReply Reply = EditOk(Blueprint, TEXT(R"([{"action":"reparent_widget","name":"Title","new_parent":"Box","index":0}])"));
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("slot_class")), TEXT("VerticalBoxSlot"));
	EXPECT_TEXT_EQ(ChildNames(FindWidget(Blueprint, TEXT("Box"))), TArray<FString>({TEXT("Title"), TEXT("Play"), TEXT("Quit")}));
	EXPECT_TEXT_EQ(ChildNames(FindWidget(Blueprint, TEXT("Root"))), TArray<FString>({TEXT("Box")}));
}

TEST(EditWidgetBatch, RenameUpdatesTheGraphAndCompiles)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	// A getter node for Title in the graph; the rename must retarget it to Heading.
	UK2Node_VariableGet* Getter = PlaceVariableGet(Blueprint, TEXT("Title"));
	const FReply Reply = EditOk(Blueprint, TEXT(R"([{"action":"rename_widget","name":"Title","new_name":"Heading"}])"));
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("new_name")), TEXT("Heading"));
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compiled"))) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_EQ(FindWidget(Blueprint, TEXT("Title")), nullptr);
	ASSERT_NE(FindWidget(Blueprint, TEXT("Heading")), nullptr);
	EXPECT_TEXT_EQ(Getter->GetVarName().ToString(), TEXT("Heading"));
}

TEST(EditWidgetBatch, RemovalReportsGraphReferencesAndTheCompileFindsThem)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	UK2Node_VariableGet* Getter = PlaceVariableGet(Blueprint, TEXT("Title"));
	// Only Title has a graph node, so only the first record lists graph_references, each given as
	// graph name:node name.
	const FReply Reply = Edit(Blueprint, TEXT(R"([{"action":"remove_widget","name":"Title"},{"action":"remove_widget","name":"Quit"}])"));
	ASSERT_EQ(Results(Reply).Num(), 2);
	const TArray<TSharedPtr<FJsonValue>> References = Result(Reply, 0)->GetArrayField(TEXT("graph_references"));
	ASSERT_EQ(References.Num(), 1);
	EXPECT_TEXT_EQ(References[0]->AsString(), FString(TEXT("EventGraph:")) + Getter->GetName());
	EXPECT_FALSE(Result(Reply, 1)->HasField(TEXT("graph_references")));
	EXPECT_EQ(FindWidget(Blueprint, TEXT("Title")), nullptr);
	EXPECT_TEXT_EQ(ChildNames(FindWidget(Blueprint, TEXT("Box"))), TArray<FString>({TEXT("Play")}));
	// The getter still names the removed widget: the compile reports it.
	EXPECT_FALSE(Reply.Data()->GetBoolField(TEXT("compiled")));
	EXPECT_GT(Reply.Data()->GetArrayField(TEXT("compile_messages")).Num(), 0);
}

TEST(EditWidgetBatch, ARemovalAfterARenameInTheBatchNamesTheNodesOfTheNewName)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	UK2Node_VariableGet* Getter = PlaceVariableGet(Blueprint, TEXT("Title"));
	// The third operation removes Heading, the renamed Title. Its references must name the getter
	// placed for Title, showing the batch tracks names across the rename.
	const FReply Reply = Edit(Blueprint, TEXT(R"([{"action":"remove_widget","name":"Quit"},{"action":"rename_widget","name":"Title","new_name":"Heading"},
		{"action":"remove_widget","name":"Heading"}])"));
	ASSERT_EQ(Results(Reply).Num(), 3);
	EXPECT_FALSE(Result(Reply, 0)->HasField(TEXT("graph_references")));
	const TArray<TSharedPtr<FJsonValue>> References = Result(Reply, 2)->GetArrayField(TEXT("graph_references"));
	ASSERT_EQ(References.Num(), 1);
	EXPECT_TEXT_EQ(References[0]->AsString(), FString(TEXT("EventGraph:")) + Getter->GetName());
}

// Nodes that named the new name already (a variable the Blueprint lacks) are listed with the renamed
// widget's nodes, all in node order.
TEST(EditWidgetBatch, ARenameIntoANameNodesAlreadyNameListsThemAllInNodeOrder)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	UK2Node_VariableGet* TitleGetter = PlaceVariableGet(Blueprint, TEXT("Title"));
	// No widget is named Heading before the rename, so this getter names a missing variable. It
	// sits between two Title getters, so the listing must follow node order rather than grouping
	// by old name.
	UK2Node_VariableGet* HeadingGetter = PlaceVariableGet(Blueprint, TEXT("Heading"));
	UK2Node_VariableGet* LaterTitleGetter = PlaceVariableGet(Blueprint, TEXT("Title"));
	const FReply Reply = Edit(Blueprint, TEXT(R"([{"action":"remove_widget","name":"Quit"},{"action":"rename_widget","name":"Title","new_name":"Heading"},
		{"action":"remove_widget","name":"Heading"}])"));
	ASSERT_EQ(Results(Reply).Num(), 3);
	TArray<FString> Listed;
	for (const TSharedPtr<FJsonValue>& Reference : Result(Reply, 2)->GetArrayField(TEXT("graph_references")))
	{
		Listed.Add(Reference->AsString());
	}
	const TArray<FString> Expected = {TEXT("EventGraph:") + TitleGetter->GetName(), TEXT("EventGraph:") + HeadingGetter->GetName(), TEXT("EventGraph:") + LaterTitleGetter->GetName()};
	EXPECT_TEXT_EQ(Listed, Expected);
}

TEST(EditWidgetBatch, ReplaceKeepsPlaceNameAndChildren)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	// Title, a TextBlock, becomes a Button, and Box becomes a HorizontalBox. Their place in Root,
	// their names and Box's children stay, and the children get the new panel's slot class.
	EditOk(Blueprint, TEXT(R"([{"action":"replace_widget","name":"Title","class":"Button"},{"action":"replace_widget","name":"Box","class":"HorizontalBox"}])"));
	EXPECT_TEXT_EQ(ChildNames(FindWidget(Blueprint, TEXT("Root"))), TArray<FString>({TEXT("Title"), TEXT("Box")}));
	EXPECT_TEXT_EQ(FindWidget(Blueprint, TEXT("Title"))->GetClass()->GetName(), TEXT("Button"));
	EXPECT_TEXT_EQ(FindWidget(Blueprint, TEXT("Box"))->GetClass()->GetName(), TEXT("HorizontalBox"));
	EXPECT_TEXT_EQ(ChildNames(FindWidget(Blueprint, TEXT("Box"))), TArray<FString>({TEXT("Play"), TEXT("Quit")}));
	EXPECT_TEXT_EQ(FindWidget(Blueprint, TEXT("Play"))->Slot->GetClass()->GetName(), TEXT("HorizontalBoxSlot"));
}

TEST(EditWidgetBatch, OneUndoStepPerBatchRestoresTheTreeAndRedoReapplies)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	const FString Before = Snapshot(Blueprint);
	// Read after MakeMenu cleared the history. One batch of seven mixed operations must add
	// exactly one undo step, and undoing it must restore the earlier snapshot.
	const int32 Depth = GetUndoDepth();
	EditOk(Blueprint, TEXT(R"([
		{"action":"add_widget","class":"Image","name":"Logo","parent":"Root"},
		{"action":"remove_widget","name":"Quit"},
		{"action":"reparent_widget","name":"Title","new_parent":"Box"},
		{"action":"rename_widget","name":"Play","new_name":"Start"},
		{"action":"replace_widget","name":"Box","class":"HorizontalBox"},
		{"action":"set_slot_property","name":"Start","properties":{"padding":[4,4,4,4]}},
		{"action":"set_widget_property","name":"Title","properties":{"Text":"Hello"}}])"));
	const FString After = Snapshot(Blueprint);
	EXPECT_EQ(GetUndoDepth(), Depth + 1);
	ASSERT_TRUE(Undo());
	EXPECT_TEXT_EQ(Snapshot(Blueprint), Before);
	ASSERT_TRUE(Redo());
	EXPECT_TEXT_EQ(Snapshot(Blueprint), After);
}

TEST(EditWidgetBatch, ABatchThatChangedNothingIsNotSaved)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	// Cleared first, so only the batch could dirty the package. A batch in which no operation
	// succeeds must leave it clean.
	Blueprint->GetOutermost()->SetDirtyFlag(false);
	const FReply Reply = Edit(Blueprint, TEXT(R"([{"action":"remove_widget","name":"Ghost"}])"));
	EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("operations_succeeded")), 0);
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
}

struct FHeadCase
{
	const char* Label;
	const TCHAR* Body;
	int32 Status;
	const TCHAR* Code;
	const TCHAR* Message;
};

class EditWidgetHead : public ::testing::TestWithParam<FHeadCase>
{
};

TEST_P(EditWidgetHead, RefusesBeforeAnyChange)
{
	// Raw request bodies go straight to the handler, since these cases lack a valid widget path or
	// valid operations.
	const FReply Reply = Call(&FSorvanixModule::HandleEditWidget, GetParam().Body);
	EXPECT_EQ(Reply.Status, GetParam().Status);
	EXPECT_TEXT_EQ(Reply.ErrorCode(), GetParam().Code);
	EXPECT_TEXT_EQ(Reply.ErrorMessage(), GetParam().Message);
}

// In EmptyOperationsBeforeLookup the path names no asset, yet the error is about operations, so an
// empty operations array is refused before the lookup. An entry of {} is enough to reach the
// lookup in the other rows.
INSTANTIATE_TEST_SUITE_P(Cases, EditWidgetHead,
	::testing::Values(
		FHeadCase{"NoWidget", TEXT(R"({"operations":[{"action":"add_widget"}]})"), 400, TEXT("MISSING_FIELD"), TEXT("'widget' field is required and must be a non-empty string")},
		FHeadCase{"EmptyOperationsBeforeLookup", TEXT(R"({"widget":"/Game/Nowhere/WBP_X","operations":[]})"), 400, TEXT("MISSING_FIELD"), TEXT("'operations' must be a non-empty array")},
		FHeadCase{"ActorBlueprint", TEXT(R"({"widget":"/Game/Blueprints/BP_DemoActor","operations":[{}]})"), 404, TEXT("WIDGET_BLUEPRINT_NOT_FOUND"),
			TEXT("'/Game/Blueprints/BP_DemoActor' is a Blueprint but not a Widget Blueprint (UMG)")},
		FHeadCase{"Nothing", TEXT(R"({"widget":"/Game/Nowhere/WBP_X","operations":[{}]})"), 404, TEXT("WIDGET_BLUEPRINT_NOT_FOUND"), TEXT("Widget Blueprint not found: /Game/Nowhere/WBP_X")}),
	[](const ::testing::TestParamInfo<FHeadCase>& Info) { return Info.param.Label; });

TEST(EditWidgetScope, OnlyGamePackagesAreEdited)
{
	EnsureWorld();
	// The package is outside /Game, and the factory builds the Widget Blueprint directly, so only
	// the edit goes through the handler.
	UPackage* Package = CreatePackage(TEXT("/Engine/WidgetTests/WBP_Outside"));
	UWidgetBlueprintFactory* Factory = NewObject<UWidgetBlueprintFactory>();
	UWidgetBlueprint* Outside = Cast<UWidgetBlueprint>(Factory->FactoryCreateNew(UWidgetBlueprint::StaticClass(), Package, TEXT("WBP_Outside"),
		RF_Public | RF_Standalone | RF_Transactional, nullptr, nullptr));
	ASSERT_NE(Outside, nullptr);
	const FReply Reply = Edit(Outside, TEXT(R"([{"action":"add_widget","class":"CanvasPanel"}])"));
	EXPECT_EQ(Reply.Status, 403);
	EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("OUT_OF_SCOPE"));
	// The refused edit must not have added the CanvasPanel root.
	EXPECT_EQ(Outside->WidgetTree->RootWidget, nullptr);
}

TEST(EditWidgetSaving, FailedSaveIsReportedAndTheEditStays)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	// The package file on disk; chmod 0444 makes it read-only, so the save after the edit fails.
	const FString File = FPackageName::LongPackageNameToFilename(Blueprint->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	ASSERT_EQ(::chmod(TCHAR_TO_UTF8(*File), 0444), 0);
	// Permissions are restored right after the call, before any assertion can return early, so
	// later tests can still save this package.
	const FReply Reply = Edit(Blueprint, TEXT(R"([{"action":"rename_widget","name":"Quit","new_name":"Leave"}])"));
	::chmod(TCHAR_TO_UTF8(*File), 0644);
	// A failed save shows as saved false with a non-empty save_error, and the rename stays in
	// memory.
	ASSERT_TRUE(Reply.Data()->HasField(TEXT("saved"))) << TCHAR_TO_UTF8(*Reply.Body);
	EXPECT_FALSE(Reply.Data()->GetBoolField(TEXT("saved")));
	EXPECT_FALSE(Reply.Data()->GetStringField(TEXT("save_error")).IsEmpty());
	EXPECT_NE(FindWidget(Blueprint, TEXT("Leave")), nullptr);
}

TEST(EditWidgetBatch, ReportsWhetherAnEditorWasOpenOnTheAsset)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	const TCHAR* const Ops = TEXT(R"([{"action":"set_widget_property","name":"Title","properties":{"Text":"A"}}])");
	// editor_open reflects whether an asset editor is open at the time of the edit: false at
	// first, true after OpenEditorForAsset.
	EXPECT_FALSE(EditOk(Blueprint, Ops).Data()->GetBoolField(TEXT("editor_open")));
	UAssetEditorSubsystem* Editors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>();
	ASSERT_TRUE(Editors->OpenEditorForAsset(Blueprint));
	EXPECT_TRUE(EditOk(Blueprint, Ops).Data()->GetBoolField(TEXT("editor_open")));
	// Closed so the open editor does not carry over into later tests.
	Editors->CloseAllEditorsForAsset(Blueprint);
}

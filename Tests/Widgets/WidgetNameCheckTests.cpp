/*
 * Checks the widget-name rules of edit batches on a Widget Blueprint that already has widgets, a
 * variable, a function, an event dispatcher and a compiled class. Each case runs a batch of adds,
 * renames, removals and replacements, then compares every record's outcome, in order, with the
 * expected text. Names are compared without regard to case against the Blueprint's members, the
 * widgets left by earlier operations in the same batch, and names that only the compiled class
 * still holds. Other tests check that later operations find widgets by their new names, and that a
 * widget whose outer is not the widget tree is still found and holds its name.
 */
#include "Blueprint/WidgetTree.h"
#include "Components/PanelWidget.h"
#include "Components/TextBlock.h"
#include "Components/Widget.h"
#include "Templates/Casts.h"
#include "WidgetBlueprint.h"

#include "WidgetTestWorld.h"

#include <gtest/gtest.h>

using namespace WidgetTest;

namespace
{
	/**
	 * A Widget Blueprint whose canvas "Root" holds the text block Title, the box Box of the buttons
	 * Play and Quit and the empty box Shelf (the panels are no variables, the others are), with the
	 * variable Score, the function DoThing and the event dispatcher OnPicked, compiled: its class
	 * holds what a batch's checks see.
	 */
	UWidgetBlueprint* MakeMembersMenu()
	{
		// The batch's first add has no parent and is named Root; every later add names Root or Box
		// as its parent, so the order of these adds matters.
		UWidgetBlueprint* Blueprint = MakeWidgetBlueprint(TEXT("WBP_Names"), TEXT("none"));
		EditOk(Blueprint, TEXT(R"([{"action":"add_widget","class":"CanvasPanel","name":"Root"},
			{"action":"add_widget","class":"TextBlock","name":"Title","parent":"Root","is_variable":true},
			{"action":"add_widget","class":"VerticalBox","name":"Box","parent":"Root"},
			{"action":"add_widget","class":"Button","name":"Play","parent":"Box"},
			{"action":"add_widget","class":"Button","name":"Quit","parent":"Box"},
			{"action":"add_widget","class":"HorizontalBox","name":"Shelf","parent":"Root"}])"));
		// Adding the members through the manage route puts Score, DoThing and OnPicked into the
		// Blueprint before any name check runs.
		const FReply Members = Call(&FSorvanixModule::HandleManageBlueprint, FString::Printf(TEXT(R"({"blueprint":"%s","operations":[
			{"action":"add_variable","name":"Score","type":"int"},
			{"action":"add_function","name":"DoThing"},
			{"action":"add_event_dispatcher","name":"OnPicked"}]})"), *Blueprint->GetPathName()));
		EXPECT_TRUE(Members.Data() && Members.Data()->GetBoolField(TEXT("success"))) << TCHAR_TO_UTF8(*Members.Body);
		return Blueprint;
	}

	/** Each record of the reply: "ok" when it succeeded, else "<error_code>: <message>". */
	TArray<FString> Outcomes(const FReply& Reply)
	{
		TArray<FString> Lines;
		for (const TSharedPtr<FJsonObject>& Record : Results(Reply))
		{
			// Failed records become "<code>: <message>", so one comparison checks both the refusal
			// reason and its wording.
			Lines.Add(Record->GetBoolField(TEXT("success")) ? FString(TEXT("ok")) : Text(Record, TEXT("error_code")) + TEXT(": ") + Text(Record, TEXT("message")));
		}
		return Lines;
	}

	struct FNameCase
	{
		const char* Label;
		const TCHAR* Operations;
		// Expected lines in record order; a line starting with "in use: " is expanded into the
		// refusal for a name held only by the class.
		TArray<const TCHAR*> Outcomes;
	};

	class WidgetNameChecks : public ::testing::TestWithParam<FNameCase>
	{
	};

	// Both %s receive the requested name, in the case it was written in.
	const TCHAR* const InUse = TEXT("INVALID_NAME: name '%s' is not valid/unique: \"%s\" is in use by another variable or function!");

	FString InUseBy(const TCHAR* Name)
	{
		// For example, InUseBy(TEXT("quit")) gives "INVALID_NAME: name 'quit' is not valid/unique:
		// \"quit\" is in use by another variable or function!".
		return FString::Printf(InUse, Name, Name);
	}
}

// Every outcome of a batch whose adds and renames ask for names its earlier operations took or
// freed, against the members of the Blueprint and what its compiled class holds.
TEST_P(WidgetNameChecks, RefuseExactlyTheTakenNames)
{
	// Each case builds its own Blueprint, so one batch's renames never leak into another case.
	UWidgetBlueprint* Blueprint = MakeMembersMenu();
	const FReply Reply = Edit(Blueprint, GetParam().Operations);
	ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
	TArray<FString> Expected;
	for (const TCHAR* Line : GetParam().Outcomes)
	{
		// "in use: <name>" stands for the refusal of a name only the class still holds.
		const FString Text(Line);
		// Mid(8) drops the eight characters of "in use: "; for example, "in use: Play" becomes
		// InUseBy("Play").
		Expected.Add(Text.StartsWith(TEXT("in use: "), ESearchCase::CaseSensitive) ? InUseBy(*Text.Mid(8)) : Text);
	}
	// The whole list is compared, so a missing, extra or reordered record fails the case.
	EXPECT_TEXT_EQ(Outcomes(Reply), Expected);
}

// Cases use other letter cases on purpose, for example "score" against Score or "DOTHING" against
// DoThing. Removing the Box panel takes Play and Quit with it, yet their names stay held by the
// class, while "box" is free. "title" renamed to "title" finds Title and is accepted as a rename
// onto itself. Each case is named by its Label.
INSTANTIATE_TEST_SUITE_P(Cases, WidgetNameChecks,
	::testing::Values(
		FNameCase{"Variable", TEXT(R"([{"action":"add_widget","class":"TextBlock","name":"score","parent":"Root"}])"),
			{TEXT("INVALID_NAME: name 'score' is not valid/unique: the Blueprint already has the variable 'Score'")}},
		FNameCase{"Function", TEXT(R"([{"action":"rename_widget","name":"Title","new_name":"DOTHING"}])"),
			{TEXT("INVALID_NAME: name 'DOTHING' is not valid/unique: the Blueprint already has the function 'DoThing'")}},
		FNameCase{"EventDispatcher", TEXT(R"([{"action":"add_widget","class":"TextBlock","name":"onpicked","parent":"Root"}])"),
			{TEXT("INVALID_NAME: name 'onpicked' is not valid/unique: the Blueprint already has the event dispatcher 'OnPicked'")}},
		FNameCase{"Graph", TEXT(R"([{"action":"add_widget","class":"TextBlock","name":"eventgraph","parent":"Root"}])"),
			{TEXT("INVALID_NAME: name 'eventgraph' is not valid/unique: the Blueprint already has the event graph 'EventGraph'")}},
		FNameCase{"Inherited", TEXT(R"([{"action":"add_widget","class":"TextBlock","name":"visibility","parent":"Root"}])"),
			{TEXT("INVALID_NAME: name 'visibility' is not valid/unique: the Blueprint already has the inherited variable 'Visibility'")}},
		FNameCase{"OnlyTheClassHoldsIt", TEXT(R"([{"action":"add_widget","class":"TextBlock","name":"OnPicked__DelegateSignature","parent":"Root"},
			{"action":"rename_widget","name":"Play","new_name":"onpicked__delegatesignature"}])"),
			{TEXT("in use: OnPicked__DelegateSignature"), TEXT("in use: onpicked__delegatesignature")}},
		FNameCase{"WidgetInAnotherCase", TEXT(R"([{"action":"add_widget","class":"TextBlock","name":"TITLE","parent":"Root"},
			{"action":"rename_widget","name":"Play","new_name":"quit"},
			{"action":"rename_widget","name":"Quit","new_name":"box"}])"),
			{TEXT("INVALID_NAME: name 'TITLE' is not valid/unique: the Blueprint already has the widget 'Title'"),
				TEXT("INVALID_NAME: name 'quit' is not valid/unique: the Blueprint already has the widget 'Quit'"),
				TEXT("INVALID_NAME: name 'box' is not valid/unique: the Blueprint already has the widget 'Box'")}},
		FNameCase{"RenameOntoItself", TEXT(R"([{"action":"rename_widget","name":"Title","new_name":"Title"},
			{"action":"rename_widget","name":"Play","new_name":"PLAY"},
			{"action":"rename_widget","name":"title","new_name":"title"}])"),
			{TEXT("ok"), TEXT("ok"), TEXT("ok")}},
		FNameCase{"TakenByAnEarlierAdd", TEXT(R"([{"action":"add_widget","class":"Image","name":"Logo","parent":"Root","is_variable":true},
			{"action":"add_widget","class":"Image","name":"logo","parent":"Root"},
			{"action":"rename_widget","name":"Play","new_name":"LOGO"},
			{"action":"add_widget","class":"Spacer","name":"Gap","parent":"Box"},
			{"action":"rename_widget","name":"Quit","new_name":"gap"}])"),
			{TEXT("ok"), TEXT("INVALID_NAME: name 'logo' is not valid/unique: the Blueprint already has the widget 'Logo'"),
				TEXT("INVALID_NAME: name 'LOGO' is not valid/unique: the Blueprint already has the widget 'Logo'"), TEXT("ok"),
				TEXT("INVALID_NAME: name 'gap' is not valid/unique: the Blueprint already has the widget 'Gap'")}},
		FNameCase{"TakenByAnEarlierRename", TEXT(R"([{"action":"rename_widget","name":"Play","new_name":"Start"},
			{"action":"add_widget","class":"Button","name":"start","parent":"Box"},
			{"action":"rename_widget","name":"Title","new_name":"Heading"},
			{"action":"rename_widget","name":"Quit","new_name":"HEADING"}])"),
			{TEXT("ok"), TEXT("INVALID_NAME: name 'start' is not valid/unique: the Blueprint already has the widget 'Start'"), TEXT("ok"),
				TEXT("INVALID_NAME: name 'HEADING' is not valid/unique: the Blueprint already has the widget 'Heading'")}},
		// A widget that is no variable (a panel) leaves its name free once it goes; a variable's
		// name stays with the class until the batch's compile.
		FNameCase{"FreedByAnEarlierRemoval", TEXT(R"([{"action":"remove_widget","name":"Shelf"},
			{"action":"add_widget","class":"Image","name":"shelf","parent":"Root"},
			{"action":"remove_widget","name":"Quit"},
			{"action":"add_widget","class":"Button","name":"quit","parent":"Box"},
			{"action":"rename_widget","name":"Play","new_name":"Quit"}])"),
			{TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("in use: quit"), TEXT("in use: Quit")}},
		FNameCase{"FreedWithARemovedPanel", TEXT(R"([{"action":"remove_widget","name":"Box"},
			{"action":"add_widget","class":"Button","name":"Play","parent":"Root"},
			{"action":"rename_widget","name":"Title","new_name":"Quit"},
			{"action":"add_widget","class":"Image","name":"box","parent":"Root"}])"),
			{TEXT("ok"), TEXT("in use: Play"), TEXT("in use: Quit"), TEXT("ok")}},
		FNameCase{"FreedByAnEarlierRename", TEXT(R"([{"action":"rename_widget","name":"Shelf","new_name":"Rack"},
			{"action":"add_widget","class":"Image","name":"SHELF","parent":"Root"},
			{"action":"rename_widget","name":"Title","new_name":"Heading"},
			{"action":"add_widget","class":"TextBlock","name":"Title","parent":"Root"},
			{"action":"rename_widget","name":"Heading","new_name":"title"},
			{"action":"rename_widget","name":"Rack","new_name":"shelf"}])"),
			{TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("in use: Title"), TEXT("in use: title"),
				TEXT("INVALID_NAME: name 'shelf' is not valid/unique: the Blueprint already has the widget 'SHELF'")}},
		// Widgets made by the batch are not in the class yet: their names come free with them.
		FNameCase{"AddedThenFreedInTheBatch", TEXT(R"([{"action":"add_widget","class":"Image","name":"Logo","parent":"Root","is_variable":true},
			{"action":"rename_widget","name":"Logo","new_name":"Badge"},
			{"action":"add_widget","class":"Image","name":"logo","parent":"Root","is_variable":true},
			{"action":"remove_widget","name":"Logo"},
			{"action":"add_widget","class":"Image","name":"LOGO","parent":"Root"},
			{"action":"rename_widget","name":"Badge","new_name":"Logo"},
			{"action":"rename_widget","name":"LOGO","new_name":"Logo"}])"),
			{TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("INVALID_NAME: name 'Logo' is not valid/unique: the Blueprint already has the widget 'LOGO'"),
				TEXT("ok")}},
		FNameCase{"ReplacedKeepsItsName", TEXT(R"([{"action":"replace_widget","name":"Box","class":"HorizontalBox"},
			{"action":"add_widget","class":"Image","name":"box","parent":"Root"},
			{"action":"replace_widget","name":"Title","class":"Button"},
			{"action":"rename_widget","name":"Play","new_name":"TITLE"}])"),
			{TEXT("ok"), TEXT("INVALID_NAME: name 'box' is not valid/unique: the Blueprint already has the widget 'Box'"), TEXT("ok"),
				TEXT("INVALID_NAME: name 'TITLE' is not valid/unique: the Blueprint already has the widget 'Title'")}}),
	[](const ::testing::TestParamInfo<FNameCase>& Info) { return Info.param.Label; });

// The operations after a rename, a removal and a replacement find the widgets by the names the
// batch left them with.
TEST(WidgetNameChecks, LaterOperationsFindWidgetsByTheirNewNames)
{
	UWidgetBlueprint* Blueprint = MakeMembersMenu();
	// The operations check old names after a rename, other letter cases, a replaced widget, a
	// removed widget, and reparenting into a widget added earlier in the same batch.
	const FReply Reply = Edit(Blueprint, TEXT(R"([{"action":"rename_widget","name":"Play","new_name":"Start"},
		{"action":"set_widget_property","name":"play","properties":{"RenderOpacity":0.5}},
		{"action":"set_widget_property","name":"START","properties":{"RenderOpacity":0.25}},
		{"action":"replace_widget","name":"Box","class":"HorizontalBox"},
		{"action":"set_widget_property","name":"box","properties":{"RenderOpacity":0.75}},
		{"action":"remove_widget","name":"Quit"},
		{"action":"reparent_widget","name":"Quit","new_parent":"Root"},
		{"action":"add_widget","class":"HorizontalBox","name":"Row","parent":"Root"},
		{"action":"reparent_widget","name":"start","new_parent":"row"},
		{"action":"set_slot_property","name":"Start","properties":{"padding":[2,2,2,2]}}])"));
	// 'play' is not found because Play was renamed first, and 'Quit' is not found because it was
	// removed just before the reparent.
	EXPECT_TEXT_EQ(Outcomes(Reply), TArray<FString>({TEXT("ok"), TEXT("WIDGET_NOT_FOUND: widget 'play' not found"), TEXT("ok"), TEXT("ok"), TEXT("ok"), TEXT("ok"),
		TEXT("WIDGET_NOT_FOUND: widget 'Quit' not found"), TEXT("ok"), TEXT("ok"), TEXT("ok")}));
	const UWidget* Start = FindWidget(Blueprint, TEXT("Start"));
	ASSERT_NE(Start, nullptr);
	// 0.25 comes from the START record; the record naming play failed, so its 0.5 was never
	// applied.
	EXPECT_FLOAT_EQ(Start->RenderOpacity, 0.25f);
	// "row" found the Row added earlier in the same batch, and "start" found Start, so the
	// reparent landed there.
	EXPECT_TEXT_EQ(Start->GetParent()->GetName(), TEXT("Row"));
	const UWidget* Box = FindWidget(Blueprint, TEXT("Box"));
	ASSERT_NE(Box, nullptr);
	EXPECT_TEXT_EQ(Box->GetClass()->GetName(), TEXT("HorizontalBox"));
	// The replaced widget keeps the name Box and takes the property set through "box" afterwards.
	EXPECT_FLOAT_EQ(Box->RenderOpacity, 0.75f);
}

// A file may place in the tree a widget that is another object's: it is found and its name held all the same.
TEST(WidgetNameChecks, AWidgetOfAnotherOuterInTheTreeIsFound)
{
	UWidgetBlueprint* Blueprint = MakeMembersMenu();
	// Stray's outer is the Blueprint itself, not its widget tree; AddChild places it in Box
	// anyway.
	UTextBlock* Stray = NewObject<UTextBlock>(Blueprint, TEXT("Stray"), RF_Transactional);
	Cast<UPanelWidget>(FindWidget(Blueprint, TEXT("Box")))->AddChild(Stray);
	const FReply Reply = Edit(Blueprint, TEXT(R"([{"action":"set_widget_property","name":"stray","properties":{"RenderOpacity":0.5}},
		{"action":"add_widget","class":"TextBlock","name":"STRAY","parent":"Root"},
		{"action":"rename_widget","name":"Play","new_name":"stray"},
		{"action":"add_widget","class":"TextBlock","name":"Label","parent":"Root"}])"));
	// Both STRAY and a rename to stray are refused against Stray, so the name of a widget with
	// another outer is still held.
	EXPECT_TEXT_EQ(Outcomes(Reply), TArray<FString>({TEXT("ok"), TEXT("INVALID_NAME: name 'STRAY' is not valid/unique: the Blueprint already has the widget 'Stray'"),
		TEXT("INVALID_NAME: name 'stray' is not valid/unique: the Blueprint already has the widget 'Stray'"), TEXT("ok")}));
	// The first record found Stray under the name "stray" and set its opacity.
	EXPECT_FLOAT_EQ(Stray->RenderOpacity, 0.5f);
}

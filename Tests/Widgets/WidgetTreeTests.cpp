/*
 * Tests the read side of widget Blueprints. It checks BuildWidgetTreeJson's nested nodes, slot
 * fields, named slots and orphan lists, and the alignment-to-word functions. It also checks the
 * failure replies shared by the describe and overview handlers and what the overview lists.
 * MakeMenu builds its tree directly through the WidgetTree API rather than through edit requests,
 * so reading is tested apart from editing. Keys returns map keys in iteration order, and several
 * checks rely on that order.
 */
#include "Blueprint/WidgetTree.h"
#include "Components/Border.h"
#include "Components/Button.h"
#include "Components/CanvasPanel.h"
#include "Components/NamedSlot.h"
#include "Components/PanelWidgets.h"
#include "Components/TextBlock.h"
#include "Components/VerticalBox.h"
#include "WidgetBlueprint.h"
#include "WidgetTestWorld.h"
#include "Widgets/SorvanixWidgetJson.h"

#include <gtest/gtest.h>

using namespace WidgetTest;

namespace
{
	/** Canvas root holding a variable text block at (100, 50) sized (200, 30) and a vertical box holding a button. */
	UWidgetBlueprint* MakeMenu()
	{
		// Created with no root, so the canvas built next is set as RootWidget by hand.
		UWidgetBlueprint* Blueprint = MakeWidgetBlueprint(TEXT("WBP_Tree"), TEXT("none"));
		UWidgetTree* Tree = Blueprint->WidgetTree;
		UCanvasPanel* Canvas = Tree->ConstructWidget<UCanvasPanel>(UCanvasPanel::StaticClass(), TEXT("Root"));
		Tree->RootWidget = Canvas;
		UTextBlock* Title = Tree->ConstructWidget<UTextBlock>(UTextBlock::StaticClass(), TEXT("Title"));
		Title->SetText(FText::FromString(TEXT("Menu")));
		// AddChildToCanvas returns the canvas slot, so position and size can be set on it. Box is
		// added with plain AddChild.
		UCanvasPanelSlot* TitleSlot = Canvas->AddChildToCanvas(Title);
		TitleSlot->SetPosition(FVector2D(100.0, 50.0));
		TitleSlot->SetSize(FVector2D(200.0, 30.0));
		UVerticalBox* Box = Tree->ConstructWidget<UVerticalBox>(UVerticalBox::StaticClass(), TEXT("Box"));
		Canvas->AddChild(Box);
		// The tree now holds four widgets: Root, Title, Box and Play.
		Box->AddChild(Tree->ConstructWidget<UButton>(UButton::StaticClass(), TEXT("Play")));
		return Blueprint;
	}

	TSharedPtr<FJsonObject> Child(const TSharedPtr<FJsonObject>& Node, int32 Index)
	{
		// No bounds or null checks; the caller must know the node has at least Index+1 children.
		return Node->GetArrayField(TEXT("children"))[Index]->AsObject();
	}

	TArray<FString> Keys(const TSharedPtr<FJsonObject>& Object)
	{
		TArray<FString> Out;
		// Keys come out in the object's iteration order, which the tests compare as the expected
		// field order.
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Object->Values)
		{
			Out.Add(Entry.Key);
		}
		return Out;
	}

	TArray<double> Numbers(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		TArray<double> Out;
		for (const TSharedPtr<FJsonValue>& Value : Object->GetArrayField(Key))
		{
			Out.Add(Value->AsNumber());
		}
		return Out;
	}
}

TEST(WidgetTreeJson, MenuReadsAsNestedNodesWithSlotsAndText)
{
	const TSharedPtr<FJsonObject> Tree = SorvanixWidgetJson::BuildWidgetTreeJson(MakeMenu());
	// Compares order as well as names: widget, parent_class, root, named_slots, widget_count.
	EXPECT_TEXT_EQ(Keys(Tree), TArray<FString>({TEXT("widget"), TEXT("parent_class"), TEXT("root"), TEXT("named_slots"), TEXT("widget_count")}));
	EXPECT_TEXT_EQ(Tree->GetStringField(TEXT("parent_class")), TEXT("UserWidget"));
	// Counts every widget: Root, Title, Box and Play.
	EXPECT_EQ(Tree->GetNumberField(TEXT("widget_count")), 4);
	const TSharedPtr<FJsonObject> Root = Tree->GetObjectField(TEXT("root"));
	EXPECT_TEXT_EQ(Keys(Root), TArray<FString>({TEXT("name"), TEXT("class"), TEXT("is_variable"), TEXT("children")}));
	EXPECT_TEXT_EQ(Root->GetStringField(TEXT("class")), TEXT("CanvasPanel"));
	const TSharedPtr<FJsonObject> Title = Child(Root, 0);
	EXPECT_TRUE(Title->GetBoolField(TEXT("is_variable")));
	EXPECT_TEXT_EQ(Title->GetStringField(TEXT("text")), TEXT("Menu"));
	// A leaf node has no "children" key at all, rather than an empty array.
	EXPECT_FALSE(Title->HasField(TEXT("children")));
	const TSharedPtr<FJsonObject> TitleSlot = Title->GetObjectField(TEXT("slot"));
	EXPECT_TEXT_EQ(Keys(TitleSlot), TArray<FString>({TEXT("class"), TEXT("position"), TEXT("size"), TEXT("anchors"), TEXT("alignment"), TEXT("auto_size"), TEXT("z_order")}));
	// Position and size read back exactly as MakeMenu set them: (100, 50) and (200, 30).
	EXPECT_EQ(Numbers(TitleSlot, TEXT("position")), TArray<double>({100.0, 50.0}));
	EXPECT_EQ(Numbers(TitleSlot, TEXT("size")), TArray<double>({200.0, 30.0}));
	// Box is Root's second child and Play is Box's first.
	const TSharedPtr<FJsonObject> Button = Child(Child(Root, 1), 0);
	EXPECT_TEXT_EQ(Button->GetStringField(TEXT("class")), TEXT("Button"));
	EXPECT_TEXT_EQ(Keys(Button->GetObjectField(TEXT("slot"))),
		TArray<FString>({TEXT("class"), TEXT("padding"), TEXT("size_rule"), TEXT("fill"), TEXT("h_align"), TEXT("v_align")}));
	// A vertical box slot left at its default size rule reads "Auto".
	EXPECT_TEXT_EQ(Button->GetObjectField(TEXT("slot"))->GetStringField(TEXT("size_rule")), TEXT("Auto"));
}

TEST(WidgetTreeJson, TreelessAndRootlessBlueprintsAndNamedSlotContent)
{
	UWidgetBlueprint* Blueprint = MakeWidgetBlueprint(TEXT("WBP_Empty"), TEXT("none"));
	UWidgetTree* Tree = Blueprint->WidgetTree;
	TSharedPtr<FJsonObject> Json = SorvanixWidgetJson::BuildWidgetTreeJson(Blueprint);
	// Without a root widget, "root" is present but holds JSON null.
	EXPECT_TRUE(Json->TryGetField(TEXT("root"))->IsNull());
	EXPECT_EQ(Json->GetNumberField(TEXT("widget_count")), 0);
	// "orphaned" is left out entirely when no widget sits outside the root.
	EXPECT_FALSE(Json->HasField(TEXT("orphaned")));

	// Content for a parent's named slot is walked but not reachable from the (missing) root.
	UBorder* Content = Tree->ConstructWidget<UBorder>(UBorder::StaticClass(), TEXT("Frame"));
	// Binds Frame to a named slot by name only; no widget reachable from the root holds it.
	Tree->NamedSlotBindings.Add(TEXT("Header"), Content);
	UNamedSlot* Inner = Tree->ConstructWidget<UNamedSlot>(UNamedSlot::StaticClass(), TEXT("Body"));
	Content->SetContent(Inner);
	Json = SorvanixWidgetJson::BuildWidgetTreeJson(Blueprint);
	// Frame and Body are both walked through the binding but cannot be reached from a root, so
	// both are reported as orphans.
	EXPECT_EQ(Json->GetArrayField(TEXT("orphaned")).Num(), 2);
	// Body is itself a named slot; with no content its entry reads as empty text.
	EXPECT_TEXT_EQ(Json->GetObjectField(TEXT("named_slots"))->GetStringField(TEXT("Body")), TEXT(""));

	// A slot outside the six known classes reads as its class alone.
	Inner->SetContent(Tree->ConstructWidget<UTextBlock>(UTextBlock::StaticClass(), TEXT("Label")));
	// A NamedSlot's content slot is not one of the six slot classes with fields, so only "class"
	// is written.
	EXPECT_TEXT_EQ(Keys(SorvanixWidgetJson::SlotToJson(Inner->GetContentSlot())), TArray<FString>({TEXT("class")}));
	Json = SorvanixWidgetJson::BuildWidgetTreeJson(Blueprint);
	// Once Body holds Label, its named_slots entry is the content widget's name.
	EXPECT_TEXT_EQ(Json->GetObjectField(TEXT("named_slots"))->GetStringField(TEXT("Body")), TEXT("Label"));

	// With no widget tree, the count is 0 and named_slots is empty. The tree is put back
	// afterwards so the asset is left as it was.
	Blueprint->WidgetTree = nullptr;
	Json = SorvanixWidgetJson::BuildWidgetTreeJson(Blueprint);
	EXPECT_EQ(Json->GetNumberField(TEXT("widget_count")), 0);
	EXPECT_TRUE(Json->GetObjectField(TEXT("named_slots"))->Values.Num() == 0);
	Blueprint->WidgetTree = Tree;
}

TEST(WidgetTreeJson, AlignmentWordsOutsideTheRangeReadFill)
{
	struct FCase
	{
		uint8 Value;
		const TCHAR* Horizontal;
		const TCHAR* Vertical;
	};
	// Values 0 to 3 map in order to the Fill, Left/Top, Center and Right/Bottom words. 7 lies
	// outside the enum and falls back to Fill.
	const FCase Cases[] = {{0, TEXT("Fill"), TEXT("Fill")}, {1, TEXT("Left"), TEXT("Top")}, {2, TEXT("Center"), TEXT("Center")},
		{3, TEXT("Right"), TEXT("Bottom")}, {7, TEXT("Fill"), TEXT("Fill")}};
	for (const FCase& Case : Cases)
	{
		EXPECT_TEXT_EQ(SorvanixWidgetJson::HorizontalAlignmentToString((EHorizontalAlignment)Case.Value), Case.Horizontal);
		EXPECT_TEXT_EQ(SorvanixWidgetJson::VerticalAlignmentToString((EVerticalAlignment)Case.Value), Case.Vertical);
	}
}

struct FReadCase
{
	const char* Label;
	const TCHAR* Body;
	int32 Status;
	const TCHAR* Code;
	const TCHAR* Message;
};

class WidgetReadFailures : public ::testing::TestWithParam<FReadCase>
{
};

TEST_P(WidgetReadFailures, AnswerTheirCodeOnBothRoutes)
{
	const FReadCase& Case = GetParam();
	// Both handlers must give the same status, code and message for each bad request.
	for (FSorvanixModule::FToolHandler Handler : {&FSorvanixModule::HandleDescribeWidget, &FSorvanixModule::HandleWidgetOverview})
	{
		const FReply Reply = Call(Handler, Case.Body);
		EXPECT_EQ(Reply.Status, Case.Status);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, WidgetReadFailures,
	::testing::Values(
		FReadCase{"NotJson", TEXT("nope"), 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON")},
		FReadCase{"NoWidget", TEXT("{}"), 400, TEXT("MISSING_FIELD"), TEXT("'widget' field is required and must be a non-empty string")},
		FReadCase{"EmptyWidget", TEXT(R"({"widget":""})"), 400, TEXT("MISSING_FIELD"), TEXT("'widget' field is required and must be a non-empty string")},
		FReadCase{"ActorBlueprint", TEXT(R"({"widget":"/Game/Blueprints/BP_DemoActor"})"), 404, TEXT("WIDGET_BLUEPRINT_NOT_FOUND"),
			TEXT("'/Game/Blueprints/BP_DemoActor' is a Blueprint but not a Widget Blueprint (UMG)")},
		FReadCase{"Nothing", TEXT(R"({"widget":"/Game/Nowhere/WBP_None"})"), 404, TEXT("WIDGET_BLUEPRINT_NOT_FOUND"), TEXT("Widget Blueprint not found: /Game/Nowhere/WBP_None")}),
	[](const ::testing::TestParamInfo<FReadCase>& Info) { return Info.param.Label; });

TEST(WidgetOverview, ListsRootVariablesBindingsAndGraphs)
{
	UWidgetBlueprint* Blueprint = MakeMenu();
	// Fields in order: widget, property, function name, source property, member guid, kind. One
	// binding of each kind is added.
	Blueprint->Bindings.Add({TEXT("Title"), TEXT("Text"), TEXT("GetTitle"), NAME_None, FGuid(), EBindingKind::Function});
	Blueprint->Bindings.Add({TEXT("Play"), TEXT("bIsEnabled"), NAME_None, TEXT("bReady"), FGuid(), EBindingKind::Property});
	const FReply Reply = Call(&FSorvanixModule::HandleWidgetOverview, FString::Printf(TEXT(R"({"widget":"%s"})"), *Blueprint->GetPathName()));
	ASSERT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
	const TSharedPtr<FJsonObject> Data = Reply.Data();
	// Compares the full key order of the overview reply.
	EXPECT_TEXT_EQ(Keys(Data), TArray<FString>({TEXT("widget"), TEXT("parent_class"), TEXT("root_class"), TEXT("widget_count"), TEXT("variables"),
		TEXT("named_slots"), TEXT("animations"), TEXT("bindings"), TEXT("graphs")}));
	EXPECT_TEXT_EQ(Data->GetStringField(TEXT("root_class")), TEXT("CanvasPanel"));
	TArray<FString> Variables;
	for (const TSharedPtr<FJsonValue>& Value : Data->GetArrayField(TEXT("variables")))
	{
		Variables.Add(Value->AsObject()->GetStringField(TEXT("name")) + TEXT(":") + Value->AsObject()->GetStringField(TEXT("class")));
	}
	// Lists Title and Play with their classes, but not Root or Box.
	EXPECT_TEXT_EQ(Variables, TArray<FString>({TEXT("Title:TextBlock"), TEXT("Play:Button")}));
	const TArray<TSharedPtr<FJsonValue>> Bindings = Data->GetArrayField(TEXT("bindings"));
	ASSERT_EQ(Bindings.Num(), 2);
	EXPECT_TEXT_EQ(Bindings[0]->AsObject()->GetStringField(TEXT("kind")), TEXT("Function"));
	EXPECT_TEXT_EQ(Bindings[1]->AsObject()->GetStringField(TEXT("kind")), TEXT("Property"));
	EXPECT_EQ(Data->GetArrayField(TEXT("animations")).Num(), 0);
	ASSERT_EQ(Data->GetArrayField(TEXT("graphs")).Num(), 1);
	// A new Widget Blueprint has one graph, named EventGraph.
	EXPECT_TEXT_EQ(Data->GetArrayField(TEXT("graphs"))[0]->AsString(), TEXT("EventGraph"));
}

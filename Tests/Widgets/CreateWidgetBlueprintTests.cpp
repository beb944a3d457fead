/*
 * Parameterized tests for creating a Widget Blueprint through HandleCreateAsset. Each row sends a
 * request with a fresh name under /Game/WidgetTests/Made/ and checks the reply status. On failure
 * the test checks the error code, the optional suggestions, and that no asset exists. On success
 * it checks the reported fields and the created asset's parent class and root widget class, and
 * that its package was left dirty.
 */
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetTree.h"
#include "Shell/SorvanixUtils.h"
#include "UObject/Package.h"
#include "WidgetBlueprint.h"
#include "WidgetTestWorld.h"

#include <gtest/gtest.h>

using namespace WidgetTest;

struct FCreateCase
{
	// Used as the generated test name, so it must be a unique identifier that gtest accepts.
	const char* Label;
	/** Extra keys after the shared three, as JSON members (may be empty). */
	const TCHAR* Extra;
	// Expected reply status: 200 selects the success checks, and any other value selects the error
	// checks.
	int32 Status;
	/** On success the reported root, else the error code. */
	const TCHAR* RootOrCode;
	/** Suggestions expected on failure, joined by " | " (null: not checked). */
	const TCHAR* Suggestions;
};

class CreateWidgetBlueprint : public ::testing::TestWithParam<FCreateCase>
{
};

TEST_P(CreateWidgetBlueprint, MakesOrRefusesWithoutLeftovers)
{
	const FCreateCase& Case = GetParam();
	// The counter is shared by all rows, so each run gets its own name (WBP_Made_1, WBP_Made_2,
	// ...). A refused row therefore cannot find an asset left behind by an earlier row.
	static int32 Counter = 0;
	const FString Name = FString::Printf(TEXT("WBP_Made_%d"), ++Counter);
	// The comma is added only when Extra is non-empty, so the Defaults row sends just asset_type,
	// name and path.
	const FString Extra = FString(Case.Extra).IsEmpty() ? FString() : FString(TEXT(",")) + Case.Extra;
	const FReply Reply = Call(&FSorvanixModule::HandleCreateAsset,
		FString::Printf(TEXT(R"({"asset_type":"widgetblueprint","name":"%s","path":"/Game/WidgetTests/Made/"%s})"), *Name, *Extra));
	ASSERT_EQ(Reply.Status, Case.Status) << TCHAR_TO_UTF8(*Reply.Body);
	const FString PackageName = TEXT("/Game/WidgetTests/Made/") + Name;
	// The lookup uses the Package.Object path, such as
	// /Game/WidgetTests/Made/WBP_Made_3.WBP_Made_3, and runs before the branch so both outcomes
	// can use it.
	UWidgetBlueprint* Made = FindObject<UWidgetBlueprint>(nullptr, *(PackageName + TEXT(".") + Name));
	if (Case.Status != 200)
	{
		EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.RootOrCode);
		EXPECT_EQ(Made, nullptr);
		if (Case.Suggestions)
		{
			TArray<FString> Suggestions;
			// Suggestions are joined in reply order with " | " to match the table's form.
			for (const TSharedPtr<FJsonValue>& Value : Reply.Error()->GetArrayField(TEXT("suggestions")))
			{
				Suggestions.Add(Value->AsString());
			}
			EXPECT_TEXT_EQ(FString::Join(Suggestions, TEXT(" | ")), Case.Suggestions);
		}
		return;
	}
	EXPECT_TEXT_EQ(Reply.DataText(TEXT("asset_type")), TEXT("WidgetBlueprint"));
	EXPECT_TEXT_EQ(Reply.DataText(TEXT("asset_path")), PackageName + TEXT(".") + Name);
	EXPECT_TEXT_EQ(Reply.DataText(TEXT("root_widget")), Case.RootOrCode);
	ASSERT_NE(Made, nullptr);
	EXPECT_TRUE(Made->ParentClass->IsChildOf(UUserWidget::StaticClass()));
	ASSERT_NE(Made->WidgetTree, nullptr);
	// A tree with no root widget is reported as "none", which is what the NoRoot row expects.
	const FString RootClass = Made->WidgetTree->RootWidget ? Made->WidgetTree->RootWidget->GetClass()->GetName() : FString(TEXT("none"));
	EXPECT_TEXT_EQ(RootClass, Case.RootOrCode);
	EXPECT_TRUE(Made->GetOutermost()->IsDirty());
}

// "NONE" and "Vertical Box" show that root names match case and spacing loosely.
// BadParentAndBadRoot gets the parent error, so the parent check comes first.
INSTANTIATE_TEST_SUITE_P(Cases, CreateWidgetBlueprint,
	::testing::Values(
		FCreateCase{"Defaults", TEXT(""), 200, TEXT("CanvasPanel"), nullptr},
		FCreateCase{"NoRoot", TEXT(R"("root_widget":"NONE")"), 200, TEXT("none"), nullptr},
		FCreateCase{"VerticalBoxRoot", TEXT(R"("root_widget":"Vertical Box")"), 200, TEXT("VerticalBox"), nullptr},
		FCreateCase{"ParentByScriptPath", TEXT(R"("parent_class":"/Script/UMG.UserWidget")"), 200, TEXT("CanvasPanel"), nullptr},
		FCreateCase{"ActorParent", TEXT(R"("parent_class":"Actor")"), 404, TEXT("PARENT_CLASS_NOT_FOUND"),
			TEXT("Widget Blueprint parents must derive from UserWidget | Omit parent_class to use UserWidget")},
		FCreateCase{"EmptyParent", TEXT(R"("parent_class":"")"), 404, TEXT("PARENT_CLASS_NOT_FOUND"), nullptr},
		FCreateCase{"TextRoot", TEXT(R"("root_widget":"TextBlock")"), 400, TEXT("INVALID_ROOT_WIDGET"),
			TEXT("root_widget must be a panel widget class (CanvasPanel, VerticalBox, HorizontalBox, Overlay, GridPanel...) or \"none\"")},
		FCreateCase{"AmbiguousRoot", TEXT(R"("root_widget":"Editable")"), 400, TEXT("INVALID_ROOT_WIDGET"),
			TEXT("root_widget must be a panel widget class (CanvasPanel, VerticalBox, HorizontalBox, Overlay, GridPanel...) or \"none\" | Did you mean 'EditableText'? | Did you mean 'EditableTextBox'?")},
		FCreateCase{"BadParentAndBadRoot", TEXT(R"("parent_class":"Actor","root_widget":"Zebra")"), 404, TEXT("PARENT_CLASS_NOT_FOUND"), nullptr}),
	[](const ::testing::TestParamInfo<FCreateCase>& Info) { return Info.param.Label; });

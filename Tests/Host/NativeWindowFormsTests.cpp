/*
 * Tests FNativeWindowForms, which describes the open Slate windows as a JSON snapshot and applies
 * JSON inputs back to their widgets. The fixture builds one window holding text blocks, a text box
 * with a Go button, a password box, a check box and a disabled button, and lambdas record each
 * widget event in Events. Read calls Refresh, then parses GetSnapshot and flattens the first
 * window's item tree into Items, so the indexes and ids in each test refer to the last Read. The
 * tests cover the described fields and how long ids last, inputs routed through the widgets' own
 * events, refused inputs, and the outgoing text filter.
 */
#include "NativeWindowForms.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "Misc/OutgoingTextFilter.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

#include <gtest/gtest.h>

namespace
{
	// Object stays null when Text is not a JSON object; Apply dereferences the result, so every
	// input handed to it here must parse.
	TSharedPtr<FJsonObject> Parse(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
		return Object;
	}

	// Depth-first with each item before its children: the row at index 1 is followed by the name
	// box and Go at 2 and 3. Every value is taken to be an object.
	void Flatten(const TArray<TSharedPtr<FJsonValue>>& Items, TArray<TSharedPtr<FJsonObject>>& Out)
	{
		for (const TSharedPtr<FJsonValue>& Value : Items)
		{
			const TSharedPtr<FJsonObject> Item = Value->AsObject();
			Out.Add(Item);
			const TArray<TSharedPtr<FJsonValue>>* Children = nullptr;
			if (Item->TryGetArrayField(TEXT("items"), Children))
			{
				Flatten(*Children, Out);
			}
		}
	}

	/** A window of every kind of input, recording the events its widgets fire. */
	class NativeWindowFormsTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The Slate application must exist before any widget is made; TearDown shuts it down,
			// so each test gets a fresh one.
			FSlateApplication::Create();
			// Note starts collapsed, so it is absent from the first snapshot; the password box
			// starts with a seven-character text.
			Window = SNew(SWindow).Title(FText::FromString(TEXT("Form")))
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot()[SAssignNew(Status, STextBlock).Text(FText::FromString(TEXT("Status"))).ColorAndOpacity(FLinearColor(0.95f, 0.4f, 0.4f, 1.0f))]
				+ SVerticalBox::Slot()[SAssignNew(Note, STextBlock).Text(FText::FromString(TEXT("Note"))).Visibility(EVisibility::Collapsed)]
				+ SVerticalBox::Slot()
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot()
					[
						SAssignNew(Name, SEditableTextBox)
						.HintText(FText::FromString(TEXT("Name")))
						.OnTextChanged_Lambda([this](const FText& Text) { Events.Add(TEXT("changed:") + Text.ToString()); })
						.OnTextCommitted_Lambda([this](const FText& Text, ETextCommit::Type Commit)
						{
							// The commit kind is logged as a number: in ETextCommit OnEnter is 1
							// and OnUserMovedFocus is 2, the values the commit cases expect.
							Events.Add(FString::Printf(TEXT("committed:%s:%d"), *Text.ToString(), static_cast<int32>(Commit)));
						})
					]
					+ SHorizontalBox::Slot()[SNew(SButton).Text(FText::FromString(TEXT("Go"))).OnClicked_Lambda([this]() { Events.Add(TEXT("go")); return FReply::Handled(); })]
				]
				+ SVerticalBox::Slot()[SNew(SEditableTextBox).IsPassword(true).Text(FText::FromString(TEXT("hunter2")))]
				+ SVerticalBox::Slot()
				[
					SNew(SCheckBox).OnCheckStateChanged_Lambda([this](ECheckBoxState State) { Events.Add(State == ECheckBoxState::Checked ? TEXT("checked") : TEXT("unchecked")); })
					[
						SNew(STextBlock).Text(FText::FromString(TEXT("Attach")))
					]
				]
				+ SVerticalBox::Slot()[SNew(SButton).Text(FText::FromString(TEXT("Off"))).IsEnabled(false).OnClicked_Lambda([this]() { Events.Add(TEXT("off")); return FReply::Handled(); })]
			];
			// Registering the window with the application is what puts it in the forms' snapshot;
			// the first Read then fills Items and WindowId before every test.
			FSlateApplication::Get().AddWindow(Window.ToSharedRef());
			Read();
		}

		void TearDown() override
		{
			FSlateApplication::Shutdown();
		}

		/** Refreshes and keeps the window's items, rows followed by their widgets. */
		bool Read()
		{
			// Refresh reports whether anything changed since the previous call; the snapshot is
			// read only after it.
			const bool bChanged = Forms.Refresh();
			Snapshot = Parse(Forms.GetSnapshot());
			Items.Reset();
			const TArray<TSharedPtr<FJsonValue>>& Windows = Snapshot->GetArrayField(TEXT("windows"));
			// After the window closes the list is empty: Items stays empty and WindowId keeps the
			// old id.
			if (Windows.Num() > 0)
			{
				WindowId = static_cast<int32>(Windows[0]->AsObject()->GetNumberField(TEXT("id")));
				Flatten(Windows[0]->AsObject()->GetArrayField(TEXT("items")), Items);
			}
			return bChanged;
		}

		// Indexes into the items of the last Read, so a Read that adds a widget shifts the later
		// indexes.
		int32 IdOf(int32 Index) const { return static_cast<int32>(Items[Index]->GetNumberField(TEXT("id"))); }

		FString Kinds() const
		{
			TArray<FString> Out;
			for (const TSharedPtr<FJsonObject>& Item : Items)
			{
				Out.Add(Item->GetStringField(TEXT("kind")));
			}
			return FString::Join(Out, TEXT(","));
		}

		bool Apply(const FString& Input, FString& OutError) { return Forms.Apply(*Parse(Input), OutError); }

		FNativeWindowForms Forms;
		TSharedPtr<SWindow> Window;
		TSharedPtr<STextBlock> Status;
		TSharedPtr<STextBlock> Note;
		TSharedPtr<SEditableTextBox> Name;
		TArray<FString> Events;
		TSharedPtr<FJsonObject> Snapshot;
		TArray<TSharedPtr<FJsonObject>> Items;
		int32 WindowId = 0;
	};

	// Items after SetUp: 0 status, 1 row, 2 name box, 3 Go, 4 password box, 5 check box, 6 Off.
	constexpr int32 StatusItem = 0, NameItem = 2, GoItem = 3, PasswordItem = 4, CheckItem = 5, OffItem = 6;
}

TEST_F(NativeWindowFormsTest, DescribesTheShownWidgetsUnderIdsThatLast)
{
	EXPECT_TEXT_EQ(Kinds(), FString(TEXT("text,row,textbox,button,textbox,checkbox,button")));
	EXPECT_TEXT_EQ(Snapshot->GetArrayField(TEXT("windows"))[0]->AsObject()->GetStringField(TEXT("title")), FString(TEXT("Form")));
	// 249 and 170 are the sRGB bytes of the linear 0.95 and 0.4 given to Status in SetUp.
	EXPECT_TEXT_EQ(Items[StatusItem]->GetStringField(TEXT("color")), FString(TEXT("rgba(249,170,170,1.000)")));
	EXPECT_TEXT_EQ(Items[NameItem]->GetStringField(TEXT("hint")), FString(TEXT("Name")));
	EXPECT_TEXT_EQ(Items[CheckItem]->GetStringField(TEXT("label")), FString(TEXT("Attach")));
	EXPECT_FALSE(Items[OffItem]->GetBoolField(TEXT("enabled")));
	EXPECT_TRUE(Items[GoItem]->GetBoolField(TEXT("enabled")));
	// A password box tells its length only.
	EXPECT_FALSE(Items[PasswordItem]->HasField(TEXT("text")));
	// Seven is the length of hunter2, the password box's text.
	EXPECT_EQ(Items[PasswordItem]->GetNumberField(TEXT("length")), 7.0);
	EXPECT_EQ(Forms.GetSnapshot().Find(TEXT("hunter2")), INDEX_NONE);

	const double Version = Snapshot->GetNumberField(TEXT("version"));
	TArray<int32> Ids;
	for (int32 Index = 0; Index < Items.Num(); ++Index)
	{
		Ids.Add(IdOf(Index));
	}
	EXPECT_FALSE(Read());
	EXPECT_EQ(Snapshot->GetNumberField(TEXT("version")), Version);

	// A widget that shows up, or text that changes, is a new version; the others keep their ids.
	Note->SetVisibility(EVisibility::Visible);
	Status->SetText(FText::FromString(TEXT("Done")));
	EXPECT_TRUE(Read());
	EXPECT_EQ(Snapshot->GetNumberField(TEXT("version")), Version + 1);
	ASSERT_EQ(Items.Num(), Ids.Num() + 1);
	EXPECT_TEXT_EQ(Items[0]->GetStringField(TEXT("text")), FString(TEXT("Done")));
	EXPECT_TEXT_EQ(Items[1]->GetStringField(TEXT("text")), FString(TEXT("Note")));
	EXPECT_EQ(IdOf(0), Ids[0]);
	for (int32 Index = 1; Index < Ids.Num(); ++Index)
	{
		EXPECT_EQ(IdOf(Index + 1), Ids[Index]);
	}
}

TEST_F(NativeWindowFormsTest, InputsReachTheWidgetsThroughTheirOwnEvents)
{
	struct FCase
	{
		int32 Item;
		const TCHAR* Input;
		const TCHAR* Event;
	};
	// Cases run in order on shared state: the commits carry the text typed first, and the second
	// toggle to true fires nothing because the box is already checked, shown by a null Event.
	const FCase Cases[] = {
		{NameItem, TEXT("\"action\":\"type\",\"value\":\"Ada \\\"L\\\"\""), TEXT("changed:Ada \"L\"")},
		{NameItem, TEXT("\"action\":\"commit\",\"value\":\"enter\""), TEXT("committed:Ada \"L\":1")},
		{NameItem, TEXT("\"action\":\"commit\",\"value\":\"focus\""), TEXT("committed:Ada \"L\":2")},
		{CheckItem, TEXT("\"action\":\"toggle\",\"value\":true"), TEXT("checked")},
		{CheckItem, TEXT("\"action\":\"toggle\",\"value\":true"), nullptr},
		{CheckItem, TEXT("\"action\":\"toggle\",\"value\":false"), TEXT("unchecked")},
		{GoItem, TEXT("\"action\":\"click\""), TEXT("go")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(ToUtf8(Case.Input));
		Events.Reset();
		FString Error;
		// Each case's fields are spliced into an object such as
		// {"window":W,"widget":I,"action":"click"}, with ids from the last Read.
		EXPECT_TRUE(Apply(FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,%s}"), WindowId, IdOf(Case.Item), Case.Input), Error)) << ToUtf8(Error);
		EXPECT_EQ(Events.Num(), Case.Event != nullptr ? 1 : 0);
		// The count check comes first so Events[0] is read only when exactly one event fired.
		if (Case.Event != nullptr && Events.Num() == 1)
		{
			EXPECT_TEXT_EQ(Events[0], FString(Case.Event));
		}
	}
	EXPECT_TEXT_EQ(Name->GetText().ToString(), FString(TEXT("Ada \"L\"")));
	EXPECT_TRUE(Read());
	EXPECT_TEXT_EQ(Items[NameItem]->GetStringField(TEXT("text")), FString(TEXT("Ada \"L\"")));

	FString Error;
	EXPECT_TRUE(Apply(FString::Printf(TEXT("{\"window\":%d,\"action\":\"close\"}"), WindowId), Error));
	EXPECT_TRUE(Window->IsDestroyRequested());
	EXPECT_TRUE(Read());
	EXPECT_EQ(Snapshot->GetArrayField(TEXT("windows")).Num(), 0);
}

TEST_F(NativeWindowFormsTest, RefusesInputsThatFitNoOpenWidget)
{
	// A second window whose button must not be reachable through the first window's id.
	const TSharedRef<SWindow> Other = SNew(SWindow).Title(FText::FromString(TEXT("Other")))
	[
		SNew(SButton).Text(FText::FromString(TEXT("Elsewhere"))).OnClicked_Lambda([this]() { Events.Add(TEXT("elsewhere")); return FReply::Handled(); })
	];
	FSlateApplication::Get().AddWindow(Other);
	Read();
	const TArray<TSharedPtr<FJsonValue>>& Windows = Snapshot->GetArrayField(TEXT("windows"));
	ASSERT_EQ(Windows.Num(), 2);
	const int32 OtherButton = static_cast<int32>(Windows[1]->AsObject()->GetArrayField(TEXT("items"))[0]->AsObject()->GetNumberField(TEXT("id")));
	const int32 Box = IdOf(NameItem);
	const int32 Go = IdOf(GoItem);

	// Refused: no window, a string, fractional or unknown window, a missing or non-string action,
	// an unknown widget, the window's own id as a widget, a widget of another window, a missing or
	// wrong-typed value, an unknown commit kind, an action the widget kind lacks, and the disabled
	// Off button.
	const FString Inputs[] = {
		TEXT("{\"action\":\"close\"}"),
		TEXT("{\"window\":\"1\",\"action\":\"close\"}"),
		TEXT("{\"window\":1.5,\"action\":\"close\"}"),
		TEXT("{\"window\":99999,\"action\":\"close\"}"),
		FString::Printf(TEXT("{\"window\":%d}"), WindowId),
		FString::Printf(TEXT("{\"window\":%d,\"action\":true}"), WindowId),
		FString::Printf(TEXT("{\"window\":%d,\"widget\":99999,\"action\":\"click\"}"), WindowId),
		FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"click\"}"), WindowId, WindowId),
		FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"click\"}"), WindowId, OtherButton),
		FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"type\",\"value\":3}"), WindowId, Box),
		FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"type\"}"), WindowId, Box),
		FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"commit\",\"value\":\"tab\"}"), WindowId, Box),
		FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"toggle\",\"value\":true}"), WindowId, Box),
		FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"click\",\"value\":1}"), WindowId, Go),
		FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"type\",\"value\":\"x\"}"), WindowId, Go),
		FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"click\"}"), WindowId, IdOf(OffItem)),
	};
	for (const FString& Input : Inputs)
	{
		SCOPED_TRACE(ToUtf8(Input));
		FString Error;
		EXPECT_FALSE(Apply(Input, Error));
		EXPECT_FALSE(Error.IsEmpty());
	}
	// No refused input may reach a widget, including the other window's button.
	EXPECT_EQ(Events.Num(), 0);

	// A widget hidden after the page saw it takes no input.
	Name->SetVisibility(EVisibility::Collapsed);
	FString Error;
	EXPECT_FALSE(Apply(FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"type\",\"value\":\"x\"}"), WindowId, Box), Error));
	EXPECT_TRUE(Apply(FString::Printf(TEXT("{\"window\":%d,\"widget\":%d,\"action\":\"click\"}"), WindowId, Go), Error));
}

// What a window shows or holds leaves for the pages through the outgoing filter, as log lines do: a
// text typed into a box, a label, a title.
TEST_F(NativeWindowFormsTest, EveryTextOfTheFormsPassesTheOutgoingFilter)
{
	class FDropSecret : public IOutgoingTextFilter
	{
	public:
		virtual FString FilterOutgoing(const FString& Text) const override { return Text.Replace(TEXT("s3cr3t"), TEXT("[gone]"), ESearchCase::CaseSensitive); }
	};
	// Installed only around Read and removed with nullptr afterwards, so later tests run with no
	// filter.
	OutgoingTextFilter::Install(MakeShared<FDropSecret>());
	Name->SetText(FText::FromString(TEXT("typed s3cr3t here")));
	Status->SetText(FText::FromString(TEXT("status s3cr3t")));
	Window->SetTitle(FText::FromString(TEXT("Form s3cr3t")));
	EXPECT_TRUE(Read());
	OutgoingTextFilter::Install(nullptr);
	// GetSnapshot is called after the filter is removed yet still lacks the secret, so the
	// filtered text is what Refresh stored, not something applied when the snapshot is fetched.
	EXPECT_EQ(Forms.GetSnapshot().Find(TEXT("s3cr3t"), ESearchCase::CaseSensitive), INDEX_NONE) << ToUtf8(Forms.GetSnapshot());
	EXPECT_TEXT_EQ(Items[NameItem]->GetStringField(TEXT("text")), FString(TEXT("typed [gone] here")));
	EXPECT_TEXT_EQ(Items[StatusItem]->GetStringField(TEXT("text")), FString(TEXT("status [gone]")));
	EXPECT_TEXT_EQ(Snapshot->GetArrayField(TEXT("windows"))[0]->AsObject()->GetStringField(TEXT("title")), FString(TEXT("Form [gone]")));
}

/*
 * Builds Slate widget trees declaratively, finds widgets in them by text, tag, type or ancestor
 * through the SlateTesting helpers, and drives them with simulated clicks, typing and commits.
 * Each test then checks widget state and counters that its lambdas capture by reference.
 * SCounterPanel is a custom compound widget, so tag lookup, ancestor lookup and ticking have a
 * user-defined type to find. Only the window test creates the FSlateApplication and shuts it down
 * again; the other tests call widgets directly.
 */
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTestDriver.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"
#include "Widgets/Text/STextBlock.h"

#include <gtest/gtest.h>

namespace
{
	// A widget of the kind editor code writes: its own arguments, a button bound to a member, a tick.
	class SCounterPanel : public SCompoundWidget
	{
	public:
		// _Step defaults to 1, so a panel built without .Step(...) adds one per click.
		SLATE_BEGIN_ARGS(SCounterPanel) : _Step(1) {}
			SLATE_ARGUMENT(int32, Step)
			SLATE_ATTRIBUTE(FText, Caption)
		SLATE_END_ARGS()

		void Construct(const FArguments& InArgs)
		{
			// Step is copied once here. Caption is an attribute and is passed to the text block
			// unchanged, so a bound getter would keep updating the caption.
			Step = InArgs._Step;
			ChildSlot
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 0.0f, 0.0f, 8.0f)
				[
					SAssignNew(CaptionText, STextBlock).Text(InArgs._Caption)
				]
				+ SVerticalBox::Slot()
				[
					SNew(SButton).Text(FText::FromString(TEXT("Add"))).OnClicked(this, &SCounterPanel::HandleAdd)
				]
			];
		}

		// Adds up delta time so the window test can tell which panels the application ticked.
		virtual void Tick(const FGeometry&, const double, const float InDeltaTime) override { TickedSeconds += InDeltaTime; }

		FReply HandleAdd()
		{
			// Each click adds Step: with Step(5), two clicks give 10, which the first test
			// expects.
			Count += Step;
			return FReply::Handled();
		}

		int32 Step = 1;
		int32 Count = 0;
		float TickedSeconds = 0.0f;
		TSharedPtr<STextBlock> CaptionText;
	};
}

TEST(SlateWidgets, DeclarativeTreeCanBeSearchedAndPressed)
{
	int32 SaveClicks = 0;
	TSharedPtr<SButton> DisabledButton;
	// The tree holds three buttons: Add inside the panel, Save, and a disabled Off. Off increments
	// the same counter as Save, so any click Off wrongly answered would show in SaveClicks.
	TSharedRef<SWidget> Root = SNew(SBorder)
		.Padding(FMargin(14.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f)
			[
				SNew(SCounterPanel).Step(5).Caption(FText::FromString(TEXT("Counter"))).Tag(FName(TEXT("Panel")))
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(6.0f, 0.0f, 0.0f, 0.0f)
			[
				SNew(SButton).Text(FText::FromString(TEXT("Save"))).OnClicked_Lambda([&SaveClicks]()
				{
					++SaveClicks;
					return FReply::Handled();
				})
			]
			+ SHorizontalBox::Slot().AutoWidth()
			[
				SAssignNew(DisabledButton, SButton).Text(FText::FromString(TEXT("Off"))).IsEnabled(false).OnClicked_Lambda([&SaveClicks]()
				{
					++SaveClicks;
					return FReply::Handled();
				})
			]
		];

	EXPECT_TEXT_EQ(Root->GetType(), FName(TEXT("SBorder")));
	const TSharedPtr<SButton> Save = SlateTesting::FindButtonByText(Root, TEXT("Save"));
	ASSERT_TRUE(Save.IsValid());
	EXPECT_TRUE(Save->SimulateClick().IsEventHandled());
	EXPECT_EQ(SaveClicks, 1);

	// A disabled button, or one inside a collapsed parent, does not answer.
	EXPECT_FALSE(DisabledButton->SimulateClick().IsEventHandled());
	// Collapsing Save itself also stops it, and SaveClicks stays 1 across both refused clicks.
	Save->SetVisibility(EVisibility::Collapsed);
	EXPECT_FALSE(Save->SimulateClick().IsEventHandled());
	EXPECT_EQ(SaveClicks, 1);

	// Tag lookup returns a plain widget pointer, and the static cast is valid only because the
	// Panel tag was set on an SCounterPanel.
	const TSharedPtr<SCounterPanel> Panel = StaticCastSharedPtr<SCounterPanel>(SlateTesting::FindWidgetByTag(Root, FName(TEXT("Panel"))));
	ASSERT_TRUE(Panel.IsValid());
	EXPECT_TEXT_EQ(Panel->CaptionText->GetText().ToString(), FString(TEXT("Counter")));
	const TSharedPtr<SButton> Add = SlateTesting::FindButtonByText(Root, TEXT("Add"));
	ASSERT_TRUE(Add.IsValid());
	Add->SimulateClick();
	Add->SimulateClick();
	EXPECT_EQ(Panel->Count, 10);

	// Parents are known, so an ancestor's state reaches its children.
	EXPECT_EQ(SlateTesting::FindAncestorOfType(Add.ToSharedRef(), FName(TEXT("SCounterPanel"))), StaticCastSharedPtr<SWidget>(Panel));
	// Disabling the panel disables Add through its parent chain even though Add's own flag is
	// untouched, so Count stays at 10.
	Panel->SetEnabled(false);
	EXPECT_FALSE(Add->IsInteractable());
	EXPECT_FALSE(Add->SimulateClick().IsEventHandled());
	EXPECT_EQ(Panel->Count, 10);

	const TSharedPtr<SVerticalBox> Box = SlateTesting::FindWidget<SVerticalBox>(Root);
	ASSERT_TRUE(Box.IsValid());
	ASSERT_EQ(Box->NumSlots(), 2);
	// Slot 0 was declared AutoHeight with 8 units of bottom padding. Slot 1 was given no size rule
	// and comes out as Fill.
	EXPECT_EQ(Box->GetSlot(0).GetSizeRule(), FSlateLayoutSlot::ESizeRule::Auto);
	EXPECT_EQ(Box->GetSlot(0).GetPadding(), FMargin(0.0f, 0.0f, 0.0f, 8.0f));
	EXPECT_EQ(Box->GetSlot(1).GetSizeRule(), FSlateLayoutSlot::ESizeRule::Fill);
	// Three buttons are counted, including the disabled one and the one nested inside the panel.
	EXPECT_EQ(SlateTesting::FindAllWidgets<SButton>(Root).Num(), 3);
}

TEST(SlateWidgets, TextBoxesReportTypingAndCommits)
{
	TArray<FString> Changes;
	TArray<FString> Commits;
	TSharedRef<SEditableTextBox> Box = SNew(SEditableTextBox)
		.HintText(FText::FromString(TEXT("Enter key")))
		.IsPassword(true)
		.OnTextChanged_Lambda([&Changes](const FText& Text) { Changes.Add(Text.ToString()); })
		.OnTextCommitted_Lambda([&Commits](const FText& Text, ETextCommit::Type Type)
		{
			Commits.Add(FString::Printf(TEXT("%s/%d"), *Text.ToString(), static_cast<int32>(Type)));
		});

	EXPECT_TRUE(Box->IsPassword());
	// The entered text has a leading and a trailing space, and the checks below show both are
	// kept.
	EXPECT_TRUE(Box->SimulateTextEntry(FText::FromString(TEXT(" sk-1 "))));
	EXPECT_TRUE(Box->SimulateCommit(ETextCommit::OnEnter));
	EXPECT_TEXT_EQ(Box->GetText().ToString(), FString(TEXT(" sk-1 ")));
	// Code that sets the text raises no event.
	Box->SetText(FText::GetEmpty());
	EXPECT_TRUE(Box->GetText().IsEmpty());
	// Only the simulated entry was recorded; the SetText call above added nothing to Changes.
	EXPECT_TEXT_EQ(Changes, TArray<FString>({TEXT(" sk-1 ")}));
	// Each commit was stored as text, a slash and the enum value, so the expected string is built
	// with the same format.
	EXPECT_TEXT_EQ(Commits, TArray<FString>({FString::Printf(TEXT(" sk-1 /%d"), static_cast<int32>(ETextCommit::OnEnter))}));

	TSharedRef<SMultiLineEditableTextBox> Multi = SNew(SMultiLineEditableTextBox).IsEnabled(false);
	// A disabled box refuses typing, returns false and keeps its empty text.
	EXPECT_FALSE(Multi->SimulateTextEntry(FText::FromString(TEXT("typed"))));
	EXPECT_TRUE(Multi->GetText().IsEmpty());
	Multi->SetEnabled(true);
	EXPECT_TRUE(Multi->SimulateTextEntry(FText::FromString(TEXT("line one\nline two"))));
	EXPECT_TEXT_EQ(Multi->GetText().ToString(), FString(TEXT("line one\nline two")));
}

TEST(SlateWidgets, CheckBoxTogglesItsOwnStateButNotABoundOne)
{
	TArray<ECheckBoxState> Events;
	// With no IsChecked binding, the box holds its own state: two clicks go Checked and then
	// Unchecked, and each change is reported.
	TSharedRef<SCheckBox> Own = SNew(SCheckBox).OnCheckStateChanged_Lambda([&Events](ECheckBoxState State) { Events.Add(State); });
	EXPECT_TRUE(Own->SimulateClick());
	EXPECT_TRUE(Own->IsChecked());
	EXPECT_TRUE(Own->SimulateClick());
	EXPECT_FALSE(Own->IsChecked());
	EXPECT_EQ(Events, TArray<ECheckBoxState>({ECheckBoxState::Checked, ECheckBoxState::Unchecked}));

	// A state given by a getter is its owner's: the click only reports the wish.
	Events.Reset();
	TSharedRef<SCheckBox> Bound = SNew(SCheckBox)
		.IsChecked_Lambda([]() { return ECheckBoxState::Checked; })
		.OnCheckStateChanged_Lambda([&Events](ECheckBoxState State) { Events.Add(State); })
		.IsEnabled(true);
	// The getter always returns Checked, so the click reports Unchecked as the requested state
	// while IsChecked stays true.
	Bound->SimulateClick();
	EXPECT_TRUE(Bound->IsChecked());
	EXPECT_EQ(Events, TArray<ECheckBoxState>({ECheckBoxState::Unchecked}));
	Bound->SetEnabled(false);
	// Once disabled, the click returns false and raises no event, so Events still has one entry.
	EXPECT_FALSE(Bound->SimulateClick());
	EXPECT_EQ(Events.Num(), 1);
}

TEST(SlateWidgets, WindowsAreFoundTickedAndDestroyedOnTheNextUpdate)
{
	FSlateApplication::Create();
	TSharedPtr<SCounterPanel> Panel;
	TSharedPtr<SCounterPanel> HiddenPanel;
	TSharedRef<SWindow> Window = SNew(SWindow)
		.Title(FText::FromString(TEXT("Report a Bug")))
		.ClientSize(FVector2D(560.0, 380.0))
		.SupportsMaximize(false)
		.SupportsMinimize(false)
		[
			SNew(SOverlay)
			+ SOverlay::Slot()[SAssignNew(Panel, SCounterPanel)]
			+ SOverlay::Slot()[SAssignNew(HiddenPanel, SCounterPanel).Visibility(EVisibility::Collapsed)]
		];
	bool bClosed = false;
	Window->SetOnWindowClosed(FOnWindowClosed::CreateLambda([&bClosed](const TSharedRef<SWindow>&) { bClosed = true; }));
	// Adding the window makes it the active top-level window, as the next check shows.
	FSlateApplication::Get().AddWindow(Window);

	EXPECT_EQ(FSlateApplication::Get().GetActiveTopLevelWindow(), Window);
	EXPECT_FALSE(Window->HasMaximizeBox());
	const TSharedPtr<SButton> Add = SlateTesting::FindButtonByText(Window, TEXT("Add"));
	ASSERT_TRUE(Add.IsValid());
	EXPECT_EQ(FSlateApplication::Get().FindWidgetWindow(Add.ToSharedRef()), Window);

	FSlateApplication::Get().Tick(0.25f);
	// One tick of 0.25 reaches only the visible panel; the collapsed panel stays at 0.
	EXPECT_FLOAT_EQ(Panel->TickedSeconds, 0.25f);
	EXPECT_FLOAT_EQ(HiddenPanel->TickedSeconds, 0.0f);

	// Destruction is only requested here: the window stays listed and the close callback does not
	// run until the next Tick.
	FSlateApplication::Get().FindWidgetWindow(Add.ToSharedRef())->RequestDestroyWindow();
	EXPECT_EQ(FSlateApplication::Get().GetTopLevelWindows().Num(), 1);
	EXPECT_FALSE(bClosed);
	FSlateApplication::Get().Tick(0.25f);
	EXPECT_TRUE(bClosed);
	EXPECT_EQ(FSlateApplication::Get().GetTopLevelWindows().Num(), 0);
	EXPECT_FALSE(FSlateApplication::Get().GetActiveTopLevelWindow().IsValid());
	FSlateApplication::Shutdown();
}

/*
 * Builds a button and a check box from their declarative arguments. Both can be clicked from code
 * through SimulateClick, which refuses when the widget or any ancestor is disabled, or when the
 * widget itself is not visible.
 */
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Text/STextBlock.h"

void SButton::Construct(const FArguments& InArgs)
{
	Text = InArgs._Text;
	ButtonStyle = InArgs._ButtonStyle;
	OnClicked = InArgs._OnClicked;
	if (InArgs._ForegroundColor.IsSet())
	{
		SetForegroundColor(InArgs._ForegroundColor);
	}

	// A button given a label and no content shows the label in a text block.
	TSharedRef<SWidget> Content = InArgs._Content.Widget;
	if (Content == SNullWidget::NullWidget && InArgs._Text.IsSet())
	{
		Content = SNew(STextBlock).Text(InArgs._Text).TextStyle(InArgs._TextStyle);
	}
	// Padding defaults to 4 horizontally and 2 vertically when ContentPadding is unset. Text given
	// together with content is stored in Text but not shown.
	ChildSlot.HAlign(InArgs._HAlign).VAlign(InArgs._VAlign).Padding(InArgs._ContentPadding.Get(FMargin(4.0f, 2.0f)))[Content];
}

// Unhandled when the click could not take place; otherwise the reply is whatever OnClicked
// returns.
FReply SButton::SimulateClick()
{
	if (!IsInteractable() || !GetVisibility().IsVisible() || !OnClicked.IsBound())
	{
		return FReply::Unhandled();
	}
	return OnClicked.Execute();
}

void SCheckBox::Construct(const FArguments& InArgs)
{
	IsCheckboxChecked = InArgs._IsChecked;
	OnCheckStateChanged = InArgs._OnCheckStateChanged;
	ChildSlot.Padding(InArgs._Padding.Get(FMargin(0.0f)))[InArgs._Content.Widget];
}

// Any state other than Checked, including Undetermined, becomes Checked. The handler gets the new
// state even when the stored attribute was left alone.
void SCheckBox::ToggleCheckedState()
{
	const ECheckBoxState NewState = GetCheckedState() == ECheckBoxState::Checked ? ECheckBoxState::Unchecked : ECheckBoxState::Checked;
	// A bound state belongs to its owner, who changes it in the event.
	if (!IsCheckboxChecked.IsBound())
	{
		IsCheckboxChecked.Set(NewState);
	}
	OnCheckStateChanged.ExecuteIfBound(NewState);
}

// Returns whether the toggle happened. Unlike SButton, no bound handler is needed.
bool SCheckBox::SimulateClick()
{
	if (!IsInteractable() || !GetVisibility().IsVisible())
	{
		return false;
	}
	ToggleCheckedState();
	return true;
}

/*
 * Stores the construction arguments of the text block and the editable text boxes, and resolves a
 * text block's font and color from its own attribute, then its style, then a built-in default. The
 * editable boxes share an FEditableTextState whose Type and Commit check that the owning widget is
 * interactable, visible and not read-only before raising the change or commit delegates.
 */
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Text/STextBlock.h"

void STextBlock::Construct(const FArguments& InArgs)
{
	Text = InArgs._Text;
	TextStyle = InArgs._TextStyle;
	Font = InArgs._Font;
	ColorAndOpacity = InArgs._ColorAndOpacity;
	AutoWrapText = InArgs._AutoWrapText;
	Justification = InArgs._Justification;
}

// Example: with Font unset and TextStyle null, the result is the "Regular" typeface at 10 points.
FSlateFontInfo STextBlock::GetFont() const
{
	if (Font.IsSet())
	{
		return Font.Get();
	}
	return TextStyle != nullptr ? TextStyle->Font : FSlateFontInfo(FName(TEXT("Regular")), 10.0f);
}

FSlateColor STextBlock::GetColorAndOpacity() const
{
	if (ColorAndOpacity.IsSet())
	{
		return ColorAndOpacity.Get();
	}
	// Without a style, the color falls back to the inherited foreground color.
	return TextStyle != nullptr ? TextStyle->ColorAndOpacity : FSlateColor::UseForeground();
}

bool FEditableTextState::Type(const SWidget& Owner, const FText& NewText)
{
	// An unset IsReadOnly attribute counts as writable because of the false default.
	if (!Owner.IsInteractable() || !Owner.GetVisibility().IsVisible() || IsReadOnly.Get(false))
	{
		return false;
	}
	// A bound text belongs to its owner: typing only reports the change.
	if (!Text.IsBound())
	{
		Text.Set(NewText);
	}
	OnTextChanged.ExecuteIfBound(NewText);
	return true;
}

bool FEditableTextState::Commit(const SWidget& Owner, ETextCommit::Type CommitType)
{
	if (!Owner.IsInteractable() || !Owner.GetVisibility().IsVisible() || IsReadOnly.Get(false))
	{
		return false;
	}
	OnTextCommitted.ExecuteIfBound(GetText(), CommitType);
	return true;
}

void SEditableTextBox::Construct(const FArguments& InArgs)
{
	State.Text = InArgs._Text;
	State.HintText = InArgs._HintText;
	State.IsReadOnly = InArgs._IsReadOnly;
	State.Font = InArgs._Font;
	State.OnTextChanged = InArgs._OnTextChanged;
	State.OnTextCommitted = InArgs._OnTextCommitted;
	bIsPassword = InArgs._IsPassword;
}

void SMultiLineEditableTextBox::Construct(const FArguments& InArgs)
{
	State.Text = InArgs._Text;
	State.HintText = InArgs._HintText;
	State.IsReadOnly = InArgs._IsReadOnly;
	State.Font = InArgs._Font;
	State.OnTextChanged = InArgs._OnTextChanged;
	State.OnTextCommitted = InArgs._OnTextCommitted;
	AutoWrapText = InArgs._AutoWrapText;
}

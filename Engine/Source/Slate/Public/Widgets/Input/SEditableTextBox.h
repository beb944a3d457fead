#pragma once

#include "Fonts/SlateFontInfo.h"
#include "Framework/SlateDelegates.h"
#include "Widgets/DeclarativeSyntaxSupport.h"

/** The text, hint and events shared by the one-line and the multi-line text box. */
class FEditableTextState
{
public:
	FText GetText() const { return Text.Get(FText::GetEmpty()); }
	FText GetHintText() const { return HintText.Get(FText::GetEmpty()); }

	TAttribute<FText> Text;
	TAttribute<FText> HintText;
	TAttribute<bool> IsReadOnly;
	TAttribute<FSlateFontInfo> Font;
	FOnTextChanged OnTextChanged;
	FOnTextCommitted OnTextCommitted;

	/** What typing does: the text changes and the change event fires. */
	bool Type(const SWidget& Owner, const FText& NewText);
	/** What Enter or leaving the box does. */
	bool Commit(const SWidget& Owner, ETextCommit::Type CommitType);
};

/** A one-line text box. */
class SEditableTextBox : public SWidget
{
public:
	SLATE_BEGIN_ARGS(SEditableTextBox) {}
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_ATTRIBUTE(FText, HintText)
		SLATE_ATTRIBUTE(bool, IsPassword)
		SLATE_ATTRIBUTE(bool, IsReadOnly)
		SLATE_ATTRIBUTE(FSlateFontInfo, Font)
		SLATE_ATTRIBUTE(bool, SelectAllTextWhenFocused)
		SLATE_ATTRIBUTE(bool, RevertTextOnEscape)
		SLATE_ATTRIBUTE(float, MinDesiredWidth)
		SLATE_EVENT(FOnTextChanged, OnTextChanged)
		SLATE_EVENT(FOnTextCommitted, OnTextCommitted)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	FText GetText() const { return State.GetText(); }
	/** Sets the text as code does: no event fires. */
	void SetText(const TAttribute<FText>& InNewText) { State.Text = InNewText; }
	FText GetHintText() const { return State.GetHintText(); }
	void SetHintText(const TAttribute<FText>& InHintText) { State.HintText = InHintText; }
	bool IsPassword() const { return bIsPassword.Get(false); }
	void SetIsPassword(TAttribute<bool> InIsPassword) { bIsPassword = InIsPassword; }
	bool IsReadOnly() const { return State.IsReadOnly.Get(false); }
	void SetIsReadOnly(TAttribute<bool> InIsReadOnly) { State.IsReadOnly = InIsReadOnly; }

	/** A user types NewText over the content; false when the box takes no input. */
	bool SimulateTextEntry(const FText& NewText) { return State.Type(*this, NewText); }
	/** A user commits the content (Enter, leaving the box); false when the box takes no input. */
	bool SimulateCommit(ETextCommit::Type CommitType = ETextCommit::OnEnter) { return State.Commit(*this, CommitType); }

	virtual FString GetReadableText() const override { return GetText().ToString(); }

private:
	FEditableTextState State;
	TAttribute<bool> bIsPassword;
};

/** A text box of several lines. */
class SMultiLineEditableTextBox : public SWidget
{
public:
	SLATE_BEGIN_ARGS(SMultiLineEditableTextBox) {}
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_ATTRIBUTE(FText, HintText)
		SLATE_ATTRIBUTE(bool, IsReadOnly)
		SLATE_ATTRIBUTE(bool, AutoWrapText)
		SLATE_ATTRIBUTE(FSlateFontInfo, Font)
		SLATE_EVENT(FOnTextChanged, OnTextChanged)
		SLATE_EVENT(FOnTextCommitted, OnTextCommitted)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	FText GetText() const { return State.GetText(); }
	void SetText(const TAttribute<FText>& InNewText) { State.Text = InNewText; }
	FText GetHintText() const { return State.GetHintText(); }
	void SetHintText(const TAttribute<FText>& InHintText) { State.HintText = InHintText; }
	bool IsReadOnly() const { return State.IsReadOnly.Get(false); }
	void SetIsReadOnly(TAttribute<bool> InIsReadOnly) { State.IsReadOnly = InIsReadOnly; }
	bool GetAutoWrapText() const { return AutoWrapText.Get(false); }

	bool SimulateTextEntry(const FText& NewText) { return State.Type(*this, NewText); }
	bool SimulateCommit(ETextCommit::Type CommitType = ETextCommit::OnUserMovedFocus) { return State.Commit(*this, CommitType); }

	virtual FString GetReadableText() const override { return GetText().ToString(); }

private:
	FEditableTextState State;
	TAttribute<bool> AutoWrapText;
};

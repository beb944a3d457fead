#pragma once

#include "Framework/SlateDelegates.h"
#include "Styling/SlateTypes.h"
#include "Widgets/SCompoundWidget.h"

/** A button: a label or any content, and a click event. */
class SButton : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SButton) : _ButtonStyle(nullptr), _TextStyle(nullptr), _HAlign(HAlign_Fill), _VAlign(VAlign_Fill), _IsFocusable(true) {}
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_ARGUMENT(const FButtonStyle*, ButtonStyle)
		SLATE_ARGUMENT(const FTextBlockStyle*, TextStyle)
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ARGUMENT(EVerticalAlignment, VAlign)
		SLATE_ATTRIBUTE(FMargin, ContentPadding)
		SLATE_ATTRIBUTE(FSlateColor, ForegroundColor)
		SLATE_ATTRIBUTE(FSlateColor, ButtonColorAndOpacity)
		SLATE_ARGUMENT(bool, IsFocusable)
		SLATE_EVENT(FOnClicked, OnClicked)
		SLATE_DEFAULT_SLOT(FArguments, Content)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	void SetOnClicked(FOnClicked InOnClicked) { OnClicked = InOnClicked; }
	const FButtonStyle* GetButtonStyle() const { return ButtonStyle; }
	void SetContent(const TSharedRef<SWidget>& InContent) { ChildSlot[InContent]; }

	/** A user clicks: the click event runs when the button is shown and enabled; its answer is returned. */
	FReply SimulateClick();

	/** The label given with Text (empty when the button has other content). */
	virtual FString GetReadableText() const override { return Text.Get(FText::GetEmpty()).ToString(); }

private:
	TAttribute<FText> Text;
	const FButtonStyle* ButtonStyle = nullptr;
	FOnClicked OnClicked;
};

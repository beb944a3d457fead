/*
 * Plain reflected data classes for leaf widgets, each deriving from UWidget with only defaulted
 * fields and no methods of its own. The slider, text-entry, combo box and check box classes keep
 * their events as multicast script delegates, which they only store; nothing in these classes
 * broadcasts them.
 */
#pragma once

#include "Components/Widget.h"
#include "UObject/ScriptDelegates.h"

class UImage : public UWidget
{
	DECLARE_CLASS(UImage, UWidget)
public:
	UImage() = default;

	FLinearColor ColorAndOpacity = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
	FVector2D DesiredSizeOverride = FVector2D(32.0, 32.0);
};

class UProgressBar : public UWidget
{
	DECLARE_CLASS(UProgressBar, UWidget)
public:
	UProgressBar() = default;

	float Percent = 0.0f;
	FLinearColor FillColorAndOpacity = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
	bool bIsMarquee = false;
};

class USlider : public UWidget
{
	DECLARE_CLASS(USlider, UWidget)
public:
	USlider() = default;

	/* The defaults give a range of 0 to 1 in steps of 0.01, which is 100 steps; this class holds
	   the four values without clamping Value to MinValue and MaxValue. */
	float Value = 0.0f;
	float MinValue = 0.0f;
	float MaxValue = 1.0f;
	float StepSize = 0.01f;
	bool Locked = false;
	FMulticastScriptDelegate OnValueChanged;
	FMulticastScriptDelegate OnMouseCaptureBegin;
	FMulticastScriptDelegate OnMouseCaptureEnd;
};

class UEditableText : public UWidget
{
	DECLARE_CLASS(UEditableText, UWidget)
public:
	UEditableText() = default;

	FText Text;
	FText HintText;
	bool IsReadOnly = false;
	bool IsPassword = false;
	FMulticastScriptDelegate OnTextChanged;
	FMulticastScriptDelegate OnTextCommitted;
};

class UEditableTextBox : public UWidget
{
	DECLARE_CLASS(UEditableTextBox, UWidget)
public:
	UEditableTextBox() = default;

	FText Text;
	FText HintText;
	bool IsReadOnly = false;
	bool IsPassword = false;
	FMulticastScriptDelegate OnTextChanged;
	FMulticastScriptDelegate OnTextCommitted;
};

class UMultiLineEditableText : public UWidget
{
	DECLARE_CLASS(UMultiLineEditableText, UWidget)
public:
	UMultiLineEditableText() = default;

	FText Text;
	FText HintText;
	/* The multi-line classes name this flag bIsReadOnly, while the single-line ones use
	   IsReadOnly, so code that handles both kinds must use each class's own field name. */
	bool bIsReadOnly = false;
	FMulticastScriptDelegate OnTextChanged;
	FMulticastScriptDelegate OnTextCommitted;
};

class UMultiLineEditableTextBox : public UWidget
{
	DECLARE_CLASS(UMultiLineEditableTextBox, UWidget)
public:
	UMultiLineEditableTextBox() = default;

	FText Text;
	FText HintText;
	bool bIsReadOnly = false;
	FMulticastScriptDelegate OnTextChanged;
	FMulticastScriptDelegate OnTextCommitted;
};

class UComboBoxString : public UWidget
{
	DECLARE_CLASS(UComboBoxString, UWidget)
public:
	UComboBoxString() = default;

	/* SelectedOption is a separate string rather than an index into DefaultOptions, and nothing
	   here keeps the two in step. */
	TArray<FString> DefaultOptions;
	FString SelectedOption;
	FMulticastScriptDelegate OnSelectionChanged;
	FMulticastScriptDelegate OnOpening;
};

class USpacer : public UWidget
{
	DECLARE_CLASS(USpacer, UWidget)
public:
	USpacer() = default;

	FVector2D Size = FVector2D(1.0, 1.0);
};

class UThrobber : public UWidget
{
	DECLARE_CLASS(UThrobber, UWidget)
public:
	UThrobber() = default;

	int32 NumberOfPieces = 3;
	bool bAnimateHorizontally = true;
	bool bAnimateVertically = true;
	bool bAnimateOpacity = true;
};

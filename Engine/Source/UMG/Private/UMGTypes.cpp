/*
 * Registers reflection data for Slate and UMG widget types: enums with their value names and
 * script packages, structs with their fields, and each widget and slot class with its properties,
 * editor metadata and Blueprint events. Most property registrations use the Editable flags plus
 * Category, clamp or edit-condition metadata. Helper templates share the padding-and-alignment
 * trio used by many slot classes, and they wire each multicast event to its own signature
 * function. FSlateColor also gets a text-import hook so that text written as a linear colour still
 * loads. A few constructors here set their own default padding, alignment or text.
 */
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetTree.h"
#include "Components/Border.h"
#include "Components/Button.h"
#include "Components/CanvasPanel.h"
#include "Components/CommonWidgets.h"
#include "Components/HorizontalBox.h"
#include "Components/NamedSlot.h"
#include "Components/Overlay.h"
#include "Components/PanelWidgets.h"
#include "Components/TextBlock.h"
#include "Components/VerticalBox.h"

// The reflection of the widget world: enums, layout structs and every widget and slot class.

IMPLEMENT_ENUM(ESlateVisibility, TEXT("/Script/UMG"), UEnum::ECppForm::EnumClass,
	{{TEXT("Visible"), 0}, {TEXT("Collapsed"), 1}, {TEXT("Hidden"), 2}, {TEXT("HitTestInvisible"), 3}, {TEXT("SelfHitTestInvisible"), 4}})
IMPLEMENT_ENUM(EHorizontalAlignment, TEXT("/Script/SlateCore"), UEnum::ECppForm::Regular,
	{{TEXT("HAlign_Fill"), 0}, {TEXT("HAlign_Left"), 1}, {TEXT("HAlign_Center"), 2}, {TEXT("HAlign_Right"), 3}})
IMPLEMENT_ENUM(EVerticalAlignment, TEXT("/Script/SlateCore"), UEnum::ECppForm::Regular,
	{{TEXT("VAlign_Fill"), 0}, {TEXT("VAlign_Top"), 1}, {TEXT("VAlign_Center"), 2}, {TEXT("VAlign_Bottom"), 3}})
IMPLEMENT_ENUM(ESlateSizeRule, TEXT("/Script/SlateCore"), UEnum::ECppForm::EnumClass, {{TEXT("Automatic"), 0}, {TEXT("Fill"), 1}})

template <> UEnum* StaticEnum<ETextJustify::Type>()
{
	// Registration happens on the first call only: the function-local static is initialised once
	// under C++ static-local rules, and every later call returns the same UEnum. Namespaced
	// matches an enum declared inside the ETextJustify namespace.
	static UEnum* Registered = ::UE::CoreUObject::Private::RegisterNativeEnum(TEXT("ETextJustify"), TEXT("/Script/Slate"), UEnum::ECppForm::Namespaced,
		{{TEXT("Left"), 0}, {TEXT("Center"), 1}, {TEXT("Right"), 2}});
	return Registered;
}

template <> UEnum* StaticEnum<ECheckBoxState>()
{
	// Uses the same once-only registration; EnumClass matches the scoped ECheckBoxState, with
	// Undetermined as value 2.
	static UEnum* Registered = ::UE::CoreUObject::Private::RegisterNativeEnum(TEXT("ECheckBoxState"), TEXT("/Script/SlateCore"), UEnum::ECppForm::EnumClass,
		{{TEXT("Unchecked"), 0}, {TEXT("Checked"), 1}, {TEXT("Undetermined"), 2}});
	return Registered;
}

namespace
{
	// Registers the four margin sides in Left, Top, Right, Bottom order, with no flags or metadata
	// arguments.
	void RegisterMargin(FStructRegistrar& R)
	{
		R.Property(TEXT("Left"), &FMargin::Left);
		R.Property(TEXT("Top"), &FMargin::Top);
		R.Property(TEXT("Right"), &FMargin::Right);
		R.Property(TEXT("Bottom"), &FMargin::Bottom);
	}

	// Marks a property as editable in the details panel and visible to Blueprints; most
	// registrations below combine it with Category or clamp metadata.
	constexpr EPropertyFlags Editable = (EPropertyFlags)(CPF_Edit | CPF_BlueprintVisible);

	/** A BlueprintAssignable event of a widget with its signature function "<Signature>__DelegateSignature". */
	template <typename TOwner>
	FFunctionRegistration AddEvent(FClassRegistrar& R, const TCHAR* Name, FMulticastScriptDelegate TOwner::*Member, const TCHAR* Signature)
	{
		// The event property is assignable from Blueprints and shown under Events. For the
		// Signature "OnButtonClickedEvent", the function is named
		// "OnButtonClickedEvent__DelegateSignature".
		FPropertyRegistration Property = R.Property(Name, Member, (EPropertyFlags)(CPF_BlueprintAssignable | CPF_BlueprintVisible)).Meta(TEXT("Category"), TEXT("Events"));
		FFunctionRegistration Function = R.Function(*FString::Printf(TEXT("%s__DelegateSignature"), Signature),
			(EFunctionFlags)(FUNC_Public | FUNC_Delegate | FUNC_MulticastDelegate));
		// Links the property to its signature function; the cast depends on the registrar having
		// made a multicast delegate property for an FMulticastScriptDelegate member.
		static_cast<FMulticastDelegateProperty*>(Property.Get())->SignatureFunction = Function.Get();
		// Returned so that callers can chain ParamOfType, which adds the signature's parameters in
		// call order.
		return Function;
	}

	// TSlot must have Padding, HorizontalAlignment and VerticalAlignment members, or the member
	// pointers fail to compile; all three are placed in the Layout category.
	template <typename TSlot>
	void RegisterPaddedSlot(FStructRegistrar& R)
	{
		R.Property(TEXT("Padding"), &TSlot::Padding, Editable).Meta(TEXT("Category"), TEXT("Layout"));
		R.Property(TEXT("HorizontalAlignment"), &TSlot::HorizontalAlignment, Editable).Meta(TEXT("Category"), TEXT("Layout"));
		R.Property(TEXT("VerticalAlignment"), &TSlot::VerticalAlignment, Editable).Meta(TEXT("Category"), TEXT("Layout"));
	}
}

// FMargin's fields are set up through RegisterMargin under the SlateCore script package.
IMPLEMENT_BASE_STRUCTURE(FMargin, TEXT("/Script/SlateCore"), &RegisterMargin)

IMPLEMENT_ENUM(ESlateColorStylingMode, TEXT("/Script/SlateCore"), UEnum::ECppForm::EnumClass,
	{{TEXT("UseColor_Specified"), (int64)ESlateColorStylingMode::Specified}, {TEXT("UseColor_Foreground"), (int64)ESlateColorStylingMode::UseColor_Foreground},
		{TEXT("UseColor_Foreground_Subdued"), (int64)ESlateColorStylingMode::UseColor_Foreground_Subdued}})

namespace
{
	/**
	 * Files saved while a text block's colour was a linear colour hold "(R=..,G=..,B=..,A=..)"; as the
	 * engine reads a saved linear colour into a Slate colour, that text is the colour given outright.
	 */
	const TCHAR* ImportSlateColor(const TCHAR* Buffer, void* Value, int32 PortFlags, FOutputDevice* ErrorText)
	{
		// Leading whitespace is skipped only for the prefix test and the linear-colour parse; the
		// fallback below still receives the original buffer.
		const TCHAR* Start = Buffer;
		while (FChar::IsWhitespace(*Start))
		{
			++Start;
		}
		// The comparison is case-insensitive over three characters, so "(r=" also matches. Text
		// such as "(SpecifiedColor=...,ColorUseRule=...)" fails the test and takes the normal
		// path.
		if (FCString::Strnicmp(Start, TEXT("(R="), 3) != 0)
		{
			// Any text that is not linear-colour text is parsed by FSlateColor's own structure
			// import.
			return TBaseStructure<FSlateColor>::Get()->ImportStructText(Buffer, Value, nullptr, PortFlags, ErrorText);
		}
		FLinearColor Colour;
		// Returns the position just after the parsed colour, or null when the text cannot be read,
		// with errors written to ErrorText.
		const TCHAR* End = TBaseStructure<FLinearColor>::Get()->ImportText(Start, &Colour, nullptr, PortFlags, ErrorText, TEXT("LinearColor"));
		// On failure the destination is left untouched and null goes back to the caller.
		if (End != nullptr)
		{
			*(FSlateColor*)Value = FSlateColor(Colour);
		}
		// The caller resumes reading from this position.
		return End;
	}
}

// Besides the two fields, installs the import hook on the FSlateColor structure; only Import is
// assigned in Hooks.
void RegisterSlateColorFields(FStructRegistrar& R)
{
	R.Property(TEXT("SpecifiedColor"), &FSlateColor::SpecifiedColor, Editable);
	R.Property(TEXT("ColorUseRule"), &FSlateColor::ColorUseRule, Editable);
	FStructTextHooks Hooks;
	Hooks.Import = &ImportSlateColor;
	((UScriptStruct*)R.GetStruct())->SetTextHooks(Hooks);
}

IMPLEMENT_BASE_STRUCTURE(FSlateColor, TEXT("/Script/SlateCore"), &RegisterSlateColorFields)

IMPLEMENT_STRUCT(FAnchors, TEXT("/Script/Slate"))
void FAnchors::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("Minimum"), &FAnchors::Minimum, Editable);
	R.Property(TEXT("Maximum"), &FAnchors::Maximum, Editable);
}

IMPLEMENT_STRUCT(FAnchorData, TEXT("/Script/UMG"))
void FAnchorData::StaticRegisterFields(FStructRegistrar& R)
{
	// Offsets, Anchors and Alignment are registered in that order, and all are editable.
	R.Property(TEXT("Offsets"), &FAnchorData::Offsets, Editable);
	R.Property(TEXT("Anchors"), &FAnchorData::Anchors, Editable);
	R.Property(TEXT("Alignment"), &FAnchorData::Alignment, Editable);
}

IMPLEMENT_STRUCT(FSlateChildSize, TEXT("/Script/UMG"))
void FSlateChildSize::StaticRegisterFields(FStructRegistrar& R)
{
	// SizeRule takes the ESlateSizeRule values registered above, Automatic or Fill.
	R.Property(TEXT("Value"), &FSlateChildSize::Value, Editable);
	R.Property(TEXT("SizeRule"), &FSlateChildSize::SizeRule, Editable);
}

// The class is abstract and has no reflected fields of its own; the cast to void silences the
// unused-parameter warning, here and in the other empty registrations.
IMPLEMENT_CLASS(UVisual, TEXT("/Script/UMG"), CLASS_Abstract)
void UVisual::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UWidget, TEXT("/Script/UMG"), CLASS_Abstract)
void UWidget::StaticRegisterFields(FClassRegistrar& R)
{
	// The slot is an instanced reference that Blueprints may read but not write, and it sits under
	// Layout.
	R.Property(TEXT("Slot"), &UWidget::Slot, (EPropertyFlags)(CPF_Edit | CPF_InstancedReference | CPF_BlueprintVisible | CPF_BlueprintReadOnly)).Meta(TEXT("Category"), TEXT("Layout"));
	// Registered with no flags, so this registration makes it neither editable nor
	// Blueprint-visible.
	R.Property(TEXT("bIsVariable"), &UWidget::bIsVariable);
	R.Property(TEXT("Visibility"), &UWidget::Visibility, Editable).Meta(TEXT("Category"), TEXT("Behavior"));
	R.Property(TEXT("bIsEnabled"), &UWidget::bIsEnabled, Editable).Meta(TEXT("Category"), TEXT("Behavior"));
	R.Property(TEXT("ToolTipText"), &UWidget::ToolTipText, Editable).Meta(TEXT("Category"), TEXT("Behavior"));
	// ClampMin and ClampMax keep opacity entered in the editor between 0 and 1.
	R.Property(TEXT("RenderOpacity"), &UWidget::RenderOpacity, Editable).Meta(TEXT("Category"), TEXT("Rendering")).Meta(TEXT("ClampMin"), TEXT("0")).Meta(TEXT("ClampMax"), TEXT("1"));
	// Marked editor-only, so it is absent from cooked game data.
	R.Property(TEXT("DisplayLabel"), &UWidget::DisplayLabel, CPF_EditorOnly);
}

IMPLEMENT_CLASS(UPanelSlot, TEXT("/Script/UMG"), CLASS_None)
void UPanelSlot::StaticRegisterFields(FClassRegistrar& R)
{
	// The panel's two back-links are reflected without flags, so they stay out of the details
	// panel.
	R.Property(TEXT("Parent"), &UPanelSlot::Parent);
	R.Property(TEXT("Content"), &UPanelSlot::Content);
}

IMPLEMENT_CLASS(UPanelWidget, TEXT("/Script/UMG"), CLASS_Abstract)
void UPanelWidget::StaticRegisterFields(FClassRegistrar& R)
{
	// Reflected without flags, like the slot's links.
	R.Property(TEXT("Slots"), &UPanelWidget::Slots);
}

// Abstract; a content widget keeps its single child in the inherited Slots array, so it adds no
// fields.
IMPLEMENT_CLASS(UContentWidget, TEXT("/Script/UMG"), CLASS_Abstract)
void UContentWidget::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UCanvasPanelSlot, TEXT("/Script/UMG"), CLASS_None)
void UCanvasPanelSlot::StaticRegisterFields(FClassRegistrar& R)
{
	// LayoutData holds the offsets that SetPosition and SetSize write; bAutoSize and ZOrder are
	// registered beside it under Layout.
	R.Property(TEXT("LayoutData"), &UCanvasPanelSlot::LayoutData, Editable).Meta(TEXT("Category"), TEXT("Layout"));
	R.Property(TEXT("bAutoSize"), &UCanvasPanelSlot::bAutoSize, Editable).Meta(TEXT("Category"), TEXT("Layout"));
	R.Property(TEXT("ZOrder"), &UCanvasPanelSlot::ZOrder, Editable).Meta(TEXT("Category"), TEXT("Layout"));
}

IMPLEMENT_CLASS(UCanvasPanel, TEXT("/Script/UMG"), CLASS_None)
void UCanvasPanel::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UHorizontalBoxSlot, TEXT("/Script/UMG"), CLASS_None)
void UHorizontalBoxSlot::StaticRegisterFields(FClassRegistrar& R)
{
	// The shared padding and alignment fields come first, then Size.
	RegisterPaddedSlot<UHorizontalBoxSlot>(R);
	R.Property(TEXT("Size"), &UHorizontalBoxSlot::Size, Editable).Meta(TEXT("Category"), TEXT("Layout"));
}

IMPLEMENT_CLASS(UVerticalBoxSlot, TEXT("/Script/UMG"), CLASS_None)
void UVerticalBoxSlot::StaticRegisterFields(FClassRegistrar& R)
{
	RegisterPaddedSlot<UVerticalBoxSlot>(R);
	R.Property(TEXT("Size"), &UVerticalBoxSlot::Size, Editable).Meta(TEXT("Category"), TEXT("Layout"));
}

IMPLEMENT_CLASS(UHorizontalBox, TEXT("/Script/UMG"), CLASS_None)
void UHorizontalBox::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UVerticalBox, TEXT("/Script/UMG"), CLASS_None)
void UVerticalBox::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UOverlaySlot, TEXT("/Script/UMG"), CLASS_None)
void UOverlaySlot::StaticRegisterFields(FClassRegistrar& R)
{
	// The overlay slot adds nothing beyond padding and alignment.
	RegisterPaddedSlot<UOverlaySlot>(R);
}

// Content in an overlay slot defaults to the top-left corner.
UOverlaySlot::UOverlaySlot()
{
	HorizontalAlignment = HAlign_Left;
	VerticalAlignment = VAlign_Top;
}

IMPLEMENT_CLASS(UOverlay, TEXT("/Script/UMG"), CLASS_None)
void UOverlay::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UGridSlot, TEXT("/Script/UMG"), CLASS_None)
void UGridSlot::StaticRegisterFields(FClassRegistrar& R)
{
	RegisterPaddedSlot<UGridSlot>(R);
	// Row and Column start at 0, while the spans are at least 1; Layer and Nudge have no clamp.
	R.Property(TEXT("Row"), &UGridSlot::Row, Editable).Meta(TEXT("ClampMin"), TEXT("0"));
	R.Property(TEXT("RowSpan"), &UGridSlot::RowSpan, Editable).Meta(TEXT("ClampMin"), TEXT("1"));
	R.Property(TEXT("Column"), &UGridSlot::Column, Editable).Meta(TEXT("ClampMin"), TEXT("0"));
	R.Property(TEXT("ColumnSpan"), &UGridSlot::ColumnSpan, Editable).Meta(TEXT("ClampMin"), TEXT("1"));
	R.Property(TEXT("Layer"), &UGridSlot::Layer, Editable);
	R.Property(TEXT("Nudge"), &UGridSlot::Nudge, Editable);
}

IMPLEMENT_CLASS(UUniformGridSlot, TEXT("/Script/UMG"), CLASS_None)
void UUniformGridSlot::StaticRegisterFields(FClassRegistrar& R)
{
	// No padding is registered for the uniform grid slot, and its alignments are registered
	// directly, without the Layout category.
	R.Property(TEXT("Row"), &UUniformGridSlot::Row, Editable).Meta(TEXT("ClampMin"), TEXT("0"));
	R.Property(TEXT("Column"), &UUniformGridSlot::Column, Editable).Meta(TEXT("ClampMin"), TEXT("0"));
	R.Property(TEXT("HorizontalAlignment"), &UUniformGridSlot::HorizontalAlignment, Editable);
	R.Property(TEXT("VerticalAlignment"), &UUniformGridSlot::VerticalAlignment, Editable);
}

IMPLEMENT_CLASS(UGridPanel, TEXT("/Script/UMG"), CLASS_None)
void UGridPanel::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UUniformGridPanel, TEXT("/Script/UMG"), CLASS_None)
void UUniformGridPanel::StaticRegisterFields(FClassRegistrar& R)
{
	// Panel-wide spacing and minimum cell size, with no clamp.
	R.Property(TEXT("SlotPadding"), &UUniformGridPanel::SlotPadding, Editable);
	R.Property(TEXT("MinDesiredSlotWidth"), &UUniformGridPanel::MinDesiredSlotWidth, Editable);
	R.Property(TEXT("MinDesiredSlotHeight"), &UUniformGridPanel::MinDesiredSlotHeight, Editable);
}

// Expands to a class implementation whose only fields are padding and alignment; it is undefined
// right after its four uses.
#define SORVAN_PADDED_SLOT(TClass) \
	IMPLEMENT_CLASS(TClass, TEXT("/Script/UMG"), CLASS_None) \
	void TClass::StaticRegisterFields(FClassRegistrar& R) { RegisterPaddedSlot<TClass>(R); }

SORVAN_PADDED_SLOT(USizeBoxSlot)
SORVAN_PADDED_SLOT(UScaleBoxSlot)
SORVAN_PADDED_SLOT(UScrollBoxSlot)
SORVAN_PADDED_SLOT(UWidgetSwitcherSlot)
#undef SORVAN_PADDED_SLOT

IMPLEMENT_CLASS(UNamedSlot, TEXT("/Script/UMG"), CLASS_None)
void UNamedSlot::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UBorderSlot, TEXT("/Script/UMG"), CLASS_None)
void UBorderSlot::StaticRegisterFields(FClassRegistrar& R)
{
	RegisterPaddedSlot<UBorderSlot>(R);
}

UBorderSlot::UBorderSlot()
{
	// The two-value FMargin gives 4 on the left and right and 2 on the top and bottom.
	Padding = FMargin(4.0f, 2.0f);
}

IMPLEMENT_CLASS(UButtonSlot, TEXT("/Script/UMG"), CLASS_None)
void UButtonSlot::StaticRegisterFields(FClassRegistrar& R)
{
	RegisterPaddedSlot<UButtonSlot>(R);
}

UButtonSlot::UButtonSlot()
{
	Padding = FMargin(4.0f, 2.0f);
	// Button content is centred in both directions, with the same 4-by-2 padding as a border slot.
	HorizontalAlignment = HAlign_Center;
	VerticalAlignment = VAlign_Center;
}

IMPLEMENT_CLASS(UWrapBoxSlot, TEXT("/Script/UMG"), CLASS_None)
void UWrapBoxSlot::StaticRegisterFields(FClassRegistrar& R)
{
	RegisterPaddedSlot<UWrapBoxSlot>(R);
	// The wrap box slot adds bFillEmptySpace to the shared trio.
	R.Property(TEXT("bFillEmptySpace"), &UWrapBoxSlot::bFillEmptySpace, Editable);
}

IMPLEMENT_CLASS(USizeBox, TEXT("/Script/UMG"), CLASS_None)
void USizeBox::StaticRegisterFields(FClassRegistrar& R)
{
	// editcondition keeps the override value greyed out in the editor until its bOverride flag is
	// ticked.
	R.Property(TEXT("WidthOverride"), &USizeBox::WidthOverride, Editable).Meta(TEXT("editcondition"), TEXT("bOverride_WidthOverride"));
	R.Property(TEXT("HeightOverride"), &USizeBox::HeightOverride, Editable).Meta(TEXT("editcondition"), TEXT("bOverride_HeightOverride"));
	R.Property(TEXT("MinDesiredWidth"), &USizeBox::MinDesiredWidth, Editable);
	R.Property(TEXT("MinDesiredHeight"), &USizeBox::MinDesiredHeight, Editable);
	R.Property(TEXT("bOverride_WidthOverride"), &USizeBox::bOverride_WidthOverride, Editable);
	R.Property(TEXT("bOverride_HeightOverride"), &USizeBox::bOverride_HeightOverride, Editable);
	R.Property(TEXT("bOverride_MinDesiredWidth"), &USizeBox::bOverride_MinDesiredWidth, Editable);
	R.Property(TEXT("bOverride_MinDesiredHeight"), &USizeBox::bOverride_MinDesiredHeight, Editable);
}

IMPLEMENT_CLASS(UScaleBox, TEXT("/Script/UMG"), CLASS_None)
void UScaleBox::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("UserSpecifiedScale"), &UScaleBox::UserSpecifiedScale, Editable);
	R.Property(TEXT("IgnoreInheritedScale"), &UScaleBox::IgnoreInheritedScale, Editable);
}

IMPLEMENT_CLASS(UScrollBox, TEXT("/Script/UMG"), CLASS_None)
void UScrollBox::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("AlwaysShowScrollbar"), &UScrollBox::AlwaysShowScrollbar, Editable);
	R.Property(TEXT("WheelScrollMultiplier"), &UScrollBox::WheelScrollMultiplier, Editable);
}

IMPLEMENT_CLASS(UWrapBox, TEXT("/Script/UMG"), CLASS_None)
void UWrapBox::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("InnerSlotPadding"), &UWrapBox::InnerSlotPadding, Editable);
	R.Property(TEXT("WrapSize"), &UWrapBox::WrapSize, Editable);
	R.Property(TEXT("bExplicitWrapSize"), &UWrapBox::bExplicitWrapSize, Editable);
}

IMPLEMENT_CLASS(UWidgetSwitcher, TEXT("/Script/UMG"), CLASS_None)
void UWidgetSwitcher::StaticRegisterFields(FClassRegistrar& R)
{
	// Clamped at 0 in the editor; no upper bound here is tied to the child count.
	R.Property(TEXT("ActiveWidgetIndex"), &UWidgetSwitcher::ActiveWidgetIndex, Editable).Meta(TEXT("ClampMin"), TEXT("0"));
}

IMPLEMENT_CLASS(UBorder, TEXT("/Script/UMG"), CLASS_None)
void UBorder::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("BrushColor"), &UBorder::BrushColor, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("ContentColorAndOpacity"), &UBorder::ContentColorAndOpacity, Editable).Meta(TEXT("Category"), TEXT("Content"));
	R.Property(TEXT("Padding"), &UBorder::Padding, Editable).Meta(TEXT("Category"), TEXT("Content"));
}

IMPLEMENT_CLASS(UButton, TEXT("/Script/UMG"), CLASS_None)
void UButton::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("ColorAndOpacity"), &UButton::ColorAndOpacity, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("BackgroundColor"), &UButton::BackgroundColor, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("IsFocusable"), &UButton::IsFocusable, Editable).Meta(TEXT("Category"), TEXT("Interaction"));
	// Each button event gets its own signature with no parameters, since no ParamOfType call
	// follows.
	AddEvent(R, TEXT("OnClicked"), &UButton::OnClicked, TEXT("OnButtonClickedEvent"));
	AddEvent(R, TEXT("OnPressed"), &UButton::OnPressed, TEXT("OnButtonPressedEvent"));
	AddEvent(R, TEXT("OnReleased"), &UButton::OnReleased, TEXT("OnButtonReleasedEvent"));
	AddEvent(R, TEXT("OnHovered"), &UButton::OnHovered, TEXT("OnButtonHoverEvent"));
	AddEvent(R, TEXT("OnUnhovered"), &UButton::OnUnhovered, TEXT("OnButtonUnhoverEvent"));
}

IMPLEMENT_CLASS(UCheckBox, TEXT("/Script/UMG"), CLASS_None)
void UCheckBox::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("CheckedState"), &UCheckBox::CheckedState, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("IsFocusable"), &UCheckBox::IsFocusable, Editable).Meta(TEXT("Category"), TEXT("Interaction"));
	// The check-state event's signature takes one bool, bIsChecked.
	AddEvent(R, TEXT("OnCheckStateChanged"), &UCheckBox::OnCheckStateChanged, TEXT("OnCheckBoxComponentStateChanged")).ParamOfType(TEXT("bIsChecked"), TEXT("bool"));
}

IMPLEMENT_CLASS(UTextBlock, TEXT("/Script/UMG"), CLASS_None)
void UTextBlock::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Text"), &UTextBlock::Text, Editable).Meta(TEXT("Category"), TEXT("Content"));
	R.Property(TEXT("ColorAndOpacity"), &UTextBlock::ColorAndOpacity, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("Justification"), &UTextBlock::Justification, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("AutoWrapText"), &UTextBlock::AutoWrapText, Editable).Meta(TEXT("Category"), TEXT("Wrapping"));
	R.Property(TEXT("MinDesiredWidth"), &UTextBlock::MinDesiredWidth, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
}

UTextBlock::UTextBlock()
{
	// New text blocks show "Text Block" until their text is changed.
	Text = FText::FromString(TEXT("Text Block"));
}

IMPLEMENT_CLASS(URichTextBlock, TEXT("/Script/UMG"), CLASS_None)
void URichTextBlock::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Text"), &URichTextBlock::Text, Editable).Meta(TEXT("Category"), TEXT("Content"));
	// Justification and AutoWrapText carry no Category, unlike Text.
	R.Property(TEXT("Justification"), &URichTextBlock::Justification, Editable);
	R.Property(TEXT("AutoWrapText"), &URichTextBlock::AutoWrapText, Editable);
}

IMPLEMENT_CLASS(UImage, TEXT("/Script/UMG"), CLASS_None)
void UImage::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("ColorAndOpacity"), &UImage::ColorAndOpacity, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("DesiredSizeOverride"), &UImage::DesiredSizeOverride, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
}

IMPLEMENT_CLASS(UProgressBar, TEXT("/Script/UMG"), CLASS_None)
void UProgressBar::StaticRegisterFields(FClassRegistrar& R)
{
	// UIMin and UIMax limit only the editor's drag range, so values outside 0 to 1 can still be
	// typed.
	R.Property(TEXT("Percent"), &UProgressBar::Percent, Editable).Meta(TEXT("UIMin"), TEXT("0")).Meta(TEXT("UIMax"), TEXT("1"));
	R.Property(TEXT("FillColorAndOpacity"), &UProgressBar::FillColorAndOpacity, Editable);
	R.Property(TEXT("bIsMarquee"), &UProgressBar::bIsMarquee, Editable);
}

IMPLEMENT_CLASS(USlider, TEXT("/Script/UMG"), CLASS_None)
void USlider::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Value"), &USlider::Value, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("MinValue"), &USlider::MinValue, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("MaxValue"), &USlider::MaxValue, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	// StepSize cannot be set below 0; Value, MinValue and MaxValue have no clamp and no ordering
	// check here.
	R.Property(TEXT("StepSize"), &USlider::StepSize, Editable).Meta(TEXT("ClampMin"), TEXT("0"));
	R.Property(TEXT("Locked"), &USlider::Locked, Editable);
	// The value-changed signature takes a float, while the two capture events take no parameters.
	AddEvent(R, TEXT("OnValueChanged"), &USlider::OnValueChanged, TEXT("OnFloatValueChangedEvent")).ParamOfType(TEXT("Value"), TEXT("float"));
	AddEvent(R, TEXT("OnMouseCaptureBegin"), &USlider::OnMouseCaptureBegin, TEXT("OnMouseCaptureBeginEvent"));
	AddEvent(R, TEXT("OnMouseCaptureEnd"), &USlider::OnMouseCaptureEnd, TEXT("OnMouseCaptureEndEvent"));
}

IMPLEMENT_CLASS(UEditableText, TEXT("/Script/UMG"), CLASS_None)
void UEditableText::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Text"), &UEditableText::Text, Editable).Meta(TEXT("Category"), TEXT("Content"));
	R.Property(TEXT("HintText"), &UEditableText::HintText, Editable).Meta(TEXT("Category"), TEXT("Content"));
	R.Property(TEXT("IsReadOnly"), &UEditableText::IsReadOnly, Editable);
	R.Property(TEXT("IsPassword"), &UEditableText::IsPassword, Editable);
	// The text parameter is passed by const reference; the committed event adds the commit method
	// as a byte.
	AddEvent(R, TEXT("OnTextChanged"), &UEditableText::OnTextChanged, TEXT("OnEditableTextChangedEvent")).ParamOfType(TEXT("Text"), TEXT("text"), CPF_ConstParm | CPF_ReferenceParm);
	AddEvent(R, TEXT("OnTextCommitted"), &UEditableText::OnTextCommitted, TEXT("OnEditableTextCommittedEvent"))
		.ParamOfType(TEXT("Text"), TEXT("text"), CPF_ConstParm | CPF_ReferenceParm).ParamOfType(TEXT("CommitMethod"), TEXT("byte"));
}

IMPLEMENT_CLASS(UEditableTextBox, TEXT("/Script/UMG"), CLASS_None)
void UEditableTextBox::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Text"), &UEditableTextBox::Text, Editable).Meta(TEXT("Category"), TEXT("Content"));
	R.Property(TEXT("HintText"), &UEditableTextBox::HintText, Editable).Meta(TEXT("Category"), TEXT("Content"));
	R.Property(TEXT("IsReadOnly"), &UEditableTextBox::IsReadOnly, Editable);
	R.Property(TEXT("IsPassword"), &UEditableTextBox::IsPassword, Editable);
	AddEvent(R, TEXT("OnTextChanged"), &UEditableTextBox::OnTextChanged, TEXT("OnEditableTextBoxChangedEvent")).ParamOfType(TEXT("Text"), TEXT("text"), CPF_ConstParm | CPF_ReferenceParm);
	AddEvent(R, TEXT("OnTextCommitted"), &UEditableTextBox::OnTextCommitted, TEXT("OnEditableTextBoxCommittedEvent"))
		.ParamOfType(TEXT("Text"), TEXT("text"), CPF_ConstParm | CPF_ReferenceParm).ParamOfType(TEXT("CommitMethod"), TEXT("byte"));
}

IMPLEMENT_CLASS(UMultiLineEditableText, TEXT("/Script/UMG"), CLASS_None)
void UMultiLineEditableText::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Text"), &UMultiLineEditableText::Text, Editable).Meta(TEXT("Category"), TEXT("Content"));
	R.Property(TEXT("HintText"), &UMultiLineEditableText::HintText, Editable).Meta(TEXT("Category"), TEXT("Content"));
	// The multi-line widgets register bIsReadOnly and no password flag.
	R.Property(TEXT("bIsReadOnly"), &UMultiLineEditableText::bIsReadOnly, Editable);
	AddEvent(R, TEXT("OnTextChanged"), &UMultiLineEditableText::OnTextChanged, TEXT("OnMultiLineEditableTextChangedEvent")).ParamOfType(TEXT("Text"), TEXT("text"), CPF_ConstParm | CPF_ReferenceParm);
	AddEvent(R, TEXT("OnTextCommitted"), &UMultiLineEditableText::OnTextCommitted, TEXT("OnMultiLineEditableTextCommittedEvent"))
		.ParamOfType(TEXT("Text"), TEXT("text"), CPF_ConstParm | CPF_ReferenceParm).ParamOfType(TEXT("CommitMethod"), TEXT("byte"));
}

IMPLEMENT_CLASS(UMultiLineEditableTextBox, TEXT("/Script/UMG"), CLASS_None)
void UMultiLineEditableTextBox::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Text"), &UMultiLineEditableTextBox::Text, Editable).Meta(TEXT("Category"), TEXT("Content"));
	R.Property(TEXT("HintText"), &UMultiLineEditableTextBox::HintText, Editable).Meta(TEXT("Category"), TEXT("Content"));
	R.Property(TEXT("bIsReadOnly"), &UMultiLineEditableTextBox::bIsReadOnly, Editable);
	AddEvent(R, TEXT("OnTextChanged"), &UMultiLineEditableTextBox::OnTextChanged, TEXT("OnMultiLineEditableTextBoxChangedEvent")).ParamOfType(TEXT("Text"), TEXT("text"), CPF_ConstParm | CPF_ReferenceParm);
	AddEvent(R, TEXT("OnTextCommitted"), &UMultiLineEditableTextBox::OnTextCommitted, TEXT("OnMultiLineEditableTextBoxCommittedEvent"))
		.ParamOfType(TEXT("Text"), TEXT("text"), CPF_ConstParm | CPF_ReferenceParm).ParamOfType(TEXT("CommitMethod"), TEXT("byte"));
}

IMPLEMENT_CLASS(UComboBoxString, TEXT("/Script/UMG"), CLASS_None)
void UComboBoxString::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("DefaultOptions"), &UComboBoxString::DefaultOptions, Editable).Meta(TEXT("Category"), TEXT("Content"));
	R.Property(TEXT("SelectedOption"), &UComboBoxString::SelectedOption, Editable).Meta(TEXT("Category"), TEXT("Content"));
	// Parameters are added in order: the selected string, then how it was selected, as a byte.
	AddEvent(R, TEXT("OnSelectionChanged"), &UComboBoxString::OnSelectionChanged, TEXT("OnSelectionChangedEvent"))
		.ParamOfType(TEXT("SelectedItem"), TEXT("string")).ParamOfType(TEXT("SelectionType"), TEXT("byte"));
	AddEvent(R, TEXT("OnOpening"), &UComboBoxString::OnOpening, TEXT("OnOpeningEvent"));
}

IMPLEMENT_CLASS(USpacer, TEXT("/Script/UMG"), CLASS_None)
void USpacer::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Size"), &USpacer::Size, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
}

IMPLEMENT_CLASS(UThrobber, TEXT("/Script/UMG"), CLASS_None)
void UThrobber::StaticRegisterFields(FClassRegistrar& R)
{
	// The editor keeps the piece count between 1 and 25; the three animation switches are plain
	// editable flags.
	R.Property(TEXT("NumberOfPieces"), &UThrobber::NumberOfPieces, Editable).Meta(TEXT("ClampMin"), TEXT("1")).Meta(TEXT("ClampMax"), TEXT("25"));
	R.Property(TEXT("bAnimateHorizontally"), &UThrobber::bAnimateHorizontally, Editable);
	R.Property(TEXT("bAnimateVertically"), &UThrobber::bAnimateVertically, Editable);
	R.Property(TEXT("bAnimateOpacity"), &UThrobber::bAnimateOpacity, Editable);
}

// The class is abstract, so only derived user widgets can be created; its appearance and focus
// settings are editable.
IMPLEMENT_CLASS(UUserWidget, TEXT("/Script/UMG"), CLASS_Abstract)
void UUserWidget::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("ColorAndOpacity"), &UUserWidget::ColorAndOpacity, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("Padding"), &UUserWidget::Padding, Editable).Meta(TEXT("Category"), TEXT("Appearance"));
	R.Property(TEXT("bIsFocusable"), &UUserWidget::bIsFocusable, Editable).Meta(TEXT("Category"), TEXT("Interaction"));
}

IMPLEMENT_CLASS(UWidgetTree, TEXT("/Script/UMG"), CLASS_None)
void UWidgetTree::StaticRegisterFields(FClassRegistrar& R)
{
	// The tree's root and its named-slot bindings are reflected without editor flags.
	R.Property(TEXT("RootWidget"), &UWidgetTree::RootWidget);
	R.Property(TEXT("NamedSlotBindings"), &UWidgetTree::NamedSlotBindings);
}

/*
 * Turns the application's visible top-level windows into a JSON list of forms made of texts, text
 * boxes, check boxes, buttons and rows, and applies a page's inputs back to those widgets. Each
 * window and described widget gets an integer id through IdOf, and two maps tie ids to widgets by
 * address and by id. Serialize first drops the entries of destroyed widgets, then walks every open
 * window. Refresh republishes a versioned snapshot only when that JSON changes. Apply finds the
 * window and the widget by id and simulates typing, committing, toggling or clicking, according to
 * the widget's type.
 */
#include "NativeWindowForms.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTestDriver.h"
#include "Misc/OutgoingTextFilter.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/SWindow.h"
#include "Widgets/Text/STextBlock.h"

#include <cmath>

namespace NativeWindowForms
{
	// Widgets are matched by their Slate type name. A widget whose name is none of these is not
	// described itself, and its children are walked instead.
	const FName TextBlockType(TEXT("STextBlock"));
	const FName TextBoxType(TEXT("SEditableTextBox"));
	const FName MultiLineType(TEXT("SMultiLineEditableTextBox"));
	const FName CheckBoxType(TEXT("SCheckBox"));
	const FName ButtonType(TEXT("SButton"));
	const FName RowType(TEXT("SHorizontalBox"));

	/** A text of a window as it may leave the editor for a page: every text, typed or shown, passes the outgoing filter. */
	FString Shown(const FString& Text)
	{
		return OutgoingTextFilter::Apply(Text);
	}

	/** The windows a user sees: shown and not about to go. */
	TArray<TSharedRef<SWindow>> OpenWindows()
	{
		TArray<TSharedRef<SWindow>> Open;
		for (const TSharedRef<SWindow>& Window : FSlateApplication::Get().GetTopLevelWindows())
		{
			// Windows whose destruction has been requested are skipped here, so both the forms and
			// Apply's window lookup leave them out.
			if (Window->IsVisible() && !Window->IsDestroyRequested())
			{
				Open.Add(Window);
			}
		}
		return Open;
	}

	/** One linear colour component as an 8-bit sRGB value, as the screen shows it. */
	int32 ToScreen(float Linear)
	{
		const float Clamped = FMath::Clamp(Linear, 0.0f, 1.0f);
		// This is the sRGB transfer curve. For example, linear 0.5 gives 1.055·0.5^(1/2.4)−0.055 ≈
		// 0.7354, and ×255 rounds to 188. Linear 0.002 takes the straight segment: 0.02584×255
		// rounds to 7. Values outside 0..1 are clamped first, so 1.5 gives 255.
		const float Encoded = Clamped <= 0.0031308f ? Clamped * 12.92f : 1.055f * std::pow(Clamped, 1.0f / 2.4f) - 0.055f;
		return FMath::RoundToInt(Encoded * 255.0f);
	}

	/** A CSS colour for a given colour, "subdued" for the style's subdued foreground, empty for the plain foreground. */
	FString ColorOf(const FSlateColor& Color)
	{
		// The subdued rule is checked before any specified colour, so a subdued foreground never
		// becomes an rgba string.
		if (Color.GetColorUseRule() == ESlateColorStylingMode::UseColor_Foreground_Subdued)
		{
			return TEXT("subdued");
		}
		if (!Color.IsColorSpecified())
		{
			return FString();
		}
		const FSlateRGBA Rgba = Color.GetSpecifiedColor();
		// Alpha is clamped but not curve-encoded. For example, linear (0.5, 0.5, 0.5, 0.25) prints
		// as "rgba(188,188,188,0.250)".
		return FString::Printf(TEXT("rgba(%d,%d,%d,%.3f)"), ToScreen(Rgba.R), ToScreen(Rgba.G), ToScreen(Rgba.B), FMath::Clamp(Rgba.A, 0.0f, 1.0f));
	}

	/** The texts shown inside a button or a check box, joined by spaces. */
	FString LabelOf(const TSharedRef<SWidget>& Root)
	{
		// The widget's own readable text wins. Otherwise the text blocks found under it are
		// joined, so "Save" and "All" give "Save All", and no text blocks give an empty label.
		const FString Own = Root->GetReadableText();
		if (!Own.IsEmpty())
		{
			return Own;
		}
		TArray<FString> Parts;
		for (const TSharedRef<SWidget>& Widget : SlateTesting::FindAllWidgetsByType(Root, TextBlockType))
		{
			Parts.Add(Widget->GetReadableText());
		}
		return FString::Join(Parts, TEXT(" "));
	}

	/** The widget and all its ancestors are shown, up to the window. */
	bool IsShownIn(const TSharedRef<SWidget>& Widget, const SWindow& Window)
	{
		// Climbs parent links. Any hidden widget on the way fails, including a hidden window.
		// Running out of parents without meeting this window, as for a widget of another window,
		// also fails.
		for (TSharedPtr<SWidget> Current = Widget; Current.IsValid(); Current = Current->GetParentWidget())
		{
			if (!Current->GetVisibility().IsVisible())
			{
				return false;
			}
			if (Current.Get() == static_cast<const SWidget*>(&Window))
			{
				return true;
			}
		}
		return false;
	}

	TSharedPtr<FJsonObject> DescribeTextBox(const FText& Text, const FText& Hint, bool bPassword, bool bReadOnly)
	{
		const TSharedPtr<FJsonObject> Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("hint"), Shown(Hint.ToString()));
		Item->SetBoolField(TEXT("readOnly"), bReadOnly);
		// A password box tells only how long its content is: the page keeps what its user typed.
		if (bPassword)
		{
			Item->SetBoolField(TEXT("password"), true);
			// The length is counted in characters of the string. The password's content itself is
			// never written, and so never passes the filter.
			Item->SetNumberField(TEXT("length"), Text.ToString().Len());
		}
		else
		{
			Item->SetStringField(TEXT("text"), Shown(Text.ToString()));
		}
		return Item;
	}

	// Only whole JSON numbers from 1 to 2147483647 are accepted. So 3 reads as 3, while 0, −1,
	// 3.5, "3" and a missing field all fail, and 0 is never a usable id.
	bool ReadId(const FJsonObject& Input, const TCHAR* Field, int32& OutId)
	{
		const TSharedPtr<FJsonValue> Value = Input.TryGetField(Field);
		if (!Value.IsValid() || Value->Type != EJson::Number)
		{
			return false;
		}
		const double Number = Value->AsNumber();
		if (Number != std::floor(Number) || Number < 1.0 || Number > 2147483647.0)
		{
			return false;
		}
		OutId = static_cast<int32>(Number);
		return true;
	}
}

int32 FNativeWindowForms::IdOf(const TSharedRef<SWidget>& Widget)
{
	// Keyed by address, so a live widget keeps the same id across every serialization. A new
	// widget takes NextId, and that id is entered in both maps.
	if (const FEntry* Found = Ids.Find(&Widget.Get()))
	{
		return Found->Id;
	}
	const FEntry Entry{NextId++, Widget};
	Ids.Add(&Widget.Get(), Entry);
	Widgets.Add(Entry.Id, Widget);
	return Entry.Id;
}

TSharedPtr<SWidget> FNativeWindowForms::FindById(int32 Id) const
{
	const TWeakPtr<SWidget>* Found = Widgets.Find(Id);
	// The map holds weak pointers. A destroyed widget's id therefore finds nothing even before
	// ForgetDeadWidgets runs.
	return Found != nullptr ? Found->Pin() : nullptr;
}

void FNativeWindowForms::ForgetDeadWidgets()
{
	// A dead widget's address may be reused by a new one: its entry goes before any new id is given.
	TArray<const SWidget*> Dead;
	for (const auto& Pair : Ids)
	{
		if (!Pair.Value.Widget.IsValid())
		{
			// Keys are gathered and removed after the loop, because Ids is the map being iterated.
			Dead.Add(Pair.Key);
			Widgets.Remove(Pair.Value.Id);
		}
	}
	for (const SWidget* Widget : Dead)
	{
		Ids.Remove(Widget);
	}
}

void FNativeWindowForms::DescribeInto(const TSharedRef<SWidget>& Widget, TArray<TSharedPtr<FJsonValue>>& OutItems)
{
	using namespace NativeWindowForms;
	// A hidden widget drops out together with everything under it.
	if (!Widget->GetVisibility().IsVisible())
	{
		return;
	}
	const FName Type = Widget->GetType();
	TSharedPtr<FJsonObject> Item;
	if (Type == TextBlockType)
	{
		const TSharedRef<STextBlock> Text = StaticCastSharedRef<STextBlock>(Widget);
		Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("kind"), TEXT("text"));
		Item->SetStringField(TEXT("text"), Shown(Text->GetText().ToString()));
		Item->SetStringField(TEXT("color"), ColorOf(Text->GetColorAndOpacity()));
		const FSlateFontInfo Font = Text->GetFont();
		// Only the exact typeface names "Bold" and "Italic" count; any other name, such as
		// "BoldItalic", reports neither.
		Item->SetBoolField(TEXT("bold"), Font.TypefaceFontName == FName(TEXT("Bold")));
		Item->SetBoolField(TEXT("italic"), Font.TypefaceFontName == FName(TEXT("Italic")));
		Item->SetNumberField(TEXT("size"), Font.Size);
	}
	else if (Type == TextBoxType)
	{
		const TSharedRef<SEditableTextBox> Box = StaticCastSharedRef<SEditableTextBox>(Widget);
		Item = DescribeTextBox(Box->GetText(), Box->GetHintText(), Box->IsPassword(), Box->IsReadOnly());
		Item->SetStringField(TEXT("kind"), TEXT("textbox"));
	}
	else if (Type == MultiLineType)
	{
		const TSharedRef<SMultiLineEditableTextBox> Box = StaticCastSharedRef<SMultiLineEditableTextBox>(Widget);
		Item = DescribeTextBox(Box->GetText(), Box->GetHintText(), false, Box->IsReadOnly());
		Item->SetStringField(TEXT("kind"), TEXT("multiline"));
	}
	else if (Type == CheckBoxType)
	{
		Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("kind"), TEXT("checkbox"));
		Item->SetBoolField(TEXT("checked"), StaticCastSharedRef<SCheckBox>(Widget)->IsChecked());
		Item->SetStringField(TEXT("label"), Shown(LabelOf(Widget)));
	}
	else if (Type == ButtonType)
	{
		Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("kind"), TEXT("button"));
		Item->SetStringField(TEXT("label"), Shown(LabelOf(Widget)));
	}
	// Children of a described kind are not walked, so a button's inner text only feeds its label.
	TArray<TSharedRef<SWidget>> Children;
	if (!Item.IsValid())
	{
		Widget->GetChildWidgets(Children);
		// Other containers add no item of their own: their visible descendants are flattened into
		// the parent's list.
		if (Type != RowType)
		{
			for (const TSharedRef<SWidget>& Child : Children)
			{
				DescribeInto(Child, OutItems);
			}
			return;
		}
		// A row keeps its widgets side by side, as the window lays them out.
		TArray<TSharedPtr<FJsonValue>> RowItems;
		for (const TSharedRef<SWidget>& Child : Children)
		{
			DescribeInto(Child, RowItems);
		}
		// A row with no visible items is left out entirely rather than sent empty.
		if (RowItems.Num() == 0)
		{
			return;
		}
		Item = MakeShared<FJsonObject>();
		Item->SetStringField(TEXT("kind"), TEXT("row"));
		Item->SetArrayField(TEXT("items"), MoveTemp(RowItems));
	}
	// Every item gets an id and an enabled flag, rows and plain texts included, although only some
	// kinds accept input in Apply.
	Item->SetNumberField(TEXT("id"), IdOf(Widget));
	Item->SetBoolField(TEXT("enabled"), Widget->IsInteractable());
	OutItems.Add(MakeShared<FJsonValueObject>(Item));
}

FString FNativeWindowForms::Serialize()
{
	// This must run before any IdOf below, so that a new widget at a dead widget's address gets a
	// fresh id, not the old one.
	ForgetDeadWidgets();
	TArray<TSharedPtr<FJsonValue>> Windows;
	for (const TSharedRef<SWindow>& Window : NativeWindowForms::OpenWindows())
	{
		const TSharedPtr<FJsonObject> Form = MakeShared<FJsonObject>();
		// Windows draw ids from the same counter and maps as widgets, so a window id never equals
		// a widget id.
		Form->SetNumberField(TEXT("id"), IdOf(Window));
		Form->SetStringField(TEXT("title"), NativeWindowForms::Shown(Window->GetTitle().ToString()));
		Form->SetBoolField(TEXT("closable"), Window->HasCloseBox());
		TArray<TSharedPtr<FJsonValue>> Items;
		TArray<TSharedRef<SWidget>> Children;
		// The window itself is described only by this form object; its children are walked as
		// items.
		Window->GetChildWidgets(Children);
		for (const TSharedRef<SWidget>& Child : Children)
		{
			DescribeInto(Child, Items);
		}
		Form->SetArrayField(TEXT("items"), MoveTemp(Items));
		Windows.Add(MakeShared<FJsonValueObject>(Form));
	}
	FString Text;
	FJsonSerializer::Serialize(Windows, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Text;
}

bool FNativeWindowForms::Refresh()
{
	const FString Now = Serialize();
	// An unchanged form costs no new version. The empty-snapshot test makes the first call always
	// publish, whatever Content held.
	if (Now == Content && !Snapshot.IsEmpty())
	{
		return false;
	}
	Content = Now;
	++Version;
	// For example, with Version at 4 a change makes it 5 and gives {"version":5,"windows":[...]}.
	Snapshot = FString::Printf(TEXT("{\"version\":%lld,\"windows\":%s}"), static_cast<long long>(Version), *Content);
	return true;
}

bool FNativeWindowForms::Apply(const FJsonObject& Input, FString& OutError)
{
	using namespace NativeWindowForms;
	int32 WindowId = 0;
	const FString* ActionText = nullptr;
	// Both a valid window id and a string action are required before anything else is checked.
	if (!ReadId(Input, TEXT("window"), WindowId) || !Input.TryGetStringFieldRef(TEXT("action"), ActionText))
	{
		OutError = TEXT("an input is {window, action}");
		return false;
	}
	const FString Action = *ActionText;
	const TSharedPtr<SWidget> WindowWidget = FindById(WindowId);
	TSharedPtr<SWindow> Window;
	for (const TSharedRef<SWindow>& Open : OpenWindows())
	{
		// The id must belong to a window that is open right now. An unknown id, a widget's id or a
		// destroyed window's id leaves Window empty.
		if (static_cast<SWidget*>(&Open.Get()) == WindowWidget.Get())
		{
			Window = Open;
		}
	}
	if (!Window.IsValid())
	{
		OutError = TEXT("no such window");
		return false;
	}
	// Close needs no widget field. It only requests destruction, after which OpenWindows leaves
	// the window out.
	if (Action == TEXT("close"))
	{
		if (!Window->HasCloseBox())
		{
			OutError = TEXT("the window has no close button");
			return false;
		}
		Window->RequestDestroyWindow();
		return true;
	}

	int32 WidgetId = 0;
	const TSharedPtr<SWidget> Widget = ReadId(Input, TEXT("widget"), WidgetId) ? FindById(WidgetId) : nullptr;
	// The widget must still exist, must not be the window itself, and must be shown all the way up
	// to this window.
	if (!Widget.IsValid() || Widget == WindowWidget || !IsShownIn(Widget.ToSharedRef(), *Window))
	{
		OutError = TEXT("no such widget in the window");
		return false;
	}
	const FName Type = Widget->GetType();
	const TSharedPtr<FJsonValue> Value = Input.TryGetField(TEXT("value"));
	// A missing value reads as None, which only a click accepts; a click carrying any value fails
	// the fit check.
	const EJson ValueType = Value.IsValid() ? Value->Type : EJson::None;
	const bool bTextBox = Type == TextBoxType || Type == MultiLineType;
	bool bTaken = false;
	if (Action == TEXT("type") && bTextBox && ValueType == EJson::String)
	{
		const FText NewText = FText::FromString(Value->AsString());
		bTaken = Type == TextBoxType ? StaticCastSharedPtr<SEditableTextBox>(Widget)->SimulateTextEntry(NewText)
			: StaticCastSharedPtr<SMultiLineEditableTextBox>(Widget)->SimulateTextEntry(NewText);
	}
	else if (Action == TEXT("commit") && bTextBox && ValueType == EJson::String
		&& (Value->AsString() == TEXT("enter") || Value->AsString() == TEXT("focus")))
	{
		// Only "enter" and "focus" are accepted, mapping to OnEnter and OnUserMovedFocus.
		const ETextCommit::Type Commit = Value->AsString() == TEXT("enter") ? ETextCommit::OnEnter : ETextCommit::OnUserMovedFocus;
		bTaken = Type == TextBoxType ? StaticCastSharedPtr<SEditableTextBox>(Widget)->SimulateCommit(Commit)
			: StaticCastSharedPtr<SMultiLineEditableTextBox>(Widget)->SimulateCommit(Commit);
	}
	else if (Action == TEXT("toggle") && Type == CheckBoxType && ValueType == EJson::Boolean)
	{
		const TSharedPtr<SCheckBox> CheckBox = StaticCastSharedPtr<SCheckBox>(Widget);
		// The value is the wanted state. If the box is already in it, nothing is clicked and
		// success depends only on whether it is interactable. For example, a checked box with
		// value true and enabled returns true.
		bTaken = CheckBox->IsChecked() == Value->AsBool() ? Widget->IsInteractable() : CheckBox->SimulateClick();
	}
	else if (Action == TEXT("click") && Type == ButtonType && ValueType == EJson::None)
	{
		// A disabled button is never clicked; an enabled one succeeds only when its click reply is
		// handled.
		bTaken = Widget->IsInteractable() && StaticCastSharedPtr<SButton>(Widget)->SimulateClick().IsEventHandled();
	}
	else
	{
		OutError = TEXT("the action or its value does not fit the widget");
		return false;
	}
	if (!bTaken)
	{
		// The input fit the widget but was refused, so this error comes with false. On success
		// OutError is left as it was.
		OutError = TEXT("the widget takes no input now");
	}
	return bTaken;
}

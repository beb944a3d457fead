/*
 * Applies the set_slot_property and set_widget_property operations of a widget edit batch, each
 * taking a named widget and a JSON "properties" object. Slot keys go through a table of slot
 * classes, and each row picks a family of setters that parse the JSON value and write it through
 * the slot's own setters. Widget keys are matched to reflected properties and checked for
 * editability. Each accepted value is turned into property text and trial-imported on a scratch
 * copy. The accepted texts are then imported into the widget together and read back against what
 * each trial exported. An operation succeeds only when every key applied, and it marks the batch
 * changed when any key did.
 */
#include "Components/BorderSlot.h"
#include "Components/CanvasPanelSlot.h"
#include "Components/GridSlot.h"
#include "Components/HorizontalBoxSlot.h"
#include "Components/OverlaySlot.h"
#include "Components/VerticalBoxSlot.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/OutputDevice.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"
#include "Shell/SorvanixValueText.h"
#include "SorvanixWidgetEdit.h"
#include "SorvanixWidgetJson.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"
#include "WidgetBlueprint.h"
#include "WidgetBlueprintEditorUtils.h"

#include <cstring>
#include <new>

namespace
{
	using namespace SorvanixWidgetEdit;
	using SorvanixWidgetJson::GetObjectClassName;

	// Picks which family of setters a slot uses, chosen by the slot's row in SlotKinds.
	enum class ESlotKind : uint8
	{
		Canvas,
		HorizontalBox,
		VerticalBox,
		Grid,
		Overlay,
		Border,
		Other,
	};

	// One row for each supported slot class: how to get the class, its kind, and the key list
	// shown to the caller when a key fails.
	struct FSlotKindRow
	{
		UClass* (*StaticClassFn)();
		ESlotKind Kind;
		const TCHAR* ValidKeys;
	};

	// Rows are searched in order and the first one whose class the slot IsA wins, so a subclass of
	// a listed slot class is handled as that class.
	const FSlotKindRow SlotKinds[] = {
		{&UCanvasPanelSlot::StaticClass, ESlotKind::Canvas, TEXT("position, size, anchors, alignment, auto_size, z_order")},
		{&UHorizontalBoxSlot::StaticClass, ESlotKind::HorizontalBox, TEXT("padding, size_rule, fill, h_align, v_align")},
		{&UVerticalBoxSlot::StaticClass, ESlotKind::VerticalBox, TEXT("padding, size_rule, fill, h_align, v_align")},
		{&UGridSlot::StaticClass, ESlotKind::Grid, TEXT("row, column, row_span, column_span")},
		{&UOverlaySlot::StaticClass, ESlotKind::Overlay, TEXT("padding, h_align, v_align")},
		{&UBorderSlot::StaticClass, ESlotKind::Border, TEXT("padding, h_align, v_align")},
	};

	// Reported as the valid keys for a slot whose class has no row.
	const TCHAR* const NoLayoutKeys = TEXT("(this slot type exposes no editable layout properties)");

	// Returns null when the slot is an instance of none of the listed classes.
	const FSlotKindRow* FindSlotKind(const UPanelSlot* Slot)
	{
		for (const FSlotKindRow& Row : SlotKinds)
		{
			if (Slot->IsA(Row.StaticClassFn()))
			{
				return &Row;
			}
		}
		return nullptr;
	}

	/** A number as the one number reader reads it (a number or a number's text, finite); false for anything else. */
	bool ReadFiniteNumber(const TSharedPtr<FJsonValue>& Value, double& Out)
	{
		FString Ignored;
		// The bounds are plus and minus FloatLimit; the error text is dropped, because each caller
		// writes its own message.
		return SorvanixToolArgs::ReadNumberValue(Value, FString(), -SorvanixToolArgs::FloatLimit, SorvanixToolArgs::FloatLimit, Out, Ignored);
	}

	/** A whole number cut toward zero; false for what is no finite number, or outside [Min, Max]. */
	bool ReadWholeNumber(const TSharedPtr<FJsonValue>& Value, int64 Min, int64 Max, int32& Out)
	{
		double Number = 0.0;
		if (!ReadFiniteNumber(Value, Number))
		{
			return false;
		}
		// Cuts toward zero: 3.7 gives 3, -3.7 gives -3, and -0.5 gives 0, which a minimum of 0
		// accepts.
		const double Cut = Number < 0 ? FMath::CeilToDouble(Number) : FMath::FloorToDouble(Number);
		// The range is checked on the cut value before the cast, so with the int32 bounds the
		// callers pass, the cast cannot overflow.
		if (Cut < (double)Min || Cut > (double)Max)
		{
			return false;
		}
		Out = (int32)Cut;
		return true;
	}

	bool ReadFloat(const TSharedPtr<FJsonValue>& Value, float& Out)
	{
		double Number = 0.0;
		if (!ReadFiniteNumber(Value, Number))
		{
			return false;
		}
		Out = (float)Number;
		return true;
	}

	// Handles the keys shared by every padded slot. bOutKnown tells the caller whether Key was one
	// of them, so a false return means either a refused value (known) or a key this family lacks
	// (unknown).
	bool ApplyPaddedKey(TPaddedSlot<UPanelSlot>* Slot, const FString& Key, const TSharedPtr<FJsonValue>& Value, FString& OutError, bool& bOutKnown)
	{
		bOutKnown = true;
		if (Key.Equals(TEXT("padding"), ESearchCase::IgnoreCase))
		{
			// The order is left, top, right, bottom, as FMargin takes them: [4,8,4,8] gives 4 on
			// the sides and 8 above and below.
			double Margin[4];
			if (!ParseVector4Array(Value, Margin))
			{
				OutError = TEXT("'padding' must be [l,t,r,b]");
				return false;
			}
			Slot->SetPadding(FMargin((float)Margin[0], (float)Margin[1], (float)Margin[2], (float)Margin[3]));
			return true;
		}
		if (Key.Equals(TEXT("h_align"), ESearchCase::IgnoreCase))
		{
			bool bFound = false;
			// A missing value parses as empty text, which matches no word and is refused.
			const EHorizontalAlignment Alignment = ParseHorizontalAlignment(Value.IsValid() ? Value->AsString() : FString(), bFound);
			if (!bFound)
			{
				OutError = TEXT("'h_align' must be Left|Center|Right|Fill");
				return false;
			}
			Slot->SetHorizontalAlignment(Alignment);
			return true;
		}
		if (Key.Equals(TEXT("v_align"), ESearchCase::IgnoreCase))
		{
			bool bFound = false;
			const EVerticalAlignment Alignment = ParseVerticalAlignment(Value.IsValid() ? Value->AsString() : FString(), bFound);
			if (!bFound)
			{
				OutError = TEXT("'v_align' must be Top|Center|Bottom|Fill");
				return false;
			}
			Slot->SetVerticalAlignment(Alignment);
			return true;
		}
		bOutKnown = false;
		return false;
	}

	// Shared by horizontal and vertical box slots, which expose the same size and padding setters.
	// Keys it does not own fall through to ApplyPaddedKey, which sets bOutKnown again.
	template <typename TBoxSlot>
	bool ApplyBoxKey(TBoxSlot* Slot, const FString& Key, const TSharedPtr<FJsonValue>& Value, FString& OutError, bool& bOutKnown)
	{
		bOutKnown = true;
		if (Key.Equals(TEXT("size_rule"), ESearchCase::IgnoreCase))
		{
			// Starts from the current size, so setting the rule keeps the fill value, and setting
			// fill keeps the rule.
			FSlateChildSize Size = Slot->GetSize();
			// Only the text fill (case ignored) selects Fill; any other value, including a missing
			// one, selects Automatic rather than failing.
			Size.SizeRule = Value.IsValid() && Value->AsString().Equals(TEXT("fill"), ESearchCase::IgnoreCase) ? ESlateSizeRule::Fill : ESlateSizeRule::Automatic;
			Slot->SetSize(Size);
			return true;
		}
		if (Key.Equals(TEXT("fill"), ESearchCase::IgnoreCase))
		{
			FSlateChildSize Size = Slot->GetSize();
			// The value is read straight into Size.Value, but a refused value such as -1 returns
			// before SetSize, so the slot is untouched.
			if (!ReadFloat(Value, Size.Value) || Size.Value < 0.0f)
			{
				OutError = TEXT("'fill' must be a finite number of 0 or more");
				return false;
			}
			Slot->SetSize(Size);
			return true;
		}
		return ApplyPaddedKey(Slot, Key, Value, OutError, bOutKnown);
	}

	// position, size and alignment share one parse and differ only in their setter and their
	// message.
	bool ApplyCanvasKey(UCanvasPanelSlot* Slot, const FString& Key, const TSharedPtr<FJsonValue>& Value, FString& OutError, bool& bOutKnown)
	{
		bOutKnown = true;
		double X = 0.0;
		double Y = 0.0;
		if (Key.Equals(TEXT("position"), ESearchCase::IgnoreCase) || Key.Equals(TEXT("size"), ESearchCase::IgnoreCase) || Key.Equals(TEXT("alignment"), ESearchCase::IgnoreCase))
		{
			// Lowered once so the setter and the message can be picked by exact comparison,
			// whatever case the caller used.
			const FString Lower = Key.ToLower();
			if (!ParseVector2DArray(Value, X, Y))
			{
				OutError = Lower == TEXT("size") ? TEXT("'size' must be [w,h]") : FString::Printf(TEXT("'%s' must be [x,y]"), *Lower);
				return false;
			}
			const FVector2D Vector(X, Y);
			Lower == TEXT("position") ? Slot->SetPosition(Vector) : Lower == TEXT("size") ? Slot->SetSize(Vector) : Slot->SetAlignment(Vector);
			return true;
		}
		if (Key.Equals(TEXT("anchors"), ESearchCase::IgnoreCase))
		{
			double Anchors[4];
			if (!ParseVector4Array(Value, Anchors))
			{
				OutError = TEXT("'anchors' must be [minX,minY,maxX,maxY]");
				return false;
			}
			Slot->SetAnchors(FAnchors((float)Anchors[0], (float)Anchors[1], (float)Anchors[2], (float)Anchors[3]));
			return true;
		}
		if (Key.Equals(TEXT("auto_size"), ESearchCase::IgnoreCase))
		{
			// A missing value turns auto size off rather than failing.
			Slot->SetAutoSize(Value.IsValid() && Value->AsBool());
			return true;
		}
		if (Key.Equals(TEXT("z_order"), ESearchCase::IgnoreCase))
		{
			int32 ZOrder = 0;
			// The full int32 range is allowed, so negative z orders are kept.
			if (!ReadWholeNumber(Value, MIN_int32, MAX_int32, ZOrder))
			{
				OutError = TEXT("'z_order' must be a finite number within the 32-bit range");
				return false;
			}
			Slot->SetZOrder(ZOrder);
			return true;
		}
		bOutKnown = false;
		return false;
	}

	// Grid keys are driven by a table: each entry names its setter and its lowest allowed whole
	// value.
	bool ApplyGridKey(UGridSlot* Slot, const FString& Key, const TSharedPtr<FJsonValue>& Value, FString& OutError, bool& bOutKnown)
	{
		struct FGridKey
		{
			const TCHAR* Name;
			int32 Min;
			void (UGridSlot::*Set)(int32);
		};
		// Rows and columns start at 0; a span must cover at least one cell, so row_span 0 is
		// refused.
		static const FGridKey Keys[] = {
			{TEXT("row"), 0, &UGridSlot::SetRow},
			{TEXT("column"), 0, &UGridSlot::SetColumn},
			{TEXT("row_span"), 1, &UGridSlot::SetRowSpan},
			{TEXT("column_span"), 1, &UGridSlot::SetColumnSpan},
		};
		for (const FGridKey& Entry : Keys)
		{
			if (Key.Equals(Entry.Name, ESearchCase::IgnoreCase))
			{
				bOutKnown = true;
				int32 Number = 0;
				if (!ReadWholeNumber(Value, Entry.Min, MAX_int32, Number))
				{
					OutError = FString::Printf(TEXT("'%s' must be a finite whole number of %d or more"), Entry.Name, Entry.Min);
					return false;
				}
				(Slot->*Entry.Set)(Number);
				return true;
			}
		}
		bOutKnown = false;
		return false;
	}

	/** Finds the named widget, or fails the record; then the "properties" object, or fails the record. */
	UWidget* FindTargetWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record, FString& OutName)
	{
		// A missing or non-text name stays empty, which FindWidget answers with null, so it fails
		// as not found with an empty name in the message.
		Op.TryGetStringField(TEXT("name"), OutName);
		UWidget* Widget = Batch.Names.FindWidget(Batch.Blueprint, OutName);
		if (Widget == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("WIDGET_NOT_FOUND"), FString::Printf(TEXT("widget '%s' not found"), *OutName));
		}
		return Widget;
	}

	const TSharedPtr<FJsonObject>* FindProperties(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record)
	{
		const TSharedPtr<FJsonObject>* Properties = nullptr;
		// Fails when the field is absent, is not an object, or holds an invalid pointer.
		if (!Op.TryGetObjectField(TEXT("properties"), Properties) || Properties == nullptr || !Properties->IsValid())
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("MISSING_FIELD"), TEXT("'properties' object is required"));
			return nullptr;
		}
		return Properties;
	}

	/**
	 * Why a widget property may not be written from a request, or empty when it may: only editable
	 * values (not read-only, transient or deprecated), and never the widget's own slot.
	 */
	FString WhyNotWritable(const FProperty* Property)
	{
		// Checked first, so the slot always reports the parent reason, whatever its flags.
		if (Property->GetFName() == FName(TEXT("Slot")))
		{
			return TEXT("the slot is set by the widget's parent");
		}
		// Without CPF_Edit the property is not editable; CPF_EditConst makes it read-only in the
		// editor.
		if (!Property->HasAnyPropertyFlags(CPF_Edit) || Property->HasAnyPropertyFlags(CPF_EditConst))
		{
			return TEXT("read-only");
		}
		if (Property->HasAnyPropertyFlags(CPF_Transient))
		{
			return TEXT("transient");
		}
		if (Property->HasAnyPropertyFlags(CPF_Deprecated))
		{
			return TEXT("deprecated");
		}
		return FString();
	}

	/** The text form of a linear colour, with every digit a float needs to read back the same (six decimals would lose 1e-07). */
	FString LinearColourText(const FLinearColor& Colour)
	{
		// %.9g gives nine significant digits, enough for a float to read back unchanged.
		return FString::Printf(TEXT("(R=%.9g,G=%.9g,B=%.9g,A=%.9g)"), Colour.R, Colour.G, Colour.B, Colour.A);
	}

	/**
	 * A colour property (a linear colour, or a Slate colour such as a text block's ColorAndOpacity)
	 * from what an agent sends: [r,g,b(,a)], {"r","g","b"(,"a")} or text. A Slate colour given as a
	 * linear colour's text "(R=..,G=..,B=..,A=..)" is the colour given outright. False when the
	 * property is no colour; OutError set when the value is refused.
	 */
	bool ColourToPropertyText(const FProperty* Property, const FString& Key, const TSharedPtr<FJsonValue>& Value, FString& OutText, FString& OutError)
	{
		const FStructProperty* Struct = CastField<FStructProperty>(Property);
		// Only these two struct types count as colours; anything else returns false, so the caller
		// handles the value as generic text.
		const bool bSlate = Struct && Struct->Struct == TBaseStructure<FSlateColor>::Get();
		if (!Struct || (!bSlate && Struct->Struct != TBaseStructure<FLinearColor>::Get()))
		{
			return false;
		}
		FString Given;
		if (Value.IsValid() && Value->Type == EJson::String)
		{
			// Text is passed on as given, only trimmed; the Slate wrapping below is the only other
			// change it may get.
			Given = Value->AsString().TrimStartAndEnd();
		}
		else
		{
			FLinearColor Colour;
			if (!SorvanixToolArgs::ReadColourValue(Value, Key, Colour, OutError))
			{
				// Returns true with OutError set: the property was a colour, but the value was
				// refused.
				return true;
			}
			Given = LinearColourText(Colour);
		}
		const bool bLinearText = Given.StartsWith(TEXT("(R="), ESearchCase::IgnoreCase);
		// A Slate colour given as linear colour text is wrapped as a specified colour:
		// (R=1,G=0,B=0,A=1) becomes
		// (SpecifiedColor=(R=1,G=0,B=0,A=1),ColorUseRule=UseColor_Specified). Other Slate text,
		// and every linear colour, is kept as given.
		OutText = bSlate && bLinearText ? FString::Printf(TEXT("(SpecifiedColor=%s,ColorUseRule=UseColor_Specified)"), *Given) : Given;
		return true;
	}

	/**
	 * The value's property text, or an empty reason; a number that is not finite, or that lies
	 * outside the range of a numeric property, is refused rather than cut.
	 */
	FString ValueToPropertyText(const FProperty* Property, const FString& Key, const TSharedPtr<FJsonValue>& Value, FString& OutText)
	{
		FString Error;
		// Colours are settled here in full: a true return ends the checks, with an empty Error
		// when the text is ready.
		if (ColourToPropertyText(Property, Key, Value, OutText, Error))
		{
			return Error;
		}
		// Checking the value against the numeric property's type is left to
		// CheckNumberForProperty.
		if (!SorvanixToolArgs::CheckNumberForProperty(Property, Value, Key, Error))
		{
			return Error;
		}
		double Number = 0.0;
		// A JSON number that is not finite is refused here as well.
		if (Value.IsValid() && Value->Type == EJson::Number && Value->TryGetNumber(Number) && !FMath::IsFinite(Number))
		{
			return TEXT("not a finite number");
		}
		// Any other value is passed on as the JSON value's own text, and the trial import judges
		// it.
		OutText = Value.IsValid() ? Value->AsString() : FString();
		return FString();
	}

	/** Collects whether a text import reported an error. */
	class FImportErrorCatcher : public FOutputDevice
	{
	public:
		bool bFailed = false;
		virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			(void)V;
			(void)Category;
			// Lower verbosity values are more severe, so this catches Fatal, Error and Warning and
			// ignores Display, Log and anything quieter.
			bFailed |= Verbosity <= ELogVerbosity::Warning;
		}
	};

	/**
	 * The text the property would hold after importing Text, tried on a copy of its current value so the
	 * widget is untouched (a text naming some members keeps the others, as the import into the widget
	 * does); empty reason when it imports cleanly and leaves only finite numbers.
	 */
	FString TryImportText(const FProperty* Property, UObject* Owner, const FString& Text, FString& OutExpected)
	{
		// At least one byte, and an alignment of at least 16, so the aligned operator new always
		// gets a nonzero size.
		const SIZE_T Size = (SIZE_T)FMath::Max(Property->GetSize(), 1);
		const std::align_val_t Alignment = std::align_val_t(FMath::Max(Property->GetMinAlignment(), 16));
		void* Scratch = ::operator new(Size, Alignment);
		// Zeroed before InitializeValue, so any bytes the initializer leaves alone hold zero.
		std::memset(Scratch, 0, Size);
		Property->InitializeValue(Scratch);
		// Starts from the widget's current value, so text that sets one member of a struct keeps
		// the others, as the real import does.
		Property->CopyCompleteValue(Scratch, Property->ContainerPtrToValuePtr<void>(Owner));
		FImportErrorCatcher Errors;
		// Errors go to the catcher. Rest points just past what was read, or is null when reading
		// failed.
		const TCHAR* Rest = Property->ImportText_Direct(*Text, Scratch, Owner, PPF_None, &Errors);
		FString Reason;
		// Any text left over after the value, other than whitespace, counts as a failure.
		if (Rest == nullptr || Errors.bFailed || !FString(Rest).TrimStartAndEnd().IsEmpty())
		{
			Reason = FString::Printf(TEXT("value '%s' could not be imported"), *SorvanixUtils::EscapeControlCharacters(Text));
		}
		else if (!SorvanixToolArgs::IsValueFinite(Property, Scratch))
		{
			Reason = FString::Printf(TEXT("value '%s' holds a number that is not finite"), *SorvanixUtils::EscapeControlCharacters(Text));
		}
		else
		{
			// Reached only on a clean import. The merged-elements check gives the reason (empty
			// when there is none), and the exported scratch value becomes the text
			// SetWidgetProperty expects to read back.
			Reason = SorvanixValueText::FindMergedElements(Property, Text, Scratch);
			OutExpected = SorvanixValueText::ExportValue(Property, Scratch, Owner);
		}
		// Runs on every path: the value's own resources are released first, then the memory is
		// freed with the same alignment it was taken with.
		Property->DestroyValue(Scratch);
		::operator delete(Scratch, Alignment);
		return Reason;
	}
}

namespace SorvanixWidgetEdit
{
	// Reads the first two elements as finite numbers. Extra elements are ignored; a non-array, or
	// one with fewer than two elements, fails.
	bool ParseVector2DArray(const TSharedPtr<FJsonValue>& Value, double& OutX, double& OutY)
	{
		double Values[4];
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		if (!Value.IsValid() || !Value->TryGetArray(Array) || Array->Num() < 2)
		{
			return false;
		}
		for (int32 Index = 0; Index < 2; ++Index)
		{
			if (!ReadFiniteNumber((*Array)[Index], Values[Index]))
			{
				return false;
			}
		}
		OutX = Values[0];
		OutY = Values[1];
		return true;
	}

	// Same rule with four elements; on failure OutValues may already hold the elements read before
	// the bad one.
	bool ParseVector4Array(const TSharedPtr<FJsonValue>& Value, double OutValues[4])
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		if (!Value.IsValid() || !Value->TryGetArray(Array) || Array->Num() < 4)
		{
			return false;
		}
		for (int32 Index = 0; Index < 4; ++Index)
		{
			if (!ReadFiniteNumber((*Array)[Index], OutValues[Index]))
			{
				return false;
			}
		}
		return true;
	}

	EHorizontalAlignment ParseHorizontalAlignment(const FString& Text, bool& bOutFound)
	{
		// The word order matches the enum's order (HAlign_Fill, HAlign_Left, HAlign_Center,
		// HAlign_Right), so the index is the value: center gives 2. The text is lowered first, so
		// case is ignored.
		static const TCHAR* const Words[] = {TEXT("fill"), TEXT("left"), TEXT("center"), TEXT("right")};
		const FString Lower = Text.ToLower();
		for (int32 Index = 0; Index < 4; ++Index)
		{
			if (Lower.Equals(Words[Index], ESearchCase::CaseSensitive))
			{
				bOutFound = true;
				return (EHorizontalAlignment)Index;
			}
		}
		bOutFound = false;
		return HAlign_Fill;
	}

	EVerticalAlignment ParseVerticalAlignment(const FString& Text, bool& bOutFound)
	{
		// Same rule for vertical alignment: fill, top, center and bottom are VAlign values 0 to 3.
		static const TCHAR* const Words[] = {TEXT("fill"), TEXT("top"), TEXT("center"), TEXT("bottom")};
		const FString Lower = Text.ToLower();
		for (int32 Index = 0; Index < 4; ++Index)
		{
			if (Lower.Equals(Words[Index], ESearchCase::CaseSensitive))
			{
				bOutFound = true;
				return (EVerticalAlignment)Index;
			}
		}
		bOutFound = false;
		return VAlign_Fill;
	}

	// OutValidKeys is set on every path, so the caller can list the valid keys for any failure.
	bool ApplySlotProperty(UPanelSlot* Slot, const FString& Key, const TSharedPtr<FJsonValue>& Value, FString& OutError, FString& OutValidKeys)
	{
		const FSlotKindRow* Row = FindSlotKind(Slot);
		OutValidKeys = Row ? Row->ValidKeys : NoLayoutKeys;
		if (Row == nullptr)
		{
			OutError = FString::Printf(TEXT("slot type '%s' has no settable layout properties"), *GetObjectClassName(Slot));
			return false;
		}
		bool bKnown = false;
		bool bApplied = false;
		// The row fixes the class, so each CastChecked matches; Border is the only listed kind
		// that reaches default.
		switch (Row->Kind)
		{
		case ESlotKind::Canvas:
			bApplied = ApplyCanvasKey(CastChecked<UCanvasPanelSlot>(Slot), Key, Value, OutError, bKnown);
			break;
		case ESlotKind::HorizontalBox:
			bApplied = ApplyBoxKey(CastChecked<UHorizontalBoxSlot>(Slot), Key, Value, OutError, bKnown);
			break;
		case ESlotKind::VerticalBox:
			bApplied = ApplyBoxKey(CastChecked<UVerticalBoxSlot>(Slot), Key, Value, OutError, bKnown);
			break;
		case ESlotKind::Grid:
			bApplied = ApplyGridKey(CastChecked<UGridSlot>(Slot), Key, Value, OutError, bKnown);
			break;
		case ESlotKind::Overlay:
			bApplied = ApplyPaddedKey(CastChecked<UOverlaySlot>(Slot), Key, Value, OutError, bKnown);
			break;
		default:
			bApplied = ApplyPaddedKey(CastChecked<UBorderSlot>(Slot), Key, Value, OutError, bKnown);
			break;
		}
		// An unknown key's error replaces whatever the setter family left, which for an unknown
		// key is nothing.
		if (!bKnown)
		{
			OutError = FString::Printf(TEXT("unknown slot property '%s'"), *Key);
		}
		return bApplied;
	}

	// Tries every key even after one fails, so a request can apply some keys and still fail; keys
	// already applied stay applied.
	void SetSlotProperty(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record)
	{
		FString Name;
		UWidget* Widget = FindTargetWidget(Batch, Op, Record, Name);
		if (Widget == nullptr)
		{
			return;
		}
		// A widget with no parent panel, such as the root, has no slot to set.
		if (Widget->Slot == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("NO_SLOT"), FString::Printf(TEXT("widget '%s' has no slot (not parented)"), *Name));
			return;
		}
		const TSharedPtr<FJsonObject>* Properties = FindProperties(Batch, Op, Record);
		if (Properties == nullptr)
		{
			return;
		}
		UPanelSlot* Slot = Widget->Slot;
		// Recorded for undo once, before any key writes to the slot.
		Slot->Modify();
		TArray<FString> Failures;
		FString ValidKeys = FindSlotKind(Slot) ? FindSlotKind(Slot)->ValidKeys : NoLayoutKeys;
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Properties)->Values)
		{
			FString Error;
			if (!ApplySlotProperty(Slot, Entry.Key, Entry.Value, Error, ValidKeys))
			{
				Failures.Add(FString::Printf(TEXT("%s (%s)"), *Entry.Key, *Error));
			}
			else
			{
				Batch.bChangedAnything = true;
			}
		}
		if (Failures.Num() == 0)
		{
			MarkWidgetOpSucceeded(Record, Batch.Succeeded);
			return;
		}
		// Names each failing key with its reason, then the slot class and its valid keys, for
		// example "failed: fill (...). Valid properties for ...".
		MarkWidgetOpFailed(Record, Batch.Failed, TEXT("INVALID_SLOT_PROPERTY"),
			FString::Printf(TEXT("failed: %s. Valid properties for %s: %s"), *FString::Join(Failures, TEXT("; ")), *GetObjectClassName(Slot), *ValidKeys));
	}

	// Works in three stages: each key is checked and trial-imported on its own, the accepted texts
	// are imported together, and each is read back against the text its trial produced.
	void SetWidgetProperty(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record)
	{
		FString Name;
		UWidget* Widget = FindTargetWidget(Batch, Op, Record, Name);
		if (Widget == nullptr)
		{
			return;
		}
		const TSharedPtr<FJsonObject>* Properties = FindProperties(Batch, Op, Record);
		if (Properties == nullptr)
		{
			return;
		}
		Widget->Modify();
		TMap<FName, FString> Texts;
		TMap<FName, FString> RequestKeyOf;
		TMap<FName, FString> ExpectedOf;
		TArray<FString> Unmatched;
		TArray<FString> Refused;
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Properties)->Values)
		{
			// Each key is matched against the reflected property names of the widget's class, and
			// FName matching ignores letter case. An unknown key does not stop the others.
			const FProperty* Property = Widget->GetClass()->FindPropertyByName(FName(*Entry.Key));
			if (Property == nullptr)
			{
				Unmatched.Add(Entry.Key);
				continue;
			}
			FString Text;
			FString Expected;
			// The checks run in order and stop at the first reason: writability, then value
			// conversion, then the trial import.
			FString Why = WhyNotWritable(Property);
			if (Why.IsEmpty())
			{
				Why = ValueToPropertyText(Property, Entry.Key, Entry.Value, Text);
			}
			if (Why.IsEmpty())
			{
				Why = TryImportText(Property, Widget, Text, Expected);
			}
			if (!Why.IsEmpty())
			{
				Refused.Add(FString::Printf(TEXT("%s (%s)"), *Entry.Key, *Why));
			}
			else
			{
				// Keyed by property name, so a second key naming the same property (differing only
				// in case) replaces the first key's text.
				Texts.Add(Property->GetFName(), Text);
				RequestKeyOf.Add(Property->GetFName(), Entry.Key);
				ExpectedOf.Add(Property->GetFName(), Expected);
			}
		}
		// The import itself reports nothing: each value is read back, and one that does not hold what
		// the text says is reported with its key and never counted as applied.
		FWidgetBlueprintEditorUtils::ImportPropertiesFromText(Widget, Texts);
		int32 Applied = 0;
		for (const TPair<FName, FString>& Entry : Texts)
		{
			const FProperty* Property = Widget->GetClass()->FindPropertyByName(Entry.Key);
			const FString Actual = SorvanixValueText::ExportValue(Property, Property->ContainerPtrToValuePtr<void>(Widget), Widget);
			// Compared case-sensitively with the trial's export; a mismatch means the real import
			// did not leave what the trial left.
			if (Actual.Equals(ExpectedOf.FindRef(Entry.Key), ESearchCase::CaseSensitive))
			{
				++Applied;
			}
			else
			{
				Refused.Add(FString::Printf(TEXT("%s (value '%s' could not be imported)"), *RequestKeyOf.FindRef(Entry.Key), *Entry.Value));
			}
		}
		if (Applied > 0)
		{
			// Called once, after all imports, so the new values reach the widget's Slate
			// counterpart.
			Widget->SynchronizeProperties();
			Batch.bChangedAnything = true;
		}
		// Unknown keys take precedence over refused values in the failure code, and the count of
		// applied keys is reported either way.
		if (Unmatched.Num() > 0)
		{
			// Values refused alongside the unknown keys are named too.
			const FString RefusedText = Refused.Num() > 0 ? FString::Printf(TEXT("; not applied: %s"), *FString::Join(Refused, TEXT("; "))) : FString();
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("UNKNOWN_PROPERTY"),
				FString::Printf(TEXT("unknown propert%s on %s: %s%s (applied %d valid)"), Unmatched.Num() == 1 ? TEXT("y") : TEXT("ies"),
					*GetObjectClassName(Widget), *FString::Join(Unmatched, TEXT(", ")), *RefusedText, Applied));
			return;
		}
		if (Refused.Num() > 0)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("INVALID_PROPERTY_VALUE"),
				FString::Printf(TEXT("not applied on %s: %s (applied %d valid)"), *GetObjectClassName(Widget), *FString::Join(Refused, TEXT("; ")), Applied));
			return;
		}
		MarkWidgetOpSucceeded(Record, Batch.Succeeded);
	}
}

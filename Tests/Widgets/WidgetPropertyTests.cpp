/*
 * Tests the set_slot_property and set_widget_property operations of an edit_widget request, each
 * case against a newly built layout. A case builds a Widget Blueprint with MakeLayout, sends one
 * request through Edit, and checks the per-operation result record (success, error_code, message).
 * It then reads the widget or its slot back to confirm what was written. SlotText turns a slot's
 * editable properties into "Name=Value;" text so a case can match just a fragment. The last tests
 * cover text colour import, that a property-only batch keeps the generated class up to date and
 * unchanged, and that a partly applied operation is saved to disk.
 */
#include "Blueprint/WidgetTree.h"
#include "Components/CanvasPanelSlot.h"
#include "Components/GridSlot.h"
#include "Components/TextBlock.h"
#include "Components/VerticalBoxSlot.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "Templates/Casts.h"
#include "WidgetBlueprint.h"
#include "WidgetTestWorld.h"

#include <gtest/gtest.h>

using namespace WidgetTest;

namespace
{
	/** Canvas "Root" holding "Label" (text) and "Column" (vertical box) holding "Item" (text) and "Grid" holding "Cell", "Named" (a named slot) holding "Inner". */
	UWidgetBlueprint* MakeLayout()
	{
		// The Blueprint starts with no root widget. The first add_widget, which names no parent,
		// gives "Root", and a later test expects Root to have no slot.
		UWidgetBlueprint* Blueprint = MakeWidgetBlueprint(TEXT("WBP_Props"), TEXT("none"));
		// EditOk fails the test unless all eight operations succeed. Each parent comes before the
		// widgets that name it. Inner, under a named slot, is the widget whose slot reads as a
		// plain PanelSlot in the SlotOutsideTheTable case.
		EditOk(Blueprint, TEXT(R"([{"action":"add_widget","class":"CanvasPanel","name":"Root"},
			{"action":"add_widget","class":"TextBlock","name":"Label","parent":"Root"},
			{"action":"add_widget","class":"VerticalBox","name":"Column","parent":"Root"},
			{"action":"add_widget","class":"TextBlock","name":"Item","parent":"Column"},
			{"action":"add_widget","class":"GridPanel","name":"Grid","parent":"Root"},
			{"action":"add_widget","class":"TextBlock","name":"Cell","parent":"Grid"},
			{"action":"add_widget","class":"NamedSlot","name":"Named","parent":"Root"},
			{"action":"add_widget","class":"TextBlock","name":"Inner","parent":"Named"}])"));
		return Blueprint;
	}

	// Walks the slot class's PropertyLink chain, which includes inherited properties, and keeps
	// only properties flagged CPF_Edit. Expected fragments such as "Row=2;RowSpan=2;Column=3;"
	// therefore depend on the chain's order. The widget must exist and have a slot, because the
	// result of FindWidget is dereferenced without a check.
	FString SlotText(const UWidgetBlueprint* Blueprint, const TCHAR* Name)
	{
		FString Out;
		const UPanelSlot* Slot = FindWidget(Blueprint, Name)->Slot;
		for (FProperty* Property = Slot->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			if (Property->HasAnyPropertyFlags(CPF_Edit))
			{
				FString Value;
				// Index 0 reads the first element of each property. The slot serves as both the
				// container and the owner object, and PPF_None gives the plain text form, so a
				// float exports as "120.000000".
				Property->ExportText_InContainer(0, Value, Slot, Slot, nullptr, PPF_None);
				Out += Property->GetName() + TEXT("=") + Value + TEXT(";");
			}
		}
		return Out;
	}
}

// One set_slot_property case: the widget to target, the raw JSON for "properties", the expected
// failure message, and one fragment the slot's text must contain afterwards.
struct FSlotCase
{
	// Becomes the generated test name through the naming lambda, so each label must be unique and
	// usable as an identifier.
	const char* Label;
	const TCHAR* Widget;
	// Inserted verbatim as the "properties" value, so it must be JSON text. "{}" and malformed
	// values are both exercised.
	const TCHAR* Properties;
	/** null when the operation succeeds, else the expected message. */
	const TCHAR* FailureMessage;
	/** One property text the slot must hold afterwards ("ZOrder=2"), or null. */
	const TCHAR* SlotHolds;
};

class SlotProperties : public ::testing::TestWithParam<FSlotCase>
{
};

TEST_P(SlotProperties, ApplyTheKeysThatFit)
{
	const FSlotCase& Case = GetParam();
	UWidgetBlueprint* Blueprint = MakeLayout();
	// Sends a single operation, so Result(Reply) with its default index 0 is that operation's
	// record.
	const FReply Reply = Edit(Blueprint, FString::Printf(TEXT(R"([{"action":"set_slot_property","name":"%s","properties":%s}])"), Case.Widget, Case.Properties));
	const TSharedPtr<FJsonObject> Record = Result(Reply);
	// Success must be false exactly when a failure message is expected. The full reply body is
	// printed on a mismatch.
	EXPECT_EQ(Record->GetBoolField(TEXT("success")), Case.FailureMessage == nullptr) << TCHAR_TO_UTF8(*Reply.Body);
	if (Case.FailureMessage)
	{
		// The whole message must match, including the trailing list of valid property names for
		// the slot class.
		EXPECT_TEXT_EQ(Text(Record, TEXT("message")), Case.FailureMessage);
	}
	if (Case.SlotHolds)
	{
		// A case-sensitive substring test. The trailing ";" in fragments such as "ZOrder=2;" stops
		// "ZOrder=20" from passing.
		EXPECT_TRUE(SlotText(Blueprint, Case.Widget).Contains(Case.SlotHolds, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*SlotText(Blueprint, Case.Widget));
	}
}

// The expected texts show the rules: size fills the Right and Bottom offsets (240,40); good keys
// still apply beside a failing one (Left=5, Top=6); extra array items are ignored while short,
// non-finite, word or null parts fail. z_order 2.9 and -2.9 both cut toward zero, and 1e12 or true
// leave ZOrder at 0. "FILL" and "RIGHT" match in any case but "centre" does not. Fill 3 survives a
// switch to Auto, and "{}" keeps the default offsets 100 by 30.
INSTANTIATE_TEST_SUITE_P(Cases, SlotProperties,
	::testing::Values(
		FSlotCase{"CanvasPositionAndSize", TEXT("Label"), TEXT(R"({"position":[120,60],"size":[240,40]})"), nullptr,
			TEXT("LayoutData=(Offsets=(Left=120.000000,Top=60.000000,Right=240.000000,Bottom=40.000000)")},
		FSlotCase{"OneGoodOneBad", TEXT("Label"), TEXT(R"({"position":[5,6],"colour":1})"),
			TEXT("failed: colour (unknown slot property 'colour'). Valid properties for CanvasPanelSlot: position, size, anchors, alignment, auto_size, z_order"),
			TEXT("Left=5.000000,Top=6.000000")},
		FSlotCase{"ShortPosition", TEXT("Label"), TEXT(R"({"position":[10]})"),
			TEXT("failed: position ('position' must be [x,y]). Valid properties for CanvasPanelSlot: position, size, anchors, alignment, auto_size, z_order"), nullptr},
		FSlotCase{"LongPosition", TEXT("Label"), TEXT(R"({"position":[10,20,30]})"), nullptr, TEXT("Left=10.000000,Top=20.000000")},
		FSlotCase{"ZOrderCutTowardZero", TEXT("Label"), TEXT(R"({"z_order":2.9})"), nullptr, TEXT("ZOrder=2;")},
		FSlotCase{"NegativeZOrderCutTowardZero", TEXT("Label"), TEXT(R"({"z_order":-2.9})"), nullptr, TEXT("ZOrder=-2;")},
		FSlotCase{"ZOrderOutOfRange", TEXT("Label"), TEXT(R"({"z_order":1e12})"),
			TEXT("failed: z_order ('z_order' must be a finite number within the 32-bit range). Valid properties for CanvasPanelSlot: position, size, anchors, alignment, auto_size, z_order"),
			TEXT("ZOrder=0;")},
		FSlotCase{"InfinitePosition", TEXT("Label"), TEXT(R"({"position":[1e400,0]})"),
			TEXT("failed: position ('position' must be [x,y]). Valid properties for CanvasPanelSlot: position, size, anchors, alignment, auto_size, z_order"), nullptr},
		FSlotCase{"PositionPartAsWord", TEXT("Label"), TEXT(R"({"position":["abc",0]})"),
			TEXT("failed: position ('position' must be [x,y]). Valid properties for CanvasPanelSlot: position, size, anchors, alignment, auto_size, z_order"), TEXT("Left=0.000000,Top=0.000000")},
		FSlotCase{"AnchorPartNull", TEXT("Label"), TEXT(R"({"anchors":[0,null,1,1]})"),
			TEXT("failed: anchors ('anchors' must be [minX,minY,maxX,maxY]). Valid properties for CanvasPanelSlot: position, size, anchors, alignment, auto_size, z_order"), nullptr},
		FSlotCase{"ZOrderAsBoolean", TEXT("Label"), TEXT(R"({"z_order":true})"),
			TEXT("failed: z_order ('z_order' must be a finite number within the 32-bit range). Valid properties for CanvasPanelSlot: position, size, anchors, alignment, auto_size, z_order"),
			TEXT("ZOrder=0;")},
		FSlotCase{"PaddingPartAsArray", TEXT("Item"), TEXT(R"({"padding":[1,[2],3,4]})"),
			TEXT("failed: padding ('padding' must be [l,t,r,b]). Valid properties for VerticalBoxSlot: padding, size_rule, fill, h_align, v_align"), nullptr},
		FSlotCase{"AnchorsAndAlignment", TEXT("Label"), TEXT(R"({"anchors":[0.5,0,1,1],"alignment":[0.5,0.5],"auto_size":true})"), nullptr, TEXT("bAutoSize=True;")},
		FSlotCase{"FillInCapitals", TEXT("Item"), TEXT(R"({"size_rule":"FILL","fill":2})"), nullptr, TEXT("Size=(Value=2.000000,SizeRule=Fill)")},
		FSlotCase{"AutoKeepsFill", TEXT("Item"), TEXT(R"({"fill":3,"size_rule":"Auto"})"), nullptr, TEXT("Size=(Value=3.000000,SizeRule=Automatic)")},
		FSlotCase{"RightInCapitals", TEXT("Item"), TEXT(R"({"h_align":"RIGHT","v_align":"Bottom","padding":[1,2,3,4]})"), nullptr, TEXT("HorizontalAlignment=HAlign_Right")},
		FSlotCase{"CentreIsNotAWord", TEXT("Item"), TEXT(R"({"h_align":"centre"})"),
			TEXT("failed: h_align ('h_align' must be Left|Center|Right|Fill). Valid properties for VerticalBoxSlot: padding, size_rule, fill, h_align, v_align"), nullptr},
		FSlotCase{"GridCell", TEXT("Cell"), TEXT(R"({"row":2,"column":3,"row_span":2,"column_span":1})"), nullptr, TEXT("Row=2;RowSpan=2;Column=3;")},
		FSlotCase{"GridNegativeRow", TEXT("Cell"), TEXT(R"({"row":-1})"),
			TEXT("failed: row ('row' must be a finite whole number of 0 or more). Valid properties for GridSlot: row, column, row_span, column_span"), TEXT("Row=0;")},
		FSlotCase{"SlotOutsideTheTable", TEXT("Inner"), TEXT(R"({"padding":[1,1,1,1],"z_order":1})"),
			TEXT("failed: padding (slot type 'PanelSlot' has no settable layout properties); z_order (slot type 'PanelSlot' has no settable layout properties). Valid properties for PanelSlot: (this slot type exposes no editable layout properties)"),
			nullptr},
		FSlotCase{"EmptyPropertiesChangeNothing", TEXT("Label"), TEXT("{}"), nullptr, TEXT("Left=0.000000,Top=0.000000,Right=100.000000,Bottom=30.000000")},
		FSlotCase{"RootHasNoSlotButIsNotHere", TEXT("Label"), TEXT(R"({"auto_size":false})"), nullptr, TEXT("bAutoSize=False;")}),
	[](const ::testing::TestParamInfo<FSlotCase>& Info) { return Info.param.Label; });

// Three operations in one batch each get their own record by position, so a failing operation does
// not stop the ones after it.
TEST(SlotPropertiesHead, RootWidgetHasNoSlotAndPropertiesMustBeAnObject)
{
	UWidgetBlueprint* Blueprint = MakeLayout();
	// Root has no parent and so no slot; a number in place of the properties object is refused;
	// "Ghost" names no widget.
	const FReply Reply = Edit(Blueprint, TEXT(R"([{"action":"set_slot_property","name":"Root","properties":{"z_order":1}},
		{"action":"set_slot_property","name":"Label","properties":3},
		{"action":"set_widget_property","name":"Ghost","properties":{}}])"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 0), TEXT("error_code")), TEXT("NO_SLOT"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 0), TEXT("message")), TEXT("widget 'Root' has no slot (not parented)"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 1), TEXT("message")), TEXT("'properties' object is required"));
	EXPECT_TEXT_EQ(Text(Result(Reply, 2), TEXT("error_code")), TEXT("WIDGET_NOT_FOUND"));
}

// One set_widget_property case on Label. Code and Message are compared as text, with empty text
// expected on success.
struct FWidgetPropertyCase
{
	const char* Label;
	const TCHAR* Properties;
	const TCHAR* Code;
	const TCHAR* Message;
	/** The text block's text afterwards. */
	const TCHAR* TextAfter;
};

class WidgetProperties : public ::testing::TestWithParam<FWidgetPropertyCase>
{
};

TEST_P(WidgetProperties, ImportEditableValuesAndReportTheRest)
{
	const FWidgetPropertyCase& Case = GetParam();
	UWidgetBlueprint* Blueprint = MakeLayout();
	// Always targets Label, a TextBlock in a canvas slot. The case's raw JSON is inserted as the
	// properties object.
	const FReply Reply = Edit(Blueprint, FString::Printf(TEXT(R"([{"action":"set_widget_property","name":"Label","properties":%s}])"), Case.Properties));
	const TSharedPtr<FJsonObject> Record = Result(Reply);
	EXPECT_TEXT_EQ(Text(Record, TEXT("error_code")), Case.Code);
	EXPECT_TEXT_EQ(Text(Record, TEXT("message")), Case.Message);
	// CastChecked asserts that Label is still a TextBlock before its text is read.
	EXPECT_TEXT_EQ(CastChecked<UTextBlock>(FindWidget(Blueprint, TEXT("Label")))->GetText().ToString(), Case.TextAfter);
	// Checked in every case, so the refused {"Slot":"None"} must leave the parent-set slot in
	// place.
	EXPECT_NE(FindWidget(Blueprint, TEXT("Label"))->Slot, nullptr);
}

// Keys match names in any case ("text", "renderopacity"). "applied N valid" counts only values
// actually imported. Number text is parsed and then checked for being finite and within 0 to 1.
// When unknown keys and refused values occur together, the code is UNKNOWN_PROPERTY and the
// message names both.
INSTANTIATE_TEST_SUITE_P(Cases, WidgetProperties,
	::testing::Values(
		FWidgetPropertyCase{"Text", TEXT(R"({"Text":"Hello World"})"), TEXT(""), TEXT(""), TEXT("Hello World")},
		FWidgetPropertyCase{"KeyInOtherCase", TEXT(R"({"text":"Lower","renderopacity":0.5})"), TEXT(""), TEXT(""), TEXT("Lower")},
		FWidgetPropertyCase{"OneUnknown", TEXT(R"({"Text":"Kept","Colour":1})"), TEXT("UNKNOWN_PROPERTY"), TEXT("unknown property on TextBlock: Colour (applied 1 valid)"), TEXT("Kept")},
		FWidgetPropertyCase{"TwoUnknown", TEXT(R"({"Colour":1,"Shade":2})"), TEXT("UNKNOWN_PROPERTY"), TEXT("unknown properties on TextBlock: Colour, Shade (applied 0 valid)"), TEXT("Text Block")},
		FWidgetPropertyCase{"FailedImportIsNotCounted", TEXT(R"({"Text":"Ok","Justification":"Sideways"})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: Justification (value 'Sideways' could not be imported) (applied 1 valid)"), TEXT("Ok")},
		FWidgetPropertyCase{"SlotCannotBeCleared", TEXT(R"({"Slot":"None"})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: Slot (the slot is set by the widget's parent) (applied 0 valid)"), TEXT("Text Block")},
		FWidgetPropertyCase{"NotEditable", TEXT(R"({"bIsVariable":false})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: bIsVariable (read-only) (applied 0 valid)"), TEXT("Text Block")},
		FWidgetPropertyCase{"NotFinite", TEXT(R"({"RenderOpacity":1e400})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: RenderOpacity ('RenderOpacity' must be a finite number (got inf)) (applied 0 valid)"), TEXT("Text Block")},
		FWidgetPropertyCase{"NotFiniteAsText", TEXT(R"({"RenderOpacity":"1e999"})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: RenderOpacity ('RenderOpacity' must be a finite number (got \"1e999\")) (applied 0 valid)"), TEXT("Text Block")},
		FWidgetPropertyCase{"OutsideClampRangeAsText", TEXT(R"({"RenderOpacity":"1e39"})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: RenderOpacity ('RenderOpacity' must be between 0 and 1 (got \"1e39\")) (applied 0 valid)"), TEXT("Text Block")},
		FWidgetPropertyCase{"NotANumber", TEXT(R"({"RenderOpacity":"abc"})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: RenderOpacity ('RenderOpacity' must be a number (got \"abc\")) (applied 0 valid)"), TEXT("Text Block")},
		FWidgetPropertyCase{"BooleanForANumber", TEXT(R"({"RenderOpacity":true})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: RenderOpacity ('RenderOpacity' must be a number (got true)) (applied 0 valid)"), TEXT("Text Block")},
		FWidgetPropertyCase{"ArrayForANumber", TEXT(R"({"RenderOpacity":[1]})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: RenderOpacity ('RenderOpacity' must be a number (got an array)) (applied 0 valid)"), TEXT("Text Block")},
		FWidgetPropertyCase{"NullForANumber", TEXT(R"({"RenderOpacity":null})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: RenderOpacity ('RenderOpacity' must be a number (got null)) (applied 0 valid)"), TEXT("Text Block")},
		FWidgetPropertyCase{"OutsideClampRange", TEXT(R"({"RenderOpacity":2,"Text":"Kept"})"), TEXT("INVALID_PROPERTY_VALUE"),
			TEXT("not applied on TextBlock: RenderOpacity ('RenderOpacity' must be between 0 and 1 (got 2)) (applied 1 valid)"), TEXT("Kept")},
		FWidgetPropertyCase{"UnknownAndFailedImportBothNamed", TEXT(R"({"Colour":1,"Justification":"Sideways","Text":"Kept"})"), TEXT("UNKNOWN_PROPERTY"),
			TEXT("unknown property on TextBlock: Colour; not applied: Justification (value 'Sideways' could not be imported) (applied 1 valid)"), TEXT("Kept")},
		FWidgetPropertyCase{"EmptyObject", TEXT("{}"), TEXT(""), TEXT(""), TEXT("Text Block")}),
	[](const ::testing::TestParamInfo<FWidgetPropertyCase>& Info) { return Info.param.Label; });

// A text block's ColorAndOpacity is a Slate colour, as in the engine: set from a colour array, object or
// text, it holds and exports the Slate colour's text form; a part that is no finite number is refused by name.
TEST(WidgetColourProperty, TextColourIsASlateColourSetFromWhatAnAgentSends)
{
	// Expected export of a specified pure red. Every refused case instead expects White, the value
	// the text block starts with.
	const TCHAR* const Red = TEXT("(SpecifiedColor=(R=1.000000,G=0.000000,B=0.000000,A=1.000000),ColorUseRule=UseColor_Specified)");
	const TCHAR* const Half = TEXT("(SpecifiedColor=(R=0.000000,G=0.500000,B=1.000000,A=0.250000),ColorUseRule=UseColor_Specified)");
	// White is the unchanged starting colour, so a refused value must leave the property
	// untouched.
	const TCHAR* const White = TEXT("(SpecifiedColor=(R=1.000000,G=1.000000,B=1.000000,A=1.000000),ColorUseRule=UseColor_Specified)");
	struct FCase
	{
		const TCHAR* Value;
		const TCHAR* Exported;
		/** Part of the refusal, or empty when the value must apply. */
		const TCHAR* Refusal;
	};
	// Input forms: a three-item array with alpha taken as 1, an object with lower-case keys,
	// linear-colour text, full Slate-colour text, a foreground rule with the colour part left at
	// its default, and four refusals.
	const FCase Cases[] = {
		{TEXT("[1,0,0]"), Red, TEXT("")},
		{TEXT(R"({"r":0,"g":0.5,"b":1,"a":0.25})"), Half, TEXT("")},
		{TEXT(R"J("(R=1,G=0,B=0,A=1)")J"), Red, TEXT("")},
		{TEXT(R"J("(SpecifiedColor=(R=0,G=0.5,B=1,A=0.25),ColorUseRule=UseColor_Specified)")J"), Half, TEXT("")},
		{TEXT(R"J("(ColorUseRule=UseColor_Foreground)")J"), TEXT("(SpecifiedColor=(R=1.000000,G=1.000000,B=1.000000,A=1.000000),ColorUseRule=UseColor_Foreground)"), TEXT("")},
		{TEXT(R"([1,"abc",0])"), White, TEXT("'ColorAndOpacity.g' must be a number (got \"abc\")")},
		{TEXT(R"({"r":1e39,"g":0,"b":0})"), White, TEXT("'ColorAndOpacity.r' must be between")},
		{TEXT("[1,0]"), White, TEXT("'ColorAndOpacity' must be [r,g,b], [r,g,b,a]")},
		{TEXT(R"("red")"), White, TEXT("could not be imported")},
	};
	// Each case builds a new layout, so a refused value is compared against the starting white and
	// not against the previous case's colour.
	for (const FCase& Case : Cases)
	{
		// Labels any failure inside this iteration with the JSON value that was sent.
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Value));
		UWidgetBlueprint* Blueprint = MakeLayout();
		const FReply Reply = Edit(Blueprint, FString::Printf(TEXT(R"([{"action":"set_widget_property","name":"Label","properties":{"ColorAndOpacity":%s}}])"), Case.Value));
		UTextBlock* Label = CastChecked<UTextBlock>(FindWidget(Blueprint, TEXT("Label")));
		const FProperty* Property = Label->GetClass()->FindPropertyByName(TEXT("ColorAndOpacity"));
		ASSERT_NE(Property, nullptr);
		FString Exported;
		// Reads the stored value straight from the property and not through the reply, so the test
		// checks what was really held.
		Property->ExportTextItem_Direct(Exported, Property->ContainerPtrToValuePtr<void>(Label), nullptr, Label, PPF_None);
		EXPECT_TEXT_EQ(Exported, Case.Exported);
		// An empty refusal means the value must apply with no error code; otherwise the message
		// must contain the refusal fragment.
		if (FString(Case.Refusal).IsEmpty())
		{
			EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error_code")), TEXT(""));
		}
		else
		{
			EXPECT_TEXT_CONTAINS(Text(Result(Reply), TEXT("message")), Case.Refusal);
		}
	}
	// A file saved while the colour was a linear colour holds its text form; loading reads it as the colour given outright.
	UWidgetBlueprint* Blueprint = MakeLayout();
	UTextBlock* Label = CastChecked<UTextBlock>(FindWidget(Blueprint, TEXT("Label")));
	const FProperty* Property = Label->GetClass()->FindPropertyByName(TEXT("ColorAndOpacity"));
	void* Address = Property->ContainerPtrToValuePtr<void>(Label);
	// ImportText_Direct returns null when parsing fails, so this asserts that the linear-colour
	// text form is accepted by the Slate-colour property.
	ASSERT_NE(Property->ImportText_Direct(TEXT("(R=0.000000,G=0.500000,B=1.000000,A=0.250000)"), Address, Label, PPF_None), nullptr);
	FString Loaded;
	Property->ExportTextItem_Direct(Loaded, Address, nullptr, Label, PPF_None);
	// The linear text (R=0,G=0.5,B=1,A=0.25) loads as the same specified colour that the Half case
	// produces.
	EXPECT_TEXT_EQ(Loaded, Half);
}

TEST(WidgetPropertiesBatch, PropertyOnlyBatchIsNotAStructuralChange)
{
	UWidgetBlueprint* Blueprint = MakeLayout();
	// The generated class is held before the edit so its property count can be compared after.
	UClass* ClassBefore = Blueprint->GeneratedClass;
	const int32 PropertiesBefore = [&]() { int32 N = 0; for (FProperty* P = ClassBefore->PropertyLink; P; P = P->PropertyLinkNext) { ++N; } return N; }();
	EditOk(Blueprint, TEXT(R"([{"action":"set_widget_property","name":"Label","properties":{"Text":"A"}}])"));
	// A property value change must leave the Blueprint up to date, with no recompile pending.
	EXPECT_EQ(Blueprint->Status, BS_UpToDate);
	int32 PropertiesAfter = 0;
	for (FProperty* P = Blueprint->GeneratedClass->PropertyLink; P; P = P->PropertyLinkNext)
	{
		++PropertiesAfter;
	}
	// An equal count shows the edit added and removed no class members. The count is taken on
	// whatever class is generated afterwards.
	EXPECT_EQ(PropertiesAfter, PropertiesBefore);
}

// What the reply says was applied is kept: an operation that failed for one key but applied another
// marks and saves the Widget Blueprint, so the change is still there for a fresh editor.
TEST(WidgetPropertiesBatch, APartlyAppliedOperationIsSaved)
{
	UWidgetBlueprint* Blueprint = MakeLayout();
	// Text is a valid key and Colour is unknown, so the operation fails while still applying one
	// value.
	const FReply Reply = Edit(Blueprint, TEXT(R"([{"action":"set_widget_property","name":"Label","properties":{"Text":"Kept on disk","Colour":1}}])"));
	EXPECT_TEXT_EQ(Text(Result(Reply), TEXT("error_code")), TEXT("UNKNOWN_PROPERTY"));
	// No save_error field means the save attempted after the partial apply reported no error.
	EXPECT_FALSE(Reply.Data()->HasField(TEXT("save_error"))) << TCHAR_TO_UTF8(*Reply.Body);
	// A package that is not dirty has been written out since the edit marked it.
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
	FString Saved;
	// Maps the package name to its file on disk and reads it as text, so the check does not depend
	// on the Blueprint object in memory.
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *FPackageName::LongPackageNameToFilename(Blueprint->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension())));
	EXPECT_TEXT_CONTAINS(Saved, TEXT("Kept on disk"));
}

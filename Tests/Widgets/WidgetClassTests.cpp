/*
 * Checks SorvanixUtils::ResolveWidgetClass, which turns a name typed in the designer or an asset
 * path into a widget class, and fills a list of candidates when it finds none or several. A
 * parameterized suite covers case, blanks, underscores, unique prefixes and substrings, and names
 * that must never resolve. Separate tests cover Widget Blueprint paths, classes hidden by flags or
 * by HideDropdown metadata, and the inherited Slot property. EnsureWorld is called before any
 * class is resolved.
 */
#include "Components/Border.h"
#include "Shell/SorvanixUtils.h"
#include "WidgetBlueprint.h"
#include "WidgetTestWorld.h"

#include <gtest/gtest.h>

using namespace WidgetTest;

// One resolution case; Label becomes the gtest name of the case, so it must be a valid identifier.
struct FClassCase
{
	const char* Label;
	const TCHAR* Name;
	/** The class name expected, or null for no class. */
	const TCHAR* Expected;
	/** The candidates expected on failure (joined by ", "), or null to not check. */
	const TCHAR* Suggestions;
};

class WidgetClassResolution : public ::testing::TestWithParam<FClassCase>
{
protected:
	// Runs once for the whole suite, before the first case.
	static void SetUpTestSuite() { EnsureWorld(); }
};

TEST_P(WidgetClassResolution, ResolvesDesignerNames)
{
	const FClassCase& Case = GetParam();
	TArray<FString> Suggestions;
	const UClass* Class = SorvanixUtils::ResolveWidgetClass(Case.Name, &Suggestions);
	// Null is mapped to "(none)" on both sides, so a missing class and an unexpected class both
	// show up as a text mismatch.
	EXPECT_TEXT_EQ(Class ? Class->GetName() : FString(TEXT("(none)")), Case.Expected ? Case.Expected : TEXT("(none)"));
	// A null Suggestions skips the check, while "" expects the list to be empty.
	if (Case.Suggestions)
	{
		EXPECT_TEXT_EQ(FString::Join(Suggestions, TEXT(", ")), Case.Suggestions);
	}
}

// For example, "Editable" prefixes two classes, so it resolves to nothing and both become
// suggestions, while "Throb" prefixes one and resolves. "Border" must resolve exactly even though
// longer names start with it.
INSTANTIATE_TEST_SUITE_P(Cases, WidgetClassResolution,
	::testing::Values(
		FClassCase{"Exact", TEXT("TextBlock"), TEXT("TextBlock"), nullptr},
		FClassCase{"Canvas", TEXT("CanvasPanel"), TEXT("CanvasPanel"), nullptr},
		FClassCase{"LowerCase", TEXT("button"), TEXT("Button"), nullptr},
		FClassCase{"ExactBeatsLongerNames", TEXT("Border"), TEXT("Border"), nullptr},
		FClassCase{"WithBlank", TEXT("Text Block"), TEXT("TextBlock"), nullptr},
		FClassCase{"WithUnderscore", TEXT("text_block"), TEXT("TextBlock"), nullptr},
		FClassCase{"CapitalsAndBlanksAround", TEXT("  TEXTBLOCK  "), TEXT("TextBlock"), nullptr},
		FClassCase{"SinglePrefix", TEXT("Throb"), TEXT("Throbber"), nullptr},
		FClassCase{"SingleSubstring", TEXT("witcher"), TEXT("WidgetSwitcher"), nullptr},
		FClassCase{"NoMatch", TEXT("Zebra"), nullptr, TEXT("")},
		FClassCase{"Empty", TEXT(""), nullptr, TEXT("")},
		FClassCase{"OnlyBlanksAndUnderscores", TEXT(" _ _ "), nullptr, TEXT("")},
		FClassCase{"SeveralPrefixes", TEXT("Editable"), nullptr, TEXT("EditableText, EditableTextBox")},
		FClassCase{"UserWidgetBaseNever", TEXT("UserWidget"), nullptr, nullptr},
		FClassCase{"AbstractPanelNever", TEXT("PanelWidget"), nullptr, TEXT("")},
		FClassCase{"ScriptPath", TEXT("/Script/UMG.TextBlock"), nullptr, TEXT("")},
		FClassCase{"ActorBlueprintPath", TEXT("/Game/Blueprints/BP_DemoActor"), nullptr, TEXT("")},
		FClassCase{"MissingPath", TEXT("/Game/Nowhere/WBP_None"), nullptr, TEXT("")}),
	[](const ::testing::TestParamInfo<FClassCase>& Info) { return Info.param.Label; });

TEST(WidgetClassResolutionPaths, WidgetBlueprintPathGivesItsGeneratedClass)
{
	const UWidgetBlueprint* Blueprint = MakeWidgetBlueprint(TEXT("WBP_Nested"));
	// Both the package name and the object path of the Blueprint must resolve to its generated
	// class.
	for (const FString& Path : {Blueprint->GetOutermost()->GetName(), Blueprint->GetPathName()})
	{
		EXPECT_EQ(SorvanixUtils::ResolveWidgetClass(Path), Blueprint->GeneratedClass) << TCHAR_TO_UTF8(*Path);
	}
}

TEST(WidgetClassResolutionPaths, HiddenAndDropdownHiddenClassesAreNeverOffered)
{
	EnsureWorld();
	UClass* Border = UBorder::StaticClass();
	// Each flag is set and then cleared again; EXPECT does not return on failure, so Border is
	// restored for the next flag and the later checks.
	for (EClassFlags Flag : {CLASS_Hidden, CLASS_Deprecated, CLASS_NewerVersionExists})
	{
		Border->ClassFlags |= Flag;
		EXPECT_EQ(SorvanixUtils::ResolveWidgetClass(TEXT("Border")), nullptr);
		Border->ClassFlags &= ~Flag;
	}
	// With the metadata set, even a partial name produces no suggestions, so a hidden class is
	// never offered.
	Border->SetMetaData(TEXT("HideDropdown"), TEXT(""));
	TArray<FString> Suggestions;
	EXPECT_EQ(SorvanixUtils::ResolveWidgetClass(TEXT("Bord"), &Suggestions), nullptr);
	EXPECT_TEXT_EQ(FString::Join(Suggestions, TEXT(", ")), TEXT(""));
	Border->RemoveMetaData(TEXT("HideDropdown"));
	// After the metadata is removed, Border resolves again, which confirms the class is back in
	// its usual state for other tests.
	EXPECT_EQ(SorvanixUtils::ResolveWidgetClass(TEXT("Border")), Border);
}

TEST(WidgetClassReflection, EveryWidgetCarriesTheBaseWidgetProperties)
{
	// Widget and slot classes name each other in their fields; each class's property chain must still reach its bases'.
	EnsureWorld();
	for (UClass* Class : {UBorder::StaticClass(), UPanelWidget::StaticClass(), UWidget::StaticClass()})
	{
		bool bHasSlot = false;
		// PropertyLink runs through inherited properties too, so the loop finds Slot only if each
		// class's chain reaches the class that declares it.
		for (FProperty* Property = Class->PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			bHasSlot |= Property->GetFName() == FName(TEXT("Slot"));
		}
		EXPECT_TRUE(bHasSlot) << TCHAR_TO_UTF8(*Class->GetName());
	}
}

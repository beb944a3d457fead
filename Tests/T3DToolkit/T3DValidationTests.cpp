/*
 * Checks SorvanixT3D::ValidateT3DForImport against exact expected error texts, plus
 * ResolvePlaceholders and the macro-aware rule for empty pin names. The validator takes the text,
 * a callback that fills a set with the target graph's existing PinIds, optionally a callback
 * asking whether a macro has an unnamed pin on one side, and an out error string. It returns false
 * and writes the first failure it finds. The table test also shows that Error is left untouched on
 * success and that the graph callback runs at most once per call.
 */
#include "gtest/gtest.h"

#include "Reading/SorvanixT3D.h"
#include "T3DTestUtils.h"

#include <cstdio>

namespace
{
	// Tests compare whole strings, so this text must match the validator's wording character for
	// character.
	const std::string PlaceholderMessage(const std::string& Token)
	{
		return "T3D contains an unresolved placeholder '" + Token
			+ "'. Every LINK_/GUID_/NODEREF_/ID_ token must be defined in this write call; a forward reference to an existing node must use edit_blueprint instead.";
	}

	// Callers pass the PinId in upper case, because the validator reports the normalised form (see
	// LinkTargetLowerCaseNormalised).
	const std::string LinkMessage(const std::string& PinId)
	{
		return "LinkedTo references PinId '" + PinId
			+ "' which is not defined in this write call and does not exist in the graph. Only link between NEW nodes here; use edit_blueprint to wire to existing nodes.";
	}

	// The one PinId the fake target graph holds.
	const TCHAR* const GraphPinId = TEXT("22222222222222222222222222222222");

	// Name becomes the gtest parameter name, so it must be a unique identifier. bWithGraph decides
	// whether the graph callback adds GraphPinId.
	struct FValidationCase
	{
		const char* Name;
		std::string Text;
		bool bWithGraph;
		// Empty when the text is valid.
		std::string Message;
	};

	// A single pin whose only link targets GraphPinId, so the outcome depends only on whether the
	// graph supplies that id.
	const std::string Linking = "CustomProperties Pin (PinId=11111111111111111111111111111111,PinName=\"then\",LinkedTo=(SomeNode 22222222222222222222222222222222,))";

	// Each message is the first failure only. PlaceholderTestedFirst also has an unclosed
	// parenthesis, yet the placeholder is reported. MissingClosingParenthesis shows that leading
	// blanks are dropped from the quoted record. Tokens inside words such as PlayerID_Health,
	// MY_LINK_A or GRID_X are not placeholders. Link entries with no blank, a non-GUID or an
	// all-zero id are skipped rather than reported.
	const FValidationCase ValidationCases[] = {
		{"Empty", "", false, ""},
		{"BareNameValid", "CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF,PinName=execute)", false, ""},
		{"HyphenatedPinIdValid", "CustomProperties Pin (PinId=01234567-89AB-CDEF-0123-456789ABCDEF,PinName=\"x\")", false, ""},
		{"LeftoverPlaceholder", "NodeGuid=GUID_LEFTOVER\nCustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF,PinName=\"x\")", false,
			PlaceholderMessage("GUID_LEFTOVER")},
		{"PlaceholderInsideWordIsNoPlaceholder", "CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF,PinName=\"PlayerID_Health\",DefaultValue=\"MY_LINK_A\")\nGRID_X=1", false, ""},
		{"LeftoverObjectNamePlaceholder", "Begin Object Class=X Name=\"NODEREF_Left\"\nEnd Object", false, PlaceholderMessage("NODEREF_Left")},
		{"PlaceholderTestedFirst", "CustomProperties Pin (PinId=LINK_A,PinName=\"x\"", false, PlaceholderMessage("LINK_A")},
		{"MissingClosingParenthesis", "  CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF,PinName=\"x\"", false,
			"Unbalanced parentheses in pin record: CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF,PinName=\"x\""},
		{"NoOpeningParenthesis", "CustomProperties Pin PinId=0123456789ABCDEF0123456789ABCDEF", false,
			"Unbalanced parentheses in pin record: CustomProperties Pin PinId=0123456789ABCDEF0123456789ABCDEF"},
		{"ParenthesesInQuotesDoNotCount", "CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF,PinName=\"x\",PinToolTip=\"a (b \\\" ((\")", false, ""},
		{"NonPinLinesUnexamined", "Begin Object Class=X Name=\"(((\"\nNodeComment=\"(\" )))\nEnd Object", false, ""},
		{"PinIdNotAGuid", "CustomProperties Pin (PinId=notaguid,PinName=\"x\")", false,
			"Pin record has a missing or invalid PinId ('notaguid'): CustomProperties Pin (PinId=notaguid,PinName=\"x\")"},
		{"PinIdMissing", "CustomProperties Pin (PinName=\"x\")", false, "Pin record has a missing or invalid PinId (''): CustomProperties Pin (PinName=\"x\")"},
		{"PinIdZero", "CustomProperties Pin (PinId=00000000000000000000000000000000,PinName=\"x\")", false,
			"Pin record has a missing or invalid PinId ('00000000000000000000000000000000'): CustomProperties Pin (PinId=00000000000000000000000000000000,PinName=\"x\")"},
		{"PinNameMissing", "CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF)", false,
			"Pin record is missing a non-empty PinName=\"...\": CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF)"},
		{"PinNameEmptyQuotes", "CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF,PinName=\"\")", false,
			"Pin record is missing a non-empty PinName=\"...\": CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF,PinName=\"\")"},
		{"LinkTargetUnknownWithoutGraph", Linking, false, LinkMessage("22222222222222222222222222222222")},
		{"LinkTargetInGraph", Linking, true, ""},
		{"LinkTargetLowerCaseNormalised",
			"CustomProperties Pin (PinId=11111111111111111111111111111111,PinName=\"then\",LinkedTo=(N abcdefabcdefabcdefabcdefabcdefab,))", false,
			LinkMessage("ABCDEFABCDEFABCDEFABCDEFABCDEFAB")},
		{"LinkToLaterRecord",
			"CustomProperties Pin (PinId=11111111111111111111111111111111,PinName=\"then\",LinkedTo=(N 33333333333333333333333333333333))\n"
			"CustomProperties Pin (PinId=33333333333333333333333333333333,PinName=\"execute\")",
			false, ""},
		{"MalformedLinkEntriesIgnored",
			"CustomProperties Pin (PinId=11111111111111111111111111111111,PinName=\"then\",LinkedTo=(NoBlank,Node notaguid,Node 00000000000000000000000000000000,))", false, ""},
	};

	// An empty fixture that exists only to bind FValidationCase as the parameter type.
	class FValidationTableTest : public ::testing::TestWithParam<FValidationCase>
	{
	};
}

TEST_P(FValidationTableTest, ReportsFirstFailure)
{
	const FValidationCase& Case = GetParam();
	int32 Collections = 0;
	// Seeding Error with "untouched" lets the test tell whether a successful call wrote to it.
	FString Error(TEXT("untouched"));
	// The lambda counts how often the validator asks for the graph's PinIds. It adds the one known
	// id only for rows that want a graph.
	const bool bValid = SorvanixT3D::ValidateT3DForImport(FString(Case.Text.c_str()), [&](TSet<FString>& OutPinIds)
	{
		++Collections;
		if (Case.bWithGraph)
		{
			OutPinIds.Add(GraphPinId);
		}
	}, Error);
	EXPECT_EQ(bValid, Case.Message.empty());
	// On failure the message must be exact; on success the seed must survive.
	EXPECT_EQ(ToUtf8(Error), Case.Message.empty() ? std::string("untouched") : Case.Message);
	// The graph is consulted only for texts that link.
	EXPECT_LE(Collections, 1);
}

// The name generator uses each row's Name, so gtest reports failures as
// Cases/FValidationTableTest.ReportsFirstFailure/<Name>.
INSTANTIATE_TEST_SUITE_P(Cases, FValidationTableTest, ::testing::ValuesIn(ValidationCases),
	[](const ::testing::TestParamInfo<FValidationCase>& Info)
	{
		return std::string(Info.param.Name);
	});

// A big graph has tens of thousands of pins: they are gathered only for a link the text does not close.
TEST(T3DValidation, GraphConsultedOnlyForLinksLeavingTheText)
{
	// Collections is how many times the graph callback is expected to run for that text.
	const struct
	{
		const char* Name;
		const char* Text;
		int32 Collections;
	} Cases[] = {
		{"links among the text's own records, either order",
			"CustomProperties Pin (PinId=11111111111111111111111111111111,PinName=\"then\",LinkedTo=(N 33333333333333333333333333333333,))\n"
			"CustomProperties Pin (PinId=33333333333333333333333333333333,PinName=\"execute\",LinkedTo=(M 11111111111111111111111111111111,))",
			0},
		{"one link into the graph among links of the text",
			"CustomProperties Pin (PinId=11111111111111111111111111111111,PinName=\"then\",LinkedTo=(N 33333333333333333333333333333333,G 22222222222222222222222222222222,))\n"
			"CustomProperties Pin (PinId=33333333333333333333333333333333,PinName=\"execute\")",
			1},
	};
	for (const auto& Case : Cases)
	{
		int32 Collections = 0;
		FString Error;
		// The callback always supplies GraphPinId, so both texts validate. The first links 1111…
		// and 3333… to each other inside the text and never needs the graph. The second also links
		// to 2222…, which forces exactly one collection.
		EXPECT_TRUE(SorvanixT3D::ValidateT3DForImport(FString(Case.Text), [&Collections](TSet<FString>& OutPinIds)
		{
			++Collections;
			OutPinIds.Add(GraphPinId);
		}, Error)) << Case.Name << ": " << ToUtf8(Error);
		EXPECT_EQ(Collections, Case.Collections) << Case.Name;
	}
}

TEST(T3DValidation, ResolvedPlaceholderNodeIsValidWithoutGraph)
{
	// LoadFixture returns an empty string when the file cannot be read, and the assertion then
	// stops the test.
	const FString Resolved = SorvanixT3D::ResolvePlaceholders(T3DTest::LoadFixture(TEXT("PlaceholderNode.t3d")));
	ASSERT_FALSE(Resolved.IsEmpty());
	FString Error;
	// With a null graph, every link must be closed by records in the text itself.
	EXPECT_TRUE(SorvanixT3D::ValidateT3DForImport(Resolved, static_cast<const UEdGraph*>(nullptr), Error)) << ToUtf8(Error);

	// Appending a raw token after resolution shows that the placeholder check applies to the whole
	// text. Error is reused and overwritten.
	FString Unresolved = Resolved + TEXT("\nNodeGuid=GUID_LEFTOVER\n");
	EXPECT_FALSE(SorvanixT3D::ValidateT3DForImport(Unresolved, static_cast<const UEdGraph*>(nullptr), Error));
	EXPECT_EQ(ToUtf8(Error), PlaceholderMessage("GUID_LEFTOVER"));
}

TEST(T3DValidation, LongRecordQuotedInExcerptOf160Characters)
{
	// The PinId is invalid and the record is over 300 characters long. The message must end with
	// only its first 160.
	const FString Record = FString(TEXT("CustomProperties Pin (PinId=notaguid,PinName=\"x\",PinToolTip=\"")) + FString::ChrN(300, TEXT('y')) + TEXT("\")");
	FString Error;
	ASSERT_FALSE(SorvanixT3D::ValidateT3DForImport(Record, static_cast<const UEdGraph*>(nullptr), Error));
	EXPECT_TRUE(Error.EndsWith(FString(TEXT(": ")) + Record.Left(160), ESearchCase::CaseSensitive));
}

// The engine's standard FlipFlop has an unnamed execution input, written without a PinName. That name is
// accepted on an instance of a macro that has such a pin on that side, and nowhere else.
TEST(T3DValidation, EmptyPinNameOnlyWhereTheMacroHasAnUnnamedPin)
{
	// A printf format: %s is replaced by the macro name, which the validator reads from the
	// MacroGraph path.
	const std::string Reference = "   MacroGraphReference=(MacroGraph=\"/Script/Engine.EdGraph'/Engine/EditorBlueprintResources/StandardMacros.StandardMacros:%s'\",GraphBlueprint=None)\n";
	// Builds one K2Node_MacroInstance block holding a single pin with a valid PinId and the given
	// extra fields.
	auto MacroNode = [&Reference](const char* Macro, const char* PinFields)
	{
		char Line[512];
		std::snprintf(Line, sizeof(Line), Reference.c_str(), Macro);
		return std::string("Begin Object Class=/Script/BlueprintGraph.K2Node_MacroInstance Name=\"K2Node_MacroInstance_0\"\n") + Line
			+ "   CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF," + PinFields + ")\nEnd Object\n";
	};
	// The same empty name on a non-macro node class, which must be refused regardless of the macro
	// callback.
	const std::string CallNode = "Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"K2Node_CallFunction_0\"\n"
		"   CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF,PinName=\"\")\nEnd Object\n";
	struct FCase
	{
		const char* Name;
		std::string Text;
		bool bValid;
	};
	// Direction="EGPD_Output" makes the pin an output. The callback below accepts only FlipFlop on
	// the input side.
	const FCase Cases[] = {
		{"FlipFlopInput", MacroNode("FlipFlop", "PinName=\"\",PinType.PinCategory=\"exec\""), true},
		{"FlipFlopOutputHasNoUnnamedPin", MacroNode("FlipFlop", "PinName=\"\",Direction=\"EGPD_Output\""), false},
		{"MacroWithoutUnnamedPin", MacroNode("DoOnce", "PinName=\"\""), false},
		// The engine writes that pin without any PinName field.
		{"NameMissingAltogether", MacroNode("FlipFlop", "PinType.PinCategory=\"exec\""), true},
		{"NameMissingOnTheOutputSide", MacroNode("FlipFlop", "Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\""), false},
		{"OtherNodeClass", CallNode, false},
		// The macro of the first block does not carry over to the next one.
		{"NextBlockIsNoMacroInstance", MacroNode("FlipFlop", "PinName=\"\"") + CallNode, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TArray<FString> Asked;
		FString Error;
		// The four-argument overload adds the macro query (macro name, input side). The lambda
		// records every name it is asked about.
		const bool bValid = SorvanixT3D::ValidateT3DForImport(FString(Case.Text.c_str()), [](TSet<FString>&) {},
			[&Asked](const FString& Macro, bool bInput)
			{
				Asked.Add(Macro);
				return Macro == TEXT("FlipFlop") && bInput;
			},
			Error);
		EXPECT_EQ(bValid, Case.bValid) << ToUtf8(Error);
		if (!Case.bValid)
		{
			EXPECT_NE(ToUtf8(Error).find("Pin record is missing a non-empty PinName="), std::string::npos) << ToUtf8(Error);
		}
		// Any macro asked about must be the one named in the text. This also shows that a FlipFlop
		// block does not lend its macro to the CallFunction block after it.
		for (const FString& Macro : Asked)
		{
			EXPECT_EQ(ToUtf8(Macro), Case.Text.find("DoOnce") != std::string::npos ? "DoOnce" : "FlipFlop");
		}
	}
	// Without the macro check (text the engine exported itself, or no libraries) every empty name is refused.
	FString Error;
	// The overload without a macro callback refuses the FlipFlop input that row 0 accepted.
	EXPECT_FALSE(SorvanixT3D::ValidateT3DForImport(FString(Cases[0].Text.c_str()), [](TSet<FString>&) {}, Error));
}

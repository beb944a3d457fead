/*
 * Tests two text rewrites from SorvanixT3D. ResolvePlaceholders turns placeholder words into
 * upper-case hex GUIDs, and CompleteMacroReferences fills in macro graph references from a map
 * that is built only when needed. Placeholder output is checked with MatchesShape, which turns a
 * shape string into a regex where each {n} stands for one GUID. That way the tests fix which words
 * become GUIDs and which repeat, without depending on the GUID values, which change on every call.
 * Macro cases compare the rewritten text and the returned count against fixed text made from a map
 * of two standard macros with set GUIDs.
 */
#include "gtest/gtest.h"

#include "Reading/SorvanixT3D.h"
#include "T3DTestUtils.h"

#include <map>
#include <regex>

namespace
{
	/**
	 * Checks Actual against a shape in which "{n}" stands for a GUID: the literal parts must match,
	 * every GUID must be 32 upper-case hex digits, equal numbers the same GUID, different numbers
	 * different GUIDs. Returns the GUIDs by number.
	 */
	::testing::AssertionResult MatchesShape(const FString& Actual, const std::string& Shape, std::map<int, std::string>* OutGuids = nullptr)
	{
		// Works on narrow text so std::regex can match it.
		const std::string Text = ToUtf8(Actual);
		std::string Pattern;
		std::vector<int> Order;
		// Builds the regex in one pass. Each {n} becomes a capture group of 32 upper-case hex
		// digits, and n is pushed to Order, so capture k+1 belongs to Order[k]. For example,
		// "A={0} B={1}" gives the pattern A=([0-9A-F]{32}) B=([0-9A-F]{32}) with Order {0,1}.
		for (size_t I = 0; I < Shape.size(); ++I)
		{
			if (Shape[I] == '{')
			{
				// Expects a closing brace after each '{'; the text between the braces is parsed
				// with stoi as the GUID's number.
				const size_t Close = Shape.find('}', I);
				Order.push_back(std::stoi(Shape.substr(I + 1, Close - I - 1)));
				Pattern += "([0-9A-F]{32})";
				I = Close;
			}
			else
			{
				// Copies one literal character and puts a backslash before it if it is a regex
				// metacharacter. This keeps dots, parentheses and braces in T3D text matching only
				// themselves.
				Pattern += std::regex_replace(std::string(1, Shape[I]), std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)");
			}
		}
		std::smatch Match;
		// regex_match requires the whole text to fit, so any extra or missing text around the
		// GUIDs fails the check.
		if (!std::regex_match(Text, Match, std::regex(Pattern)))
		{
			return ::testing::AssertionFailure() << "\"" << Text << "\" does not have the shape \"" << Shape << "\"";
		}
		std::map<int, std::string> Guids;
		// Walks the captures in order of appearance. A number seen again must capture the same
		// GUID as before, and a GUID already stored under a different number is a failure, so "{0}
		// {1}" cannot pass with two equal GUIDs.
		for (size_t Index = 0; Index < Order.size(); ++Index)
		{
			const std::string Guid = Match[Index + 1].str();
			auto Found = Guids.find(Order[Index]);
			if (Found != Guids.end() && Found->second != Guid)
			{
				return ::testing::AssertionFailure() << "GUID {" << Order[Index] << "} differs between uses in \"" << Text << "\"";
			}
			for (const auto& Other : Guids)
			{
				if (Other.first != Order[Index] && Other.second == Guid)
				{
					return ::testing::AssertionFailure() << "{" << Other.first << "} and {" << Order[Index] << "} share a GUID in \"" << Text << "\"";
				}
			}
			Guids[Order[Index]] = Guid;
		}
		// OutGuids is written only when every check has passed.
		if (OutGuids)
		{
			*OutGuids = Guids;
		}
		return ::testing::AssertionSuccess();
	}

	// One table row: the test name, the text given to ResolvePlaceholders, and the shape its
	// result must have.
	struct FPlaceholderCase
	{
		const char* Name;
		const char* Input;
		const char* Shape;
	};

	// The rows fix these rules. An upper-case LINK_, GUID_, NODEREF_ or ID_ prefix followed by
	// more word characters, starting after a separator and outside quotes, becomes a GUID. Inside
	// quotes, only the whole Name of a Begin Object line is resolved. A run goes on through a
	// second prefix and stops at a dot. Words that differ only in letter case share one GUID.
	const FPlaceholderCase PlaceholderCases[] = {
		{"SameWordSameGuid", "A=LINK_A B=LINK_AB C=LINK_A", "A={0} B={1} C={0}"},
		{"NoPlaceholder", "Begin Object Name=\"K2Node_0\"", "Begin Object Name=\"K2Node_0\""},
		{"LowerCasePrefixIsNoPlaceholder", "PinId=link_a", "PinId=link_a"},
		{"BarePrefixIsNoPlaceholder", "PinId=LINK_ next", "PinId=LINK_ next"},
		{"NoRunInsideLongerWord", "MY_LINK_A", "MY_LINK_A"},
		{"NoIdInsideGrid", "GRID_X", "GRID_X"},
		{"NoRunAfterDigit", "X=9LINK_A", "X=9LINK_A"},
		{"RunAfterSeparator", "(LINK_A,LINK_B)", "({0},{1})"},
		{"NoRunInsideQuotedValue", "DefaultValue=\"PlayerID_Health\" Tip=\"see LINK_A\"", "DefaultValue=\"PlayerID_Health\" Tip=\"see LINK_A\""},
		{"WholeQuotedObjectName", "Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"NODEREF_Print\"\nLinkedTo=(NODEREF_Print LINK_A)",
			"Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"{0}\"\nLinkedTo=({0} {1})"},
		{"QuotedNameOutsideBeginObject", "PinName=\"NODEREF_Print\"", "PinName=\"NODEREF_Print\""},
		{"PartOfQuotedObjectName", "Begin Object Name=\"My NODEREF_Print\"", "Begin Object Name=\"My NODEREF_Print\""},
		{"EscapedQuoteKeepsValueOpen", "Tip=\"a \\\" LINK_A\" LINK_B", "Tip=\"a \\\" LINK_A\" {0}"},
		{"RunContinuesThroughSecondPrefix", "GUID_LINK_1", "{0}"},
		{"DotEndsRun", "NODEREF_Node1.LINK_x", "{0}.{1}"},
		{"LetterCaseIgnoredForSameness", "PinId=LINK_exec,LinkedTo=(N LINK_EXEC)", "PinId={0},LinkedTo=(N {0})"},
		{"AllFourPrefixes", "LINK_1 GUID_1 NODEREF_1 ID_1", "{0} {1} {2} {3}"},
		{"LinkedToEntryUsesPinGuid",
			"CustomProperties Pin (PinId=LINK_EXEC,PinName=\"execute\")\nCustomProperties Pin (PinId=LINK_THEN,PinName=\"then\",LinkedTo=(K2Node_CallFunction_NEW LINK_EXEC,))",
			"CustomProperties Pin (PinId={0},PinName=\"execute\")\nCustomProperties Pin (PinId={1},PinName=\"then\",LinkedTo=(K2Node_CallFunction_NEW {0},))"},
	};

	class FPlaceholderTableTest : public ::testing::TestWithParam<FPlaceholderCase>
	{
	};
}

TEST_P(FPlaceholderTableTest, ResolvesToShape)
{
	const FPlaceholderCase& Case = GetParam();
	// Only the shape is compared; the GUIDs themselves are not fixed.
	EXPECT_TRUE(MatchesShape(SorvanixT3D::ResolvePlaceholders(FString(Case.Input)), Case.Shape));
}

// Each test is named from its row's Name, so the names must be unique and contain only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FPlaceholderTableTest, ::testing::ValuesIn(PlaceholderCases),
	[](const ::testing::TestParamInfo<FPlaceholderCase>& Info)
	{
		return std::string(Info.param.Name);
	});

// Sameness of GUIDs holds within one call only: resolving the same input twice must give the
// placeholder a different GUID each time.
TEST(T3DPlaceholders, FreshGuidsOnEveryCall)
{
	const FString Input(TEXT("PinId=LINK_A"));
	std::map<int, std::string> First;
	std::map<int, std::string> Second;
	ASSERT_TRUE(MatchesShape(SorvanixT3D::ResolvePlaceholders(Input), "PinId={0}", &First));
	ASSERT_TRUE(MatchesShape(SorvanixT3D::ResolvePlaceholders(Input), "PinId={0}", &Second));
	EXPECT_NE(First[0], Second[0]);
}

TEST(T3DPlaceholders, ResolvedGuidsParse)
{
	std::map<int, std::string> Guids;
	ASSERT_TRUE(MatchesShape(SorvanixT3D::ResolvePlaceholders(FString(TEXT("LINK_A"))), "{0}", &Guids));
	FGuid Parsed;
	// The 32-digit form has to be accepted by FGuid::Parse and give a valid GUID.
	EXPECT_TRUE(FGuid::Parse(FString(Guids[0].c_str()), Parsed));
	EXPECT_TRUE(Parsed.IsValid());
}

namespace
{
	// GraphGuid of the ForEachLoop entry; CompleteForEach below contains the same digits.
	const TCHAR* const ForEachGuid = TEXT("00112233445566778899AABBCCDDEEFF");

	// Builds the map that CompleteMacroReferences receives as a builder function. It holds
	// ForEachLoop and Gate under lower-cased keys, each pointing at its graph inside the
	// StandardMacros blueprint. The NameCaseIgnored row expects FOREACHLOOP to be found under
	// these keys.
	SorvanixT3D::FMacroMap MakeMacros()
	{
		SorvanixT3D::FMacroMap Macros;
		for (const TCHAR* Name : {TEXT("ForEachLoop"), TEXT("Gate")})
		{
			SorvanixT3D::FMacroTarget Target;
			Target.GraphClassPath = TEXT("/Script/Engine.EdGraph");
			Target.GraphPath = FString(TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros:")) + Name;
			Target.BlueprintClassPath = TEXT("/Script/Engine.Blueprint");
			Target.BlueprintPath = TEXT("/Engine/EditorBlueprintResources/StandardMacros.StandardMacros");
			// Gate gets a GUID different from ForEachLoop, so TwoReferences shows each reference
			// taking its own macro's GUID.
			FGuid::Parse(FString(Name) == TEXT("Gate") ? FString(TEXT("FFEEDDCCBBAA99887766554433221100")) : FString(ForEachGuid), Target.GraphGuid);
			Macros.Add(FString(Name).ToLower(), Target);
		}
		return Macros;
	}

	// Full reference expected for ForEachLoop: quoted class'path' strings for the graph and the
	// blueprint, plus the GUID from the map.
	const char* const CompleteForEach =
		"MacroGraphReference=(MacroGraph=\"/Script/Engine.EdGraph'/Engine/EditorBlueprintResources/StandardMacros.StandardMacros:ForEachLoop'\","
		"GraphBlueprint=\"/Script/Engine.Blueprint'/Engine/EditorBlueprintResources/StandardMacros.StandardMacros'\",GraphGuid=00112233445566778899AABBCCDDEEFF)";

	const char* const CompleteGate =
		"MacroGraphReference=(MacroGraph=\"/Script/Engine.EdGraph'/Engine/EditorBlueprintResources/StandardMacros.StandardMacros:Gate'\","
		"GraphBlueprint=\"/Script/Engine.Blueprint'/Engine/EditorBlueprintResources/StandardMacros.StandardMacros'\",GraphGuid=FFEEDDCCBBAA99887766554433221100)";

	// Input text, the text expected after completion, and the count CompleteMacroReferences must
	// return.
	struct FMacroCase
	{
		const char* Name;
		std::string Input;
		std::string Expected;
		int32 Count;
	};

	// Header of a K2Node_MacroInstance object. NoMacroInstanceNode shows that a reference outside
	// such a node is not completed.
	const std::string Node = "Begin Object Class=/Script/BlueprintGraph.K2Node_MacroInstance Name=\"K2Node_MacroInstance_0\"\n   ";
	const std::string End = "\nEnd Object\n";

	// A reference that has only a name, or a None, empty or other blueprint with a GUID, is
	// rewritten in full and counts once. A reference that already has a blueprint and a GUID, or
	// names a macro missing from the map, stays as it is. In UnclosedReferenceEndsScan, a quote
	// hides the second reference's closing parenthesis, so the third reference is not completed
	// either.
	const FMacroCase MacroCases[] = {
		{"BareNameNoGuid", Node + "MacroGraphReference=(MacroGraph=ForEachLoop)" + End, Node + CompleteForEach + End, 1},
		{"QuotedPathBlueprintNone",
			Node + "MacroGraphReference=(MacroGraph=\"/Script/Engine.EdGraph'/Engine/EditorBlueprintResources/StandardMacros.StandardMacros:ForEachLoop'\",GraphBlueprint=None,GraphGuid=00112233445566778899AABBCCDDEEFF)" + End,
			Node + CompleteForEach + End, 1},
		{"EmptyBlueprint", Node + "MacroGraphReference=(MacroGraph=ForEachLoop,GraphBlueprint=\"\",GraphGuid=00112233445566778899AABBCCDDEEFF)" + End, Node + CompleteForEach + End, 1},
		{"ZeroGuid", Node + "MacroGraphReference=(MacroGraph=\"StandardMacros.ForEachLoop\",GraphBlueprint=\"/Game/X.X\",GraphGuid=00000000000000000000000000000000)" + End,
			Node + CompleteForEach + End, 1},
		{"NameCaseIgnored", Node + "macrographreference=(MacroGraph=FOREACHLOOP)" + End, Node + CompleteForEach + End, 1},
		{"CompleteLeftAlone",
			Node + "MacroGraphReference=(MacroGraph=ForEachLoop,GraphBlueprint=\"/Game/MyMacros.MyMacros\",GraphGuid=0A0B0C0D0E0F10111213141516171819)" + End,
			Node + "MacroGraphReference=(MacroGraph=ForEachLoop,GraphBlueprint=\"/Game/MyMacros.MyMacros\",GraphGuid=0A0B0C0D0E0F10111213141516171819)" + End, 0},
		{"UnknownMacroLeftAlone", Node + "MacroGraphReference=(MacroGraph=MyOwnLoop)" + End, Node + "MacroGraphReference=(MacroGraph=MyOwnLoop)" + End, 0},
		{"NoMacroInstanceNode", "MacroGraphReference=(MacroGraph=ForEachLoop)", "MacroGraphReference=(MacroGraph=ForEachLoop)", 0},
		{"TwoReferences",
			Node + "MacroGraphReference=(MacroGraph=ForEachLoop)" + End + Node + "MacroGraphReference=(MacroGraph=\"Gate\",GraphGuid=)" + End,
			Node + CompleteForEach + End + Node + CompleteGate + End, 2},
		{"UnclosedReferenceEndsScan",
			Node + "MacroGraphReference=(MacroGraph=ForEachLoop)" + End + Node + "MacroGraphReference=(MacroGraph=\"Gate)\"" + End + Node + "MacroGraphReference=(MacroGraph=Gate)" + End,
			Node + CompleteForEach + End + Node + "MacroGraphReference=(MacroGraph=\"Gate)\"" + End + Node + "MacroGraphReference=(MacroGraph=Gate)" + End, 1},
	};

	class FMacroTableTest : public ::testing::TestWithParam<FMacroCase>
	{
	};
}

TEST_P(FMacroTableTest, CompletesReferences)
{
	const FMacroCase& Case = GetParam();
	FString Text(Case.Input.c_str());
	// Text is changed in place; the builder is passed as a function so the map is made only when
	// it is needed.
	const int32 Count = SorvanixT3D::CompleteMacroReferences(Text, &MakeMacros);
	EXPECT_EQ(Count, Case.Count);
	EXPECT_EQ(ToUtf8(Text), Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FMacroTableTest, ::testing::ValuesIn(MacroCases),
	[](const ::testing::TestParamInfo<FMacroCase>& Info)
	{
		return std::string(Info.param.Name);
	});

// Text without a macro reference must not call the builder. Text with one calls it once, and with
// an empty map nothing is completed, the count is 0 and the text is unchanged.
TEST(T3DMacroReferences, LibrariesAreLoadedOnlyWhenTheTextNeedsThem)
{
	int32 Builds = 0;
	auto Counting = [&Builds]()
	{
		++Builds;
		return SorvanixT3D::FMacroMap();
	};
	FString Plain(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction\nEnd Object"));
	EXPECT_EQ(SorvanixT3D::CompleteMacroReferences(Plain, Counting), 0);
	EXPECT_EQ(Builds, 0);

	// No library loaded: nothing to complete against, the text stays.
	FString WithMacro((Node + "MacroGraphReference=(MacroGraph=ForEachLoop)" + End).c_str());
	const FString Before = WithMacro;
	EXPECT_EQ(SorvanixT3D::CompleteMacroReferences(WithMacro, Counting), 0);
	EXPECT_EQ(Builds, 1);
	EXPECT_TRUE(WithMacro.Equals(Before));
}

TEST(T3DMacroReferences, StandardLibraryPathsInSearchOrder)
{
	// Both the count and the order of the three library paths are checked, not just which paths
	// are present.
	const TArray<FString>& Paths = SorvanixT3D::GetStandardMacroLibraryPaths();
	ASSERT_EQ(Paths.Num(), 3);
	EXPECT_EQ(ToUtf8(Paths[0]), "/Engine/EditorBlueprintResources/StandardMacros.StandardMacros");
	EXPECT_EQ(ToUtf8(Paths[1]), "/Engine/EditorBlueprintResources/ActorMacros.ActorMacros");
	EXPECT_EQ(ToUtf8(Paths[2]), "/Engine/EditorBlueprintResources/ActorComponentMacros.ActorComponentMacros");
}

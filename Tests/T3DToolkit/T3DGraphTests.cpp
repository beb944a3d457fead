#include "gtest/gtest.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_IfThenElse.h"
#include "Reading/SorvanixT3D.h"
#include "T3DTestUtils.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	/** A Blueprint-schema graph with one existing branch node and two branch nodes that an import made. */
	class FLinkRepairTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			InitCoreUObject();
		}

		void SetUp() override
		{
			Graph = MakeGraph();
			Existing = Spawn(Graph);
			First = Spawn(Graph);
			Second = Spawn(Graph);
			Imported = {First, Second};
		}

		static UEdGraph* MakeGraph()
		{
			static int32 Counter = 0;
			UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/T3DTests/Graph%d"), Counter++));
			UEdGraph* NewGraph = NewObject<UEdGraph>(Package, FName(TEXT("EventGraph")));
			NewGraph->Schema = UEdGraphSchema_K2::StaticClass();
			return NewGraph;
		}

		static UK2Node_IfThenElse* Spawn(UEdGraph* InGraph)
		{
			FGraphNodeCreator<UK2Node_IfThenElse> Creator(*InGraph);
			UK2Node_IfThenElse* Node = Creator.CreateNode();
			Creator.Finalize();
			return Node;
		}

		static UEdGraphPin* Exec(UEdGraphNode* Node) { return Node->FindPin(UEdGraphSchema_K2::PN_Execute, EGPD_Input); }
		static UEdGraphPin* Then(UEdGraphNode* Node) { return Node->FindPin(UEdGraphSchema_K2::PN_Then, EGPD_Output); }
		static UEdGraphPin* Condition(UEdGraphNode* Node) { return Node->FindPin(UEdGraphSchema_K2::PN_Condition, EGPD_Input); }
		static FString Id(const UEdGraphPin* Pin) { return Pin->PinId.ToString(EGuidFormats::Digits); }

		static bool HoldsEachOther(const UEdGraphPin* A, const UEdGraphPin* B)
		{
			return A->LinkedTo.Contains(const_cast<UEdGraphPin*>(B)) && B->LinkedTo.Contains(const_cast<UEdGraphPin*>(A));
		}

		/** The import's text: one node block with one pin record that lists LinkedTo. */
		static FString Record(const UEdGraphNode* Node, const UEdGraphPin* Pin, const FString& Links)
		{
			return FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_IfThenElse Name=\"%s\"\n")
				TEXT("   CustomProperties Pin (PinId=%s,PinName=\"%s\",LinkedTo=(%s))\nEnd Object\n"),
				*Node->GetName(), *Id(Pin), *Pin->GetName(), *Links);
		}

		UEdGraph* Graph = nullptr;
		UEdGraphNode* Existing = nullptr;
		UEdGraphNode* First = nullptr;
		UEdGraphNode* Second = nullptr;
		TSet<UEdGraphNode*> Imported;
	};
}

TEST_F(FLinkRepairTest, PruneDropsLinksOutsideTheGraphAndKeepsImportedLinks)
{
	UEdGraphNode* Elsewhere = Spawn(MakeGraph());
	ASSERT_TRUE(Then(First) && Exec(Second) && Exec(Elsewhere));
	Then(First)->MakeLinkTo(Exec(Second));
	Condition(First)->LinkedTo.Add(nullptr);
	Then(Second)->LinkedTo.Add(Exec(Elsewhere));

	TArray<FString> Warnings;
	SorvanixT3D::PruneDanglingImportedLinks(Imported, &Warnings);

	EXPECT_TRUE(HoldsEachOther(Then(First), Exec(Second)));
	EXPECT_TRUE(Condition(First)->LinkedTo.IsEmpty());
	EXPECT_TRUE(Then(Second)->LinkedTo.IsEmpty());
	EXPECT_TRUE(Exec(Elsewhere)->LinkedTo.IsEmpty());
	EXPECT_TRUE(Warnings.IsEmpty());
}

TEST_F(FLinkRepairTest, PruneCompletesOneSidedLinksTheSchemaAllowsAndReportsTheRest)
{
	// Allowed: exec output to exec input. Refused: a bool input to an exec output.
	Then(First)->LinkedTo.Add(Exec(Existing));
	Condition(Second)->LinkedTo.Add(Then(Existing));

	TArray<FString> Warnings;
	SorvanixT3D::PruneDanglingImportedLinks(Imported, &Warnings);

	EXPECT_TRUE(HoldsEachOther(Then(First), Exec(Existing)));
	EXPECT_EQ(Then(First)->LinkedTo.Num(), 1);
	EXPECT_TRUE(Condition(Second)->LinkedTo.IsEmpty());
	EXPECT_TRUE(Then(Existing)->LinkedTo.IsEmpty());
	ASSERT_EQ(Warnings.Num(), 1);
	EXPECT_TEXT_CONTAINS(Warnings[0], Second->GetName() + TEXT(".Condition"));
	EXPECT_TEXT_CONTAINS(Warnings[0], Existing->GetName() + TEXT(".then"));
}

TEST_F(FLinkRepairTest, WireMakesListedLinksToExistingNodesOnce)
{
	const FString Text = Record(First, Then(First), Existing->GetName() + TEXT(" ") + Id(Exec(Existing)) + TEXT(","));
	TArray<FString> Warnings;
	SorvanixT3D::WireImportedLinks(Graph, Imported, SorvanixT3D::ReadNodeRecords(Text), &Warnings);
	EXPECT_TRUE(HoldsEachOther(Then(First), Exec(Existing)));

	SorvanixT3D::WireImportedLinks(Graph, Imported, SorvanixT3D::ReadNodeRecords(Text), &Warnings);
	EXPECT_EQ(Then(First)->LinkedTo.Num(), 1);
	EXPECT_EQ(Exec(Existing)->LinkedTo.Num(), 1);
	EXPECT_TRUE(Warnings.IsEmpty());
}

// A node imported from an export of the same graph keeps the PinIds of the node it copies until
// its identities are renewed: the link starts at the copy's pin, never at the original's.
TEST_F(FLinkRepairTest, WireStartsAtTheImportedCopyOfAPin)
{
	UK2Node_IfThenElse* Target = Spawn(Graph);
	Then(First)->PinId = Then(Existing)->PinId;
	const FString Text = Record(First, Then(First), Target->GetName() + TEXT(" ") + Id(Exec(Target)) + TEXT(","));
	TArray<FString> Warnings;
	SorvanixT3D::WireImportedLinks(Graph, Imported, SorvanixT3D::ReadNodeRecords(Text), &Warnings);
	EXPECT_TRUE(HoldsEachOther(Then(First), Exec(Target)));
	EXPECT_TRUE(Then(Existing)->LinkedTo.IsEmpty());
	EXPECT_EQ(Exec(Target)->LinkedTo.Num(), 1);
	EXPECT_TRUE(Warnings.IsEmpty());
}

// A node that joined the graph after the import and holds the same PinId makes the id name its pin:
// the record no longer names an imported pin, and nothing is wired from it.
TEST_F(FLinkRepairTest, WireLeavesAPinIdALaterNodeHoldsToThatNode)
{
	UK2Node_IfThenElse* Later = Spawn(Graph);
	Then(Later)->PinId = Then(First)->PinId;
	const FString Text = Record(First, Then(First), Existing->GetName() + TEXT(" ") + Id(Exec(Existing)) + TEXT(","));
	SorvanixT3D::WireImportedLinks(Graph, Imported, SorvanixT3D::ReadNodeRecords(Text));
	EXPECT_TRUE(Then(First)->LinkedTo.IsEmpty());
	EXPECT_TRUE(Then(Later)->LinkedTo.IsEmpty());
	EXPECT_TRUE(Exec(Existing)->LinkedTo.IsEmpty());
}

// PinIds are hex digits, and an agent may write them in small letters on either end of the link.
TEST_F(FLinkRepairTest, WireFindsPinIdsInEitherLetterCase)
{
	const FString Text = FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_IfThenElse Name=\"%s\"\n")
		TEXT("   CustomProperties Pin (PinId=%s,PinName=\"then\",LinkedTo=(%s %s,))\nEnd Object\n"),
		*First->GetName(), *Id(Then(First)).ToLower(), *Existing->GetName(), *Id(Exec(Existing)).ToLower());
	TArray<FString> Warnings;
	SorvanixT3D::WireImportedLinks(Graph, Imported, SorvanixT3D::ReadNodeRecords(Text), &Warnings);
	EXPECT_TRUE(HoldsEachOther(Then(First), Exec(Existing)));
	EXPECT_TRUE(Warnings.IsEmpty());
}

// The links are read by the pin reader the import itself uses: what it takes for a link (a PinId
// with hyphens, a second blank) is wired, so the repair never reads the text otherwise than the import.
TEST_F(FLinkRepairTest, WireReadsLinksAsTheImportReadsThem)
{
	const FString Lists[] = {
		Existing->GetName() + TEXT(" ") + Exec(Existing)->PinId.ToString(EGuidFormats::DigitsWithHyphens),
		Existing->GetName() + TEXT("  ") + Id(Exec(Existing)),
	};
	for (const FString& List : Lists)
	{
		const FString Text = Record(First, Then(First), List);
		const TArray<SorvanixT3D::FNodeRecord> Records = SorvanixT3D::ReadNodeRecords(Text);
		ASSERT_EQ(Records.Num(), 1);
		ASSERT_EQ(Records[0].LinkedPins.Num(), 1) << ToUtf8(Text);
		EXPECT_EQ(Records[0].LinkedPins[0].Links[0].PinId, Exec(Existing)->PinId);
		SorvanixT3D::WireImportedLinks(Graph, Imported, Records);
		EXPECT_TRUE(HoldsEachOther(Then(First), Exec(Existing))) << ToUtf8(Text);
		Then(First)->BreakAllPinLinks();
	}
}

// A part of a graph exported elsewhere names nodes this graph does not have: those links are left
// out with a warning naming them, as the engine's paste breaks them.
TEST_F(FLinkRepairTest, WireLeavesOutLinksToNodesOutsideTheGraphWithAWarning)
{
	const FString Text = Record(First, Then(First), TEXT("K2Node_Elsewhere_4 0123456789ABCDEF0123456789ABCDEF,"));
	TArray<FString> Warnings;
	SorvanixT3D::WireImportedLinks(Graph, Imported, SorvanixT3D::ReadNodeRecords(Text), &Warnings);
	EXPECT_TRUE(Then(First)->LinkedTo.IsEmpty());
	ASSERT_EQ(Warnings.Num(), 1);
	EXPECT_TEXT_CONTAINS(Warnings[0], TEXT("K2Node_Elsewhere_4"));
	EXPECT_TEXT_CONTAINS(Warnings[0], First->GetName() + TEXT(".then"));
}

TEST_F(FLinkRepairTest, WireReportsLinksTheSchemaRefuses)
{
	const FString Text = Record(Second, Condition(Second), Existing->GetName() + TEXT(" ") + Id(Then(Existing)));
	TArray<FString> Warnings;
	SorvanixT3D::WireImportedLinks(Graph, Imported, SorvanixT3D::ReadNodeRecords(Text), &Warnings);
	EXPECT_TRUE(Condition(Second)->LinkedTo.IsEmpty());
	EXPECT_TRUE(Then(Existing)->LinkedTo.IsEmpty());
	EXPECT_EQ(Warnings.Num(), 1);
}

TEST_F(FLinkRepairTest, WirePassesOverWhatItCannotPlace)
{
	const FString ExistingExec = Id(Exec(Existing));
	const FString Texts[] = {
		// A piece naming another imported node, an unknown node, an unknown PinId, no blank.
		Record(First, Then(First), Second->GetName() + TEXT(" ") + Id(Exec(Second))),
		Record(First, Then(First), FString(TEXT("K2Node_Nowhere_9 ")) + ExistingExec),
		Record(First, Then(First), Existing->GetName() + TEXT(" 0123456789ABCDEF0123456789ABCDEF")),
		Record(First, Then(First), Existing->GetName() + ExistingExec),
		// The record of an existing node is no import's to wire.
		Record(Existing, Then(Existing), Second->GetName() + TEXT(" ") + Id(Exec(Second))),
		// A record after "End Object" belongs to no node.
		FString(TEXT("Begin Object Name=\"")) + First->GetName() + TEXT("\"\nEnd Object\nCustomProperties Pin (PinId=") + Id(Then(First))
			+ TEXT(",PinName=\"then\",LinkedTo=(") + Existing->GetName() + TEXT(" ") + ExistingExec + TEXT("))\n"),
	};
	for (const FString& Text : Texts)
	{
		SorvanixT3D::WireImportedLinks(Graph, Imported, SorvanixT3D::ReadNodeRecords(Text));
		SorvanixT3D::WireImportedLinks(nullptr, Imported, SorvanixT3D::ReadNodeRecords(Text));
		EXPECT_TRUE(Then(First)->LinkedTo.IsEmpty()) << ToUtf8(Text);
		EXPECT_TRUE(Exec(Existing)->LinkedTo.IsEmpty()) << ToUtf8(Text);
		EXPECT_TRUE(Then(Existing)->LinkedTo.IsEmpty()) << ToUtf8(Text);
	}
}

TEST_F(FLinkRepairTest, ValidatorAcceptsLinksToPinsOfTheGraph)
{
	const FString Text = FString(TEXT("CustomProperties Pin (PinId=11111111111111111111111111111111,PinName=\"then\",LinkedTo=(N ")) + Id(Exec(Existing)) + TEXT("))");
	FString Error;
	EXPECT_TRUE(SorvanixT3D::ValidateT3DForImport(Text, Graph, Error)) << ToUtf8(Error);
	EXPECT_FALSE(SorvanixT3D::ValidateT3DForImport(Text, static_cast<const UEdGraph*>(nullptr), Error));
}

namespace
{
	struct FMacroEntry
	{
		const TCHAR* Name;
		const TCHAR* Guid;
	};

	/** A library Blueprint at the path the look-up loads, holding the given macro graphs. */
	void AddMacroLibrary(const TCHAR* PackageName, const TCHAR* AssetName, std::initializer_list<FMacroEntry> Macros)
	{
		UBlueprint* Library = NewObject<UBlueprint>(CreatePackage(PackageName), FName(AssetName));
		for (const FMacroEntry& Entry : Macros)
		{
			UEdGraph* Macro = NewObject<UEdGraph>(Library, FName(Entry.Name));
			FGuid::Parse(FString(Entry.Guid), Macro->GraphGuid);
			Library->MacroGraphs.Add(Macro);
		}
	}
}

TEST(T3DMacroLibraries, CompletesAgainstTheStandardLibrariesLaterOneWins)
{
	InitCoreUObject();
	AddMacroLibrary(TEXT("/Engine/EditorBlueprintResources/StandardMacros"), TEXT("StandardMacros"),
		{{TEXT("ForEachLoop"), TEXT("0000000000000000000000000000000A")}, {TEXT("Gate"), TEXT("0000000000000000000000000000000B")}});
	// A later library's graph of the same name (letter case ignored) replaces the earlier one.
	AddMacroLibrary(TEXT("/Engine/EditorBlueprintResources/ActorMacros"), TEXT("ActorMacros"), {{TEXT("FOREACHLOOP"), TEXT("0000000000000000000000000000000C")}});

	FString Text(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_MacroInstance Name=\"K2Node_MacroInstance_3\"\n")
		TEXT("   MacroGraphReference=(MacroGraph=ForEachLoop,GraphBlueprint=None)\nEnd Object\n")
		TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_MacroInstance Name=\"K2Node_MacroInstance_4\"\n")
		TEXT("   MacroGraphReference=(MacroGraph=Gate)\nEnd Object\n"));
	EXPECT_EQ(SorvanixT3D::CompleteMacroReferences(Text), 2);
	EXPECT_EQ(ToUtf8(Text),
		"Begin Object Class=/Script/BlueprintGraph.K2Node_MacroInstance Name=\"K2Node_MacroInstance_3\"\n"
		"   MacroGraphReference=(MacroGraph=\"/Script/Engine.EdGraph'/Engine/EditorBlueprintResources/ActorMacros.ActorMacros:FOREACHLOOP'\","
		"GraphBlueprint=\"/Script/Engine.Blueprint'/Engine/EditorBlueprintResources/ActorMacros.ActorMacros'\",GraphGuid=0000000000000000000000000000000C)\nEnd Object\n"
		"Begin Object Class=/Script/BlueprintGraph.K2Node_MacroInstance Name=\"K2Node_MacroInstance_4\"\n"
		"   MacroGraphReference=(MacroGraph=\"/Script/Engine.EdGraph'/Engine/EditorBlueprintResources/StandardMacros.StandardMacros:Gate'\","
		"GraphBlueprint=\"/Script/Engine.Blueprint'/Engine/EditorBlueprintResources/StandardMacros.StandardMacros'\",GraphGuid=0000000000000000000000000000000B)\nEnd Object\n");
}

// A pin record without PinName (the engine's text for a pin named None) is read as that pin's record:
// its links by PinId, and the objects it names under the pin name None.
TEST(T3DNodeRecords, APinRecordWithoutPinNameIsThePinNamedNone)
{
	const FString Text = TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_MacroInstance Name=\"K2Node_MacroInstance_0\"\n")
		TEXT("   CustomProperties Pin (PinId=0123456789ABCDEF0123456789ABCDEF,PinType.PinCategory=\"struct\",PinType.PinSubCategoryObject=\"/Script/CoreUObject.ScriptStruct'/Script/Vanished.Gone'\",LinkedTo=(K2Node_X_0 FEDCBA9876543210FEDCBA9876543210,),)\n")
		TEXT("End Object\n");
	const TArray<SorvanixT3D::FNodeRecord> Records = SorvanixT3D::ReadNodeRecords(Text);
	ASSERT_EQ(Records.Num(), 1);
	ASSERT_EQ(Records[0].PinObjects.Num(), 1);
	EXPECT_TRUE(Records[0].PinObjects[0].PinName == TEXT("None")) << FTCHARToUTF8(*Records[0].PinObjects[0].PinName).Get();
	EXPECT_TRUE(Records[0].PinObjects[0].Reference.Contains(TEXT("/Script/Vanished.Gone")));
	ASSERT_EQ(Records[0].LinkedPins.Num(), 1);
	EXPECT_EQ(Records[0].LinkedPins[0].Links.Num(), 1);
}

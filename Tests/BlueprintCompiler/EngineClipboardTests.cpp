/*
 * Checks that a graph given as clipboard text imports, compiles and exports back with the same
 * nodes, pins and links. Outline reduces such a text to each node's class, each node's pins in
 * file order marked by direction, and its links as ordered name pairs. This lets the fixture and
 * the export be compared without pin ids or layout. FieldOf reads one key's value from a pin's
 * parenthesized record. The fixture contains one node of an unknown class, which the import must
 * drop with a single logged warning.
 */
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphUtilities.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "SorvanTestStrings.h"
#include "UObject/ObjectText.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	/** What a clipboard text says about its graph: each node's class and pins, and the links by node and pin name. */
	struct FGraphOutline
	{
		TMap<FString, FString> ClassOfNode;
		TMap<FString, TArray<FString>> PinsOfNode;
		TSet<FString> Links;
	};

	FString FieldOf(const FString& Record, const TCHAR* Key)
	{
		const FString Marker = FString(Key) + TEXT("=");
		int32 Start = INDEX_NONE;
		// Accepts only a match preceded by '(' or ','. For example, in
		// "(FriendlyPinName=\"A\",PinName=\"B\")", the match of "PinName=" inside FriendlyPinName
		// is preceded by 'y' and skipped, and the search continues from the next index.
		for (int32 From = 0; (Start = Record.Find(Marker, ESearchCase::CaseSensitive, ESearchDir::FromStart, From)) != INDEX_NONE; From = Start + 1)
		{
			const TCHAR Before = Start > 0 ? Record[Start - 1] : TEXT('(');
			if (Before == TEXT('(') || Before == TEXT(','))
			{
				break;
			}
		}
		if (Start == INDEX_NONE)
		{
			return FString();
		}
		Start += Marker.Len();
		// A value that starts with '(', such as LinkedTo=(...), runs to the first closing
		// parenthesis; any other value runs to the next comma.
		const bool bParens = Record[Start] == TEXT('(');
		const int32 End = bParens ? Record.Find(TEXT(")"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start) + 1 : Record.Find(TEXT(","), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start);
		// Surrounding quotes are trimmed, so PinName="then" yields then.
		return Record.Mid(Start, End - Start).TrimQuotes();
	}

	FGraphOutline Outline(const FString& Text)
	{
		FGraphOutline Result;
		TMap<FString, FString> PinById;
		TArray<TPair<FString, FString>> RawLinks;
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, true);
		FString Node;
		for (const FString& RawLine : Lines)
		{
			const FString Line = RawLine.TrimStartAndEnd();
			// Each Begin Object line starts a node, and its Name becomes the node that the
			// following pin lines belong to.
			if (Line.StartsWith(TEXT("Begin Object")))
			{
				FString Class;
				ObjectText::ParseAttribute(Line, TEXT("Name"), Node);
				ObjectText::ParseAttribute(Line, TEXT("Class"), Class);
				Result.ClassOfNode.Add(Node, Class);
				Result.PinsOfNode.Add(Node);
				continue;
			}
			if (!Line.StartsWith(TEXT("CustomProperties Pin (")))
			{
				continue;
			}
			const FString Record = Line.RightChop(FString(TEXT("CustomProperties Pin ")).Len());
			const FString PinName = FieldOf(Record, TEXT("PinName"));
			const bool bOutput = FieldOf(Record, TEXT("Direction")) == TEXT("EGPD_Output");
			const FString Pin = Node + TEXT(".") + PinName;
			// Pins are kept in file order with '>' for outputs and '<' for inputs, for example
			// ">then", so both the order and the direction are compared.
			Result.PinsOfNode.FindOrAdd(Node).Add(FString(bOutput ? TEXT(">") : TEXT("<")) + PinName);
			PinById.Add(FieldOf(Record, TEXT("PinId")), Pin);
			TArray<FString> Targets;
			// The outer parentheses of LinkedTo are removed, and each entry "Node PinId" is split
			// at its space; only the pin id is used to find the other end.
			FieldOf(Record, TEXT("LinkedTo")).Mid(1).LeftChop(1).ParseIntoArray(Targets, TEXT(","), true);
			for (const FString& Target : Targets)
			{
				FString TargetNode, TargetPinId;
				Target.TrimStartAndEnd().Split(TEXT(" "), &TargetNode, &TargetPinId);
				RawLinks.Add(TPair<FString, FString>(Pin, TargetPinId));
			}
		}
		// Links are resolved only after all lines are read, because a link can point to a pin
		// defined later; a target id that matches no pin is dropped.
		for (const TPair<FString, FString>& Link : RawLinks)
		{
			if (const FString* Other = PinById.Find(Link.Value))
			{
				// Each link is listed on both of its ends, so the pair is written with the lesser
				// name first and the set keeps only one entry per link.
				Result.Links.Add(Link.Key < *Other ? Link.Key + TEXT(" - ") + *Other : *Other + TEXT(" - ") + Link.Key);
			}
		}
		return Result;
	}

	// Joins the set's items in sorted order, one per line, so two sets compare equal whatever
	// their iteration order.
	FString Sorted(const TSet<FString>& Items)
	{
		TArray<FString> List = Items.Array();
		List.Sort();
		return FString::Join(List, TEXT("\n"));
	}
}

TEST(EngineClipboardText, EngineGraphImportsCompilesAndExportsBack)
{
	FString Fixture;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Fixture, *FPaths::Combine(FString(SORVAN_SOURCE_DIR), TEXT("Tests/BlueprintCompiler/Fixtures/EngineClipboardGraph.t3d"))));
	UBlueprint* Blueprint = NewBlueprint();
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Health")), MakePinType(UEdGraphSchema_K2::PC_Real), TEXT("100.0")));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];

	// Log output is captured only while the import runs, so the count below covers import messages
	// alone.
	FCaptureOutputDevice Capture(false);
	GLog->AddOutputDevice(&Capture);
	TSet<UEdGraphNode*> Imported;
	FEdGraphUtilities::ImportNodesFromText(Graph, Fixture, Imported);
	GLog->RemoveOutputDevice(&Capture);
	int32 Warnings = 0;
	for (const FCapturedLogLine& Line : Capture.GetLines())
	{
		// Errors and fatal messages have verbosity values below Warning, so they are counted as
		// well.
		Warnings += Line.Verbosity <= ELogVerbosity::Warning ? 1 : 0;
	}
	EXPECT_EQ(Warnings, 1);
	EXPECT_EQ(Capture.CountContaining(TEXT("K2Node_FancyThing")), 1);

	// Everything but the node of the unknown class, and no link to it.
	FGraphOutline Expected = Outline(Fixture);
	// The node of the unknown class is removed from the expectation, together with its pins and
	// every link that touches it.
	Expected.ClassOfNode.Remove(TEXT("K2Node_FancyThing_0"));
	Expected.PinsOfNode.Remove(TEXT("K2Node_FancyThing_0"));
	// Loops over a copy of the set, because Links is modified inside the loop.
	for (const FString& Link : TSet<FString>(Expected.Links))
	{
		if (Link.Contains(TEXT("K2Node_FancyThing_0")))
		{
			Expected.Links.Remove(Link);
		}
	}
	// These counts check the fixture itself: 8 nodes of known classes and 6 links among them.
	ASSERT_EQ(Expected.ClassOfNode.Num(), 8);
	ASSERT_EQ(Expected.Links.Num(), 6);
	EXPECT_EQ(Imported.Num(), Expected.ClassOfNode.Num());

	const FCompilerResultsLog Log = Compile(Blueprint);
	EXPECT_EQ(Log.NumErrors + Log.NumWarnings, 0) << FTCHARToUTF8(*Describe(Log)).Get();
	EXPECT_EQ(Blueprint->Status, BS_UpToDate);

	// The exported text goes through the same Outline, so the fixture and the export are compared
	// field by field in the same form.
	const FGraphOutline Actual = Outline(SorvanTestGraphs::ExportWholeGraph(Graph));
	ASSERT_EQ(Actual.ClassOfNode.Num(), Expected.ClassOfNode.Num());
	for (const TPair<FString, FString>& Node : Expected.ClassOfNode)
	{
		SCOPED_TRACE(FTCHARToUTF8(*Node.Key).Get());
		const FString* Class = Actual.ClassOfNode.Find(Node.Key);
		ASSERT_NE(Class, nullptr);
		EXPECT_TEXT_EQ(*Class, Node.Value);
		// Pin lists are joined in their original order, so a reordered or missing pin shows up as
		// a mismatch for that node.
		EXPECT_TEXT_EQ(FString::Join(Actual.PinsOfNode.FindRef(Node.Key), TEXT(",")), FString::Join(Expected.PinsOfNode.FindRef(Node.Key), TEXT(",")));
	}
	EXPECT_TEXT_EQ(Sorted(Actual.Links), Sorted(Expected.Links));
}

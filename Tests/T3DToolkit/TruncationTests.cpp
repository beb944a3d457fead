#include "gtest/gtest.h"

#include "Reading/SorvanixTruncation.h"
#include "T3DTestUtils.h"

#include <climits>

namespace
{
	// One node block: "Begin Object" line, a property line padded to Pad characters, "End Object".
	FString MakeBlock(const FString& Name, int32 Pad = 0)
	{
		FString Property(TEXT("   NodePosX=0"));
		while (Property.Len() < Pad)
		{
			Property.AppendChar(TEXT('0'));
		}
		return FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"%s\"\n%s\nEnd Object\n"), *Name, *Property);
	}

	FString MakeNodes(int32 Count)
	{
		FString Text;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Text += MakeBlock(FString::Printf(TEXT("Node_%d"), Index));
		}
		return Text;
	}

	void ExpectCounts(const FTruncationResult& Result, int32 Total, int32 Included, int32 Omitted)
	{
		EXPECT_EQ(Result.TotalItems, Total);
		EXPECT_EQ(Result.IncludedItems, Included);
		EXPECT_EQ(Result.OmittedItems, Omitted);
	}
}

TEST(T3DSplit, BlocksFollowBeginAndEndLines)
{
	struct FCase
	{
		const char* Input;
		std::vector<std::string> Blocks;
	};
	const FCase Cases[] = {
		{"", {}},
		{"\n\r\n\n", {}},
		{"Begin Object Name=\"A\"\n   X=1\nEnd Object\nBegin Object Name=\"B\"\n   X=2\nEnd Object\n",
			{"Begin Object Name=\"A\"\n   X=1\nEnd Object\n", "Begin Object Name=\"B\"\n   X=2\nEnd Object\n"}},
		// Nested objects stay inside their node; indentation is kept as written.
		{"Begin Object Name=\"A\"\n   Begin Object Name=\"Inner\"\n   End Object\nEnd Object\n",
			{"Begin Object Name=\"A\"\n   Begin Object Name=\"Inner\"\n   End Object\nEnd Object\n"}},
		// Text before and between blocks is dropped; text after the last one is one more block.
		{"preamble\nBegin Object Name=\"A\"\nEnd Object\nbetween\nBegin Object Name=\"B\"\nEnd Object\ntrailer\n",
			{"Begin Object Name=\"A\"\nEnd Object\n", "Begin Object Name=\"B\"\nEnd Object\n", "trailer\n"}},
		// A trailing line of blanks is no block.
		{"Begin Object Name=\"A\"\nEnd Object\n   \n", {"Begin Object Name=\"A\"\nEnd Object\n"}},
		// CR LF comes back as LF, empty lines inside a node disappear, keys ignore letter case.
		{"begin object Name=\"A\"\r\n\r\n   X=1\r\nEND OBJECT\r\n", {"begin object Name=\"A\"\n   X=1\nEND OBJECT\n"}},
		// A stray closing line opens no negative depth.
		{"End Object\nBegin Object Name=\"A\"\nEnd Object\n", {"Begin Object Name=\"A\"\nEnd Object\n"}},
	};
	for (const FCase& Case : Cases)
	{
		const TArray<FString> Blocks = FSorvanixTruncation::SplitT3DIntoNodeBlocks(FString(Case.Input));
		std::vector<std::string> Actual;
		for (const FString& Block : Blocks)
		{
			Actual.push_back(ToUtf8(Block));
		}
		EXPECT_EQ(Actual, Case.Blocks) << "input: " << Case.Input;
	}
}

TEST(T3DTruncation, ShortTextUnchanged)
{
	const FString Text = MakeNodes(1);
	const FTruncationResult Result = FSorvanixTruncation::TruncateT3DByNodeBoundary(Text, 10000);
	EXPECT_TRUE(Result.Text.Equals(Text));
	ExpectCounts(Result, 1, 1, 0);
}

TEST(T3DTruncation, CutsAtNodeBoundaryWithMarker)
{
	FString Text;
	for (int32 Index = 0; Index < 5; ++Index)
	{
		Text += MakeBlock(FString::Printf(TEXT("Node_%d"), Index), 41);
	}
	const TArray<FString> Blocks = FSorvanixTruncation::SplitT3DIntoNodeBlocks(Text);
	ASSERT_EQ(Blocks.Num(), 5);
	ASSERT_EQ(Blocks[0].Len(), 129);

	// 129 + 129 + 50 > 250: only the first block fits.
	FTruncationResult Result = FSorvanixTruncation::TruncateT3DByNodeBoundary(Text, 250);
	EXPECT_EQ(ToUtf8(Result.Text), ToUtf8(Blocks[0] + TEXT("\n[truncated: 4 more nodes]\n")));
	ExpectCounts(Result, 5, 1, 4);

	// Exactly at the bound the second block still goes in.
	Result = FSorvanixTruncation::TruncateT3DByNodeBoundary(Text, 129 + 129 + 50);
	EXPECT_EQ(ToUtf8(Result.Text), ToUtf8(Blocks[0] + Blocks[1] + TEXT("\n[truncated: 3 more nodes]\n")));
	ExpectCounts(Result, 5, 2, 3);

	// A first block longer than the bound is kept whole; bounds below one are accepted as well.
	for (const int32 MaxChars : {10, 1, 0, INT_MIN})
	{
		Result = FSorvanixTruncation::TruncateT3DByNodeBoundary(Text, MaxChars);
		EXPECT_EQ(ToUtf8(Result.Text), ToUtf8(Blocks[0] + TEXT("\n[truncated: 4 more nodes]\n")));
		ExpectCounts(Result, 5, 1, 4);
	}

	// The largest bound neither overflows nor cuts.
	Result = FSorvanixTruncation::TruncateT3DByNodeBoundary(Text, INT_MAX);
	ExpectCounts(Result, 5, 5, 0);
}

TEST(T3DTruncation, TextWithoutNodes)
{
	FTruncationResult Result = FSorvanixTruncation::TruncateT3DByNodeBoundary(FString(TEXT("Some\r\nlong text")), 5);
	EXPECT_EQ(ToUtf8(Result.Text), "Some\nlong text\n");
	ExpectCounts(Result, 1, 1, 0);

	Result = FSorvanixTruncation::TruncateT3DByNodeBoundary(FString(TEXT("\n\n\n\n\n\n\n")), 5);
	EXPECT_TRUE(Result.Text.IsEmpty());
	ExpectCounts(Result, 0, 0, 0);
}

TEST(T3DPagination, PagesByNode)
{
	const FString Text = MakeNodes(10);
	struct FCase
	{
		int32 Offset;
		int32 Limit;
		std::vector<int> Shown;
		const char* Marker;
		int32 Included;
	};
	const FCase Cases[] = {
		{0, 3, {0, 1, 2}, "\n[showing nodes 0-2 of 10, use offset=3 to see more]\n", 3},
		{3, 3, {3, 4, 5}, "\n[showing nodes 3-5 of 10, use offset=6 to see more]\n", 3},
		{9, 3, {9}, "", 1},
		{12, 3, {}, "", 0},
		{0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "", 10},
		// Clamped: a negative offset reads from the start, a limit below one shows one node, and
		// offsets and limits near the 32-bit edges neither wrap nor overflow.
		{-5, 2, {0, 1}, "\n[showing nodes 0-1 of 10, use offset=2 to see more]\n", 2},
		{INT_MIN, 1, {0}, "\n[showing nodes 0-0 of 10, use offset=1 to see more]\n", 1},
		{4, 0, {4}, "\n[showing nodes 4-4 of 10, use offset=5 to see more]\n", 1},
		{4, INT_MIN, {4}, "\n[showing nodes 4-4 of 10, use offset=5 to see more]\n", 1},
		{8, INT_MAX, {8, 9}, "", 2},
		{INT_MAX, INT_MAX, {}, "", 0},
	};
	for (const FCase& Case : Cases)
	{
		const FTruncationResult Result = FSorvanixTruncation::PaginateT3DNodes(Text, Case.Offset, Case.Limit);
		FString Expected;
		for (const int Index : Case.Shown)
		{
			Expected += MakeBlock(FString::Printf(TEXT("Node_%d"), Index));
		}
		Expected += FString(Case.Marker);
		EXPECT_EQ(ToUtf8(Result.Text), ToUtf8(Expected)) << "offset " << Case.Offset << " limit " << Case.Limit;
		ExpectCounts(Result, 10, Case.Included, 10 - Case.Included);
	}
}

namespace
{
	const char* const Head = "## BP_Test / EventGraph\n\n";
	const char* const Chain1 = "Event BeginPlay\n  -> PrintString (InString=\"Hello\")";
	const char* const Chain2 = "Event Tick\n  -> SetActorLocation (NewLocation=GetActorLocation)";
	const char* const Chain3 = "Custom Event OnOpen\n  -> Delay (Duration=1.0)\n  -> PrintString";
	const char* const Nodes = "### Nodes (10 total)\n- K2Node_Event_0\n- K2Node_CallFunction_0\n";

	FString MakeDescription(bool bWithNodes)
	{
		return FString(Head) + TEXT("### Execution Flow\n\n") + Chain1 + TEXT("\n\n") + Chain2 + TEXT("\n\n") + Chain3 + TEXT("\n\n")
			+ (bWithNodes ? FString(Nodes) : FString());
	}
}

TEST(DescribeTruncation, KeepsHeadFirstChainsAndNodeList)
{
	const FString Text = MakeDescription(true);
	ASSERT_GT(Text.Len(), 200);
	const FTruncationResult Result = FSorvanixTruncation::TruncateDescribeByChain(Text, 200);
	EXPECT_EQ(ToUtf8(Result.Text),
		std::string(Head) + "### Execution Flow\n\n" + Chain1 + "\n\n[truncated: 2 more execution chains]\n\n" + Nodes);
	ExpectCounts(Result, 3, 1, 2);
}

TEST(DescribeTruncation, BudgetDecidesHowManyChains)
{
	const FString Text = MakeDescription(true);
	// Head, heading block, tail and the 60 reserved leave exactly room for two chains and their blank lines.
	const int32 Room = int32(strlen(Head)) + 20 + int32(strlen(Nodes)) + 60 + int32(strlen(Chain1)) + 2 + int32(strlen(Chain2)) + 2;
	ASSERT_LT(Room, Text.Len());
	FTruncationResult Result = FSorvanixTruncation::TruncateDescribeByChain(Text, Room);
	EXPECT_EQ(ToUtf8(Result.Text),
		std::string(Head) + "### Execution Flow\n\n" + Chain1 + "\n\n" + Chain2 + "\n\n[truncated: 1 more execution chains]\n\n" + Nodes);
	ExpectCounts(Result, 3, 2, 1);

	Result = FSorvanixTruncation::TruncateDescribeByChain(Text, Room - 1);
	ExpectCounts(Result, 3, 1, 2);
}

TEST(DescribeTruncation, EdgeForms)
{
	// Within bounds: unchanged, counted as one item whatever it holds.
	const FString Full = MakeDescription(true);
	FTruncationResult Result = FSorvanixTruncation::TruncateDescribeByChain(Full, Full.Len());
	EXPECT_TRUE(Result.Text.Equals(Full));
	ExpectCounts(Result, 1, 1, 0);

	// Without a node list the flow runs to the end and the tail is empty.
	Result = FSorvanixTruncation::TruncateDescribeByChain(MakeDescription(false), 150);
	EXPECT_EQ(ToUtf8(Result.Text), std::string(Head) + "### Execution Flow\n\n" + Chain1 + "\n\n[truncated: 2 more execution chains]\n\n");
	ExpectCounts(Result, 3, 1, 2);

	// Headings are found ignoring letter case; the smallest and largest bounds neither fail nor overflow.
	const FString Lower = FString(Head) + TEXT("### execution flow\n\n") + Chain1 + TEXT("\n\n") + Chain2 + TEXT("\n\n### NODES\n- A\n");
	Result = FSorvanixTruncation::TruncateDescribeByChain(Lower, INT_MIN);
	EXPECT_EQ(ToUtf8(Result.Text), std::string(Head) + "### Execution Flow\n\n" + Chain1 + "\n\n[truncated: 1 more execution chains]\n\n### NODES\n- A\n");
	ExpectCounts(Result, 2, 1, 1);
	Result = FSorvanixTruncation::TruncateDescribeByChain(Lower, INT_MAX);
	EXPECT_TRUE(Result.Text.Equals(Lower));
}

/*
 * Checks the layout's geometry helpers one case at a time. They snap coordinates to the 16-unit
 * grid, estimate node boxes from pin rows and title length, and place pins in rows. They also
 * choose a layout profile from a graph's schema, decide which nodes and pins form the spine, and
 * pick a comment colour from title keywords. Each test runs a table of inputs through one
 * FSorvanixLayout function and tags each failed expectation with the case's label or input.
 */
#include "LayoutTestFixture.h"

#include "AnimationGraph.h"
#include "AnimationGraphSchema.h"
#include "EdGraphNode_Comment.h"
#include "K2Node_Knot.h"

TEST(LayoutGeometry, SnapGoesToNearestMultipleOf16HalvesAwayFromZero)
{
	// Each pair is input then expected result. 300 is 18.75 grid steps, so it goes to 19 × 16 =
	// 304. 8, 24, -8 and -24 sit exactly halfway between two multiples and move away from zero,
	// while -25 is nearer -32 than -16.
	const int32 Cases[][2] = {{0, 0}, {7, 0}, {8, 16}, {24, 32}, {23, 16}, {-7, 0}, {-8, -16}, {-24, -32}, {-25, -32}, {300, 304}};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(FSorvanixLayout::SnapToGrid(Case[0]), Case[1]) << Case[0];
	}
}

TEST_F(FLayoutTest, BoxEstimatesFollowClassPinsAndTitle)
{
	UEdGraph* Graph = MakeGraph(nullptr);
	struct FCase
	{
		const char* Label;
		int32 ExecIn, ExecOut, DataIn, DataOut;
		int32 TitleLength;
		bool bEventIfThenElse;
		int32 Width, Height;
	};
	// The expected heights fit 60 plus 24 for each row past the first, where rows are the larger
	// of inputs and outputs: 1 exec + 4 data outputs give 60 + 4 × 24 = 156. The widths fit the
	// larger of a base (220, or 250 for ULayoutTestEventIfThenElseNode) and 80 + 8 × title length,
	// capped at 400. So 18 characters give 224, 21 give 248 and keep the 250 base, and 22 give
	// 256.
	const FCase Cases[] = {
		{"no pins, short title", 0, 0, 0, 0, 4, false, 220, 60},
		{"3 inputs, 5 outputs", 1, 1, 2, 4, 4, false, 220, 156},
		{"10-character title", 0, 0, 0, 0, 10, false, 220, 60},
		{"18-character title", 0, 0, 0, 0, 18, false, 224, 60},
		{"40-character title is capped", 0, 0, 0, 0, 40, false, 400, 60},
		{"Event wins over IfThenElse", 0, 0, 0, 0, 4, true, 250, 60},
		{"event base holds at 21 characters", 0, 0, 0, 0, 21, true, 250, 60},
		{"event widens from 22 characters", 0, 0, 0, 0, 22, true, 256, 60},
	};
	for (const FCase& Case : Cases)
	{
		ULayoutTestNode* Node = AddTestNode(Graph, Case.ExecIn, Case.ExecOut, Case.DataIn, Case.DataOut, 0, 0,
			Case.bEventIfThenElse ? ULayoutTestEventIfThenElseNode::StaticClass() : nullptr);
		// Only the title's length matters, so it is filled with one repeated letter.
		Node->Title = FString::ChrN(Case.TitleLength, TEXT('x'));
		const FNodeSize Size = FSorvanixLayout::EstimateNodeSize(Node);
		EXPECT_EQ(Size.Width, Case.Width) << Case.Label;
		EXPECT_EQ(Size.Height, Case.Height) << Case.Label;
	}

	// Hidden pins add nothing; null, comments and knots have fixed rules.
	ULayoutTestNode* Hidden = AddTestNode(Graph, 0, 0, 3, 0);
	Hidden->Pins[1]->bHidden = true;
	Hidden->Pins[2]->bHidden = true;
	// With pins 1 and 2 of the three data inputs hidden, one row remains and the height stays 60;
	// three visible rows would give 60 + 2 × 24 = 108.
	EXPECT_EQ(FSorvanixLayout::EstimateNodeSize(Hidden).Height, 60);
	EXPECT_EQ(FSorvanixLayout::EstimateNodeSize(nullptr).Width, 220);
	// A null node gets a fixed 220 x 74 box rather than failing.
	EXPECT_EQ(FSorvanixLayout::EstimateNodeSize(nullptr).Height, 74);
	const UEdGraphNode* Comment = AddComment(Graph, 0, 0, 50, 20);
	// The estimate for a comment created 50 x 20 is expected to be 100 x 40, not its stored size.
	EXPECT_EQ(FSorvanixLayout::EstimateNodeSize(Comment).Width, 100);
	EXPECT_EQ(FSorvanixLayout::EstimateNodeSize(Comment).Height, 40);
	UK2Node_Knot* Knot = NewObject<UK2Node_Knot>(Graph);
	Knot->AllocateDefaultPins();
	Knot->CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Int, FName(TEXT("Extra1")));
	Knot->CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Int, FName(TEXT("Extra2")));
	// The two extra input pins leave the knot at its fixed 16 x 16.
	EXPECT_EQ(FSorvanixLayout::EstimateNodeSize(Knot).Width, 16);
	EXPECT_EQ(FSorvanixLayout::EstimateNodeSize(Knot).Height, 16);
}

TEST_F(FLayoutTest, PinRowsCountOnlyVisiblePinsOfTheirDirection)
{
	// Pins: execute, In0, In1, Out0, Out1, Out2. A hidden pin takes no row, so it neither pushes
	// the pins after it down nor sits in a row of its own: it shares the next visible pin's row.
	struct FCase
	{
		const char* Label;
		TArray<int32> Hidden;
		float Rows[6];
	};
	// The expected offsets fit 38 + 24 × (visible pins of the same direction before the pin),
	// counted for hidden pins as well. With Out1 hidden, Out1 and Out2 both have one visible
	// output before them and both sit at 62. With all outputs hidden, each has none before it and
	// sits at 38.
	const FCase Cases[] = {
		{"all visible", {}, {38, 62, 86, 38, 62, 86}},
		{"hidden output between visible ones", {4}, {38, 62, 86, 38, 62, 62}},
		{"hidden first output before visible ones", {3}, {38, 62, 86, 38, 38, 62}},
		{"hidden last output", {5}, {38, 62, 86, 38, 62, 86}},
		{"hidden exec input before data inputs", {0}, {38, 38, 62, 38, 62, 86}},
		{"every output hidden", {3, 4, 5}, {38, 62, 86, 38, 38, 38}},
	};
	// One graph serves every case; each case adds a fresh node, so hidden flags from earlier cases
	// do not carry over.
	UEdGraph* Graph = MakeGraph(nullptr);
	for (const FCase& Case : Cases)
	{
		ULayoutTestNode* Node = AddTestNode(Graph, 1, 0, 2, 3);
		for (int32 Index : Case.Hidden)
		{
			Node->Pins[Index]->bHidden = true;
		}
		for (int32 Index = 0; Index < 6; ++Index)
		{
			// An exact float comparison is fine here because every expected offset is a whole
			// number.
			EXPECT_EQ(FSorvanixLayout::PinOffsetY(Node, Node->Pins[Index]), Case.Rows[Index]) << Case.Label << ", pin " << Index;
		}
	}
}

TEST_F(FLayoutTest, ProfilesDecideWhichPinsFormTheSpine)
{
	// The graphs differ only in the schema class given to MakeGraph. A null graph and a graph made
	// with nullptr both fall back to K2Exec, like the K2 schema.
	UEdGraph* Bare = MakeGraph(nullptr);
	UEdGraph* Blueprint = MakeGraph(UEdGraphSchema_K2::StaticClass());
	UEdGraph* Anim = MakeGraph(UAnimationGraphSchema::StaticClass());
	UEdGraph* Material = MakeGraph(ULayoutTestMaterialSchema::StaticClass());
	EXPECT_EQ(FSorvanixLayout::SelectProfile(nullptr), EGraphLayoutProfile::K2Exec);
	EXPECT_EQ(FSorvanixLayout::SelectProfile(Bare), EGraphLayoutProfile::K2Exec);
	EXPECT_EQ(FSorvanixLayout::SelectProfile(Blueprint), EGraphLayoutProfile::K2Exec);
	EXPECT_EQ(FSorvanixLayout::SelectProfile(Anim), EGraphLayoutProfile::AnimPose);
	EXPECT_EQ(FSorvanixLayout::SelectProfile(Material), EGraphLayoutProfile::MaterialData);
	EXPECT_TRUE(FSorvanixLayout::ProfileHasSpine(EGraphLayoutProfile::K2Exec));
	EXPECT_TRUE(FSorvanixLayout::ProfileHasSpine(EGraphLayoutProfile::AnimPose));
	EXPECT_FALSE(FSorvanixLayout::ProfileHasSpine(EGraphLayoutProfile::MaterialData));

	// The profile is passed explicitly to each IsSpineNode call below, so these nodes are judged
	// under each profile in turn.
	ULayoutTestNode* ExecNode = AddTestNode(Material, 1, 1, 0, 0);
	ULayoutTestNode* DataNode = AddTestNode(Material, 0, 0, 1, 1);
	ExecNode->Pins[0]->bHidden = true;
	ExecNode->Pins[1]->bHidden = true;
	// PoseNode starts with no pins, so the pose output created next is Pins[0]. The assertion
	// stops the test if that pin type is not recognised as a pose.
	ULayoutTestNode* PoseNode = AddTestNode(Material, 0, 0, 0, 0);
	PoseNode->CreatePin(EGPD_Output, UAnimationGraphSchema::MakeLocalSpacePosePin(), FName(TEXT("Pose")));
	ASSERT_TRUE(UAnimationGraphSchema::IsPosePin(PoseNode->Pins[0]->PinType));

	// Hidden exec pins still make a spine node.
	EXPECT_TRUE(FSorvanixLayout::IsSpineNode(ExecNode, EGraphLayoutProfile::K2Exec));
	EXPECT_FALSE(FSorvanixLayout::IsSpineNode(ExecNode, EGraphLayoutProfile::MaterialData));
	EXPECT_FALSE(FSorvanixLayout::IsSpineNode(ExecNode, EGraphLayoutProfile::AnimPose));
	EXPECT_FALSE(FSorvanixLayout::IsSpineNode(DataNode, EGraphLayoutProfile::K2Exec));
	EXPECT_TRUE(FSorvanixLayout::IsSpineNode(PoseNode, EGraphLayoutProfile::AnimPose));
	// A pose pin belongs to the spine only under AnimPose; under K2Exec it does not, and a null
	// pin or node is never a spine.
	EXPECT_FALSE(FSorvanixLayout::IsSpinePin(PoseNode->Pins[0], EGraphLayoutProfile::K2Exec));
	EXPECT_FALSE(FSorvanixLayout::IsSpinePin(nullptr, EGraphLayoutProfile::K2Exec));
	EXPECT_FALSE(FSorvanixLayout::IsSpineNode(nullptr, EGraphLayoutProfile::K2Exec));
}

TEST(LayoutGeometry, CommentColourComesFromTheFirstKeywordGroupFound)
{
	struct FCase
	{
		const TCHAR* Title;
		float R, G, B;
	};
	// "Event BeginOverlap" is expected to share BeginPlay's colour, and "white" to share
	// ApplyDamage's. Titles that match no group, like the last case, get the fallback colour, and
	// alpha is 1 in every case.
	const FCase Cases[] = {
		{TEXT("SpawnActor"), 0.22f, 0.46f, 0.30f},
		{TEXT("ApplyDamage"), 0.55f, 0.20f, 0.22f},
		{TEXT("Event BeginOverlap"), 0.18f, 0.32f, 0.55f},
		{TEXT("BeginPlay"), 0.18f, 0.32f, 0.55f},
		{TEXT("white"), 0.55f, 0.20f, 0.22f},
		{TEXT("OnDeath"), 0.40f, 0.16f, 0.18f},
		{TEXT("Event Tick"), 0.16f, 0.42f, 0.45f},
		{TEXT("JUMP"), 0.55f, 0.36f, 0.16f},
		{TEXT("OnCollision"), 0.42f, 0.26f, 0.48f},
		{TEXT("PlayMusic"), 0.30f, 0.30f, 0.52f},
		{TEXT("Something else"), 0.30f, 0.34f, 0.40f},
	};
	for (const FCase& Case : Cases)
	{
		const FLinearColor Color = FSorvanixLayoutTestAccess::KeywordColorForTitle(Case.Title);
		// Exact comparison requires each returned channel to equal these float literals exactly.
		EXPECT_EQ(Color.R, Case.R) << TCHAR_TO_UTF8(Case.Title);
		EXPECT_EQ(Color.G, Case.G) << TCHAR_TO_UTF8(Case.Title);
		EXPECT_EQ(Color.B, Case.B) << TCHAR_TO_UTF8(Case.Title);
		EXPECT_EQ(Color.A, 1.0f) << TCHAR_TO_UTF8(Case.Title);
	}
}

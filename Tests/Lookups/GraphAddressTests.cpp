/*
 * Tests the graph-address helpers at three levels: NormalizeGraphName and ParseTransitionAddress
 * on plain text, CollectGraphsRecursive and GatherSubGraphs on hand-built graph trees, and
 * FindGraph, FindAnimGraph and MakeTransitionAddress on a plain and an animation Blueprint. An
 * address is either a slash path from a top-level graph or a bare name searched through the whole
 * Blueprint, with segments compared after normalizing. A transition segment is written From->To
 * with an optional #index and @blend marker. Fixtures build their Blueprints once per suite and
 * keep the pieces in static pointers that the case tables name. Ambiguous addresses find nothing
 * and append candidates to an optional suggestion list.
 */
#include "LookupTestWorld.h"
#include "Reading/SorvanixTransitionText.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanTestAnimGraphs.h"
#include "SorvanTestGraphs.h"

#include "AnimBlueprintEditorUtils.h"
#include "AnimGraphNode_StateMachine.h"
#include "AnimStateNodes.h"
#include "AnimationGraph.h"
#include "AnimationGraphSchema.h"
#include "AnimationStateMachineGraph.h"
#include "AnimationStateMachineSchema.h"
#include "Animation/AnimBlueprint.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using SorvanTestAnimGraphs::PlaceState;
using SorvanTestGraphs::Place;

/** A state whose shown name was changed while its bound graph kept its old object name. */
class ULookupRenamedStateNode : public UAnimStateNode
{
	// Test state node whose GetStateName returns ShownName, so a state's shown name can differ
	// from its bound graph's object name and look-ups by either can be checked.
	DECLARE_CLASS(ULookupRenamedStateNode, UAnimStateNode)
public:
	ULookupRenamedStateNode() = default;
	// Empty until the fixture sets it after placing the node; the bound graph keeps the name given
	// at placement.
	FString ShownName;
	virtual FString GetStateName() const override { return ShownName; }
};

// Registers the class under /Script/LookupTests; it adds no fields of its own.
IMPLEMENT_CLASS(ULookupRenamedStateNode, TEXT("/Script/LookupTests"), CLASS_None)
void ULookupRenamedStateNode::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

namespace
{
	using namespace SorvanixUtils;

	// Joins with " | " so an ordered list compares as one string and a failure shows the whole
	// order.
	FString Joined(const TArray<FString>& Texts)
	{
		return FString::Join(Texts, TEXT(" | "));
	}

	// A space becomes an underscore even at the start, so " Idle" keeps a leading underscore,
	// while the tab and newline around "\tIdle\n" are dropped; letters are lowered throughout.
	TEST(GraphAddressText, NormalizeGraphNameMakesBlanksUnderscoresTrimsAndLowers)
	{
		const TCHAR* Cases[][2] = {
			{TEXT("Run Fast"), TEXT("run_fast")},
			{TEXT("RUN_FAST"), TEXT("run_fast")},
			{TEXT(" Idle"), TEXT("_idle")},
			{TEXT("\tIdle\n"), TEXT("idle")},
			{TEXT(""), TEXT("")},
		};
		for (const auto& Case : Cases)
		{
			EXPECT_TRUE(NormalizeGraphName(Case[0]).Equals(Case[1], ESearchCase::CaseSensitive)) << ToUtf8(Case[0]);
		}
	}

	// The outputs start stale, so each case shows that every output is written: with no usable
	// index, bHasIndex is false and Index is 1. The index reads the leading integer (#2.7 gives 2,
	// #-1 gives -1), while a non-numeric or empty index stays in the name, as does an @ suffix
	// other than blend. Only the first arrow splits. An empty side returns false with the other
	// side still filled.
	TEST(GraphAddressText, ParseTransitionAddressReadsNamesIndexAndBlendMarker)
	{
		struct FCase
		{
			const TCHAR* Text;
			bool bResult;
			const TCHAR* From;
			const TCHAR* To;
			bool bHasIndex;
			int32 Index;
			bool bBlend;
		};
		const FCase Cases[] = {
			{TEXT("Idle->Walk"), true, TEXT("Idle"), TEXT("Walk"), false, 1, false},
			{TEXT("  Idle  ->  Walk  "), true, TEXT("Idle"), TEXT("Walk"), false, 1, false},
			{TEXT("Idle->Walk#2"), true, TEXT("Idle"), TEXT("Walk"), true, 2, false},
			{TEXT("Idle->Walk # 2 @ Blend"), true, TEXT("Idle"), TEXT("Walk"), true, 2, true},
			{TEXT("Idle->Walk@blend"), true, TEXT("Idle"), TEXT("Walk"), false, 1, true},
			{TEXT("Idle->Walk#2.7"), true, TEXT("Idle"), TEXT("Walk"), true, 2, false},
			{TEXT("Idle->Walk#-1"), true, TEXT("Idle"), TEXT("Walk"), true, -1, false},
			// The index must stand before the marker; otherwise both stay in the name.
			{TEXT("Idle->Walk@blend#2"), true, TEXT("Idle"), TEXT("Walk@blend"), true, 2, false},
			{TEXT("Idle->Walk@other"), true, TEXT("Idle"), TEXT("Walk@other"), false, 1, false},
			{TEXT("Idle->Walk#x"), true, TEXT("Idle"), TEXT("Walk#x"), false, 1, false},
			{TEXT("Idle->Walk#"), true, TEXT("Idle"), TEXT("Walk#"), false, 1, false},
			{TEXT("A->B->C"), true, TEXT("A"), TEXT("B->C"), false, 1, false},
			{TEXT("->Walk"), false, TEXT(""), TEXT("Walk"), false, 1, false},
			{TEXT("Idle->"), false, TEXT("Idle"), TEXT(""), false, 1, false},
			{TEXT("Idle->#2"), false, TEXT("Idle"), TEXT(""), true, 2, false},
			{TEXT("Idle-Walk"), false, nullptr, nullptr, false, 1, false},
		};
		for (const FCase& Case : Cases)
		{
			FString From = TEXT("stale");
			FString To = TEXT("stale");
			bool bHasIndex = true;
			int32 Index = 99;
			bool bBlend = true;
			EXPECT_EQ(ParseTransitionAddress(Case.Text, From, To, bHasIndex, Index, bBlend), Case.bResult) << ToUtf8(Case.Text);
			EXPECT_EQ(bHasIndex, Case.bHasIndex) << ToUtf8(Case.Text);
			EXPECT_EQ(Index, Case.Index) << ToUtf8(Case.Text);
			EXPECT_EQ(bBlend, Case.bBlend) << ToUtf8(Case.Text);
			// A null From marks a text with no arrow, where whatever is left in From and To is not
			// checked.
			if (Case.From)
			{
				EXPECT_TRUE(From.Equals(Case.From, ESearchCase::CaseSensitive)) << ToUtf8(Case.Text) << " from " << ToUtf8(From);
				EXPECT_TRUE(To.Equals(Case.To, ESearchCase::CaseSensitive)) << ToUtf8(Case.Text) << " to " << ToUtf8(To);
			}
		}
	}

	// Graph paths: depth first, each graph once with its first route, cycles end.
	TEST(GraphPaths, CollectGraphsRecursiveIsDepthFirstFirstRouteWinsAndRepeatsAddNothing)
	{
		LookupTest::EnsureWorld();
		UPackage* Package = CreatePackage(TEXT("/Game/Paths/Graphs"));
		auto Make = [Package](const TCHAR* Name) { return NewObject<UEdGraph>(Package, FName(Name)); };
		UEdGraph* A = Make(TEXT("A"));
		UEdGraph* B = Make(TEXT("B"));
		UEdGraph* C = Make(TEXT("C"));
		UEdGraph* D = Make(TEXT("D"));
		A->SubGraphs = {B, nullptr, C};
		B->SubGraphs = {D, A};
		C->SubGraphs = {D, B};

		TMap<UEdGraph*, FString> Paths;
		CollectGraphsRecursive(A, FString(), Paths);
		TArray<FString> Order;
		for (const TPair<UEdGraph*, FString>& Entry : Paths)
		{
			Order.Add(Entry.Value);
		}
		EXPECT_TEXT_EQ(Joined(Order), FString(TEXT("A | A/B | A/B/D | A/C")));

		// Walking again with another prefix adds no entries and leaves the first path, A/C, in
		// place.
		CollectGraphsRecursive(A, TEXT("Other"), Paths);
		CollectGraphsRecursive(C, TEXT("Other"), Paths);
		EXPECT_EQ(Paths.Num(), 4);
		EXPECT_TEXT_EQ(Paths.FindRef(C), FString(TEXT("A/C")));

		TMap<UEdGraph*, FString> Prefixed;
		// A fresh map with prefix Root gives Root/C, Root/C/D, Root/C/B and Root/C/B/A, four
		// entries; a null root then adds nothing.
		CollectGraphsRecursive(C, TEXT("Root"), Prefixed);
		EXPECT_TEXT_EQ(Prefixed.FindRef(D), FString(TEXT("Root/C/D")));
		CollectGraphsRecursive(nullptr, FString(), Prefixed);
		EXPECT_EQ(Prefixed.Num(), 4);
	}

	// A graph's children: its sub-graphs in order, then what its nodes own, each once, after what the list held already.
	TEST(GraphPaths, GatherSubGraphsAppendsEachChildOnceAfterWhatIsListed)
	{
		LookupTest::EnsureWorld();
		UPackage* Package = CreatePackage(TEXT("/Game/Paths/Children"));
		UEdGraph* A = NewObject<UEdGraph>(Package, FName(TEXT("A")));
		UEdGraph* B = NewObject<UEdGraph>(Package, FName(TEXT("B")));
		UEdGraph* C = NewObject<UEdGraph>(Package, FName(TEXT("C")));
		UEdGraph* D = NewObject<UEdGraph>(Package, FName(TEXT("D")));
		const struct
		{
			TArray<UEdGraph*> SubGraphs;
			TArray<UEdGraph*> Listed;
			const TCHAR* Expected;
		} Cases[] = {
			{{B, nullptr, C, B}, {}, TEXT("B | C")},
			{{B, C, D}, {C}, TEXT("C | B | D")},
			{{D, D}, {D, A}, TEXT("D | A")},
			{{}, {B}, TEXT("B")},
		};
		// Sub-graphs B, null, C, B on an empty list give B | C. With C already listed, B, C, D
		// give C | B | D, and C keeps its place. D, D add nothing to D | A.
		for (const auto& Case : Cases)
		{
			// A is reused across cases, so its sub-graph list is cleared first.
			A->SubGraphs.Reset();
			for (UEdGraph* Graph : Case.SubGraphs)
			{
				A->SubGraphs.Add(Graph);
			}
			TArray<UEdGraph*> Listed = Case.Listed;
			GatherSubGraphs(A, Listed);
			TArray<FString> Names;
			for (const UEdGraph* Graph : Listed)
			{
				Names.Add(Graph->GetName());
			}
			EXPECT_TEXT_EQ(Joined(Names), FString(Case.Expected));
		}
		TArray<UEdGraph*> Untouched = {B};
		// A null graph leaves the list as it was.
		GatherSubGraphs(nullptr, Untouched);
		EXPECT_EQ(Untouched.Num(), 1);
	}

	/** An actor Blueprint with one function graph. */
	class FBlueprintAddressTest : public ::testing::Test
	{
	protected:
		// Builds one actor Blueprint shared by the suite, with a user function graph named
		// Compute_Score beside its event graph.
		static void SetUpTestSuite()
		{
			LookupTest::EnsureWorld();
			Blueprint = LookupTest::MakeBlueprint(TEXT("/Game/Addr/BP_Plain"), LookupTest::FindClass(TEXT("/Script/Engine.Actor")));
			ASSERT_NE(Blueprint, nullptr);
			Function = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Compute_Score")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
			FBlueprintEditorUtils::AddFunctionGraph(Blueprint, Function, true, (UClass*)nullptr);
		}
		static UBlueprint* Blueprint;
		static UEdGraph* Function;
	};
	UBlueprint* FBlueprintAddressTest::Blueprint = nullptr;
	UEdGraph* FBlueprintAddressTest::Function = nullptr;

	// Empty text gives the first event graph page, and names match ignoring case with spaces read
	// as underscores. Leading and trailing slashes are skipped, but // alone is nothing. A path
	// naming a graph that is not a child of the one before it gives null, as does transition text,
	// and no case adds a suggestion. FindAnimGraph finds nothing in an actor Blueprint.
	TEST_F(FBlueprintAddressTest, TopLevelGraphsByNameEmptyAddressAndPath)
	{
		ASSERT_EQ(Blueprint->UbergraphPages.Num(), 1);
		UEdGraph* EventGraph = Blueprint->UbergraphPages[0];
		const struct
		{
			const TCHAR* Address;
			UEdGraph* Expected;
		} Cases[] = {
			{TEXT(""), EventGraph},
			{TEXT("EventGraph"), EventGraph},
			{TEXT("eventgraph"), EventGraph},
			{TEXT("Compute_Score"), Function},
			{TEXT("COMPUTE_SCORE"), Function},
			{TEXT("Compute Score"), Function},
			{TEXT("EventGraph/"), EventGraph},
			{TEXT("/compute score/"), Function},
			{TEXT("//"), nullptr},
			{TEXT("NoSuchGraph"), nullptr},
			{TEXT("EventGraph/Compute_Score"), nullptr},
			{TEXT("Idle->Walk"), nullptr},
		};
		for (const auto& Case : Cases)
		{
			TArray<FString> Suggestions;
			EXPECT_EQ(FindGraph(Blueprint, Case.Address, &Suggestions), Case.Expected) << ToUtf8(Case.Address);
			EXPECT_EQ(Suggestions.Num(), 0) << ToUtf8(Case.Address);
		}
		EXPECT_EQ(FindGraph(nullptr, TEXT(""), nullptr), nullptr);
		EXPECT_EQ(FindGraph(nullptr, TEXT("EventGraph"), nullptr), nullptr);
		EXPECT_EQ(FindAnimGraph(Blueprint), nullptr);
	}

	/**
	 * An Animation Blueprint:
	 *   AnimGraph
	 *     Locomotion: Idle, Walk_Run, InAir (conduit), Jump, Crouch_Old (a state renamed to "Crouch");
	 *                 Idle->Walk_Run twice (the second with a custom blend graph), Walk_Run->InAir,
	 *                 InAir->Jump, Idle->Crouch, Idle->Jump, and one transition linked to nothing
	 *     UpperBody:  Idle, Aim, Jump; Idle->Aim, Idle->Jump
	 *   In Jump's graph the machine Inner: Fall, Land; Fall->Land, Land->Fall twice
	 *   In Crouch's graph the machine Hide: Fall, Land; Fall->Land twice, Land->Fall twice
	 */
	class FAnimAddressTest : public ::testing::Test
	{
	protected:
		// Places a state machine node on Host and renames it, which sets the name the addresses
		// use for the machine graph it owns; that graph is returned.
		static UAnimationStateMachineGraph* PlaceMachine(UEdGraph* Host, const TCHAR* Name)
		{
			UAnimGraphNode_StateMachine* Node = Place<UAnimGraphNode_StateMachine>(Host);
			Node->OnRenameNode(Name);
			return Node->EditorStateMachineGraph;
		}

		// Spawns a transition into Machine and connects it only when both ends are given, so null
		// ends leave a transition linked to nothing.
		static UAnimStateTransitionNode* Link(UEdGraph* Machine, UAnimStateNodeBase* From, UAnimStateNodeBase* To)
		{
			UAnimStateTransitionNode* Transition = FEdGraphSchemaAction_NewStateNode::SpawnNodeFromTemplate(Machine, NewObject<UAnimStateTransitionNode>(Machine), FVector2D(0.0, 0.0), false);
			if (From && To)
			{
				Transition->CreateConnections(From, To);
			}
			return Transition;
		}

		// States must exist before the transitions that link them, and Jump's and Crouch's bound
		// graphs must exist before the machines placed inside them.
		static void SetUpTestSuite()
		{
			LookupTest::EnsureWorld();
			Blueprint = LookupTest::MakeAnimBlueprint(TEXT("/Game/Addr/ABP_Hero"));
			ASSERT_NE(Blueprint, nullptr);
			AnimGraph = FindAnimGraph(Blueprint);
			ASSERT_NE(AnimGraph, nullptr);

			Locomotion = PlaceMachine(AnimGraph, TEXT("Locomotion"));
			UpperBody = PlaceMachine(AnimGraph, TEXT("UpperBody"));
			UAnimStateNode* Idle = PlaceState<UAnimStateNode>(Locomotion, TEXT("Idle"));
			UAnimStateNode* WalkRun = PlaceState<UAnimStateNode>(Locomotion, TEXT("Walk_Run"));
			UAnimStateConduitNode* InAir = PlaceState<UAnimStateConduitNode>(Locomotion, TEXT("InAir"));
			Jump = PlaceState<UAnimStateNode>(Locomotion, TEXT("Jump"));
			// Crouch is placed as Crouch_Old, which names its bound graph, and only then given the
			// shown name Crouch.
			Crouch = PlaceState<ULookupRenamedStateNode>(Locomotion, TEXT("Crouch_Old"));
			Crouch->ShownName = TEXT("Crouch");
			IdleState = Idle;
			WalkRunState = WalkRun;
			InAirState = InAir;

			IdleToWalk1 = Link(Locomotion, Idle, WalkRun);
			IdleToWalk2 = Link(Locomotion, Idle, WalkRun);
			// Only the second Idle->Walk_Run gets a blend graph, so #2@blend resolves and #1@blend
			// does not.
			IdleToWalk2->CreateCustomTransitionGraph();
			WalkToInAir = Link(Locomotion, WalkRun, InAir);
			InAirToJump = Link(Locomotion, InAir, Jump);
			IdleToCrouch = Link(Locomotion, Idle, Crouch);
			IdleToJump = Link(Locomotion, Idle, Jump);
			Dangling = Link(Locomotion, nullptr, nullptr);

			Inner = PlaceMachine(Jump->BoundGraph, TEXT("Inner"));
			UAnimStateNode* InnerFall = PlaceState<UAnimStateNode>(Inner, TEXT("Fall"));
			UAnimStateNode* InnerLand = PlaceState<UAnimStateNode>(Inner, TEXT("Land"));
			FallToLand = Link(Inner, InnerFall, InnerLand);
			Hide = PlaceMachine(Crouch->BoundGraph, TEXT("Hide"));
			HideFall = PlaceState<UAnimStateNode>(Hide, TEXT("Fall"));
			UAnimStateNode* HideLand = PlaceState<UAnimStateNode>(Hide, TEXT("Land"));
			// Hide gets Fall->Land twice and Inner once, so a bare Fall->Land is unique only in
			// Inner.
			Link(Hide, HideFall, HideLand);
			Link(Hide, HideFall, HideLand);
			// Land->Fall twice in each machine gives four candidates, numbered #1 and #2 within
			// each machine.
			for (int32 Twice = 0; Twice < 2; ++Twice)
			{
				Link(Inner, InnerLand, InnerFall);
				Link(Hide, HideLand, HideFall);
			}

			UpperIdle = PlaceState<UAnimStateNode>(UpperBody, TEXT("Idle"));
			UAnimStateNode* Aim = PlaceState<UAnimStateNode>(UpperBody, TEXT("Aim"));
			UAnimStateNode* UpperJump = PlaceState<UAnimStateNode>(UpperBody, TEXT("Jump"));
			UpperIdleToAim = Link(UpperBody, UpperIdle, Aim);
			UpperIdleToJump = Link(UpperBody, UpperIdle, UpperJump);
		}

		// Collects a machine's transition nodes in node order; the result is the sibling list
		// MakeTransitionAddress numbers duplicates against.
		static TArray<UAnimStateTransitionNode*> Transitions(UEdGraph* Machine)
		{
			TArray<UAnimStateTransitionNode*> Result;
			Machine->GetNodesOfClass(Result);
			return Result;
		}

		static UAnimBlueprint* Blueprint;
		static UEdGraph* AnimGraph;
		static UAnimationStateMachineGraph* Locomotion;
		static UAnimationStateMachineGraph* UpperBody;
		static UAnimationStateMachineGraph* Inner;
		static UAnimationStateMachineGraph* Hide;
		static UAnimStateNode* HideFall;
		static UAnimStateNode* IdleState;
		static UAnimStateNode* WalkRunState;
		static UAnimStateConduitNode* InAirState;
		static UAnimStateNode* Jump;
		static ULookupRenamedStateNode* Crouch;
		static UAnimStateNode* UpperIdle;
		static UAnimStateTransitionNode* IdleToWalk1;
		static UAnimStateTransitionNode* IdleToWalk2;
		static UAnimStateTransitionNode* WalkToInAir;
		static UAnimStateTransitionNode* InAirToJump;
		static UAnimStateTransitionNode* IdleToCrouch;
		static UAnimStateTransitionNode* IdleToJump;
		static UAnimStateTransitionNode* Dangling;
		static UAnimStateTransitionNode* FallToLand;
		static UAnimStateTransitionNode* UpperIdleToAim;
		static UAnimStateTransitionNode* UpperIdleToJump;
	};
	UAnimBlueprint* FAnimAddressTest::Blueprint = nullptr;
	UEdGraph* FAnimAddressTest::AnimGraph = nullptr;
	UAnimationStateMachineGraph* FAnimAddressTest::Locomotion = nullptr;
	UAnimationStateMachineGraph* FAnimAddressTest::UpperBody = nullptr;
	UAnimationStateMachineGraph* FAnimAddressTest::Inner = nullptr;
	UAnimationStateMachineGraph* FAnimAddressTest::Hide = nullptr;
	UAnimStateNode* FAnimAddressTest::HideFall = nullptr;
	UAnimStateNode* FAnimAddressTest::IdleState = nullptr;
	UAnimStateNode* FAnimAddressTest::WalkRunState = nullptr;
	UAnimStateConduitNode* FAnimAddressTest::InAirState = nullptr;
	UAnimStateNode* FAnimAddressTest::Jump = nullptr;
	ULookupRenamedStateNode* FAnimAddressTest::Crouch = nullptr;
	UAnimStateNode* FAnimAddressTest::UpperIdle = nullptr;
	UAnimStateTransitionNode* FAnimAddressTest::IdleToWalk1 = nullptr;
	UAnimStateTransitionNode* FAnimAddressTest::IdleToWalk2 = nullptr;
	UAnimStateTransitionNode* FAnimAddressTest::WalkToInAir = nullptr;
	UAnimStateTransitionNode* FAnimAddressTest::InAirToJump = nullptr;
	UAnimStateTransitionNode* FAnimAddressTest::IdleToCrouch = nullptr;
	UAnimStateTransitionNode* FAnimAddressTest::IdleToJump = nullptr;
	UAnimStateTransitionNode* FAnimAddressTest::Dangling = nullptr;
	UAnimStateTransitionNode* FAnimAddressTest::FallToLand = nullptr;
	UAnimStateTransitionNode* FAnimAddressTest::UpperIdleToAim = nullptr;
	UAnimStateTransitionNode* FAnimAddressTest::UpperIdleToJump = nullptr;

	// Checks the fixture before the tables rely on it: the blend graph exists only on the second
	// link, the renamed state's graph kept Crouch_Old, and the dangling link has no source.
	TEST_F(FAnimAddressTest, FixtureHasTheShapeTheTablesAssume)
	{
		ASSERT_NE(IdleToWalk2->CustomTransitionGraph, nullptr);
		EXPECT_EQ(IdleToWalk1->CustomTransitionGraph, nullptr);
		EXPECT_TEXT_EQ(Crouch->BoundGraph->GetName(), FString(TEXT("Crouch_Old")));
		EXPECT_EQ(IdleToCrouch->GetNextState(), Crouch);
		EXPECT_EQ(Dangling->GetPreviousState(), nullptr);
		EXPECT_NE(Inner, nullptr);
	}

	// A path must start at a top-level graph, so Locomotion/Idle fails though a bare Locomotion
	// resolves. Segments ignore case and empty ones are skipped; blanks become underscores, so
	// Upper Body does not match UpperBody. A transition must sit in the machine named before it,
	// its index must exist, and @blend needs a blend graph on that transition. A renamed state
	// answers to both names, and a path through it may use the shown name.
	TEST_F(FAnimAddressTest, AddressesResolveToTheGraphsTheyName)
	{
		const struct
		{
			const TCHAR* Address;
			UEdGraph* Expected;
		} Cases[] = {
			// Empty and top-level.
			{TEXT(""), AnimGraph},
			{TEXT("AnimGraph"), AnimGraph},
			// Paths.
			{TEXT("AnimGraph/Locomotion"), Locomotion},
			{TEXT("AnimGraph/Locomotion/Idle"), IdleState->BoundGraph},
			{TEXT("animgraph//LOCOMOTION/idle/"), IdleState->BoundGraph},
			{TEXT("AnimGraph/Locomotion/walk run"), WalkRunState->BoundGraph},
			{TEXT("AnimGraph/Locomotion/InAir"), InAirState->BoundGraph},
			{TEXT("AnimGraph/Locomotion/Jump/Inner"), Inner},
			{TEXT("AnimGraph/Locomotion/Jump/Inner/Fall->Land"), FallToLand->BoundGraph},
			{TEXT("AnimGraph/Locomotion/Idle->Walk_Run#2"), IdleToWalk2->BoundGraph},
			{TEXT("AnimGraph/Locomotion/Idle -> Walk Run # 2 @blend"), IdleToWalk2->CustomTransitionGraph},
			{TEXT("AnimGraph/Locomotion/Walk_Run->InAir"), WalkToInAir->BoundGraph},
			{TEXT("AnimGraph/UpperBody/Idle->Jump"), UpperIdleToJump->BoundGraph},
			{TEXT("Locomotion/Idle"), nullptr},
			{TEXT("AnimGraph/Locomotion/Nope"), nullptr},
			{TEXT("AnimGraph/Idle->Aim"), nullptr},
			{TEXT("AnimGraph/Locomotion/Idle->Walk_Run#3"), nullptr},
			{TEXT("AnimGraph/Locomotion/Idle->Walk_Run#1@blend"), nullptr},
			{TEXT("AnimGraph/Locomotion/Idle->Walk_Run@blend#2"), nullptr},
			// A renamed state: by its graph's name and by its state name.
			{TEXT("AnimGraph/Locomotion/Crouch_Old"), Crouch->BoundGraph},
			{TEXT("AnimGraph/Locomotion/Crouch"), Crouch->BoundGraph},
			{TEXT("AnimGraph/Locomotion/Idle->Crouch"), IdleToCrouch->BoundGraph},
			{TEXT("AnimGraph/Locomotion/Crouch/Hide/Fall"), HideFall->BoundGraph},
			// Bare names.
			{TEXT("Locomotion"), Locomotion},
			{TEXT("LOCOMOTION"), Locomotion},
			{TEXT("Upper Body"), nullptr},
			{TEXT("Walk Run"), WalkRunState->BoundGraph},
			{TEXT("Crouch"), Crouch->BoundGraph},
			{TEXT("Nowhere"), nullptr},
			// Bare transitions.
			{TEXT("Idle -> Walk_Run#2"), IdleToWalk2->BoundGraph},
			{TEXT("idle->walk run#2@BLEND"), IdleToWalk2->CustomTransitionGraph},
			{TEXT("Idle->Walk_Run#1@blend"), nullptr},
			{TEXT("Walk_Run->InAir"), WalkToInAir->BoundGraph},
			{TEXT("Walk_Run->InAir#1"), WalkToInAir->BoundGraph},
			{TEXT("Walk_Run->InAir#2"), nullptr},
			{TEXT("Idle->Aim"), UpperIdleToAim->BoundGraph},
			// Only Inner resolves it; Hide's two are ambiguous and offer nothing then.
			{TEXT("Fall->Land"), FallToLand->BoundGraph},
			{TEXT("Idle->Crouch"), IdleToCrouch->BoundGraph},
			{TEXT("Idle->Jump"), nullptr},
			{TEXT("Idle->Nowhere"), nullptr},
		};
		for (const auto& Case : Cases)
		{
			TArray<FString> Suggestions;
			UEdGraph* Found = FindGraph(Blueprint, Case.Address, &Suggestions);
			EXPECT_EQ(Found, Case.Expected) << ToUtf8(Case.Address) << " found " << (Found ? ToUtf8(Found->GetPathName()) : std::string("null"));
			EXPECT_EQ(Suggestions.Num(), 0) << ToUtf8(Case.Address) << ": " << ToUtf8(Joined(Suggestions));
		}
	}

	// Each ambiguous text returns null and appends after keep: sorted full paths for states, using
	// the graph name Crouch_Old. Transitions append the From->To text in the caller's spelling
	// with each #index, without the path prefix even when one was given. Inner and Hide each
	// number their Land->Fall pair, so #1 and #2 each appear twice. Land->Fall@blend has no blend
	// graphs and adds nothing.
	TEST_F(FAnimAddressTest, AmbiguousAddressesFindNothingAndAppendTheirCandidates)
	{
		const struct
		{
			const TCHAR* Address;
			const TCHAR* Expected;
		} Cases[] = {
			{TEXT("Idle"), TEXT("keep | AnimGraph/Locomotion/Idle | AnimGraph/UpperBody/Idle")},
			{TEXT("jump"), TEXT("keep | AnimGraph/Locomotion/Jump | AnimGraph/UpperBody/Jump")},
			{TEXT("Idle->Walk_Run"), TEXT("keep | Idle->Walk_Run#1 | Idle->Walk_Run#2")},
			{TEXT("idle -> walk run"), TEXT("keep | idle->walk run#1 | idle->walk run#2")},
			{TEXT("AnimGraph/Locomotion/Idle->Walk_Run"), TEXT("keep | Idle->Walk_Run#1 | Idle->Walk_Run#2")},
			// A blend address keeps its marker; only the transition that has a blend graph is offered.
			{TEXT("Idle->Walk_Run@blend"), TEXT("keep | Idle->Walk_Run#2@blend")},
			{TEXT("AnimGraph/Locomotion/Idle -> Walk_Run @ blend"), TEXT("keep | Idle->Walk_Run#2@blend")},
			{TEXT("Land->Fall@blend"), TEXT("keep")},
			// Sorted, not in the order the graphs were met.
			{TEXT("Fall"), TEXT("keep | AnimGraph/Locomotion/Crouch_Old/Hide/Fall | AnimGraph/Locomotion/Jump/Inner/Fall")},
			{TEXT("Land->Fall"), TEXT("keep | Land->Fall#1 | Land->Fall#1 | Land->Fall#2 | Land->Fall#2")},
		};
		for (const auto& Case : Cases)
		{
			TArray<FString> Suggestions = {TEXT("keep")};
			EXPECT_EQ(FindGraph(Blueprint, Case.Address, &Suggestions), nullptr) << ToUtf8(Case.Address);
			EXPECT_TRUE(Joined(Suggestions).Equals(Case.Expected, ESearchCase::CaseSensitive)) << ToUtf8(Case.Address) << ": " << ToUtf8(Joined(Suggestions));
			// A null suggestion list is accepted and the result is still null.
			EXPECT_EQ(FindGraph(Blueprint, Case.Address, nullptr), nullptr) << ToUtf8(Case.Address);
		}
	}

	// Every address the describer writes for a transition resolves to that transition's graphs.
	TEST_F(FAnimAddressTest, TransitionAddressesRoundTripThroughFindGraph)
	{
		// The sibling list passed to MakeTransitionAddress decides whether an index is written:
		// one is added only when another sibling links the same two states.
		const TArray<UAnimStateTransitionNode*> All = Transitions(Locomotion);
		const struct
		{
			UAnimStateTransitionNode* Transition;
			const TCHAR* Expected;
		} Cases[] = {
			{IdleToWalk1, TEXT("AnimGraph/Locomotion/Idle->Walk_Run#1")},
			{IdleToWalk2, TEXT("AnimGraph/Locomotion/Idle->Walk_Run#2")},
			{WalkToInAir, TEXT("AnimGraph/Locomotion/Walk_Run->InAir")},
			{IdleToCrouch, TEXT("AnimGraph/Locomotion/Idle->Crouch")},
			{Dangling, TEXT("AnimGraph/Locomotion/?->?")},
		};
		for (const auto& Case : Cases)
		{
			// Crouch is written by its shown name, and a transition with no ends as ?->?.
			const FString Address = MakeTransitionAddress(TEXT("AnimGraph/Locomotion"), Case.Transition, All);
			EXPECT_TRUE(Address.Equals(Case.Expected, ESearchCase::CaseSensitive)) << ToUtf8(Address);
		}
		// Every transition but Dangling resolves through its address to its bound graph, and with
		// @blend appended to its blend graph where one exists.
		for (UAnimStateTransitionNode* Transition : All)
		{
			if (Transition == Dangling)
			{
				continue;
			}
			const FString Address = MakeTransitionAddress(TEXT("AnimGraph/Locomotion"), Transition, All);
			EXPECT_EQ(FindGraph(Blueprint, Address, nullptr), Transition->BoundGraph) << ToUtf8(Address);
			if (Transition->CustomTransitionGraph)
			{
				EXPECT_EQ(FindGraph(Blueprint, Address + TEXT("@blend"), nullptr), Transition->CustomTransitionGraph) << ToUtf8(Address);
			}
		}
		// An empty prefix gives no leading slash, a sibling list holding only the transition drops
		// its index, and a null transition gives empty text.
		EXPECT_TEXT_EQ(MakeTransitionAddress(FString(), WalkToInAir, All), FString(TEXT("Walk_Run->InAir")));
		EXPECT_TEXT_EQ(MakeTransitionAddress(FString(), IdleToWalk2, {IdleToWalk2}), FString(TEXT("Idle->Walk_Run")));
		EXPECT_TEXT_EQ(MakeTransitionAddress(TEXT("X"), nullptr, All), FString());
	}

	// A state's graph is both a sub-graph of its machine and its node's own: listed once, where the sub-graphs list it.
	TEST_F(FAnimAddressTest, MachineChildrenListEachStateAndRuleGraphOnce)
	{
		// Locomotion's children hold no duplicates and include state, rule and blend graphs, but
		// not Inner, which sits one level down in Jump's graph; Idle, placed first, comes before
		// Walk_Run.
		TArray<UEdGraph*> Children;
		GatherSubGraphs(Locomotion, Children);
		EXPECT_EQ(TSet<UEdGraph*>(Children).Num(), Children.Num());
		for (UEdGraph* Graph : {IdleState->BoundGraph, WalkRunState->BoundGraph, Jump->BoundGraph, IdleToWalk2->BoundGraph, IdleToWalk2->CustomTransitionGraph})
		{
			EXPECT_TRUE(Children.Contains(Graph)) << ToUtf8(Graph->GetName());
		}
		EXPECT_FALSE(Children.Contains(Inner));
		EXPECT_LT(Children.Find(IdleState->BoundGraph), Children.Find(WalkRunState->BoundGraph));
	}

	// Paths from the anim graph follow machine and state names, while a transition's path uses its
	// bound graph's object name rather than the From->To form; every collected path still resolves
	// back through FindGraph.
	TEST_F(FAnimAddressTest, GraphPathMapWalksMachinesStatesAndTransitions)
	{
		TMap<UEdGraph*, FString> Paths;
		CollectGraphsRecursive(AnimGraph, FString(), Paths);
		EXPECT_TEXT_EQ(Paths.FindRef(Locomotion), FString(TEXT("AnimGraph/Locomotion")));
		EXPECT_TEXT_EQ(Paths.FindRef(IdleState->BoundGraph), FString(TEXT("AnimGraph/Locomotion/Idle")));
		EXPECT_TEXT_EQ(Paths.FindRef(Inner), FString(TEXT("AnimGraph/Locomotion/Jump/Inner")));
		EXPECT_TEXT_EQ(Paths.FindRef(IdleToWalk2->BoundGraph), FString(TEXT("AnimGraph/Locomotion/")) + IdleToWalk2->BoundGraph->GetName());
		EXPECT_TRUE(Paths.Contains(IdleToWalk2->CustomTransitionGraph));
		EXPECT_TRUE(Paths.Contains(FallToLand->BoundGraph));
		// Every path is an address of its graph.
		for (const TPair<UEdGraph*, FString>& Entry : Paths)
		{
			EXPECT_EQ(FindGraph(Blueprint, Entry.Value, nullptr), Entry.Key) << ToUtf8(Entry.Value);
		}
		// The entry node's output pin is found for a machine, and a null node gives null.
		const UEdGraphPin* EntryPin = GetStateEntryOutputPin(Locomotion->EntryNode);
		ASSERT_NE(EntryPin, nullptr);
		EXPECT_EQ(EntryPin->Direction, EGPD_Output);
		EXPECT_EQ(GetStateEntryOutputPin(nullptr), nullptr);
	}

	// FindAnimGraph takes the graph named AnimGraph wherever it stands among the function graphs.
	// Once that graph is renamed, it takes the first graph of animation class, skipping the
	// ordinary Helper for Layer. Empty text in FindGraph follows the same choice, and the renamed
	// graph is still found by its new name.
	TEST(AnimGraphLookup, PrefersTheGraphNamedAnimGraphElseTheFirstAnimationGraph)
	{
		UAnimBlueprint* Blueprint = LookupTest::MakeAnimBlueprint(TEXT("/Game/Addr/ABP_Layers"));
		ASSERT_NE(Blueprint, nullptr);
		UEdGraph* Main = FindAnimGraph(Blueprint);
		ASSERT_NE(Main, nullptr);
		UEdGraph* Helper = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Helper")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
		UEdGraph* Layer = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Layer")), UAnimationGraph::StaticClass(), UAnimationGraphSchema::StaticClass());
		// The list is rearranged by hand so Main stands last, behind both other graphs.
		Blueprint->FunctionGraphs.Remove(Main);
		Blueprint->FunctionGraphs.Insert(Helper, 0);
		Blueprint->FunctionGraphs.Insert(Layer, 1);
		Blueprint->FunctionGraphs.Add(Main);
		EXPECT_EQ(FindAnimGraph(Blueprint), Main);
		EXPECT_EQ(FindGraph(Blueprint, TEXT(""), nullptr), Main);
		Main->Rename(TEXT("MainPose"));
		EXPECT_EQ(FindAnimGraph(Blueprint), Layer);
		EXPECT_EQ(FindGraph(Blueprint, TEXT("mainpose"), nullptr), Main);
		// With Layer removed, the renamed Main is the only animation graph left.
		Blueprint->FunctionGraphs.Remove(Layer);
		EXPECT_EQ(FindAnimGraph(Blueprint), Main);
		EXPECT_EQ(FindAnimGraph(nullptr), nullptr);
	}
}

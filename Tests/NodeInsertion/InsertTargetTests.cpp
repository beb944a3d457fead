// The look-up of a node by its add-node menu name: scores, ties, macros against spawners, the class
// filter, the animation-graph filters and the variable fallbacks.

#include "InsertTestWorld.h"

#include "Animation/AnimBlueprint.h"
#include "Animation/AnimSequence.h"
#include "Animation/Skeleton.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintFunctionNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "GraphEditing/SorvanixAnimAssetFilters.h"
#include "GraphEditing/SorvanixInsertTarget.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanTestGraphs.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

using namespace InsertTest;

namespace
{
	// One row of the parameterised score test: the text typed into the search, the class filter,
	// the SpawnerScore that ResolveInsertTarget must report and the menu name that must win. Name
	// also becomes the gtest case name, so it may hold only letters, digits and underscores.
	struct FScoreCase
	{
		const char* Name;
		const TCHAR* Text;
		// An empty filter admits every spawner. The "actor" row shows the filter is compared
		// without regard to case.
		const TCHAR* ClassFilter;
		// Zero means no spawner may be chosen. MenuName is then not checked.
		int32 Score;
		const TCHAR* MenuName;
	};

	// The rows trace the score ladder. An exact name scores 100, even with a different case or
	// with the blanks removed. A prefix scores 60, also when compared without blanks: "ZorblyQuux"
	// starts "ZorblyQuuxFrame". A whole word in the name scores 40: "Quux" in "Zorbly Quux Frame".
	// A keyword match scores 25. "Alpha Tie" is a prefix of both "Alpha Tie One" and "Alpha Tie
	// Two" at 60, and the first one registered must win. The test spawners are filed under the
	// Branch node class, so the filter "Actor" leaves nothing and the score is 0.
	const FScoreCase ScoreCases[] = {
		{"ExactMenuName", TEXT("Print String"), TEXT(""), 100, TEXT("Print String")},
		{"ExactIgnoringCase", TEXT("print string"), TEXT(""), 100, TEXT("Print String")},
		{"ExactIgnoringBlanks", TEXT("PrintString"), TEXT(""), 100, TEXT("Print String")},
		{"Prefix", TEXT("Zorbly Qu"), TEXT(""), 60, TEXT("Zorbly Quux Frame")},
		{"CompactPrefix", TEXT("ZorblyQuux"), TEXT(""), 60, TEXT("Zorbly Quux Frame")},
		{"WholeWord", TEXT("Quux"), TEXT(""), 40, TEXT("Zorbly Quux Frame")},
		{"Keyword", TEXT("wibblewobble"), TEXT(""), 25, TEXT("Zorbly Quux Frame")},
		{"TieKeepsTheFirst", TEXT("Alpha Tie"), TEXT(""), 60, TEXT("Alpha Tie One")},
		{"ClassFilterAdmitsDeclaringClass", TEXT("GetActorLocation"), TEXT("actor"), 100, TEXT("Get Actor Location")},
		{"ClassFilterDropsOtherSpawners", TEXT("Zorbly Quux Frame"), TEXT("Actor"), 0, TEXT("")},
	};

	class FInsertScoreTest : public ::testing::TestWithParam<FScoreCase>
	{
	};
}

TEST_P(FInsertScoreTest, ScoresTheMenuName)
{
	const FScoreCase& Case = GetParam();
	// Each case gets its own Blueprint and package path named after the case, so no two cases
	// share a graph or a package.
	UBlueprint* Blueprint = MakeActorBlueprint(FString::Printf(TEXT("BP_Score_%hs"), Case.Name));
	// MakeActorBlueprint emptied the event graph, so the search runs against a blank graph with
	// only the case's filter.
	const FInsertTarget Target = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, EventGraph(Blueprint), Case.Text, Case.ClassFilter);
	EXPECT_EQ(Target.SpawnerScore, Case.Score);
	// Only a positive score promises that a spawner was picked and that its menu name is reported.
	// At zero the check is only that no spawner was kept.
	if (Case.Score > 0)
	{
		EXPECT_EQ(Target.Source, EInsertSource::Spawner);
		EXPECT_TEXT_EQ(Target.MatchedMenuName, Case.MenuName);
	}
	else
	{
		EXPECT_EQ(Target.Spawner, nullptr);
	}
}

// The name generator takes FScoreCase::Name, so a failure is reported as, for example,
// Cases/FInsertScoreTest.ScoresTheMenuName/Prefix.
INSTANTIATE_TEST_SUITE_P(Cases, FInsertScoreTest, ::testing::ValuesIn(ScoreCases),
	[](const ::testing::TestParamInfo<FScoreCase>& Info) { return std::string(Info.param.Name); });

// Both spellings score 100 against the engine's ForEachLoop macro. An exact spawner would score
// 100 too, and at that equal score the macro source must be chosen.
TEST(InsertTarget, MacroOfEqualScoreBeatsTheSpawner)
{
	UBlueprint* Blueprint = MakeActorBlueprint(TEXT("BP_Macro"));
	for (const TCHAR* Text : {TEXT("ForEachLoop"), TEXT("For Each Loop")})
	{
		const FInsertTarget Target = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, EventGraph(Blueprint), Text, TEXT(""));
		// Streaming the text tags a failure with the spelling that caused it.
		EXPECT_EQ(Target.Source, EInsertSource::Macro) << ToStd(Text);
		EXPECT_EQ(Target.MacroScore, 100);
		ASSERT_NE(Target.MacroGraph, nullptr);
		// The reported name is the macro's own name without blanks, even when the spaced spelling
		// was typed.
		EXPECT_TEXT_EQ(Target.MatchedMenuName, TEXT("ForEachLoop"));
		// The macro graph must come from the engine's macro library under
		// /Engine/EditorBlueprintResources/, which EnsureWorld mounts from the source tree.
		EXPECT_TRUE(Target.MacroGraph->GetOutermost()->GetName().StartsWith(TEXT("/Engine/EditorBlueprintResources/")));
	}
}

TEST(InsertTarget, AnimationGraphAdmitsPoseAndPureNodesOnly)
{
	// A null skeleton gives a template Animation Blueprint, so no skeleton check interferes with
	// these filters.
	UAnimBlueprint* Blueprint = MakeAnimBlueprint(TEXT("ABP_Filters"), nullptr);
	UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Blueprint);
	// This is fatal, so the rest of the test never runs against a graph that the filters would
	// treat as an ordinary one.
	ASSERT_TRUE(SorvanixInsertTarget::IsAnimationGraph(AnimGraph));

	const FInsertTarget Impure = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, AnimGraph, TEXT("Print String"), TEXT(""));
	EXPECT_EQ(Impure.Source, EInsertSource::None);
	// Print String has exec pins. It is found but refused, and bImpureNodeMatched lets a caller
	// tell "found but not allowed here" apart from "not found at all".
	EXPECT_TRUE(Impure.bImpureNodeMatched);

	const FInsertTarget Blend = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, AnimGraph, TEXT("Two Way Blend"), TEXT(""));
	EXPECT_EQ(Blend.Source, EInsertSource::Spawner);
	// A pose node such as Two Way Blend is admitted because its spawner creates an animation graph
	// node.
	EXPECT_TRUE(SorvanixInsertTarget::SpawnerCreatesAnimGraphNode(Blend.Spawner));

	const FInsertTarget Pure = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, AnimGraph, TEXT("GetActorLocation"), TEXT(""));
	EXPECT_EQ(Pure.Source, EInsertSource::Spawner);
	// A pure function has no exec pins, so it is admitted even though it is not a pose node.
	EXPECT_TRUE(SorvanixInsertTarget::SpawnerCreatesPureNode(Pure.Spawner));

	// Struct makes and breaks have no exec pins: data nodes, legal in the pose graph as the T3D import also finds.
	for (const TCHAR* Text : {TEXT("Break TimerHandle"), TEXT("Make DataTableRowHandle")})
	{
		const FInsertTarget Struct = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, AnimGraph, Text, TEXT(""));
		EXPECT_EQ(Struct.Source, EInsertSource::Spawner) << TCHAR_TO_UTF8(Text);
		EXPECT_TRUE(SorvanixInsertTarget::SpawnerCreatesPureNode(Struct.Spawner)) << TCHAR_TO_UTF8(Text);
	}
	// Unlike Break and Make, this node is refused the way Print String is, and the impure flag is
	// set.
	const FInsertTarget SetMembers = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, AnimGraph, TEXT("Set members in TimerHandle"), TEXT(""));
	EXPECT_EQ(SetMembers.Source, EInsertSource::None);
	EXPECT_TRUE(SetMembers.bImpureNodeMatched);

	// Macros are not offered in an animation graph. The source is never Macro and no macro graph
	// is kept, whatever else may match.
	const FInsertTarget NoMacro = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, AnimGraph, TEXT("ForEachLoop"), TEXT(""));
	EXPECT_NE(NoMacro.Source, EInsertSource::Macro);
	EXPECT_EQ(NoMacro.MacroGraph, nullptr);

	UBlueprint* Actor = MakeActorBlueprint(TEXT("BP_NoPose"));
	const FInsertTarget PoseInEventGraph = SorvanixInsertTarget::ResolveInsertTarget(Actor, EventGraph(Actor), TEXT("Two Way Blend"), TEXT(""));
	// In an actor event graph the same text must not end on a pose-node spawner. A null spawner,
	// or one that makes some other node, both pass.
	EXPECT_FALSE(PoseInEventGraph.Spawner && SorvanixInsertTarget::SpawnerCreatesAnimGraphNode(PoseInEventGraph.Spawner));
}

TEST(InsertTarget, PredicatesOnMissingParts)
{
	// This test builds no Blueprint, so it must start the world itself before it creates objects.
	EnsureWorld();
	EXPECT_FALSE(SorvanixInsertTarget::IsAnimationGraph(nullptr));
	UEdGraph* Bare = NewObject<UEdGraph>(GetTransientPackage());
	// A fresh UEdGraph with no schema set does not count as an animation graph.
	EXPECT_FALSE(SorvanixInsertTarget::IsAnimationGraph(Bare));
	// The "Zorbly Void" spawner was made with a null node class, so both node-class predicates
	// must answer false for it.
	UBlueprintNodeSpawner* NoClass = TestSpawner(TEXT("Zorbly Void"));
	ASSERT_NE(NoClass, nullptr);
	EXPECT_FALSE(SorvanixInsertTarget::SpawnerCreatesAnimGraphNode(NoClass));
	EXPECT_FALSE(SorvanixInsertTarget::SpawnerCreatesPureNode(NoClass));
	EXPECT_FALSE(SorvanixInsertTarget::SpawnerCreatesPureNode(nullptr));
	// A function spawner made from a null function has no function to judge as pure, and must
	// still give false rather than fail.
	EXPECT_FALSE(SorvanixInsertTarget::SpawnerCreatesPureNode(UBlueprintFunctionNodeSpawner::Create(nullptr)));

	const FString Text(TEXT("a Begin OBJECT here"));
	// ContainsIgnoreCase returns a pointer into the searched text at the first match, not a bool.
	// "begin object" matches at offset 2 of "a Begin OBJECT here".
	EXPECT_EQ(SorvanixInsertTarget::ContainsIgnoreCase(*Text, TEXT("begin object")), *Text + 2);
	// An empty needle matches at the very start. No match, or a null text, gives nullptr (next two
	// lines).
	EXPECT_EQ(SorvanixInsertTarget::ContainsIgnoreCase(*Text, TEXT("")), *Text);
	EXPECT_EQ(SorvanixInsertTarget::ContainsIgnoreCase(*Text, TEXT("absent")), nullptr);
	EXPECT_EQ(SorvanixInsertTarget::ContainsIgnoreCase(nullptr, TEXT("a")), nullptr);
}

namespace
{
	/** A sequence made for Skeleton, offered in animation graphs as "Play '<Name>'". */
	void MakeSequence(const TCHAR* Name, USkeleton* Skeleton)
	{
		// Each sequence gets its own package under /Game/InsertTests/, so the action database can
		// list it as a separate asset.
		UPackage* Package = CreatePackage(*(FString(TEXT("/Game/InsertTests/")) + Name));
		// RF_Public and RF_Standalone make the object a standalone public asset of its package, so
		// garbage collection keeps it even though nothing references it.
		UAnimSequence* Sequence = NewObject<UAnimSequence>(Package, FName(Name), RF_Public | RF_Standalone);
		// A null skeleton leaves the sequence without one; AS_Loose is made this way.
		Sequence->SetSkeleton(Skeleton);
	}
}

TEST(InsertTarget, AnimationAssetsOfAnotherSkeletonAreNeverChosen)
{
	EnsureWorld();
	USkeleton* Target = NewObject<USkeleton>(CreatePackage(TEXT("/Game/InsertTests/SK_Target")), TEXT("SK_Target"), RF_Public | RF_Standalone);
	USkeleton* Other = NewObject<USkeleton>(CreatePackage(TEXT("/Game/InsertTests/SK_Other")), TEXT("SK_Other"), RF_Public | RF_Standalone);
	MakeSequence(TEXT("AS_Fits"), Target);
	MakeSequence(TEXT("AS_Foreign"), Other);
	// AS_Loose has no skeleton. It is used further down, through its spawner, for the checks that
	// take no Blueprint and no skeleton.
	MakeSequence(TEXT("AS_Loose"), nullptr);
	// The sequences were made after the database was filled. Refreshing is what makes their "Play
	// '<Name>'" actions searchable at all.
	FBlueprintActionDatabase::Get().RefreshAll();
	UAnimBlueprint* Blueprint = MakeAnimBlueprint(TEXT("ABP_Skeleton"), Target);
	UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Blueprint);

	const FInsertTarget Fits = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, AnimGraph, TEXT("Play 'AS_Fits'"), TEXT(""));
	EXPECT_EQ(Fits.Source, EInsertSource::Spawner);
	EXPECT_TRUE(Fits.SkeletonMismatchMessage.IsEmpty());

	const FInsertTarget Foreign = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, AnimGraph, TEXT("Play 'AS_Foreign'"), TEXT(""));
	EXPECT_EQ(Foreign.Source, EInsertSource::None);
	// The message names the asset's skeleton by its full class-qualified object path, but the
	// Blueprint's target skeleton by its short name.
	EXPECT_TEXT_EQ(Foreign.SkeletonMismatchMessage,
		TEXT("Skeleton mismatch: asset 'AS_Foreign' uses skeleton '/Script/Engine.Skeleton'/Game/InsertTests/SK_Other.SK_Other'' but this Animation Blueprint targets 'SK_Target'. Pick an asset built for the compatible skeleton."));

	// The same two look-ups go through the HTTP insert handler. The fitting asset yields a
	// sequence player node. The foreign one is refused with 400, SKELETON_MISMATCH and the very
	// message that the resolver produced.
	FSorvanixModule Module;
	const FReply Played = Call(Module, &FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Play 'AS_Fits'\"}"), *Blueprint->GetPathName()));
	ASSERT_EQ(Played.Status, 200) << ToStd(Played.Body);
	EXPECT_TEXT_EQ(Played.DataText(TEXT("node_class")), TEXT("AnimGraphNode_SequencePlayer"));
	// This is a raw text search of the body, so it depends on the exact spacing ": " in the JSON
	// the handler writes.
	EXPECT_TRUE(Played.Body.Contains(TEXT("\"pose_space\": \"local\"")));
	const FReply Refused = Call(Module, &FSorvanixModule::HandleInsertNode, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"node\": \"Play 'AS_Foreign'\"}"), *Blueprint->GetPathName()));
	EXPECT_EQ(Refused.Status, 400);
	EXPECT_TEXT_EQ(Refused.ErrorCode(), TEXT("SKELETON_MISMATCH"));
	EXPECT_TEXT_EQ(Refused.ErrorMessage(), Foreign.SkeletonMismatchMessage);

	// A plain Blueprint or a template Animation Blueprint checks nothing; a record without a skeleton tag names "(unknown)".
	bool bIsAnimAsset = false;
	// IsAnimAssetNodeSpawner returns the asset record behind a "Play" spawner and sets
	// bIsAnimAsset.
	const FAssetData Loose = SorvanixAnimAssetFilters::IsAnimAssetNodeSpawner(SorvanTestGraphs::FindSpawner(TEXT("Play 'AS_Loose'")), bIsAnimAsset);
	ASSERT_TRUE(bIsAnimAsset);
	FString Message;
	EXPECT_TRUE(SorvanixAnimAssetFilters::CheckAnimAssetSkeleton(nullptr, Loose, Message));
	// A template Animation Blueprint, made with a null skeleton, accepts any asset and leaves
	// Message untouched, which is why it is still empty.
	EXPECT_TRUE(SorvanixAnimAssetFilters::CheckAnimAssetSkeleton(MakeAnimBlueprint(TEXT("ABP_Template"), nullptr), Loose, Message));
	EXPECT_TRUE(Message.IsEmpty());
	// This record is built by hand with no tags, so the check finds no skeleton tag on it. The
	// message then names the asset's skeleton as "(unknown)".
	const FAssetData Untagged(FName(TEXT("/Game/InsertTests/AS_Untagged")), FName(TEXT("/Game/InsertTests")), FName(TEXT("AS_Untagged")),
		FTopLevelAssetPath(TEXT("/Script/Engine.AnimSequence")));
	EXPECT_FALSE(SorvanixAnimAssetFilters::CheckAnimAssetSkeleton(Blueprint, Untagged, Message));
	EXPECT_TEXT_EQ(Message, TEXT("Skeleton mismatch: asset 'AS_Untagged' uses skeleton '(unknown)' but this Animation Blueprint targets 'SK_Target'. Pick an asset built for the compatible skeleton."));

	// The flag is preset to true so the next checks prove that the function clears it for a
	// spawner that places no animation asset.
	bIsAnimAsset = true;
	EXPECT_FALSE(SorvanixAnimAssetFilters::IsAnimAssetNodeSpawner(TestSpawner(TEXT("Zorbly Quux Frame")), bIsAnimAsset).IsValid());
	EXPECT_FALSE(bIsAnimAsset);
}

namespace
{
	// Component and Variable are the names that ResolveComponentGetterName and
	// ResolveVariableGetterName must return for Text. An empty string means that resolver finds
	// nothing.
	struct FGetterCase
	{
		const char* Name;
		const TCHAR* Text;
		const TCHAR* Component;
		const TCHAR* Variable;
	};

	// "Get " followed by a blank may be in any case and surrounded by blanks, and the bare name
	// also works. "GetHealth" finds nothing, since it lacks the blank and is not itself a
	// variable. RootComponent is inherited from Actor and resolves only as a component, and "Get"
	// alone names nothing.
	const FGetterCase GetterCases[] = {
		{"GetPrefix", TEXT("Get Health"), TEXT(""), TEXT("Health")},
		{"LowerCase", TEXT("get health"), TEXT(""), TEXT("Health")},
		{"UpperWithBlanks", TEXT("  GET HEALTH  "), TEXT(""), TEXT("Health")},
		{"BareName", TEXT("Health"), TEXT(""), TEXT("Health")},
		{"NoBlankAfterGet", TEXT("GetHealth"), TEXT(""), TEXT("")},
		{"InheritedComponent", TEXT("Get RootComponent"), TEXT("RootComponent"), TEXT("")},
		{"Nothing", TEXT("Get"), TEXT(""), TEXT("")},
	};

	class FGetterTest : public ::testing::TestWithParam<FGetterCase>
	{
	};

	// The Blueprint is built and compiled once, then cached in the static and shared by every
	// getter case. Compiling puts Health into the class that the resolvers look through.
	UBlueprint* HealthBlueprint()
	{
		static UBlueprint* Blueprint = nullptr;
		if (Blueprint == nullptr)
		{
			Blueprint = MakeActorBlueprint(TEXT("BP_Getters"));
			FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Health"), SorvanTestGraphs::MakePinType(UEdGraphSchema_K2::PC_Real));
			FKismetEditorUtilities::CompileBlueprint(Blueprint);
		}
		return Blueprint;
	}
}

TEST_P(FGetterTest, ResolvesVariableNames)
{
	const FGetterCase& Case = GetParam();
	// Both resolvers run on every text. This shows that a component name never comes back from the
	// variable resolver, and the other way round.
	EXPECT_TEXT_EQ(SorvanixInsertTarget::ResolveComponentGetterName(HealthBlueprint(), Case.Text), Case.Component);
	EXPECT_TEXT_EQ(SorvanixInsertTarget::ResolveVariableGetterName(HealthBlueprint(), Case.Text), Case.Variable);
}

INSTANTIATE_TEST_SUITE_P(Cases, FGetterTest, ::testing::ValuesIn(GetterCases),
	[](const ::testing::TestParamInfo<FGetterCase>& Info) { return std::string(Info.param.Name); });

TEST(InsertTarget, GettersAreTheLastResortComponentsFirst)
{
	UBlueprint* Blueprint = MakeActorBlueprint(TEXT("BP_Fallback"));
	FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("bIsInAir"), SorvanTestGraphs::MakePinType(UEdGraphSchema_K2::PC_Boolean));
	FKismetEditorUtilities::CompileBlueprint(Blueprint);

	const FInsertTarget Variable = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, EventGraph(Blueprint), TEXT("Get bIsInAir"), TEXT(""));
	// After compiling, the database may already offer its own "Get bIsInAir" action. The test
	// accepts that spawner, and only otherwise requires the variable-getter fallback with the bare
	// variable name.
	if (Variable.Source != EInsertSource::Spawner)
	{
		EXPECT_EQ(Variable.Source, EInsertSource::VariableGetter);
		EXPECT_TEXT_EQ(Variable.VariableName, TEXT("bIsInAir"));
	}
	// Whichever source wins, MatchedMenuName carries the text as typed.
	EXPECT_TEXT_EQ(Variable.MatchedMenuName, TEXT("Get bIsInAir"));

	const FInsertTarget Component = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, EventGraph(Blueprint), TEXT("Get RootComponent"), TEXT(""));
	// RootComponent must resolve through the component-getter fallback rather than through a
	// spawner or a variable.
	EXPECT_EQ(Component.Source, EInsertSource::ComponentGetter);
	EXPECT_TEXT_EQ(Component.MatchedMenuName, TEXT("Get RootComponent"));

	const FInsertTarget Nothing = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, EventGraph(Blueprint), TEXT("Qwxzz Nothing"), TEXT(""));
	EXPECT_EQ(Nothing.Source, EInsertSource::None);
	// When every source fails, the result is None with an empty menu name, not a partial match.
	EXPECT_TRUE(Nothing.MatchedMenuName.IsEmpty());
}

TEST(InsertTarget, InheritedMeshComponentOfACharacter)
{
	EnsureWorld();
	UClass* Character = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Character"));
	ASSERT_NE(Character, nullptr);
	// Built directly rather than through MakeActorBlueprint, so its parent is Character and its
	// event graph keeps its default nodes.
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Character, CreatePackage(TEXT("/Game/InsertTests/BP_Hero")), FName(TEXT("BP_Hero")), BPTYPE_Normal);
	// The database offers the inherited component's getter itself; the fallback names the same variable.
	const FInsertTarget Target = SorvanixInsertTarget::ResolveInsertTarget(Blueprint, EventGraph(Blueprint), TEXT("Get Mesh"), TEXT(""));
	// Either the database's own getter for the inherited Mesh component or the fallback may win;
	// only None fails.
	EXPECT_NE(Target.Source, EInsertSource::None);
	EXPECT_TEXT_EQ(Target.MatchedMenuName, TEXT("Get Mesh"));
	EXPECT_TEXT_EQ(SorvanixInsertTarget::ResolveComponentGetterName(Blueprint, TEXT("Get Mesh")), TEXT("Mesh"));
	// Mesh is an inherited component, so the variable resolver returns nothing for it and only the
	// component resolver names it.
	EXPECT_TEXT_EQ(SorvanixInsertTarget::ResolveVariableGetterName(Blueprint, TEXT("Get Mesh")), TEXT(""));
}

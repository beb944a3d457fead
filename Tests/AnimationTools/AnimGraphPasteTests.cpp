// Engine clipboard text of an animation graph and of a state machine (states, transitions with their
// rule and blend graphs, a conduit, an alias) pasted into a copy of the sample Animation Blueprint:
// every nested node arrives with its names and values, links to nodes left out of the copy are
// dropped, the graph keeps its one Output Pose, and the Blueprint compiles clean.

#include "AnimToolsTestWorld.h"

#include "AnimationGraph.h"
#include "AnimBlueprintEditorUtils.h"
#include "AnimGraphNodes.h"
#include "Animation/AnimBlueprint.h"
#include "EdGraphUtilities.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CaptureOutputDevice.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/Paths.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestStrings.h"
#include "UObject/ObjectText.h"

#include <gtest/gtest.h>

using namespace AnimToolsTest;

namespace
{
	FString LoadPaste(const TCHAR* File)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *FPaths::Combine(FString(SORVAN_SOURCE_DIR), TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes"), File));
		return Text;
	}

	/** How many objects of each class a text declares ("Begin Object Class=..."), nested ones included. */
	TMap<FString, int32> CountDeclaredClasses(const FString& Text)
	{
		TMap<FString, int32> Counts;
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, true);
		for (const FString& Line : Lines)
		{
			FString Class;
			if (Line.TrimStart().StartsWith(TEXT("Begin Object Class=")) && ObjectText::ParseAttribute(Line.TrimStart(), TEXT("Class"), Class))
			{
				++Counts.FindOrAdd(Class);
			}
		}
		return Counts;
	}

	int32 CountRoots(const UEdGraph* Graph)
	{
		int32 Roots = 0;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			Roots += Node && Node->IsA<UAnimGraphNode_Root>() ? 1 : 0;
		}
		return Roots;
	}
}

TEST(AnimGraphPaste, EnginePastesOfAStateMachineAndAnAnimGraphArriveWholeAndCompileClean)
{
	struct FPasteCase
	{
		const TCHAR* File;
		int32 TopLevelNodes;
		/** What the paste leaves out and names: the graph's own Output Pose stays the only one. */
		const TCHAR* LeftOut;
	};
	const FPasteCase Cases[] = {
		{TEXT("StateMachineWithStatesTransitionsAndConduits.t3d"), 1, nullptr},
		{TEXT("AnimGraphWithOutputPose.t3d"), 2, TEXT("(AnimGraphNode_Root) cannot be pasted into graph 'AnimGraph'")},
	};
	for (const FPasteCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.File));
		const FString Paste = LoadPaste(Case.File);
		ASSERT_FALSE(Paste.IsEmpty());
		UAnimBlueprint* Blueprint = CopySampleAnimBlueprint();
		UAnimationGraph* AnimGraph = FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
		const FString Before = SorvanTestGraphs::ExportWholeGraph(AnimGraph);

		FCaptureOutputDevice Capture(false);
		GLog->AddOutputDevice(&Capture);
		TSet<UEdGraphNode*> Imported;
		FEdGraphUtilities::ImportNodesFromText(AnimGraph, Paste, Imported);
		GLog->RemoveOutputDevice(&Capture);
		EXPECT_EQ(Imported.Num(), Case.TopLevelNodes);
		EXPECT_EQ(CountRoots(AnimGraph), 1);
		if (Case.LeftOut)
		{
			EXPECT_EQ(Capture.CountContaining(Case.LeftOut), 1);
		}

		// Every nested object the paste declares (states, their graphs and nodes, transitions,
		// rules, the conduit and the alias) is in the graph now, under the names the text gave.
		const FString After = SorvanTestGraphs::ExportWholeGraph(AnimGraph);
		const TMap<FString, int32> Added = CountDeclaredClasses(After);
		const TMap<FString, int32> Had = CountDeclaredClasses(Before);
		for (const TPair<FString, int32>& Declared : CountDeclaredClasses(Paste))
		{
			const int32 LeftOut = Case.LeftOut && Declared.Key.EndsWith(TEXT(".AnimGraphNode_Root")) ? 1 : 0;
			EXPECT_EQ(Added.FindRef(Declared.Key) - Had.FindRef(Declared.Key), Declared.Value - LeftOut) << TCHAR_TO_UTF8(*Declared.Key);
		}
		for (const TCHAR* Kept : {TEXT("Name=\"Idle\""), TEXT("Name=\"WalkRun\""), TEXT("Name=\"Jump\""), TEXT("Name=\"Airborne\""),
				 TEXT("Sequence=\"/Script/Engine.AnimSequence'/Game/Characters/AS_Idle.AS_Idle'\"")})
		{
			EXPECT_GT(After.Len() - After.Replace(Kept, TEXT("")).Len(), Before.Len() - Before.Replace(Kept, TEXT("")).Len()) << TCHAR_TO_UTF8(Kept);
		}

		FCompilerResultsLog Log(true);
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::None, &Log);
		EXPECT_EQ(Log.NumErrors, 0);
		EXPECT_NE(Blueprint->Status, BS_Error);
	}
}

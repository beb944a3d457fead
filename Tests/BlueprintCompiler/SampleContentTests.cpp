/*
 * Loads the demo project's sample Blueprints, refreshes all nodes and compiles each one. It then
 * requires a re-save to match the file on disk byte for byte. One sample, BP_Broken, must instead
 * fail with a given error. Other tests read back parts of specific samples: the demo actor's
 * graphs and counts, the child actor's override of an inherited component and its user-defined
 * enum and struct, and the door's dispatcher, switch and timeline along with an error-free
 * compile.
 */
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "Engine/InheritableComponentHandler.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Engine/TimelineTemplate.h"
#include "Engine/UserDefinedEnum.h"
#include "Engine/UserDefinedStruct.h"
#include "Kismet2/EnumEditorUtils.h"
#include "Kismet2/StructureEditorUtils.h"
#include "SorvanTestStrings.h"
#include "SorvanTestTempDir.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"
#include "HAL/FileManager.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	struct FSampleCase
	{
		const TCHAR* Name;
		/** A message fragment the compile must report as an error; null: no errors. */
		const TCHAR* ExpectedError;
	};

	// Each sample is loaded from /Game/Blueprints/<Name>.<Name>; only BP_Broken expects a compile
	// error.
	const FSampleCase SampleCases[] = {
		{ TEXT("BPI_Interactable"), nullptr },
		{ TEXT("BPFL_DemoLibrary"), nullptr },
		{ TEXT("BP_DemoActor"), nullptr },
		{ TEXT("BP_DemoCharacter"), nullptr },
		{ TEXT("BP_DemoGameMode"), nullptr },
		{ TEXT("BP_Broken"), TEXT("The 'Object' pin of") },
		{ TEXT("BP_DemoChildActor"), nullptr },
		{ TEXT("BP_DemoDoor"), nullptr },
	};

	// Reads the whole file into Out; it returns false if the file cannot be read.
	bool ReadBytes(const FString& Filename, TArray<uint8>& Out)
	{
		return FFileHelper::LoadFileToArray(Out, *Filename);
	}
}

TEST(DemoProjectBlueprints, LoadCompileAndSaveByteIdentically)
{
	Initialize();
	// Re-saved copies go to a scratch folder, so the sample files themselves are only read.
	const FString TempDir = FPaths::Combine(SorvanTestTempDir::ProgramScratch(), TEXT("BlueprintResave"));
	for (const FSampleCase& Case : SampleCases)
	{
		SCOPED_TRACE(FTCHARToUTF8(Case.Name).Get());
		const FString ObjectPath = FString::Printf(TEXT("/Game/Blueprints/%s.%s"), Case.Name, Case.Name);
		UBlueprint* Blueprint = LoadObject<UBlueprint>(nullptr, *ObjectPath);
		ASSERT_NE(Blueprint, nullptr);

		// Every node rebuilt: a node whose pins changed since the sample was saved shows up as a difference.
		FBlueprintEditorUtils::RefreshAllNodes(Blueprint);
		const FCompilerResultsLog Log = Compile(Blueprint);
		if (Case.ExpectedError)
		{
			// A failing compile must leave the error status and log an error containing the
			// fragment; the full log is printed on mismatch.
			EXPECT_EQ(Blueprint->Status, BS_Error);
			EXPECT_NE(FindMessage(Log, EMessageSeverity::Error, Case.ExpectedError), nullptr) << FTCHARToUTF8(*Describe(Log)).Get();
		}
		else
		{
			// A clean compile must log nothing at all, warnings and notes included.
			EXPECT_EQ(Log.Messages.Num(), 0) << FTCHARToUTF8(*Describe(Log)).Get();
			EXPECT_EQ(Blueprint->Status, BS_UpToDate);
		}

		const FString Original = FPackageName::LongPackageNameToFilename(Blueprint->GetPackage()->GetName(), FPackageName::GetAssetPackageExtension());
		const FString Resaved = FPaths::Combine(TempDir, FString(Case.Name) + FPackageName::GetAssetPackageExtension());
		FSavePackageArgs Args;
		// Saved with default arguments to the scratch path. The comparison with the original is
		// byte-wise, so any difference in content or layout fails the case, BP_Broken included.
		ASSERT_TRUE(UPackage::Save(Blueprint->GetPackage(), Blueprint, *Resaved, Args).IsSuccessful());
		TArray<uint8> OriginalBytes;
		TArray<uint8> ResavedBytes;
		ASSERT_TRUE(ReadBytes(Original, OriginalBytes));
		ASSERT_TRUE(ReadBytes(Resaved, ResavedBytes));
		EXPECT_TRUE(OriginalBytes == ResavedBytes) << "re-saved " << FTCHARToUTF8(*Resaved).Get() << " differs from " << FTCHARToUTF8(*Original).Get();
	}
	// The scratch folder is kept after any failure so the differing files can be inspected;
	// otherwise it is deleted with its contents.
	if (!HasFailure())
	{
		IFileManager::Get().DeleteDirectory(*TempDir, false, true);
	}
}

TEST(DemoProjectBlueprints, DemoActorHasItsComponentsAndGraphs)
{
	Initialize();
	UBlueprint* Actor = LoadObject<UBlueprint>(nullptr, TEXT("/Game/Blueprints/BP_DemoActor.BP_DemoActor"));
	ASSERT_NE(Actor, nullptr);
	TArray<FString> GraphNames;
	TArray<UEdGraph*> Graphs;
	Actor->GetAllGraphs(Graphs);
	for (const UEdGraph* Graph : Graphs)
	{
		GraphNames.Add(Graph->GetName());
	}
	// Each name must be among the graphs in any order; further graphs do not fail the check.
	for (const TCHAR* Expected : { TEXT("EventGraph"), TEXT("ApplyDamage"), TEXT("PrintIfActive"), TEXT("UserConstructionScript") })
	{
		EXPECT_TEXT_CONTAINS(GraphNames, Expected);
	}
	ASSERT_NE(Actor->SimpleConstructionScript, nullptr);
	// GetAllNodes counts every component node in the construction script, not only the roots.
	EXPECT_EQ(Actor->SimpleConstructionScript->GetAllNodes().Num(), 3);
	EXPECT_EQ(Actor->NewVariables.Num(), 3);
	EXPECT_EQ(Actor->ImplementedInterfaces.Num(), 1);
}

// The child Blueprint keeps its parent's components on disk: its override of the inherited Mesh
// (scaled up) is loaded with it; its variables use the project's own enumeration and structure.
TEST(DemoProjectBlueprints, ChildActorOverridesAnInheritedComponentAndUsesTheUserTypes)
{
	Initialize();
	UBlueprint* Child = LoadObject<UBlueprint>(nullptr, TEXT("/Game/Blueprints/BP_DemoChildActor.BP_DemoChildActor"));
	ASSERT_NE(Child, nullptr);
	UBlueprint* Parent = UBlueprint::GetBlueprintFromClass(Child->ParentClass);
	ASSERT_NE(Parent, nullptr);
	EXPECT_TEXT_EQ(Parent->GetName(), TEXT("BP_DemoActor"));
	// The child adds no root components of its own; the Mesh it changes comes from the parent.
	EXPECT_EQ(Child->SimpleConstructionScript->GetRootNodes().Num(), 0);
	USCS_Node* ParentMesh = Parent->SimpleConstructionScript->FindSCSNode(FName(TEXT("Mesh")));
	ASSERT_NE(ParentMesh, nullptr);
	ASSERT_NE(Child->GetInheritableComponentHandler(), nullptr);
	// The override is looked up by the key of the parent's SCS node, not by component name.
	UObject* Override = Child->GetInheritableComponentHandler()->GetOverridenComponentTemplate(FComponentKey(ParentMesh));
	ASSERT_NE(Override, nullptr);
	EXPECT_TRUE(Override->IsIn(Child->GeneratedClass)) << "overrides of inherited components live in the generated class";
	const FProperty* Scale = Override->GetClass()->FindPropertyByName(TEXT("RelativeScale3D"));
	FString ScaleText;
	// Exports the scale as property text, so the expected value is the text form with six
	// decimals.
	Scale->ExportTextItem_Direct(ScaleText, Scale->ContainerPtrToValuePtr<void>(Override), nullptr, Override, PPF_None);
	EXPECT_TEXT_EQ(ScaleText, TEXT("(X=2.000000,Y=2.000000,Z=2.000000)"));

	// A user enum variable is a byte property whose Enum points at the user-defined enum.
	const FByteProperty* Team = CastField<FByteProperty>(Child->GeneratedClass->FindPropertyByName(TEXT("Team")));
	ASSERT_TRUE(Team && Team->Enum);
	UUserDefinedEnum* TeamEnum = Cast<UUserDefinedEnum>(Team->Enum);
	ASSERT_NE(TeamEnum, nullptr);
	// Display names are read by enumerator index, 0 then 1.
	EXPECT_TEXT_EQ(FEnumEditorUtils::GetEnumeratorDisplayName(TeamEnum, 0).ToString(), TEXT("Red"));
	EXPECT_TEXT_EQ(FEnumEditorUtils::GetEnumeratorDisplayName(TeamEnum, 1).ToString(), TEXT("Blue"));
	const FStructProperty* Loadout = CastField<FStructProperty>(Child->GeneratedClass->FindPropertyByName(TEXT("Loadout")));
	ASSERT_TRUE(Loadout && Loadout->Struct);
	UUserDefinedStruct* LoadoutStruct = Cast<UUserDefinedStruct>(Loadout->Struct);
	ASSERT_NE(LoadoutStruct, nullptr);
	TArray<FString> Members;
	// Members are joined as FriendlyName=DefaultValue in the order GetVarDesc returns them.
	for (const FStructVariableDescription& Member : FStructureEditorUtils::GetVarDesc(LoadoutStruct))
	{
		Members.Add(Member.FriendlyName + TEXT("=") + Member.DefaultValue);
	}
	EXPECT_TEXT_EQ(FString::Join(Members, TEXT(",")), TEXT("Rounds=30,Weapon=None"));
}

TEST(DemoProjectBlueprints, DemoDoorHasADispatcherASwitchAndATimeline)
{
	Initialize();
	UBlueprint* Door = LoadObject<UBlueprint>(nullptr, TEXT("/Game/Blueprints/BP_DemoDoor.BP_DemoDoor"));
	ASSERT_NE(Door, nullptr);
	ASSERT_EQ(Door->DelegateSignatureGraphs.Num(), 1);
	EXPECT_TEXT_EQ(Door->DelegateSignatureGraphs[0]->GetName(), FString(TEXT("OnOpened")));
	ASSERT_EQ(Door->Timelines.Num(), 1);
	ASSERT_NE(Door->Timelines[0], nullptr);
	EXPECT_EQ(Door->Timelines[0]->FloatTracks.Num(), 1);
	const UEdGraph* EventGraph = Door->UbergraphPages[0];
	const UEdGraphNode* Timeline = nullptr;
	const UEdGraphNode* Switch = nullptr;
	const UEdGraphNode* Call = nullptr;
	// If a class occurs more than once, the last such node in the list is kept.
	for (const UEdGraphNode* Node : EventGraph->Nodes)
	{
		const FString ClassName = Node->GetClass()->GetName();
		Timeline = ClassName == TEXT("K2Node_Timeline") ? Node : Timeline;
		Switch = ClassName == TEXT("K2Node_SwitchInteger") ? Node : Switch;
		Call = ClassName == TEXT("K2Node_CallDelegate") ? Node : Call;
	}
	ASSERT_TRUE(Timeline && Switch && Call);
	EXPECT_NE(Timeline->FindPin(TEXT("Openness"), EGPD_Output), nullptr);
	// One link into each execute pin shows that the switch and the delegate call are wired into
	// the flow.
	EXPECT_EQ(Switch->FindPin(TEXT("execute"), EGPD_Input)->LinkedTo.Num(), 1);
	EXPECT_EQ(Call->FindPin(TEXT("execute"), EGPD_Input)->LinkedTo.Num(), 1);
	const FCompilerResultsLog Log = Compile(Door);
	// Only errors are counted here, so warnings do not fail this test, unlike the load-and-save
	// test.
	EXPECT_EQ(Log.NumErrors, 0) << FTCHARToUTF8(*Describe(Log)).Get();
}
